-- Saved as Latin-1: the byte of "café" below is not UTF-8.
function Latin1(input, output)
  return 0
end

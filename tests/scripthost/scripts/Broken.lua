-- This script does not compile: line 3 is not a statement.
function Anything()
  return = 1
end

-- Counts how often it was run in the state.
helperLoads = (helperLoads or 0) + 1

function HelperValue()
  return L"helped"
end

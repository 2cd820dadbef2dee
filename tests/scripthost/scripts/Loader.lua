-- Loads the helper script twice in one call.
function UsesHelper()
  local first = Pelux.CLuaBridge_loadRequiredScript(L"Helper")
  local second = Pelux.CLuaBridge_loadRequiredScript(L"Helper")
  return { helperLoads, first, second, HelperValue() }
end

function RequiresBroken()
  return { rc = Pelux.CLuaBridge_loadRequiredScript(L"Broken") }
end

-- Implementations of the script host tests. Each global function takes the call's input as
-- one value and returns the output, or a table of the output and its result code.

function Echo(input)
  return input
end

-- The types the input's entries arrived as.
function Describe(input)
  return { text = type(input.text), count = type(input.count), value = input.count }
end

function DescribeVector(input)
  return { type(input[1]), type(input[2]), #input }
end

function TimeText(input)
  return { type(input), input }
end

function WideWithRc5()
  return { L"x", rc = 5 }
end

function WideWithRcMinus6()
  return { L"x", rc = -6 }
end

function OnlyRc()
  return { rc = -2 }
end

function Numbers()
  return { 1, 2, 3 }
end

function Holes()
  return { [1] = L"one", [3] = L"three" }
end

function Truncate()
  return 3.9
end

function NegativeTruncate()
  return -3.9
end

function NilResult()
  return nil
end

function BooleanResult()
  return { true, false }
end

function FunctionResult()
  return { print }
end

function TimeResult()
  return Pelux.typeTime(0, 30, 20, 10, 24, 12, 2011)
end

function RaiseMessage()
  error("no position here", 0)
end

function Cycle()
  local t = {}
  t[1] = t
  return t
end

function Libraries()
  return { type(Pelux), type(LuaXML_ParseString), type(sqlite3), Pelux.PRC_ERR_SCRIPTING }
end

-- Writes begin, sleeps, writes end: two calls at once would interleave the lines.
function Serial()
  local path = "/Library/Logs/ScriptHostSerial.log"
  local f = assert(io.open(path, "a"))
  f:write("begin\n")
  f:close()
  System_Sleep(1000)
  f = assert(io.open(path, "a"))
  f:write("end\n")
  f:close()
  return 0
end

function LeaveGlobalAndFail()
  leftover = 1
  error("failed after setting a global")
end

function NoLeftover()
  return leftover == nil
end

-- A result whose every level holds the next level twice: 2^22 leaves once converted.
function Doubling()
  local t = L"leaf"
  for i = 1, 22 do t = { t, t } end
  return t
end

-- A result holding one 16 MiB string five times (64 MiB each once converted into wide text).
function RepeatedText()
  local s = string.rep("x", 16 * 1024 * 1024)
  return { s, s, s, s, s }
end

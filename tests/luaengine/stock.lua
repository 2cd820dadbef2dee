-- Plain Lua 5.1 behaviour: closures, metatables, coroutines, the string library and errors.

-- closures and upvalues
local function counter()
  local n = 0
  return function() n = n + 1; return n end
end
local c1, c2 = counter(), counter()
assert(c1() == 1 and c1() == 2 and c2() == 1)
local fs = {}
for i = 1, 3 do fs[i] = function() return i end end
assert(fs[1]() == 1 and fs[3]() == 3)
local function sum(...)
  local s = 0
  for _, v in ipairs({...}) do s = s + v end
  return s, select('#', ...)
end
local s, n = sum(1, 2, 3, nil)
assert(s == 6 and n == 4)
local function many(a, b, c, d, e, f, g, h, ...) return select('#', ...), a end
assert(many() == 0)

-- metatables
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__tostring = function(v) return "V(" .. v.x .. ")" end
V.__concat = function(a, b) return tostring(a) .. tostring(b) end
V.__call = function(v, k) return v.x * k end
function V.double(v) return v.x * 2 end
local a, b = setmetatable({x = 1}, V), setmetatable({x = 2}, V)
assert((a + b).x == 3 and a + b == setmetatable({x = 3}, V))
assert(a < b and a <= b and not (b < a) and b > a)
assert(tostring(a) == "V(1)" and a .. "!" == "V(1)!" and "<" .. b == "<V(2)")
assert(a(5) == 5 and a:double() == 2)
local log = {}
local proxy = setmetatable({}, {
  __index = function(_, k) return k .. "?" end,
  __newindex = function(t, k, v) log[#log + 1] = k; rawset(t, k, v) end})
assert(proxy.foo == "foo?")
proxy.bar = 1
assert(proxy.bar == 1 and log[1] == "bar")
local weak = setmetatable({}, {__mode = "k"})
weak[{}] = 1
collectgarbage()
assert(next(weak) == nil)

-- coroutines
local gen = coroutine.wrap(function(x)
  for i = 1, 3 do x = coroutine.yield(x + i) end
  return "done"
end)
assert(gen(10) == 11 and gen(20) == 22 and gen(30) == 33 and gen() == "done")
local co = coroutine.create(function() error("inside") end)
local ok, msg = coroutine.resume(co)
assert(not ok and msg:find("inside") and coroutine.status(co) == "dead")
local co2 = coroutine.create(function(...) return select('#', ...), coroutine.yield(...) end)
assert(select('#', coroutine.resume(co2, 1, 2)) == 3)
local _, cnt, y = coroutine.resume(co2, "y")
assert(cnt == 2 and y == "y")

-- string library
assert(("hello"):upper() == "HELLO" and #"a\0b" == 3)
assert(string.format("%5.2f|%d|%s|%q", 3.14159, 42, "x", "a\n") == " 3.14|42|x|\"a\\\n\"")
assert(("a,b,,c"):gsub(",", ";") == "a;b;;c")
local words = {}
for w in ("one two  three"):gmatch("%a+") do words[#words + 1] = w end
assert(#words == 3 and words[3] == "three")
assert(("key = value"):match("^(%w+)%s*=%s*(%w+)$") == "key")
assert(string.rep("ab", 3) == "ababab" and ("abc"):sub(-2) == "bc" and ("abc"):byte(2) == 98)
assert(string.char(72, 105) == "Hi" and ("x"):reverse() == "x" and ("abc"):find("b", 1, true) == 2)
assert(tostring(10) == "10" and tonumber("0x10") == 16 and tonumber("  5  ") == 5 and tonumber("z", 36) == 35)
assert("10" + 1 == 11 and 1 .. 2 == "12" and "a" < "b" and "a" < "a\0")
local t = {5, 2, 8, 1}
table.sort(t)
assert(table.concat(t, ",") == "1,2,5,8")
table.insert(t, 1, 0)
assert(table.remove(t) == 8 and #t == 4 and t[1] == 0)
local f = loadstring("return ...")
assert(f(7) == 7 and loadstring("x =") == nil)
assert(math.floor(3.7) == 3 and math.max(1, 9, 4) == 9 and math.huge > 1e308)

-- errors
local ok2, e2 = pcall(error, {code = 7})
assert(not ok2 and e2.code == 7)
local ok3, e3 = pcall(function() local x = nil; return x.y end)
assert(not ok3 and e3:find("attempt to index local 'x' %(a nil value%)"))
local ok4, e4 = pcall(function() return {} < {} end)
assert(not ok4 and e4:find("attempt to compare two table values"))
local ok5, e5 = pcall(function() return 1 < "2" end)
assert(not ok5 and e5:find("attempt to compare number with string"))
local ok6, e6 = pcall(function() return "a" .. {} end)
assert(not ok6 and e6:find("attempt to concatenate a table value"))
local ok7, e7 = xpcall(function() error("deep", 0) end, function(m) return "handled " .. m end)
assert(not ok7 and e7 == "handled deep")
local ok8, e8 = pcall(error)
assert(not ok8 and e8 == nil)
local depth = 0
local function recurse() depth = depth + 1; return recurse() + 1 end
local ok9, e9 = pcall(recurse)
assert(not ok9 and e9:find("stack overflow"))
assert(select(2, pcall(function() return string.rep() end)):find("bad argument #1 to 'rep'"))

return "stock ok"

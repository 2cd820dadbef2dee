// Writing script values as source text.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ErrorInfo.h"
#include "LuaLayer.h"
#include "StringUtils.h"

using namespace LuaLayer;

namespace {

// Runs a chunk returning one string.
std::string Text(LuaState* state, const std::string& chunk) {
  int top = state->GetTop();
  EXPECT_EQ(0, state->DoString(chunk.c_str())) << lua_tostring(state->GetCState(), -1);
  std::string text = lua_isstring(state->GetCState(), -1) ? lua_tostring(state->GetCState(), -1) : "(nil)";
  state->SetTop(top);
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(LuaDump, ScalarsAndKeys) {
  LuaStateOwner state(true);
  EXPECT_EQ("k = 5\r\n", Text(state, "return LuaDumpObject(':string', 'k', 5)"));
  EXPECT_EQ("[true] = true\r\n", Text(state, "return LuaDumpObject(':string', true, true)"));
  EXPECT_EQ("[\"1a\"] = \"x\"\r\n", Text(state, "return LuaDumpObject(':string', '1a', 'x')"));
  EXPECT_EQ("_a1 = 1\r\n", Text(state, "return LuaDumpObject(':string', '_a1', 1)"));
  EXPECT_EQ("[2.5] = 1\r\n", Text(state, "return LuaDumpObject(':string', 2.5, 1)"));
  EXPECT_EQ("s = \"a\\x00b\\xe9\\n\\\"\\\\\"\r\n",
            Text(state, "return LuaDumpObject(':string', 's', 'a\\0b\\233\\n\"\\\\')"));
  EXPECT_EQ("(nil)", Text(state, "return LuaDumpObject(':string', 'k', nil)"));
  EXPECT_EQ("(nil)", Text(state, "return LuaDumpObject(':string', 'k', print)"));
  EXPECT_EQ("-- f = '!!!FUNCTION!!! =[C] -1'\r\n",
            Text(state, "return LuaDumpObject(':string', 'f', print, true, 0, -1, true)"));
}

TEST(LuaDump, WideStrings) {
  LuaStateOwner state(true);
  LuaObject key(state), value(state);
  key.AssignString(state, "w");
  const lua_WChar units[] = {'A', 0x20AC, '"', 0xFFFF, 0};
  value.AssignWString(state, units);
  LuaStateOutString out;
  EXPECT_TRUE(state->DumpObject(out, key, value));
  EXPECT_STREQ("w = L\"A\\x20ac\\\"\\xffff\"\r\n", out.GetBuffer());
  // A unit above 0xFFFF has no escape in a wide literal ("\x1f600" reads back as U+1F60 and
  // "0"): refused, as a value and as a key, before any of the literal is written.
  const lua_WChar smile[] = {'A', 0x1F600, 0};
  value.AssignWString(state, smile);
  LuaStateOutString refused;
  try {
    state->DumpObject(refused, key, value);
    ADD_FAILURE() << "written: " << refused.GetBuffer();
  } catch (const LuaException& e) {
    EXPECT_STREQ("wide unit 0x1f600 has no escape in a literal", e.GetMessage());
  }
  EXPECT_EQ(0, state->DoString("ok, msg = pcall(LuaDumpObject, ':string', 't', "
                               "{[wstring.char(0x10000)] = 1})"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
  EXPECT_NE(std::string::npos,
            std::string(state->GetGlobal("msg").GetString()).find("wide unit 0x10000 has no escape"));
}

TEST(LuaDump, TablesAsThePartShows) {
  LuaStateOwner state(true);
  EXPECT_EQ("t = \r\n{\r\n\t1,\r\n\t2, \r\n\tn = \"a\",\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {1, 2, n = 'a'})"));
  // Sorted keys: numbers first in numeric order, then the texts.
  EXPECT_EQ("t = \r\n{\r\n\t[2] = 1,\r\n\t[10] = 1,\r\n\ta = 1,\r\n\tb = 1,\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {[10] = 1, b = 1, [2] = 1, a = 1})"));
  // A lone field 1 is not a sequence.
  EXPECT_EQ("t = \r\n{\r\n\t[1] = 1,\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {1})"));
  // Nested tables indent one tab per level.
  EXPECT_EQ("t = \r\n{\r\n\ta = \r\n\t{\r\n\t\tb = 1,\r\n\t},\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {a = {b = 1}})"));
  // No room at all: no newlines, a blank in place of the tabs before each value.
  EXPECT_EQ(" t = { a = { b = 1,\t},}",
            Text(state, "return LuaDumpObject(':string', 't', {a = {b = 1}}, true, 0, 0)"));
  // Level -1: no braces or commas for the table itself; its entries are at level 0.
  EXPECT_EQ(" a = 1\r\nb = 2\r\n",
            Text(state, "return LuaDumpObject(':string', nil, {a = 1, b = 2}, true, -1)"));
  // A function without flag 2 writes nothing and takes no comma.
  EXPECT_EQ("t = \r\n{\r\n\ta = 1,\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {a = 1, f = print})"));
}

TEST(LuaDump, SelfReferenceEnds) {
  LuaStateOwner state(true);
  EXPECT_EQ("t = \r\n{\r\n\ta = 1,\r\n\tsub = \r\n\t{\r\n\t\tb = 2,\r\n\t},\r\n}\r\n\r\n\r\n",
            Text(state, "local t = {a = 1, sub = {b = 2}} t.me = t t.sub.up = t "
                        "return LuaDumpObject(':string', 't', t)"));
}

TEST(LuaDump, GlobalsWorkedExample) {
  LuaStateOwner state(false);
  EXPECT_EQ(0, state->DoString("x = 5 t = {1, 2, n = 'a'}"));
  LuaStateOutString out;
  EXPECT_TRUE(state->DumpGlobals(out, DUMP_ALPHABETICAL));
  std::string text = out.GetBuffer();
  EXPECT_NE(std::string::npos, text.find("x = 5\r\n"));
  EXPECT_NE(std::string::npos, text.find("t = \r\n{\r\n\t1,\r\n\t2, \r\n\tn = \"a\",\r\n}\r\n\r\n\r\n"));
}

TEST(LuaDump, FormattedWriteHook) {
  LuaStateOwner state(true);
  EXPECT_EQ("v = <3 -1>\r\n",
            Text(state, "local mt = {FormattedWrite = function(w, value, alpha, level, maxLevel) "
                        "LuaFilePrint(w, '<%d %d>', value.n, maxLevel) end} "
                        "return LuaDumpObject(':string', 'v', setmetatable({n = 3}, mt))"));
  EXPECT_EQ(0, state->DoString("ok, msg = pcall(LuaFilePrint, {}, 'x')"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
}

TEST(LuaDump, Files) {
  char folder[] = "/tmp/luadumpXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string path = std::string(folder) + "/out.lua";
  LuaStateOwner state(true);
  LuaObject globals = state->GetGlobals();
  globals.SetString("path", path.c_str());
  globals.SetString("appendpath", ("+" + path).c_str());
  EXPECT_EQ(0, state->DoString("LuaDumpFile(path, 'k', 1)"));
  EXPECT_EQ("k = 1\r\n\n", ReadFile(path));
  chmod(path.c_str(), 0600);
  EXPECT_EQ(0, state->DoString("LuaDumpFile(path, 'k', 2)"));
  EXPECT_EQ("k = 2\r\n\n", ReadFile(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(0, state->DoString("LuaDumpFile(appendpath, 'k', 3)"));
  EXPECT_EQ("k = 2\r\n\nk = 3\r\n\n", ReadFile(path));
  // A link is not followed; a folder cannot be written.
  const std::string link = std::string(folder) + "/link.lua";
  ASSERT_EQ(0, symlink(path.c_str(), link.c_str()));
  LuaObject value(state);
  value.AssignNumber(state, 4);
  EXPECT_FALSE(state->DumpObject(("+" + link).c_str(), "k", value));
  EXPECT_FALSE(state->DumpObject(link.c_str(), "k", value));
  EXPECT_FALSE(state->DumpObject(folder, "k", value));
  EXPECT_FALSE(state->DumpGlobals((std::string(folder) + "/missing/x").c_str()));
  EXPECT_EQ("k = 2\r\n\nk = 3\r\n\n", ReadFile(path));
  // Appending only into the running user's own file of one name: a second name (a hard link a
  // user made to root's file) and another user's file are refused, said in the error trail, and
  // keep their bytes.
  const std::string second = std::string(folder) + "/second.lua";
  const std::string theirs = std::string(folder) + "/theirs.lua";
  ASSERT_EQ(0, ::link(path.c_str(), second.c_str()));
  std::ofstream(theirs, std::ios::binary) << "t = 1\n";
  ASSERT_EQ(0, chown(theirs.c_str(), 65534, 65534));
  struct Refusal { std::string target, why; };
  for (const Refusal& r : {Refusal{second, "another name"}, Refusal{theirs, "another user"}}) {
    CErrorInfo::clear();
    EXPECT_FALSE(state->DumpObject(("+" + r.target).c_str(), "k", value)) << r.target;
    int code = 0;
    std::wstring trail;
    CErrorInfo::toString(code, trail);
    EXPECT_NE(std::wstring::npos, trail.find(CStringUtils::StringToWString(r.why))) << r.target;
  }
  EXPECT_EQ("k = 2\r\n\nk = 3\r\n\n", ReadFile(path));
  EXPECT_EQ("t = 1\n", ReadFile(theirs));
  unlink(second.c_str());
  unlink(theirs.c_str());
  unlink(link.c_str());
  unlink(path.c_str());
  EXPECT_EQ(0, rmdir(folder));  // no temporary file is left behind
}

namespace {

// A fresh folder for a dump file, and a state whose global "path" names the file in it.
class DumpFolder {
 public:
  DumpFolder() : state(true) {
    EXPECT_NE(nullptr, mkdtemp(folder_));
    path = std::string(folder_) + "/out.lua";
    state->GetGlobals().SetString("path", path.c_str());
  }
  ~DumpFolder() {
    unlink(path.c_str());
    rmdir(folder_);
  }
  // Removes the file and the folder; false when anything else was left in it.
  bool RemoveAll() { return unlink(path.c_str()) == 0 && rmdir(folder_) == 0; }

  LuaStateOwner state;
  std::string path;

 private:
  char folder_[19] = "/tmp/luadumpXXXXXX";
};

// Script helpers for reading a written text back: `same` compares values deeply (NaN equals
// NaN), `back` reads a written entry as the field of a table constructor.
const char kReadBack[] =
    "function same(a, b)\n"
    "  if a ~= a then return b ~= b end\n"
    "  if type(a) ~= 'table' or type(b) ~= 'table' then return rawequal(a, b) or a == b end\n"
    "  for k, v in pairs(a) do if not same(v, rawget(b, k)) then return false end end\n"
    "  for k in pairs(b) do if rawget(a, k) == nil then return false end end\n"
    "  return true\n"
    "end\n"
    "function back(text, key)\n"
    "  local f, err = loadstring('return {' .. text .. '}')\n"
    "  if not f then error('does not read back: ' .. err .. '\\n' .. text) end\n"
    "  return f()[key]\n"
    "end\n"
    "local bytes = {} for i = 0, 255 do bytes[#bytes + 1] = string.char(i) end\n"
    "local nan = 0/0\n"
    "keys = {'end', 'continue', 'and', 'break', 'do', 'else', 'elseif', 'false', 'for',\n"
    "  'function', 'if', 'in', 'local', 'nil', 'not', 'or', 'repeat', 'return', 'then', 'true',\n"
    "  'until', 'while', '', '1a', 'a b', '\\233', 'a\\0b', 'plain_1', L'', L'k', L'end',\n"
    "  wstring.char(0, 0xE9, 0xFFFF), true, false, 0, -1, 1.5, 0.1 + 0.2, 2^31, 2^53, 2^63,\n"
    "  -2^63, 1e300, -1e300, 5e-324, math.huge, -math.huge}\n"
    "values = {true, false, 0, 5, -7, 2.5, 1/3, 0.1 + 0.2, 2^53, 2^63, -2^63, 1e300, 5e-324,\n"
    "  math.huge, -math.huge, nan, '', 'text', table.concat(bytes), L'', L'wide',\n"
    "  wstring.char(0, 7, 34, 92, 0x80, 0xE9, 0x263A, 0xD800, 0xFFFF), {}, {1}, {1, 2, 3},\n"
    "  {1, 2, n = 'a'}, {{1, {2, {3}}}, x = {y = {}}}, {1, nil, 3}, {[2] = 2, [3] = 3}}\n"
    "local all = {10, 20, 30}\n"
    "for i, k in ipairs(keys) do all[k] = i end\n"
    "values[#values + 1] = all\n"
    "local nested = {}\n"
    "for i, k in ipairs(keys) do nested[k] = {k, [k] = values[i % #values + 1]} end\n"
    "values[#values + 1] = nested\n"
    "local loop = {1, 2} loop[3] = loop loop.x = loop\n"
    "trimmed = {{print, coroutine.create(function() end), loop, 4}, {nil, nil, {1, 2}, 4}}\n";

}  // namespace

// Every value the script host converts reads back from the text as the same value: keys that
// are reserved words or empty, wide, boolean, infinite and huge number keys, numbers that need
// 17 digits, every byte and every wide unit a literal can hold; with and without sorting, with
// and without room for line breaks, through ":string" and through a dump file.
TEST(LuaDump, EveryConvertibleValueReadsBackAsTheSameValue) {
  DumpFolder dump;
  LuaState* state = dump.state;
  ASSERT_EQ(0, state->DoString(kReadBack)) << lua_tostring(state->GetCState(), -1);
  const char* check =
      "local function file(key, value, sorted, maxLevel)\n"
      "  LuaDumpFile(path, key, value, sorted, 0, maxLevel)\n"
      "  local f = assert(io.open(path, 'rb')) local text = f:read('*a') f:close()\n"
      "  return text\n"
      "end\n"
      "local checked = 0\n"
      "local function text(key, value, sorted, maxLevel)\n"
      "  return LuaDumpObject(':string', key, value, sorted, 0, maxLevel)\n"
      "end\n"
      "for _, write in ipairs({text, file}) do\n"
      "  for _, sorted in ipairs({true, false}) do\n"
      "    for _, maxLevel in ipairs({-1, 0, 1}) do\n"
      "      for i, value in ipairs(values) do\n"
      "        for _, key in ipairs({'k', keys[i % #keys + 1]}) do\n"
      "          local text = write(key, value, sorted, maxLevel)\n"
      "          local ok, read = pcall(back, text, key)\n"
      "          if not ok or not same(value, read) then\n"
      "            error(string.format('value %d under %q (sorted %s, limit %d) reads back otherwise: %s\\n%s',\n"
      "                                i, tostring(key), tostring(sorted), maxLevel, tostring(read), text))\n"
      "          end\n"
      "          checked = checked + 1\n"
      "        end\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n"
      // what has no text reads back as missing, and the rest still reads back
      "for _, maxLevel in ipairs({-1, 0}) do\n"
      "  for i = 1, #trimmed, 2 do\n"
      "    local text = LuaDumpObject(':string', 'k', trimmed[i], true, 0, maxLevel)\n"
      "    assert(same(trimmed[i + 1], back(text, 'k')), text)\n"
      "  end\n"
      "end\n"
      "return checked\n";
  ASSERT_EQ(0, state->DoString(check)) << lua_tostring(state->GetCState(), -1);
  EXPECT_GT(lua_tonumber(state->GetCState(), -1), 0);
}

TEST(LuaDump, KeysNeedingBracketsAndNumbersNeedingDigits) {
  LuaStateOwner state(true);
  const struct {
    const char* chunk;
    const char* text;
  } cases[] = {
      {"return LuaDumpObject(':string', 'end', 1)", "[\"end\"] = 1\r\n"},
      {"return LuaDumpObject(':string', 'continue', 1)", "[\"continue\"] = 1\r\n"},
      {"return LuaDumpObject(':string', '', 1)", "[\"\"] = 1\r\n"},
      {"return LuaDumpObject(':string', 'ends', 1)", "ends = 1\r\n"},
      {"return LuaDumpObject(':string', L'k', 1)", "[L\"k\"] = 1\r\n"},
      {"return LuaDumpObject(':string', false, 1)", "[false] = 1\r\n"},
      {"return LuaDumpObject(':string', math.huge, -math.huge)", "[1/0] = -1/0\r\n"},
      {"return LuaDumpObject(':string', -math.huge, 0/0)", "[-1/0] = 0/0\r\n"},
      {"return LuaDumpObject(':string', 0.1 + 0.2, 0.1 + 0.2)",
       "[0.30000000000000004] = 0.30000000000000004\r\n"},
      {"return LuaDumpObject(':string', 0.1, 0.1)", "[0.1] = 0.1\r\n"},
      {"return LuaDumpObject(':string', 2^63, 2^63)", "[9.223372036854776e+18] = 9.2233720368547758e+18\r\n"},
      // a table, function or thread key has no literal: its entry is left out
      {"return LuaDumpObject(':string', 't', {[{}] = 1, [print] = 2, a = 3})",
       "t = \r\n{\r\n\ta = 3,\r\n}\r\n\r\n\r\n"},
      {"return LuaDumpObject(':string', 'c', coroutine.create(function() end))", "(nil)"},
      {"return LuaDumpObject(':string', {}, 1)", "(nil)"},
      // a sequence element with no text keeps its place
      {"return LuaDumpObject(':string', 's', {1, print, 3}, true, 0, 0)", " s = { 1, nil, 3,}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Text(state, c.chunk)) << c.chunk;
  LuaStateOutString out;
  LuaObject value(state);
  value.AssignNumber(state, 1);
  EXPECT_TRUE(state->DumpObject(out, "end", value));
  EXPECT_STREQ("[\"end\"] = 1\r\n\n", out.GetBuffer());
}

// Sorted keys of mixed types: by type first (numbers, texts, wide texts, booleans), so two
// boolean keys no longer raise "attempt to compare two boolean values".
TEST(LuaDump, SortedKeysOfMixedTypes) {
  LuaStateOwner state(true);
  EXPECT_EQ("t = \r\n{\r\n\t[-1] = 1,\r\n\t[2] = 1,\r\n\ta = 1,\r\n\tb = 1,\r\n\t[L\"a\"] = 1,\r\n"
            "\t[L\"b\"] = 1,\r\n\t[false] = 1,\r\n\t[true] = 1,\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {[true] = 1, [L'b'] = 1, b = 1, "
                        "[2] = 1, [false] = 1, [L'a'] = 1, a = 1, [-1] = 1})"));
}

// Huge number keys beside a sequence are not cast to an integer to see whether they belong to it.
TEST(LuaDump, HugeNumberKeysBesideASequence) {
  LuaStateOwner state(true);
  EXPECT_EQ("t = \r\n{\r\n\t1,\r\n\t2, \r\n\t[-1e+300] = 4,\r\n\t[2.5] = 3,\r\n"
            "\t[9.223372036854776e+18] = 5,\r\n\t[1e+300] = 6,\r\n\t[1/0] = 7,\r\n}\r\n\r\n\r\n",
            Text(state, "return LuaDumpObject(':string', 't', {1, 2, [2.5] = 3, [-1e300] = 4, "
                        "[2^63] = 5, [1e300] = 6, [math.huge] = 7})"));
}

// Tables nested as deep as the script host converts are written; deeper ones are refused with
// a script error instead of running the native stack out (5,000 levels did).
TEST(LuaDump, NestingIsCappedLikeTheHostsConversions) {
  LuaStateOwner state(true);
  const char* chain =
      "function chain(n) local t = {} local top = t for i = 1, n do t.x = {} t = t.x end return top end\n"
      "function depth(text) local n = 0 for _ in text:gmatch('{') do n = n + 1 end return n end\n";
  ASSERT_EQ(0, state->DoString(chain));
  EXPECT_EQ("1001", Text(state, "return tostring(depth(LuaDumpObject(':string', 't', chain(1000))))"));
  for (const char* levels : {"1001", "5000", "100000"}) {
    EXPECT_EQ(0, state->DoString((std::string("ok, msg = pcall(LuaDumpObject, ':string', 't', chain(") +
                                  levels + "))").c_str()));
    EXPECT_FALSE(state->GetGlobal("ok").GetBoolean()) << levels;
    EXPECT_NE(std::string::npos,
              std::string(state->GetGlobal("msg").GetString()).find("tables nested too deep to write"))
        << levels;
  }
  // A hook that writes its value's parts through its writer goes on counting the levels.
  ASSERT_EQ(0, state->DoString(
                   "local mt = {} mt.FormattedWrite = function(w, v) LuaDumpObject(w, 'x', v.x) end\n"
                   "function hooked(n) local t = setmetatable({}, mt) local top = t\n"
                   "  for i = 1, n do t.x = setmetatable({}, mt) t = t.x end return top end\n"
                   "ok, msg = pcall(LuaDumpObject, ':string', 't', hooked(1200))"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
}

// A light userdata target is the writer a "FormattedWrite" hook was handed or a standard
// stream; any other light userdata (it may point anywhere) is refused before it is used.
TEST(LuaDump, LightUserdataTargets) {
  LuaStateOwner state(true);
  // The hook writes parts of its value through its writer: they land in the same text.
  EXPECT_EQ("v = <[\"end\"] = 1\r\n>\r\n",
            Text(state, "local mt = {FormattedWrite = function(w, value) LuaFilePrint(w, '<') "
                        "LuaDumpObject(w, 'end', value.n) LuaFilePrint(w, '>') end} "
                        "return LuaDumpObject(':string', 'v', setmetatable({n = 1}, mt))"));
  EXPECT_EQ("v = only = 7\r\n\r\n",
            Text(state, "local dumpGlobals, dumpObject, pairs = LuaDumpGlobals, LuaDumpObject, pairs "
                        "local mt = {FormattedWrite = function(w) dumpGlobals(w) end} "
                        "local v = setmetatable({}, mt) "
                        "for k in pairs(_G) do if k ~= '_G' then _G[k] = nil end end "
                        "only = 7 return dumpObject(':string', 'v', v)"));
  LuaStateOwner other(true);
  int box = 0;
  other->GetGlobals().SetLightUserData("foreign", &box);
  for (const char* call : {"LuaDumpObject(foreign, 'k', 1)", "LuaDumpGlobals(foreign)",
                           "LuaDumpFile(foreign, 'k', 1)"}) {
    EXPECT_EQ(0, other->DoString((std::string("ok, msg = pcall(function() ") + call + " end)").c_str()));
    EXPECT_FALSE(other->GetGlobal("ok").GetBoolean()) << call;
    EXPECT_NE(std::string::npos, std::string(other->GetGlobal("msg").GetString())
                                     .find("not a standard stream or a writer handed to FormattedWrite"))
        << call;
  }
  EXPECT_EQ(0, box);
  // A writer is accepted only while its hook runs.
  EXPECT_EQ(0, other->DoString("local mt = {FormattedWrite = function(w) kept = w end} "
                               "LuaDumpObject(':string', 'v', setmetatable({}, mt)) "
                               "ok = pcall(LuaDumpObject, kept, 'k', 1)"));
  EXPECT_FALSE(other->GetGlobal("ok").GetBoolean());
  // The standard output is a stream.
  fflush(stdout);
  FILE* capture = tmpfile();
  ASSERT_NE(nullptr, capture);
  const int saved = dup(1);
  dup2(fileno(capture), 1);
  other->GetGlobals().SetLightUserData("out", stdout);
  EXPECT_EQ(0, other->DoString("LuaDumpObject(out, 'k', 1)"));
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  rewind(capture);
  char text[64] = {};
  EXPECT_EQ(7u, fread(text, 1, sizeof text - 1, capture));
  EXPECT_STREQ("k = 1\r\n", text);
  fclose(capture);
}

// A function's source name on its comment line cannot end the comment: the rest would read
// back as code.
TEST(LuaDump, FunctionCommentsStayOnOneLine) {
  LuaStateOwner state(true);
  EXPECT_EQ("-- f = '!!!FUNCTION!!! x = 1\\x0aos.exit()\\x0d 0'\r\n",
            Text(state, "return LuaDumpObject(':string', 'f', loadstring('x = 1\\nos.exit()\\r'), "
                        "true, 0, -1, true)"));
}

// A dump ended by an error leaves the file it was replacing as it was.
TEST(LuaDump, AnAbandonedDumpLeavesTheFile) {
  DumpFolder dump;
  LuaState* state = dump.state;
  EXPECT_EQ(0, state->DoString("LuaDumpFile(path, 'k', 1)"));
  EXPECT_EQ(0, state->DoString("ok = pcall(LuaDumpFile, path, 't', {a = 1, b = wstring.char(0x10000)})"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
  EXPECT_EQ(0, state->DoString("bad = setmetatable({}, {FormattedWrite = error}) "
                               "ok = pcall(LuaDumpGlobals, path)"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
  EXPECT_EQ("k = 1\r\n\n", ReadFile(dump.path));
  EXPECT_TRUE(dump.RemoveAll());  // no temporary file is left behind
}

// Writing script values as source text.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "LuaLayer.h"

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
  EXPECT_EQ(" = true\r\n", Text(state, "return LuaDumpObject(':string', true, true)"));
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
  const lua_WChar units[] = {'A', 0x20AC, '"', 0x1F600, 0};
  value.AssignWString(state, units);
  LuaStateOutString out;
  EXPECT_TRUE(state->DumpObject(out, key, value));
  EXPECT_STREQ("w = L\"A\\x20ac\\\"\\x1f600\"\r\n", out.GetBuffer());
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
  unlink(link.c_str());
  unlink(path.c_str());
  EXPECT_EQ(0, rmdir(folder));  // no temporary file is left behind
}

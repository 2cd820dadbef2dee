// The script module Pelux on a bare state (standard libraries and the module only), driven by
// script text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "LuaPelux.h"
#include "TestHelpers.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

namespace {

class LuaPelux : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::PinTimeZone("UTC");
    luaL_openlibs(L);
    ASSERT_EQ(1, luaopen_Pelux(L));
    SetWide("dir", folder.path());
  }
  void TearDown() override { lua_close(L); }

  // Runs a chunk in protected mode; "" on success, else the error message.
  std::string Run(const std::string& chunk) {
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    std::string message;
    if (status != 0) message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
    lua_settop(L, top);
    return message;
  }

  // Sets a global wide string holding the (ASCII) text.
  void SetWide(const char* name, const std::string& text) {
    std::vector<lua_WChar> units(text.begin(), text.end());
    lua_pushlwstring(L, units.data(), units.size());
    lua_setglobal(L, name);
  }

  lua_State* L = luaL_newstate();
  testsupport::TempFolder folder;
};

TEST_F(LuaPelux, OpeningSetsTheModuleAndLeavesTheStack) {
  lua_pushstring(L, "below");
  const int top = lua_gettop(L);
  EXPECT_EQ(1, luaopen_Pelux(L));  // a second opening in the same state is harmless
  EXPECT_EQ(top, lua_gettop(L));
  EXPECT_STREQ("below", lua_tostring(L, -1));
  lua_getfield(L, LUA_REGISTRYINDEX, "swig_runtime_data_type_pointer4");
  EXPECT_EQ(LUA_TLIGHTUSERDATA, lua_type(L, -1));
  const void* list = lua_touserdata(L, -1);
  lua_settop(L, 0);

  // Another state shares the same type list.
  lua_State* other = luaL_newstate();
  luaL_openlibs(other);
  luaopen_Pelux(other);
  lua_getfield(other, LUA_REGISTRYINDEX, "swig_runtime_data_type_pointer4");
  EXPECT_EQ(list, lua_touserdata(other, -1));
  lua_close(other);

  EXPECT_EQ("", Run(R"lua(
    local commands = {
      "typeTime_parseDateStringToPeluxTypeTime", "CFileUtils_Modtime", "CFileUtils_GetFileSize",
      "CFileUtils_IsFilePresent", "CFileUtils_ReadFromTextFile",
      "CFileUtils_GetCurrentUserHomeDirectory", "CFileUtils_GetTempFile", "CFileUtils_DeleteFile",
      "CStringUtils_WStringToString", "CStringUtils_StringToWString",
      "CStringUtils_EnsurePathFormat", "CProcessUtils_GetProcessIdByName",
      "CAppleUtils_ReadPlistFileToTypePropertyTree", "CAppleUtils_WriteTypePropertyTreeToPlistFile",
      "CErrorInfo_luaAddIfError", "CLuaBridge_loadRequiredScript",
      "typeTime", "wstring", "string", "CFileUtils", "CStringUtils", "CProcessUtils",
      "CAppleUtils", "CErrorInfo", "CLuaBridge" }
    for _, name in ipairs(commands) do
      assert(type(Pelux[name]) == "function", name)
    end
    local constants = { PRC_OK = 0, PRC_ERR_GENERAL = -1, PRC_ERR_NOTIMPLEMENTED = -2,
      PRC_ERR_INVALIDARGS = -3, PRC_ERR_INVALIDSTATE = -4, PRC_ERR_NOT_FOUND = -6,
      PRC_ERR_NATIVEAPI = -10, PRC_ERR_INVALIDPATH = -13, PRC_ERR_NOTSUPPORTED = -30,
      PRC_ERR_ACCESSDENIED = -32, PRC_ERR_BAD_INPUT_PARAMS = -35,
      PRC_ERR_ELEVATION_REQUIRED = -37, PRC_ERR_SCRIPTING = -50 }
    local count = 0
    for name, value in pairs(constants) do
      assert(Pelux[name] == value, name)
      count = count + 1
    end
    local entries = 0
    for _ in pairs(Pelux) do entries = entries + 1 end
    assert(entries == #commands + count, entries)
    assert(type(swig_type) == "function" and type(swig_equals) == "function")
    -- A missing key reads as nil; a new key is stored.
    assert(Pelux.nothing == nil)
    Pelux.mine = 7
    assert(Pelux.mine == 7)
  )lua"));
}

// Each row: a call and the exact message of the script error it raises.
TEST_F(LuaPelux, ArgumentErrorsNameFunctionPositionAndTypes) {
  const struct {
    const char* call;
    const char* message;
  } cases[] = {
      // Count and type checks, with the display name.
      {"Pelux.CFileUtils_IsFilePresent('x')",
       "Error in Pelux::CFileUtils::IsFilePresent (arg 1), expected 'std::wstring const &' got "
       "'string'"},
      {"Pelux.CFileUtils_GetFileSize()",
       "Error in Pelux::CFileUtils::GetFileSize expected 1..1 args, got 0"},
      {"Pelux.CFileUtils_DeleteFile(L'a', L'b')",
       "Error in Pelux::CFileUtils::DeleteFile expected 1..1 args, got 2"},
      {"Pelux.CProcessUtils_GetProcessIdByName(L'x', 1, false)",
       "Error in Pelux::CProcessUtils::GetProcessIdByName (arg 2), expected 'bool' got 'number'"},
      {"Pelux.CProcessUtils_GetProcessIdByName(L'x', true, nil)",
       "Error in Pelux::CProcessUtils::GetProcessIdByName (arg 3), expected 'bool' got 'nil'"},
      {"Pelux.typeTime_parseDateStringToPeluxTypeTime('d', L'f', Pelux.typeTime(), true)",
       "Error in Pelux::typeTime::parseDateStringToPeluxTypeTime (arg 1), expected "
       "'std::wstring &' got 'string'"},
      {"Pelux.typeTime_parseDateStringToPeluxTypeTime(L'd', L'f', {}, true)",
       "Error in Pelux::typeTime::parseDateStringToPeluxTypeTime (arg 3), expected "
       "'Pelux::typeTime &' got 'table'"},
      {"Pelux.CStringUtils_EnsurePathFormat('p')",
       "Error in Pelux::CStringUtils::EnsurePathFormat (arg 1), expected 'std::wstring &' got "
       "'string'"},
      {"Pelux.CStringUtils_StringToWString(L'x')",
       "Error in Pelux::CStringUtils::StringToWString (arg 1), expected 'std::string const &' "
       "got 'wstring'"},
      {"Pelux.CErrorInfo_luaAddIfError('x', L'f', 1)",
       "Error in Pelux::CErrorInfo::luaAddIfError (arg 1), expected 'int' got 'string'"},
      {"Pelux.CErrorInfo_luaAddIfError(-3, 'f', 1)",
       "Error in Pelux::CErrorInfo::luaAddIfError (arg 2), expected 'std::wstring const' got "
       "'string'"},
      {"Pelux.CErrorInfo_luaAddIfError(-3, L'f', true)",
       "Error in Pelux::CErrorInfo::luaAddIfError (arg 3), expected 'int const' got 'boolean'"},
      {"Pelux.CLuaBridge_loadRequiredScript(io.stdout)",
       "Error in Pelux::CLuaBridge::loadRequiredScript (arg 1), expected 'std::wstring const &' "
       "got 'userdata (unknown type)'"},
      {"Pelux.CFileUtils(1)", "Error in Pelux::CFileUtils::CFileUtils expected 0..0 args, got 1"},
      // Object conversions: the command's or class_method name and the pointer's type text.
      {"Pelux.typeTime_parseDateStringToPeluxTypeTime(L'd', L'f', nil, true)",
       "Error in typeTime_parseDateStringToPeluxTypeTime (arg 3), expected 'Pelux::typeTime *' "
       "got 'nil'"},
      {"Pelux.CFileUtils_Modtime(L'x', Pelux.wstring())",
       "Error in CFileUtils_Modtime (arg 2), expected 'Pelux::typeTime *' got 'std::wstring *'"},
      {"Pelux.CFileUtils_Modtime(L'x', io.stdout)",
       "Error in CFileUtils_Modtime (arg 2), expected 'Pelux::typeTime *' got 'userdata "
       "(unknown type)'"},
      {"Pelux.CAppleUtils_ReadPlistFileToTypePropertyTree(L'p', Pelux.typeTime())",
       "Error in CAppleUtils_ReadPlistFileToTypePropertyTree (arg 2), expected 'typeProperty *' "
       "got 'Pelux::typeTime *'"},
      {"Pelux.CAppleUtils_WriteTypePropertyTreeToPlistFile(L'p', nil)",
       "Error in CAppleUtils_WriteTypePropertyTreeToPlistFile (arg 2), expected 'typeProperty *' "
       "got 'nil'"},
      // Methods: the bare method name for checks, class_method for conversions.
      {"Pelux.typeTime().getMillis(5)",
       "Error in getMillis (arg 1), expected 'Pelux::typeTime *' got 'number'"},
      {"Pelux.typeTime().getYear()", "Error in getYear expected 1..1 args, got 0"},
      {"local t = Pelux.typeTime(); t.getMillis(Pelux.wstring())",
       "Error in typeTime_getMillis (arg 1), expected 'Pelux::typeTime *' got 'std::wstring *'"},
      {"local t = Pelux.typeTime(); t:compare(Pelux.string())",
       "Error in typeTime_compare (arg 2), expected 'Pelux::typeTime *' got 'std::string *'"},
      {"local t = Pelux.typeTime(); t:compare(3)",
       "Error in compare (arg 2), expected 'Pelux::typeTime const &' got 'number'"},
      {"local w = Pelux.wstring(); w:assign('x')",
       "Error in assign (arg 2), expected 'wchar_t const *' got 'string'"},
      {"local w = Pelux.wstring(); w:assign(nil)",
       "Error in wstring_assign (arg 2), expected 'wchar_t *' got 'nil'"},
      {"local w = Pelux.wstring(); w.size(Pelux.string())",
       "Error in wstring_size (arg 1), expected 'std::wstring *' got 'std::string *'"},
      {"local w = Pelux.wstring(); w.c_str(nil)",
       "Error in wstring_c_str (arg 1), expected 'std::wstring *' got 'nil'"},
      {"local s = Pelux.string(); s:assign({})",
       "Error in assign (arg 2), expected 'char const *' got 'table'"},
      {"local s = Pelux.string(); s.empty(L'x')",
       "Error in empty (arg 1), expected 'std::string const *' got 'wstring'"},
      // Overloaded constructors.
      {"Pelux.typeTime(1, 2, 3)",
       "Wrong arguments for overloaded function 'new_typeTime'\n  Possible forms are:\n"
       "    Pelux::typeTime()\n    Pelux::typeTime(int,int,int,int,int,int,int)\n"},
      {"Pelux.typeTime(1, 2, 3, 4, 5, 6, 'x')",
       "Wrong arguments for overloaded function 'new_typeTime'\n  Possible forms are:\n"
       "    Pelux::typeTime()\n    Pelux::typeTime(int,int,int,int,int,int,int)\n"},
      {"Pelux.string({})",
       "Wrong arguments for overloaded function 'new_string'\n  Possible forms are:\n"
       "    std::string()\n    std::string(char const *)\n"},
      {"Pelux.wstring(L'x')",
       "Wrong arguments for overloaded function 'new_std::wstring'\n  Possible forms are:\n"
       "    std::std::wstring()\n    std::std::wstring(wchar_t const *)\n"},
      {"Pelux.wstring(Pelux.wstring())",
       "Wrong arguments for overloaded function 'new_std::wstring'\n  Possible forms are:\n"
       "    std::std::wstring()\n    std::std::wstring(wchar_t const *)\n"},
      // Objects have no attributes to set.
      {"local t = Pelux.typeTime(); t.year = 1",
       "Error in Pelux::typeTime *: attribute 'year' cannot be set"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, Run(c.call)) << c.call;

  // A protected call catches the error; the state goes on.
  EXPECT_EQ("", Run(R"lua(
    local ok, message = pcall(Pelux.CFileUtils_IsFilePresent, "x")
    assert(not ok and message:find("expected 'std::wstring const &' got 'string'", 1, true))
    assert(Pelux.CFileUtils_IsFilePresent(L"/") == 0)
  )lua"));
}

TEST_F(LuaPelux, FileCommands) {
  {
    std::ofstream(folder / "five") << "h\xc3\xa9llo";  // 6 bytes, 5 characters
    std::ofstream(folder / "42") << "x";
    struct utimbuf times = {1300000000, 1300000000};  // 2011-03-13 07:06:40 UTC
    ASSERT_EQ(0, ::utime((folder / "five").c_str(), &times));
  }
  char cwd[4096];
  ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, ::chdir(folder.path().c_str()));
  const std::string error = Run(R"lua(
    local five = dir .. L"/five"
    local missing = dir .. L"/missing"
    assert(Pelux.CFileUtils_IsFilePresent(five) == 0)
    assert(Pelux.CFileUtils_IsFilePresent(missing) ~= 0)
    -- A number names the file by its text.
    assert(Pelux.CFileUtils_IsFilePresent(42) == 0)
    assert(Pelux.CFileUtils_IsFilePresent(43) ~= 0)

    local code, size = Pelux.CFileUtils_GetFileSize(five)
    assert(code == 0 and size == 6, size)
    code, size = Pelux.CFileUtils_GetFileSize(missing)
    assert(code == -1 and size == 0)

    local code, text = Pelux.CFileUtils_ReadFromTextFile(five)
    assert(code == 0 and text == L"h\x00e9llo" and #text == 5)
    code, text = Pelux.CFileUtils_ReadFromTextFile(missing)
    assert(code == -1 and type(text) == "wstring" and #text == 0)

    local t = Pelux.typeTime()
    assert(Pelux.CFileUtils_Modtime(five, t) == 0)
    assert(t:getYear() == 2011 and t:getMonth() == 3 and t:getDay() == 13)
    assert(t:getHours() == 7 and t:getMinutes() == 6 and t:getSeconds() == 40)
    assert(Pelux.CFileUtils_Modtime(missing, t) == -1)

    local code, temp = Pelux.CFileUtils_GetTempFile()
    assert(code == 0 and type(temp) == "wstring" and Pelux.CFileUtils_IsFilePresent(temp) == 0)
    assert(Pelux.CFileUtils_DeleteFile(temp) == 0)
    assert(Pelux.CFileUtils_IsFilePresent(temp) ~= 0)

    local code, home = Pelux.CFileUtils_GetCurrentUserHomeDirectory()
    assert(code == 0 and type(home) == "wstring" and #home > 0)
  )lua");
  ASSERT_EQ(0, ::chdir(cwd));
  EXPECT_EQ("", error);
}

TEST_F(LuaPelux, TextProcessErrorAndScriptCommands) {
  Pelux::CErrorInfo::clear();
  EXPECT_EQ("", Run(R"lua(
    local narrow = Pelux.CStringUtils_WStringToString(L"h\x00e9")
    assert(type(narrow) == "string" and narrow == "h\195\169")
    local wide = Pelux.CStringUtils_StringToWString("h\195\169")
    assert(type(wide) == "wstring" and wide == L"h\x00e9")
    assert(Pelux.CStringUtils_StringToWString(12) == L"12")
    assert(Pelux.CStringUtils_WStringToString(12) == "12")

    assert(Pelux.CStringUtils_EnsurePathFormat(L"/a") == L"/a/")
    assert(Pelux.CStringUtils_EnsurePathFormat(L"/a/") == L"/a/")
    assert(Pelux.CStringUtils_EnsurePathFormat(L"c:\\a\\") == L"c:\\a\\")
    assert(Pelux.CStringUtils_EnsurePathFormat(L"") == L"")

    local code, pid = Pelux.CProcessUtils_GetProcessIdByName(L"no-such-program-7f3a", true, false)
    assert(code == -10 and pid == -1, code)

    assert(Pelux.CErrorInfo_luaAddIfError(5, L"script.lua", 3) == 0)
    assert(Pelux.CErrorInfo_luaAddIfError(-6.7, L"script.lua", 12) == -6)

    -- Without a running script call nothing can be loaded.
    local code = Pelux.CLuaBridge_loadRequiredScript(L"other")
    assert(type(code) == "number" and code < 0)
  )lua"));
  int code = 0;
  std::wstring trail;
  Pelux::CErrorInfo::toString(code, trail);
  EXPECT_NE(std::wstring::npos, trail.find(L"script.lua : 12")) << trail.size();
}

TEST_F(LuaPelux, TimeObjects) {
  EXPECT_EQ("", Run(R"lua(
    local zero = Pelux.typeTime()
    assert(swig_type(zero) == "Pelux::typeTime *")
    assert(zero:getMillis() == 0 and zero:getSeconds() == 0 and zero:getYear() == 0)

    -- Each field truncated toward zero; numeric strings count as numbers.
    local t = Pelux.typeTime(0.9, 59, 59, 23, 31, 12, 2011.7)
    assert(t:getMillis() == 0 and t:getSeconds() == 59 and t:getMinutes() == 59)
    assert(t:getHours() == 23 and t:getDay() == 31 and t:getMonth() == 12)
    assert(t:getYear() == 2011)
    local u = Pelux.typeTime("5", 59, 59, 23, 31, 12, 2011)
    assert(u:getMillis() == 5)

    assert(t:compare(Pelux.typeTime(0, 59, 59, 23, 31, 12, 2011)) == 0)
    assert(Pelux.typeTime(0, 0, 0, 0, 1, 1, 2013):compare(t) == 2)
    assert(t:compare(u) == -5)
    assert(t.nothing == nil)

    -- Filled in place by the parser.
    local p = Pelux.typeTime()
    local code = Pelux.typeTime_parseDateStringToPeluxTypeTime(
        L"2012-03-05 14:07:09", L"%Y-%m-%d %H:%M:%S", p, false)
    assert(code == 0, code)
    assert(p:getYear() == 2012 and p:getMonth() == 3 and p:getDay() == 5 and p:getHours() == 14)
    assert(Pelux.typeTime_parseDateStringToPeluxTypeTime(L"junk", L"%Y", p, false) == -1)
  )lua"));
}

TEST_F(LuaPelux, StringObjectsAndIdentity) {
  EXPECT_EQ("", Run(R"lua(
    local s = Pelux.string("ab\0cd")
    assert(swig_type(s) == "std::string *")
    assert(s:size() == 2 and s:length() == 2 and s:c_str() == "ab" and s:data() == "ab")
    assert(not s:empty() and Pelux.string():empty())
    assert(Pelux.string(12):c_str() == "12")
    assert(s:assign(3.5) == nil and s:c_str() == "3.5")

    local w = Pelux.wstring()
    assert(swig_type(w) == "std::wstring *")
    assert(w:size() == 0 and w:length() == 0 and w:empty())
    local p = w:c_str()
    assert(swig_type(p) == "wchar_t *" and swig_type(w:data()) == "wchar_t *")
    local copy = Pelux.wstring(p)
    assert(swig_type(copy) == "std::wstring *" and copy:empty())
    assert(w:assign(copy:data()) == nil and w:empty())

    -- Identity.
    local t = Pelux.typeTime()
    assert(swig_equals(t, t) == true)
    assert(swig_equals(t, Pelux.typeTime()) == false)
    assert(swig_equals(w:c_str(), w:data()) == true)
    assert(swig_equals(w:c_str(), copy:c_str()) == false)
    assert(select("#", swig_equals(t, 5)) == 0)
    assert(select("#", swig_equals({}, t)) == 0)
    assert(select("#", swig_equals(io.stdout, io.stdout)) == 0)

    assert(swig_type(5) == "number" and swig_type("x") == "string" and swig_type(nil) == "nil")
    assert(swig_type(L"x") == "wstring" and swig_type({}) == "table")
    assert(swig_type(io.stdout) == "userdata (unknown type)")
    assert(swig_type(Pelux.CFileUtils()) == "Pelux::CFileUtils *")
    assert(swig_type(Pelux.CLuaBridge()) == "Pelux::CLuaBridge *")
    assert(swig_type(Pelux.CErrorInfo()) == "Pelux::CErrorInfo *")
  )lua"));
}

TEST_F(LuaPelux, TextPointerKeepsItsStringAlive) {
  // The string object stays while a pointer from it lives, and goes with the last pointer.
  EXPECT_EQ("", Run(R"lua(
    local seen = setmetatable({}, { __mode = "v" })
    local w = Pelux.wstring()
    seen[1] = w
    local p = w:c_str()
    w = nil
    collectgarbage("collect")
    collectgarbage("collect")
    assert(seen[1] ~= nil, "collected while a pointer lives")
    local copy = Pelux.wstring(p)
    copy:assign(p)
    assert(copy:empty())
    p = nil
    collectgarbage("collect")
    collectgarbage("collect")
    assert(seen[1] == nil, "kept after the last pointer went")
  )lua"));
  // Objects left to the state's end are freed when it closes (the sanitizer build sees leaks).
  EXPECT_EQ("", Run("keep = { Pelux.typeTime(), Pelux.wstring():c_str(), Pelux.string('x'),"
                    " Pelux.CProcessUtils(), Pelux.CAppleUtils(), Pelux.CStringUtils() }"));
}

}  // namespace

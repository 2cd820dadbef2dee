// The wide-string C interface: pushing, testing and reading wide strings, loading and running
// wide script text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace {

std::vector<lua_WChar> Units(const std::u32string& text) {
  return std::vector<lua_WChar>(text.begin(), text.end());
}

// 0-terminated units of a text.
std::vector<lua_WChar> CUnits(const std::u32string& text) {
  std::vector<lua_WChar> u = Units(text);
  u.push_back(0);
  return u;
}

std::vector<std::string> g_alerts;
int Alert(lua_State* L) {
  g_alerts.push_back(lua_tostring(L, 1) ? lua_tostring(L, 1) : "(none)");
  return 0;
}

}  // namespace

TEST(LuaWideApi, PushTestAndRead) {
  State s;
  lua_State* L = s.L;
  const lua_WChar text[] = {'a', 0, 'b', 0};
  lua_pushlwstring(L, text, 3);
  size_t len = 99;
  const lua_WChar* w = lua_tolwstring(L, -1, &len);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(std::vector<lua_WChar>(w, w + 4), (std::vector<lua_WChar>{'a', 0, 'b', 0}));
  lua_pushwstring(L, text);  // up to the first 0 unit
  EXPECT_EQ(lua_objlen(L, -1), 1u);
  lua_pushwstring(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushstring(L, "narrow");
  lua_pushnumber(L, 12.5);
  EXPECT_TRUE(lua_iswstring(L, -5));
  EXPECT_TRUE(lua_iswstring(L, -1));
  EXPECT_FALSE(lua_iswstring(L, -2));
  EXPECT_FALSE(lua_iswstring(L, -3));
  len = 99;
  EXPECT_EQ(lua_tolwstring(L, -2, &len), nullptr);  // a narrow string is no wide text
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(lua_towstring(L, -3), nullptr);
  // a number is converted in place
  w = lua_towstring(L, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(TopUnits(L), Units(U"12.5"));
  EXPECT_EQ(w[4], 0u);
  // luaL_checklwstring refuses anything else with the argument error
  lua_pushcfunction(L, [](lua_State* L) {
    size_t l;
    luaL_checklwstring(L, 1, &l);
    lua_pushnumber(L, static_cast<lua_Number>(l));
    return 1;
  });
  lua_setglobal(L, "wlen");
  ASSERT_EQ(RunChunk(L, "return wlen(L'abc'), wlen(1234)"), "");
  EXPECT_EQ(lua_tonumber(L, -2), 3);
  EXPECT_EQ(lua_tonumber(L, -1), 4);
  EXPECT_NE(RunChunk(L, "wlen('abc')").find("bad argument #1 to 'wlen' (wstring expected, got string)"),
            std::string::npos);
}

TEST(LuaWideApi, PushingGrowsTheStack) {
  State s;
  lua_State* L = s.L;
  // far more than the slots a C function is promised, without lua_checkstack
  lua_pushcfunction(L, [](lua_State* L) {
    const lua_WChar x = 'x';
    for (int i = 0; i < 500; ++i) lua_pushlwstring(L, &x, 1);
    lua_pushnumber(L, lua_gettop(L));
    return 1;
  });
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 500);
}

TEST(LuaWideApi, LoadWideText) {
  State s;
  lua_State* L = s.L;
  std::vector<lua_WChar> src = CUnits(U"return L\"\u00e9\", 'x'");
  ASSERT_EQ(luaL_loadwstring(L, src.data()), 0);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "x");
  lua_pop(L, 1);
  EXPECT_EQ(TopUnits(L), (std::vector<lua_WChar>{0xE9}));
  lua_settop(L, 0);
  // a syntax error names the chunk "buffer"
  std::vector<lua_WChar> bad = CUnits(U"return +");
  EXPECT_EQ(luaL_loadwstring(L, bad.data()), LUA_ERRSYNTAX);
  EXPECT_EQ(std::string(lua_tostring(L, -1)).rfind("[string \"buffer\"]:1:", 0), 0u) << lua_tostring(L, -1);
  lua_settop(L, 0);
  // an explicit name and length; the text needs no terminator
  std::vector<lua_WChar> two = Units(U"return 2 + 3 --");
  ASSERT_EQ(luaL_loadwbuffer(L, two.data(), 12, "=wide"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  std::vector<lua_WChar> err = Units(U"x = = 1");
  ASSERT_EQ(luaL_loadwbuffer(L, err.data(), err.size(), "=wide"), LUA_ERRSYNTAX);
  EXPECT_EQ(std::string(lua_tostring(L, -1)).rfind("wide:1:", 0), 0u);
  // empty text is an empty chunk
  EXPECT_EQ(luaL_loadwbuffer(L, nullptr, 0, "=empty"), 0);
  lua_settop(L, 0);
  // lua_wload reads through a reader; a chunk name of none is "?"
  struct Reader {
    std::string bytes;
    bool done = false;
  } reader{std::string(reinterpret_cast<const char*>(two.data()), 12 * 4)};
  ASSERT_EQ(lua_wload(L,
                      [](lua_State*, void* ud, size_t* size) -> const char* {
                        auto* r = static_cast<Reader*>(ud);
                        if (r->done) return nullptr;
                        r->done = true;
                        *size = r->bytes.size();
                        return r->bytes.data();
                      },
                      &reader, nullptr),
            0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  // a precompiled chunk is still recognised by the wide loaders
  lua_settop(L, 0);
  ASSERT_EQ(RunChunk(L, "return string.dump(function() return 7 end)"), "");
  size_t n;
  const char* chunk = lua_tolstring(L, -1, &n);
  std::string padded(chunk, n);
  padded.resize((n + 3) / 4 * 4, '\0');
  ASSERT_EQ(luaL_loadwbuffer(L, reinterpret_cast<const lua_WChar*>(padded.data()), padded.size() / 4, "=bin"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 7);
}

TEST(LuaWideApi, DoFunctionsRunAndAlert) {
  State s;
  lua_State* L = s.L;
  std::vector<lua_WChar> ok = CUnits(U"return 1, L'two'");
  EXPECT_EQ(lua_dowstring(L, ok.data(), "=ok"), 0);
  EXPECT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(lua_tonumber(L, 1), 1);
  lua_settop(L, 0);
  EXPECT_EQ(lua_dostring(L, "return 3"), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 3);
  EXPECT_EQ(lua_dobuffer(L, "return 4", 8, "=buf"), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 4);
  lua_settop(L, 0);
  // failures go to _ALERT, leave the stack as it was and return the status
  lua_register(L, "_ALERT", Alert);
  g_alerts.clear();
  std::vector<lua_WChar> bad = CUnits(U"error('run failed')");
  EXPECT_EQ(lua_dowstring(L, bad.data(), "=w"), LUA_ERRRUN);
  EXPECT_EQ(lua_dostring(L, "return +"), LUA_ERRSYNTAX);
  EXPECT_EQ(lua_dofile(L, "/nonexistent/script.lua"), LUA_ERRFILE);
  std::vector<lua_WChar> sx = Units(U"x = = 1");
  EXPECT_EQ(lua_dowbuffer(L, sx.data(), sx.size(), "=wb"), LUA_ERRSYNTAX);
  EXPECT_EQ(lua_gettop(L), 0);
  ASSERT_EQ(g_alerts.size(), 4u);
  EXPECT_EQ(g_alerts[0], "w:1: run failed");
  EXPECT_EQ(g_alerts[1].rfind("[string \"return +\"]:1:", 0), 0u) << g_alerts[1];
  EXPECT_NE(g_alerts[2].find("cannot open /nonexistent/script.lua"), std::string::npos);
  EXPECT_EQ(g_alerts[3].rfind("wb:1:", 0), 0u);
  // without _ALERT the text goes to the standard error stream
  lua_pushnil(L);
  lua_setglobal(L, "_ALERT");
  testing::internal::CaptureStderr();
  EXPECT_EQ(lua_dostring(L, "error('to stderr', 0)"), LUA_ERRRUN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(lua_gettop(L), 0);
}

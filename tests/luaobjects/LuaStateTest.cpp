// States, loading and running, the panic handler, the allocator and the layer's globals.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ExecutablePath.h"
#include "LuaLayer.h"
#include "TestHelpers.h"

using namespace LuaLayer;

namespace {

std::string TopText(LuaState* s) {
  const char* t = lua_tostring(s->GetCState(), -1);
  return t ? t : "";
}

std::vector<lua_WChar> Wide(const std::string& text) {
  std::vector<lua_WChar> w(text.begin(), text.end());
  w.push_back(0);
  return w;
}

std::string ProgramFolder() {
  char path[1024];
  uint32_t size = sizeof path;
  EXPECT_EQ(0, _NSGetExecutablePath(path, &size));
  std::string p(path);
  return p.substr(0, p.rfind('/') + 1);
}

}  // namespace

TEST(LuaState, DoOperationsKeepOrDiscardResults) {
  LuaStateOwner state(true);
  ASSERT_NE(nullptr, state.Get());
  EXPECT_EQ(0, state->DoString("return 1,2"));
  EXPECT_EQ(2, state->GetTop());
  state->SetTop(0);
  const char chunk[] = "return 1,2";
  EXPECT_EQ(0, state->DoBuffer(chunk, strlen(chunk), "chunk"));
  EXPECT_EQ(0, state->GetTop());

  EXPECT_EQ(1, state->DoString("error('boom')"));
  EXPECT_NE(std::string::npos, TopText(state).find("boom"));
  state->SetTop(0);
  EXPECT_EQ(1, state->DoString("this is not a chunk"));
  state->SetTop(0);
}

TEST(LuaState, WideChunksAreNamed) {
  LuaStateOwner state(true);
  auto bad = Wide("error('x')");
  EXPECT_EQ(1, state->DoWString(bad.data(), "ignored"));
  EXPECT_EQ("[string \"buffer\"]:1: x", TopText(state));
  state->SetTop(0);
  auto syntax = Wide("x = = 1");
  EXPECT_EQ(1, state->DoWString(syntax.data(), "ignored"));
  EXPECT_EQ(0u, TopText(state).rfind("[string \"buffer\"]", 0));
  state->SetTop(0);
  EXPECT_EQ(0, state->LoadWString(bad.data()));
  EXPECT_NE(0, lua_pcall(state->GetCState(), 0, 0, 0));
  EXPECT_EQ("[string \"name\"]:1: x", TopText(state));
  state->SetTop(0);
  auto ok = Wide("return 7");
  EXPECT_EQ(0, state->DoWBuffer(ok.data(), ok.size() - 1, "w"));
  EXPECT_EQ(0, state->GetTop());
}

TEST(LuaState, EnvironmentFormsAlertFailures) {
  LuaStateOwner state(true);
  LuaObject env(state);
  env.AssignNewTable(state);
  env.SetInteger("v", 41);
  EXPECT_EQ(0, state->DoString("return v + 1", env));
  EXPECT_EQ(42, LuaStackObject(state, -1).GetInteger());
  state->SetTop(0);
  // A failure goes to _ALERT, and leaves nothing on the stack.
  EXPECT_EQ(0, state->DoString("alerts = {} function _ALERT(m) alerts[#alerts+1] = m end"));
  LuaObject globals = state->GetGlobals();
  EXPECT_NE(0, state->DoString("error('bad')", globals));
  EXPECT_EQ(0, state->GetTop());
  EXPECT_EQ(1, state->GetGlobal("alerts").GetCount());
  // Without _ALERT, the text goes to the standard error stream.
  state->DoString("_ALERT = nil");
  testing::internal::CaptureStderr();
  EXPECT_NE(0, state->DoString("error('again')", globals));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("again"));
  EXPECT_EQ(0, state->GetTop());
}

TEST(LuaState, UnprotectedErrorsThrow) {
  LuaStateOwner state(true);
  lua_State* L = state->GetCState();
  testing::internal::CaptureStdout();
  bool thrown = false;
  try {
    lua_newtable(L);
    lua_error(L);
  } catch (const LuaException& e) {
    thrown = true;
    EXPECT_EQ(nullptr, e.GetMessage());
    LuaException copy(e);
    EXPECT_EQ(nullptr, copy.GetMessage());
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());

  testing::internal::CaptureStdout();
  thrown = false;
  try {
    lua_pushstring(L, "plain text");
    lua_error(L);
  } catch (const LuaException& e) {
    thrown = true;
    EXPECT_STREQ("plain text", e.GetMessage());
    LuaException other("x");
    other = e;
    EXPECT_STREQ("plain text", other.GetMessage());
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ("plain text\n", testing::internal::GetCapturedStdout());
  // The state stays usable.
  lua_settop(L, 0);
  EXPECT_EQ(0, state->DoString("return 1"));
}

TEST(LuaState, ThreadsAndDestroy) {
  LuaState* main = LuaState::Create(true);
  ASSERT_NE(nullptr, main);
  {
    LuaObject thread = LuaState::CreateThread(main);
    EXPECT_EQ(LUA_TTHREAD, thread.Type());
    EXPECT_EQ(0, main->GetTop());
    LuaState* t = thread.GetState();
    EXPECT_NE(main, t);
    EXPECT_EQ(0, t->DoString("shared = 5"));
    LuaState::Destroy(t);  // a thread: nothing happens
    EXPECT_EQ(5, main->GetGlobal("shared").GetInteger());
  }
  LuaState::Destroy(main);
}

TEST(LuaState, LayerGlobals) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("return GetTickCount()"));
  EXPECT_EQ(1, state->GetTop());
  EXPECT_EQ(0, LuaStackObject(state, -1).GetInteger());
  state->SetTop(0);
  for (const char* name : {"LuaDumpGlobals", "LuaDumpObject", "LuaDumpFile"})
    EXPECT_TRUE(state->GetGlobal(name).IsCFunction()) << name;
}

TEST(LuaState, ModuleSearchPaths) {
  const std::string modules = ProgramFolder() + "modules/";
  LuaStateOwner first(true);
  LuaStateOwner second(true);
  ASSERT_NE(nullptr, getenv("LUA_CPATH"));
  EXPECT_EQ(modules + "?.so", getenv("LUA_CPATH"));
  EXPECT_EQ(modules, getenv("LUA_SOPATH"));
  LuaObject package = second->GetGlobal("package");
  std::string path = package["path"].GetString();
  const std::string tail = ";" + modules + "?.lua";
  ASSERT_GE(path.size(), tail.size());
  EXPECT_EQ(tail, path.substr(path.size() - tail.size()));
  EXPECT_EQ(modules + "?.so;" + modules + "?.so", std::string(package["cpath"].GetString()));
  std::string firstCPath = first->GetGlobal("package")["cpath"].GetString();
  EXPECT_EQ(0u, firstCPath.rfind(modules + "?.so;", 0));

  // Scripts run as root: no template names the working folder or /usr/local, where others
  // may plant a module.
  for (const std::string& paths : {path, firstCPath, std::string(package["cpath"].GetString())}) {
    std::string::size_type start = 0;
    while (start <= paths.size()) {
      std::string::size_type end = paths.find(';', start);
      if (end == std::string::npos) end = paths.size();
      const std::string entry = paths.substr(start, end - start);
      EXPECT_EQ(0u, entry.rfind('/', 0)) << entry;
      EXPECT_NE(0u, entry.rfind("/usr/local/", 0)) << entry;
      start = end + 1;
    }
  }
}

TEST(LuaState, RequireLoadsNothingFromTheWorkingFolder) {
  testsupport::TempFolder folder;
  std::ofstream(folder / "planted.lua") << "planted = true\nreturn 1\n";
  char saved[4096];
  ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
  ASSERT_EQ(0, chdir(folder.path().c_str()));
  LuaStateOwner state(true);
  const int status = state->DoString("return require 'planted'");
  const std::string message = TopText(state);
  ASSERT_EQ(0, chdir(saved));
  EXPECT_NE(0, status);
  EXPECT_NE(std::string::npos, message.find("module 'planted' not found")) << message;
  EXPECT_TRUE(state->GetGlobal("planted").IsNil());
}

namespace {
std::vector<std::string> g_names;
void* NamingAlloc(void*, void* ptr, size_t, size_t nsize, const char* name, unsigned int) {
  if (nsize == 0) {
    free(ptr);
    return nullptr;
  }
  g_names.push_back(name ? name : "(none)");
  return realloc(ptr, nsize);
}
}  // namespace

TEST(LuaState, DefaultAllocator) {
  lua_Alloc f = nullptr;
  void* ud = &f;
  lua_getdefaultallocfunction(&f, &ud);
  EXPECT_EQ(lualayer_alloc, f);
  EXPECT_EQ(nullptr, ud);
  lua_setdefaultallocfunction(NamingAlloc, nullptr);
  g_names.clear();
  LuaState* state = LuaState::Create();
  lua_setdefaultallocfunction(nullptr, nullptr);
  ASSERT_NE(nullptr, state);
  ASSERT_FALSE(g_names.empty());
  EXPECT_EQ("lua_State", g_names.front());
  EXPECT_EQ(0, state->DoString("x = {1, 2, 3}"));
  LuaState::Destroy(state);
  lua_getdefaultallocfunction(&f, &ud);
  EXPECT_EQ(lualayer_alloc, f);
}

// A state on its own arena: blocks on both sides of the arena's largest size, grown and shrunk
// across it, freed and reused by the collector; the values read back as written. Under
// AddressSanitizer a block used after it went back to the arena is reported.
TEST(LuaState, ArenaStateKeepsValuesThroughGrowthAndCollection) {
  LuaStateOwner owner(LuaState::CreateOnArena());
  ASSERT_NE(nullptr, owner.Get());
  owner->OpenLibs();
  const char* script = R"(
    local kept = {}
    for round = 1, 3 do
      local t = {}
      for i = 1, 600 do t[i] = string.rep("x", i % 300) .. i end
      for i = 1, 600, 2 do t[i] = nil end
      collectgarbage("collect")
      kept[round] = t
    end
    local sum = 0
    for _, t in ipairs(kept) do
      for i = 2, 600, 2 do sum = sum + #t[i] end
    end
    local big = {}
    for i = 1, 5000 do big[i] = i end   -- the array part grows past the small blocks
    for i = 5000, 11, -1 do big[i] = nil end
    big.x = 1                           -- a rehash shrinks it back
    collectgarbage("collect")
    local parts = {}
    for i = 2, 10, 2 do parts[#parts + 1] = kept[3][i] end
    result = sum + #big + #table.concat(parts, ",")
  )";
  ASSERT_EQ(0, owner->DoString(script));
  // 3 rounds x the lengths of the even entries (i % 300 x's and the digits of i); 10; the five
  // entries 2 to 10 joined by four commas.
  long expected = 0;
  for (int i = 2; i <= 600; i += 2) expected += i % 300 + static_cast<long>(std::to_string(i).size());
  expected *= 3;
  long joined = 4;
  for (int i = 2; i <= 10; i += 2) joined += i % 300 + static_cast<long>(std::to_string(i).size());
  EXPECT_EQ(expected + 10 + joined, static_cast<long>(owner->GetGlobal("result").GetNumber()));
}

TEST(LuaState, ArenaLeavesAHostsAllocatorInPlace) {
  lua_setdefaultallocfunction(NamingAlloc, nullptr);
  g_names.clear();
  LuaState* state = LuaState::CreateOnArena();
  lua_setdefaultallocfunction(nullptr, nullptr);
  ASSERT_NE(nullptr, state);
  EXPECT_FALSE(g_names.empty());
  void* ud = nullptr;
  EXPECT_EQ(NamingAlloc, state->GetAllocF(&ud));
  LuaState::Destroy(state);
}

TEST(LuaState, AutoBlockRestoresTopOnException) {
  LuaStateOwner state(true);
  try {
    LuaAutoBlock block(state);
    state->PushNumber(1);
    state->PushNumber(2);
    throw LuaException("out");
  } catch (const LuaException&) {
  }
  EXPECT_EQ(0, state->GetTop());
}

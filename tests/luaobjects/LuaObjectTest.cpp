// Script objects: the live-object list and the collector, values, conversions, comparisons,
// stack objects, table walks and calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LuaLayer.h"

using namespace LuaLayer;

namespace {

// A table holding a userdata whose collection sets the global "collected".
LuaObject MakeWatchedTable(LuaState* state) {
  EXPECT_EQ(0, state->DoString(
                   "collected = false\n"
                   "local p = newproxy(true)\n"
                   "getmetatable(p).__gc = function() collected = true end\n"
                   "watched = { p }"));
  LuaObject t = state->GetGlobal("watched");
  EXPECT_EQ(0, state->DoString("watched = nil"));
  return t;
}

bool Collected(LuaState* state) { return state->GetGlobal("collected").GetBoolean(); }

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const LuaException& e) {
    return e.GetMessage() ? e.GetMessage() : "(none)";
  }
  return "(no exception)";
}

}  // namespace

TEST(LuaObject, HeldTableSurvivesCollections) {
  LuaStateOwner state(true);
  auto held = std::make_unique<LuaObject>(MakeWatchedTable(state));
  for (int k = 0; k < 3; ++k) state->GC(LUA_GCCOLLECT, 0);
  EXPECT_FALSE(Collected(state));
  EXPECT_TRUE(held->IsTable());
  EXPECT_TRUE((*held)[1].IsUserData());
  held.reset();
  state->GC(LUA_GCCOLLECT, 0);
  EXPECT_TRUE(Collected(state));
}

TEST(LuaObject, HeldDuringIncrementalSteps) {
  LuaStateOwner state(true);
  // Objects made while a cycle is under way stay alive through its atomic step.
  std::vector<LuaObject> objects;
  for (int k = 0; k < 2000; ++k) {
    LuaObject o(state);
    o.AssignNewTable(state);
    o.SetInteger(1, k);
    objects.push_back(o);
    state->GC(LUA_GCSTEP, 1);
  }
  state->GC(LUA_GCCOLLECT, 0);
  for (int k = 0; k < 2000; ++k) ASSERT_EQ(k, objects[k][1].GetInteger());
}

TEST(LuaObject, ThousandObjectsDestroyedInRandomOrder) {
  LuaStateOwner state(true);
  LuaObject thread = LuaState::CreateThread(state);
  LuaState* other = thread.GetState();
  std::mt19937 rng(12345);
  std::vector<std::unique_ptr<LuaObject>> objects;
  for (int k = 0; k < 1000; ++k) {
    auto o = std::make_unique<LuaObject>();
    switch (k % 5) {
      case 0: o->AssignNewTable(state); break;
      case 1: o->AssignString(other, std::to_string(k).c_str()); break;
      case 2: o->AssignNumber(state, k); break;
      case 3: *o = *objects[rng() % objects.size()]; break;  // a copy
      case 4: o->AssignObject(*objects[rng() % objects.size()]); o->AssignNewTable(other); break;
    }
    objects.push_back(std::move(o));
  }
  // Move some between the main state and the thread, reset others.
  for (int k = 0; k < 300; ++k) {
    LuaObject& o = *objects[rng() % objects.size()];
    if (k % 3 == 0) o.Reset();
    else if (k % 3 == 1) o.AssignBoolean(k % 2 ? state.Get() : other, true);
    else o = *objects[rng() % objects.size()];
  }
  std::shuffle(objects.begin(), objects.end(), rng);
  while (!objects.empty()) {
    objects.pop_back();
    if (objects.size() % 100 == 0) state->GC(LUA_GCCOLLECT, 0);
  }
  EXPECT_EQ(0, state->DoString("local t = {} for i = 1, 1000 do t[i] = {} end"));
  state->GC(LUA_GCCOLLECT, 0);
}

TEST(LuaObject, ConstructionAndAssignment) {
  LuaStateOwner state(true);
  LuaObject unbound;
  EXPECT_STREQ("nil", unbound.TypeName());
  EXPECT_EQ(nullptr, unbound.GetState());
  EXPECT_EQ("state", Message([] { LuaObject o(static_cast<LuaState*>(nullptr)); }));
  EXPECT_EQ("obj", Message([&] { LuaObject o(state.Get(), static_cast<const LuaTValue*>(nullptr)); }));
  LuaObject fromNone(LuaStackObject(static_cast<LuaState*>(nullptr), 1));
  EXPECT_EQ(nullptr, fromNone.GetState());

  LuaObject n(state);
  n.AssignNumber(state, 2.5);
  n = n;
  EXPECT_EQ(2.5, n.GetNumber());
  LuaObject copy(n);
  EXPECT_EQ(2.5, copy.GetNumber());
  copy = unbound;
  EXPECT_EQ(nullptr, copy.GetState());
  EXPECT_TRUE(copy.IsNil());
  EXPECT_EQ("state", Message([&] { copy.AssignNil(nullptr); }));
  EXPECT_EQ(nullptr, copy.GetState());

  state->PushString("on the stack");
  LuaObject fromStack(LuaStackObject(state, -1));
  state->Pop();
  EXPECT_STREQ("on the stack", fromStack.GetString());
  LuaObject fromRegistry(state.Get(), LUA_REGISTRYINDEX);
  EXPECT_TRUE(fromRegistry.IsTable());
  EXPECT_TRUE(fromRegistry == state->GetRegistry());
}

TEST(LuaObject, GettersAndConversions) {
  LuaStateOwner state(true);
  LuaObject o(state);
  EXPECT_EQ(3, o.AssignNumber(state, 3.9).GetInteger());
  EXPECT_EQ(-3, o.AssignNumber(state, -3.9).GetInteger());
  EXPECT_EQ(2147483647, o.AssignNumber(state, 1e12).GetInteger());
  o.AssignString(state, "10");
  EXPECT_EQ("m_state && IsInteger()", Message([&] { o.GetInteger(); }));
  EXPECT_EQ(10, o.ToInteger());
  EXPECT_TRUE(o.IsString());
  EXPECT_TRUE(o.IsConvertibleToNumber());
  o.AssignString(state, "abc");
  EXPECT_FALSE(o.IsConvertibleToNumber());
  EXPECT_EQ(0, o.ToNumber());

  LuaObject unbound;
  EXPECT_FALSE(unbound.GetBoolean());
  o.AssignNumber(state, 1);
  EXPECT_EQ("(m_state && IsBoolean()) || IsNil()", Message([&] { o.GetBoolean(); }));
  EXPECT_EQ("m_state && IsString()", Message([&] { o.GetString(); }));
  EXPECT_EQ("m_state && IsNumber()", Message([&] { unbound.GetNumber(); }));
  EXPECT_EQ("m_state", Message([&] { unbound.Push(); }));

  o.AssignNumber(state, 12.5);
  EXPECT_STREQ("12.5", o.ToString());
  EXPECT_TRUE(o.IsString());
  EXPECT_FALSE(o.IsNumber());
  o.AssignNumber(state, 7);
  EXPECT_EQ(1u, o.ToStrLen());

  const lua_WChar units[] = {0x41, 0x20AC, 0x42, 0};
  o.AssignWString(state, units);
  EXPECT_EQ(3u, o.StrLen());
  EXPECT_EQ(0x20ACu, o.GetWString()[1]);
  o.AssignNumber(state, 5);
  EXPECT_EQ(static_cast<lua_WChar>('5'), o.ToWString()[0]);

  int target = 0;
  o.AssignUserData(state, &target);
  EXPECT_EQ(sizeof(void*), o.StrLen());
  EXPECT_EQ(&target, *static_cast<int**>(o.GetUserData()));
  o.AssignLightUserData(state, &target);
  EXPECT_EQ(&target, o.GetLightUserData());
  EXPECT_EQ(&target, o.GetUserData());
  o.AssignBoolean(state, true);
  EXPECT_EQ("0", Message([&] { o.StrLen(); }));
  o.AssignString(state, nullptr);
  EXPECT_TRUE(o.IsNil());
  o.AssignString(state, "a\0b", 3);
  EXPECT_EQ(3u, o.StrLen());

  LuaObject print = state->GetGlobal("print");
  EXPECT_TRUE(print.IsCFunction());
  EXPECT_NE(nullptr, print.GetCFunction());
  EXPECT_NE(nullptr, print.GetLuaPointer());
}

TEST(LuaObject, Comparisons) {
  LuaStateOwner state(true);
  LuaObject a(state), b(state);
  a.AssignNumber(state, 1);
  b.AssignString(state, "1");
  EXPECT_FALSE(a == b);
  b.AssignNumber(state, 2);
  EXPECT_TRUE(a < b);
  a.AssignString(state, "abc");
  b.AssignString(state, "abd");
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  a.AssignNewTable(state);
  b.AssignNewTable(state);
  EXPECT_FALSE(a == b);
  EXPECT_NE(std::string::npos, Message([&] { (void)(a < b); }).find("attempt to compare"));
  LuaObject unbound;
  EXPECT_EQ("m_state", Message([&] { (void)(unbound == a); }));
}

TEST(LuaObject, LocalsByName) {
  LuaStateOwner state(true);
  state->GetGlobals().Register("probe", [](LuaState* s) -> int {
    LuaObject v = s->GetLocalByName(1, "answer");
    LuaObject none = s->GetLocalByName(1, "missing");
    LuaObject deep = s->GetLocalByName(50, "answer");
    s->PushBoolean(none.IsNil() && deep.IsNil());
    v.Push();
    return 2;
  });
  EXPECT_EQ(0, state->DoString("local answer = 42 return probe()"));
  EXPECT_TRUE(LuaStackObject(state, 1).GetBoolean());
  EXPECT_EQ(42, LuaStackObject(state, 2).GetInteger());
}

TEST(LuaFunction, OneArgumentCalls) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("function twice(x) return x * 2 end "
                               "function fail(x) error(x) end"));
  LuaFunction<LuaObject> twice(state->GetGlobal("twice"));
  LuaObject arg(state);
  arg.AssignNumber(state, 21);
  EXPECT_EQ(42, twice(arg).GetInteger());
  EXPECT_EQ(0, state->GetTop());
  LuaFunction<LuaObject> fail(state->GetGlobal("fail"));
  LuaObject table(state);
  table.AssignNewTable(state);
  EXPECT_EQ("(none)", Message([&] { fail(table); }));
  EXPECT_EQ(0, state->GetTop());
  EXPECT_EQ("m_state", Message([&] { fail(LuaObject()); }));
  EXPECT_EQ("m_functionObj.IsFunction()", Message([&] { LuaFunction<LuaObject> f(arg); }));
}

TEST(LuaStackObject, TypesAndGetters) {
  LuaStateOwner state(true);
  LuaStackObject text = state->PushString("10");
  LuaStackObject number = state->PushNumber(4);
  const lua_WChar units[] = {0x41, 0};
  LuaStackObject wide = state->PushWString(units);
  EXPECT_FALSE(text.IsNumber());
  EXPECT_TRUE(number.IsString());
  EXPECT_TRUE(number.IsWString());
  EXPECT_EQ("str", Message([&] { wide.GetString(); }));
  EXPECT_EQ("str", Message([&] { text.GetWString(); }));
  EXPECT_EQ("lua_iscfunction( GetCState(), m_stackIndex )", Message([&] { text.GetCFunction(); }));
  EXPECT_EQ("lua_isboolean( GetCState(), m_stackIndex ) || lua_isnil( GetCState(), m_stackIndex )",
            Message([&] { text.GetBoolean(); }));
  EXPECT_EQ(-1, state->Stack(10).GetType());
  EXPECT_TRUE(LuaStackObject(static_cast<LuaState*>(nullptr), 1).IsNone());

  state->SetTop(0);
  LuaStackObject table = state->CreateTable();
  table.SetInteger("a", 5);
  table.SetString(1, "one");
  EXPECT_EQ(5, table.GetByName("a").GetInteger());
  EXPECT_STREQ("one", table[1].GetString());
  state->SetTop(1);
  int top = state->GetTop();
  LuaStackObject mt = table.GetMetaTable();
  EXPECT_EQ(top, state->GetTop());
  EXPECT_EQ(top, mt.GetIndex());
  {
    LuaAutoObject slot(state->PushNumber(9));
    EXPECT_EQ(2, state->GetTop());
  }
  EXPECT_EQ(1, state->GetTop());
  state->SetTop(0);
}

TEST(LuaTableIterator, WalksInEngineOrder) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("t = {1, 2, 3, x = 1, y = 2} e = {}"));
  std::vector<int> keys;
  int others = 0;
  for (LuaTableIterator it(state->GetGlobal("t")); it; it.Next()) {
    if (it.GetKey().IsNumber()) keys.push_back(it.GetKey().GetInteger());
    else ++others;
    if (keys.size() < 3) {
      EXPECT_EQ(0, others);
    }
  }
  EXPECT_EQ((std::vector<int>{1, 2, 3}), keys);
  EXPECT_EQ(2, others);
  EXPECT_EQ(5, state->GetGlobal("t").GetTableCount());

  LuaTableIterator empty(state->GetGlobal("e"));
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ("IsValid()", Message([&] { empty.GetKey(); }));
  EXPECT_EQ("IsValid()", Message([&] { empty.Next(); }));
  LuaObject number(state);
  number.AssignNumber(state, 1);
  EXPECT_EQ("tableObj.IsTable()", Message([&] { LuaTableIterator it(number); }));
  EXPECT_EQ("state", Message([&] { LuaTableIterator it((LuaObject())); }));
  LuaTableIterator manual(state->GetGlobal("t"), false);
  EXPECT_TRUE(manual.Next());
  EXPECT_EQ(1, manual.GetKey().GetInteger());
  EXPECT_EQ(0, state->GetTop());
}

TEST(LuaCall, StreamsArgumentsAndReportsErrors) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("function f(...) return select('#', ...), ... end "
                               "function bad() error({}) end "
                               "function badtext() error('text', 0) end"));
  {
    LuaCall call(state->GetGlobal("f"));
    LuaStackObject first = call << 4294967295u << "s" << true << LuaArgNil() << 2.5 << LuaRun();
    EXPECT_EQ(1, first.GetIndex());
    EXPECT_EQ(5, first.GetInteger());
    EXPECT_EQ(-1, LuaStackObject(state, 2).GetInteger());
    EXPECT_STREQ("s", LuaStackObject(state, 3).GetString());
  }
  state->SetTop(0);
  LuaObject number(state);
  number.AssignNumber(state, 1);
  EXPECT_EQ("m_functionObj.IsFunction()", Message([&] { LuaCall c(number); }));
  EXPECT_EQ(0, state->GetTop());
  EXPECT_EQ("unknown lua error, code: 2", Message([&] { LuaCall(state->GetGlobal("bad")) << LuaRun(); }));
  state->SetTop(0);
  EXPECT_EQ("text", Message([&] { LuaCall(state->GetGlobal("badtext")) << LuaRun(); }));
  state->SetTop(0);
}

TEST(LuaState, CppFunctionsRaiseScriptErrors) {
  LuaStateOwner state(true);
  state->GetGlobals().Register("thrower", [](LuaState*) -> int { throw LuaException("refused"); });
  EXPECT_EQ(0, state->DoString("ok, msg = pcall(thrower)"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
  EXPECT_NE(std::string::npos, std::string(state->GetGlobal("msg").GetString()).find("refused"));
}

TEST(LuaObject, ScriptErrorsUnlinkObjectsOfTheInterruptedOperation) {
  LuaStateOwner state(true);
  state->GetGlobals().Register("interrupted", [](LuaState* s) -> int {
    LuaObject held(s);
    held.AssignNewTable(s);
    LuaObject other(held);
    LuaObject bad(s);
    bad.AssignNewTable(s);
    LuaObject nilKey(s);
    bad.SetInteger(nilKey, 1);  // the engine raises "table index is nil"
    return 0;
  });
  EXPECT_EQ(0, state->DoString("ok, msg = pcall(interrupted)"));
  EXPECT_FALSE(state->GetGlobal("ok").GetBoolean());
  EXPECT_NE(std::string::npos, std::string(state->GetGlobal("msg").GetString()).find("table index is nil"));
  // The list holds no node of the unwound frame: a full collection walks it.
  LuaObject survivor(state);
  survivor.AssignNewTable(state);
  state->GC(LUA_GCCOLLECT, 0);
  EXPECT_TRUE(survivor.IsTable());
}

TEST(LuaObject, ObjectsOutlivingTheirStateAreLeftUnbound) {
  auto object = std::make_unique<LuaObject>();
  {
    LuaStateOwner state(true);
    object->AssignNewTable(state);
  }
  EXPECT_EQ(nullptr, object->GetState());
  EXPECT_TRUE(object->IsNil());
  object.reset();
}

// Table access through script objects: writes, reads, metatables, registration, the table
// library, copies and merges.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LuaLayer.h"

using namespace LuaLayer;

namespace {

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const LuaException& e) {
    return e.GetMessage() ? e.GetMessage() : "(none)";
  }
  return "(no exception)";
}

LuaObject NewTable(LuaState* state) {
  LuaObject t(state);
  t.AssignNewTable(state);
  return t;
}

}  // namespace

TEST(LuaTableAccess, WritesAndReads) {
  LuaStateOwner state(true);
  LuaObject t = NewTable(state);
  t.SetString("name", "value").SetInteger(1, 10).SetNumber("pi", 3.5).SetBoolean("flag", true);
  LuaObject key(state);
  key.AssignString(state, "by object");
  t.SetInteger(key, 7);
  EXPECT_STREQ("value", t.GetByName("name").GetString());
  EXPECT_EQ(10, t.GetByIndex(1).GetInteger());
  EXPECT_EQ(7, t.GetByObject(key).GetInteger());
  EXPECT_EQ(3.5, t["pi"].GetNumber());
  EXPECT_TRUE(t.RawGetByName("flag").GetBoolean());
  EXPECT_TRUE(t.GetByName("never seen anywhere 8731").IsNil());

  t.SetString("name", nullptr, -1);
  EXPECT_TRUE(t["name"].IsNil());
  t.RawSetString("part", "abcdef", 3);
  EXPECT_STREQ("abc", t["part"].GetString());
  const lua_WChar w[] = {0x263A, 0};
  t.SetWString("w", w);
  EXPECT_EQ(0x263Au, t["w"].GetWString()[0]);
  int x = 0;
  t.SetUserData("box", &x).SetLightUserData("light", &x);
  EXPECT_EQ(&x, *static_cast<int**>(t["box"].GetUserData()));
  EXPECT_EQ(&x, t["light"].GetLightUserData());
  t.Unregister("light");
  EXPECT_TRUE(t["light"].IsNil());

  LuaObject number(state);
  number.AssignNumber(state, 1);
  EXPECT_EQ("m_state && IsTable()", Message([&] { number.SetInteger("a", 1); }));
  EXPECT_EQ("(((&m_object)->tt) == 5)", Message([&] { number.GetByName("a"); }));
  EXPECT_EQ("m_state", Message([&] { LuaObject().GetByIndex(1); }));
  EXPECT_EQ("m_state", Message([&] { LuaObject().Unregister("a"); }));
  LuaObject nilKey(state);
  EXPECT_NE(std::string::npos, Message([&] { t.SetInteger(nilKey, 1); }).find("table index is nil"));
  EXPECT_EQ(0, state->GetTop());
}

TEST(LuaTableAccess, MetamethodsAndNames) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("t = setmetatable({}, {__index = function(_, k) return 'meta' end}) "
                               "existing = 'somename'"));
  LuaObject t = state->GetGlobal("t");
  EXPECT_TRUE(t.GetByName("zq_not_a_string_in_this_state").IsNil());
  EXPECT_STREQ("meta", t.GetByName("somename").GetString());
  EXPECT_TRUE(t["somename"].IsNil());
  EXPECT_STREQ("meta", t.GetByIndex(3).GetString());

  EXPECT_EQ(0, state->DoString("log = {} u = setmetatable({}, {__newindex = function(t, k, v) "
                               "log[#log + 1] = k rawset(t, k, v) end})"));
  LuaObject u = state->GetGlobal("u");
  u.SetInteger("a", 1);
  u.RawSetInteger("b", 2);
  EXPECT_EQ(1, state->GetGlobal("log").GetCount());
  EXPECT_EQ(2, u["b"].GetInteger());

  LuaObject mt = NewTable(state);
  LuaObject plain = NewTable(state);
  EXPECT_TRUE(plain.GetMetaTable().IsNil());
  plain.SetMetaTable(mt);
  EXPECT_TRUE(plain.GetMetaTable() == mt);
  LuaObject none(state);
  plain.SetMetaTable(none);
  EXPECT_TRUE(plain.GetMetaTable().IsNil());
}

TEST(LuaTableAccess, ObjectsOfAnotherThread) {
  LuaStateOwner state(true);
  LuaObject thread = LuaState::CreateThread(state);
  LuaObject t = NewTable(state);
  LuaObject value(thread.GetState());
  value.AssignNumber(thread.GetState(), 3);
  EXPECT_EQ("m_state == value.m_state", Message([&] { t.SetObject("v", value); }));
  t.RawSetObject("v", value);
  EXPECT_EQ(3, t["v"].GetInteger());
}

TEST(LuaTableAccess, TypedReadsAndLookup) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("t = {'12', 5, flag = true, name = 'n', sub = {{x = {y = 'deep'}}}, num = 4}"));
  LuaObject t = state->GetGlobal("t");
  EXPECT_EQ(7, LuaHelper::GetInteger(t, 1, false, 7));
  EXPECT_EQ("0", Message([&] { LuaHelper::GetInteger(t, 1, true, 7); }));
  EXPECT_EQ(5, LuaHelper::GetInteger(t, 2, true, 0));
  EXPECT_TRUE(LuaHelper::GetBoolean(t, "flag", true, false));
  EXPECT_STREQ("n", LuaHelper::GetString(t, "name", true, nullptr));
  EXPECT_STREQ("d", LuaHelper::GetString(t, "missing", false, "d"));
  EXPECT_TRUE(LuaHelper::GetTable(t, "sub").IsTable());
  EXPECT_TRUE(LuaHelper::GetTable(t, "nothing", false).IsNil());
  EXPECT_EQ(4.0f, LuaHelper::GetFloat(t, "num", true, 0.0f));

  EXPECT_STREQ("deep", t.Lookup("sub.1.x.y").GetString());
  EXPECT_TRUE(t.Lookup("absent.x").IsNil());
  EXPECT_EQ("(((&m_object)->tt) == 5)", Message([&] { t.Lookup("num.x"); }));
}

TEST(LuaTableAccess, CreateTableAndRegister) {
  LuaStateOwner state(true);
  LuaObject globals = state->GetGlobals();
  LuaObject nested = globals.CreateTable("nested", 4, 0);
  nested.SetInteger(1, 9);
  EXPECT_EQ(9, state->GetGlobal("nested")[1].GetInteger());

  state->PushNumber(20);
  state->PushNumber(30);
  globals.Register("up", [](LuaState* s) -> int {
    s->PushValue(LuaState::UpValueIndex(2));
    s->PushValue(LuaState::UpValueIndex(3));
    s->PushBoolean(lua_isuserdata(s->GetCState(), LuaState::UpValueIndex(1)));
    return 3;
  }, 2);
  EXPECT_EQ(0, state->GetTop());
  EXPECT_EQ(0, state->DoString("return up()"));
  EXPECT_EQ(20, LuaStackObject(state, 1).GetInteger());
  EXPECT_EQ(30, LuaStackObject(state, 2).GetInteger());
  EXPECT_TRUE(LuaStackObject(state, 3).GetBoolean());
  state->SetTop(0);

  globals.Register("old", [](LuaState* s, LuaStackObject* args) -> int {
    s->PushNumber(args[1].GetNumber() + args[2].GetNumber());
    return 1;
  });
  EXPECT_EQ(0, state->DoString("return old(2, 3)"));
  EXPECT_EQ(5, LuaStackObject(state, 1).GetInteger());
  state->SetTop(0);
  EXPECT_EQ("m_state", Message([] { LuaObject().Register("x", [](lua_State*) { return 0; }); }));
}

TEST(LuaTableAccess, TableLibrary) {
  LuaStateOwner state(true);
  LuaObject t = NewTable(state);
  LuaObject v(state);
  for (int k : {3, 1, 2}) t.Insert(v.AssignNumber(state, k));
  t.Insert(1, v.AssignNumber(state, 0));
  t.Sort();
  t.Remove(1);
  EXPECT_EQ(3, t.GetCount());
  EXPECT_EQ(1, t[1].GetInteger());
  EXPECT_EQ(3, t[3].GetInteger());
  LuaObject thread = LuaState::CreateThread(state);
  LuaObject foreign(thread.GetState());
  EXPECT_EQ("m_state == obj.m_state", Message([&] { t.Insert(foreign); }));
  EXPECT_EQ(0, state->DoString("table = nil"));
  EXPECT_EQ("funcObj.IsFunction()", Message([&] { t.Sort(); }));
  EXPECT_EQ(0, state->GetTop());
}

TEST(LuaTableAccess, CloneDeepCloneAndMerge) {
  LuaStateOwner state(true);
  EXPECT_EQ(0, state->DoString("mt = {} src = setmetatable({1, 2, a = {b = 'c'}, s = 'x'}, mt)"));
  LuaObject src = state->GetGlobal("src");
  LuaObject copy = src.Clone();
  EXPECT_FALSE(copy == src);
  EXPECT_TRUE(copy.GetMetaTable() == state->GetGlobal("mt"));
  EXPECT_STREQ("c", copy.Lookup("a.b").GetString());
  EXPECT_FALSE(copy["a"] == src["a"]);
  LuaObject number(state);
  number.AssignNumber(state, 6);
  EXPECT_EQ(6, number.Clone().GetInteger());

  LuaStateOwner other(true);
  LuaObject out(other);
  src.DeepClone(out);
  EXPECT_EQ(other.Get(), out.GetState());
  EXPECT_STREQ("c", out.Lookup("a.b").GetString());
  EXPECT_EQ(2, out[2].GetInteger());
  LuaObject scalar(other);
  number.DeepClone(scalar);
  EXPECT_EQ(6, scalar.GetInteger());

  // Merging within a state and across states.
  EXPECT_EQ(0, state->DoString("dst = {s = 'keep', n = 1, a = {z = 1}}"));
  LuaObject dst = state->GetGlobal("dst");
  LuaHelper::MergeObjects(dst, src, false);
  EXPECT_STREQ("keep", dst["s"].GetString());
  EXPECT_EQ(1, dst[1].GetInteger());
  EXPECT_EQ(1, dst.Lookup("a.z").GetInteger());
  EXPECT_STREQ("c", dst.Lookup("a.b").GetString());
  LuaHelper::MergeObjects(dst, src, true);
  EXPECT_STREQ("x", dst["s"].GetString());
  EXPECT_TRUE(dst.Lookup("a.z").IsNil());

  LuaObject remote(other);
  remote.AssignNewTable(other);
  remote.SetString("s", "old");
  LuaHelper::MergeObjects(remote, src, false);
  EXPECT_STREQ("old", remote["s"].GetString());
  EXPECT_STREQ("c", remote.Lookup("a.b").GetString());
  EXPECT_EQ(other.Get(), remote["a"].GetState());

  EXPECT_EQ(0, state->DoString("clash = {a = 5}"));
  LuaObject clash = state->GetGlobal("clash");
  EXPECT_EQ("(((&m_object)->tt) == 5)", Message([&] { LuaHelper::MergeObjects(clash, src, false); }));
  EXPECT_EQ(0, state->GetTop());
}

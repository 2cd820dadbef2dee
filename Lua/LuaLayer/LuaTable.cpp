// Table access through script objects, stack objects, table walks and calls.

#include <cmath>
#include <cstring>
#include <string>

#include "LuaLayerInternal.h"

namespace LuaLayer {

static const char kNotTable[] = "(((&m_object)->tt) == 5)";

// ---- writes ----

void LuaObject::CheckTable(const char* text) const { ThrowIf(!(m_state && IsTable()), text); }

// Pushes the table, the key and (by the caller) the value, then stores it.
namespace {

struct KeyRef {
  const LuaObject* object;
  int index;
  const char* name;
};

void PushKeyRef(lua_State* L, const KeyRef& key) {
  if (key.object) {
    PushTValue(L, TV(key.object->GetTObject()));
  } else if (key.name) {
    lua_pushstring(L, key.name);
  } else {
    lua_pushnumber(L, key.index);
  }
}

template <typename PushValue>
LuaObject& Store(LuaObject& table, const KeyRef& key, bool raw, PushValue pushValue) {
  ThrowIf(!(table.GetState() && table.IsTable()), "m_state && IsTable()");
  lua_State* L = table.GetCState();
  LuaAutoBlock block(L);
  lua_checkstack(L, 3);
  PushTValue(L, TV(table.GetTObject()));
  PushKeyRef(L, key);
  pushValue(L);
  if (raw) lua_rawset(L, -3);
  else lua_settable(L, -3);
  return table;
}

void PushText(lua_State* L, const char* v, int len) {
  if (!v) lua_pushnil(L);
  else lua_pushlstring(L, v, len < 0 ? strlen(v) : static_cast<size_t>(len));
}

void PushWText(lua_State* L, const lua_WChar* v, int len) {
  if (!v) lua_pushnil(L);
  else lua_pushlwstring(L, v, len < 0 ? lua_WChar_len(v) : static_cast<size_t>(len));
}

void PushUserDataBox(lua_State* L, void* v) {
  void** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
  *box = v;
}

}  // namespace

LuaObject& LuaObject::SetNil(const char* key) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { lua_pushnil(L); });
}

LuaObject& LuaObject::SetNil(int key) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { lua_pushnil(L); });
}

LuaObject& LuaObject::SetNil(const LuaObject& key) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { lua_pushnil(L); });
}

LuaObject& LuaObject::RawSetNil(const char* key) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { lua_pushnil(L); });
}

LuaObject& LuaObject::RawSetNil(int key) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { lua_pushnil(L); });
}

LuaObject& LuaObject::RawSetNil(const LuaObject& key) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { lua_pushnil(L); });
}

LuaObject& LuaObject::SetBoolean(const char* key, bool value) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { lua_pushboolean(L, value); });
}

LuaObject& LuaObject::SetBoolean(int key, bool value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { lua_pushboolean(L, value); });
}

LuaObject& LuaObject::SetBoolean(const LuaObject& key, bool value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { lua_pushboolean(L, value); });
}

LuaObject& LuaObject::RawSetBoolean(const char* key, bool value) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { lua_pushboolean(L, value); });
}

LuaObject& LuaObject::RawSetBoolean(int key, bool value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { lua_pushboolean(L, value); });
}

LuaObject& LuaObject::RawSetBoolean(const LuaObject& key, bool value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { lua_pushboolean(L, value); });
}

LuaObject& LuaObject::SetInteger(const char* key, int value) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::SetInteger(int key, int value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::SetInteger(const LuaObject& key, int value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::RawSetInteger(const char* key, int value) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::RawSetInteger(int key, int value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::RawSetInteger(const LuaObject& key, int value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::SetNumber(const char* key, lua_Number value) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::SetNumber(int key, lua_Number value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::SetNumber(const LuaObject& key, lua_Number value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::RawSetNumber(const char* key, lua_Number value) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::RawSetNumber(int key, lua_Number value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::RawSetNumber(const LuaObject& key, lua_Number value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { lua_pushnumber(L, value); });
}

LuaObject& LuaObject::SetString(const char* key, const char* value, int len) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { PushText(L, value, len); });
}

LuaObject& LuaObject::SetString(int key, const char* value, int len) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { PushText(L, value, len); });
}

LuaObject& LuaObject::SetString(const LuaObject& key, const char* value, int len) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { PushText(L, value, len); });
}

LuaObject& LuaObject::RawSetString(const char* key, const char* value, int len) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { PushText(L, value, len); });
}

LuaObject& LuaObject::RawSetString(int key, const char* value, int len) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { PushText(L, value, len); });
}

LuaObject& LuaObject::RawSetString(const LuaObject& key, const char* value, int len) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { PushText(L, value, len); });
}

LuaObject& LuaObject::SetWString(const char* key, const lua_WChar* value, int len) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { PushWText(L, value, len); });
}

LuaObject& LuaObject::SetWString(int key, const lua_WChar* value, int len) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { PushWText(L, value, len); });
}

LuaObject& LuaObject::SetWString(const LuaObject& key, const lua_WChar* value, int len) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { PushWText(L, value, len); });
}

LuaObject& LuaObject::RawSetWString(const char* key, const lua_WChar* value, int len) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { PushWText(L, value, len); });
}

LuaObject& LuaObject::RawSetWString(int key, const lua_WChar* value, int len) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { PushWText(L, value, len); });
}

LuaObject& LuaObject::RawSetWString(const LuaObject& key, const lua_WChar* value, int len) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { PushWText(L, value, len); });
}

LuaObject& LuaObject::SetUserData(const char* key, void* value) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { PushUserDataBox(L, value); });
}

LuaObject& LuaObject::SetUserData(int key, void* value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { PushUserDataBox(L, value); });
}

LuaObject& LuaObject::SetUserData(const LuaObject& key, void* value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { PushUserDataBox(L, value); });
}

LuaObject& LuaObject::RawSetUserData(const char* key, void* value) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { PushUserDataBox(L, value); });
}

LuaObject& LuaObject::RawSetUserData(int key, void* value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { PushUserDataBox(L, value); });
}

LuaObject& LuaObject::RawSetUserData(const LuaObject& key, void* value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { PushUserDataBox(L, value); });
}

LuaObject& LuaObject::SetLightUserData(const char* key, void* value) {
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

LuaObject& LuaObject::SetLightUserData(int key, void* value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

LuaObject& LuaObject::SetLightUserData(const LuaObject& key, void* value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

LuaObject& LuaObject::RawSetLightUserData(const char* key, void* value) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

LuaObject& LuaObject::RawSetLightUserData(int key, void* value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

LuaObject& LuaObject::RawSetLightUserData(const LuaObject& key, void* value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

LuaObject& LuaObject::SetObject(const char* key, const LuaObject& value) {
  ThrowIf(!(m_state && IsTable()), "m_state && IsTable()");
  ThrowIf(m_state != value.m_state, "m_state == value.m_state");
  return Store(*this, KeyRef{nullptr, 0, key}, false, [&](lua_State* L) { PushTValue(L, TV(value.GetTObject())); });
}

LuaObject& LuaObject::SetObject(int key, const LuaObject& value) {
  ThrowIf(!(m_state && IsTable()), "m_state && IsTable()");
  ThrowIf(m_state != value.m_state, "m_state == value.m_state");
  return Store(*this, KeyRef{nullptr, key, nullptr}, false, [&](lua_State* L) { PushTValue(L, TV(value.GetTObject())); });
}

LuaObject& LuaObject::SetObject(const LuaObject& key, const LuaObject& value) {
  ThrowIf(!(m_state && IsTable()), "m_state && IsTable()");
  ThrowIf(m_state != value.m_state, "m_state == value.m_state");
  return Store(*this, KeyRef{&key, 0, nullptr}, false, [&](lua_State* L) { PushTValue(L, TV(value.GetTObject())); });
}

LuaObject& LuaObject::RawSetObject(const char* key, const LuaObject& value) {
  return Store(*this, KeyRef{nullptr, 0, key}, true, [&](lua_State* L) { PushTValue(L, TV(value.GetTObject())); });
}

LuaObject& LuaObject::RawSetObject(int key, const LuaObject& value) {
  return Store(*this, KeyRef{nullptr, key, nullptr}, true, [&](lua_State* L) { PushTValue(L, TV(value.GetTObject())); });
}

LuaObject& LuaObject::RawSetObject(const LuaObject& key, const LuaObject& value) {
  return Store(*this, KeyRef{&key, 0, nullptr}, true, [&](lua_State* L) { PushTValue(L, TV(value.GetTObject())); });
}

LuaObject& LuaObject::Unregister(const char* name) {
  ThrowIf(!m_state, "m_state");
  return SetNil(name);
}

// ---- reads ----

namespace {

// Reads table[key] (raw or with metamethods) into a new object bound to the table's state.
LuaObject Fetch(const LuaObject& table, bool raw, void (*pushKey)(lua_State*, const void*),
                const void* key) {
  ThrowIf(!table.GetState(), "m_state");
  ThrowIf(!table.IsTable(), kNotTable);
  lua_State* L = table.GetCState();
  LuaAutoBlock block(L);
  lua_checkstack(L, 2);
  PushTValue(L, TV(table.GetTObject()));
  pushKey(L, key);
  if (raw) lua_rawget(L, -2);
  else lua_gettable(L, -2);
  return LuaObject(L, -1);
}

void PushIndexKey(lua_State* L, const void* key) { lua_pushnumber(L, *static_cast<const int*>(key)); }
void PushObjectKey(lua_State* L, const void* key) {
  PushTValue(L, TV(static_cast<const LuaObject*>(key)->GetTObject()));
}
void PushStringKey(lua_State* L, const void* key) {
  setsvalue2s(L, L->top, static_cast<const TString*>(key));
  L->top++;
}

LuaObject FetchByName(const LuaObject& table, const char* name, bool raw) {
  ThrowIf(!table.GetState(), "m_state");
  ThrowIf(!table.IsTable(), kNotTable);
  TString* ts = FindInternedString(table.GetCState(), name, strlen(name));
  if (!ts) return LuaObject(table.GetState());
  return Fetch(table, raw, PushStringKey, ts);
}

LuaObject StackKey(const LuaObject& table, const LuaStackObject& key) {
  ThrowIf(!table.GetState(), "m_state");
  return LuaObject(table.GetState(), key.GetIndex());
}

}  // namespace

LuaObject LuaObject::GetByName(const char* name) const { return FetchByName(*this, name, false); }
LuaObject LuaObject::GetByIndex(int index) const { return Fetch(*this, false, PushIndexKey, &index); }
LuaObject LuaObject::GetByObject(const LuaObject& key) const {
  return Fetch(*this, false, PushObjectKey, &key);
}
LuaObject LuaObject::GetByObject(const LuaStackObject& key) const {
  LuaObject k = StackKey(*this, key);
  return Fetch(*this, false, PushObjectKey, &k);
}
LuaObject LuaObject::operator[](const char* name) const { return FetchByName(*this, name, true); }
LuaObject LuaObject::operator[](int index) const { return Fetch(*this, true, PushIndexKey, &index); }
LuaObject LuaObject::operator[](const LuaObject& key) const {
  return Fetch(*this, true, PushObjectKey, &key);
}
LuaObject LuaObject::operator[](const LuaStackObject& key) const {
  LuaObject k = StackKey(*this, key);
  return Fetch(*this, true, PushObjectKey, &k);
}
LuaObject LuaObject::RawGetByName(const char* name) const { return (*this)[name]; }
LuaObject LuaObject::RawGetByIndex(int index) const { return (*this)[index]; }
LuaObject LuaObject::RawGetByObject(const LuaObject& key) const { return (*this)[key]; }
LuaObject LuaObject::RawGetByObject(const LuaStackObject& key) const { return (*this)[key]; }

LuaObject LuaObject::Lookup(const char* path) const {
  std::string rest(path ? path : "");
  LuaObject current(*this);
  for (;;) {
    size_t dot = rest.find('.');
    std::string segment = rest.substr(0, dot);
    lua_Number n;
    if (luaO_str2d(segment.c_str(), &n)) {
      int index = static_cast<int>(n);
      if (std::isnan(n) || n >= 2147483648.0 || n < -2147483648.0) index = 0;
      current = current[index];
    } else {
      current = current[segment.c_str()];
    }
    if (dot == std::string::npos || current.IsNil()) return current;
    rest.erase(0, dot + 1);
  }
}

// ---- nested tables, metatables, registration ----

static LuaObject CreateTableHelper(LuaObject& table, const KeyRef& key, int narray, int nhash) {
  ThrowIf(!table.GetState(), "m_state");
  lua_State* L = table.GetCState();
  LuaAutoBlock block(L);
  lua_checkstack(L, 4);
  PushTValue(L, TV(table.GetTObject()));
  PushKeyRef(L, key);
  lua_createtable(L, narray, nhash);
  LuaObject created(L, -1);
  lua_settable(L, -3);
  return created;
}

LuaObject LuaObject::CreateTable(const char* key, int narray, int nhash) {
  return CreateTableHelper(*this, KeyRef{nullptr, 0, key}, narray, nhash);
}
LuaObject LuaObject::CreateTable(int key, int narray, int nhash) {
  return CreateTableHelper(*this, KeyRef{nullptr, key, nullptr}, narray, nhash);
}
LuaObject LuaObject::CreateTable(const LuaObject& key, int narray, int nhash) {
  return CreateTableHelper(*this, KeyRef{&key, 0, nullptr}, narray, nhash);
}

LuaObject LuaObject::GetMetaTable() const {
  ThrowIf(!m_state, "m_state");
  lua_State* L = CS(m_state);
  LuaAutoBlock block(L);
  PushTValue(L, TV(&m_object));
  if (!lua_getmetatable(L, -1)) return LuaObject(m_state);
  return LuaObject(L, -1);
}

void LuaObject::SetMetaTable(const LuaObject& metatable) {
  ThrowIf(!m_state, "m_state");
  lua_State* L = CS(m_state);
  LuaAutoBlock block(L);
  lua_checkstack(L, 2);
  PushTValue(L, TV(&m_object));
  if (metatable.IsTable()) PushTValue(L, TV(metatable.GetTObject()));
  else lua_pushnil(L);
  lua_setmetatable(L, -2);
}

LuaObject& LuaObject::RegisterHelper(const char* name, lua_CFunction function, int nupvalues,
                                     const void* bytes1, size_t size1, const void* bytes2,
                                     size_t size2) {
  ThrowIf(!m_state, "m_state");
  lua_State* L = CS(m_state);
  luaC_checkGC(L);
  int base = lua_gettop(L) - nupvalues;
  if (size2 != 0) {
    char* box = static_cast<char*>(lua_newuserdata(L, size1 + size2));
    if (size1) memcpy(box, bytes1, size1);
    memcpy(box + size1, bytes2, size2);
    lua_insert(L, -(nupvalues + 1));
    ++nupvalues;
  }
  lua_pushcclosure(L, function, nupvalues);
  // table[name] = closure, through the table's metamethods.
  PushTValue(L, TV(&m_object));
  lua_pushstring(L, name);
  lua_pushvalue(L, -3);
  lua_settable(L, -3);
  lua_settop(L, base);
  return *this;
}

LuaObject& LuaObject::Register(const char* name, lua_CFunction function, int nupvalues) {
  return RegisterHelper(name, function, nupvalues, nullptr, 0, nullptr, 0);
}
LuaObject& LuaObject::Register(const char* name, LuaStateCFunction function, int nupvalues) {
  return RegisterHelper(name, LPCD::LuaStateFunctionDispatcher, nupvalues, nullptr, 0, &function,
                        sizeof function);
}
LuaObject& LuaObject::Register(const char* name, LuaStateOldCFunction function, int nupvalues) {
  return RegisterHelper(name, LPCD::LuaStateOldFunctionDispatcher, nupvalues, nullptr, 0,
                        &function, sizeof function);
}

// ---- table library ----

namespace {

template <typename Args>
void CallTableLibrary(const LuaObject& self, const char* field, Args args) {
  LuaState* state = self.GetState();
  LuaAutoBlock block(state);
  LuaObject funcObj = state->GetGlobal("table");
  if (funcObj.IsTable()) funcObj = funcObj[field];
  else funcObj = LuaObject(state);
  ThrowIf(!funcObj.IsFunction(), "funcObj.IsFunction()");
  LuaCall call(funcObj);
  args(call);
  call << LuaRun();
}

}  // namespace

void LuaObject::Insert(const LuaObject& obj) {
  ThrowIf(!m_state, "m_state");
  ThrowIf(m_state != obj.m_state, "m_state == obj.m_state");
  CallTableLibrary(*this, "insert", [&](LuaCall& c) { c << *this << obj; });
}
void LuaObject::Insert(int index, const LuaObject& obj) {
  ThrowIf(!m_state, "m_state");
  ThrowIf(m_state != obj.m_state, "m_state == obj.m_state");
  CallTableLibrary(*this, "insert", [&](LuaCall& c) { c << *this << index << obj; });
}
void LuaObject::Remove(int index) {
  ThrowIf(!m_state, "m_state");
  CallTableLibrary(*this, "remove", [&](LuaCall& c) { c << *this << index; });
}
void LuaObject::Sort() {
  ThrowIf(!m_state, "m_state");
  CallTableLibrary(*this, "sort", [&](LuaCall& c) { c << *this; });
}

// ---- copies ----

namespace {

int CeilLog2(int x) {
  int log = 0;
  while ((1 << log) < x && log < 30) ++log;
  return log;
}

// Re-creates a scalar value in another state: number, boolean, narrow or wide text (up to
// the first zero); false for any other type.
bool Recreate(const LuaObject& from, LuaState* state, LuaObject& to) {
  switch (from.Type()) {
    case LUA_TBOOLEAN: to.AssignBoolean(state, from.GetBoolean()); return true;
    case LUA_TNUMBER: to.AssignNumber(state, from.GetNumber()); return true;
    case LUA_TSTRING: to.AssignString(state, from.GetString()); return true;
    case LUA_TWSTRING: to.AssignWString(state, from.GetWString()); return true;
    default: return false;
  }
}

}  // namespace

LuaObject LuaObject::Clone() const {
  if (!IsTable()) return LuaObject(*this);
  Table* source = hvalue(TV(&m_object));
  int hashSize = source->lsizenode ? (1 << source->lsizenode) : (source->node ? 1 : 0);
  LuaObject copy(m_state);
  copy.AssignNewTable(m_state, source->sizearray, CeilLog2(hashSize));
  copy.SetMetaTable(GetMetaTable());
  for (LuaTableIterator it(*this); it; it.Next()) {
    if (it.GetValue().IsTable()) copy.SetObject(it.GetKey(), it.GetValue().Clone());
    else copy.SetObject(it.GetKey(), it.GetValue());
  }
  return copy;
}

void LuaObject::DeepClone(LuaObject& out) const {
  LuaState* state = out.GetState();
  ThrowIf(!state, "state");
  if (!IsTable()) {
    LuaObject value(state);
    if (Recreate(*this, state, value)) out = value;
    return;
  }
  out.AssignNewTable(state);
  for (LuaTableIterator it(*this); it; it.Next()) {
    LuaObject key(state);
    Recreate(it.GetKey(), state, key);
    const LuaObject& value = it.GetValue();
    LuaObject copy(state);
    if (value.IsTable()) {
      value.DeepClone(copy);
      out.SetObject(key, copy);
    } else if (Recreate(value, state, copy)) {
      out.SetObject(key, copy);
    }
  }
}

namespace LuaHelper {

void MergeObjects(LuaObject& destination, const LuaObject& source, bool replaceExisting) {
  LuaState* state = destination.GetState();
  bool sameState = state && state == source.GetState();
  for (LuaTableIterator it(source); it; it.Next()) {
    LuaObject key(state);
    if (sameState) key = it.GetKey();
    else Recreate(it.GetKey(), state, key);
    LuaObject existing = destination[key];
    const LuaObject& value = it.GetValue();
    if (value.IsTable()) {
      if (existing.IsNil() || replaceExisting) existing = destination.CreateTable(key);
      MergeObjects(existing, value, replaceExisting);
    } else if (existing.IsNil() || replaceExisting) {
      if (sameState) {
        destination.SetObject(key, value);
      } else {
        LuaObject copy(state);
        if (Recreate(value, state, copy)) destination.SetObject(key, copy);
      }
    }
  }
}

// ---- typed reads ----

namespace {
template <typename K, typename T, typename Test, typename Read>
T Typed(const LuaObject& obj, K key, bool require, T def, Test test, Read read) {
  LuaObject field = obj[key];
  if (test(field)) return read(field);
  ThrowIf(require, "0");
  return def;
}
}  // namespace

#define LUALAYER_TYPED(Name, T, Test, Read)                                              \
  T Name(const LuaObject& obj, int key, bool require, T def) {                            \
    return Typed(obj, key, require, def, [](const LuaObject& f) { return f.Test(); },     \
                 [](const LuaObject& f) { return Read; });                               \
  }                                                                                       \
  T Name(const LuaObject& obj, const char* key, bool require, T def) {                    \
    return Typed(obj, key, require, def, [](const LuaObject& f) { return f.Test(); },     \
                 [](const LuaObject& f) { return Read; });                               \
  }
LUALAYER_TYPED(GetString, const char*, IsString, f.GetString())
LUALAYER_TYPED(GetLightUserData, void*, IsLightUserData, f.GetLightUserData())
LUALAYER_TYPED(GetFloat, float, IsNumber, f.GetFloat())
LUALAYER_TYPED(GetInteger, int, IsNumber, f.GetInteger())
LUALAYER_TYPED(GetBoolean, bool, IsBoolean, f.GetBoolean())
#undef LUALAYER_TYPED

LuaObject GetTable(const LuaObject& obj, int key, bool require) {
  LuaObject field = obj[key];
  ThrowIf(require && !field.IsTable(), "0");
  return field;
}
LuaObject GetTable(const LuaObject& obj, const char* key, bool require) {
  LuaObject field = obj[key];
  ThrowIf(require && !field.IsTable(), "0");
  return field;
}

}  // namespace LuaHelper

}  // namespace LuaLayer

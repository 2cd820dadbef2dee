// Stack objects, the table walk over script objects and calls with streamed arguments.

#include <cstring>
#include <exception>

#include "LuaLayerInternal.h"

namespace LuaLayer {

// ---- stack objects ----

int LuaStackObject::GetType() const {
  if (!m_state) return LUA_TNONE;
  return lua_type(GetCState(), m_stackIndex);
}
const char* LuaStackObject::GetTypeName() const { return lua_typename(GetCState(), GetType()); }
bool LuaStackObject::IsUserData() const {
  int t = GetType();
  return t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA;
}
bool LuaStackObject::IsCFunction() const { return m_state && lua_iscfunction(GetCState(), m_stackIndex); }
bool LuaStackObject::IsString() const {
  int t = GetType();
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}
bool LuaStackObject::IsWString() const {
  int t = GetType();
  return t == LUA_TWSTRING || t == LUA_TNUMBER;
}
bool LuaStackObject::IsFunction() const { return GetType() == LUA_TFUNCTION; }

lua_Number LuaStackObject::GetNumber() const { return lua_tonumber(GetCState(), m_stackIndex); }
int LuaStackObject::GetInteger() const {
  lua_Number n = GetNumber();
  if (!(n > -2147483649.0 && n < 2147483648.0)) return n > 0 ? 2147483647 : (n < 0 ? -2147483647 - 1 : 0);
  return static_cast<int>(n);
}
const char* LuaStackObject::GetString() const {
  const char* str = IsString() ? lua_tostring(GetCState(), m_stackIndex) : nullptr;
  ThrowIf(!str, "str");
  return str;
}
const lua_WChar* LuaStackObject::GetWString() const {
  const lua_WChar* str = IsWString() ? lua_towstring(GetCState(), m_stackIndex) : nullptr;
  ThrowIf(!str, "str");
  return str;
}
size_t LuaStackObject::StrLen() const { return lua_objlen(GetCState(), m_stackIndex); }
lua_CFunction LuaStackObject::GetCFunction() const {
  ThrowIf(!lua_iscfunction(GetCState(), m_stackIndex), "lua_iscfunction( GetCState(), m_stackIndex )");
  return lua_tocfunction(GetCState(), m_stackIndex);
}
void* LuaStackObject::GetUserData() const {
  ThrowIf(!lua_isuserdata(GetCState(), m_stackIndex), "lua_isuserdata( GetCState(), m_stackIndex )");
  return lua_touserdata(GetCState(), m_stackIndex);
}
const void* LuaStackObject::GetLuaPointer() const { return lua_topointer(GetCState(), m_stackIndex); }
void* LuaStackObject::GetLightUserData() const {
  ThrowIf(!lua_islightuserdata(GetCState(), m_stackIndex),
          "lua_islightuserdata( GetCState(), m_stackIndex )");
  return lua_touserdata(GetCState(), m_stackIndex);
}
bool LuaStackObject::GetBoolean() const {
  ThrowIf(!(lua_isboolean(GetCState(), m_stackIndex) || lua_isnil(GetCState(), m_stackIndex)),
          "lua_isboolean( GetCState(), m_stackIndex ) || lua_isnil( GetCState(), m_stackIndex )");
  return lua_toboolean(GetCState(), m_stackIndex) != 0;
}
lua_State* LuaStackObject::GetThread() const {
  ThrowIf(!(lua_isthread(GetCState(), m_stackIndex) || lua_isnil(GetCState(), m_stackIndex)),
          "lua_isthread( GetCState(), m_stackIndex ) || lua_isnil( GetCState(), m_stackIndex )");
  return lua_tothread(GetCState(), m_stackIndex);
}

void LuaStackObject::Push() const { lua_pushvalue(GetCState(), m_stackIndex); }
void LuaStackObject::Pop() { lua_remove(GetCState(), m_stackIndex); }
int LuaStackObject::Ref(int table) {
  Push();
  return luaL_ref(GetCState(), table);
}
bool LuaStackObject::operator==(const LuaStackObject& other) const {
  return lua_equal(GetCState(), m_stackIndex, other.m_stackIndex) != 0;
}

LuaStackObject LuaStackObject::GetMetaTable() const {
  lua_getmetatable(GetCState(), m_stackIndex);
  return LuaStackObject(m_state, lua_gettop(GetCState()));
}
void LuaStackObject::SetMetaTable() { lua_setmetatable(GetCState(), m_stackIndex); }
void LuaStackObject::SetMetaTable(LuaStackObject value) {
  value.Push();
  SetMetaTable();
}

void LuaStackObject::SetTable() { lua_settable(GetCState(), m_stackIndex); }
void LuaStackObject::Set() const { lua_settable(GetCState(), m_stackIndex); }

// Relative indices move as the key and value are pushed: work on an absolute one.
static int Absolute(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

LuaStackObject LuaStackObject::CreateTable(const char* name, int narray, int nhash) {
  lua_State* L = GetCState();
  int t = Absolute(L, m_stackIndex);
  lua_pushstring(L, name);
  lua_createtable(L, narray, nhash);
  lua_pushvalue(L, -1);
  lua_insert(L, -3);
  lua_settable(L, t);
  return LuaStackObject(m_state, lua_gettop(L));
}
LuaStackObject LuaStackObject::CreateTable(int index, int narray, int nhash) {
  lua_State* L = GetCState();
  int t = Absolute(L, m_stackIndex);
  lua_pushnumber(L, index);
  lua_createtable(L, narray, nhash);
  lua_pushvalue(L, -1);
  lua_insert(L, -3);
  lua_settable(L, t);
  return LuaStackObject(m_state, lua_gettop(L));
}

void LuaStackObject::PushText(const char* v, int len) const {
  if (!v) lua_pushnil(GetCState());
  else lua_pushlstring(GetCState(), v, len < 0 ? strlen(v) : static_cast<size_t>(len));
}
void LuaStackObject::PushWText(const lua_WChar* v, int len) const {
  if (!v) lua_pushnil(GetCState());
  else lua_pushlwstring(GetCState(), v, len < 0 ? lua_WChar_len(v) : static_cast<size_t>(len));
}
void LuaStackObject::PushBox(void* v) const {
  void** box = static_cast<void**>(lua_newuserdata(GetCState(), sizeof(void*)));
  *box = v;
}

LuaStackObject LuaStackObject::GetByName(const char* name) const {
  lua_State* L = GetCState();
  int t = Absolute(L, m_stackIndex);
  lua_getfield(L, t, name);
  return LuaStackObject(m_state, lua_gettop(L));
}
LuaStackObject LuaStackObject::GetByIndex(int index) const {
  lua_State* L = GetCState();
  lua_rawgeti(L, m_stackIndex, index);
  return LuaStackObject(m_state, lua_gettop(L));
}
LuaStackObject LuaStackObject::GetByObject(LuaStackObject key) const {
  lua_State* L = GetCState();
  int t = Absolute(L, m_stackIndex);
  key.Push();
  lua_rawget(L, t);
  return LuaStackObject(m_state, lua_gettop(L));
}
LuaStackObject LuaStackObject::operator[](const char* name) const {
  lua_State* L = GetCState();
  int t = Absolute(L, m_stackIndex);
  lua_pushstring(L, name);
  lua_rawget(L, t);
  return LuaStackObject(m_state, lua_gettop(L));
}
LuaStackObject LuaStackObject::operator[](int index) const { return GetByIndex(index); }
LuaStackObject LuaStackObject::operator[](LuaStackObject key) const { return GetByObject(key); }

LuaStack::LuaStack(LuaState* state) : m_state(state), m_top(state ? state->GetTop() : 0) {}

LuaAutoObject::LuaAutoObject()
    : m_unwinding(std::uncaught_exceptions()), m_layerExceptions(LuaLiveExceptionCount()) {}
LuaAutoObject::LuaAutoObject(LuaState* state, int index)
    : LuaStackObject(state, index), m_unwinding(std::uncaught_exceptions()),
      m_layerExceptions(LuaLiveExceptionCount()) {}
LuaAutoObject::LuaAutoObject(const LuaStackObject& other)
    : LuaStackObject(other), m_unwinding(std::uncaught_exceptions()),
      m_layerExceptions(LuaLiveExceptionCount()) {}

LuaAutoObject& LuaAutoObject::operator=(const LuaStackObject& other) {
  if (m_state) lua_remove(GetCState(), m_stackIndex);
  m_state = other.GetState();
  m_stackIndex = other.GetIndex();
  return *this;
}
LuaAutoObject::~LuaAutoObject() {
  if (LuaUnwindingForeignException(m_unwinding, m_layerExceptions)) return;
  if (m_state) lua_remove(GetCState(), m_stackIndex);
}

// ---- table walk ----

// The entry after `key` in the engine's `next` order, into `key` and `value`.
static bool LuaLayerH_next(LuaState* state, const LuaObject& table, LuaObject& key,
                           LuaObject& value) {
  lua_State* L = CS(state);
  LuaAutoBlock block(state);
  lua_checkstack(L, 3);
  table.Push();
  key.Push();
  if (!lua_next(L, -2)) return false;
  key = LuaObject(state, -2);
  value = LuaObject(state, -1);
  return true;
}

static LuaState* TableState(const LuaObject& tableObj) {
  ThrowIf(!tableObj.GetState(), "state");
  return tableObj.GetState();
}

LuaTableIterator::LuaTableIterator(const LuaObject& tableObj, bool autoStart)
    : m_keyObj(TableState(tableObj)), m_valueObj(tableObj.GetState()), m_tableObj(tableObj),
      m_isDone(false) {
  ThrowIf(!m_tableObj.IsTable(), "tableObj.IsTable()");
  if (autoStart) Reset();
}

bool LuaTableIterator::Reset() {
  m_keyObj.AssignNil(m_tableObj.GetState());
  m_isDone = !LuaLayerH_next(m_tableObj.GetState(), m_tableObj, m_keyObj, m_valueObj);
  return !m_isDone;
}

bool LuaTableIterator::Next() {
  ThrowIf(m_isDone, "IsValid()");
  if (!LuaLayerH_next(m_tableObj.GetState(), m_tableObj, m_keyObj, m_valueObj)) {
    m_isDone = true;
    return false;
  }
  return true;
}

LuaObject& LuaTableIterator::GetKey() {
  ThrowIf(m_isDone, "IsValid()");
  return m_keyObj;
}

LuaObject& LuaTableIterator::GetValue() {
  ThrowIf(m_isDone, "IsValid()");
  return m_valueObj;
}

void LuaTableIterator::Invalidate() {
  m_keyObj.AssignNil(m_tableObj.GetState());
  m_valueObj.AssignNil(m_tableObj.GetState());
}

// ---- calls ----

LuaCall::LuaCall(const LuaObject& functionObj) : m_functionObj(functionObj), m_numArgs(0) {
  ThrowIf(!m_functionObj.IsFunction(), "m_functionObj.IsFunction()");
  m_state = m_functionObj.GetCState();
  m_startResults = lua_gettop(m_state) + 1;
  m_functionObj.Push();
}

LuaCall& LuaCall::operator=(const LuaCall& other) {
  m_functionObj = other.m_functionObj;
  m_state = other.m_state;
  m_numArgs = other.m_numArgs;
  m_startResults = other.m_startResults;
  return *this;
}

LuaCall& LuaCall::operator<<(const LuaArgNil&) { lua_pushnil(m_state); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(float value) { lua_pushnumber(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(double value) { lua_pushnumber(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(int value) { lua_pushnumber(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(unsigned int value) {
  lua_pushnumber(m_state, static_cast<int32_t>(value));
  ++m_numArgs;
  return *this;
}
LuaCall& LuaCall::operator<<(const char* value) { lua_pushstring(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(const lua_WChar* value) { lua_pushwstring(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(lua_CFunction value) { lua_pushcclosure(m_state, value, 0); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(LuaStateCFunction value) {
  LuaState::CastState(m_state)->PushCClosure(value, 0);
  ++m_numArgs;
  return *this;
}
LuaCall& LuaCall::operator<<(bool value) { lua_pushboolean(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(void* value) { lua_pushlightuserdata(m_state, value); ++m_numArgs; return *this; }
LuaCall& LuaCall::operator<<(const LuaStackObject& value) {
  lua_pushvalue(m_state, value.GetIndex());
  ++m_numArgs;
  return *this;
}
LuaCall& LuaCall::operator<<(const LuaObject& value) { value.Push(); ++m_numArgs; return *this; }

LuaStackObject LuaCall::operator<<(const LuaRun& run) {
  int top = lua_gettop(m_state);
  int status = lua_pcall(m_state, m_numArgs, run.numResults, run.errorHandler);
  if (status != 0) {
    if (lua_isstring(m_state, -1)) throw LuaException(lua_tostring(m_state, -1));
    char text[64];
    snprintf(text, sizeof text, "unknown lua error, code: %d", status);
    throw LuaException(text);
  }
  return LuaStackObject(m_state, top - m_numArgs);
}

}  // namespace LuaLayer

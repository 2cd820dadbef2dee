// Script objects: values held outside the engine's stack, kept alive through the state's
// list of live objects, which the collector hook marks.

#include <cmath>
#include <climits>
#include <cstring>

#include "LuaLayerInternal.h"

namespace LuaLayer {

namespace {

struct Node {
  Node* m_next;
  Node* m_prev;
};

inline Node* AsNode(void* p) { return static_cast<Node*>(p); }
inline Node* Head(lua_State* L) { return reinterpret_cast<Node*>(&G(L)->objhead); }

inline int TruncateToInt(lua_Number n) {
  if (std::isnan(n)) return 0;
  if (n >= 2147483647.0) return INT_MAX;
  if (n <= -2147483648.0) return INT_MIN;
  return static_cast<int>(n);
}

}  // namespace

void LuaLayerGCFunction(lua_State* L) {
  global_State* g = G(L);
  Node* tail = reinterpret_cast<Node*>(&g->objtail);
  for (Node* n = Head(L)->m_next; n != tail; n = n->m_next) {
    const TValue* v = TV(reinterpret_cast<LuaObject*>(n)->GetTObject());
    if (iscollectable(v) && iswhite(gcvalue(v))) reallymarkobject(g, gcvalue(v));
  }
}

TString* FindInternedString(lua_State* L, const char* str, size_t l) {
  unsigned int h = static_cast<unsigned int>(l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(str[l1 - 1]));
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != nullptr; o = o->gch.next) {
    TString* ts = rawgco2ts(o);
    if (o->gch.tt == LUA_TSTRING && ts->tsv.len == l && memcmp(str, getstr(ts), l) == 0) {
      if (isdead(G(L), o)) changewhite(o);
      return ts;
    }
  }
  return nullptr;
}

// ---- list ----

void LuaState::DetachObjects(lua_State* L) {
  Node* tail = reinterpret_cast<Node*>(&G(L)->objtail);
  Node* n = Head(L)->m_next;
  while (n != tail) {
    Node* next = n->m_next;
    reinterpret_cast<LuaObject*>(n)->Reset();
    n = next;
  }
}

void LuaObject::Link(LuaState* state) {
  m_state = state;
  Node* head = Head(CS(state));
  Node* self = AsNode(this);
  self->m_next = head->m_next;
  head->m_next = self;
  self->m_next->m_prev = self;
  self->m_prev = head;
}

void LuaObject::Unlink() {
  Node* self = AsNode(this);
  self->m_prev->m_next = self->m_next;
  self->m_next->m_prev = self->m_prev;
  setnilvalue(TV(&m_object));
}

void LuaObject::Rebind(LuaState* state) {
  if (!state) {
    if (m_state) Reset();
    throw LuaException("state");
  }
  if (state != m_state) {
    if (m_state) Unlink();
    Link(state);
  }
}

LuaObject::LuaObject() : m_next(nullptr), m_prev(nullptr), m_state(nullptr) {
  setnilvalue(TV(&m_object));
}

LuaObject::LuaObject(LuaState* state) : LuaObject() {
  ThrowIf(!state, "state");
  Link(state);
}

LuaObject::LuaObject(lua_State* state) : LuaObject(LuaState::CastState(state)) {}

LuaObject::LuaObject(LuaState* state, const LuaTValue* value) : LuaObject() {
  ThrowIf(!state, "state");
  ThrowIf(!value, "obj");
  AddToUsedList(state, *value);
}

LuaObject::LuaObject(LuaState* state, int stackIndex) : LuaObject() {
  ThrowIf(!state, "state");
  lua_State* L = CS(state);
  lua_pushvalue(L, stackIndex);
  AddToUsedList(state, *reinterpret_cast<const LuaTValue*>(L->top - 1));
  lua_pop(L, 1);
}

LuaObject::LuaObject(lua_State* state, int stackIndex)
    : LuaObject(LuaState::CastState(state), stackIndex) {}

LuaObject::LuaObject(const LuaStackObject& object) : LuaObject() {
  if (object.GetState()) {
    lua_State* L = object.GetCState();
    lua_pushvalue(L, object.GetIndex());
    AddToUsedList(object.GetState(), *reinterpret_cast<const LuaTValue*>(L->top - 1));
    lua_pop(L, 1);
  }
}

LuaObject::LuaObject(const LuaObject& other) : LuaObject() {
  if (other.m_state) AddToUsedList(other.m_state, other.m_object);
}

LuaObject& LuaObject::operator=(const LuaObject& other) {
  if (this == &other) return *this;
  LuaTValue value = other.m_object;
  LuaState* state = other.m_state;
  // Keep the value reachable while relinking: both objects sit in the same list.
  if (m_state) Unlink();
  if (state) {
    Link(state);
    m_object = value;
  } else {
    m_state = nullptr;
    m_next = m_prev = nullptr;
    setnilvalue(TV(&m_object));
  }
  return *this;
}

LuaObject& LuaObject::operator=(const LuaStackObject& other) {
  LuaObject copy(other);
  return *this = copy;
}

LuaObject::~LuaObject() {
  if (m_state) Unlink();
}

void LuaObject::Reset() {
  if (m_state) Unlink();
  m_state = nullptr;
  m_next = m_prev = nullptr;
  setnilvalue(TV(&m_object));
}

void LuaObject::AddToUsedList(LuaState* state) {
  ThrowIf(!state, "state");
  if (m_state) Unlink();
  Link(state);
}

void LuaObject::AddToUsedList(LuaState* state, const LuaTValue& value) {
  ThrowIf(!state, "state");
  LuaTValue copy = value;
  if (m_state) Unlink();
  Link(state);
  m_object = copy;
}

// ---- assigning ----

LuaObject& LuaObject::AssignNil(LuaState* state) {
  Rebind(state);
  setnilvalue(TV(&m_object));
  return *this;
}

LuaObject& LuaObject::AssignBoolean(LuaState* state, bool value) {
  Rebind(state);
  setbvalue(TV(&m_object), value ? 1 : 0);
  return *this;
}

LuaObject& LuaObject::AssignInteger(LuaState* state, int value) {
  Rebind(state);
  setnvalue(TV(&m_object), static_cast<lua_Number>(value));
  return *this;
}

LuaObject& LuaObject::AssignNumber(LuaState* state, lua_Number value) {
  Rebind(state);
  setnvalue(TV(&m_object), value);
  return *this;
}

LuaObject& LuaObject::AssignString(LuaState* state, const char* value, int len) {
  Rebind(state);
  lua_State* L = CS(state);
  if (!value) {
    setnilvalue(TV(&m_object));
  } else {
    TString* ts = luaS_newlstr(L, value, len < 0 ? strlen(value) : static_cast<size_t>(len));
    setsvalue(L, TV(&m_object), ts);
  }
  return *this;
}

LuaObject& LuaObject::AssignWString(LuaState* state, const lua_WChar* value, int len) {
  Rebind(state);
  lua_State* L = CS(state);
  if (!value) {
    setnilvalue(TV(&m_object));
  } else {
    TString* ts = luaS_newlwstr(L, value, len < 0 ? lua_WChar_len(value) : static_cast<size_t>(len));
    setwsvalue(L, TV(&m_object), ts);
  }
  return *this;
}

LuaObject& LuaObject::AssignUserData(LuaState* state, void* value) {
  Rebind(state);
  lua_State* L = CS(state);
  void** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
  *box = value;
  m_object = *reinterpret_cast<const LuaTValue*>(L->top - 1);
  lua_pop(L, 1);
  return *this;
}

LuaObject& LuaObject::AssignLightUserData(LuaState* state, void* value) {
  Rebind(state);
  setpvalue(TV(&m_object), value);
  return *this;
}

LuaObject& LuaObject::AssignObject(const LuaObject& value) {
  if (this == &value) return *this;
  LuaTValue copy = value.m_object;
  if (!value.m_state) {
    Reset();
    return *this;
  }
  Rebind(value.m_state);
  m_object = copy;
  return *this;
}

LuaObject& LuaObject::AssignNewTable(LuaState* state, int narray, int nhash) {
  Rebind(state);
  lua_State* L = CS(state);
  lua_createtable(L, narray, nhash);
  m_object = *reinterpret_cast<const LuaTValue*>(L->top - 1);
  lua_pop(L, 1);
  return *this;
}

LuaObject& LuaObject::AssignTObject(LuaState* state, const LuaTValue* value) {
  ThrowIf(!value, "obj");
  LuaTValue copy = *value;
  Rebind(state);
  m_object = copy;
  return *this;
}

// ---- tests and getters ----

const char* LuaObject::TypeName() const {
  if (m_object.tt == LUA_TNONE) return "no value";
  return lua_typename(nullptr, m_object.tt);
}

bool LuaObject::IsCFunction() const {
  return m_object.tt == LUA_TFUNCTION && clvalue(TV(&m_object))->c.isC;
}

bool LuaObject::IsConvertibleToNumber() const {
  ThrowIf(!m_state, "m_state");
  TValue n;
  return luaV_tonumber(TV(&m_object), &n) != nullptr;
}

bool LuaObject::IsConvertibleToInteger() const { return IsConvertibleToNumber(); }

int LuaObject::GetInteger() const {
  ThrowIf(!(m_state && IsInteger()), "m_state && IsInteger()");
  return TruncateToInt(nvalue(TV(&m_object)));
}

float LuaObject::GetFloat() const {
  ThrowIf(!(m_state && IsNumber()), "m_state && IsNumber()");
  return static_cast<float>(nvalue(TV(&m_object)));
}

double LuaObject::GetDouble() const { return GetNumber(); }

lua_Number LuaObject::GetNumber() const {
  ThrowIf(!(m_state && IsNumber()), "m_state && IsNumber()");
  return nvalue(TV(&m_object));
}

const char* LuaObject::GetString() const {
  ThrowIf(!(m_state && IsString()), "m_state && IsString()");
  return svalue(TV(&m_object));
}

const lua_WChar* LuaObject::GetWString() const {
  ThrowIf(!(m_state && IsWString()), "m_state && IsWString()");
  return wstrvalue(TV(&m_object));
}

bool LuaObject::GetBoolean() const {
  ThrowIf(!((m_state && IsBoolean()) || IsNil()), "(m_state && IsBoolean()) || IsNil()");
  return IsNil() ? false : bvalue(TV(&m_object)) != 0;
}

void* LuaObject::GetLightUserData() const {
  ThrowIf(!(m_state && IsLightUserData()), "m_state && IsLightUserData()");
  return pvalue(TV(&m_object));
}

void* LuaObject::GetUserData() const {
  ThrowIf(!(m_state && IsUserData()), "m_state && IsUserData()");
  if (IsLightUserData()) return pvalue(TV(&m_object));
  return rawuvalue(TV(&m_object)) + 1;
}

lua_CFunction LuaObject::GetCFunction() const {
  ThrowIf(!(m_state && IsCFunction()), "m_state && IsCFunction()");
  return clvalue(TV(&m_object))->c.f;
}

const void* LuaObject::GetLuaPointer() const {
  ThrowIf(!m_state, "m_state");
  switch (m_object.tt) {
    case LUA_TTABLE: return hvalue(TV(&m_object));
    case LUA_TFUNCTION: return clvalue(TV(&m_object));
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: return GetUserData();
    default: return nullptr;
  }
}

size_t LuaObject::StrLen() const {
  ThrowIf(!m_state, "m_state");
  switch (m_object.tt) {
    case LUA_TSTRING: return tsvalue(TV(&m_object))->len;
    case LUA_TWSTRING: return wsvalue(TV(&m_object))->len;
    case LUA_TUSERDATA: return uvalue(TV(&m_object))->len;
    default: throw LuaException("0");
  }
}

int LuaObject::GetCount() const {
  ThrowIf(!m_state, "m_state");
  lua_State* L = CS(m_state);
  PushTValue(L, TV(&m_object));
  size_t n = lua_objlen(L, -1);
  lua_pop(L, 1);
  return static_cast<int>(n);
}

int LuaObject::GetTableCount() const {
  int count = 0;
  for (LuaTableIterator it(*this); it; it.Next()) ++count;
  return count;
}

// ---- conversions ----

const char* LuaObject::ToString() {
  if (IsString()) return svalue(TV(&m_object));
  if (IsNumber() && luaV_tostring(CS(m_state), TV(&m_object))) return svalue(TV(&m_object));
  return nullptr;
}

const lua_WChar* LuaObject::ToWString() {
  if (IsWString()) return wstrvalue(TV(&m_object));
  if (IsNumber() && luaV_towstring(CS(m_state), TV(&m_object))) return wstrvalue(TV(&m_object));
  return nullptr;
}

size_t LuaObject::ToStrLen() {
  if (IsNumber()) ToString();
  if (IsString()) return tsvalue(TV(&m_object))->len;
  if (IsWString()) return wsvalue(TV(&m_object))->len;
  return 0;
}

lua_Number LuaObject::ToNumber() const {
  TValue n;
  const TValue* v = luaV_tonumber(TV(&m_object), &n);
  return v ? nvalue(v) : 0;
}

int LuaObject::ToInteger() const { return TruncateToInt(ToNumber()); }

// ---- pushing and comparing ----

LuaStackObject LuaObject::Push() const {
  ThrowIf(!m_state, "m_state");
  lua_State* L = CS(m_state);
  PushTValue(L, TV(&m_object));
  return LuaStackObject(m_state, lua_gettop(L));
}

bool LuaObject::operator==(const LuaObject& other) const {
  ThrowIf(!m_state, "m_state");
  if (m_object.tt != other.m_object.tt) return false;
  return luaV_equalval(CS(m_state), TV(&m_object), TV(&other.m_object)) != 0;
}

bool LuaObject::operator<(const LuaObject& other) const {
  ThrowIf(!m_state, "m_state");
  return luaV_lessthan(CS(m_state), TV(&m_object), TV(&other.m_object)) != 0;
}

// ---- state accessors ----

LuaObject LuaState::GetGlobals() {
  lua_State* L = GetCState();
  return LuaObject(this, reinterpret_cast<const LuaTValue*>(gt(L)));
}

LuaObject LuaState::GetRegistry() {
  return LuaObject(this, reinterpret_cast<const LuaTValue*>(registry(GetCState())));
}

LuaObject LuaState::GetGlobal(const char* name) { return GetGlobals().GetByName(name); }

LuaObject LuaState::GetLocalByName(int level, const char* name) {
  lua_State* L = GetCState();
  LuaAutoBlock block(this);
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    for (int i = 1;; ++i) {
      const char* local = lua_getlocal(L, &ar, i);
      if (!local) break;
      if (name && strcmp(local, name) == 0) return LuaObject(this, -1);
      lua_pop(L, 1);
    }
  }
  return LuaObject(this);
}

LuaObject LuaState::NewUserDataBox(void* pointer) {
  LuaObject obj(this);
  obj.AssignUserData(this, pointer);
  return obj;
}

LuaStackObject LuaState::BoxPointer(void* p) {
  void** box = static_cast<void**>(lua_newuserdata(GetCState(), sizeof(void*)));
  *box = p;
  return StackTop();
}

LuaStackObject LuaState::PushCClosure(LuaStateCFunction f, int n) {
  lua_State* L = GetCState();
  void* box = lua_newuserdata(L, sizeof f);
  memcpy(box, &f, sizeof f);
  lua_insert(L, -(n + 1));
  lua_pushcclosure(L, LPCD::LuaStateFunctionDispatcher, n + 1);
  return StackTop();
}

LuaStackObject LuaState::PushVFString(const char* fmt, va_list args) {
  lua_State* L = GetCState();
  luaC_checkGC(L);
  lua_pushvfstring(L, fmt, args);
  return StackTop();
}

LuaStackObject LuaState::PushFString(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LuaStackObject top = PushVFString(fmt, args);
  va_end(args);
  return top;
}

// ---- one-argument call ----

LuaFunction<LuaObject>::LuaFunction(const LuaObject& functionObj) : m_functionObj(functionObj) {
  ThrowIf(!m_functionObj.IsFunction(), "m_functionObj.IsFunction()");
}

LuaObject LuaFunction<LuaObject>::operator()(const LuaObject& arg) {
  ThrowIf(!arg.GetState(), "m_state");
  LuaState* state = m_functionObj.GetState();
  lua_State* L = CS(state);
  LuaAutoBlock block(state);
  m_functionObj.Push();
  arg.Push();
  if (lua_pcall(L, 1, 1, 0) != 0) {
    const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    throw LuaException(text);
  }
  return LuaObject(state, -1);
}

namespace LPCD {

void Push(lua_State*, const LuaObject& value) { value.Push(); }

void Push(lua_State* L, LuaStateCFunction value) {
  LuaState::CastState(L)->PushCClosure(value, 0);
}

LuaObject Get(const LuaObject*, lua_State* L, int index) { return LuaObject(L, index); }

int LuaStateFunctionDispatcher(lua_State* L) {
  LuaStateCFunction f;
  memcpy(&f, lua_touserdata(L, lua_upvalueindex(1)), sizeof f);
  return GuardedCFunction(L, [&] { return f(LuaState::CastState(L)); });
}

int LuaStateOldFunctionDispatcher(lua_State* L) {
  LuaStateOldCFunction f;
  memcpy(&f, lua_touserdata(L, lua_upvalueindex(1)), sizeof f);
  LuaStackObject args[21];
  for (int i = 1; i <= 20; ++i) args[i] = LuaStackObject(L, i);
  return GuardedCFunction(L, [&] { return f(LuaState::CastState(L), args); });
}

}  // namespace LPCD

}  // namespace LuaLayer

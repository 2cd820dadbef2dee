// The object layer over the script engine: states, objects held outside the engine's stack,
// stack handles, table walks, calls, table access and writing values as source text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>

extern "C++" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

// The engine calls this at the end of every successful lua_newstate.
void LuaState_UserStateOpen(lua_State* L);
// Registers the layer's global functions and module search paths in a state.
void LuaLayer_ScriptFunctionsRegister(lua_State* L);

// The process-wide default allocator used by every state the layer creates.
void* lualayer_alloc(void* ud, void* ptr, size_t osize, size_t nsize, const char* name,
                     unsigned int flags);
void lua_setdefaultallocfunction(lua_Alloc f, void* ud);
void lua_getdefaultallocfunction(lua_Alloc* f, void** ud);

class CFileReplacement;

namespace LuaLayer {

class LuaState;
class LuaObject;
class LuaStackObject;
class LuaStateOutFile;

// A failure inside the object layer; the message is optional.
class LuaException {
 public:
  explicit LuaException(const char* message = nullptr);
  LuaException(const LuaException& other);
  LuaException& operator=(const LuaException& other);
  ~LuaException();
  const char* GetMessage() const { return m_message; }
  const char* what() const { return m_message; }

 private:
  char* m_message;
};

struct LuaArgNil {};
struct LuaRun {
  explicit LuaRun(int numResults_ = -1, int errorHandler_ = 0)
      : numResults(numResults_), errorHandler(errorHandler_) {}
  int numResults;
  int errorHandler;
};

typedef int (*LuaStateCFunction)(LuaState* state);
typedef int (*LuaStateOldCFunction)(LuaState* state, LuaStackObject* args);

// The engine's value, laid out as the engine lays it out.
struct LuaTValue {
  union {
    void* gc;
    void* p;
    lua_Number n;
    int b;
  } value;
  int tt;
};

// A state and a stack index; does not own the slot.
class LuaStackObject {
 public:
  LuaStackObject() : m_state(nullptr), m_stackIndex(0) {}
  LuaStackObject(LuaState* state, int index) : m_state(state), m_stackIndex(index) {}
  LuaStackObject(lua_State* state, int index)
      : m_state(reinterpret_cast<LuaState*>(state)), m_stackIndex(index) {}

  LuaState* GetState() const { return m_state; }
  lua_State* GetCState() const { return reinterpret_cast<lua_State*>(m_state); }
  int GetIndex() const { return m_stackIndex; }

  int GetType() const;
  const char* GetTypeName() const;
  bool IsNil() const { return GetType() == LUA_TNIL; }
  bool IsTable() const { return GetType() == LUA_TTABLE; }
  bool IsUserData() const;
  bool IsCFunction() const;
  bool IsNumber() const { return GetType() == LUA_TNUMBER; }
  bool IsInteger() const { return GetType() == LUA_TNUMBER; }
  bool IsString() const;
  bool IsWString() const;
  bool IsFunction() const;
  bool IsNone() const { return !m_state || GetType() == LUA_TNONE; }
  bool IsLightUserData() const { return GetType() == LUA_TLIGHTUSERDATA; }
  bool IsBoolean() const { return GetType() == LUA_TBOOLEAN; }
  bool IsThread() const { return GetType() == LUA_TTHREAD; }

  float GetFloat() const { return (float)GetNumber(); }
  double GetDouble() const { return GetNumber(); }
  lua_Number GetNumber() const;
  int GetInteger() const;
  const char* GetString() const;
  const lua_WChar* GetWString() const;
  size_t StrLen() const;
  size_t GetCount() const { return StrLen(); }
  lua_CFunction GetCFunction() const;
  void* GetUserData() const;
  const void* GetLuaPointer() const;
  void* GetLightUserData() const;
  bool GetBoolean() const;
  lua_State* GetThread() const;

  void Push() const;
  void Pop();
  int Ref(int table);
  bool operator==(const LuaStackObject& other) const;

  LuaStackObject GetMetaTable() const;
  void SetMetaTable();
  void SetMetaTable(LuaStackObject value);

  void SetTable();
  LuaStackObject CreateTable(const char* name, int narray = 0, int nhash = 0);
  LuaStackObject CreateTable(int index, int narray = 0, int nhash = 0);
  template <typename K> void SetNil(K key) { PushKey(key); lua_pushnil(GetCState()); Set(); }
  template <typename K> void SetBoolean(K key, bool v) { PushKey(key); lua_pushboolean(GetCState(), v); Set(); }
  template <typename K> void SetInteger(K key, int v) { PushKey(key); lua_pushinteger(GetCState(), v); Set(); }
  template <typename K> void SetNumber(K key, lua_Number v) { PushKey(key); lua_pushnumber(GetCState(), v); Set(); }
  template <typename K> void SetString(K key, const char* v, int len = -1) { PushKey(key); PushText(v, len); Set(); }
  template <typename K> void SetWString(K key, const lua_WChar* v, int len = -1) { PushKey(key); PushWText(v, len); Set(); }
  template <typename K> void SetUserData(K key, void* v) { PushKey(key); PushBox(v); Set(); }
  template <typename K> void SetLightUserData(K key, void* v) { PushKey(key); lua_pushlightuserdata(GetCState(), v); Set(); }
  template <typename K> void SetObject(K key, LuaStackObject v) { PushKey(key); v.Push(); Set(); }

  LuaStackObject GetByName(const char* name) const;
  LuaStackObject GetByIndex(int index) const;
  LuaStackObject GetByObject(LuaStackObject key) const;
  LuaStackObject operator[](const char* name) const;
  LuaStackObject operator[](int index) const;
  LuaStackObject operator[](LuaStackObject key) const;

 protected:
  void PushKey(const char* name) const { lua_pushstring(GetCState(), name); }
  void PushKey(int index) const { lua_pushinteger(GetCState(), index); }
  void PushText(const char* v, int len) const;
  void PushWText(const lua_WChar* v, int len) const;
  void PushBox(void* v) const;
  void Set() const;

  LuaState* m_state;
  int m_stackIndex;
};

// Indexing a state's stack.
class LuaStack {
 public:
  explicit LuaStack(LuaState* state);
  explicit LuaStack(lua_State* state) : m_state(reinterpret_cast<LuaState*>(state)), m_top(0) {}
  LuaStackObject operator[](int index) const { return LuaStackObject(m_state, index); }

 private:
  LuaState* m_state;
  int m_top;
};

// A stack object that removes its slot when it ends.
class LuaAutoObject : public LuaStackObject {
 public:
  LuaAutoObject();
  LuaAutoObject(LuaState* state, int index);
  LuaAutoObject(const LuaStackObject& other);
  LuaAutoObject& operator=(const LuaStackObject& other);
  LuaAutoObject(const LuaAutoObject&) = delete;
  LuaAutoObject& operator=(const LuaAutoObject&) = delete;
  ~LuaAutoObject();

 private:
  int m_unwinding;
  int m_layerExceptions;
};

// A script value held outside the engine's stack; kept alive by the state's live-object list.
class LuaObject {
 public:
  LuaObject();
  explicit LuaObject(LuaState* state);
  explicit LuaObject(lua_State* state);
  LuaObject(LuaState* state, const LuaTValue* value);
  LuaObject(LuaState* state, int stackIndex);
  LuaObject(lua_State* state, int stackIndex);
  LuaObject(const LuaStackObject& object);
  LuaObject(const LuaObject& other);
  LuaObject& operator=(const LuaObject& other);
  LuaObject& operator=(const LuaStackObject& other);
  ~LuaObject();

  void Reset();
  void AddToUsedList(LuaState* state);
  void AddToUsedList(LuaState* state, const LuaTValue& value);

  LuaState* GetState() const { return m_state; }
  lua_State* GetCState() const { return reinterpret_cast<lua_State*>(m_state); }

  // Assigning values (rebinds to the given state).
  LuaObject& AssignNil(LuaState* state);
  LuaObject& AssignBoolean(LuaState* state, bool value);
  LuaObject& AssignInteger(LuaState* state, int value);
  LuaObject& AssignNumber(LuaState* state, lua_Number value);
  LuaObject& AssignString(LuaState* state, const char* value, int len = -1);
  LuaObject& AssignWString(LuaState* state, const lua_WChar* value, int len = -1);
  LuaObject& AssignUserData(LuaState* state, void* value);
  LuaObject& AssignLightUserData(LuaState* state, void* value);
  LuaObject& AssignObject(const LuaObject& value);
  LuaObject& AssignNewTable(LuaState* state, int narray = 0, int nhash = 0);
  LuaObject& AssignTObject(LuaState* state, const LuaTValue* value);

  // Type tests.
  int Type() const { return m_object.tt; }
  const char* TypeName() const;
  bool IsNil() const { return m_object.tt == LUA_TNIL; }
  bool IsNone() const { return m_object.tt == LUA_TNONE; }
  bool IsBoolean() const { return m_object.tt == LUA_TBOOLEAN; }
  bool IsNumber() const { return m_object.tt == LUA_TNUMBER; }
  bool IsInteger() const { return m_object.tt == LUA_TNUMBER; }
  bool IsString() const { return m_object.tt == LUA_TSTRING; }
  bool IsWString() const { return m_object.tt == LUA_TWSTRING; }
  bool IsTable() const { return m_object.tt == LUA_TTABLE; }
  bool IsFunction() const { return m_object.tt == LUA_TFUNCTION; }
  bool IsCFunction() const;
  bool IsUserData() const {
    return m_object.tt == LUA_TUSERDATA || m_object.tt == LUA_TLIGHTUSERDATA;
  }
  bool IsLightUserData() const { return m_object.tt == LUA_TLIGHTUSERDATA; }
  bool IsConvertibleToString() const { return IsNumber() || IsString(); }
  bool IsConvertibleToWString() const { return IsNumber() || IsWString(); }
  bool IsConvertibleToInteger() const;
  bool IsConvertibleToNumber() const;

  // Value getters.
  int GetInteger() const;
  float GetFloat() const;
  double GetDouble() const;
  lua_Number GetNumber() const;
  const char* GetString() const;
  const lua_WChar* GetWString() const;
  bool GetBoolean() const;
  void* GetLightUserData() const;
  void* GetUserData() const;
  lua_CFunction GetCFunction() const;
  const void* GetLuaPointer() const;
  size_t StrLen() const;
  int GetCount() const;
  int GetTableCount() const;

  // Conversions.
  const char* ToString();
  const lua_WChar* ToWString();
  size_t ToStrLen();
  lua_Number ToNumber() const;
  int ToInteger() const;

  LuaStackObject Push() const;
  bool operator==(const LuaObject& other) const;
  bool operator<(const LuaObject& other) const;

  // Table writes: with metamethods (Set...) and raw (RawSet...), by name, index or key object.
#define LUALAYER_SETTERS(Name, ...)                                   \
  LuaObject& Set##Name(const char* key, __VA_ARGS__);                 \
  LuaObject& Set##Name(int key, __VA_ARGS__);                         \
  LuaObject& Set##Name(const LuaObject& key, __VA_ARGS__);            \
  LuaObject& RawSet##Name(const char* key, __VA_ARGS__);              \
  LuaObject& RawSet##Name(int key, __VA_ARGS__);                      \
  LuaObject& RawSet##Name(const LuaObject& key, __VA_ARGS__);
  LUALAYER_SETTERS(Boolean, bool value)
  LUALAYER_SETTERS(Integer, int value)
  LUALAYER_SETTERS(Number, lua_Number value)
  LUALAYER_SETTERS(String, const char* value, int len = -1)
  LUALAYER_SETTERS(WString, const lua_WChar* value, int len = -1)
  LUALAYER_SETTERS(UserData, void* value)
  LUALAYER_SETTERS(LightUserData, void* value)
  LUALAYER_SETTERS(Object, const LuaObject& value)
#undef LUALAYER_SETTERS
  LuaObject& SetNil(const char* key);
  LuaObject& SetNil(int key);
  LuaObject& SetNil(const LuaObject& key);
  LuaObject& RawSetNil(const char* key);
  LuaObject& RawSetNil(int key);
  LuaObject& RawSetNil(const LuaObject& key);
  LuaObject& Unregister(const char* name);

  // Table reads.
  LuaObject GetByName(const char* name) const;
  LuaObject GetByIndex(int index) const;
  LuaObject GetByObject(const LuaObject& key) const;
  LuaObject GetByObject(const LuaStackObject& key) const;
  LuaObject operator[](const char* name) const;
  LuaObject operator[](int index) const;
  LuaObject operator[](const LuaObject& key) const;
  LuaObject operator[](const LuaStackObject& key) const;
  LuaObject RawGetByName(const char* name) const;
  LuaObject RawGetByIndex(int index) const;
  LuaObject RawGetByObject(const LuaObject& key) const;
  LuaObject RawGetByObject(const LuaStackObject& key) const;
  LuaObject Lookup(const char* path) const;

  LuaObject CreateTable(const char* key, int narray = 0, int nhash = 0);
  LuaObject CreateTable(int key, int narray = 0, int nhash = 0);
  LuaObject CreateTable(const LuaObject& key, int narray = 0, int nhash = 0);

  LuaObject GetMetaTable() const;
  void SetMetaTable(const LuaObject& metatable);

  LuaObject& Register(const char* name, lua_CFunction function, int nupvalues = 0);
  LuaObject& Register(const char* name, LuaStateCFunction function, int nupvalues = 0);
  LuaObject& Register(const char* name, LuaStateOldCFunction function, int nupvalues = 0);
  LuaObject& RegisterHelper(const char* name, lua_CFunction function, int nupvalues,
                            const void* bytes1, size_t size1, const void* bytes2, size_t size2);

  void Insert(const LuaObject& obj);
  void Insert(int index, const LuaObject& obj);
  void Remove(int index);
  void Sort();

  LuaObject Clone() const;
  void DeepClone(LuaObject& out) const;

  // Engine access for the layer's own code.
  const LuaTValue* GetTObject() const { return &m_object; }

 private:
  friend class LuaState;
  void Link(LuaState* state);
  void Unlink();
  void Rebind(LuaState* state);
  void SetRawValue(const LuaTValue& value) { m_object = value; }
  void CheckTable(const char* text) const;
  LuaObject& SetTop(const LuaObject* key, int keyIndex, const char* keyName, bool raw);
  LuaObject GetHelper(const LuaObject* key, int keyIndex, const char* keyName, bool raw) const;

  LuaObject* m_next;
  LuaObject* m_prev;
  LuaTValue m_object;
  LuaState* m_state;
};

// Walks a table held by a script object.
class LuaTableIterator {
 public:
  explicit LuaTableIterator(const LuaObject& tableObj, bool autoStart = true);
  bool Reset();
  bool Next();
  bool operator++() { return Next(); }
  bool IsValid() const { return !m_isDone; }
  explicit operator bool() const { return IsValid(); }
  LuaObject& GetKey();
  LuaObject& GetValue();
  void Invalidate();

 private:
  LuaObject m_keyObj;
  LuaObject m_valueObj;
  LuaObject m_tableObj;
  bool m_isDone;
};

// Calls a script function with arguments streamed into it.
class LuaCall {
 public:
  explicit LuaCall(const LuaObject& functionObj);
  LuaCall& operator=(const LuaCall& other);
  LuaCall& operator<<(const LuaArgNil&);
  LuaCall& operator<<(float value);
  LuaCall& operator<<(double value);
  LuaCall& operator<<(int value);
  LuaCall& operator<<(unsigned int value);
  LuaCall& operator<<(const char* value);
  LuaCall& operator<<(const lua_WChar* value);
  LuaCall& operator<<(lua_CFunction value);
  LuaCall& operator<<(LuaStateCFunction value);
  LuaCall& operator<<(bool value);
  LuaCall& operator<<(void* value);
  LuaCall& operator<<(const LuaStackObject& value);
  LuaCall& operator<<(const LuaObject& value);
  LuaStackObject operator<<(const LuaRun& run);

 private:
  LuaObject m_functionObj;
  lua_State* m_state;
  int m_numArgs;
  int m_startResults;
};

// A one-argument, one-result function call.
template <typename RT> class LuaFunction;
template <> class LuaFunction<LuaObject> {
 public:
  explicit LuaFunction(const LuaObject& functionObj);
  LuaObject operator()(const LuaObject& arg);

 private:
  LuaObject m_functionObj;
};

// Output writers for writing values as source text.
class LuaStateOutFile {
 public:
  LuaStateOutFile() : m_file(nullptr), m_fileOwner(false) {}
  explicit LuaStateOutFile(const char* name) : m_file(nullptr), m_fileOwner(false) { Open(name); }
  virtual ~LuaStateOutFile() { Close(); }
  virtual bool Open(const char* name);
  virtual void Close();
  virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Assign(FILE* file);
  void Indent(unsigned int level);
  // Whether every write so far reached the file (files opened by name only).
  bool Failed() const { return m_failed; }

 protected:
  FILE* m_file;
  bool m_fileOwner;
  bool m_failed = false;
  CFileReplacement* m_replacement = nullptr;  // the file being replaced, for files opened by name
};

class LuaStateOutString : public LuaStateOutFile {
 public:
  explicit LuaStateOutString(size_t growBy = 10000) : m_growBy(growBy ? growBy : 1) {}
  ~LuaStateOutString() override;
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* GetBuffer() const { return m_buffer; }
  size_t GetLength() const { return m_length; }

 private:
  size_t m_growBy;
  char* m_buffer = nullptr;
  size_t m_length = 0;
  size_t m_capacity = 0;
};

class LuaStateOutputDebugStringFile : public LuaStateOutFile {
 public:
  bool Open(const char*) override { return true; }
  void Close() override {}
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

enum {
  DUMP_ALPHABETICAL = 0x00000001,
  DUMP_WRITEALL = 0x00000002,
  DUMP_WRITETABLEPOINTERS = 0x00000004,
};

// The engine's state seen as a class; has no data of its own.
class LuaState {
 public:
  static LuaState* Create();
  static LuaState* Create(bool initStandardLibrary);
  // A state whose small blocks come from an arena of its own, given back at once when it
  // closes (see LuaArena.cpp); made with the default allocator when a host has set its own.
  // The standard libraries are not opened.
  static LuaState* CreateOnArena();
  static LuaObject CreateThread(LuaState* parent);
  static void Destroy(LuaState* state);
  static LuaState* CastState(lua_State* L) { return reinterpret_cast<LuaState*>(L); }
  static lua_State* CastState(LuaState* L) { return reinterpret_cast<lua_State*>(L); }
  lua_State* GetCState() { return reinterpret_cast<lua_State*>(this); }

  void OpenLibs();
  // Grows the string table to at least `strings` slots (a power of two) and the globals table
  // to room for `globals` names, once, before many names are registered: grown step by step,
  // both rehash every name at each doubling.
  void ReserveRoom(int strings, int globals);

  int LoadString(const char* text);
  int LoadBuffer(const char* buffer, size_t size, const char* name);
  int LoadFile(const char* fileName);
  int Load(lua_Reader reader, void* data, const char* name);
  int WLoad(lua_Reader reader, void* data, const char* name);
  int LoadWString(const lua_WChar* text);
  int LoadWBuffer(const lua_WChar* buffer, size_t length, const char* name);
  int DoString(const char* text);
  int DoFile(const char* fileName);
  int DoBuffer(const char* buffer, size_t size, const char* name);
  int DoWString(const lua_WChar* text, const char* name);
  int DoWBuffer(const lua_WChar* buffer, size_t length, const char* name);
  int DoString(const char* text, const LuaObject& env);
  int DoFile(const char* fileName, const LuaObject& env);
  int DoBuffer(const char* buffer, size_t size, const char* name, const LuaObject& env);
  int Dump(lua_Writer writer, void* data, int strip, char endian);

  // Objects.
  LuaObject GetGlobals();
  LuaObject GetRegistry();
  LuaObject GetGlobal(const char* name);
  LuaObject GetLocalByName(int level, const char* name);
  LuaObject NewUserDataBox(void* pointer);
  bool Equal(const LuaObject& a, const LuaObject& b) { return a == b; }
  bool LessThan(const LuaObject& a, const LuaObject& b) { return a < b; }

  // Stack.
  int GetTop() { return lua_gettop(GetCState()); }
  void SetTop(int index) { lua_settop(GetCState(), index); }
  LuaStackObject PushValue(int index) { lua_pushvalue(GetCState(), index); return StackTop(); }
  LuaStackObject PushValue(const LuaStackObject& obj) { return PushValue(obj.GetIndex()); }
  void Remove(int index) { lua_remove(GetCState(), index); }
  void Insert(int index) { lua_insert(GetCState(), index); }
  void Replace(int index) { lua_replace(GetCState(), index); }
  int CheckStack(int n) { return lua_checkstack(GetCState(), n); }
  void CheckStack(int n, const char* message) { luaL_checkstack(GetCState(), n, message); }
  void XMove(LuaState* to, int n) { lua_xmove(GetCState(), to->GetCState(), n); }
  void Pop() { lua_pop(GetCState(), 1); }
  void Pop(int n) { lua_pop(GetCState(), n); }
  LuaStackObject StackTop() { return LuaStackObject(this, lua_gettop(GetCState())); }
  LuaStackObject Stack(int index) { return LuaStackObject(this, index); }
  static int UpValueIndex(int i) { return lua_upvalueindex(i); }
  LuaStackObject GetGlobals_Stack() { return LuaStackObject(this, LUA_GLOBALSINDEX); }
  LuaStackObject GetRegistry_Stack() { return LuaStackObject(this, LUA_REGISTRYINDEX); }
  lua_CFunction AtPanic(lua_CFunction f) { return lua_atpanic(GetCState(), f); }
  int Equal(int a, int b) { return lua_equal(GetCState(), a, b); }
  int RawEqual(int a, int b) { return lua_rawequal(GetCState(), a, b); }
  int LessThan(int a, int b) { return lua_lessthan(GetCState(), a, b); }

  LuaStackObject PushNil() { lua_pushnil(GetCState()); return StackTop(); }
  LuaStackObject PushNumber(lua_Number n) { lua_pushnumber(GetCState(), n); return StackTop(); }
  LuaStackObject PushInteger(int n) { lua_pushnumber(GetCState(), n); return StackTop(); }
  LuaStackObject PushLString(const char* s, size_t l) { lua_pushlstring(GetCState(), s, l); return StackTop(); }
  LuaStackObject PushString(const char* s) { lua_pushstring(GetCState(), s); return StackTop(); }
  LuaStackObject PushLWString(const lua_WChar* s, size_t l) { lua_pushlwstring(GetCState(), s, l); return StackTop(); }
  LuaStackObject PushWString(const lua_WChar* s) { lua_pushwstring(GetCState(), s); return StackTop(); }
  LuaStackObject PushCClosure(lua_CFunction f, int n) { lua_pushcclosure(GetCState(), f, n); return StackTop(); }
  LuaStackObject PushCClosure(LuaStateCFunction f, int n);
  LuaStackObject PushCFunction(lua_CFunction f) { lua_pushcfunction(GetCState(), f); return StackTop(); }
  LuaStackObject PushBoolean(bool b) { lua_pushboolean(GetCState(), b); return StackTop(); }
  LuaStackObject PushLightUserData(void* p) { lua_pushlightuserdata(GetCState(), p); return StackTop(); }
  LuaStackObject PushThread() { lua_pushthread(GetCState()); return StackTop(); }
  LuaStackObject PushFString(const char* fmt, ...);
  LuaStackObject PushVFString(const char* fmt, va_list args);
  LuaStackObject NewUserData(size_t size) { lua_newuserdata(GetCState(), size); return StackTop(); }
  LuaStackObject CreateTable(int narray = 0, int nhash = 0) { lua_createtable(GetCState(), narray, nhash); return StackTop(); }
  LuaStackObject NewMetaTable(const char* name) { luaL_newmetatable(GetCState(), name); return StackTop(); }
  LuaStackObject GetMetaTable(int index) { lua_getmetatable(GetCState(), index); return StackTop(); }
  LuaStackObject GetGlobal_Stack(const char* name) { lua_getglobal(GetCState(), name); return StackTop(); }
  LuaStackObject Where(int level) { luaL_where(GetCState(), level); return StackTop(); }
  LuaStackObject BoxPointer(void* p);
  void* UnBoxPointer(int index) { return *static_cast<void**>(lua_touserdata(GetCState(), index)); }

  void GetTable(int index) { lua_gettable(GetCState(), index); }
  void RawGet(int index) { lua_rawget(GetCState(), index); }
  void RawGetI(int index, int n) { lua_rawgeti(GetCState(), index, n); }
  void SetTable(int index) { lua_settable(GetCState(), index); }
  void RawSet(int index) { lua_rawset(GetCState(), index); }
  void RawSetI(int index, int n) { lua_rawseti(GetCState(), index, n); }
  int SetMetaTable(int index) { return lua_setmetatable(GetCState(), index); }
  int SetFEnv(int index) { return lua_setfenv(GetCState(), index); }
  int Next(int index) { return lua_next(GetCState(), index); }
  void Concat(int n) { lua_concat(GetCState(), n); }
  int Ref(int t) { return luaL_ref(GetCState(), t); }
  void Unref(int t, int ref) { luaL_unref(GetCState(), t, ref); }

  void Call(int nargs, int nresults) { lua_call(GetCState(), nargs, nresults); }
  int PCall(int nargs, int nresults, int errf) { return lua_pcall(GetCState(), nargs, nresults, errf); }
  int CPCall(lua_CFunction f, void* ud) { return lua_cpcall(GetCState(), f, ud); }
  int CoYield(int nresults) { return lua_yield(GetCState(), nresults); }
  int CoResume(int narg) { return lua_resume(GetCState(), narg); }
  int CoStatus() { return lua_status(GetCState()); }
  int Error() { return lua_error(GetCState()); }

  lua_Alloc GetAllocF(void** ud) { return lua_getallocf(GetCState(), ud); }
  void SetAllocF(lua_Alloc f, void* ud) { lua_setallocf(GetCState(), f, ud); }
  int GC(int what, int data) { return lua_gc(GetCState(), what, data); }

  int GetStack(int level, lua_Debug* ar) { return lua_getstack(GetCState(), level, ar); }
  int GetInfo(const char* what, lua_Debug* ar) { return lua_getinfo(GetCState(), what, ar); }
  const char* GetLocal(const lua_Debug* ar, int n) { return lua_getlocal(GetCState(), ar, n); }
  const char* SetLocal(const lua_Debug* ar, int n) { return lua_setlocal(GetCState(), ar, n); }
  int SetHook(lua_Hook func, int mask, int count) { return lua_sethook(GetCState(), func, mask, count); }
  lua_Hook GetHook() { return lua_gethook(GetCState()); }
  int GetHookMask() { return lua_gethookmask(GetCState()); }

  int TypeError(int narg, const char* tname) { return luaL_typerror(GetCState(), narg, tname); }
  int ArgError(int narg, const char* msg) { return luaL_argerror(GetCState(), narg, msg); }
  void ArgCheck(bool cond, int narg, const char* msg) { luaL_argcheck(GetCState(), cond, narg, msg); }
  const char* CheckLString(int n, size_t* l) { return luaL_checklstring(GetCState(), n, l); }
  const char* OptLString(int n, const char* d, size_t* l) { return luaL_optlstring(GetCState(), n, d, l); }
  lua_Number CheckNumber(int n) { return luaL_checknumber(GetCState(), n); }
  lua_Number OptNumber(int n, lua_Number d) { return luaL_optnumber(GetCState(), n, d); }
  lua_Integer CheckInteger(int n) { return luaL_checkinteger(GetCState(), n); }
  lua_Integer OptInteger(int n, lua_Integer d) { return luaL_optinteger(GetCState(), n, d); }
  lua_Integer CheckInt(int n) { return CheckInteger(n); }
  lua_Integer CheckLong(int n) { return CheckInteger(n); }
  lua_Integer OptInt(int n, lua_Integer d) { return OptInteger(n, d); }
  lua_Integer OptLong(int n, lua_Integer d) { return OptInteger(n, d); }
  const char* CheckString(int n) { return luaL_checkstring(GetCState(), n); }
  const char* OptString(int n, const char* d) { return luaL_optstring(GetCState(), n, d); }
  void CheckType(int n, int t) { luaL_checktype(GetCState(), n, t); }
  void CheckAny(int n) { luaL_checkany(GetCState(), n); }
  void* CheckUData(int n, const char* tname) { return luaL_checkudata(GetCState(), n, tname); }
  const char* GSub(const char* s, const char* p, const char* r) { return luaL_gsub(GetCState(), s, p, r); }
  const char* FindTable(int idx, const char* fname, int szhint) { return luaL_findtable(GetCState(), idx, fname, szhint); }

  // Writing values as source text.
  bool DumpObject(LuaStateOutFile& file, const LuaObject& key, const LuaObject& value,
                  unsigned int flags = DUMP_ALPHABETICAL, int indentLevel = 0,
                  unsigned int maxIndentLevel = 0xffffffff);
  bool DumpObject(LuaStateOutFile& file, const char* name, const LuaObject& value,
                  unsigned int flags = DUMP_ALPHABETICAL, int indentLevel = 0,
                  unsigned int maxIndentLevel = 0xffffffff);
  bool DumpObject(const char* fileName, const char* name, const LuaObject& value,
                  unsigned int flags = DUMP_ALPHABETICAL, int indentLevel = 0,
                  unsigned int maxIndentLevel = 0xffffffff);
  bool DumpObject(const char* fileName, const LuaObject& key, const LuaObject& value,
                  unsigned int flags = DUMP_ALPHABETICAL, int indentLevel = 0,
                  unsigned int maxIndentLevel = 0xffffffff);
  bool DumpGlobals(LuaStateOutFile& file, unsigned int flags = DUMP_ALPHABETICAL,
                   unsigned int maxIndentLevel = 0xffffffff);
  bool DumpGlobals(const char* fileName, unsigned int flags = DUMP_ALPHABETICAL,
                   unsigned int maxIndentLevel = 0xffffffff);
  bool CallFormatting(const LuaObject& value, LuaStateOutFile& file, int indentLevel,
                      bool writeAll, bool alphabetical, bool writeTablePointers,
                      unsigned int maxIndentLevel);

 private:
  // Leaves every object still bound to a closing state unbound, holding nil.
  static void DetachObjects(lua_State* L);
  LuaState() = delete;
  ~LuaState() = delete;
};

// Owns one state.
class LuaStateOwner {
 public:
  explicit LuaStateOwner(bool initStandardLibrary = true);
  // Takes over a state made elsewhere (may be null), to destroy it.
  explicit LuaStateOwner(LuaState* state) : m_state(state) {}
  ~LuaStateOwner();
  LuaStateOwner(const LuaStateOwner&) = delete;
  LuaStateOwner& operator=(const LuaStateOwner&) = delete;
  LuaState* Get() const { return m_state; }
  LuaState* operator->() const { return m_state; }
  operator LuaState*() const { return m_state; }

 private:
  LuaState* m_state;
};

// Sets the stack top back to where it was when the guard was made.
class LuaAutoBlock {
 public:
  explicit LuaAutoBlock(LuaState* state);
  explicit LuaAutoBlock(lua_State* state) : LuaAutoBlock(LuaState::CastState(state)) {}
  ~LuaAutoBlock();
  LuaAutoBlock(const LuaAutoBlock&) = delete;
  LuaAutoBlock& operator=(const LuaAutoBlock&) = delete;

 private:
  LuaState* m_state;
  int m_top;
  int m_unwinding;  // exceptions in flight and layer exceptions alive when the guard was made
  int m_layerExceptions;
};

// Whether a stack guard ending now is unwound by something other than a LuaException (an
// engine error on its way to its protected call, whose handler owns the stack then).
bool LuaUnwindingForeignException(int uncaughtAtStart, int layerExceptionsAtStart);
int LuaLiveExceptionCount();

// Typed reads of table fields.
namespace LuaHelper {
LuaObject GetTable(const LuaObject& obj, int key, bool require = true);
LuaObject GetTable(const LuaObject& obj, const char* key, bool require = true);
const char* GetString(const LuaObject& obj, int key, bool require = true, const char* def = nullptr);
const char* GetString(const LuaObject& obj, const char* key, bool require = true, const char* def = nullptr);
void* GetLightUserData(const LuaObject& obj, int key, bool require = true, void* def = nullptr);
void* GetLightUserData(const LuaObject& obj, const char* key, bool require = true, void* def = nullptr);
float GetFloat(const LuaObject& obj, int key, bool require = true, float def = 0.0f);
float GetFloat(const LuaObject& obj, const char* key, bool require = true, float def = 0.0f);
int GetInteger(const LuaObject& obj, int key, bool require = true, int def = -1);
int GetInteger(const LuaObject& obj, const char* key, bool require = true, int def = -1);
bool GetBoolean(const LuaObject& obj, int key, bool require = true, bool def = false);
bool GetBoolean(const LuaObject& obj, const char* key, bool require = true, bool def = false);
void MergeObjects(LuaObject& destination, const LuaObject& source, bool replaceExisting);
}  // namespace LuaHelper

namespace LPCD {
void Push(lua_State* L, const LuaObject& value);
void Push(lua_State* L, LuaStateCFunction value);
LuaObject Get(const LuaObject*, lua_State* L, int index);
int LuaStateFunctionDispatcher(lua_State* L);
int LuaStateOldFunctionDispatcher(lua_State* L);
}  // namespace LPCD

}  // namespace LuaLayer

// The layer's state: creation with the default allocator, the hooks every state gets, the
// exception type, chunk loading and running, and the layer's global functions.

#include <cmath>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ExecutablePath.h"
#include "LuaLayerInternal.h"

namespace {
lua_Alloc s_defaultAlloc = lualayer_alloc;
void* s_defaultAllocUd = nullptr;
}  // namespace

void* lualayer_alloc(void*, void* ptr, size_t, size_t nsize, const char*, unsigned int) {
  if (nsize == 0) {
    free(ptr);
    return nullptr;
  }
  return realloc(ptr, nsize);
}

void lua_setdefaultallocfunction(lua_Alloc f, void* ud) {
  s_defaultAlloc = f ? f : lualayer_alloc;
  s_defaultAllocUd = ud;
}

void lua_getdefaultallocfunction(lua_Alloc* f, void** ud) {
  if (f) *f = s_defaultAlloc;
  if (ud) *ud = s_defaultAllocUd;
}

void LuaState_UserStateOpen(lua_State* L) {
  lua_setusergcfunction(L, LuaLayer::LuaLayerGCFunction);
  lua_atpanic(L, LuaLayer::FatalError);
}

void LuaLayer_ScriptFunctionsRegister(lua_State* L) { LuaLayer::ScriptFunctionsRegister(L); }

namespace LuaLayer {

// ---- exception ----

static char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

// Layer exceptions alive on this thread: a stack guard that ends while one is being thrown
// restores the stack; one unwound by an engine error leaves it to the engine's handler.
static thread_local int t_liveExceptions = 0;

int LuaLiveExceptionCount() { return t_liveExceptions; }

bool LuaUnwindingForeignException(int uncaughtAtStart, int layerExceptionsAtStart) {
  return std::uncaught_exceptions() > uncaughtAtStart && t_liveExceptions <= layerExceptionsAtStart;
}

LuaException::LuaException(const char* message) : m_message(CopyText(message)) { ++t_liveExceptions; }
LuaException::LuaException(const LuaException& other) : m_message(CopyText(other.m_message)) {
  ++t_liveExceptions;
}
LuaException& LuaException::operator=(const LuaException& other) {
  if (this != &other) {
    char* copy = CopyText(other.m_message);
    free(m_message);
    m_message = copy;
  }
  return *this;
}
LuaException::~LuaException() {
  free(m_message);
  --t_liveExceptions;
}

LuaAutoBlock::LuaAutoBlock(LuaState* state)
    : m_state(state), m_top(state->GetTop()), m_unwinding(std::uncaught_exceptions()),
      m_layerExceptions(t_liveExceptions) {}

LuaAutoBlock::~LuaAutoBlock() {
  if (LuaUnwindingForeignException(m_unwinding, m_layerExceptions)) return;
  // After the panic handler has reset the stack, the top only goes down.
  if (std::uncaught_exceptions() > m_unwinding && m_state->GetTop() < m_top) return;
  m_state->SetTop(m_top);
}

void ThrowIf(bool failed, const char* text) {
  if (failed) throw LuaException(text);
}

int FatalError(lua_State* L) {
  const char* text = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (text) {
    fprintf(stdout, "%s\n", text);
    fflush(stdout);
  }
  throw LuaException(text);
}

// ---- life cycle ----

LuaState* LuaState::Create() {
  lua_State* L = lua_newstate(s_defaultAlloc, s_defaultAllocUd);
  return CastState(L);
}

LuaState* LuaState::Create(bool initStandardLibrary) {
  LuaState* state = Create();
  if (state && initStandardLibrary) state->OpenLibs();
  return state;
}

void LuaState::Destroy(LuaState* state) {
  if (!state) return;
  lua_State* L = CS(state);
  if (G(L)->mainthread != L) return;
  DetachObjects(L);
  lua_close(L);
}

LuaObject LuaState::CreateThread(LuaState* parent) {
  ThrowIf(!parent, "state");
  lua_State* L = CS(parent);
  lua_State* thread = lua_newthread(L);
  LuaObject obj(CastState(thread), reinterpret_cast<const LuaTValue*>(L->top - 1));
  lua_pop(L, 1);
  return obj;
}

static int pmain(lua_State* L) {
  luaL_openlibs(L);
  // The layer's globals, unless the library opener has registered them already.
  lua_getglobal(L, "GetTickCount");
  bool registered = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!registered) LuaLayer_ScriptFunctionsRegister(L);
  return 0;
}

void LuaState::OpenLibs() {
  LuaAutoBlock block(this);
  lua_cpcall(GetCState(), pmain, nullptr);
}

void LuaState::ReserveRoom(int strings, int globals) {
  lua_State* L = GetCState();
  if (strings > G(L)->strt.size) luaS_resize(L, strings);
  // A larger globals table holding what the old one held, put in its place.
  lua_createtable(L, 0, globals);
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
  lua_replace(L, LUA_GLOBALSINDEX);
}

LuaStateOwner::LuaStateOwner(bool initStandardLibrary) : m_state(nullptr) {
  m_state = LuaState::Create(initStandardLibrary);
}

LuaStateOwner::~LuaStateOwner() {
  if (m_state) LuaState::Destroy(m_state);
  m_state = nullptr;
}

// ---- loading and running ----

int LuaState::LoadString(const char* text) { return luaL_loadstring(GetCState(), text); }
int LuaState::LoadBuffer(const char* buffer, size_t size, const char* name) {
  return luaL_loadbuffer(GetCState(), buffer, size, name);
}
int LuaState::LoadFile(const char* fileName) { return luaL_loadfile(GetCState(), fileName); }
int LuaState::Load(lua_Reader reader, void* data, const char* name) {
  return lua_load(GetCState(), reader, data, name);
}
int LuaState::WLoad(lua_Reader reader, void* data, const char* name) {
  return lua_wload(GetCState(), reader, data, name);
}
int LuaState::LoadWString(const lua_WChar* text) {
  return luaL_loadwbuffer(GetCState(), text, lua_WChar_len(text), "name");
}
int LuaState::LoadWBuffer(const lua_WChar* buffer, size_t length, const char* name) {
  return luaL_loadwbuffer(GetCState(), buffer, length, name);
}

int LuaState::DoString(const char* text) {
  return (LoadString(text) || lua_pcall(GetCState(), 0, LUA_MULTRET, 0)) ? 1 : 0;
}
int LuaState::DoFile(const char* fileName) {
  return (LoadFile(fileName) || lua_pcall(GetCState(), 0, LUA_MULTRET, 0)) ? 1 : 0;
}
int LuaState::DoBuffer(const char* buffer, size_t size, const char* name) {
  return (LoadBuffer(buffer, size, name) || lua_pcall(GetCState(), 0, 0, 0)) ? 1 : 0;
}
int LuaState::DoWString(const lua_WChar* text, const char*) {
  return (luaL_loadwstring(GetCState(), text) || lua_pcall(GetCState(), 0, 0, 0)) ? 1 : 0;
}
int LuaState::DoWBuffer(const lua_WChar* buffer, size_t length, const char* name) {
  return (LoadWBuffer(buffer, length, name) || lua_pcall(GetCState(), 0, 0, 0)) ? 1 : 0;
}

// A failed load or run goes to the global _ALERT, or to the standard error stream.
static void callalert(lua_State* L, int status) {
  if (status == 0) return;
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_insert(L, -2);
    lua_call(L, 1, 0);
  } else {
    const char* msg = lua_tostring(L, -2);
    fprintf(stderr, "%s\n", msg != nullptr ? msg : "(error object is not a string)");
    lua_pop(L, 2);
  }
}

static int aux_do(lua_State* L, int status, const LuaObject& env) {
  if (status == 0) {
    env.Push();
    lua_setfenv(L, -2);
    status = lua_pcall(L, 0, LUA_MULTRET, 0);
  }
  callalert(L, status);
  return status;
}

int LuaState::DoString(const char* text, const LuaObject& env) {
  return aux_do(GetCState(), LoadString(text), env);
}
int LuaState::DoFile(const char* fileName, const LuaObject& env) {
  return aux_do(GetCState(), LoadFile(fileName), env);
}
int LuaState::DoBuffer(const char* buffer, size_t size, const char* name, const LuaObject& env) {
  return aux_do(GetCState(), LoadBuffer(buffer, size, name), env);
}

int LuaState::Dump(lua_Writer writer, void* data, int strip, char endian) {
  return lua_dump(GetCState(), writer, data, strip, endian);
}

// ---- the layer's global functions ----

static int LS_GetTickCount(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

// Sets the module environment variables once per process: a host's other threads must not
// see them change while they run.
static void SetModuleEnvironment(const std::string& modules) {
  static std::once_flag once;
  std::call_once(once, [&] {
    setenv("LUA_SOPATH", modules.c_str(), 1);
    setenv("LUA_CPATH", (modules + "?.so").c_str(), 1);
  });
}

// The folder of modules beside the running program ("<program's folder>/modules/"), read once
// per process: the program's path does not change while it runs, and each script call's state
// would otherwise read it again. Empty when the path cannot be read.
static const std::string& ModuleFolder() {
  static const std::string folder = [] {
    char path[1024];
    uint32_t size = sizeof path;
    const char* slash = nullptr;
    if (_NSGetExecutablePath(path, &size) == 0) slash = strrchr(path, '/');
    return slash ? std::string(path, slash - path + 1) + "modules/" : std::string();
  }();
  return folder;
}

// A string field of a table as text, up to its first zero byte ("" when it is not a string).
static std::string StringField(const LuaObject& table, const char* name) {
  LuaObject value = table.RawGetByName(name);
  return value.IsString() ? std::string(value.GetString()) : std::string();
}

void ScriptFunctionsRegister(lua_State* L) {
  LuaState* state = LuaState::CastState(L);
  LuaObject globals = state->GetGlobals();
  globals.Register("GetTickCount", LS_GetTickCount);

  const std::string& modules = ModuleFolder();
  if (!modules.empty()) {
    SetModuleEnvironment(modules);
    LuaObject package = globals.RawGetByName("package");
    if (package.IsTable()) {
      package.SetString("path", (StringField(package, "path") + ";" + modules + "?.lua").c_str());
      package.SetString("cpath",
                        (modules + "?.so;" + StringField(package, "cpath")).c_str());
    }
  }
  RegisterDumpFunctions(globals);
}

}  // namespace LuaLayer

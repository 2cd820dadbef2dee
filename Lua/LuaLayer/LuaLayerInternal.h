// Engine internals shared by the object layer's sources.
#pragma once

#include <exception>

#include "LuaLayer.h"

#include "ldo.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "lvm.h"
#include "lwstring.h"

namespace LuaLayer {

static_assert(sizeof(LuaTValue) == sizeof(TValue), "the layer's value has the engine's layout");

inline TValue* TV(LuaTValue* v) { return reinterpret_cast<TValue*>(v); }
inline const TValue* TV(const LuaTValue* v) { return reinterpret_cast<const TValue*>(v); }
inline lua_State* CS(LuaState* s) { return reinterpret_cast<lua_State*>(s); }

// Pushes an engine value, growing the stack when the frame is full.
inline void PushTValue(lua_State* L, const TValue* v) {
  luaD_checkstack(L, 1);
  setobj2s(L, L->top, v);
  L->top++;
}

// The interned narrow string of that text, or none: never creates one.
TString* FindInternedString(lua_State* L, const char* str, size_t l);

void ThrowIf(bool failed, const char* text);

// Runs `body` as the body of a C function registered with the engine: a C++ exception
// becomes a script error with its message.
template <typename F> int GuardedCFunction(lua_State* L, F body) {
  char message[512];
  message[0] = '\0';
  bool failed = false;
  int rc = 0;
  try {
    rc = body();
  } catch (const LuaException& e) {
    failed = true;
    snprintf(message, sizeof message, "%s", e.GetMessage() ? e.GetMessage() : "unknown error");
  } catch (const std::exception& e) {
    failed = true;
    snprintf(message, sizeof message, "%s", e.what());
  }
  if (failed) return luaL_error(L, "%s", message);
  return rc;
}

void LuaLayerGCFunction(lua_State* L);
int FatalError(lua_State* L);
void ScriptFunctionsRegister(lua_State* L);
void RegisterDumpFunctions(LuaObject& globals);

}  // namespace LuaLayer

/*
** The engine's hooks for the object layer: the user collection function and
** the call made when a new state is ready.
*/

#include "lua.h"
#include "lualib.h"

#include "lstate.h"


LUA_API void lua_setusergcfunction (lua_State *L, lua_UserGCFunction f) {
  lua_lock(L);
  G(L)->usergcfunction = f;
  lua_unlock(L);
}


/* The object layer defines its own; this one serves states made without it. */
__attribute__((weak)) void LuaState_UserStateOpen (lua_State *L) {
  (void)L;
}


/* The object layer defines its own; this one serves states made without it. */
__attribute__((weak)) void LuaLayer_ScriptFunctionsRegister (lua_State *L) {
  (void)L;
}

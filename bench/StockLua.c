/* The pristine script engine and its standard libraries in one unit, every engine function
   private to it: the reference the script benchmarks measure the project's engine against. */
#define luaall_c
#define LUA_CORE
/* The C library first: the engine's files define short macros (getline) that its headers
   must not meet. */
#include <ctype.h>
#include <errno.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "luaconf.h"
#undef LUA_API
#define LUA_API static

#include "lapi.c"
#include "lcode.c"
#include "ldebug.c"
#include "ldo.c"
#include "ldump.c"
#include "lfunc.c"
#include "lgc.c"
#include "llex.c"
#include "lmem.c"
#include "lobject.c"
#include "lopcodes.c"
#include "lparser.c"
#include "lstate.c"
#include "lstring.c"
#include "ltable.c"
#include "ltm.c"
#include "lundump.c"
#include "lvm.c"
#include "lzio.c"

#include "lauxlib.c"
#include "lbaselib.c"
#include "ldblib.c"
#include "liolib.c"
#include "linit.c"
#include "lmathlib.c"
#include "loadlib.c"
#include "loslib.c"
#include "lstrlib.c"
#include "ltablib.c"

#include "StockLua.h"

static const char kChunkKey[] = "stock_bench_chunk";

void* StockLua_NewState(void) {
  lua_State* L = luaL_newstate();
  if (L != NULL) luaL_openlibs(L);
  return L;
}

void StockLua_Close(void* state) { lua_close((lua_State*)state); }

int StockLua_SetChunk(void* state, const char* text) {
  lua_State* L = (lua_State*)state;
  if (luaL_loadstring(L, text) != 0) {
    lua_pop(L, 1);
    return -1;
  }
  lua_setfield(L, LUA_REGISTRYINDEX, kChunkKey);
  return 0;
}

int StockLua_RunChunk(void* state) {
  lua_State* L = (lua_State*)state;
  lua_getfield(L, LUA_REGISTRYINDEX, kChunkKey);
  const int status = lua_pcall(L, 0, 0, 0);
  if (status != 0) lua_pop(L, 1);
  return status;
}

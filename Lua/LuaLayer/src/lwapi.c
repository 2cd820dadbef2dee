/*
** The wide-string C interface: pushing, testing and reading wide strings,
** building them in the auxiliary buffer, and loading and running wide script
** text (4-byte units, native byte order).
*/

#include <stdio.h>
#include <string.h>

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "lwstring.h"
#include "lzio.h"


LUA_API void lua_pushlwstring (lua_State *L, const lua_WChar *s, size_t l) {
  static const lua_WChar empty[1] = {0};
  lua_lock(L);
  if (!lua_checkstack(L, 1))  /* one more slot, growing the stack if needed */
    luaG_runerror(L, "stack overflow");
  luaC_checkGC(L);
  setwsvalue2s(L, L->top, luaS_newlwstr(L, s != NULL ? s : empty, l));
  L->top++;
  lua_unlock(L);
}


LUA_API void lua_pushwstring (lua_State *L, const lua_WChar *s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlwstring(L, s, lua_WChar_len(s));
}


LUA_API int lua_iswstring (lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return ttiswstring(o) || ttisnumber(o);
}


LUA_API const lua_WChar *lua_tolwstring (lua_State *L, int idx, size_t *len) {
  StkId o = index2adr(L, idx);
  if (!ttiswstring(o)) {
    lua_lock(L);
    if (!luaV_towstring(L, o)) {  /* not a number either? */
      if (len != NULL) *len = 0;
      lua_unlock(L);
      return NULL;
    }
    luaC_checkGC(L);
    o = index2adr(L, idx);  /* the collector step may move the stack */
    lua_unlock(L);
  }
  if (len != NULL) *len = wsvalue(o)->len;
  return wstrvalue(o);
}


LUALIB_API const lua_WChar *luaL_checklwstring (lua_State *L, int narg,
                                               size_t *len) {
  const lua_WChar *s = lua_tolwstring(L, narg, len);
  if (s == NULL) luaL_typerror(L, narg, "wstring");
  return s;
}


/*
** {======================================================
** Wide auxiliary buffer
** =======================================================
*/

LUALIB_API void luaL_wbuffinit (lua_State *L, luaL_Buffer *B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
  B->wide = 1;
}


LUALIB_API void luaL_addlwstring (luaL_Buffer *B, const lua_WChar *s,
                                  size_t l) {
  while (l > 0) {
    size_t room = (size_t)(B->buffer + LUAL_BUFFERSIZE - B->p) /
                  sizeof(lua_WChar);
    size_t n;
    if (room == 0) {  /* the area is full: hand it on */
      luaL_prepbuffer(B);
      continue;
    }
    n = (l < room) ? l : room;
    memcpy(B->p, s, n * sizeof(lua_WChar));
    B->p += n * sizeof(lua_WChar);
    s += n;
    l -= n;
  }
}


LUALIB_API void luaL_addwstring (luaL_Buffer *B, const lua_WChar *s) {
  luaL_addlwstring(B, s, lua_WChar_len(s));
}

/* }====================================================== */


/*
** {======================================================
** Loading and running wide text
** =======================================================
*/

LUA_API int lua_wload (lua_State *L, lua_Reader reader, void *data,
                       const char *chunkname) {
  ZIO z;
  int status;
  lua_lock(L);
  if (!chunkname) chunkname = "?";
  luaZ_init(L, &z, reader, data);
  z.wide = 1;  /* every character is 4 bytes */
  status = luaD_protectedparser(L, &z, chunkname);
  lua_unlock(L);
  return status;
}


typedef struct LoadWS {
  const char *s;
  size_t size;
} LoadWS;


/* hands over the whole text once, then signals the end */
static const char *getWS (lua_State *L, void *ud, size_t *size) {
  LoadWS *ls = (LoadWS *)ud;
  (void)L;
  if (ls->s == NULL) return NULL;
  *size = ls->size;
  {
    const char *s = ls->s;
    ls->s = NULL;
    return s;
  }
}


LUALIB_API int luaL_loadwbuffer (lua_State *L, const lua_WChar *buff,
                                 size_t l, const char *name) {
  static const lua_WChar empty[1] = {0};
  LoadWS ls;
  if (l > MAX_SIZET / sizeof(lua_WChar)) {
    lua_pushliteral(L, "memory allocation error: block too big");
    return LUA_ERRMEM;
  }
  ls.s = (const char *)(buff != NULL ? buff : empty);
  ls.size = l * sizeof(lua_WChar);
  return lua_wload(L, getWS, &ls, name);
}


LUALIB_API int luaL_loadwstring (lua_State *L, const lua_WChar *s) {
  return luaL_loadwbuffer(L, s, lua_WChar_len(s), "buffer");
}


/*
** A failed load or run is alerted: the global _ALERT is called with the
** error value, or, when there is none, the error's text goes to the standard
** error stream. The error value leaves the stack either way.
*/
static void callalert (lua_State *L) {
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_insert(L, -2);
    lua_call(L, 1, 0);
  }
  else {
    const char *msg = lua_tostring(L, -2);
    fprintf(stderr, "%s\n", msg != NULL ? msg : "(error object is not a string)");
    lua_pop(L, 2);
  }
}


static int aux_dohelper (lua_State *L, int status) {
  if (status == 0)
    status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0)
    callalert(L);
  return status;
}


LUALIB_API int lua_dowbuffer (lua_State *L, const lua_WChar *buff, size_t l,
                              const char *name) {
  return aux_dohelper(L, luaL_loadwbuffer(L, buff, l, name));
}


LUALIB_API int lua_dowstring (lua_State *L, const lua_WChar *s,
                              const char *name) {
  return lua_dowbuffer(L, s, lua_WChar_len(s), name);
}


LUALIB_API int lua_dobuffer (lua_State *L, const char *buff, size_t size,
                             const char *name) {
  return aux_dohelper(L, luaL_loadbuffer(L, buff, size, name));
}


LUALIB_API int lua_dostring (lua_State *L, const char *s) {
  return lua_dobuffer(L, s, strlen(s), s);
}


LUALIB_API int lua_dofile (lua_State *L, const char *filename) {
  return aux_dohelper(L, luaL_loadfile(L, filename));
}

/* }====================================================== */

/*
** Wide strings inside the engine: strings of 32-bit units (lua_WChar) with the
** tag LUA_TWSTRING, interned in the same string table as narrow strings.
*/

#ifndef lwstring_h
#define lwstring_h

#include <stddef.h>

#include "lua.h"
#include "lobject.h"
#include "lstate.h"


/* interns the wide string of 'l' units at 'str' */
LUAI_FUNC TString *luaS_newlwstr (lua_State *L, const lua_WChar *str, size_t l);

/* the value slot of a wide-string key, or the shared nil object */
LUAI_FUNC const TValue *luaH_getwstr (Table *t, TString *key);
/* the value slot of a wide-string key, made when absent */
LUAI_FUNC TValue *luaH_setwstr (lua_State *L, Table *t, TString *key);

/* converts 0-terminated wide text to a number; 1 on success */
LUAI_FUNC int luaO_wstr2d (const lua_WChar *s, lua_Number *result);

/* replaces a number in 'obj' by its wide text; 0 when 'obj' is no number */
LUAI_FUNC int luaV_towstring (lua_State *L, StkId obj);

/* orders two wide strings by unit value: negative, 0 or positive */
LUAI_FUNC int l_wstrcmp (const TString *ls, const TString *rs);

/* count of units before the first 0 unit */
LUAI_FUNC size_t lua_WChar_len (const lua_WChar *s);
/* 0 when equal up to a terminating 0; else -1 or 1 as the first differing
   unit of the left run is below or above the right one's, as unsigned values */
LUAI_FUNC int lua_WChar_cmp (const lua_WChar *a, const lua_WChar *b);

#endif

/*
** Additions to the string library: binary records (string.pack and
** string.unpack), and the number conversions that format and pack share with
** the wstring library.
*/

#ifndef lstrext_h
#define lstrext_h

#include <stdint.h>

#include "lua.h"


/* string.pack(format, values...) and string.unpack(data, format [, start]) */
LUAI_FUNC int luaI_str_pack (lua_State *L);
LUAI_FUNC int luaI_str_unpack (lua_State *L);

/* truncation toward zero; NaN and values out of range give the smallest
   integer of the type (the pattern with only the sign bit set) */
LUAI_FUNC int32_t luaI_numtoint32 (lua_Number d);
LUAI_FUNC int64_t luaI_numtoint64 (lua_Number d);
/* an unsigned 64-bit integer: values from 0 up to 2^64 directly, the others
   through the signed truncation */
LUAI_FUNC uint64_t luaI_numtouint64 (lua_Number d);

#endif

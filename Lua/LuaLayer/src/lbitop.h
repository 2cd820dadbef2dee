/*
** Bitwise operators on 32-bit unsigned values, shared by the virtual machine
** and constant folding.
*/

#ifndef lbitop_h
#define lbitop_h

#include "lua.h"
#include "lopcodes.h"


/* the result of OP_BAND .. OP_BSHR on two numbers, 0 to 4294967295 */
LUAI_FUNC lua_Number luaV_bitop (OpCode op, lua_Number a, lua_Number b);

#endif

/*
** Bitwise operators on 32-bit unsigned values, shared by the virtual machine
** and constant folding.
*/

#include "lua.h"

#include "lbitop.h"
#include "llimits.h"
#include "lopcodes.h"


/* the number truncated toward zero to 64 bits, low 32 bits kept; numbers
   without such a truncation (NaN, infinities, 2^63 and beyond) give the
   pattern with only the sign bit set, whose low half is 0 */
static lu_int32 tounsigned32 (lua_Number n) {
  long long i;
  if (n >= -9223372036854775808.0 && n < 9223372036854775808.0)
    i = cast(long long, n);
  else
    i = -9223372036854775807LL - 1;
  return cast(lu_int32, cast(unsigned long long, i) & 0xFFFFFFFFu);
}


lua_Number luaV_bitop (OpCode op, lua_Number a, lua_Number b) {
  lu_int32 x = tounsigned32(a);
  lu_int32 y = tounsigned32(b);
  lu_int32 r;
  switch (op) {
    case OP_BAND: r = x & y; break;
    case OP_BOR: r = x | y; break;
    case OP_BXOR: r = x ^ y; break;
    case OP_BSHL: r = x << (y & 31); break;
    case OP_BSHR: r = x >> (y & 31); break;
    default: lua_assert(0); r = 0; break;
  }
  return cast_num(r);
}

/*
** Wide source text: the stream's 4-byte characters, wide literals and their
** constants.
*/

#include <string.h>

#include "lua.h"

#include "lcode.h"
#include "lgc.h"
#include "llex.h"
#include "lobject.h"
#include "lparser.h"
#include "lstate.h"
#include "ltable.h"
#include "lwlex.h"
#include "lwstring.h"
#include "lzio.h"


int luaZ_lookahead_2 (ZIO *z) {
  if (z->n == 0) {
    if (luaZ_fill(z) == EOZ)
      return EOZ;
    z->n++;  /* luaZ_fill took the first byte; put it back */
    z->p--;
  }
  if (z->n < 2)  /* never look past the block */
    return char2int(z->p[0]);
  return char2int(z->p[0]) | (char2int(z->p[1]) << 8);
}


int luaZ_wgetc (ZIO *z) {
  unsigned int c = 0;
  int i;
  for (i = 0; i < 4; i++) {
    int b = zgetc(z);
    if (b == EOZ)
      return EOZ;
    c |= cast(unsigned int, b) << (8*i);
  }
  return cast_int(c);
}


void wsave (LexState *ls, int c) {
  Mbuffer *b = ls->buff;
  lua_WChar u = cast(lua_WChar, c);
  if (b->n + sizeof(lua_WChar) > b->buffsize) {
    size_t newsize;
    if (b->buffsize >= MAX_SIZET/4)
      luaX_lexerror(ls, "lexical element too long", 0);
    newsize = b->buffsize * 4;
    if (newsize < sizeof(lua_WChar)) newsize = LUA_MINBUFFER;
    luaZ_resizebuffer(ls->L, b, newsize);
  }
  memcpy(b->buffer + b->n, &u, sizeof(u));
  b->n += sizeof(u);
}


TString *luaX_newwstring (LexState *ls, const lua_WChar *str, size_t l) {
  lua_State *L = ls->L;
  TString *ts = luaS_newlwstr(L, str, l);
  TValue *o = luaH_setwstr(L, ls->fs->h, ts);
  if (ttisnil(o)) {
    setbvalue(o, 1);  /* keeps the literal from being collected */
    luaC_checkGC(L);
  }
  return ts;
}


int luaK_wstringK (FuncState *fs, TString *s) {
  TValue o;
  setwsvalue(fs->L, &o, s);
  return addk(fs, &o, &o);
}

/*
** Wide source text: the stream's 4-byte characters, wide literals and their
** constants.
*/

#ifndef lwlex_h
#define lwlex_h

#include "lua.h"
#include "llex.h"
#include "lparser.h"
#include "lzio.h"


/* the first two bytes of the current block, first byte low, without
   consuming them; EOZ when the stream is empty. A block of one byte gives
   only that byte. */
LUAI_FUNC int luaZ_lookahead_2 (ZIO *z);

/* the next 4-byte character (least significant byte first), or EOZ when the
   stream ends inside it */
LUAI_FUNC int luaZ_wgetc (ZIO *z);

/* appends a 32-bit unit to the lexer's token buffer */
LUAI_FUNC void wsave (LexState *ls, int c);

/* interns a wide literal and anchors it in the function's constant map */
LUAI_FUNC TString *luaX_newwstring (LexState *ls, const lua_WChar *str,
                                    size_t l);

/* index of the constant holding a wide string */
LUAI_FUNC int luaK_wstringK (FuncState *fs, TString *s);

#endif

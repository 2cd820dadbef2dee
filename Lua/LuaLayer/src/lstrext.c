/*
** Additions to the string library: binary records (string.pack and
** string.unpack) and the quoting of %Q.
**
** A record format is read item by item: an optional 'w' (wide text), a
** letter and an optional decimal count (absent or 0: 1). The count repeats
** the item, except for 'A' in unpack, where it is the length to read.
** Multi-byte fields, length fields and wide units follow the current byte
** order, which starts as the host's for every call.
*/

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "lua.h"
#include "lauxlib.h"

#include "lstrext.h"


int32_t luaI_numtoint32 (lua_Number d) {
  return (d >= -2147483648.0 && d < 2147483648.0) ? (int32_t)d : INT32_MIN;
}


int64_t luaI_numtoint64 (lua_Number d) {
  return (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ?
         (int64_t)d : INT64_MIN;
}


uint64_t luaI_numtouint64 (lua_Number d) {
  if (d >= 0 && d < 18446744073709551616.0) return (uint64_t)d;
  return (uint64_t)luaI_numtoint64(d);
}


/*
** {======================================================
** Format items
** =======================================================
*/

typedef struct FormatReader {
  const char *p;
  const char *end;
} FormatReader;


typedef struct Item {
  int letter;
  int wide;
  size_t count;  /* as written; 0 when absent */
} Item;


/* a decimal number, saturating at the largest size */
static size_t readnumber (FormatReader *fr) {
  size_t n = 0;
  while (fr->p < fr->end && isdigit((unsigned char)*fr->p)) {
    size_t digit = (size_t)(*fr->p++ - '0');
    n = (n > ((size_t)-1 - digit) / 10) ? (size_t)-1 : n * 10 + digit;
  }
  return n;
}


/* the next item; 0 at the end of the format */
static int nextitem (FormatReader *fr, Item *it) {
  if (fr->p >= fr->end) return 0;
  it->wide = 0;
  it->letter = (unsigned char)*fr->p++;
  if (it->letter == 'w') {
    if (fr->p >= fr->end) return 0;  /* a 'w' at the very end ends it */
    it->wide = 1;
    it->letter = (unsigned char)*fr->p++;
  }
  it->count = readnumber(fr);
  return 1;
}


static int hostlittle (void) {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 1;
}


/* whether fields in the order of letter c are swapped; -1 when c selects no
   order */
static int orderswap (int c) {
  switch (c) {
    case '<': return !hostlittle();
    case '>': return hostlittle();
    case '=': return 0;
    default: return -1;
  }
}


static void reversebytes (unsigned char *p, size_t k) {
  size_t i;
  for (i = 0; i < k / 2; i++) {
    unsigned char t = p[i];
    p[i] = p[k - 1 - i];
    p[k - 1 - i] = t;
  }
}


static int badcode (lua_State *L, int arg, int letter) {
  return luaL_argerror(L, arg,
                       lua_pushfstring(L, "bad code `%c'", letter));
}

/* }====================================================== */


/*
** {======================================================
** Pack
** =======================================================
*/

typedef struct Packer {
  lua_State *L;
  luaL_Buffer b;
  int swap;
  size_t size;  /* bytes packed so far */
} Packer;


static void addbytes (Packer *pk, const void *p, size_t k) {
  luaL_addlstring(&pk->b, (const char *)p, k);
  pk->size += k;
}


/* a field of k bytes (at most 8), in the current order */
static void addfield (Packer *pk, const void *p, size_t k) {
  unsigned char tmp[8];
  memcpy(tmp, p, k);
  if (pk->swap) reversebytes(tmp, k);
  addbytes(pk, tmp, k);
}


static void addfill (Packer *pk, unsigned char v, size_t n) {
  unsigned char block[256];
  memset(block, v, sizeof(block));
  while (n > 0) {
    size_t k = n < sizeof(block) ? n : sizeof(block);
    addbytes(pk, block, k);
    n -= k;
  }
}


/* the text of argument arg: a length field of lenbytes bytes (0: none), the
   bytes or units, and a terminator when asked */
static void addtext (Packer *pk, int arg, const Item *it, size_t lenbytes,
                     int terminate) {
  lua_State *L = pk->L;
  size_t l, i;
  const char *s = NULL;
  const lua_WChar *w = NULL;
  if (it->wide)
    w = luaL_checklwstring(L, arg, &l);
  else
    s = luaL_checklstring(L, arg, &l);
  if ((lenbytes == 1 && l > 0xFFu) || (lenbytes == 2 && l > 0xFFFFu))
    luaL_argerror(L, arg, lua_pushfstring(L, "text too long for a "
                  LUA_QL("%c") " field", it->letter));
  if (lenbytes == 1) {
    uint8_t n = (uint8_t)l;
    addfield(pk, &n, 1);
  }
  else if (lenbytes == 2) {
    uint16_t n = (uint16_t)l;
    addfield(pk, &n, 2);
  }
  else if (lenbytes == 8) {
    uint64_t n = (uint64_t)l;
    addfield(pk, &n, 8);
  }
  if (it->wide) {
    for (i = 0; i < l; i++) addfield(pk, &w[i], 4);
    if (terminate) {
      lua_WChar zero = 0;
      addfield(pk, &zero, 4);
    }
  }
  else {
    addbytes(pk, s, l);
    if (terminate) addbytes(pk, "", 1);
  }
}


/* one value of a field letter from argument arg */
static void packvalue (Packer *pk, int arg, const Item *it) {
  lua_State *L = pk->L;
  switch (it->letter) {
    case 'z': addtext(pk, arg, it, 0, 1); break;
    case 'p': addtext(pk, arg, it, 1, 0); break;
    case 'P': addtext(pk, arg, it, 2, 0); break;
    case 'a': addtext(pk, arg, it, 8, 0); break;
    case 'A': addtext(pk, arg, it, 0, 0); break;
    case 'f': {
      float v = (float)luaL_checknumber(L, arg);
      addfield(pk, &v, 4);
      break;
    }
    case 'd': case 'n': {
      double v = (double)luaL_checknumber(L, arg);
      addfield(pk, &v, 8);
      break;
    }
    case 'c': case 'b': {
      uint8_t v = (uint8_t)luaI_numtoint32(luaL_checknumber(L, arg));
      addfield(pk, &v, 1);
      break;
    }
    case 'h': case 'H': {
      uint16_t v = (uint16_t)luaI_numtoint32(luaL_checknumber(L, arg));
      addfield(pk, &v, 2);
      break;
    }
    case 'i': {
      int32_t v = luaI_numtoint32(luaL_checknumber(L, arg));
      addfield(pk, &v, 4);
      break;
    }
    case 'I': {
      uint32_t v = (uint32_t)luaI_numtoint64(luaL_checknumber(L, arg));
      addfield(pk, &v, 4);
      break;
    }
    case 'l': {
      int64_t v = luaI_numtoint64(luaL_checknumber(L, arg));
      addfield(pk, &v, 8);
      break;
    }
    case 'L': {
      lua_Number d = luaL_checknumber(L, arg);
      uint64_t v;
      if (d >= 9223372036854775808.0)  /* the top bit, then the rest */
        v = (uint64_t)luaI_numtoint64(d - 9223372036854775808.0) |
            ((uint64_t)1 << 63);
      else
        v = (uint64_t)luaI_numtoint64(d);
      addfield(pk, &v, 8);
      break;
    }
    case 'B': {
      uint8_t v;
      if (!lua_isboolean(L, arg)) luaL_argerror(L, arg, "expected a boolean");
      v = (uint8_t)(lua_toboolean(L, arg) ? 1 : 0);
      addfield(pk, &v, 1);
      break;
    }
    default: badcode(L, 1, it->letter);
  }
}


int luaI_str_pack (lua_State *L) {
  size_t fl;
  const char *fmt = luaL_checklstring(L, 1, &fl);
  FormatReader fr;
  Item it;
  Packer pk;
  int arg = 2;
  int section = 0;  /* 0: none yet, 1: open, 2: closed */
  size_t mark = 0, target = 0;
  unsigned char pad = 0;
  fr.p = fmt;
  fr.end = fmt + fl;
  pk.L = L;
  pk.swap = 0;
  pk.size = 0;
  luaL_buffinit(L, &pk.b);
  while (nextitem(&fr, &it)) {
    size_t n;
    if (orderswap(it.letter) >= 0) {
      pk.swap = orderswap(it.letter);
      continue;
    }
    if (it.letter == ' ' || it.letter == ',') continue;
    if (it.letter == '@') {  /* '@' size [':' pad byte] */
      size_t v = 0;
      if (fr.p < fr.end && *fr.p == ':') {
        fr.p++;
        v = readnumber(&fr);
      }
      if (section == 0) {
        section = 1;
        mark = pk.size;
        target = it.count;
        pad = (unsigned char)(v & 0xFF);
      }
      else if (section == 1) {
        section = 2;
        if (pk.size - mark < target) addfill(&pk, pad, target - (pk.size - mark));
      }
      continue;
    }
    for (n = (it.count == 0) ? 1 : it.count; n > 0; n--)
      packvalue(&pk, arg++, &it);
  }
  luaL_pushresult(&pk.b);
  return 1;
}

/* }====================================================== */


/*
** {======================================================
** Unpack
** =======================================================
*/

typedef struct Unpacker {
  lua_State *L;
  const unsigned char *data;
  size_t len;
  size_t pos;  /* 0-based offset of the next field */
  int swap;
} Unpacker;


/* whether k bytes from offset 'at' lie inside the data */
static int fits (const Unpacker *u, size_t at, size_t k) {
  return at <= u->len && k <= u->len - at;
}


/* reads a field of k bytes (at most 8) at offset 'at' in the current order */
static void readfield (const Unpacker *u, size_t at, void *out, size_t k) {
  unsigned char tmp[8];
  memcpy(tmp, u->data + at, k);
  if (u->swap) reversebytes(tmp, k);
  memcpy(out, tmp, k);
}


/* pushes n text units (wide: 4 bytes each) from offset 'at'; the caller has
   checked that they fit */
static void pushtext (Unpacker *u, size_t at, size_t n, int wide) {
  if (!wide)
    lua_pushlstring(u->L, (const char *)u->data + at, n);
  else {
    luaL_Buffer b;
    size_t i;
    luaL_wbuffinit(u->L, &b);
    for (i = 0; i < n; i++) {
      lua_WChar c;
      readfield(u, at + 4 * i, &c, 4);
      luaL_addlwstring(&b, &c, 1);
    }
    luaL_pushresult(&b);
  }
}


/* a text with a length field of lenbytes bytes; 0 when it does not fit */
static int unpacklength (Unpacker *u, size_t lenbytes, int wide) {
  uint64_t n = 0;
  size_t unit = wide ? 4 : 1;
  if (!fits(u, u->pos, lenbytes)) return 0;
  if (lenbytes == 1) {
    uint8_t v;
    readfield(u, u->pos, &v, 1);
    n = v;
  }
  else if (lenbytes == 2) {
    uint16_t v;
    readfield(u, u->pos, &v, 2);
    n = v;
  }
  else
    readfield(u, u->pos, &n, 8);
  if (n > (u->len - u->pos - lenbytes) / unit) return 0;
  pushtext(u, u->pos + lenbytes, (size_t)n, wide);
  u->pos += lenbytes + (size_t)n * unit;
  return 1;
}


/* text up to a terminator that lies inside the data; 0 when there is none */
static int unpackzero (Unpacker *u, int wide) {
  if (!wide) {
    const void *z;
    size_t n;
    if (u->pos >= u->len) return 0;
    z = memchr(u->data + u->pos, 0, u->len - u->pos);
    if (z == NULL) return 0;
    n = (size_t)((const unsigned char *)z - (u->data + u->pos));
    pushtext(u, u->pos, n, 0);
    u->pos += n + 1;
  }
  else {
    size_t n = 0;
    for (;;) {
      lua_WChar c;
      if (!fits(u, u->pos + 4 * n, 4)) return 0;
      readfield(u, u->pos + 4 * n, &c, 4);
      if (c == 0) break;
      n++;
    }
    pushtext(u, u->pos, n, 1);
    u->pos += 4 * (n + 1);
  }
  return 1;
}


/* reads one value of a field letter and pushes it; 0 when it does not fit */
static int unpackvalue (Unpacker *u, const Item *it) {
  lua_State *L = u->L;
  switch (it->letter) {
    case 'z': return unpackzero(u, it->wide);
    case 'p': return unpacklength(u, 1, it->wide);
    case 'P': return unpacklength(u, 2, it->wide);
    case 'a': return unpacklength(u, 8, it->wide);
    case 'A': {
      size_t n = (it->count == 0) ? 1 : it->count;
      size_t unit = it->wide ? 4 : 1;
      if (u->pos > u->len || n > (u->len - u->pos) / unit) return 0;
      pushtext(u, u->pos, n, it->wide);
      u->pos += n * unit;
      return 1;
    }
    default: break;
  }
  switch (it->letter) {  /* fixed-size fields */
    case 'f': {
      float v;
      if (!fits(u, u->pos, 4)) return 0;
      readfield(u, u->pos, &v, 4);
      lua_pushnumber(L, (lua_Number)v);
      u->pos += 4;
      return 1;
    }
    case 'd': case 'n': {
      double v;
      if (!fits(u, u->pos, 8)) return 0;
      readfield(u, u->pos, &v, 8);
      lua_pushnumber(L, (lua_Number)v);
      u->pos += 8;
      return 1;
    }
    case 'c': case 'b': case 'B': {
      uint8_t v;
      if (!fits(u, u->pos, 1)) return 0;
      readfield(u, u->pos, &v, 1);
      if (it->letter == 'B')
        lua_pushboolean(L, v != 0);
      else
        lua_pushnumber(L, it->letter == 'c' ? (lua_Number)(int8_t)v
                                            : (lua_Number)v);
      u->pos += 1;
      return 1;
    }
    case 'h': case 'H': {
      uint16_t v;
      if (!fits(u, u->pos, 2)) return 0;
      readfield(u, u->pos, &v, 2);
      lua_pushnumber(L, it->letter == 'h' ? (lua_Number)(int16_t)v
                                          : (lua_Number)v);
      u->pos += 2;
      return 1;
    }
    case 'i': case 'I': {
      uint32_t v;
      if (!fits(u, u->pos, 4)) return 0;
      readfield(u, u->pos, &v, 4);
      lua_pushnumber(L, it->letter == 'i' ? (lua_Number)(int32_t)v
                                          : (lua_Number)v);
      u->pos += 4;
      return 1;
    }
    case 'l': case 'L': {
      uint64_t v;
      if (!fits(u, u->pos, 8)) return 0;
      readfield(u, u->pos, &v, 8);
      lua_pushnumber(L, it->letter == 'l' ? (lua_Number)(int64_t)v
                                          : (lua_Number)v);
      u->pos += 8;
      return 1;
    }
    default:
      return badcode(L, 2, it->letter);
  }
}


int luaI_str_unpack (lua_State *L) {
  size_t fl;
  Unpacker u;
  FormatReader fr;
  Item it;
  lua_Number start;
  int base, nvalues = 0, more = 1;
  u.L = L;
  u.data = (const unsigned char *)luaL_checklstring(L, 1, &u.len);
  fr.p = luaL_checklstring(L, 2, &fl);
  fr.end = fr.p + fl;
  start = luaL_optnumber(L, 3, 1);
  if (!(start >= 1)) start = 1;  /* never before the data (NaN too) */
  start = floor(start);
  /* a start beyond the data reads nothing and is returned as it is */
  u.pos = (start <= (lua_Number)u.len) ? (size_t)start - 1 : u.len + 1;
  u.swap = 0;
  lua_settop(L, 3);
  lua_pushnil(L);  /* room for the position */
  base = lua_gettop(L);
  while (more && nextitem(&fr, &it)) {
    size_t n;
    if (orderswap(it.letter) >= 0) {
      u.swap = orderswap(it.letter);
      continue;
    }
    if (it.letter == ' ' || it.letter == ',') continue;
    n = (it.count == 0 || it.letter == 'A') ? 1 : it.count;
    for (; n > 0; n--) {
      luaL_checkstack(L, 2, "too many values to unpack");
      if (!unpackvalue(&u, &it)) {  /* out of data: stop reading */
        more = 0;
        break;
      }
      nvalues++;
    }
  }
  lua_pushnumber(L, u.pos > u.len ? start : (lua_Number)u.pos + 1);
  lua_replace(L, base);
  return nvalues + 1;
}

/* }====================================================== */


/*
** {======================================================
** Quoting as a script literal (%Q)
** =======================================================
*/

/* the named escape of a control character, or 0 */
static int namedescape (lua_WChar c) {
  switch (c) {
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    default: return 0;
  }
}


LUALIB_API void luaI_addquotedbinary (lua_State *L, luaL_Buffer *b, int arg) {
  char hex[16];
  size_t l, i;
  if (lua_type(L, arg) == LUA_TWSTRING) {
    const lua_WChar *w = lua_tolwstring(L, arg, &l);
    luaL_addlstring(b, "L\"", 2);
    for (i = 0; i < l; i++) {
      lua_WChar c = w[i];
      if (namedescape(c)) {
        luaL_addchar(b, '\\');
        luaL_addchar(b, namedescape(c));
      }
      else if (c == '"' || c == '\\') {
        luaL_addchar(b, '\\');
        luaL_addchar(b, (char)c);
      }
      else if (c <= 0xFF && isprint((int)(c & 0xFF)))
        luaL_addchar(b, (char)c);
      else if (c <= 0xFFFF) {
        snprintf(hex, sizeof(hex), "\\x%04x", (unsigned int)c);
        luaL_addstring(b, hex);
      }
      else {
        /* a wide literal's escape takes four digits: five would read back as
           another unit followed by a digit */
        snprintf(hex, sizeof(hex), "0x%x", (unsigned int)c);
        luaL_error(L, "wide unit %s has no escape in a literal", hex);
      }
    }
  }
  else {
    const char *s = luaL_checklstring(L, arg, &l);
    luaL_addchar(b, '"');
    for (i = 0; i < l; i++) {
      unsigned char c = (unsigned char)s[i];
      if (namedescape(c)) {
        luaL_addchar(b, '\\');
        luaL_addchar(b, namedescape(c));
      }
      else if (c == '"' || c == '\\') {
        luaL_addchar(b, '\\');
        luaL_addchar(b, (char)c);
      }
      else if (isprint(c))
        luaL_addchar(b, (char)c);
      else {
        snprintf(hex, sizeof(hex), "\\x%02x", (unsigned int)c);
        luaL_addstring(b, hex);
      }
    }
  }
  luaL_addchar(b, '"');
}

/* }====================================================== */

/*
** Wide strings inside the engine: interning, table keys, order and the
** conversion between wide text and numbers.
*/

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "lua.h"

#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "lvm.h"
#include "lwstring.h"


static TString *newlwstr (lua_State *L, const lua_WChar *str, size_t l,
                          unsigned int h) {
  TString *ts;
  stringtable *tb;
  ts = cast(TString *, luaM_malloc(L, (l+1)*sizeof(lua_WChar)+sizeof(TString)));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = luaC_white(G(L));
  ts->tsv.tt = LUA_TWSTRING;
  ts->tsv.reserved = 0;
  if (l > 0)
    memcpy(ts+1, str, l*sizeof(lua_WChar));
  (cast(lua_WChar *, ts+1))[l] = 0;
  tb = &G(L)->strt;
  h = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h];
  tb->hash[h] = obj2gco(ts);
  tb->nuse++;
  if (tb->nuse > cast(lu_int32, tb->size) && tb->size <= MAX_INT/2)
    luaS_resize(L, tb->size*2);
  return ts;
}


TString *luaS_newlwstr (lua_State *L, const lua_WChar *str, size_t l) {
  GCObject *o;
  unsigned int h = cast(unsigned int, l);
  size_t step = (l>>5)+1;  /* long texts: hash a sample of the units */
  size_t l1;
  /* no text can be this long: refuse it before any size computation wraps */
  if (l >= (MAX_SIZET - sizeof(TString))/sizeof(lua_WChar))
    luaM_toobig(L);
  for (l1=l; l1>=step; l1-=step)
    h = h ^ ((h<<5)+(h>>2)+cast(unsigned int, str[l1-1]));
  for (o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL;
       o = o->gch.next) {
    TString *ts = &o->ts;
    if (o->gch.tt == LUA_TWSTRING && ts->tsv.len == l &&
        (l == 0 || memcmp(str, getwstr(ts), l*sizeof(lua_WChar)) == 0)) {
      if (isdead(G(L), o)) changewhite(o);
      return ts;
    }
  }
  return newlwstr(L, str, l, h);
}


const TValue *luaH_getwstr (Table *t, TString *key) {
  Node *n = gnode(t, lmod(key->tsv.hash, sizenode(t)));
  do {
    if (ttiswstring(gkey(n)) && rawwsvalue(gkey(n)) == key)
      return gval(n);
    n = gnext(n);
  } while (n);
  return luaO_nilobject;
}


TValue *luaH_setwstr (lua_State *L, Table *t, TString *key) {
  TValue k;
  setwsvalue(L, &k, key);
  return luaH_set(L, t, &k);
}


size_t lua_WChar_len (const lua_WChar *s) {
  const lua_WChar *p = s;
  while (*p != 0) p++;
  return cast(size_t, p - s);
}


int lua_WChar_cmp (const lua_WChar *a, const lua_WChar *b) {
  for (;; a++, b++) {
    if (*a != *b)  /* not the difference: cast to int it wraps for units
                      2^31 apart, and the order stops being total */
      return (*a < *b) ? -1 : 1;
    if (*a == 0)
      return 0;
  }
}


int l_wstrcmp (const TString *ls, const TString *rs) {
  const lua_WChar *l = getwstr(ls);
  size_t ll = ls->tsv.len;
  const lua_WChar *r = getwstr(rs);
  size_t lr = rs->tsv.len;
  for (;;) {
    int temp = lua_WChar_cmp(l, r);
    if (temp != 0) return temp;
    else {  /* equal up to a 0 unit */
      size_t len = lua_WChar_len(l);
      if (len == lr)  /* r is finished? */
        return (len == ll) ? 0 : 1;
      else if (len == ll)  /* l is finished? */
        return -1;
      len++;  /* both go on after the 0 unit */
      l += len; ll -= len; r += len; lr -= len;
    }
  }
}


/* character classes of the C library, for units that fit a byte */
static int wisdigit (lua_WChar c) { return c <= 255 && isdigit(cast_int(c)); }
static int wisxdigit (lua_WChar c) { return c <= 255 && isxdigit(cast_int(c)); }
static int wisspace (lua_WChar c) { return c <= 255 && isspace(cast_int(c)); }

static int hexvalue (lua_WChar c) {
  if (c >= '0' && c <= '9') return cast_int(c - '0');
  return tolower(cast_int(c)) - 'a' + 10;
}


int luaO_wstr2d (const lua_WChar *s, lua_Number *result) {
  const lua_WChar *p = s;
  lua_Number m = 0, frac = 0, scale = 1, base = 10, v;
  unsigned long long e = 0;
  int eneg = 0, neg = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {  /* hexadecimal */
    base = 2;
    p += 2;
    for (; wisxdigit(*p); p++)
      m = m*16 + hexvalue(*p);
    if (*p == '.') {
      p++;
      for (; wisxdigit(*p); p++) {
        scale *= 0.0625;
        frac += hexvalue(*p)*scale;
      }
      if (*p == 'p' || *p == 'P') {  /* binary exponent only after a point */
        p++;
        if (*p == '+') p++;
        else if (*p == '-') { eneg = 1; p++; }
        for (; wisdigit(*p); p++)
          e = e*10 + (*p - '0');
      }
    }
  }
  else {  /* decimal */
    neg = (*p == '-');
    if (*p == '+' || *p == '-') p++;
    for (; wisdigit(*p); p++)
      m = m*10 + (*p - '0');
    if (*p == '.') {
      p++;
      for (; wisdigit(*p); p++) {
        scale /= 10;
        frac += (*p - '0')*scale;
      }
    }
    if (*p == 'e' || *p == 'E') {
      p++;
      if (*p == '+') p++;
      else if (*p == '-') { eneg = 1; p++; }
      for (; wisdigit(*p); p++)
        e = e*10 + (*p - '0');
    }
  }
  v = m + frac;
  if (e != 0) {
    lua_Number f = pow(base, cast_num(e));
    v = eneg ? v / f : v * f;
  }
  if (neg) v = -v;
  *result = v;
  if (p == s) return 0;  /* nothing consumed */
  if (*p == 'x' || *p == 'X') return 0;
  while (wisspace(*p)) p++;  /* trailing white space is allowed */
  return *p == 0;
}


int luaV_towstring (lua_State *L, StkId obj) {
  char s[LUAI_MAXNUMBER2STR];
  lua_WChar w[LUAI_MAXNUMBER2STR];
  size_t i;
  if (!ttisnumber(obj))
    return 0;
  lua_number2str(s, nvalue(obj));
  for (i = 0; s[i] != '\0'; i++)
    w[i] = cast(unsigned char, s[i]);
  w[i] = 0;
  setwsvalue2s(L, obj, luaS_newlwstr(L, w, i));
  return 1;
}

/*
** The wstring library: the string library's operations on wide strings
** (32-bit units): positions and lengths count units, patterns are the
** string library's patterns matched on units, and results are wide strings.
** The library is also the __index of the wide-string type's metatable, so
** its functions are methods of every wide string.
*/

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wctype.h>

#include "lua.h"
#include "lauxlib.h"
#include "lualib.h"

#include "lstrext.h"


static void addunit (luaL_Buffer *b, lua_WChar c) {
  luaL_addlwstring(b, &c, 1);
}


static void pushempty (lua_State *L) {
  lua_pushlwstring(L, NULL, 0);
}


/* whether a unit is one of the ASCII characters of 'set' */
static int unitin (lua_WChar c, const char *set) {
  return c != 0 && c < 128 && strchr(set, (int)c) != NULL;
}


static int unitdigit (lua_WChar c) {
  return c < 128 && isdigit((int)c);
}


static int wstr_len (lua_State *L) {
  size_t l;
  luaL_checklwstring(L, 1, &l);
  lua_pushinteger(L, (lua_Integer)l);
  return 1;
}


static ptrdiff_t posrelat (ptrdiff_t pos, size_t len) {
  /* relative position: negative means back from the end */
  if (pos < 0) pos += (ptrdiff_t)len + 1;
  return (pos >= 0) ? pos : 0;
}


static int wstr_sub (lua_State *L) {
  size_t l;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  ptrdiff_t start = posrelat(luaL_checkinteger(L, 2), l);
  ptrdiff_t end = posrelat(luaL_optinteger(L, 3, -1), l);
  if (start < 1) start = 1;
  if (end > (ptrdiff_t)l) end = (ptrdiff_t)l;
  if (start <= end)
    lua_pushlwstring(L, s + start - 1, (size_t)(end - start + 1));
  else
    pushempty(L);
  return 1;
}


static int wstr_reverse (lua_State *L) {
  size_t l;
  luaL_Buffer b;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  luaL_wbuffinit(L, &b);
  while (l--) addunit(&b, s[l]);
  luaL_pushresult(&b);
  return 1;
}


static int wstr_lower (lua_State *L) {
  size_t l, i;
  luaL_Buffer b;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  luaL_wbuffinit(L, &b);
  for (i = 0; i < l; i++)
    addunit(&b, (lua_WChar)towlower((wint_t)s[i]));
  luaL_pushresult(&b);
  return 1;
}


static int wstr_upper (lua_State *L) {
  size_t l, i;
  luaL_Buffer b;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  luaL_wbuffinit(L, &b);
  for (i = 0; i < l; i++)
    addunit(&b, (lua_WChar)towupper((wint_t)s[i]));
  luaL_pushresult(&b);
  return 1;
}


static int wstr_rep (lua_State *L) {
  size_t l;
  luaL_Buffer b;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  int n = luaL_checkint(L, 2);
  luaL_wbuffinit(L, &b);
  if (l > 0)
    while (n-- > 0) luaL_addlwstring(&b, s, l);
  luaL_pushresult(&b);
  return 1;
}


static int wstr_byte (lua_State *L) {
  size_t l;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  ptrdiff_t posi = posrelat(luaL_optinteger(L, 2, 1), l);
  ptrdiff_t pose = posrelat(luaL_optinteger(L, 3, posi), l);
  int n, i;
  if (posi <= 0) posi = 1;
  if ((size_t)pose > l) pose = (ptrdiff_t)l;
  if (posi > pose) return 0;  /* empty interval; return no values */
  if (pose - posi >= INT32_MAX)  /* overflow? */
    return luaL_error(L, "string slice too long");
  n = (int)(pose - posi + 1);
  luaL_checkstack(L, n, "string slice too long");
  for (i = 0; i < n; i++)  /* each unit as a signed 32-bit integer */
    lua_pushinteger(L, (lua_Integer)(int32_t)s[posi + i - 1]);
  return n;
}


static int wstr_char (lua_State *L) {
  int n = lua_gettop(L);  /* number of arguments */
  int i;
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (i = 1; i <= n; i++)  /* the low 32 bits of each */
    addunit(&b, (lua_WChar)(uint64_t)luaI_numtoint64(luaL_checknumber(L, i)));
  luaL_pushresult(&b);
  return 1;
}



/*
** {======================================================
** Pattern matching on units
** =======================================================
*/


#define CAP_UNFINISHED	(-1)
#define CAP_POSITION	(-2)

typedef struct MatchState {
  const lua_WChar *src_init;  /* start of the subject */
  const lua_WChar *src_end;  /* end (the 0 unit) of the subject */
  lua_State *L;
  int level;  /* total number of captures (finished or unfinished) */
  struct {
    const lua_WChar *init;
    ptrdiff_t len;
  } capture[LUA_MAXCAPTURES];
} MatchState;


#define L_ESC		'%'
#define SPECIALS	"^$*+?.([%-"


static int check_capture (MatchState *ms, lua_WChar c) {
  int l = (int)c - '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}


static int capture_to_close (MatchState *ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == CAP_UNFINISHED) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}


static const lua_WChar *classend (MatchState *ms, const lua_WChar *p) {
  switch (*p++) {
    case L_ESC: {
      if (*p == 0)
        luaL_error(ms->L, "malformed pattern (ends with " LUA_QL("%%") ")");
      return p + 1;
    }
    case '[': {
      if (*p == '^') p++;
      do {  /* look for a `]' */
        if (*p == 0)
          luaL_error(ms->L, "malformed pattern (missing " LUA_QL("]") ")");
        if (*(p++) == L_ESC && *p != 0)
          p++;  /* skip escapes (e.g. `%]') */
      } while (*p != ']');
      return p + 1;
    }
    default: {
      return p;
    }
  }
}


/* character classes: below 128 the C library's table, above it the wide
   classification of the current locale; digits only below 256 */
static int match_class (lua_WChar c, lua_WChar cl) {
  int res;
  int ascii = c < 128;
  switch (cl < 128 ? tolower((int)cl) : 0) {
    case 'a': res = ascii ? isalpha((int)c) : iswalpha((wint_t)c); break;
    case 'c': res = ascii ? iscntrl((int)c) : iswcntrl((wint_t)c); break;
    case 'd': res = c < 256 && isdigit((int)c); break;
    case 'l': res = ascii ? islower((int)c) : iswlower((wint_t)c); break;
    case 'p': res = ascii ? ispunct((int)c) : iswpunct((wint_t)c); break;
    case 's': res = ascii ? isspace((int)c) : iswspace((wint_t)c); break;
    case 'u': res = ascii ? isupper((int)c) : iswupper((wint_t)c); break;
    case 'w': res = ascii ? isalnum((int)c) : iswalnum((wint_t)c); break;
    case 'x': res = c < 256 && isxdigit((int)c); break;
    case 'z': res = (c == 0); break;
    default: return (cl == c);
  }
  return islower((int)cl) ? res : !res;
}


static int matchbracketclass (lua_WChar c, const lua_WChar *p,
                              const lua_WChar *ec) {
  int sig = 1;
  if (*(p + 1) == '^') {
    sig = 0;
    p++;  /* skip the `^' */
  }
  while (++p < ec) {
    if (*p == L_ESC) {
      p++;
      if (match_class(c, *p))
        return sig;
    }
    else if ((*(p + 1) == '-') && (p + 2 < ec)) {
      p += 2;
      if (*(p - 2) <= c && c <= *p)
        return sig;
    }
    else if (*p == c) return sig;
  }
  return !sig;
}


static int singlematch (lua_WChar c, const lua_WChar *p,
                        const lua_WChar *ep) {
  switch (*p) {
    case '.': return 1;  /* matches any unit */
    case L_ESC: return match_class(c, *(p + 1));
    case '[': return matchbracketclass(c, p, ep - 1);
    default:  return (*p == c);
  }
}


static const lua_WChar *match (MatchState *ms, const lua_WChar *s,
                               const lua_WChar *p);


static const lua_WChar *matchbalance (MatchState *ms, const lua_WChar *s,
                                      const lua_WChar *p) {
  if (*p == 0 || *(p + 1) == 0)
    luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return NULL;
  else {
    lua_WChar b = *p;
    lua_WChar e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
      if (*s == e) {
        if (--cont == 0) return s + 1;
      }
      else if (*s == b) cont++;
    }
  }
  return NULL;  /* string ends out of balance */
}


static const lua_WChar *max_expand (MatchState *ms, const lua_WChar *s,
                                    const lua_WChar *p, const lua_WChar *ep) {
  ptrdiff_t i = 0;  /* counts maximum expand for item */
  while ((s + i) < ms->src_end && singlematch(*(s + i), p, ep))
    i++;
  /* keeps trying to match with the maximum repetitions */
  while (i >= 0) {
    const lua_WChar *res = match(ms, (s + i), ep + 1);
    if (res) return res;
    i--;  /* else didn't match; reduce 1 repetition to try again */
  }
  return NULL;
}


static const lua_WChar *min_expand (MatchState *ms, const lua_WChar *s,
                                    const lua_WChar *p, const lua_WChar *ep) {
  for (;;) {
    const lua_WChar *res = match(ms, s, ep + 1);
    if (res != NULL)
      return res;
    else if (s < ms->src_end && singlematch(*s, p, ep))
      s++;  /* try with one more repetition */
    else return NULL;
  }
}


static const lua_WChar *start_capture (MatchState *ms, const lua_WChar *s,
                                       const lua_WChar *p, int what) {
  const lua_WChar *res;
  int level = ms->level;
  if (level >= LUA_MAXCAPTURES) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  if ((res = match(ms, s, p)) == NULL)  /* match failed? */
    ms->level--;  /* undo capture */
  return res;
}


static const lua_WChar *end_capture (MatchState *ms, const lua_WChar *s,
                                     const lua_WChar *p) {
  int l = capture_to_close(ms);
  const lua_WChar *res;
  ms->capture[l].len = s - ms->capture[l].init;  /* close capture */
  if ((res = match(ms, s, p)) == NULL)  /* match failed? */
    ms->capture[l].len = CAP_UNFINISHED;  /* undo capture */
  return res;
}


static const lua_WChar *match_capture (MatchState *ms, const lua_WChar *s,
                                       lua_WChar c) {
  size_t len;
  int l = check_capture(ms, c);
  len = (size_t)ms->capture[l].len;
  if ((size_t)(ms->src_end - s) >= len &&
      memcmp(ms->capture[l].init, s, len * sizeof(lua_WChar)) == 0)
    return s + len;
  else return NULL;
}


static const lua_WChar *match (MatchState *ms, const lua_WChar *s,
                               const lua_WChar *p) {
  init: /* using goto's to optimize tail recursion */
  switch (*p) {
    case '(': {  /* start capture */
      if (*(p + 1) == ')')  /* position capture? */
        return start_capture(ms, s, p + 2, CAP_POSITION);
      else
        return start_capture(ms, s, p + 1, CAP_UNFINISHED);
    }
    case ')': {  /* end capture */
      return end_capture(ms, s, p + 1);
    }
    case L_ESC: {
      switch (*(p + 1)) {
        case 'b': {  /* balanced string? */
          s = matchbalance(ms, s, p + 2);
          if (s == NULL) return NULL;
          p += 4; goto init;  /* else return match(ms, s, p+4); */
        }
        case 'f': {  /* frontier? */
          const lua_WChar *ep;
          lua_WChar previous;
          p += 2;
          if (*p != '[')
            luaL_error(ms->L, "missing " LUA_QL("[") " after "
                              LUA_QL("%%f") " in pattern");
          ep = classend(ms, p);  /* points to what is next */
          previous = (s == ms->src_init) ? 0 : *(s - 1);
          if (matchbracketclass(previous, p, ep - 1) ||
              !matchbracketclass(*s, p, ep - 1)) return NULL;
          p = ep; goto init;  /* else return match(ms, s, ep); */
        }
        default: {
          if (unitdigit(*(p + 1))) {  /* capture results (%0-%9)? */
            s = match_capture(ms, s, *(p + 1));
            if (s == NULL) return NULL;
            p += 2; goto init;  /* else return match(ms, s, p+2) */
          }
          goto dflt;  /* case default */
        }
      }
    }
    case 0: {  /* end of pattern */
      return s;  /* match succeeded */
    }
    case '$': {
      if (*(p + 1) == 0)  /* is the `$' the last unit in the pattern? */
        return (s == ms->src_end) ? s : NULL;  /* check end of string */
      else goto dflt;
    }
    default: dflt: {  /* it is a pattern item */
      const lua_WChar *ep = classend(ms, p);  /* points to what is next */
      int m = s < ms->src_end && singlematch(*s, p, ep);
      switch (*ep) {
        case '?': {  /* optional */
          const lua_WChar *res;
          if (m && ((res = match(ms, s + 1, ep + 1)) != NULL))
            return res;
          p = ep + 1; goto init;  /* else return match(ms, s, ep+1); */
        }
        case '*': {  /* 0 or more repetitions */
          return max_expand(ms, s, p, ep);
        }
        case '+': {  /* 1 or more repetitions */
          return (m ? max_expand(ms, s + 1, p, ep) : NULL);
        }
        case '-': {  /* 0 or more repetitions (minimum) */
          return min_expand(ms, s, p, ep);
        }
        default: {
          if (!m) return NULL;
          s++; p = ep; goto init;  /* else return match(ms, s+1, ep); */
        }
      }
    }
  }
}


static const lua_WChar *lmemfind (const lua_WChar *s1, size_t l1,
                                  const lua_WChar *s2, size_t l2) {
  if (l2 == 0) return s1;  /* empty strings are everywhere */
  else if (l2 > l1) return NULL;  /* avoids a negative `l1' */
  else {
    size_t i;
    for (i = 0; i + l2 <= l1; i++)
      if (s1[i] == s2[0] &&
          memcmp(s1 + i + 1, s2 + 1, (l2 - 1) * sizeof(lua_WChar)) == 0)
        return s1 + i;
    return NULL;  /* not found */
  }
}


static void push_onecapture (MatchState *ms, int i, const lua_WChar *s,
                             const lua_WChar *e) {
  if (i >= ms->level) {
    if (i == 0)  /* ms->level == 0, too */
      lua_pushlwstring(ms->L, s, (size_t)(e - s));  /* add whole match */
    else
      luaL_error(ms->L, "invalid capture index");
  }
  else {
    ptrdiff_t l = ms->capture[i].len;
    if (l == CAP_UNFINISHED) luaL_error(ms->L, "unfinished capture");
    if (l == CAP_POSITION)
      lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
    else
      lua_pushlwstring(ms->L, ms->capture[i].init, (size_t)l);
  }
}


static int push_captures (MatchState *ms, const lua_WChar *s,
                          const lua_WChar *e) {
  int i;
  int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, nlevels, "too many captures");
  for (i = 0; i < nlevels; i++)
    push_onecapture(ms, i, s, e);
  return nlevels;  /* number of values pushed */
}


/* whether the pattern, up to its first 0 unit, holds a special character */
static int hasspecials (const lua_WChar *p) {
  for (; *p != 0; p++)
    if (unitin(*p, SPECIALS)) return 1;
  return 0;
}


static int wstr_find_aux (lua_State *L, int find) {
  size_t l1, l2;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l1);
  const lua_WChar *p = luaL_checklwstring(L, 2, &l2);
  ptrdiff_t init = posrelat(luaL_optinteger(L, 3, 1), l1) - 1;
  if (init < 0) init = 0;
  else if ((size_t)(init) > l1) init = (ptrdiff_t)l1;
  if (find && (lua_toboolean(L, 4) ||  /* explicit request? */
      !hasspecials(p))) {  /* or no special characters? */
    /* do a plain search */
    const lua_WChar *s2 = lmemfind(s + init, l1 - (size_t)init, p, l2);
    if (s2) {
      lua_pushinteger(L, s2 - s + 1);
      lua_pushinteger(L, (lua_Integer)(s2 - s + (ptrdiff_t)l2));
      return 2;
    }
  }
  else {
    MatchState ms;
    int anchor = (*p == '^') ? (p++, 1) : 0;
    const lua_WChar *s1 = s + init;
    ms.L = L;
    ms.src_init = s;
    ms.src_end = s + l1;
    do {
      const lua_WChar *res;
      ms.level = 0;
      if ((res = match(&ms, s1, p)) != NULL) {
        if (find) {
          lua_pushinteger(L, s1 - s + 1);  /* start */
          lua_pushinteger(L, res - s);   /* end */
          return push_captures(&ms, NULL, 0) + 2;
        }
        else
          return push_captures(&ms, s1, res);
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);  /* not found */
  return 1;
}


static int wstr_find (lua_State *L) {
  return wstr_find_aux(L, 1);
}


static int wstr_match (lua_State *L) {
  return wstr_find_aux(L, 0);
}


static int gmatch_aux (lua_State *L) {
  MatchState ms;
  size_t ls;
  const lua_WChar *s = lua_tolwstring(L, lua_upvalueindex(1), &ls);
  const lua_WChar *p = lua_tolwstring(L, lua_upvalueindex(2), NULL);
  const lua_WChar *src;
  ms.L = L;
  ms.src_init = s;
  ms.src_end = s + ls;
  for (src = s + (size_t)lua_tointeger(L, lua_upvalueindex(3));
       src <= ms.src_end;
       src++) {
    const lua_WChar *e;
    ms.level = 0;
    if ((e = match(&ms, src, p)) != NULL) {
      lua_Integer newstart = e - s;
      if (e == src) newstart++;  /* empty match? go at least one position */
      lua_pushinteger(L, newstart);
      lua_replace(L, lua_upvalueindex(3));
      return push_captures(&ms, src, e);
    }
  }
  return 0;  /* not found */
}


static int wgmatch (lua_State *L) {
  luaL_checklwstring(L, 1, NULL);
  luaL_checklwstring(L, 2, NULL);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, gmatch_aux, 3);
  return 1;
}


/* replacement text (argument 3, a wide string by now) for one match */
static void add_s (MatchState *ms, luaL_Buffer *b, const lua_WChar *s,
                   const lua_WChar *e) {
  size_t l, i;
  const lua_WChar *news = lua_tolwstring(ms->L, 3, &l);
  for (i = 0; i < l; i++) {
    if (news[i] != L_ESC)
      addunit(b, news[i]);
    else {
      i++;  /* skip ESC */
      if (!unitdigit(news[i]))  /* a '%' at the end gives the 0 unit */
        addunit(b, news[i]);
      else if (news[i] == '0')
        luaL_addlwstring(b, s, (size_t)(e - s));
      else {
        push_onecapture(ms, (int)news[i] - '1', s, e);
        luaL_addvalue(b);  /* a capture, or a position as wide text */
      }
    }
  }
}


static void add_value (MatchState *ms, luaL_Buffer *b, const lua_WChar *s,
                       const lua_WChar *e) {
  lua_State *L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TFUNCTION: {
      int n;
      lua_pushvalue(L, 3);
      n = push_captures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE: {
      push_onecapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    }
    default: {  /* replacement text */
      add_s(ms, b, s, e);
      return;
    }
  }
  if (!lua_toboolean(L, -1)) {  /* nil or false? */
    lua_pop(L, 1);
    lua_pushlwstring(L, s, (size_t)(e - s));  /* keep original text */
  }
  else if (lua_type(L, -1) != LUA_TWSTRING && lua_type(L, -1) != LUA_TNUMBER)
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(b);  /* add result to accumulator */
}


/* pushes a narrow string widened byte by byte */
static void pushwidened (lua_State *L, const char *s, size_t l) {
  luaL_Buffer b;
  size_t i;
  luaL_wbuffinit(L, &b);
  for (i = 0; i < l; i++) addunit(&b, (unsigned char)s[i]);
  luaL_pushresult(&b);
}


static int wstr_gsub (lua_State *L) {
  size_t srcl;
  const lua_WChar *src = luaL_checklwstring(L, 1, &srcl);
  const lua_WChar *p = luaL_checklwstring(L, 2, NULL);
  int tr = lua_type(L, 3);
  int max_s = luaL_optint(L, 4, (int)srcl + 1);
  int anchor = (*p == '^') ? (p++, 1) : 0;
  int n = 0;
  MatchState ms;
  luaL_Buffer b;
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING ||
                   tr == LUA_TWSTRING || tr == LUA_TFUNCTION ||
                   tr == LUA_TTABLE, 3,
                "string/wstring/function/table expected");
  if (tr == LUA_TSTRING) {  /* replacement text made wide */
    size_t l;
    const char *r = lua_tolstring(L, 3, &l);
    pushwidened(L, r, l);
    lua_replace(L, 3);
  }
  else if (tr == LUA_TNUMBER)
    lua_tolwstring(L, 3, NULL);  /* the number's wide text, in place */
  lua_settop(L, 4);
  luaL_wbuffinit(L, &b);
  ms.L = L;
  ms.src_init = src;
  ms.src_end = src + srcl;
  while (n < max_s) {
    const lua_WChar *e;
    ms.level = 0;
    e = match(&ms, src, p);
    if (e) {
      n++;
      add_value(&ms, &b, src, e);
    }
    if (e && e > src) /* non empty match? */
      src = e;  /* skip it */
    else if (src < ms.src_end)
      addunit(&b, *src++);
    else break;
    if (anchor) break;
  }
  luaL_addlwstring(&b, src, (size_t)(ms.src_end - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);  /* number of substitutions */
  return 2;
}

/* }====================================================== */


/*
** {======================================================
** Wide format
** =======================================================
*/

/* maximum size of each formatted number (> len(format('%99.99f', -1e308))) */
#define MAX_ITEM	512
/* valid flags in a format directive */
#define FLAGS	"-+ #0"
/* maximum size of each format directive (such as '%-099.99ld') */
#define MAX_FORMAT	(sizeof(FLAGS) + sizeof(LUA_INTFRMLEN) + 10)


/* appends the narrow text of an item, each byte one unit */
static void addwidened (luaL_Buffer *b, const char *s, int n) {
  int i;
  if (n < 0) return;  /* the C library failed: nothing */
  if (n >= MAX_ITEM) n = MAX_ITEM - 1;
  for (i = 0; i < n; i++) addunit(b, (unsigned char)s[i]);
}


/* reads a directive after '%' into narrow text; returns the position of
   its conversion letter */
static const lua_WChar *scanformat (lua_State *L, const lua_WChar *strfrmt,
                                    char *form) {
  const lua_WChar *p = strfrmt;
  const lua_WChar *q;
  while (unitin(*p, FLAGS)) p++;  /* skip flags */
  if ((size_t)(p - strfrmt) >= sizeof(FLAGS))
    luaL_error(L, "invalid format (repeated flags)");
  if (unitdigit(*p)) p++;  /* skip width */
  if (unitdigit(*p)) p++;  /* (2 digits at most) */
  if (*p == '.') {
    p++;
    if (unitdigit(*p)) p++;  /* skip precision */
    if (unitdigit(*p)) p++;  /* (2 digits at most) */
  }
  if (unitdigit(*p))
    luaL_error(L, "invalid format (width or precision too long)");
  *(form++) = '%';
  for (q = strfrmt; q <= p; q++)  /* flags, width, precision, letter */
    *(form++) = (char)*q;
  *form = '\0';
  return p;
}


/* inserts the integer length modifier before the conversion letter */
static void addintlen (char *form) {
  size_t l = strlen(form);
  char spec = form[l - 1];
  strcpy(form + l - 1, LUA_INTFRMLEN);
  form[l + sizeof(LUA_INTFRMLEN) - 2] = spec;
  form[l + sizeof(LUA_INTFRMLEN) - 1] = '\0';
}


/* %s on units: the width and precision of a narrow directive applied to
   unit counts */
static void addpadded (luaL_Buffer *b, const char *form, const lua_WChar *s,
                       size_t l) {
  const char *f = form + 1;
  int left = 0;
  size_t width = 0, pad;
  for (; *f != '\0' && strchr(FLAGS, *f) != NULL; f++)
    if (*f == '-') left = 1;
  while (isdigit((unsigned char)*f)) width = width * 10 + (size_t)(*f++ - '0');
  if (*f == '.') {
    size_t precision = 0;
    f++;
    while (isdigit((unsigned char)*f))
      precision = precision * 10 + (size_t)(*f++ - '0');
    if (l > precision) l = precision;
  }
  pad = (width > l) ? width - l : 0;
  if (!left)
    while (pad > 0) { addunit(b, ' '); pad--; }
  luaL_addlwstring(b, s, l);
  while (pad > 0) { addunit(b, ' '); pad--; }
}


/* %q on units */
static void addquoted (lua_State *L, luaL_Buffer *b, int arg) {
  size_t l, i;
  const lua_WChar *s = luaL_checklwstring(L, arg, &l);
  addunit(b, '"');
  for (i = 0; i < l; i++) {
    switch (s[i]) {
      case '"': case '\\': case '\n': {
        addunit(b, '\\');
        addunit(b, s[i]);
        break;
      }
      case '\r': {
        addunit(b, '\\');
        addunit(b, 'r');
        break;
      }
      case 0: {
        static const lua_WChar zero[4] = {'\\', '0', '0', '0'};
        luaL_addlwstring(b, zero, 4);
        break;
      }
      default: {
        addunit(b, s[i]);
        break;
      }
    }
  }
  addunit(b, '"');
}


/* %b followed by a letter: the raw bits of the value as units */
static void addraw (lua_State *L, luaL_Buffer *b, int arg, lua_WChar kind) {
  static const lua_WChar zeros[6] = {0, 0, 0, 0, 0, 0};
  switch (kind) {
    case 'b': {
      int64_t v = luaI_numtoint64(luaL_checknumber(L, arg));
      addunit(b, (lua_WChar)((uint64_t)v & 0xFFu));
      break;
    }
    case 'w': {
      int64_t v = luaI_numtoint64(luaL_checknumber(L, arg));
      addunit(b, (lua_WChar)((uint64_t)v & 0xFFFFu));
      luaL_addlwstring(b, zeros, 1);
      break;
    }
    case 'd': {
      int64_t v = luaI_numtoint64(luaL_checknumber(L, arg));
      addunit(b, (lua_WChar)((uint64_t)v & 0xFFFFFFFFu));
      luaL_addlwstring(b, zeros, 3);
      break;
    }
    case 'f': {
      float v = (float)luaL_checknumber(L, arg);
      lua_WChar u;
      memcpy(&u, &v, sizeof(u));
      addunit(b, u);
      luaL_addlwstring(b, zeros, 3);
      break;
    }
    case 'F': {
      double v = (double)luaL_checknumber(L, arg);
      uint64_t bits;
      memcpy(&bits, &v, sizeof(bits));
      addunit(b, (lua_WChar)(bits & 0xFFFFFFFFu));  /* low half first */
      addunit(b, (lua_WChar)(bits >> 32));
      luaL_addlwstring(b, zeros, 6);
      break;
    }
    default: break;  /* nothing */
  }
}


static int wstr_format (lua_State *L) {
  int top = lua_gettop(L);
  int arg = 1;
  size_t sfl;
  const lua_WChar *strfrmt = luaL_checklwstring(L, arg, &sfl);
  const lua_WChar *strfrmt_end = strfrmt + sfl;
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  while (strfrmt < strfrmt_end) {
    if (*strfrmt != L_ESC)
      addunit(&b, *strfrmt++);
    else if (*++strfrmt == L_ESC)
      addunit(&b, *strfrmt++);  /* %% */
    else {  /* format item */
      char form[MAX_FORMAT];  /* the directive as narrow text */
      char buff[MAX_ITEM];  /* a formatted number */
      if (unitdigit(strfrmt[0]) && strfrmt[1] == '$')
        return luaL_error(L, "obsolete `format' option (d$)");
      if (++arg > top)
        luaL_argerror(L, arg, "no value");
      strfrmt = scanformat(L, strfrmt, form);
      switch (*strfrmt++) {
        case 'c': {
          int64_t v = luaI_numtoint64(luaL_checknumber(L, arg));
          addwidened(&b, buff, snprintf(buff, sizeof(buff), form,
                                        (int)((uint64_t)v & 0xFFu)));
          break;
        }
        case 'd': case 'i': {
          addintlen(form);
          addwidened(&b, buff, snprintf(buff, sizeof(buff), form,
              (LUA_INTFRM_T)luaI_numtoint64(luaL_checknumber(L, arg))));
          break;
        }
        case 'o': case 'u': case 'x': case 'X': {  /* the low 32 bits */
          uint64_t v = luaI_numtouint64(luaL_checknumber(L, arg));
          addwidened(&b, buff, snprintf(buff, sizeof(buff), form,
                                        (unsigned int)(v & 0xFFFFFFFFu)));
          break;
        }
        case 'e': case 'E': case 'f':
        case 'g': case 'G': {
          addwidened(&b, buff, snprintf(buff, sizeof(buff), form,
                                        (double)luaL_checknumber(L, arg)));
          break;
        }
        case 'q': {
          addquoted(L, &b, arg);
          break;
        }
        case 's': {
          size_t l;
          const lua_WChar *s = luaL_checklwstring(L, arg, &l);
          if (!strchr(form, '.') && l >= 100)
            luaL_addlwstring(&b, s, l);  /* too long to pad: whole */
          else
            addpadded(&b, form, s, l);
          break;
        }
        case 'b': {  /* raw bits; the next letter says which */
          lua_WChar kind = *strfrmt;
          if (strfrmt < strfrmt_end) strfrmt++;
          addraw(L, &b, arg, kind);
          break;
        }
        default: {
          lua_WChar c = *(strfrmt - 1);
          return luaL_error(L, "invalid option " LUA_QL("%%%c") " to "
                            LUA_QL("format"),
                            (c > 0 && c < 128) ? (int)c : '?');
        }
      }
    }
  }
  luaL_pushresult(&b);
  return 1;
}

/* }====================================================== */


static int hexvalue (lua_WChar c) {
  c = (lua_WChar)tolower((int)c);
  return isdigit((int)c) ? (int)c - '0' : (int)c - 'a' + 10;
}


static int unithex (lua_WChar c) {
  return c < 128 && isxdigit((int)c);
}


/* decodes the backslash escapes of wide text; the second argument, when not
   0, lets hexadecimal escapes take four digits instead of two */
static int wstr_lualex (lua_State *L) {
  size_t l, i = 0;
  const lua_WChar *s = luaL_checklwstring(L, 1, &l);
  size_t hexdigits = luaL_optinteger(L, 2, 0) != 0 ? 4 : 2;
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  while (i < l) {
    lua_WChar c = s[i++];
    if (c != '\\') {
      addunit(&b, c);
      continue;
    }
    if (i >= l) {  /* a backslash at the end */
      addunit(&b, 0);
      break;
    }
    c = s[i++];
    switch (c) {
      case 'a': addunit(&b, 7); break;
      case 'b': addunit(&b, 8); break;
      case 'f': addunit(&b, 12); break;
      case 'n': addunit(&b, 10); break;
      case 'r': addunit(&b, 13); break;
      case 't': addunit(&b, 9); break;
      case 'v': addunit(&b, 11); break;
      case 'x': {
        if (i < l && unithex(s[i])) {
          lua_WChar v = 0;
          size_t n;
          for (n = 0; n < hexdigits && i < l && unithex(s[i]); n++)
            v = v * 16 + (lua_WChar)hexvalue(s[i++]);
          addunit(&b, v);
        }
        else
          addunit(&b, 'x');
        break;
      }
      default: {
        if (unitdigit(c)) {  /* one to three decimal digits */
          lua_WChar v = c - '0';
          size_t n;
          for (n = 1; n < 3 && i < l && unitdigit(s[i]); n++)
            v = v * 10 + (s[i++] - '0');
          addunit(&b, v);
        }
        else
          addunit(&b, c);
        break;
      }
    }
  }
  luaL_pushresult(&b);
  return 1;
}


static const luaL_Reg wstrlib[] = {
  {"byte", wstr_byte},
  {"char", wstr_char},
  {"find", wstr_find},
  {"format", wstr_format},
  {"gfind", wgmatch},
  {"wgmatch", wgmatch},
  {"gsub", wstr_gsub},
  {"len", wstr_len},
  {"lower", wstr_lower},
  {"wmatch", wstr_match},
  {"rep", wstr_rep},
  {"reverse", wstr_reverse},
  {"sub", wstr_sub},
  {"upper", wstr_upper},
  {"lualex", wstr_lualex},
  {NULL, NULL}
};


/* the wide-string type's metatable: {__index = the library} */
static void createmetatable (lua_State *L) {
  lua_createtable(L, 0, 1);
  pushempty(L);  /* any wide string */
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);  /* set the wide-string metatable */
  lua_pop(L, 1);
  lua_pushvalue(L, -2);  /* the library... */
  lua_setfield(L, -2, "__index");  /* ...is the __index metamethod */
  lua_pop(L, 1);
}


LUALIB_API int luaopen_wstring (lua_State *L) {
  luaL_register(L, LUA_WSTRLIBNAME, wstrlib);
  lua_getfield(L, -1, "wgmatch");
  lua_setfield(L, -2, "gfind");  /* one function under both names */
  createmetatable(L);
  return 1;
}

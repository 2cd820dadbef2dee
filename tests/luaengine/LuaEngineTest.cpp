// The script engine: the wide-string value type and wide source text, checked through the C
// interface and through script text, and the stock behaviour that must stay unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

// Engine internals, for what the C interface does not reach yet.
#include "lgc.h"
#include "llex.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"
#include "lwstring.h"
#include "EngineTestSupport.h"

// Token codes: 22 reserved words from 257 ("continue" third), then the other tokens.
static_assert(TK_AND == 257 && TK_BREAK == 258 && TK_CONTINUE == 259 && TK_DO == 260);
static_assert(TK_WHILE == 278 && NUM_RESERVED == 22 && TK_CONCAT == 279 && TK_NE == 284);
static_assert(TK_NUMBER == 285 && TK_STRING == 287 && TK_WSTRING == 288 && TK_SHL == 289);
static_assert(TK_SHR == 290 && TK_XOR == 291 && TK_EOS == 292);
// Tags: the wide string after thread; the internal tags one higher than stock.
static_assert(LUA_TWSTRING == 9 && LUA_TPROTO == 10 && LUA_TUPVAL == 11 && NUM_TAGS == 10);
static_assert(sizeof(lua_WChar) == 4 && static_cast<lua_WChar>(-1) > 0);


TEST(LuaEngineWide, ScriptExpressionsGiveTheirValues) {
  // Each chunk must return true.
  const char* cases[] = {
      "return type(L'x') == 'wstring' and type(L\"\") == 'wstring'",
      "return #L\"a\\0b\" == 3 and #L\"\" == 0",
      "return L\"a\" ~= \"a\" and not rawequal(L'a', 'a') and L'a' == L'a'",
      "return L\"10\" + 1 == 11 and L\"1 \" + 0 == 1 and L\"0x1A\" + 0 == 26",
      "return L\"0x1.8p1\" + 0 == 3 and L'1e2' * 1 == 100 and L'-2.5' + 0 == -2.5",
      "return 1 / tonumber(L\"-\") == -math.huge and 1 / (L'-' * 1) < 0 and L'+' + 0 == 0 and L'0x' + 0 == 0",
      "return tonumber(L'12') == 12 and tonumber(L' 12') == nil and tonumber(L'\\t') == nil",
      "local s = 0; for i = L'1', L'3' do s = s + i end; return s == 6",
      "return L\"a\" < L\"b\" and L\"a\" < L\"a\\0\" and L'b' > L'a' and L'a' <= L'a'",
      "return not (L'a\\0b' < L'a\\0a') and L'a\\0a' < L'a\\0b' and L'\\x100' > L'\\xFF'",
      "return L\"a\" .. 1 == L\"a1\" and 1 .. L'x' == L'1x' and L'' .. 2.5 == L'2.5'",
      "return 1 .. 2 == '12' and type(1 .. 2) == 'string'",
      "return L'a' .. L'' == L'a' and L'' .. L'' == L'' and L'a' .. L'b' .. 3 .. L'c' == L'ab3c'",
      "return \"\\x41\" == \"A\" and \"\\x263A\" == \"&3A\" and \"\\xZ\" == \"\\0\"",
      "return #L\"\\x263A\" == 1 and L'\\x263a' == L'\\x263A' and #L'\\x12345' == 2",
      "return 0xFFFFFFFF == -1 and 0x80000000 == -2147483648 and 0x7fffffff == 2147483647",
      "return 0x10 == 16 and 0xa == 10 and 0X123456789 == 4886718345 and 1e2 == 100",
      "local L = function(s) return 'called ' .. s end; return L 'x' == 'called x'",
      "local function f(s) return s end; return f L'w' == L'w' and type(f L'w') == 'wstring'",
      "return L'k' == L\"k\" and ({[L'k'] = 1})[L'k'] == 1",
  };
  for (const char* chunk : cases) {
    State s;
    ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
    EXPECT_TRUE(lua_toboolean(s.L, -1)) << chunk;
  }
}

TEST(LuaEngineWide, ScriptErrorsHaveTheirMessages) {
  const struct {
    const char* chunk;
    const char* message;  // contained in the error text
  } cases[] = {
      {"return L\" 1\" + 0", "attempt to perform arithmetic on a wstring value"},
      {"return L\"0x1p4\" + 0", "attempt to perform arithmetic on a wstring value"},
      {"return L\"1x\" + 0", "attempt to perform arithmetic on a wstring value"},
      {"return L'' + 0", "attempt to perform arithmetic on a wstring value"},
      {"return L\"a\" < \"b\"", "attempt to compare wstring with string"},
      {"return \"b\" <= L\"a\"", "attempt to compare string with wstring"},
      {"return L'a' < 1", "attempt to compare wstring with number"},
      // the last string operand decides the kind of the run; the operand of the other kind is named
      {"return L\"a\" .. \"b\"", "attempt to concatenate a wstring value"},
      {"return \"b\" .. L\"a\"", "attempt to concatenate a string value"},
      {"local s = 'b'; return s .. L'a'", "attempt to concatenate local 's' (a string value)"},
      {"local w = L'a'; return w .. 'b'", "attempt to concatenate local 'w' (a wstring value)"},
      {"return L'a' .. {}", "attempt to concatenate a table value"},
      {"return 'a' .. 1 .. L'b' .. 2", "attempt to concatenate a string value"},
      {"return L'\\256'", "escape sequence too large"},
      {"return L'ab\n'", "unfinished string near '''"},
      {"return L\"ab", "unfinished string near '<eof>'"},
      {"return 0x123456789", "'<eof>' expected near '9'"},
      {"x = 0x123456789", "unexpected symbol near '9'"},
      {"return 1 L'x'", "'<eof>' expected near '<wstring>'"},
      {"local continue = 1", "expected near 'continue'"},
  };
  for (const auto& c : cases) {
    State s;
    std::string err = RunChunk(s.L, c.chunk);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.chunk << " -> " << err;
  }
}

TEST(LuaEngineWide, ConcatenationOfMixedRunsGoesToTheMetamethod) {
  State s;
  ASSERT_EQ(RunChunk(s.L, "debug.setmetatable(L'', {__concat = function(a, b)\n"
                     "  return type(a) .. '+' .. type(b) end})\n"
                     "return L'a' .. 'b', 'b' .. L'a', L'x' .. 5"),
            "");
  EXPECT_STREQ(lua_tostring(s.L, -3), "wstring+string");
  EXPECT_STREQ(lua_tostring(s.L, -2), "string+wstring");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{'x', '5'}));
  // The wide-string metatable is the type's: methods through __index work like strings'.
  ASSERT_EQ(RunChunk(s.L, "debug.setmetatable(L'', {__index = {len = function(w) return #w end}})\n"
                     "return (L'abc'):len()"),
            "");
  EXPECT_EQ(lua_tonumber(s.L, -1), 3);
}

TEST(LuaEngineWide, WideKeysAreSeparateFromNarrowKeys) {
  State s;
  ASSERT_EQ(RunChunk(s.L, "local t = {}\n"
                     "t[L'k'] = 1; t[L'k'] = 2; t['k'] = 3\n"
                     "local n, wide = 0, 0\n"
                     "for k, v in pairs(t) do n = n + 1; if type(k) == 'wstring' then wide = v end end\n"
                     "local w = setmetatable({}, {__mode = 'k'}); w[L'x' .. 1] = true; collectgarbage()\n"
                     "return n, wide, t[L'k'], t.k, rawget(t, L'k'), w[L'x1']"),
            "");
  EXPECT_EQ(lua_tonumber(s.L, -6), 2);
  EXPECT_EQ(lua_tonumber(s.L, -5), 2);
  EXPECT_EQ(lua_tonumber(s.L, -4), 2);
  EXPECT_EQ(lua_tonumber(s.L, -3), 3);
  EXPECT_EQ(lua_tonumber(s.L, -2), 2);
  EXPECT_TRUE(lua_toboolean(s.L, -1));  // wide keys are values, never weak
}

TEST(LuaEngineWide, CInterfaceSeesTheNewType) {
  State s;
  lua_State* L = s.L;
  EXPECT_STREQ(lua_typename(L, LUA_TWSTRING), "wstring");
  EXPECT_STREQ(lua_typename(L, LUA_TTHREAD), "thread");
  EXPECT_STREQ(luaT_typenames[LUA_TPROTO], "proto");
  EXPECT_STREQ(luaT_typenames[LUA_TUPVAL], "upval");
  EXPECT_STREQ(luaX_tokens[TK_WSTRING - FIRST_RESERVED], "<wstring>");
  EXPECT_STREQ(luaX_tokens[TK_EOS - FIRST_RESERVED], "<eof>");
  ASSERT_EQ(RunChunk(L, "return L'a\\0b', L'12', L'a', 'a'"), "");
  EXPECT_EQ(lua_type(L, -4), LUA_TWSTRING);
  EXPECT_EQ(lua_objlen(L, -4), 3u);
  EXPECT_FALSE(lua_isstring(L, -4));
  EXPECT_EQ(lua_tolstring(L, -4, nullptr), nullptr);
  EXPECT_TRUE(lua_isnumber(L, -3));
  EXPECT_EQ(lua_tonumber(L, -3), 12);
  EXPECT_EQ(lua_type(L, -3), LUA_TWSTRING);  // reading a number leaves the value as it was
  EXPECT_FALSE(lua_rawequal(L, -2, -1));
  EXPECT_FALSE(lua_equal(L, -2, -1));
  lua_pushvalue(L, -2);
  EXPECT_TRUE(lua_rawequal(L, -3, -1));
  lua_pop(L, 1);
  // lua_lessthan raises on a mixed pair
  lua_pushcfunction(L, [](lua_State* L) { return lua_lessthan(L, 1, 2); });
  lua_pushvalue(L, -3);
  lua_pushvalue(L, -3);
  ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("attempt to compare wstring with string"),
            std::string::npos);
  lua_pop(L, 1);
  // lua_concat of a wide string and a number
  lua_pushvalue(L, -2);
  lua_pushnumber(L, 7);
  lua_concat(L, 2);
  EXPECT_EQ(TopUnits(L), (std::vector<lua_WChar>{'a', '7'}));
}

TEST(LuaEngineWide, InterningAndHash) {
  State s;
  lua_State* L = s.L;
  const lua_WChar ab[] = {'a', 'b'};
  TString* w1 = luaS_newlwstr(L, ab, 2);
  TString* w2 = luaS_newlwstr(L, ab, 2);
  TString* n1 = luaS_newlstr(L, "ab", 2);
  EXPECT_EQ(w1, w2);
  EXPECT_NE(static_cast<void*>(w1), static_cast<void*>(n1));
  // h = 2; i = 2: h ^= (h<<5)+(h>>2)+'b' -> 160; i = 1: h ^= (160<<5)+(160>>2)+'a' -> 5161
  EXPECT_EQ(w1->tsv.hash, 5161u);
  EXPECT_EQ(n1->tsv.hash, 5161u);
  EXPECT_EQ(w1->tsv.tt, LUA_TWSTRING);
  EXPECT_EQ(w1->tsv.reserved, 0);
  EXPECT_EQ(getwstr(w1)[2], 0u);
  // the same bytes as a narrow string are another object, in both directions
  const char bytes[] = {'a', 0, 0, 0};
  const lua_WChar a[] = {'a'};
  TString* n2 = luaS_newlstr(L, bytes, 4);
  TString* w3 = luaS_newlwstr(L, a, 1);
  EXPECT_EQ(n2->tsv.tt, LUA_TSTRING);
  EXPECT_EQ(w3->tsv.tt, LUA_TWSTRING);
  EXPECT_NE(static_cast<void*>(n2), static_cast<void*>(w3));
  // long texts hash a sample of about 32 units (step 3 for 64 units): the units in between
  // do not change the hash
  std::vector<lua_WChar> longer(64, 'x');
  unsigned h1 = luaS_newlwstr(L, longer.data(), longer.size())->tsv.hash;
  longer[62] = 'y';  // index 62 is not sampled (sampled: 63, 60, 57, ...)
  unsigned h2 = luaS_newlwstr(L, longer.data(), longer.size())->tsv.hash;
  EXPECT_EQ(h1, h2);
  // many wide strings grow the string table and stay findable
  for (lua_WChar i = 0; i < 2000; ++i) luaS_newlwstr(L, &i, 1);
  lua_WChar k = 1234;
  EXPECT_EQ(luaS_newlwstr(L, &k, 1), luaS_newlwstr(L, &k, 1));
}

TEST(LuaEngineWide, CreatingAndFreeingRestoresTheByteCount) {
  State s;
  lua_State* L = s.L;
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  lu_mem before = G(L)->totalbytes;
  const lua_WChar text[] = {'w', 'i', 'd', 'e', 0x263A};
  luaS_newlwstr(L, text, 5);
  EXPECT_EQ(G(L)->totalbytes - before, sizeof(TString) + 6 * sizeof(lua_WChar));
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(G(L)->totalbytes, before);
  // many short-lived wide strings: the table grows, then shrinks back as they are collected
  ASSERT_EQ(RunChunk(L, "local keep = {}\n"
                        "for i = 1, 20000 do local w = L'w' .. i; if i % 1000 == 0 then keep[w] = i end end\n"
                        "collectgarbage(); collectgarbage()\n"
                        "local n = 0; for k, v in pairs(keep) do n = n + 1; assert(k == L'w' .. v) end\n"
                        "return n"),
            "");
  EXPECT_EQ(lua_tonumber(L, -1), 20);
  EXPECT_LT(G(L)->strt.nuse, 2000u);
}

TEST(LuaEngineWide, TooLongIsRefusedBeforeTheSizeWraps) {
  const size_t limit = (MAX_SIZET - sizeof(TString)) / sizeof(lua_WChar);
  for (size_t len : {SIZE_MAX, SIZE_MAX / 4 + 1, SIZE_MAX / 2, limit, limit - 1 + 1}) {
    State s;
    static size_t length;
    length = len;
    int status = lua_cpcall(
        s.L,
        [](lua_State* L) {
          static const lua_WChar unit = 'x';
          luaS_newlwstr(L, &unit, length);  // the units are not read before the check
          return 0;
        },
        nullptr);
    EXPECT_EQ(status, LUA_ERRRUN) << len;
    EXPECT_STREQ(lua_tostring(s.L, -1), "memory allocation error: block too big") << len;
  }
}

TEST(LuaEngineWide, UnitOrderAndNumberText) {
  const lua_WChar a[] = {'a', 0};
  const lua_WChar ab[] = {'a', 'b', 0};
  const lua_WChar smile[] = {0x263A, 0};
  EXPECT_EQ(lua_WChar_len(ab), 2u);
  EXPECT_EQ(lua_WChar_len(a + 1), 0u);
  EXPECT_EQ(lua_WChar_cmp(a, a), 0);
  EXPECT_LT(lua_WChar_cmp(a, ab), 0);
  EXPECT_GT(lua_WChar_cmp(smile, a), 0);
  const struct {
    std::u32string text;
    int ok;
    double value;
  } cases[] = {
      {U"10", 1, 10},       {U"1 ", 1, 1},         {U" 1", 0, 0},        {U"0x1A", 1, 26},
      {U"0X1a", 1, 26},     {U"0x1.8p1", 1, 3},    {U"0x1.8P-1", 1, 0.75}, {U"0x1p4", 0, 1},
      {U"1x", 0, 1},        {U"1.5e1", 1, 15},     {U"25E-1", 1, 2.5},   {U"+3", 1, 3},
      {U".5", 1, 0.5},      {U"5.", 1, 5},         {U"", 0, 0},          {U"1\u263A", 0, 1},
      {U"1\t\n", 1, 1},     {U"-0x1", 0, -0.0},    {U"0x", 1, 0},        {U"1e", 1, 1},
  };
  for (const auto& c : cases) {
    std::vector<lua_WChar> units(c.text.begin(), c.text.end());
    units.push_back(0);
    lua_Number out = -99;
    EXPECT_EQ(luaO_wstr2d(units.data(), &out), c.ok) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(out, c.value) << std::string(c.text.begin(), c.text.end());
  }
  const lua_WChar minus[] = {'-', 0};
  lua_Number out = 1;
  EXPECT_EQ(luaO_wstr2d(minus, &out), 1);
  EXPECT_TRUE(out == 0 && std::signbit(out));
}

// Units are ordered as unsigned values: a difference cast to int put units 2^31 apart the
// wrong way round (0x80000000 < 0 < 0x7FFFFFFF < 0x80000000), so sorting had no total order.
TEST(LuaEngineWide, UnitOrderIsTotalOverTheWholeRange) {
  const lua_WChar ordered[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF};
  const size_t n = sizeof ordered / sizeof ordered[0];
  State s;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const lua_WChar x[] = {'a', ordered[i], 0}, y[] = {'a', ordered[j], 0};
      lua_pushlwstring(s.L, x, 2);
      lua_pushlwstring(s.L, y, 2);
      EXPECT_EQ(lua_lessthan(s.L, -2, -1) != 0, i < j) << std::hex << ordered[i] << " " << ordered[j];
      lua_pop(s.L, 2);
      if (ordered[i] != 0 && ordered[j] != 0) {
        EXPECT_EQ(lua_WChar_cmp(x, y) < 0, i < j) << std::hex << ordered[i] << " " << ordered[j];
      }
    }
  }
  // table.sort needs the total order: every pair is in place afterwards
  lua_newtable(s.L);
  for (size_t i = 0; i < n; ++i) {
    const lua_WChar unit = ordered[(i * 5) % n];
    lua_pushlwstring(s.L, &unit, 1);
    lua_rawseti(s.L, -2, static_cast<int>(i + 1));
  }
  lua_setglobal(s.L, "units");
  ASSERT_EQ(RunChunk(s.L, "table.sort(units)"), "");
  lua_getglobal(s.L, "units");
  for (size_t i = 0; i < n; ++i) {
    lua_rawgeti(s.L, -1, static_cast<int>(i + 1));
    EXPECT_EQ(TopUnits(s.L), std::vector<lua_WChar>{ordered[i]}) << i;
    lua_pop(s.L, 1);
  }
}

TEST(LuaEngineWideSource, MarkedUtf32TextRunsLikeNarrowText) {
  State s;
  ASSERT_EQ(RunChunk(s.L, Utf32(U"return 1+1")), "");
  EXPECT_EQ(lua_tonumber(s.L, -1), 2);
  // wide literals, comments and literals holding units above 255
  ASSERT_EQ(RunChunk(s.L, Utf32(U"-- \u263A comment\nlocal w = L\"\u263Ax\" return #w, w, '\u00e9\u263A'")), "");
  EXPECT_EQ(lua_tonumber(s.L, -3), 2);
  lua_pop(s.L, 1);
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{0x263A, 'x'}));
  lua_pushvalue(s.L, -2);
  // not the test above: the narrow literal keeps the low 8 bits of each character
  ASSERT_EQ(RunChunk(s.L, Utf32(U"return '\u00e9\u263A' == '\\233\\058'")), "");
  EXPECT_TRUE(lua_toboolean(s.L, -1));
  // a unit above 255 in code
  std::string err = RunChunk(s.L, Utf32(U"return 1 \u263A"));
  EXPECT_NE(err.find("invalid wide char"), std::string::npos) << err;
  // FF FE followed by other bytes than 00 00 still loses four bytes
  std::string odd = Utf32(U"return 3", false);
  odd.insert(0, "\xFF\xFE\x41\x41", 4);
  ASSERT_EQ(RunChunk(s.L, odd), "");
  EXPECT_EQ(lua_tonumber(s.L, -1), 3);
  // the same text without the mark is read byte by byte: here the NULs are no valid text
  EXPECT_NE(RunChunk(s.L, Utf32(U"return 1", false)), "");
  // a stream that ends inside a 4-byte character ends there
  std::string cut = Utf32(U"return 4");
  cut.append("\x20\x00", 2);
  ASSERT_EQ(RunChunk(s.L, cut), "");
  EXPECT_EQ(lua_tonumber(s.L, -1), 4);
}

namespace {
// A reader that hands out the blocks of a list, each from its own exactly sized allocation.
struct Blocks {
  explicit Blocks(std::vector<std::string> p) : parts(std::move(p)) {}
  std::vector<std::string> parts;
  size_t next = 0;
  std::vector<char> current;
};
const char* ReadBlock(lua_State*, void* data, size_t* size) {
  auto* b = static_cast<Blocks*>(data);
  if (b->next == b->parts.size()) return nullptr;
  const std::string& p = b->parts[b->next++];
  b->current.assign(p.begin(), p.end());
  *size = b->current.size();
  return b->current.data();
}
}  // namespace

TEST(LuaEngineWideSource, ShortFirstBlocksAreNarrowText) {
  {
    State s;
    Blocks b({"r", "eturn 5"});
    ASSERT_EQ(lua_load(s.L, ReadBlock, &b, "=blocks"), 0);
    ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(s.L, -1), 5);
  }
  {
    State s;
    Blocks b({"\xFF", std::string("\xFE\x00\x00", 3) + Utf32(U"return 6", false)});
    EXPECT_NE(lua_load(s.L, ReadBlock, &b, "=blocks"), 0);  // narrow: 0xFF is no valid text
  }
  {
    State s;  // the mark in the first block, the rest in later ones
    Blocks b({"\xFF\xFE", std::string("\x00\x00", 2) + Utf32(U"return 7", false)});
    ASSERT_EQ(lua_load(s.L, ReadBlock, &b, "=blocks"), 0);
    ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(s.L, -1), 7);
  }
  {
    State s;  // a one-byte chunk
    Blocks b({" "});
    EXPECT_EQ(lua_load(s.L, ReadBlock, &b, "=blocks"), 0);
  }
}

TEST(LuaEngineWideSource, WideLiteralsAreSharedConstants) {
  State s;
  ASSERT_EQ(RunChunk(s.L, "local function f() return L'k', L'k', L'j' end\n"
                     "return f"),
            "");
  const Proto* p = clvalue(s.L->top - 1)->l.p;
  ASSERT_EQ(p->sizek, 2);
  EXPECT_TRUE(ttiswstring(&p->k[0]) && ttiswstring(&p->k[1]));
  EXPECT_EQ(getwstr(rawwsvalue(&p->k[0]))[0], lua_WChar('k'));
  EXPECT_EQ(getwstr(rawwsvalue(&p->k[1]))[0], lua_WChar('j'));
}

TEST(LuaEngineStock, StockScriptRunsUnchanged) {
  State s;
  ASSERT_EQ(luaL_loadfile(s.L, VELMORA_TEST_SOURCE_DIR "/luaengine/stock.lua"), 0)
      << lua_tostring(s.L, -1);
  ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0) << lua_tostring(s.L, -1);
  EXPECT_STREQ(lua_tostring(s.L, -1), "stock ok");
}

TEST(LuaEngineStock, VarargCallWithManyFixedParametersKeepsTheStack) {
  State s;
  // fixed parameters are copied above the arguments: the stack must have room for both
  ASSERT_EQ(RunChunk(s.L, "local function f(a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,\n"
                     "  a16,a17,a18,a19,a20,a21,a22,a23,a24,a25,a26,a27,a28,a29,a30, ...)\n"
                     "  local x1,x2,x3,x4,x5,x6,x7,x8,x9,x10 = 1,2,3,4,5,6,7,8,9,10\n"
                     "  return a1, select('#', ...), x10 end\n"
                     "local r = {}\n"
                     "for i = 1, 50 do r[i] = {f()} end\n"
                     "return coroutine.wrap(function() return f(1) end)()"),
            "");
  EXPECT_EQ(lua_tonumber(s.L, -3), 1);
}

// The stock counts of unpack and math.random overflowed an int for the widest ranges (undefined
// behaviour the sanitizer build stops at).
TEST(LuaEngineStock, WidestRangesOfUnpackAndRandom) {
  State s;
  EXPECT_EQ(RunChunk(s.L,
                     "local ok, msg = pcall(unpack, {}, -2^31, 2^31 - 1)\n"
                     "assert(not ok and msg:find('too many results to unpack'), msg)\n"
                     "ok, msg = pcall(unpack, {}, 0, 2^31 - 1)\n"
                     "assert(not ok and msg:find('too many results to unpack'), msg)\n"
                     "assert(select('#', unpack({}, 2^31 - 3, 2^31 - 1)) == 3)\n"
                     "assert(select('#', unpack({}, -2^31, -2^31 + 1)) == 2)\n"
                     "local a, b, c = unpack({1, 2, 3}, -1, 1)\n"
                     "assert(a == nil and b == nil and c == 1)\n"
                     "assert(select('#', unpack({}, 2, 1)) == 0)\n"
                     "for i = 1, 200 do\n"
                     "  local r = math.random(-2^31, 2^31 - 1)\n"
                     "  assert(r >= -2^31 and r <= 2^31 - 1 and r == math.floor(r), r)\n"
                     "end\n"
                     "assert(math.random(2^31 - 1, 2^31 - 1) == 2^31 - 1)\n"
                     "assert(math.random(-2^31, -2^31) == -2^31)\n"),
            "");
}

TEST(LuaEngineStock, ForeignExceptionsPassThroughAndLeaveAUsableState) {
  State s;
  lua_State* L = s.L;
  lua_register(L, "thrower", [](lua_State*) -> int { throw std::runtime_error("from host"); });
  lua_pushinteger(L, 1);  // something below the call
  for (const char* chunk : {"thrower()", "pcall(thrower)", "coroutine.wrap(function() thrower() end)()",
                            "for i = 1, 3 do local t = {} end; return pcall(function() thrower() end)"}) {
    ASSERT_EQ(luaL_loadstring(L, chunk), 0);
    try {
      lua_pcall(L, 0, 0, 0);
      ADD_FAILURE() << chunk << ": the exception did not pass through: " << lua_tostring(L, -1);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "from host");
    }
    EXPECT_EQ(lua_gettop(L), 1) << chunk;
    EXPECT_EQ(L->ci, L->base_ci) << chunk;
    // errors and calls work as before
    EXPECT_NE(RunChunk(L, "error('after')").find("after"), std::string::npos);
    ASSERT_EQ(RunChunk(L, "return 40 + 2"), "");
    EXPECT_EQ(lua_tonumber(L, -1), 42);
    lua_pop(L, 1);
  }
}

// The script text libraries: string.pack and string.unpack, the %B and %Q conversions of
// string.format and its formatting core, and the wstring library (patterns on units, the wide
// format, lualex, methods of wide strings).
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"

namespace {

// Helpers every script chunk below can use.
const char kPrelude[] =
    "local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end\n"
    "local function units(w) return table.concat({wstring.byte(w, 1, -1)}, ' ') end\n"
    "local function eq(a, b, what)\n"
    "  if a ~= b then error((what or '') .. ': got ' .. tostring(a) .. ', expected ' .. tostring(b), 2) end\n"
    "end\n";

// Runs chunks that check themselves with eq (and error); each must run without error.
void ExpectChecks(const std::vector<std::string>& chunks) {
  for (const std::string& chunk : chunks) {
    State s;
    EXPECT_EQ(RunChunk(s.L, kPrelude + chunk), "") << chunk;
  }
}

// Runs chunks that must fail with exactly the message given.
void ExpectErrors(const std::vector<std::pair<std::string, std::string>>& cases) {
  for (const auto& [chunk, message] : cases) {
    State s;
    EXPECT_EQ(RunChunk(s.L, chunk), message) << chunk;
  }
}

// Sets LC_CTYPE for the scope of a test; false when the locale is missing.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name) {
    const char* old = setlocale(LC_CTYPE, nullptr);
    saved_ = old != nullptr ? old : "C";
    ok_ = setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CtypeLocale() { setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace

TEST(StringPack, FieldLayouts) {
  ExpectChecks({
      "eq(hex(string.pack('i', 1)), '01000000', 'i')\n"
      "eq(hex(string.pack('>i', 1)), '00000001', '>i')\n"
      "eq(hex(string.pack('<i>i', 1, 2)), '0100000000000002', '<i>i')\n"
      "eq(hex(string.pack('=h', 0x0102)), '0201', 'host order')\n"
      "eq(hex(string.pack('b', 300)), '2c', 'b keeps the low byte')\n"
      "eq(hex(string.pack('>hHlL', -2, 65535, -2, 2^63 + 2^11)), 'fffeffff' .. 'fffffffffffffffe' .. '8000000000000800', 'big-endian')\n"
      "eq(hex(string.pack('>f>d', 1.5, -2)), '3fc00000' .. 'c000000000000000', 'floats')\n"
      "eq(hex(string.pack('B', true) .. string.pack('B', false)), '0100', 'B')\n",
      // texts: terminators, length fields in the current order, wide units four bytes each
      "eq(hex(string.pack('z', 'ab')), '616200', 'z')\n"
      "eq(hex(string.pack('wz', L'ab')), '610000006200000000000000', 'wz')\n"
      "eq(hex(string.pack('>wA', L'\\x263A')), '0000263a', 'wide unit big-endian')\n"
      "eq(hex(string.pack('p>P', 'ab', 'c')), '026162' .. '000163', 'p and P')\n"
      "eq(hex(string.pack('a', 'xy')), '0200000000000000' .. '7879', 'a')\n"
      "eq(hex(string.pack('wp', wstring.char(0x10000))), '01' .. '00000100', 'wp counts units')\n"
      "eq(string.pack('A0', 'xy'), 'xy', 'a count of 0 means 1')\n"
      "eq(string.pack('A', 12), '12', 'a number as text')\n"
      "eq(hex(string.pack('wA', 7)), '37000000', 'a number as wide text')\n",
      // counts repeat; order letters, blanks and commas take no value
      "eq(hex(string.pack('b3', 1, 2, 3)), '010203', 'count')\n"
      "eq(hex(string.pack('b, b <4 b', 1, 2, 3)), '010203', 'separators')\n"
      "eq(hex(string.pack('wb', 1)), '01', 'w before a number letter')\n"
      "eq(string.pack('A w', 'x'), 'x', 'a w at the very end')\n",
      // truncation: NaN and values out of range give the sign-bit pattern
      "eq(hex(string.pack('i', 0/0)), '00000080', 'NaN')\n"
      "eq(hex(string.pack('i', 2^40)), '00000080', 'out of range')\n"
      "eq(hex(string.pack('I', -1)), 'ffffffff', 'I of -1')\n"
      "eq(hex(string.pack('I', 2^32 + 5)), '05000000', 'I keeps the low 32 bits')\n"
      "eq(hex(string.pack('i', -3.9)), 'fdffffff', 'toward zero')\n"
      "eq(hex(string.pack('L', 2^64)), '0000000000000080', 'L beyond 2^64')\n",
  });
}

TEST(StringPack, FilledSections) {
  ExpectChecks({
      "eq(hex(string.pack('@8:255b@', 1)), '01ffffffffffffff', 'filled')\n"
      "eq(hex(string.pack('b@4b@b', 9, 1, 2)), '09' .. '01000000' .. '02', 'section after the start, pad 0')\n"
      "eq(hex(string.pack('@2i@', 1)), '01000000', 'already past the size')\n"
      "eq(hex(string.pack('@3:1b@b@5b@', 7, 8, 9)), '070101' .. '08' .. '09', 'one section per format')\n"
      "eq(hex(string.pack('@2:257@')), '0101', 'the pad byte keeps its low 8 bits')\n"
      "eq(string.pack('@5b', 1), '\\1', 'a section left open adds nothing')\n",
  });
}

TEST(StringPack, RoundTripsEveryLetter) {
  ExpectChecks({
      "local values = {z = 'text', p = 'pp', P = string.rep('P', 300), a = '', A = 'AAA',\n"
      "  f = 0.5, d = -1e300, n = 3.25, c = -128, b = 255, h = -32768, H = 65535,\n"
      "  i = -2147483648, I = 4294967295, l = -2^53, L = 2^64 - 2^11, B = true}\n"
      "for _, order in ipairs({'<', '>', '='}) do\n"
      "  for letter, v in pairs(values) do\n"
            "    local count = letter == 'A' and #v or ''\n"
      "    local data = string.pack(order .. letter, v)\n"
      "    local pos, back = string.unpack(data, order .. letter .. count)\n"
      "    eq(pos, #data + 1, order .. letter .. ' position')\n"
      "    eq(back, v, order .. letter)\n"
      "  end\n"
      "  for _, letter in ipairs({'z', 'p', 'P', 'a'}) do\n"
      "    local w = L'w\\x263A\\x10FFFF'\n"
      "    local data = string.pack(order .. 'w' .. letter, w)\n"
      "    local pos, back = string.unpack(data, order .. 'w' .. letter)\n"
      "    eq(pos, #data + 1, order .. 'w' .. letter .. ' position')\n"
      "    eq(back, w, order .. 'w' .. letter)\n"
      "  end\n"
      "  local pos, w = string.unpack(string.pack(order .. 'wA', L'xyz'), order .. 'wA3')\n"
      "  eq(w, L'xyz', order .. 'wA3'); eq(pos, 13)\n"
      "end\n"
      // several items and repetitions in one record
      "local data = string.pack('>b2 wz i', 1, 2, L'q', -7)\n"
      "local r = {string.unpack(data, '>b2 wz i')}\n"
      "eq(#r, 5); eq(r[1], #data + 1); eq(r[2], 1); eq(r[3], 2); eq(r[4], L'q'); eq(r[5], -7)\n",
  });
}

TEST(StringPack, UnpackStopsAtTheEndOfTheData) {
  ExpectChecks({
      "local function all(...) return select('#', ...), ... end\n"
      "eq(select('#', string.unpack('abcd', 'i i')), 2, 'one value only')\n"
      "eq((string.unpack('abcd', 'i i')), 5, 'position after the first')\n"
      "eq((string.unpack('abc', 'i')), 1, 'a short field reads nothing')\n"
      "local n, pos, b1, b2 = all(string.unpack('xy', 'b5'))\n"
      "eq(n, 3); eq(pos, 3); eq(b1, 120); eq(b2, 121)\n"
      // a start below 1 starts at 1; one beyond the data reads nothing
      "eq(select(2, string.unpack('AB', 'b', 0)), 65, 'start 0')\n"
      "eq(select(2, string.unpack('AB', 'b', -5)), 65, 'negative start')\n"
      "eq(select(2, string.unpack('AB', 'b', 2.9)), 66, 'start truncated')\n"
      "n, pos = all(string.unpack('AB', 'b', 10)); eq(n, 1); eq(pos, 10, 'beyond the data')\n"
      "n, pos = all(string.unpack('AB', 'b', 3)); eq(n, 1); eq(pos, 3, 'at the end')\n"
      "n, pos = all(string.unpack('AB', 'b', 1e300)); eq(n, 1); eq(pos, 1e300, 'far beyond the data')\n"
      "n, pos = all(string.unpack('AB', 'b', 0/0)); eq(n, 2); eq(pos, 2, 'NaN starts at 1')\n"
      // texts whose length or terminator lies outside the data
      "n, pos = all(string.unpack('\\5ab', 'p')); eq(n, 1); eq(pos, 1, 'p longer than the data')\n"
      "n, pos = all(string.unpack('\\0\\5ab', '>P')); eq(n, 1, 'P longer than the data')\n"
      "n = all(string.unpack('\\255\\255\\255\\255\\255\\255\\255\\255x', 'a')); eq(n, 1, 'huge a')\n"
      "n = all(string.unpack('\\1\\0\\0\\0\\0\\0\\0\\0', 'wa')); eq(n, 1, 'wa of one unit without it')\n"
      "n = all(string.unpack('abc', 'z')); eq(n, 1, 'z without a terminator')\n"
      "n = all(string.unpack('a\\0\\0\\0b\\0\\0', 'wz')); eq(n, 1, 'wz without a whole terminator')\n"
      "n, pos = all(string.unpack('abc', 'A3A')); eq(n, 2); eq(pos, 4, 'A counts bytes')\n"
      "n = all(string.unpack('abc', 'A4')); eq(n, 1, 'A beyond the data')\n"
      "n = all(string.unpack('abc', 'wA1')); eq(n, 1, 'wA beyond the data')\n"
      "n = all(string.unpack('abc', 'A99999999999999999999999')); eq(n, 1, 'a count beyond any size')\n"
      "n, pos = all(string.unpack('ab\\0cd', 'zb9')); eq(n, 4); eq(pos, 6, 'stops inside a count')\n",
      // an empty text and an empty record
      "local pos, s = string.unpack('\\0', 'z'); eq(pos, 2); eq(s, '')\n"
      "eq(select('#', string.unpack('', '')), 1, 'empty format')\n",
  });
}

TEST(StringPack, Errors) {
  ExpectErrors({
      {"string.pack('q', 1)", "test:1: bad argument #1 to 'pack' (bad code `q')"},
      {"string.pack('@8b@ x', 1)", "test:1: bad argument #1 to 'pack' (bad code `x')"},
      {"string.pack('ww', 'a')", "test:1: bad argument #1 to 'pack' (bad code `w')"},
      {"string.pack('B', 1)", "test:1: bad argument #2 to 'pack' (expected a boolean)"},
      {"string.pack('bB', 1)", "test:1: bad argument #3 to 'pack' (expected a boolean)"},
      {"string.pack('i')", "test:1: bad argument #2 to 'pack' (number expected, got no value)"},
      {"string.pack('z', {})", "test:1: bad argument #2 to 'pack' (string expected, got table)"},
      {"string.pack('wz', 'narrow')", "test:1: bad argument #2 to 'pack' (wstring expected, got string)"},
      {"string.pack('p', string.rep('x', 256))",
       "test:1: bad argument #2 to 'pack' (text too long for a 'p' field)"},
      {"string.pack('P', string.rep('x', 65536))",
       "test:1: bad argument #2 to 'pack' (text too long for a 'P' field)"},
      {"string.pack('wp', wstring.rep(L'x', 256))",
       "test:1: bad argument #2 to 'pack' (text too long for a 'p' field)"},
      {"string.unpack('abc', 'b@')", "test:1: bad argument #2 to 'unpack' (bad code `@')"},
      {"string.unpack('', 'Q')", "test:1: bad argument #2 to 'unpack' (bad code `Q')"},
      {"string.unpack(L'x', 'b')", "test:1: bad argument #1 to 'unpack' (string expected, got wstring)"},
  });
  // the largest lengths that fit are written
  ExpectChecks({"eq(#string.pack('p', string.rep('x', 255)), 256)\n"
                "eq(#string.pack('P', string.rep('x', 65535)), 65537)\n"});
}

TEST(StringFormat, BooleanAndLiteralConversions) {
  ExpectChecks({
      "eq(string.format('%B|%B|%B', nil, true, false), 'false|true|false', 'B')\n"
      "eq(string.format('%-9.3B|', true), 'true|', 'flags are ignored')\n"
      "eq(string.format('%Q', 'a\\n\\255'), '\"a\\\\n\\\\xff\"', 'Q narrow')\n"
      "eq(string.format('%Q', L'\\x263A'), 'L\"\\\\x263a\"', 'Q wide')\n"
      "eq(string.format('%Q', '\\7\\8\\9\\10\\11\\12\\13\"\\\\\\0'), [[\"\\a\\b\\t\\n\\v\\f\\r\\\"\\\\\\x00\"]], 'escapes')\n"
      "eq(string.format('%Q', L'a\\10\"\\xE9\\x7F\\0'), [[L\"a\\n\\\"\\x00e9\\x007f\\x0000\"]], 'wide escapes')\n"
      "eq(string.format('%Q', 1.5), '\"1.5\"', 'a number is narrow text')\n"
      // what %Q writes reads back as the same text
      "local all = {} for i = 0, 255 do all[#all + 1] = string.char(i) end\n"
      "local s = table.concat(all) .. '0a\\0' .. '1'\n"
      "eq(loadstring('return ' .. string.format('%Q', s))(), s, 'narrow round trip')\n"
      "local w = wstring.char(0, 7, 34, 92, 65, 0x263A, 0xFFFF, 0x80, 0x31, 0x61)\n"
      "eq(loadstring('return ' .. string.format('%Q', w))(), w, 'wide round trip')\n",
      // the stock conversions stay, and numbers out of range convert without undefined behaviour
      "eq(string.format('%q', 'a\\n\\0\"'), '\"a\\\\\\n\\\\000\\\\\"\"', 'q')\n"
      "eq(string.format('%5.2f|%d|%x|%c', 3.14159, -3.7, 255, 65), ' 3.14|-3|ff|A', 'stock')\n"
      "eq(string.format('%d', 1e300), '-9223372036854775808', 'd out of range')\n"
      "eq(string.format('%d', 0/0), '-9223372036854775808', 'd of NaN')\n"
      "eq(string.format('%x', -1), 'ffffffffffffffff', 'x of -1')\n"
      "eq(string.format('%x', 2^64 - 2^12), 'fffffffffffff000', 'x near 2^64')\n"
      "eq(string.format('%s', string.rep('s', 2000)), string.rep('s', 2000), 'long s whole')\n",
  });
  ExpectErrors({
      {"string.format('%B', 1)", "test:1: bad argument #2 to 'format' (boolean expected, got number)"},
      {"string.format('%B')", "test:1: bad argument #2 to 'format' (no value)"},
      {"string.format('%Q', {})", "test:1: bad argument #2 to 'format' (string expected, got table)"},
      // a wide literal's escape holds four digits: five would read back as another text
      {"string.format('%Q', wstring.char(65, 0x1F600))", "test:1: wide unit 0x1f600 has no escape in a literal"},
      {"string.format('%Q', wstring.char(0x10000))", "test:1: wide unit 0x10000 has no escape in a literal"},
      {"string.format('%y', 1)", "test:1: invalid option '%y' to 'format'"},
  });
}

// The formatting core serves a caller's buffer that already holds text, spilled or not.
TEST(StringFormat, HelperFormatsIntoTheCallersBuffer) {
  for (size_t before : {size_t{0}, size_t{3}, size_t{5000}}) {
    State s;
    lua_pushstring(s.L, "%s=%d%B");
    lua_pushstring(s.L, "x");
    lua_pushnumber(s.L, 42);
    lua_pushboolean(s.L, 1);
    luaL_Buffer b;
    luaL_buffinit(s.L, &b);
    const std::string prefix(before, 'p');
    luaL_addlstring(&b, prefix.data(), prefix.size());
    str_format_helper(&b, s.L, 1);
    luaL_pushresult(&b);
    size_t l;
    const char* out = lua_tolstring(s.L, -1, &l);
    EXPECT_EQ(std::string(out, l), prefix + "x=42true") << before;
    EXPECT_EQ(lua_gettop(s.L), 5);
  }
}

TEST(WString, LibraryAndMethods) {
  ExpectChecks({
      "eq((L'abc'):len(), 3, 'method')\n"
      "eq((L'abc'):upper(), L'ABC', 'upper')\n"
      "eq((L'ABC'):lower(), L'abc', 'lower')\n"
      "eq(getmetatable(L'').__index, wstring, 'the type metatable')\n"
      "eq(('abc').wmatch, nil, 'narrow strings have no wstring methods')\n"
      "eq(wstring.gfind, wstring.wgmatch, 'gfind')\n"
      "eq(package.loaded.wstring, wstring); eq(type(package.loaded.sqlite3), 'table')\n"
      "eq(wstring.len(12.5), 4, 'a number as wide text')\n"
      "eq(wstring.byte(L'\\x263A'), 9786, 'byte')\n"
      "eq(wstring.char(9786), L'\\x263A', 'char')\n"
      "eq(units(wstring.char(-1)), '-1', 'char of -1 sets all bits, byte reads it signed')\n"
      "eq(wstring.byte(wstring.char(4294967295)), -1)\n"
      "eq(wstring.byte(wstring.char(2^32 + 65)), 65, 'the low 32 bits')\n"
      "eq(units((L'abcde'):sub(2, -2)), '98 99 100', 'sub')\n"
      "eq((L'abc'):sub(3, 2), L'', 'empty range'); eq(type((L'abc'):sub(5)), 'wstring')\n"
      "eq(select('#', wstring.byte(L'abc', 3, 1)), 0, 'byte of an empty range')\n"
      "eq(table.concat({(L'abc'):byte(-2, 10)}, ' '), '98 99', 'byte clamps')\n"
      "eq(wstring.rep(L'ab', 3), L'ababab', 'rep')\n"
      "eq(wstring.rep(L'ab', 0), L''); eq(type(wstring.rep(L'ab', -1)), 'wstring')\n"
      "eq(wstring.reverse(L'a\\x263Ab'), L'b\\x263Aa'); eq(type(wstring.reverse(L'')), 'wstring')\n"
      // wide text longer than the buffer's area is built whole
      "local big = wstring.rep(L'\\x263A', 1000) .. L'!'\n"
      "eq(#big:reverse(), 1001); eq(big:reverse():sub(1, 1), L'!'); eq(#big:upper(), 1001)\n",
  });
  ExpectErrors({
      {"wstring.len('x')", "test:1: bad argument #1 to 'len' (wstring expected, got string)"},
      {"wstring.find(L'x', 'x')", "test:1: bad argument #2 to 'find' (wstring expected, got string)"},
      {"local x = ('x'):wmatch('x')", "test:1: attempt to call method 'wmatch' (a nil value)"},
  });
}

TEST(WString, FindMatchAndGmatch) {
  // the subject from wide source text: é is one unit
  {
    State s;
    const std::string source = Utf32(U"return wstring.find(L\"héllo\", L\"l+\")");
    ASSERT_EQ(luaL_loadbuffer(s.L, source.data(), source.size(), "=wide"), 0);
    ASSERT_EQ(lua_pcall(s.L, 0, LUA_MULTRET, 0), 0);
    ASSERT_EQ(lua_gettop(s.L), 2);
    EXPECT_EQ(lua_tonumber(s.L, 1), 3);
    EXPECT_EQ(lua_tonumber(s.L, 2), 4);
  }
  ExpectChecks({
      "local function r(...) local t = {...} for i = 1, select('#', ...) do t[i] = tostring(t[i]) end return table.concat(t, ',') end\n"
      "eq(r(wstring.find(L'abab', L'(ab)%1')), '1,4,' .. tostring(L'ab'), 'back-reference')\n"
      "eq(wstring.find(L'abac', L'(ab)%1'), nil, 'back-reference fails')\n"
      "eq(r(wstring.find(L'a.b', L'.', 1, true)), '2,2', 'plain')\n"
      "eq(r(wstring.find(L'x\\x263Ay', L'\\x263A')), '2,2', 'no specials: plain')\n"
      "eq(r(wstring.find(L'abc', L'c', -1)), '3,3', 'negative init')\n"
      "eq(r(wstring.find(L'abc', L'', 10)), '4,3', 'init past the end')\n"
      "eq(r(wstring.find(L'  x', L'()x()')), '3,3,3,4', 'position captures')\n"
      "eq(wstring.wmatch(L'key = value', L'(%w+)%s*=%s*(%w+)'), L'key', 'wmatch')\n"
      "eq(select(2, wstring.wmatch(L'key = value', L'(%w+)%s*=%s*(%w+)')), L'value')\n"
      "eq(wstring.wmatch(L'[[x]]y', L'%b[]'), L'[[x]]', 'balance')\n"
      "eq(wstring.wmatch(L'(\\x263B)', L'%b\\x263A\\x263B'), nil, 'balance on wide units')\n"
      "eq(wstring.wmatch(L'\\x263A\\x263A\\x263Bx\\x263B!', L'%b\\x263A\\x263B'), L'\\x263A\\x263A\\x263Bx\\x263B', 'nested')\n"
      "eq(wstring.wmatch(L'\\x263Aa\\x263Bb', L'%b\\x263A\\x263B'), L'\\x263Aa\\x263B')\n"
      "eq(r(wstring.find(L'THE (quick) fox', L'%f[%a]%a+', 5)), '6,10', 'frontier')\n"
      "eq(r(wstring.find(L'abc', L'%f[%a]')), '1,0', 'the unit before the start counts as 0')\n"
      "eq(wstring.wmatch(L'a\\0b', L'%z'), L'\\0', '%z')\n"
      "eq(wstring.wmatch(L'\\x263A-\\x263C', L'[\\x263A-\\x263C]+'), L'\\x263A', 'ranges on units')\n"
      "eq(wstring.wmatch(L'\\x263B', L'[\\x263A-\\x263C]'), L'\\x263B')\n"
      "eq(wstring.wmatch(L'x\\x263A', L'[^x]'), L'\\x263A', 'complemented set')\n"
      "eq(wstring.wmatch(L'aaa', L'^a-$'), L'aaa', 'anchors and lazy repetition')\n"
      "eq(wstring.wmatch(L'ab', L'^(a?)(b*)c?$'), L'a')\n"
      "eq(wstring.wmatch(L'1x\\xB2', L'%d+'), L'1', 'digits')\n"
      "eq(wstring.wmatch(L'\\x263A!', L'%W+'), L'\\x263A!', 'an upper-case class complements')\n"
      "local words = {} for w in wstring.wgmatch(L'one two  three', L'%a+') do words[#words + 1] = tostring(w) end\n"
      "eq(table.concat(words, '/'), 'one/two/three', 'wgmatch')\n"
      "local n = 0 for a, b in wstring.gfind(L'k=v, x=y', L'(%w+)=(%w+)') do n = n + 1 end\n"
      "eq(n, 2, 'gfind with captures')\n"
      "n = 0 for _ in (L'abc'):wgmatch(L'') do n = n + 1 end eq(n, 4, 'empty matches')\n",
  });
  ExpectErrors({
      {"wstring.find(L'a', L'%')", "test:1: malformed pattern (ends with '%')"},
      {"wstring.find(L'a', L'[a')", "test:1: malformed pattern (missing ']')"},
      {"wstring.find(L'a', L'%b')", "test:1: unbalanced pattern"},
      {"wstring.find(L'a', L'%fa')", "test:1: missing '[' after '%f' in pattern"},
      {"wstring.find(L'a', L'(a)%2')", "test:1: invalid capture index"},
      {"wstring.wmatch(L'a', L'a)')", "test:1: invalid pattern capture"},
      {"wstring.wmatch(L'a', L'(()')", "test:1: unfinished capture"},
      {"wstring.find(L'a', wstring.rep(L'()', 33))", "test:1: too many captures"},
      {"wstring.byte(wstring.rep(L'x', 10), 1, 2^31 + 5)", ""},
  });
}

// Classes of units above 127 follow the wide classification of the current locale.
TEST(WString, ClassesAndCaseFollowTheLocale) {
  CtypeLocale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  ExpectChecks({
      "eq(wstring.wmatch(L'x\\xE9\\xC9!', L'%a+'), L'x\\xE9\\xC9', 'letters')\n"
      "eq(wstring.wmatch(L'\\xE9\\xC9', L'%u'), L'\\xC9', 'upper case')\n"
      "eq(wstring.wmatch(L'\\xC9\\xE9', L'%l'), L'\\xE9', 'lower case')\n"
      "eq(wstring.wmatch(L'\\x263A', L'%a'), nil, 'a symbol is no letter')\n"
      "eq(wstring.wmatch(L'\\x0663', L'%d'), nil, 'digits only below 256')\n"
      "eq((L'\\xE9t\\xE9'):upper(), L'\\xC9T\\xC9', 'upper')\n"
      "eq((L'\\x0416'):lower(), L'\\x0436', 'lower')\n",
  });
}

TEST(WString, Gsub) {
  ExpectChecks({
      "local r, n = wstring.gsub(L'aaa', L'a', L'b'); eq(r, L'bbb'); eq(n, 3)\n"
      "r, n = wstring.gsub(L'aaa', L'a', function() return nil end); eq(r, L'aaa'); eq(n, 3)\n"
      "r, n = wstring.gsub(L'aaa', L'a', L'b', 2); eq(r, L'bba'); eq(n, 2)\n"
      "r = wstring.gsub(L'hello world', L'(%w+)', L'<%1>'); eq(r, L'<hello> <world>')\n"
      "r = wstring.gsub(L'abc', L'%w', L'%0%0'); eq(r, L'aabbcc', '%0')\n"
      "r = wstring.gsub(L'abc', L'b', L'%%'); eq(r, L'a%c', 'escaped percent')\n"
      "r = wstring.gsub(L'abc', L'()b', L'%1'); eq(r, L'a2c', 'a position as wide text')\n"
      "r = wstring.gsub(L'abc', L'b', 'x\\233'); eq(r, L'ax\\233c', 'a narrow replacement, widened')\n"
      "r = wstring.gsub(L'abc', L'b', 7); eq(r, L'a7c', 'a number')\n"
      "r = wstring.gsub(L'a=1, b=2', L'(%w+)=(%w+)', function(k, v) return v .. k end); eq(r, L'1a, 2b')\n"
      "r = wstring.gsub(L'$x $y', L'%$(%w+)', {[L'x'] = L'X', [L'y'] = false}); eq(r, L'X $y', 'table')\n"
      "r = wstring.gsub(L'x', L'x', {[L'x'] = 5}); eq(r, L'5', 'a number result')\n"
      "r, n = wstring.gsub(L'abc', L'', L'-'); eq(r, L'-a-b-c-'); eq(n, 4, 'empty matches')\n"
      "r, n = wstring.gsub(L'aab', L'^a', L'x'); eq(r, L'xab'); eq(n, 1, 'anchor')\n"
      "r = wstring.gsub(wstring.rep(L'\\x263A', 600), L'\\x263A', L'ab'); eq(#r, 1200, 'long result')\n",
  });
  ExpectErrors({
      {"wstring.gsub(L'a', L'a', true)",
       "test:1: bad argument #3 to 'gsub' (string/wstring/function/table expected)"},
      {"wstring.gsub(L'a', L'a', function() return 'narrow' end)",
       "test:1: invalid replacement value (a string)"},
      {"wstring.gsub(L'a', L'a', {a = 1, [L'a'] = {}})", "test:1: invalid replacement value (a table)"},
      {"wstring.gsub(L'a', L'a', L'%2')", "test:1: invalid capture index"},
  });
}

TEST(WString, Format) {
  State s;
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'%bw', 65)"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{65, 0}));
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'[%bb%bd]', 0x1FF, -2)"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{'[', 0xFF, 0xFFFFFFFE, 0, 0, 0, ']'}));
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'%bf', 1.5)"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{0x3FC00000, 0, 0, 0}));
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'%bF', -2)"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{0, 0xC0000000, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'<%bz%b>', 1, 2)"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{'<'}));  // both letters consumed, nothing added
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'%c%c', 0x141, 0)"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{0x41, 0}));
  ASSERT_EQ(RunChunk(s.L, "return wstring.format(L'%q', L'a\\0\\r\"\\n\\x263A')"), "");
  EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{'"', 'a', '\\', '0', '0', '0', '\\', 'r', '\\', '"',
                                                    '\\', '\n', 0x263A, '"'}));
  ExpectChecks({
      "eq(wstring.format(L'%5.1f', 3.14159), L'  3.1', 'f')\n"
      "eq(wstring.format(L'%x', 4294967297), L'1', 'x keeps the low 32 bits')\n"
      "eq(wstring.format(L'%X|%o|%u', -1, 8, 2^32 + 7), L'FFFFFFFF|10|7', 'unsigned conversions')\n"
      "eq(wstring.format(L'%d|%5i|%-3d|', -3.9, 42, 1), L'-3|   42|1  |', 'integers')\n"
      "eq(wstring.format(L'%d', 2^40), L'1099511627776', 'd takes 64 bits')\n"
      "eq(wstring.format(L'%g %e', 0.5, 1), L'0.5 1.000000e+00')\n"
      "eq(wstring.format(L'%s|%5s|%-4s|%.2s', L'\\x263A', L'ab', L'c', L'xyz'), L'\\x263A|   ab|c   |xy', 's on units')\n"
      "eq(wstring.format(L'%s', 12), L'12', 's of a number')\n"
      "local long = wstring.rep(L'\\x263A', 150)\n"
      "eq(wstring.format(L'<%s>', long), L'<' .. long .. L'>', 'long s whole')\n"
      "eq(wstring.format(L'%.3s', long), wstring.rep(L'\\x263A', 3), 'precision on a long text')\n"
      "eq(wstring.format(L'%%|\\x263A'), L'%|\\x263A', 'plain units')\n"
      "local many = wstring.rep(L'%s', 40)\n"
      "local args = {} for i = 1, 40 do args[i] = long end\n"
      "eq(#wstring.format(many, unpack(args)), 6000, 'a result of any length')\n",
  });
  ExpectErrors({
      {"wstring.format(L'%1$d', 1)", "test:1: obsolete `format' option (d$)"},
      {"wstring.format(L'%------d', 1)", "test:1: invalid format (repeated flags)"},
      {"wstring.format(L'%123d', 1)", "test:1: invalid format (width or precision too long)"},
      {"wstring.format(L'%1.123f', 1)", "test:1: invalid format (width or precision too long)"},
      {"wstring.format(L'%d')", "test:1: bad argument #2 to 'format' (no value)"},
      {"wstring.format(L'%y', 1)", "test:1: invalid option '%y' to 'format'"},
      {"wstring.format(L'%s', 'narrow')", "test:1: bad argument #2 to 'format' (wstring expected, got string)"},
      {"wstring.format('%d', 1)", "test:1: bad argument #1 to 'format' (wstring expected, got string)"},
  });
}

TEST(WString, Lualex) {
  State s;
  const std::vector<std::pair<const char*, std::vector<lua_WChar>>> cases = {
      {"return wstring.lualex(L'a\\\\tb', 0)", {'a', '\t', 'b'}},
      {"return wstring.lualex(L'\\\\x263A', 1)", {0x263A}},
      {"return wstring.lualex(L'\\\\x263A', 0)", {0x26, '3', 'A'}},
      {"return wstring.lualex(L'\\\\X41\\\\xfF')", {'X', '4', '1', 0xFF}},
      {"return wstring.lualex(L'\\\\xZ\\\\q', 0)", {'x', 'Z', 'q'}},
      {"return wstring.lualex(L'\\\\65\\\\9999\\\\0', 0)", {'A', 999, '9', 0}},
      {"return wstring.lualex(L'\\\\a\\\\b\\\\f\\\\n\\\\r\\\\v\\\\\\\\', 0)", {7, 8, 12, 10, 13, 11, '\\'}},
      {"return wstring.lualex(L'end\\\\', 0)", {'e', 'n', 'd', 0}},
      {"return wstring.lualex(L'\\x263A')", {0x263A}},
  };
  for (const auto& [chunk, units] : cases) {
    ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
    EXPECT_EQ(TopUnits(s.L), units) << chunk;
    lua_settop(s.L, 0);
  }
}

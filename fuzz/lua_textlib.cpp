// Fuzzing harness for the script text libraries: string.unpack with an arbitrary format, data and
// start position, and wstring.find, wstring.wmatch and wstring.gsub with an arbitrary pattern and
// subject; the data and the subject quoted with %Q must read back as themselves (or, wide, be
// refused for a unit above 0xFFFF), and the order of two wide texts must be that of their units as
// unsigned values. Script errors are expected; crashes, sanitizer reports, a position outside
// the data, a quoted text that reads back otherwise and a wrong order are not.
//
// Input: byte 0 flags (bit 0: plain find), byte 1 the unpack start (signed, around 1), byte 2 the
// find start (signed), byte 3 the length n of the format; then n bytes of format (also the
// pattern) and the rest as data (also the subject). Wide texts take each byte as one unit, except
// that 0xFE followed by four bytes is one unit of those bytes (little-endian).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "StringUtils.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

// Nothing here prints, so the framework's UTF-8 conversion that print uses is replaced by a
// stand-in, and the harness needs the engine alone.
namespace Pelux {
ConversionResult ConvertUTF32toUTF8(const UTF32**, const UTF32*, UTF8**, UTF8*, ConversionFlags) {
  abort();
}
}  // namespace Pelux

namespace {

std::vector<lua_WChar> Units(const uint8_t* p, size_t n) {
  std::vector<lua_WChar> units;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0xFE && i + 4 < n) {
      units.push_back(static_cast<lua_WChar>(p[i + 1]) | static_cast<lua_WChar>(p[i + 2]) << 8 |
                      static_cast<lua_WChar>(p[i + 3]) << 16 |
                      static_cast<lua_WChar>(p[i + 4]) << 24);
      i += 4;
    } else {
      units.push_back(p[i]);
    }
  }
  return units;
}

void PushWide(lua_State* L, const std::vector<lua_WChar>& w) {
  lua_pushlwstring(L, w.data(), w.size());
}

// Calls the library function lib.name with the n values on the stack top; leaves nothing.
void Call(lua_State* L, const char* lib, const char* name, int n) {
  lua_getglobal(L, lib);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
  lua_insert(L, -(n + 1));
  if (lua_pcall(L, n, 0, 0) != 0) lua_pop(L, 1);
}

// The value on the stack top quoted with %Q reads back as itself, or the quoting was refused
// because no escape of a wide literal holds one of its units. Pops the value.
void CheckQuotedReadsBack(lua_State* L, bool hasUnitAboveFFFF) {
  const int value = lua_gettop(L);
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "format");
  lua_remove(L, -2);
  lua_pushstring(L, "return %Q");
  lua_pushvalue(L, value);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    if (!hasUnitAboveFFFF) {
      fprintf(stderr, "%%Q refused: %s\n", lua_tostring(L, -1));
      abort();
    }
  } else {
    size_t length = 0;
    const char* chunk = lua_tolstring(L, -1, &length);
    if (hasUnitAboveFFFF || luaL_loadbuffer(L, chunk, length, "=quoted") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0 || !lua_rawequal(L, -1, value)) {
      fprintf(stderr, "%%Q wrote a text that does not read back: %s\n", chunk);
      abort();
    }
  }
  lua_settop(L, value - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int flags = data[0];
  const int unpackStart = static_cast<int8_t>(data[1]);
  const int findStart = static_cast<int8_t>(data[2]);
  size_t formatLength = data[3];
  data += 4;
  size -= 4;
  if (formatLength > size) formatLength = size;
  const char* format = reinterpret_cast<const char*>(data);
  const char* bytes = format + formatLength;
  const size_t byteCount = size - formatLength;

  lua_State* L = luaL_newstate();
  if (L == nullptr) return 0;
  for (lua_CFunction open : {luaopen_base, luaopen_string, luaopen_wstring}) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }

  // string.unpack(data, format, start): the first result is a position inside the data or
  // just after it (or the start itself when that lies beyond).
  const int top = lua_gettop(L);
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "unpack");
  lua_pushlstring(L, bytes, byteCount);
  lua_pushlstring(L, format, formatLength);
  lua_pushinteger(L, unpackStart);
  if (lua_pcall(L, 3, LUA_MULTRET, 0) == 0) {
    const lua_Number pos = lua_tonumber(L, top + 2);
    const lua_Number first = unpackStart < 1 ? 1 : unpackStart;
    const lua_Number last = first > static_cast<lua_Number>(byteCount) + 1
                                ? first
                                : static_cast<lua_Number>(byteCount) + 1;
    if (!lua_isnumber(L, top + 2) || pos < first || pos > last) {
      fprintf(stderr, "unpack returned the position %.14g for %zu bytes from %d\n", pos,
              byteCount, unpackStart);
      abort();
    }
  }
  lua_settop(L, top);

  const std::vector<lua_WChar> pattern = Units(data, formatLength);
  std::vector<lua_WChar> subject = Units(data + formatLength, byteCount);

  lua_pushlstring(L, bytes, byteCount);
  CheckQuotedReadsBack(L, false);
  PushWide(L, subject);
  CheckQuotedReadsBack(L, std::any_of(subject.begin(), subject.end(),
                                      [](lua_WChar c) { return c > 0xFFFF; }));

  PushWide(L, pattern);
  PushWide(L, subject);
  if ((lua_lessthan(L, -2, -1) != 0) !=
      std::lexicographical_compare(pattern.begin(), pattern.end(), subject.begin(), subject.end())) {
    fprintf(stderr, "wide texts out of the order of their units\n");
    abort();
  }
  lua_settop(L, top);
  // Repetition items backtrack: k of them over n units take about n^k steps, as in the narrow
  // matcher. Inputs that could run for minutes are kept small; they still exercise every item.
  size_t repetitions = 0;
  for (lua_WChar c : pattern) repetitions += (c == '*' || c == '+' || c == '-' || c == '?');
  if (repetitions > 8) {
    lua_close(L);
    return 0;
  }
  if (subject.size() > (repetitions <= 3 ? 64u : 8u)) subject.resize(repetitions <= 3 ? 64 : 8);

  PushWide(L, subject);
  PushWide(L, pattern);
  lua_pushinteger(L, findStart);
  lua_pushboolean(L, flags & 1);
  Call(L, "wstring", "find", 4);

  PushWide(L, subject);
  PushWide(L, pattern);
  Call(L, "wstring", "wmatch", 2);

  static const lua_WChar kReplacement[] = {'<', '%', '1', '%', '0', '>'};
  PushWide(L, subject);
  PushWide(L, pattern);
  lua_pushlwstring(L, kReplacement, sizeof(kReplacement) / sizeof(kReplacement[0]));
  Call(L, "wstring", "gsub", 3);

  lua_close(L);
  return 0;
}

// Helpers shared by the engine tests: a state with the standard libraries, running chunks,
// reading wide strings and making UTF-32 script text.
#pragma once

#include <string>
#include <vector>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include "lobject.h"
#include "lstate.h"

namespace {

struct State {
  lua_State* L;
  State() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~State() { lua_close(L); }
};

// Loads and runs a chunk; returns "" and leaves the results on the stack, or the error message.
inline std::string RunChunk(lua_State* L, const std::string& chunk, const char* name = "=test") {
  int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), name);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status == 0) return "";
  std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
  lua_pop(L, 1);
  return msg;
}

// The units of the wide string at the stack top.
inline std::vector<lua_WChar> TopUnits(lua_State* L) {
  const TValue* o = L->top - 1;
  if (!ttiswstring(o)) return {};
  const lua_WChar* u = wstrvalue(o);
  return std::vector<lua_WChar>(u, u + wsvalue(o)->len);
}

// Script text as UTF-32LE bytes, optionally preceded by the 4-byte mark.
inline std::string Utf32(const std::u32string& text, bool mark = true) {
  std::string bytes;
  if (mark) bytes.append("\xFF\xFE\x00\x00", 4);
  for (char32_t c : text)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
  return bytes;
}

}  // namespace

// The scripts' XML reader: the input is the text given to LuaXML_ParseString, run in a fresh
// script state; a script error (bad or too deep XML) is an answer, not a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "LuaXML.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return 0;
  luaL_openlibs(L);
  RegisterLuaXML(L);
  lua_getglobal(L, "LuaXML_ParseString");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  lua_pcall(L, 1, 1, 0);
  lua_close(L);
  return 0;
}

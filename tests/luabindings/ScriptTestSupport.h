// A bare script state with the standard libraries, the SQLite binding and the XML functions,
// driven by script text.
#pragma once

#include <string>

#include "LuaXML.h"
#include "ScriptSqlite.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

namespace luabindings {

class Script {
 public:
  Script() : L(luaL_newstate()) {
    luaL_openlibs(L);  // the standard libraries include sqlite3
    RegisterLuaXML(L);
  }
  ~Script() { lua_close(L); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Runs a chunk; "" on success (its results are dropped), else the error message.
  std::string Run(const std::string& chunk) {
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    std::string message;
    if (status != 0) message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
    lua_settop(L, top);
    return message;
  }

  // Sets a global string.
  void Set(const char* name, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setglobal(L, name);
  }

  lua_State* const L;
};

}  // namespace luabindings

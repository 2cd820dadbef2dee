// SQLite for scripts: the global table "sqlite3" with the connection, statement and callback
// functions and the SQLite constants.
#pragma once

#include "lua.h"

// Registers the handle metatables ("sqlite3_db*", "sqlite3_stmt*"), makes the global table
// "sqlite3" (also the loaded library "sqlite3") and leaves it on the stack. Returns 1.
int luaopen_sqlite3(lua_State* L);

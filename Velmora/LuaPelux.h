// The script module "Pelux": a selection of the framework's utility functions, its time type
// and its result codes for scripts.
//
// Opening it in a state sets the global table Pelux (16 commands, the constructors of the
// classes typeTime, wstring, string, CFileUtils, CStringUtils, CProcessUtils, CAppleUtils,
// CErrorInfo and CLuaBridge, and 13 PRC_ constants) and the globals swig_type and swig_equals.
// A wrapper called with the wrong number or kind of arguments raises a script error naming
// the function, the argument and the expected type.
#pragma once

struct lua_State;

// Opens the module; call it directly (not through lua_call). Returns 1 and leaves the stack as
// it found it.
int luaopen_Pelux(lua_State* L);

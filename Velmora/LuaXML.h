// XML reading and sleeping for scripts: the globals LuaXML_ParseFile, LuaXML_ParseString and
// System_Sleep.
//
// A parsed node becomes a table: "name" (elements), "attr" (elements with attributes: name ->
// value), the element and text children at 1..n in document order (comments, declarations and
// other kinds skipped) and "n" (only when the node has any child node). The document is the top
// table, without "name" and "attr". A parse or read error is not reported: the table holds what
// was built before it, so a missing file gives an empty table, and so does a file of more than
// CFileUtils::kMaxScriptXmlSize bytes, which is not read. A document whose elements nest
// deeper than 1000 levels is refused with a script error before it is parsed.
#pragma once

struct lua_State;

// Sets the three globals. Returns 1.
int RegisterLuaXML(lua_State* L);

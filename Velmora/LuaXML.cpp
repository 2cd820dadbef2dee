#include "LuaXML.h"

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "FileUtils.h"
#include "XmlNesting.h"
#include "lauxlib.h"
#include "lua.h"
#include "tinyxml.h"

namespace {

// Deepest element nesting a script may parse: TinyXML parses, copies and frees a document by
// recursion, and so does the table builder.
const size_t kMaxNesting = 1000;

// Fills the table at the stack top from `node`.
void BuildNode(lua_State* L, const TiXmlNode* node) {
  luaL_checkstack(L, 5, "LuaXML_ParseNode : recursion too deep");
  if (const TiXmlElement* element = node->ToElement()) {
    lua_pushstring(L, element->Value());
    lua_setfield(L, -2, "name");
    if (const TiXmlAttribute* attribute = element->FirstAttribute()) {
      lua_newtable(L);
      for (; attribute != nullptr; attribute = attribute->Next()) {
        lua_pushstring(L, attribute->Name());
        lua_pushstring(L, attribute->Value());
        lua_rawset(L, -3);
      }
      lua_setfield(L, -2, "attr");
    }
  }
  if (node->FirstChild() == nullptr) return;
  int count = 0;
  for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->Type() == TiXmlNode::TINYXML_ELEMENT) {
      lua_newtable(L);
      BuildNode(L, child);
    } else if (child->Type() == TiXmlNode::TINYXML_TEXT) {
      const std::string& value = child->ValueStr();
      lua_pushlstring(L, value.data(), value.size());
    } else {
      continue;
    }
    lua_rawseti(L, -2, ++count);
  }
  lua_pushnumber(L, count);
  lua_setfield(L, -2, "n");
}

// Parses `text` (up to its first zero byte) and pushes the document table.
int PushDocument(lua_State* L, const char* text) {
  if (!Pelux::XmlNestingWithin(text, kMaxNesting, Pelux::XmlTextEncoding::Detect))
    return luaL_error(L, "XML document nested deeper than %d levels", static_cast<int>(kMaxNesting));
  TiXmlDocument document;
  document.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
  lua_newtable(L);
  BuildNode(L, &document);
  return 1;
}

int ParseString(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  return PushDocument(L, text);
}

int ParseFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  std::string bytes;
  if (CFileUtils::ReadRegularFile(path, LinkPolicy::NoFollow, bytes, CFileUtils::kMaxScriptXmlSize) != 0) {
    bytes.clear();
  }
  // Line ends as the parser's own file loader gives them: CR LF and a lone CR become LF.
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(bytes[i]);
    }
  }
  bytes.clear();
  return PushDocument(L, text.c_str());
}

// Pauses for whole seconds: a count of milliseconds from 1 to 999 sleeps one second, a larger
// one its whole seconds, none at all for 0 or less. Anything but a number does not pause.
int SystemSleep(lua_State* L) {
  if (lua_isnumber(L, 1)) {
    const lua_Number n = lua_tonumber(L, 1);
    long long ms = 0;
    if (n == n) ms = n >= static_cast<lua_Number>(INT_MAX) ? INT_MAX : n <= static_cast<lua_Number>(INT_MIN) ? INT_MIN : static_cast<long long>(n);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::seconds(ms < 1000 ? 1 : ms / 1000));
  }
  lua_settop(L, 1);
  return 1;
}

}  // namespace

int RegisterLuaXML(lua_State* L) {
  lua_register(L, "LuaXML_ParseFile", ParseFile);
  lua_register(L, "LuaXML_ParseString", ParseString);
  lua_register(L, "System_Sleep", SystemSleep);
  return 1;
}

#include "LuaXML.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FileUtils.h"
#include "lauxlib.h"
#include "lua.h"
#include "tinyxml.h"

namespace {

// Deepest element nesting a script may parse: TinyXML parses, copies and frees a document by
// recursion, and so does the table builder.
const size_t kMaxNesting = 1000;

// Walks XML text the way TinyXML's parser reads it (encoding detection included: byte by byte
// until a declaration or byte-order mark selects UTF-8, after which a lead byte takes the bytes
// it announces in texts and quoted values), counting how deep elements nest. Nothing
// is built and nothing recurses. Where TinyXML would stop with an error the walk stops too,
// since nothing after that point is parsed. A lead byte whose announced bytes run past the end
// of the text is refused as well (TinyXML would read beyond the text).
class NestingScan {
 public:
  NestingScan(const char* text, size_t limit) : m_text(text), m_limit(limit) {}

  // True when the text may be given to the parser.
  bool Acceptable() {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(m_text);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) m_utf8 = true, m_known = true;
    const char* p = SkipSpace(m_text);
    while (p != nullptr && *p != '\0' && !m_refused) {
      if (*p != '<') break;
      if (StartsWith(p, "<?xml", true)) {
        std::string encoding;
        p = Declaration(p, &encoding);
        if (p != nullptr && !m_known) {
          m_known = true;
          m_utf8 = encoding.empty() || StartsWith(encoding.c_str(), "UTF-8", true) ||
                   StartsWith(encoding.c_str(), "UTF8", true);
        }
      } else {
        p = Node(p);
      }
      p = SkipSpace(p);
    }
    return !m_refused;
  }

 private:
  static bool IsSpace(char c) {
    return (static_cast<unsigned char>(c) < 0x80 && std::isspace(static_cast<unsigned char>(c))) ||
           c == '\n' || c == '\r';
  }
  static bool IsAlpha(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalpha(u);
  }
  static bool IsAlphaNum(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalnum(u);
  }
  static bool StartsWith(const char* p, const char* prefix, bool ignoreCase = false) {
    if (p == nullptr || *p == '\0') return false;
    for (; *prefix != '\0'; ++p, ++prefix) {
      if (*p == '\0') return false;
      char a = *p, b = *prefix;
      if (ignoreCase) {
        a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
        b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
      }
      if (a != b) return false;
    }
    return true;
  }

  // Null at the end of the text, as TinyXML's blank skipping.
  const char* SkipSpace(const char* p) const {
    if (p == nullptr || *p == '\0') return nullptr;
    for (;;) {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      if (m_utf8 && u[0] == 0xEF &&
          ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
        p += 3;
        continue;
      }
      if (*p != '\0' && IsSpace(*p)) {
        ++p;
        continue;
      }
      return p;
    }
  }

  static const char* Name(const char* p) {
    if (p == nullptr || *p == '\0' || !(IsAlpha(*p) || *p == '_')) return nullptr;
    while (*p != '\0' && (IsAlphaNum(*p) || *p == '_' || *p == '-' || *p == '.' || *p == ':')) ++p;
    return p;
  }

  // One character as TinyXML reads it; null where it would stop.
  const char* Character(const char* p) {
    const unsigned char u = static_cast<unsigned char>(*p);
    int length = 1;
    if (m_utf8) {
      if (u >= 0xC2 && u <= 0xDF) length = 2;
      else if (u >= 0xE0 && u <= 0xEF) length = 3;
      else if (u >= 0xF0 && u <= 0xF4) length = 4;
    }
    if (length > 1) {
      for (int i = 1; i < length; ++i)
        if (p[i] == '\0') {
          m_refused = true;
          return nullptr;
        }
      return p + length;
    }
    if (*p == '&' && p[1] == '#' && p[2] != '\0') {
      const bool hex = p[2] == 'x';
      if (hex && p[3] == '\0') return nullptr;
      const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
      if (semicolon == nullptr) return nullptr;
      for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(*q)) : std::isdigit(static_cast<unsigned char>(*q))))
          return nullptr;
      return semicolon + 1;
    }
    return p + 1;
  }

  // Text up to `end`, returned past it; null when it is missing or TinyXML would stop.
  const char* Text(const char* p, const char* end) {
    while (p != nullptr && *p != '\0' && !StartsWith(p, end)) p = Character(p);
    if (p == nullptr || *p == '\0') return nullptr;
    return p + std::strlen(end);
  }

  // "name = value" with the value quoted or bare; null where TinyXML would stop.
  const char* Attribute(const char* p, std::string* value) {
    p = Name(SkipSpace(p));
    if (p == nullptr || *p == '\0') return nullptr;
    p = SkipSpace(p);
    if (p == nullptr || *p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (p == nullptr) return nullptr;
    if (*p == '\'' || *p == '"') {
      const char quote[2] = {*p, '\0'};
      const char* start = p + 1;
      p = Text(start, quote);
      if (p != nullptr && value != nullptr) value->assign(start, static_cast<size_t>(p - 1 - start));
      return p;
    }
    const char* start = p;
    while (*p != '\0' && !IsSpace(*p) && *p != '/' && *p != '>') {
      if (*p == '\'' || *p == '"') return nullptr;
      ++p;
    }
    if (value != nullptr) value->assign(start, static_cast<size_t>(p - start));
    return *p != '\0' ? p : nullptr;
  }

  // "<?xml ... >": the pseudo-attributes TinyXML knows, anything else skipped to a blank or '>'.
  const char* Declaration(const char* p, std::string* encoding) {
    p += 5;
    while (p != nullptr && *p != '\0') {
      if (*p == '>') return p + 1;
      p = SkipSpace(p);
      if (p == nullptr) return nullptr;
      if (StartsWith(p, "version", true) || StartsWith(p, "standalone", true)) {
        p = Attribute(p, nullptr);
      } else if (StartsWith(p, "encoding", true)) {
        p = Attribute(p, encoding);
      } else {
        while (*p != '\0' && *p != '>' && !IsSpace(*p)) ++p;
      }
    }
    return nullptr;
  }

  // A node other than a document-level declaration, starting at '<'.
  const char* Node(const char* p) {
    if (StartsWith(p, "<?xml", true)) return Declaration(p, nullptr);
    // Comments and CDATA sections are read byte by byte to their end mark.
    if (StartsWith(p, "<!--")) return Past(p + 4, "-->");
    if (StartsWith(p, "<![CDATA[")) return Past(p + 9, "]]>");
    if (StartsWith(p, "<!")) return Unknown(p);
    if (IsAlpha(p[1]) || p[1] == '_') return Element(p);
    return Unknown(p);
  }

  static const char* Past(const char* p, const char* mark) {
    const char* found = std::strstr(p, mark);
    return found != nullptr ? found + std::strlen(mark) : nullptr;
  }

  static const char* Unknown(const char* p) {
    const char* close = std::strchr(p + 1, '>');
    return close != nullptr ? close + 1 : nullptr;
  }

  // An element and everything inside it. Inner elements are handled in the same loop with a
  // stack of open names, so nesting costs no recursion here.
  const char* Element(const char* p) {
    std::vector<std::string> open;
    for (;;) {
      // At the '<' of a start tag: one level deeper, whether or not the tag turns out empty or
      // broken (the parser enters it either way).
      if (open.size() + 1 > m_limit) {
        m_refused = true;
        return nullptr;
      }
      const char* nameStart = p + 1;
      p = Name(nameStart);
      if (p == nullptr || *p == '\0') return nullptr;
      std::string name(nameStart, static_cast<size_t>(p - nameStart));
      bool empty = false;
      for (;;) {
        p = SkipSpace(p);
        if (p == nullptr) return nullptr;
        if (*p == '/') {
          if (p[1] != '>') return nullptr;
          p += 2;
          empty = true;
          break;
        }
        if (*p == '>') {
          ++p;
          break;
        }
        p = Attribute(p, nullptr);
        if (p == nullptr || *p == '\0') return nullptr;
      }
      if (!empty) open.push_back(name);
      if (open.empty()) return p;
      // The content of the innermost open element, up to its end tag or a start tag.
      bool startTag = false;
      while (!startTag) {
        p = SkipSpace(p);
        if (p == nullptr) return nullptr;
        if (*p != '<') {
          p = Text(p, "<");
          if (p == nullptr) return nullptr;
          --p;  // the '<' begins what follows
          continue;
        }
        if (StartsWith(p, "</")) {
          const std::string endTag = "</" + open.back();
          if (!StartsWith(p, endTag.c_str())) return nullptr;
          p = SkipSpace(p + endTag.size());
          if (p == nullptr || *p != '>') return nullptr;
          ++p;
          open.pop_back();
          if (open.empty()) return p;
          continue;
        }
        if (!StartsWith(p, "<?xml", true) && !StartsWith(p, "<!") && (IsAlpha(p[1]) || p[1] == '_')) {
          startTag = true;
          continue;
        }
        p = Node(p);
        if (p == nullptr) return nullptr;
      }
    }
  }

  const char* m_text;
  size_t m_limit;
  bool m_known = false;
  bool m_utf8 = false;
  bool m_refused = false;
};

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
  if (!NestingScan(text, kMaxNesting).Acceptable())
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
  if (CFileUtils::ReadRegularFile(path, false, bytes) != 0) bytes.clear();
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

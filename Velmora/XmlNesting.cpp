#include "XmlNesting.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace Pelux {

namespace {

// One walk over a text. Only what decides where markup starts and ends is followed.
class NestingScan {
 public:
  NestingScan(size_t limit, XmlTextEncoding encoding)
      : m_limit(limit), m_utf8(encoding == XmlTextEncoding::Utf8), m_known(m_utf8) {}

  bool within(const char* text) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(text);
    // A byte-order mark at the very start selects UTF-8 before anything is read.
    if (!m_known && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) m_utf8 = m_known = true;
    const char* p = skipSpace(text);
    while (p != nullptr && *p == '<' && !m_refused) {
      if (!m_known && startsWith(p, "<?xml", true)) {
        // The first declaration of the document decides how the rest is read.
        std::string encoding;
        p = declaration(p + 5, &encoding);
        if (p != nullptr) {
          m_known = true;
          const char* name = encoding.c_str();  // the parser reads it up to a zero byte
          m_utf8 = *name == '\0' || startsWith(name, "UTF-8", true) || startsWith(name, "UTF8", true);
        }
      } else {
        p = node(p);
      }
      if (p != nullptr) p = skipSpace(p);
    }
    return !m_refused;
  }

 private:
  // A name in the text.
  struct Span {
    const char* start;
    size_t length;
  };

  // TinyXML's character classes (bytes from 127 up count as letters). ASCII bytes are told
  // apart here, the same in every locale; the library asks only about the others.
  static bool isSpace(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) return u == ' ' || (u >= '\t' && u <= '\r');
    return std::isspace(u) != 0;
  }
  static bool isAsciiLetter(unsigned char u) { return static_cast<unsigned char>((u | 0x20) - 'a') < 26; }
  static bool isAlpha(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isAsciiLetter(u);
  }
  static bool isAlphaNum(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isAsciiLetter(u) || static_cast<unsigned char>(u - '0') < 10;
  }
  static bool isLeadByte(unsigned char u) { return u >= 0xC2 && u <= 0xF4; }
  // Bytes a UTF-8 lead byte takes as one character.
  static int charLength(unsigned char u) {
    if (u >= 0xC2 && u <= 0xDF) return 2;
    if (u >= 0xE0 && u <= 0xEF) return 3;
    if (u >= 0xF0 && u <= 0xF4) return 4;
    return 1;
  }
  static bool startsWith(const char* p, const char* text, bool ignoreCase = false) {
    for (; *text; ++p, ++text) {
      if (*p == '\0') return false;
      if (ignoreCase ? std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*text))
                     : *p != *text)
        return false;
    }
    return true;
  }

  // Whitespace, and when reading UTF-8 the byte-order marks TinyXML passes over with it.
  const char* skipSpace(const char* p) const {
    for (;;) {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      if (m_utf8 && u[0] == 0xEF &&
          ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
        p += 3;
        continue;
      }
      if (*p != '\0' && isSpace(*p)) {
        ++p;
        continue;
      }
      return p;
    }
  }
  // Past the first `mark` at or after p (comments and CDATA are read byte by byte), or null.
  static const char* pastMark(const char* p, const char* mark) {
    const char* found = std::strstr(p, mark);
    return found != nullptr ? found + std::strlen(mark) : nullptr;
  }
  // A name: a letter or '_', then letters, digits, '_', '-', '.', ':'; null when none.
  static const char* name(const char* p) {
    if (!(isAlpha(*p) || *p == '_')) return nullptr;
    while (*p != '\0' && (isAlphaNum(*p) || *p == '_' || *p == '-' || *p == '.' || *p == ':')) ++p;
    return p;
  }
  // At '&': an entity as TinyXML reads it. "&#...;" runs to the first ';' after it and must hold
  // only digits back to its '#' (or to the last 'x' of a hexadecimal one); anything else is one
  // byte here. Null when TinyXML would stop. With `value`, the byte the entity stands for when
  // read byte by byte is added to it (an '&' that begins no entity adds nothing).
  static const char* entity(const char* p, std::string* value) {
    if (p[1] == '#' && p[2] != '\0') {
      const bool hex = p[2] == 'x';
      const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
      if (semicolon == nullptr) return nullptr;
      unsigned long code = 0;
      unsigned weight = 1;
      for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
        unsigned digit;
        if (*q >= '0' && *q <= '9') digit = static_cast<unsigned>(*q - '0');
        else if (hex && *q >= 'a' && *q <= 'f') digit = static_cast<unsigned>(*q - 'a' + 10);
        else if (hex && *q >= 'A' && *q <= 'F') digit = static_cast<unsigned>(*q - 'A' + 10);
        else return nullptr;
        code += weight * digit;
        weight *= hex ? 16 : 10;
      }
      if (value != nullptr) value->push_back(static_cast<char>(code));
      return semicolon + 1;
    }
    if (value != nullptr) {
      static const struct {
        const char* text;
        size_t length;
        char stands;
      } kNamed[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
      for (const auto& named : kNamed)
        if (std::strncmp(named.text, p, named.length) == 0) {
          value->push_back(named.stands);
          return p + named.length;
        }
    }
    return p + 1;
  }
  // Text up to and past `end`; null when it is missing or TinyXML would stop. Element text
  // (`condensed`) passes whitespace over before anything else, quoted values read every byte as
  // a character.
  const char* text(const char* p, char end, bool condensed) {
    const unsigned char stop = static_cast<unsigned char>(end);
    const bool utf8 = m_utf8;
    for (;;) {
      const unsigned char u = static_cast<unsigned char>(*p);
      if (u == stop) return p + 1;
      // Most bytes are one character of their own.
      if (u != '&' && !(utf8 && isLeadByte(u))) {
        if (u == '\0') return nullptr;
        ++p;
        continue;
      }
      if (condensed && isSpace(*p)) {
        ++p;
        continue;
      }
      if (u == '&') {
        p = entity(p, nullptr);
        if (p == nullptr) return nullptr;
        continue;
      }
      const int length = charLength(u);
      for (int i = 1; i < length; ++i)
        if (p[i] == '\0') {
          m_refused = true;
          return nullptr;
        }
      p += length;
    }
  }
  // A quoted value read byte by byte (as before a declaration has said otherwise), its
  // entities decoded into `value`; past the closing quote, or null.
  static const char* decodedValue(const char* p, char quote, std::string* value) {
    value->clear();
    while (*p != '\0' && *p != quote) {
      if (*p == '&') {
        p = entity(p, value);
        if (p == nullptr) return nullptr;
      } else {
        value->push_back(*p++);
      }
    }
    return *p != '\0' ? p + 1 : nullptr;
  }
  // An attribute "name = value" (the value quoted or not); null when TinyXML would stop. With
  // `value` (only while reading byte by byte), the value as the parser keeps it.
  const char* attribute(const char* p, std::string* value) {
    p = name(skipSpace(p));
    if (p == nullptr) return nullptr;
    p = skipSpace(p);
    if (*p != '=') return nullptr;
    p = skipSpace(p + 1);
    if (*p == '\'' || *p == '"') return value != nullptr ? decodedValue(p + 1, *p, value) : text(p + 1, *p, false);
    const char* start = p;
    while (*p != '\0' && !isSpace(*p) && *p != '/' && *p != '>') {
      if (*p == '\'' || *p == '"') return nullptr;
      ++p;
    }
    if (value != nullptr) value->assign(start, static_cast<size_t>(p - start));
    return *p != '\0' ? p : nullptr;
  }

  // "<?xml ... >" from after its "<?xml": the pseudo-attributes TinyXML knows, anything else
  // passed over to a blank or '>'. `encoding` receives the value of an encoding attribute.
  const char* declaration(const char* p, std::string* encoding) {
    while (p != nullptr && *p != '\0') {
      if (*p == '>') return p + 1;
      p = skipSpace(p);
      if (startsWith(p, "version", true) || startsWith(p, "standalone", true)) {
        p = attribute(p, nullptr);
      } else if (startsWith(p, "encoding", true)) {
        p = attribute(p, encoding);
      } else {
        while (*p != '\0' && *p != '>' && !isSpace(*p)) ++p;
      }
    }
    return nullptr;
  }

  // The node starting at '<'; returns the position after it, null when parsing would stop.
  const char* node(const char* p) {
    if (startsWith(p, "<?xml", true)) return declaration(p + 5, nullptr);
    if (startsWith(p, "<!--")) return pastMark(p + 4, "-->");
    if (startsWith(p, "<![CDATA[")) return pastMark(p + 9, "]]>");
    if (isAlpha(p[1]) || p[1] == '_') return element(p);
    // Anything else is passed over to its '>'.
    const char* close = std::strchr(p + 1, '>');
    return close != nullptr ? close + 1 : nullptr;
  }

  // An element with everything inside it. Elements inside are walked in the same loop with a
  // stack of the open elements' names, so nesting costs no recursion here.
  const char* element(const char* p) {
    m_depth = 0;
    for (;;) {
      // At the '<' of a start tag: the parser enters a level here, whether the tag turns out
      // empty or broken.
      if (m_depth + 1 > m_limit) {
        m_refused = true;
        return nullptr;
      }
      const char* start = skipSpace(p + 1);
      p = name(start);
      if (p == nullptr || *p == '\0') return nullptr;
      if (m_depth == m_open.size()) m_open.resize(m_depth < 32 ? 32 : 2 * m_depth);
      m_open[m_depth].start = start;  // filled in place: cheaper than a copy on deep documents
      m_open[m_depth].length = static_cast<size_t>(p - start);
      ++m_depth;
      m_attributes.clear();
      bool empty = false;
      for (;;) {
        p = skipSpace(p);
        if (*p == '\0') return nullptr;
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
        // An attribute; TinyXML stops at a second one of the same name.
        const char* attributeName = skipSpace(p);
        p = attribute(p, nullptr);
        if (p == nullptr || *p == '\0') return nullptr;
        const Span named{attributeName, static_cast<size_t>(name(attributeName) - attributeName)};
        for (const Span& earlier : m_attributes)
          if (earlier.length == named.length && std::memcmp(earlier.start, named.start, named.length) == 0)
            return nullptr;
        m_attributes.push_back(named);
      }
      if (empty) --m_depth;
      if (m_depth == 0) return p;
      // Content of the innermost open element, and the end tags that close elements.
      for (;;) {
        p = skipSpace(p);
        if (*p == '\0') return nullptr;
        if (*p != '<') {
          p = text(p, '<', true);
          if (p == nullptr) return nullptr;
          --p;  // the '<' starts what follows
          continue;
        }
        if (p[1] == '/') {
          // "</" and the open element's name, then '>' after optional blanks.
          const Span& inner = m_open[m_depth - 1];
          const char* q = p + 2;
          size_t same = 0;  // a name holds no zero byte: the end of the text differs from it
          while (same < inner.length && q[same] == inner.start[same]) ++same;
          if (same != inner.length) return nullptr;
          p = skipSpace(q + same);
          if (*p != '>') return nullptr;
          ++p;
          if (--m_depth == 0) return p;
          continue;
        }
        if (isAlpha(p[1]) || p[1] == '_') break;  // a start tag: entered in the outer loop
        p = node(p);
        if (p == nullptr) return nullptr;
      }
    }
  }

  size_t m_limit;
  bool m_utf8;
  bool m_known;
  bool m_refused = false;
  size_t m_depth = 0;              // elements open around the walk
  std::vector<Span> m_open;        // their names, the first m_depth entries
  std::vector<Span> m_attributes;  // names of the attributes of the start tag being read
};

}  // namespace

bool XmlNestingWithin(const char* text, size_t limit, XmlTextEncoding encoding) {
  return NestingScan(limit, encoding).within(text);
}

}  // namespace Pelux

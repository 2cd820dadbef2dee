// XmlWellFormed: one pass over a UTF-8 text that stops at the first thing XML forbids.
//
// The walk keeps only the open elements' names (as places in the text) and reads every byte
// once, through byte classes for ASCII; lines and columns are counted only for the fault found.
// Every read is bounded by the text's length: the text need not end with a NUL byte.
#include "XmlWellFormed.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Pelux {

namespace {

typedef unsigned char Byte;

// Byte classes of ASCII; from 0x80 up a byte is read as part of a UTF-8 character.
enum : Byte {
  kSpace = 1,       // XML white space: space, tab, LF, CR
  kNameStart = 2,   // letter, '_', ':'
  kNameByte = 4,    // a name start, digit, '-', '.'
  kChar = 8,        // an XML character: anything but the control characters other than tab, LF, CR
  kTextPlain = 16,  // a character that goes on a run of text: not '<', '&', ']'
  kValuePlain = 32  // a character that goes on a run of an attribute value: not '<', '&', quotes
};

struct ByteClasses {
  Byte of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0; c < 0x80; ++c) {
      Byte k = 0;
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') k |= kSpace;
      if (letter || c == '_' || c == ':') k |= kNameStart | kNameByte;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') k |= kNameByte;
      if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
        k |= kChar;
        if (c != '<' && c != '&' && c != ']') k |= kTextPlain;
        if (c != '<' && c != '&' && c != '"' && c != '\'') k |= kValuePlain;
      }
      of[c] = k;
    }
  }
};
constexpr ByteClasses kClasses;

inline Byte ClassOf(Byte b) { return kClasses.of[b]; }

// Whether a code point from U+0080 up may start a name, or go on one.
bool NameStartFrom80(uint32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C ||
         c == 0x200D || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool NameByteFrom80(uint32_t c) {
  return NameStartFrom80(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || c == 0x203F ||
         c == 0x2040;
}

bool IsXmlCharacter(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string CodePointText(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Encoding names that say the text is not the UTF-8 it is.
bool NamesWideEncoding(std::string_view name) {
  static const char* const kWide[] = {"utf-16", "utf-16le", "utf-16be", "utf16",   "ucs-2",
                                      "utf-32", "utf-32le", "utf-32be", "utf32",   "ucs-4",
                                      "iso-10646-ucs-2", "iso-10646-ucs-4", "unicode"};
  for (const char* wide : kWide)
    if (EqualsIgnoringAsciiCase(name, wide)) return true;
  return false;
}

class Checker {
 public:
  Checker(const char* text, size_t length, size_t maxNesting)
      : m_begin(reinterpret_cast<const Byte*>(text)), m_end(m_begin + length),
        m_maxNesting(maxNesting) {}

  XmlFault run() {
    const Byte* p = m_begin;
    if (m_end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    if (startsWith(p, "<?xml") && m_end - p > 5 && (ClassOf(p[5]) & kSpace || p[5] == '?')) {
      if (!declaration(p)) return fault();
    }
    while (p < m_end) {
      if (*p == '<') {
        if (!markup(p)) return fault();
      } else if (!m_open.empty()) {
        if (!text(p)) return fault();
      } else if (ClassOf(*p) & kSpace) {
        ++p;
      } else {
        fail(p, m_rootSeen ? "text after the end of the root element"
                           : "text before the root element");
        return fault();
      }
    }
    if (!m_open.empty())
      fail(m_end, "the text ends inside the element <" + std::string(m_open.back()) + "> " +
                      placeText(m_open.back().data() - 1));
    else if (!m_rootSeen)
      fail(m_end, "no root element");
    return fault();
  }

 private:
  // Records the first fault, at `at`; always false.
  bool fail(const Byte* at, std::string what) {
    if (m_what.empty()) {
      m_at = at;
      m_what = std::move(what);
    }
    return false;
  }

  XmlFault fault() const {
    XmlFault found;
    if (m_what.empty()) return found;
    found.what = m_what;
    XmlPlace(reinterpret_cast<const char*>(m_begin), static_cast<size_t>(m_at - m_begin),
             found.line, found.column);
    return found;
  }

  // "(line L, column C)" of a place in the text, for a fault that names a second place.
  std::string placeText(const char* at) const {
    size_t line = 0;
    size_t column = 0;
    XmlPlace(reinterpret_cast<const char*>(m_begin),
             static_cast<size_t>(reinterpret_cast<const Byte*>(at) - m_begin), line, column);
    return "(line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
  }

  bool startsWith(const Byte* p, const char* prefix) const {
    const size_t length = std::strlen(prefix);
    return static_cast<size_t>(m_end - p) >= length && std::memcmp(p, prefix, length) == 0;
  }

  // The UTF-8 character at `p` (a byte from 0x80 up): its length, or 0 when it is not a
  // well-formed sequence within the text.
  int decode(const Byte* p, uint32_t& code) const {
    const Byte lead = *p;
    int length;
    Byte low = 0x80;
    Byte high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    if (m_end - p < length || p[1] < low || p[1] > high) return 0;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return 0;
      code = (code << 6) | (p[i] & 0x3F);
    }
    return length;
  }

  // Steps over the one character at `p`, which must be an XML character.
  bool character(const Byte*& p) {
    if (*p < 0x80) {
      if (!(ClassOf(*p) & kChar)) return fail(p, "character " + CodePointText(*p) + " is not allowed in XML");
      ++p;
      return true;
    }
    uint32_t code = 0;
    const int length = decode(p, code);
    if (length == 0) return fail(p, "a byte that is not UTF-8");
    if (!IsXmlCharacter(code)) return fail(p, "character " + CodePointText(code) + " is not allowed in XML");
    p += length;
    return true;
  }

  // Steps over characters up to `stop` or the end of the text.
  bool skipTo(const Byte*& p, Byte stop) {
    for (;;) {
      while (p < m_end && *p != stop && (ClassOf(*p) & kChar)) ++p;
      if (p == m_end || *p == stop) return true;
      if (!character(p)) return false;
    }
  }

  // Steps over white space; whether there was any.
  bool skipSpace(const Byte*& p) const {
    const Byte* const from = p;
    while (p < m_end && (ClassOf(*p) & kSpace)) ++p;
    return p != from;
  }

  // Steps over one name character; false (not moving) when there is none at `p`.
  bool nameCharacter(const Byte*& p, bool first) const {
    if (p == m_end) return false;
    if (*p < 0x80) {
      if (!(ClassOf(*p) & (first ? kNameStart : kNameByte))) return false;
      ++p;
      return true;
    }
    uint32_t code = 0;
    const int length = decode(p, code);
    if (length == 0 || !(first ? NameStartFrom80(code) : NameByteFrom80(code))) return false;
    p += length;
    return true;
  }

  // The name at `p` (nothing when none starts there); `p` moves past it.
  std::string_view name(const Byte*& p) const {
    const Byte* const from = p;
    if (!nameCharacter(p, true)) return std::string_view();
    for (;;) {
      while (p < m_end && (ClassOf(*p) & kNameByte)) ++p;
      if (p == m_end || *p < 0x80 || !nameCharacter(p, false)) break;
    }
    return std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
  }

  bool markup(const Byte*& p) {
    if (startsWith(p, "<!--")) return comment(p);
    if (startsWith(p, "<?")) return processingInstruction(p);
    if (startsWith(p, "<![CDATA[")) {
      if (m_open.empty()) return fail(p, "a CDATA section outside the root element");
      return cdata(p);
    }
    if (startsWith(p, "<!DOCTYPE")) return documentType(p);
    if (startsWith(p, "<!"))
      return fail(p, "\"<!\" that starts no comment, CDATA section or document type");
    if (startsWith(p, "</")) return endTag(p);
    return startTag(p);
  }

  // Text inside the root element, up to the next '<'.
  bool text(const Byte*& p) {
    for (;;) {
      while (p < m_end && (ClassOf(*p) & kTextPlain)) ++p;
      if (p == m_end || *p == '<') return true;
      if (*p == '&') {
        if (!reference(p)) return false;
      } else if (*p == ']') {
        if (startsWith(p, "]]>")) return fail(p, "\"]]>\" in text (write its \">\" as &gt;)");
        ++p;
      } else if (!character(p)) {
        return false;
      }
    }
  }

  // A reference at `p` ('&'): a character reference to an XML character, or one of the five
  // predefined entities.
  bool reference(const Byte*& p) {
    const Byte* const at = p++;
    if (p < m_end && *p == '#') {
      ++p;
      const bool hex = p < m_end && *p == 'x';
      if (hex) ++p;
      uint32_t code = 0;
      const Byte* const digits = p;
      for (; p < m_end; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
          digit = *p - '0';
        else if (hex && (*p | 0x20) >= 'a' && (*p | 0x20) <= 'f')
          digit = (*p | 0x20) - 'a' + 10;
        else
          break;
        if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      }
      if (p == digits || p == m_end || *p != ';')
        return fail(at, "\"&#\" that starts no character reference (write an \"&\" as &amp;)");
      ++p;
      if (!IsXmlCharacter(code))
        return fail(at, "character reference " +
                            std::string(reinterpret_cast<const char*>(at), static_cast<size_t>(p - at)) +
                            " names no XML character");
      return true;
    }
    const std::string_view entity = name(p);
    if (entity.empty() || p == m_end || *p != ';')
      return fail(at, "\"&\" that starts no reference (write an \"&\" as &amp;)");
    ++p;
    static const char* const kPredefined[] = {"amp", "lt", "gt", "quot", "apos"};
    for (const char* predefined : kPredefined)
      if (entity == predefined) return true;
    return fail(at, "entity &" + std::string(entity) +
                        "; is not one of &amp; &lt; &gt; &quot; &apos;, the only ones read");
  }

  bool comment(const Byte*& p) {
    const Byte* const at = p;
    p += 4;
    for (;;) {
      if (!skipTo(p, '-')) return false;
      if (p == m_end) return fail(at, "a comment that is never closed (no \"-->\")");
      if (m_end - p >= 2 && p[1] == '-') {
        if (m_end - p >= 3 && p[2] == '>') {
          p += 3;
          return true;
        }
        return fail(p, "\"--\" inside a comment (a comment holds \"--\" only in its closing \"-->\")");
      }
      ++p;
    }
  }

  bool cdata(const Byte*& p) {
    const Byte* const at = p;
    p += 9;
    for (;;) {
      if (!skipTo(p, ']')) return false;
      if (p == m_end) return fail(at, "a CDATA section that is never closed (no \"]]>\")");
      if (startsWith(p, "]]>")) {
        p += 3;
        return true;
      }
      ++p;
    }
  }

  bool processingInstruction(const Byte*& p) {
    const Byte* const at = p;
    p += 2;
    const std::string_view target = name(p);
    if (target.empty()) return fail(at, "\"<?\" not followed by a target name");
    if (EqualsIgnoringAsciiCase(target, "xml"))
      return fail(at, "an XML declaration (<?xml ...?>) that is not at the very start of the text");
    // XML keeps such targets for itself; TinyXML takes any of them for a declaration and may
    // read the markup after it into that.
    if (EqualsIgnoringAsciiCase(target.substr(0, 3), "xml"))
      return fail(at, "a processing instruction whose target begins with \"xml\" (TinyXML would "
                      "read it as a declaration)");
    if (startsWith(p, "?>")) {
      p += 2;
      return true;
    }
    if (!skipSpace(p))
      return fail(p, "the target of a processing instruction not followed by white space or \"?>\"");
    for (;;) {
      const Byte* const from = p;
      if (!skipTo(p, '?')) return false;
      if (p == m_end) return fail(at, "a processing instruction that is never closed (no \"?>\")");
      if (std::memchr(from, '>', static_cast<size_t>(p - from)) != nullptr)
        return fail(at, "a processing instruction holding \">\" (TinyXML would end it there)");
      if (startsWith(p, "?>")) {
        p += 2;
        return true;
      }
      ++p;
    }
  }

  // A quoted literal at `p` (of a declaration), its quotes included; `value` is its text.
  bool literal(const Byte*& p, const char* what, std::string_view& value) {
    if (p == m_end || (*p != '"' && *p != '\'')) return fail(p, std::string(what) + " not in quotes");
    const Byte* const at = p;
    const Byte quote = *p++;
    if (!skipTo(p, quote)) return false;
    if (p == m_end) return fail(at, std::string(what) + " never closed by its quote");
    value = std::string_view(reinterpret_cast<const char*>(at + 1), static_cast<size_t>(p - at - 1));
    ++p;
    return true;
  }

  // The declaration at the very start: version, then encoding and standalone when given, in
  // this order.
  bool declaration(const Byte*& p) {
    p += 5;
    const Byte* fieldAt = p;
    std::string_view field;
    std::string_view value;
    // The next pseudo-attribute, after white space: its name, '=' and its quoted value; none
    // (an empty name) when no name follows.
    const auto next = [&]() {
      field = std::string_view();
      const Byte* q = p;
      if (!skipSpace(q)) return true;
      fieldAt = q;
      field = name(q);
      if (field.empty()) return true;
      const std::string said = std::string(field) + " in the XML declaration";
      skipSpace(q);
      if (q == m_end || *q != '=') return fail(q, "\"=\" expected after " + said);
      ++q;
      skipSpace(q);
      if (!literal(q, ("the value of " + said).c_str(), value)) return false;
      p = q;
      return true;
    };
    if (!next()) return false;
    if (field != "version") return fail(fieldAt, "the XML declaration does not begin with its version");
    if (value.size() < 3 || value.compare(0, 2, "1.") != 0 ||
        value.find_first_not_of("0123456789", 2) != std::string_view::npos)
      return fail(fieldAt, "XML version \"" + std::string(value) + "\" (1.0 is read)");
    if (!next()) return false;
    if (field == "encoding") {
      if (value.empty() || !((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z') ||
          value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
              std::string_view::npos)
        return fail(fieldAt, "encoding \"" + std::string(value) + "\" is not an encoding name");
      if (NamesWideEncoding(value))
        return fail(fieldAt, "the declaration says encoding=\"" + std::string(value) +
                                 "\", but the text is UTF-8 (make it encoding=\"UTF-8\")");
      if (!next()) return false;
    }
    if (field == "standalone") {
      if (value != "yes" && value != "no")
        return fail(fieldAt, "standalone=\"" + std::string(value) + "\" (yes or no)");
      if (!next()) return false;
    }
    if (!field.empty())
      return fail(fieldAt, "\"" + std::string(field) + "\" out of place in the XML declaration");
    skipSpace(p);
    if (!startsWith(p, "?>")) return fail(p, "the XML declaration not closed by \"?>\"");
    p += 2;
    return true;
  }

  // <!DOCTYPE name [SYSTEM "..." | PUBLIC "..." "..."]>, before the root element and once.
  bool documentType(const Byte*& p) {
    const Byte* const at = p;
    if (m_rootSeen) return fail(at, "a document type inside or after the root element");
    if (m_doctypeSeen) return fail(at, "a second document type");
    m_doctypeSeen = true;
    p += 9;
    if (!skipSpace(p) || name(p).empty()) return fail(p, "the document type has no name");
    const bool space = skipSpace(p);
    std::string_view value;
    if (space && (startsWith(p, "SYSTEM") || startsWith(p, "PUBLIC"))) {
      const bool public_ = *p == 'P';
      p += 6;
      if (!skipSpace(p)) return fail(p, "white space expected in the document type");
      if (!literal(p, "an identifier of the document type", value)) return false;
      if (public_) {
        if (!skipSpace(p)) return fail(p, "white space expected in the document type");
        if (!literal(p, "the system identifier of the document type", value)) return false;
      }
      skipSpace(p);
    }
    if (p < m_end && *p == '[')
      return fail(p, "a document type with an internal subset (TinyXML would end it at its first \">\")");
    if (p == m_end || *p != '>') return fail(p, "the document type not closed by \">\"");
    if (std::memchr(at, '>', static_cast<size_t>(p - at)) != nullptr)
      return fail(at, "a document type holding \">\" before its end (TinyXML would end it there)");
    ++p;
    return true;
  }

  // Whether a name holds at most one ':', as a name with a namespace prefix does (libxml2
  // refuses some other names outright), and does not begin with U+FEFF (which TinyXML skips as
  // a byte-order mark); false with the fault recorded otherwise.
  bool qualified(const Byte* at, std::string_view name) {
    if (name.compare(0, 3, "\xEF\xBB\xBF") == 0)
      return fail(at, "a name that begins with U+FEFF (TinyXML would drop it as a byte-order mark)");
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.find(':', colon + 1) == std::string_view::npos) return true;
    return fail(at, "the name " + std::string(name) + " holds more than one \":\"");
  }

  bool startTag(const Byte*& p) {
    const Byte* const at = p;
    ++p;
    if (p < m_end && *p == ':')
      return fail(at, "an element name that begins with \":\" (TinyXML reads no element there)");
    const std::string_view element = name(p);
    if (element.empty())
      return fail(at, "\"<\" that starts no tag (write a \"<\" in text as &lt;)");
    if (!qualified(at + 1, element)) return false;
    // The messages are made only for a fault: most tags have none.
    const auto tag = [element] { return "<" + std::string(element) + ">"; };
    if (m_open.empty() && m_rootSeen)
      return fail(at, "a second root element " + tag() + " (a document has one)");
    if (m_open.size() >= m_maxNesting)
      return fail(at, "element " + tag() + " nested more than " + std::to_string(m_maxNesting) +
                          " levels deep");
    m_attributes.clear();
    m_attributeSet.clear();
    for (;;) {
      const bool space = skipSpace(p);
      if (p == m_end) return fail(at, "the text ends inside the start tag " + tag());
      if (*p == '>') {
        ++p;
        m_rootSeen = true;
        m_open.push_back(element);
        return true;
      }
      if (*p == '/') {
        if (m_end - p < 2 || p[1] != '>')
          return fail(p, "\"/\" not followed by \">\" in the start tag " + tag());
        p += 2;
        m_rootSeen = true;
        return true;
      }
      const Byte* const attributeAt = p;
      const std::string_view attribute = name(p);
      if (attribute.empty())
        return fail(attributeAt, "a character that starts no attribute in the start tag " + tag());
      if (!qualified(attributeAt, attribute)) return false;
      const auto said = [&] { return "attribute " + std::string(attribute) + " of " + tag(); };
      if (!space) return fail(attributeAt, "no white space before " + said());
      if (!distinct(attribute)) return fail(attributeAt, said() + " given twice");
      skipSpace(p);
      if (p == m_end || *p != '=') return fail(p, said() + " has no \"=\" and value");
      ++p;
      skipSpace(p);
      if (!value(p, said)) return false;
    }
  }

  // Whether an attribute's name is new in its tag. A tag of many attributes is looked up in a
  // set, so that no tag costs the square of its attributes.
  bool distinct(std::string_view attribute) {
    constexpr size_t kListed = 16;
    if (m_attributes.size() < kListed) {
      for (const std::string_view& earlier : m_attributes)
        if (earlier == attribute) return false;
      m_attributes.push_back(attribute);
      if (m_attributes.size() == kListed) m_attributeSet.insert(m_attributes.begin(), m_attributes.end());
      return true;
    }
    return m_attributeSet.insert(attribute).second;
  }

  // A quoted attribute value at `p`.
  template <class Said>
  bool value(const Byte*& p, const Said& said) {
    if (p == m_end || (*p != '"' && *p != '\'')) return fail(p, "the value of " + said() + " not in quotes");
    const Byte* const at = p;
    const Byte quote = *p++;
    for (;;) {
      while (p < m_end && (ClassOf(*p) & kValuePlain)) ++p;
      if (p == m_end) return fail(at, "the value of " + said() + " never closed by its quote");
      if (*p == quote) {
        ++p;
        return true;
      }
      if (*p == '"' || *p == '\'') {
        ++p;
      } else if (*p == '<') {
        return fail(p, "\"<\" inside the value of " + said() + " (write it as &lt;)");
      } else if (*p == '&') {
        if (!reference(p)) return false;
      } else if (!character(p)) {
        return false;
      }
    }
  }

  bool endTag(const Byte*& p) {
    const Byte* const at = p;
    p += 2;
    const std::string_view element = name(p);
    if (element.empty()) return fail(at, "\"</\" not followed by an element name");
    const auto tag = [element] { return "</" + std::string(element) + ">"; };
    if (m_open.empty())
      return fail(at, "end tag " + tag() + (m_rootSeen ? " after the end of the root element"
                                                       : " before any element is open"));
    if (m_open.back() != element)
      return fail(at, "end tag " + tag() + " does not match the start tag <" +
                          std::string(m_open.back()) + "> " + placeText(m_open.back().data() - 1));
    skipSpace(p);
    if (p == m_end || *p != '>') return fail(p, "end tag " + tag() + " not closed by \">\"");
    ++p;
    m_open.pop_back();
    return true;
  }

  const Byte* const m_begin;
  const Byte* const m_end;
  const size_t m_maxNesting;
  // The names of the open elements, outermost first, as they stand in the text.
  std::vector<std::string_view> m_open;
  // The attribute names of the start tag being read.
  std::vector<std::string_view> m_attributes;
  std::unordered_set<std::string_view> m_attributeSet;
  bool m_rootSeen = false;
  bool m_doctypeSeen = false;
  const Byte* m_at = nullptr;
  std::string m_what;
};

}  // namespace

XmlFault XmlWellFormedFault(const char* text, size_t length, size_t maxNesting) {
  return Checker(text, length, maxNesting).run();
}

void XmlPlace(const char* text, size_t offset, size_t& line, size_t& column) {
  const Byte* const bytes = reinterpret_cast<const Byte*>(text);
  size_t i = 0;
  if (offset >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  line = 1;
  column = 1;
  for (; i < offset; ++i) {
    const Byte b = bytes[i];
    if (b == '\n' || (b == '\r' && (i + 1 == offset || bytes[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if (b != '\r' && (b & 0xC0) != 0x80) {
      ++column;
    }
  }
}

std::string XmlFaultText(const XmlFault& fault) {
  return "line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column) + ": " +
         fault.what;
}

}  // namespace Pelux

// XmlBuilder: TinyXML's tree for the plain, well-formed part of XML, built in one pass over the text.
//
// The builder follows TinyXML's own reading rules wherever it accepts (what counts as white
// space or a name byte, how text is condensed, how entities and UTF-8 are taken) and declines
// at the first thing it does not follow exactly; the caller then lets TinyXML parse the text,
// so that errors and limits stay TinyXML's.
#include "XmlBuilder.h"

#include <cctype>
#include <cstring>
#include <string>

#include "StringUtils.h"
#include "XmlNesting.h"

namespace Pelux {

namespace {

// Byte classes as TinyXML's parser sees bytes: from 127 up every byte counts as a letter.
enum : unsigned char {
  kSpace = 1,       // white space in the "C" locale
  kNameStart = 2,   // letter, '_' or from 127 up
  kNameByte = 4,    // a name start, digit, '-', '.' or ':'
  kValueStop = 8,   // ends a plain run in a quoted value: NUL, '&', a quote, from 0x80 up
  kTextStop = 16,   // ends a plain run in text: NUL, '&', '<', white space, from 0x80 up
};

struct ByteClasses {
  unsigned char of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0; c < 256; ++c) {
      unsigned char k = 0;
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (c == ' ' || (c >= '\t' && c <= '\r')) k |= kSpace | kTextStop;
      if (letter || c == '_' || c >= 127) k |= kNameStart | kNameByte;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':') k |= kNameByte;
      if (c == 0 || c == '&' || c == '\'' || c == '"' || c >= 0x80) k |= kValueStop;
      if (c == 0 || c == '&' || c == '<' || c >= 0x80) k |= kTextStop;
      of[c] = k;
    }
  }
};
constexpr ByteClasses kClasses;

inline unsigned char ClassOf(const char* p) { return kClasses.of[static_cast<unsigned char>(*p)]; }

// Attributes an element may have here. TinyXML looks up every attribute added by name among the
// earlier ones, so that a start tag of thousands of attributes would cost their square.
constexpr size_t kMaxAttributes = 64;

// Where a name starting at `p` ends, or null when no name starts there.
const char* NameEnd(const char* p) {
  if (!(ClassOf(p) & kNameStart)) return nullptr;
  do ++p;
  while (ClassOf(p) & kNameByte);
  return p;
}

// TinyXML's white-space skip: white space and, anywhere, the UTF-8 byte-order mark and the two
// non-characters U+FFFE and U+FFFF.
const char* SkipSpace(const char* p) {
  for (;;) {
    const unsigned char u = static_cast<unsigned char>(*p);
    if (u == 0xEF) {
      const unsigned char second = static_cast<unsigned char>(p[1]);
      const unsigned char third = second == 0xBB || second == 0xBF ? static_cast<unsigned char>(p[2]) : 0;
      if ((second == 0xBB && third == 0xBF) || (second == 0xBF && (third == 0xBE || third == 0xBF))) {
        p += 3;
        continue;
      }
      return p;
    }
    if (!(kClasses.of[u] & kSpace)) return p;
    ++p;
  }
}

// One UTF-8 character at `p` (a byte from 0x80 up) appended to `out`. TinyXML takes as many
// bytes as the first one announces, whatever they are (a quote or '<' among them, or the end of
// the text): only a complete, well-formed sequence is taken here.
bool TakeUtf8(const char*& p, std::string& out) {
  const unsigned char u = static_cast<unsigned char>(*p);
  const int length = u >= 0xC2 && u <= 0xDF ? 2 : u >= 0xE0 && u <= 0xEF ? 3 : u >= 0xF0 && u <= 0xF4 ? 4 : 0;
  if (length == 0) return false;
  for (int i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return false;
  out.append(p, static_cast<size_t>(length));
  p += length;
  return true;
}

// The entity at `p` ('&') appended to `out`: one of the five named ones, or "&#N;" / "&#xH;" for
// a code point from 1 to U+10FFFF. TinyXML drops the '&' of any other name and reads the digits
// of a reference up to the next ';' however far: those are declined.
bool TakeEntity(const char*& p, std::string& out) {
  static const struct {
    const char* text;
    size_t length;
    char value;
  } kNamed[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
  if (p[1] == '#') {
    const bool hex = p[2] == 'x';
    const char* digit = p + (hex ? 3 : 2);
    const char* const first = digit;
    unsigned long code = 0;
    for (; digit - first < (hex ? 6 : 7); ++digit) {
      const char c = *digit;
      if (c >= '0' && c <= '9')
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(c - '0');
      else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
        code = code * 16 + static_cast<unsigned long>((c | 0x20) - 'a' + 10);
      else
        break;
    }
    if (digit == first || *digit != ';' || code == 0 || code > 0x10FFFF) return false;
    // As TinyXML writes a numeric reference: surrogates included.
    CStringUtils::AppendCodePointUtf8(code, out);
    p = digit + 1;
    return true;
  }
  for (const auto& named : kNamed) {
    if (std::strncmp(p, named.text, named.length) == 0) {
      out += named.value;
      p += named.length;
      return true;
    }
  }
  return false;
}

// The value of an attribute quoted at `p`, entities resolved, white space kept. Returns what
// follows the closing quote, or null. TinyXML fails a value whose quote ends the text.
const char* QuotedValue(const char* p, std::string& value) {
  const char quote = *p++;
  const char* run = p;
  while (!(ClassOf(p) & kValueStop)) ++p;
  value.assign(run, static_cast<size_t>(p - run));
  while (*p != quote) {
    if (*p == '\0') return nullptr;
    if (*p == '&') {
      if (!TakeEntity(p, value)) return nullptr;
    } else if (static_cast<unsigned char>(*p) >= 0x80) {
      if (!TakeUtf8(p, value)) return nullptr;
    } else {
      value += *p++;  // the other quote
    }
    run = p;
    while (!(ClassOf(p) & kValueStop)) ++p;
    value.append(run, static_cast<size_t>(p - run));
  }
  return p[1] == '\0' ? nullptr : p + 1;
}

class TreeBuilder {
 public:
  TreeBuilder(TiXmlDocument& document, XmlTextReader* reader)
      : m_document(document), m_reader(reader) {}

  bool build(const char* text) {
    TiXmlNode* parent = &m_document;
    size_t depth = 0;
    const char* p = SkipSpace(text);
    size_t nextPassed = kPassedStep;
    while (p != nullptr) {
      // Nothing before `p` is read again: an end tag is matched against its element's name.
      if (m_reader != nullptr && static_cast<size_t>(p - text) >= nextPassed) {
        m_reader->passed(p);
        nextPassed = static_cast<size_t>(p - text) + kPassedStep;
      }
      if (*p != '<') {
        // The document ends at the end of the text or at text after its top nodes, which
        // TinyXML leaves unread; inside an element the end of the text is an error.
        if (depth == 0) return m_document.FirstChild() != nullptr;
        if (*p == '\0') return false;
        p = textNode(p, *parent);
      } else if (p[1] == '/') {
        if (depth == 0) return false;
        p = endTag(p, *parent);
        parent = parent->Parent();
        --depth;
      } else if (p[1] == '!') {
        if (p[2] != '-' || p[3] != '-') return false;  // CDATA, a document type
        p = comment(p + 4, *parent);
      } else if (p[1] == '?') {
        if (depth != 0 || std::strncmp(p, "<?xml", 5) != 0) return false;
        p = declaration(p + 5);
      } else if (ClassOf(p + 1) & kNameStart) {
        if (depth + 1 > kMaxXmlNesting) return false;
        TiXmlElement* element = nullptr;
        bool open = false;
        p = startTag(p, *parent, element, open);
        if (open) {
          parent = element;
          ++depth;
        }
      } else {
        return false;
      }
      if (p != nullptr) p = SkipSpace(p);
    }
    return false;
  }

 private:
  // A start tag at `p`: the element, linked to `parent`, with its attributes in their order.
  // `open` tells whether content and an end tag follow (not "/>").
  const char* startTag(const char* p, TiXmlNode& parent, TiXmlElement*& element, bool& open) {
    p = SkipSpace(p + 1);
    const char* end = NameEnd(p);
    if (end == nullptr || *end == '\0') return nullptr;
    m_name.assign(p, static_cast<size_t>(end - p));
    element = new TiXmlElement(m_name);
    parent.LinkEndChild(element);
    p = end;
    for (size_t attributes = 0;; ++attributes) {
      p = SkipSpace(p);
      if (*p == '>') {
        open = true;
        return p + 1;
      }
      if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
      end = NameEnd(p);
      if (end == nullptr || *end == '\0' || attributes == kMaxAttributes) return nullptr;
      m_name.assign(p, static_cast<size_t>(end - p));
      p = SkipSpace(end);
      if (*p != '=') return nullptr;
      p = SkipSpace(p + 1);
      if (*p != '"' && *p != '\'') return nullptr;  // TinyXML guesses where unquoted values end
      p = QuotedValue(p, m_value);
      if (p == nullptr) return nullptr;
      const TiXmlAttribute* last = element->LastAttribute();
      element->SetAttribute(m_name, m_value);
      // A name given twice is not added again: TinyXML fails such a tag.
      if (element->LastAttribute() == last) return nullptr;
    }
  }

  // The end tag at `p` ("</") of `element`; TinyXML allows white space before its '>'.
  const char* endTag(const char* p, const TiXmlNode& element) {
    const std::string& name = element.ValueStr();
    if (std::strncmp(p + 2, name.c_str(), name.size()) != 0) return nullptr;
    p = SkipSpace(p + 2 + name.size());
    return *p == '>' ? p + 1 : nullptr;
  }

  // Text from `p` (neither white space nor '<') up to the next '<', condensed as TinyXML does:
  // each run of white space one space, none at the end; a text of white space only (from
  // references) is dropped.
  const char* textNode(const char* p, TiXmlNode& parent) {
    m_value.clear();
    bool space = false;
    for (;;) {
      const char* run = p;
      while (!(ClassOf(p) & kTextStop)) ++p;
      if (p != run) {
        if (space) m_value += ' ';
        space = false;
        m_value.append(run, static_cast<size_t>(p - run));
      }
      if (*p == '<') break;
      if (*p == '\0') return nullptr;
      if (ClassOf(p) & kSpace) {
        space = true;
        ++p;
        continue;
      }
      if (space) m_value += ' ';
      space = false;
      if (!(*p == '&' ? TakeEntity(p, m_value) : TakeUtf8(p, m_value))) return nullptr;
    }
    for (const char c : m_value) {
      if (!(ClassOf(&c) & kSpace)) {
        parent.LinkEndChild(new TiXmlText(m_value));
        break;
      }
    }
    return p;
  }

  // A comment whose text starts at `p`, kept as it stands up to the first "-->". TinyXML takes
  // a comment left open at the end of the document without an error: declined.
  const char* comment(const char* p, TiXmlNode& parent) {
    const char* end = std::strstr(p, "-->");
    if (end == nullptr) return nullptr;
    TiXmlComment* node = new TiXmlComment();
    node->SetValue(m_value.assign(p, static_cast<size_t>(end - p)));
    parent.LinkEndChild(node);
    return end + 3;
  }

  // The declaration after "<?xml": version, encoding and standalone in any order (the last of a
  // repeated one counts), then "?>". TinyXML reads over anything else up to a '>': declined.
  const char* declaration(const char* p) {
    std::string version, encoding, standalone;
    for (;;) {
      p = SkipSpace(p);
      if (p[0] == '?' && p[1] == '>') break;
      const char* end = NameEnd(p);
      if (end == nullptr) return nullptr;
      const size_t length = static_cast<size_t>(end - p);
      std::string* field = length == 7 && std::strncmp(p, "version", 7) == 0       ? &version
                           : length == 8 && std::strncmp(p, "encoding", 8) == 0    ? &encoding
                           : length == 10 && std::strncmp(p, "standalone", 10) == 0 ? &standalone
                                                                                   : nullptr;
      if (field == nullptr) return nullptr;
      p = SkipSpace(end);
      if (*p != '=') return nullptr;
      p = SkipSpace(p + 1);
      if (*p != '"' && *p != '\'') return nullptr;
      p = QuotedValue(p, *field);
      if (p == nullptr) return nullptr;
    }
    m_document.LinkEndChild(new TiXmlDeclaration(version, encoding, standalone));
    return p + 2;
  }

  // How far the builder goes between telling its reader.
  static constexpr size_t kPassedStep = 256 * 1024;

  TiXmlDocument& m_document;
  XmlTextReader* const m_reader;
  // Reused for every node: once grown they cost no allocation.
  std::string m_name;
  std::string m_value;
};

}  // namespace

bool BuildXmlTree(const char* text, TiXmlDocument& document, XmlTextReader* reader) {
  if (text == nullptr || *text == '\0') return false;
  // TinyXML keeps white space in text only when told to for the whole process; and it asks the
  // locale about bytes from 0x80 up, which the "C" locale calls no white space.
  if (!TiXmlBase::IsWhiteSpaceCondensed()) return false;
  for (int c = 0x80; c < 0x100; ++c)
    if (std::isspace(c)) return false;
  if (TreeBuilder(document, reader).build(text)) return true;
  document.Clear();
  return false;
}

bool ParseXmlText(const char* text, TiXmlDocument& document) {
  if (text == nullptr) return false;
  // Plain documents (the tables among them) are built directly, TinyXML's own tree in a fraction
  // of its parser's time; whatever the builder declines is parsed as before.
  if (BuildXmlTree(text, document)) return true;
  // Nesting deeper than kMaxXmlNesting would run TinyXML off a worker thread's stack.
  if (!XmlNestingWithin(text, kMaxXmlNesting, XmlTextEncoding::Utf8)) return false;
  // Nothing reads the nodes' line and column: the parser need not count them.
  document.SetTabSize(0);
  document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
  return !document.Error();
}

}  // namespace Pelux

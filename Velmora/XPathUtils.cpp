#include "XPathUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorInfo.h"
#include "StringUtils.h"
#include "xpath_processor.h"

namespace Pelux {

namespace {

// The element behind a node handed in by a caller, or null.
TiXmlElement* AsElement(TiXmlNode* node) {
  return node && node->Type() == TiXmlNode::TINYXML_ELEMENT ? node->ToElement() : nullptr;
}

// Deepest element nesting a document may have. TinyXML parses, copies and frees a document by
// recursion, some 230 bytes of stack per level; a worker thread may have 512 KiB.
constexpr size_t kMaxXmlNesting = 1000;

// Walks XML text the way TinyXML's parser does (UTF-8 mode), counting how deep its elements
// nest, without building anything and without recursion. Only what decides where markup starts
// and ends is followed; wherever TinyXML would stop with an error the walk stops too, as nothing
// after it is parsed.
class XmlDepthScan {
 public:
  explicit XmlDepthScan(const char* text) : m_p(text) {}

  // False when elements nest deeper than `limit`, or when the text holds a UTF-8 lead byte
  // whose following bytes run past the end (TinyXML would read beyond it).
  bool within(size_t limit) {
    m_limit = limit;
    m_depth = 0;
    m_refused = false;
    const char* p = skipSpace(m_p);
    while (p != nullptr && *p == '<' && !m_refused) {
      p = node(p);
      if (p != nullptr) p = skipSpace(p);
    }
    return !m_refused;
  }

 private:
  // TinyXML's character classes (bytes from 127 up count as letters). ASCII bytes are told
  // apart here, the same in every locale; the library asks only about the others.
  static bool isSpace(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) return u == ' ' || (u >= '\t' && u <= '\r');
    return std::isspace(u) != 0;
  }
  static bool isAsciiLetter(unsigned char u) { return static_cast<unsigned char>((u | 0x20) - 'a') < 26; }
  static bool isAlpha(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isAsciiLetter(u);
  }
  static bool isAlphaNum(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isAsciiLetter(u) || static_cast<unsigned char>(u - '0') < 10;
  }
  // Bytes TinyXML takes as one character from a lead byte.
  static int charLength(char c) {
    unsigned char u = static_cast<unsigned char>(c);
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

  // Whitespace and the UTF-8 byte-order marks TinyXML passes over.
  static const char* skipSpace(const char* p) {
    for (;;) {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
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
  // Past the first `text` at or after p (byte by byte), or null.
  static const char* pastText(const char* p, const char* text) {
    const char* found = std::strstr(p, text);
    return found != nullptr ? found + std::strlen(text) : nullptr;
  }
  // A name: a letter or '_', then letters, digits, '_', '-', '.', ':'; null when none.
  static const char* name(const char* p) {
    if (!(isAlpha(*p) || *p == '_')) return nullptr;
    while (*p != '\0' && (isAlphaNum(*p) || *p == '_' || *p == '-' || *p == '.' || *p == ':')) ++p;
    return p;
  }
  // One character of text as TinyXML reads it: a lead byte takes the bytes it announces, an
  // entity "&#...;" the digits up to its ';'. Null when TinyXML would stop.
  const char* character(const char* p) {
    int length = charLength(*p);
    if (length > 1) {
      for (int i = 1; i < length; ++i)
        if (p[i] == '\0') {
          m_refused = true;
          return nullptr;
        }
      return p + length;
    }
    if (*p == '&' && p[1] == '#' && p[2] != '\0') {
      bool hex = p[2] == 'x';
      const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
      if (semicolon == nullptr) return nullptr;
      for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(*q)) : std::isdigit(static_cast<unsigned char>(*q))))
          return nullptr;
      return semicolon + 1;
    }
    return p + 1;
  }
  // Text up to and past `end`; null when it is not found or TinyXML would stop.
  const char* text(const char* p, const char* end) {
    size_t n = std::strlen(end);
    if (n == 1) {
      // Most bytes are one character of their own: passed over here, the others below.
      const char stop = end[0];
      for (;;) {
        const unsigned char u = static_cast<unsigned char>(*p);
        if (u == static_cast<unsigned char>(stop) || u == '\0' || u == '&' ||
            (u >= 0xC2 && u <= 0xF4))
          break;
        ++p;
      }
    }
    while (p != nullptr && *p != '\0' && std::strncmp(p, end, n) != 0) p = isSpace(*p) ? p + 1 : character(p);
    return p != nullptr && *p != '\0' ? p + n : nullptr;
  }
  // An attribute "name = value" (the value quoted or not); null when TinyXML would stop.
  const char* attribute(const char* p) {
    p = name(skipSpace(p));
    if (p == nullptr) return nullptr;
    p = skipSpace(p);
    if (*p != '=') return nullptr;
    p = skipSpace(p + 1);
    if (*p == '\'' || *p == '"') {
      const char quote[2] = {*p, '\0'};
      return text(p + 1, quote);
    }
    while (*p != '\0' && !isSpace(*p) && *p != '/' && *p != '>') {
      if (*p == '\'' || *p == '"') return nullptr;
      ++p;
    }
    return *p != '\0' ? p : nullptr;
  }

  // The node starting at '<'; returns the position after it, null when parsing would stop.
  const char* node(const char* p) {
    if (startsWith(p, "<?xml", true)) return declaration(p + 5);
    if (startsWith(p, "<!--")) return pastText(p + 4, "-->");
    if (startsWith(p, "<![CDATA[")) return pastText(p + 9, "]]>");
    if (isAlpha(p[1]) || p[1] == '_') return element(p);
    // Anything else is skipped to its '>'.
    const char* close = std::strchr(p + 1, '>');
    return close != nullptr ? close + 1 : nullptr;
  }

  const char* declaration(const char* p) {
    while (p != nullptr && *p != '\0') {
      if (*p == '>') return p + 1;
      p = skipSpace(p);
      if (startsWith(p, "version", true) || startsWith(p, "encoding", true) || startsWith(p, "standalone", true)) {
        p = attribute(p);
      } else {
        while (*p != '\0' && *p != '>' && !isSpace(*p)) ++p;
      }
    }
    return nullptr;
  }

  // An element with everything inside it. Elements inside are walked in the same loop, the
  // depth counted, so nesting costs no stack here.
  const char* element(const char* p) {
    size_t entered = m_depth;
    for (;;) {
      // At '<' of a start tag.
      p = name(skipSpace(p + 1));
      if (p == nullptr) return nullptr;
      bool opened = false;
      while (!opened) {
        p = skipSpace(p);
        if (*p == '\0') return nullptr;
        if (*p == '/') {
          if (p[1] != '>') return nullptr;
          p += 2;
          // An empty element is a level too, though nothing goes inside it.
          if (m_depth + 1 > m_limit) {
            m_refused = true;
            return nullptr;
          }
          break;
        }
        if (*p == '>') {
          ++p;
          opened = true;
          if (++m_depth > m_limit) {
            m_refused = true;
            return nullptr;
          }
          break;
        }
        p = attribute(p);
        if (p == nullptr) return nullptr;
      }
      // Content of the innermost open element, and the end tags that close elements.
      for (;;) {
        if (m_depth == entered) return p;
        p = skipSpace(p);
        if (*p == '\0') return nullptr;
        if (*p != '<') {
          p = text(p, "<");
          if (p == nullptr) return nullptr;
          --p;  // the '<' starts what follows
          continue;
        }
        if (p[1] == '/') {
          // An end tag: "</name" then '>' after optional blanks (TinyXML compares the name).
          const char* after = name(p + 2);
          if (after == nullptr) return nullptr;
          after = skipSpace(after);
          if (*after != '>') return nullptr;
          p = after + 1;
          --m_depth;
          continue;
        }
        if (isAlpha(p[1]) || p[1] == '_') break;  // a start tag: opened in the outer loop
        p = node(p);
        if (p == nullptr) return nullptr;
      }
    }
  }

  const char* m_p;
  size_t m_limit = 0;
  size_t m_depth = 0;
  bool m_refused = false;
};

}  // namespace

CXpathUtils::CXpathUtils() : m_document(nullptr), m_root(nullptr) {}

CXpathUtils::~CXpathUtils() { delete m_document; }

CXpathUtils::CXpathUtils(const CXpathUtils& other) : m_document(nullptr), m_root(nullptr) {
  adoptCopyOf(other);
}

CXpathUtils CXpathUtils::operator=(const CXpathUtils& other) {
  if (this != &other) adoptCopyOf(other);
  return *this;
}

void CXpathUtils::adoptCopyOf(const CXpathUtils& other) {
  TiXmlDocument* copy = other.m_document ? new TiXmlDocument(*other.m_document) : nullptr;
  delete m_document;
  m_document = copy;
  m_root = m_document ? m_document->FirstChildElement() : nullptr;
}

int CXpathUtils::LoadXml(const std::wstring& path) {
  UnloadXml();
  m_document = new TiXmlDocument();
  // The file is read once and checked before TinyXML's loader parses that same content.
  FILE* file = std::fopen(CStringUtils::WStringToString(path).c_str(), "rbe");
  if (file == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::string content;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || content.empty() || !XmlDepthScan(content.c_str()).within(kMaxXmlNesting))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  FILE* memory = fmemopen(&content[0], content.size(), "rb");
  if (memory == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  bool loaded = m_document->LoadFile(memory, TIXML_ENCODING_UTF8);
  std::fclose(memory);
  if (!loaded) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  m_root = m_document->FirstChildElement();
  return 0;
}

int CXpathUtils::LoadXml(const char* text) {
  UnloadXml();
  m_document = new TiXmlDocument();
  if (!text) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Nesting deeper than kMaxXmlNesting would run TinyXML off a worker thread's stack.
  if (!XmlDepthScan(text).within(kMaxXmlNesting)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Nothing reads the nodes' line and column: the parser need not count them.
  m_document->SetTabSize(0);
  m_document->Parse(text, nullptr, TIXML_ENCODING_UTF8);
  if (m_document->Error()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  m_root = m_document->FirstChildElement();
  return 0;
}

int CXpathUtils::UnloadXml() {
  delete m_document;
  m_document = nullptr;
  m_root = nullptr;
  return 0;
}

int CXpathUtils::RunXPath(const std::wstring& expression, std::vector<TiXmlNode*>& nodes) {
  nodes.clear();
  if (!m_root) return 0;
  std::string narrow = CStringUtils::WStringToString(expression);
  XPathEngine::xpath_processor processor(m_root, narrow.c_str());
  try {
    unsigned count = processor.u_compute_xpath_node_set();
    // An expression too long or too deeply nested for the recogniser is an error, not a
    // selection of nothing.
    if (processor.i_get_error_status() == XPathEngine::e_error_overflow) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    nodes.reserve(count);
    for (unsigned i = 0; i < count; ++i) nodes.push_back(processor.XNp_get_xpath_node(i));
  } catch (XPathEngine::error_not_yet&) {
    // An expression the engine cannot answer selects nothing, as a malformed one does.
    nodes.clear();
  }
  return 0;
}

int CXpathUtils::RunXPath(const std::wstring& expression, std::vector<std::wstring>& values) {
  values.clear();
  if (!m_root) return PRC_ERR_INVALIDARGS;
  std::string narrow = CStringUtils::WStringToString(expression);
  XPathEngine::xpath_processor processor(m_root, narrow.c_str());
  XPathEngine::expression_result result;
  try {
    result = processor.er_compute_xpath();
  } catch (XPathEngine::error_not_yet&) {
    return 0;
  }
  if (processor.i_get_error_status() == XPathEngine::e_error_overflow) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  switch (result.e_get_type()) {
    case XPathEngine::e_bool:
      values.push_back(result.o_get_bool() ? L"1" : L"0");
      break;
    case XPathEngine::e_string:
      values.push_back(CStringUtils::StringToWString(result.S_get_string()));
      break;
    case XPathEngine::e_int:
      values.push_back(CStringUtils::I32ToStr(result.i_get_int()));
      break;
    case XPathEngine::e_double: {
      char buffer[80];
      std::snprintf(buffer, sizeof(buffer), "%e", result.d_get_double());
      values.push_back(CStringUtils::StringToWString(buffer));
      break;
    }
    case XPathEngine::e_node_set: {
      const XPathEngine::node_set* set = result.nsp_get_node_set();
      values.reserve(set->u_get_nb_node_in_set());
      for (unsigned i = 0; i < set->u_get_nb_node_in_set(); ++i)
        values.push_back(CStringUtils::StringToWString(set->S_get_value(i)));
      break;
    }
    default:
      break;
  }
  return 0;
}

int CXpathUtils::RunXPath(const std::wstring& expression, std::wstring& value) {
  if (!m_root) return 0;
  std::string narrow = CStringUtils::WStringToString(expression);
  XPathEngine::xpath_processor processor(m_root, narrow.c_str());
  std::string text;
  try {
    text = processor.S_compute_xpath();
  } catch (XPathEngine::error_not_yet&) {
    text.clear();
  }
  if (processor.i_get_error_status() == XPathEngine::e_error_overflow) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  value = CStringUtils::StringToWString(text);
  return 0;
}

int CXpathUtils::GetValue(const std::wstring& expression, std::wstring& value) {
  std::vector<TiXmlNode*> nodes;
  int result = RunXPath(expression, nodes);
  if (result < 0) return PELUX_FUNNEL(result);
  value.clear();
  if (nodes.empty() || !nodes[0]) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  TiXmlNode* child = nodes[0]->FirstChild();
  if (!child) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  value = CStringUtils::StringToWString(child->ValueStr());
  return 0;
}

int CXpathUtils::getAttribute(TiXmlNode* node, const std::wstring& name, std::wstring& value) {
  value.clear();
  TiXmlElement* element = AsElement(node);
  if (!element) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::string* text = element->Attribute(CStringUtils::WStringToString(name));
  if (!text) return PRC_ERR_NOT_FOUND;
  value = CStringUtils::StringToWString(*text);
  return 0;
}

int CXpathUtils::getAttribute(TiXmlNode* node, const std::wstring& name, int& value) {
  value = 0;
  TiXmlElement* element = AsElement(node);
  if (!element) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int number = 0;
  switch (element->QueryIntAttribute(CStringUtils::WStringToString(name).c_str(), &number)) {
    case TIXML_SUCCESS:
      value = number;
      return 0;
    case TIXML_NO_ATTRIBUTE:
      return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
    case TIXML_WRONG_TYPE:
      return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
    default:
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
}

std::wstring CXpathUtils::getAttribute(TiXmlNode* node, const std::wstring& name) {
  std::wstring value;
  getAttribute(node, name, value);
  return value;
}

int CXpathUtils::getChildren(TiXmlNode* node, std::vector<TiXmlNode*>& children) {
  children.clear();
  if (!AsElement(node)) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
    children.push_back(child);
  return 0;
}

}  // namespace Pelux

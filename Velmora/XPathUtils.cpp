#include "XPathUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "StringUtils.h"
#include "XmlBuilder.h"
#include "XmlNesting.h"
#include "xpath_lex_util.h"
#include "xpath_processor.h"

namespace Pelux {

namespace {

// The element behind a node handed in by a caller, or null.
TiXmlElement* AsElement(TiXmlNode* node) {
  return node && node->Type() == TiXmlNode::TINYXML_ELEMENT ? node->ToElement() : nullptr;
}

// A query of the shape the data tables are asked most, answered by walking the tree instead of
// running the recogniser, whose work on every query costs far more than the walk: child steps
// by element name from the document, attribute tests @name="literal" joined by " and " on the
// last step, and an optional last attribute step. Within that shape the answer is the engine's
// (elements in document order; a missing attribute fails its test); anything else is left to
// the engine, as is everything while its shortcuts are off, so the two can be compared.
struct SimplePath {
  std::vector<std::string> steps;
  std::vector<std::pair<std::string, std::string>> tests;
  std::string attribute;  // the last attribute step's name; empty without one
};

// Bounds within which the engine is known to answer the shape without running out of room: its
// recogniser's calls and its records grow with the query's length, which these bound.
constexpr size_t kMaxSimpleSteps = 16;
constexpr size_t kMaxSimpleTests = 16;
constexpr size_t kMaxSimpleLength = 1024;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A name of letters, digits and "_" that the engine's lexer reads as a plain name where it
// stands; false for anything else. The lexer itself decides: a name it reads as an operator
// ("and", "div"), an axis ("child", "self") or a node type ("node", "comment") means something
// else to the engine, and an answer from the walk would differ from the engine's.
bool ReadSimpleName(const char*& p, std::string& name) {
  if (!IsNameStart(*p)) return false;
  const char* start = p;
  while (IsNameChar(*p)) ++p;
  name.assign(start, p);
  return XPathEngine::lex_test_id(reinterpret_cast<const unsigned char*>(start),
                                  static_cast<unsigned>(p - start),
                                  XPathEngine::lex_get_class(static_cast<unsigned char>(*p))) ==
         XPathEngine::lex_ncname;
}

bool ReadSimpleLiteral(const char*& p, std::string& literal) {
  const char quote = *p;
  if (quote != '"' && quote != '\'') return false;
  const char* close = std::strchr(p + 1, quote);
  if (!close) return false;
  literal.assign(p + 1, close);
  p = close + 1;
  return true;
}

bool ParseSimplePath(const std::string& text, SimplePath& path) {
  if (text.size() > kMaxSimpleLength || text.size() != std::strlen(text.c_str())) return false;
  const char* p = text.c_str();
  while (*p == '/' && p[1] != '@') {
    ++p;
    path.steps.emplace_back();
    if (path.steps.size() > kMaxSimpleSteps || !ReadSimpleName(p, path.steps.back())) return false;
    if (*p != '[') continue;
    ++p;
    for (;;) {
      std::pair<std::string, std::string> test;
      if (*p++ != '@' || !ReadSimpleName(p, test.first) || *p++ != '=' ||
          !ReadSimpleLiteral(p, test.second))
        return false;
      path.tests.push_back(test);
      if (path.tests.size() > kMaxSimpleTests) return false;
      if (*p == ']') break;
      if (std::strncmp(p, " and ", 5) != 0) return false;
      p += 5;
    }
    ++p;
    break;  // a predicate only on the last element step
  }
  if (path.steps.empty()) return false;
  if (p[0] == '/' && p[1] == '@') {
    p += 2;
    if (!ReadSimpleName(p, path.attribute)) return false;
  }
  return *p == '\0';
}

bool PassesTests(const TiXmlElement* element, const SimplePath& path) {
  for (const auto& test : path.tests) {
    const std::string* value = element->Attribute(test.first);
    if (!value || *value != test.second) return false;
  }
  return true;
}

// The elements the path's steps select below `document`, in document order.
std::vector<TiXmlElement*> SelectSimplePath(TiXmlNode* document, const SimplePath& path) {
  std::vector<TiXmlNode*> current(1, document);
  std::vector<TiXmlElement*> selected;
  for (size_t i = 0; i < path.steps.size(); ++i) {
    const bool last = i + 1 == path.steps.size();
    std::vector<TiXmlNode*> next;
    for (TiXmlNode* parent : current)
      for (TiXmlElement* child = parent->FirstChildElement(path.steps[i]); child;
           child = child->NextSiblingElement(path.steps[i])) {
        if (!last)
          next.push_back(child);
        else if (PassesTests(child, path))
          selected.push_back(child);
      }
    current.swap(next);
  }
  return selected;
}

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

int CXpathUtils::LoadXml(const std::wstring& path, LinkPolicy links) {
  UnloadXml();
  m_document = new TiXmlDocument();
  // The file is read once (a regular file only, within the cap of a product's document) and
  // checked before TinyXML's loader parses that same content.
  std::string content;
  const bool failed = CFileUtils::ReadRegularFile(CStringUtils::WStringToString(path), links,
                                                  content, CFileUtils::kMaxProductXmlSize) != 0;
  if (failed || content.empty() || !XmlNestingWithin(content.c_str(), kMaxXmlNesting, XmlTextEncoding::Utf8))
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
  if (!ParseXmlText(text, *m_document)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  m_root = m_document->FirstChildElement();
  return 0;
}

void CXpathUtils::LoadDocument(TiXmlDocument* document) {
  UnloadXml();
  m_document = document;
  m_root = m_document->FirstChildElement();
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
  SimplePath path;
  if (XPathEngine::o_evaluation_shortcuts() && ParseSimplePath(narrow, path) &&
      path.attribute.empty()) {
    for (TiXmlElement* element : SelectSimplePath(m_root->Parent(), path)) nodes.push_back(element);
    return 0;
  }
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
  SimplePath path;
  if (XPathEngine::o_evaluation_shortcuts() && ParseSimplePath(narrow, path) &&
      !path.attribute.empty()) {
    for (TiXmlElement* element : SelectSimplePath(m_root->Parent(), path))
      if (const std::string* value = element->Attribute(path.attribute))
        values.push_back(CStringUtils::StringToWString(*value));
    return 0;
  }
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

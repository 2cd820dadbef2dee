// The well-formedness check of the data tables against libxml2's parser and TinyXML: a text the
// check takes is well-formed to libxml2 as well, and where TinyXML reads it, TinyXML's elements
// and attributes are libxml2's, one for one (nothing the check lets through is misread; texts
// that declare namespaces are left out of this); the place of a fault lies within the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "FuzzSupport.h"
#include "XmlBuilder.h"
#include "XmlWellFormed.h"

namespace {

void Silent(void*, const char*, ...) {}

// The text without white space: the two parsers normalise it in attribute values differently.
std::string Squeezed(const char* text) {
  std::string squeezed;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') squeezed += *p;
  return squeezed;
}

const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The name as written: libxml2 keeps a declared prefix apart from the name, an undeclared one in
// it.
std::string QualifiedName(xmlNsPtr ns, const xmlChar* name) {
  if (ns == nullptr || ns->prefix == nullptr) return Text(name);
  return std::string(Text(ns->prefix)) + ":" + Text(name);
}

// Whether the element `tiny` of TinyXML is the element `node` of libxml2, down to its last
// descendant element: the same name, attributes and child elements, in the same order.
bool SameElement(const TiXmlElement* tiny, xmlDocPtr doc, xmlNodePtr node) {
  if (tiny->ValueStr() != QualifiedName(node->ns, node->name)) return false;
  const TiXmlAttribute* attribute = tiny->FirstAttribute();
  for (xmlAttrPtr theirs = node->properties; theirs != nullptr; theirs = theirs->next) {
    if (attribute == nullptr || attribute->NameTStr() != QualifiedName(theirs->ns, theirs->name))
      return false;
    xmlChar* value = xmlNodeListGetString(doc, theirs->children, 1);
    const bool same = Squeezed(attribute->Value()) == Squeezed(value != nullptr ? Text(value) : "");
    xmlFree(value);
    if (!same) return false;
    attribute = attribute->Next();
  }
  if (attribute != nullptr) return false;
  const TiXmlElement* child = tiny->FirstChildElement();
  for (xmlNodePtr theirs = node->children; theirs != nullptr; theirs = theirs->next) {
    if (theirs->type != XML_ELEMENT_NODE) continue;
    if (child == nullptr || !SameElement(child, doc, theirs)) return false;
    child = child->NextSiblingElement();
  }
  return child == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, Silent);
    return true;
  }();
  (void)ready;
  // The exact bytes, so that a read past them is caught.
  const std::string copy(reinterpret_cast<const char*>(data), size);
  const char* const text = reinterpret_cast<const char*>(data);
  const Pelux::XmlFault fault = Pelux::XmlWellFormedFault(text, size, Pelux::kMaxXmlNesting);
  if (fault) {
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
      if (text[i] == '\n' || text[i] == '\r') ++lines;
    if (fault.line < 1 || fault.line > lines || fault.column < 1 || fault.column > size + 1)
      fuzzsupport::Fail("a fault placed outside the text");
    fuzzsupport::EndInput();
    return 0;
  }
  // Read as UTF-8 whatever encoding a declaration names, as the check reads it.
  xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(size), "input.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                    XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC);
  if (doc == nullptr) fuzzsupport::Fail("took a text libxml2 finds not well-formed");
  // A well-formed text holds no NUL byte: the copy is the text TinyXML reads.
  // libxml2 takes namespace declarations out of the attributes (some of them), and TinyXML knows
  // no namespaces: a text that declares one is not compared.
  TiXmlDocument document;
  if (copy.find("xmlns") == std::string::npos && Pelux::ParseXmlText(copy.c_str(), document)) {
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || root->NextSiblingElement() != nullptr ||
        !SameElement(root, doc, xmlDocGetRootElement(doc)))
      fuzzsupport::Fail("TinyXML read other elements than libxml2");
  }
  xmlFreeDoc(doc);
  fuzzsupport::EndInput();
  return 0;
}

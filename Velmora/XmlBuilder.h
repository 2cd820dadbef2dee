// XmlBuilder: TinyXML's tree for the plain, well-formed part of XML, built in one pass over the text.
#pragma once

#include <cstddef>

#include <tinyxml.h>

namespace Pelux {

// Deepest element nesting a document may have. TinyXML parses, copies and frees a document by
// recursion, some 230 bytes of stack per level; a worker thread may have 512 KiB.
constexpr size_t kMaxXmlNesting = 1000;

// Builds in `document` (empty) the tree that document.Parse(text, nullptr, TIXML_ENCODING_UTF8)
// gives, node for node, when the text keeps to declarations, elements with quoted attributes,
// comments and text with the five named entities and numeric references, in well-formed UTF-8
// and nested at most kMaxXmlNesting deep. Anything else (CDATA, a document type, processing
// instructions, other entities, duplicate attributes, markup TinyXML reads in its own way or
// rejects) is declined: false, with `document` left empty for TinyXML's own parser.
//
// The builder reads the text once, front to back. A `reader` is told every so often that the
// text before a place will not be read again (the owner of a large text may give that part
// back); once it has been told so, a false result leaves the text to be made whole again
// (whole()) before TinyXML parses it.
class XmlTextReader {
 public:
  virtual void passed(const char* upTo) = 0;
  // The whole text again, or null when it cannot be had.
  virtual const char* whole() = 0;

 protected:
  ~XmlTextReader() = default;
};
bool BuildXmlTree(const char* text, TiXmlDocument& document, XmlTextReader* reader = nullptr);

// Parses `text` (UTF-8) into `document` (empty): BuildXmlTree, else TinyXML's own parser once
// the text is known to nest at most kMaxXmlNesting deep. False when the text does not parse (or
// nests deeper); TinyXML's error, when it had one, is then in `document`.
bool ParseXmlText(const char* text, TiXmlDocument& document);

}  // namespace Pelux

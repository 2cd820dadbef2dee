// One loaded XML document with XPath 1.0 queries over it, and attribute and child readers for
// the TinyXML nodes the queries hand out.
//
// Every query starts at the root, the document's first element: absolute paths start at the
// document, relative ones at the root element. A malformed expression, or one the engine cannot
// answer, selects nothing; one that nests deeper or runs longer than the recogniser allows is
// an error (-1). A document whose elements nest more than 1000 deep is refused. Node pointers
// handed out stay valid until the document is unloaded, replaced or destroyed.
#pragma once

#include <string>
#include <vector>

#include <tinyxml.h>

#include "FileUtils.h"

namespace Pelux {

class CXpathUtils {
 public:
  CXpathUtils();
  ~CXpathUtils();
  // Deep copies of the other's document; copying an object without a document gives an empty one.
  CXpathUtils(const CXpathUtils& other);
  CXpathUtils operator=(const CXpathUtils& other);

  // Loads and parses an XML file (UTF-8): a regular file of at most
  // CFileUtils::kMaxProductXmlSize bytes, not reached through a link in its last component
  // unless the call names LinkPolicy::FollowLast. 0, or -1 through the error funnel.
  int LoadXml(const std::wstring& path, LinkPolicy links = LinkPolicy::NoFollow);
  // Parses XML held in memory (UTF-8). 0, or -1 through the error funnel.
  int LoadXml(const char* text);
  // Takes a document parsed elsewhere (owned from then on), in place of the loaded one.
  void LoadDocument(TiXmlDocument* document);
  // Drops the document. Returns 0.
  int UnloadXml();
  // The loaded document (empty when the text did not parse), or null before a load.
  TiXmlDocument* Document() const { return m_document; }

  // The nodes the expression selects, in the engine's order. 0, or -1 for an expression beyond
  // the recogniser's limits.
  int RunXPath(const std::wstring& expression, std::vector<TiXmlNode*>& nodes);
  // The expression's result as texts. 0, -3 without a document, or -1 as above.
  int RunXPath(const std::wstring& expression, std::vector<std::wstring>& values);
  // The expression's result as one text; without a document (or with -1 as above) `value` is
  // left as it was. Returns 0 or -1.
  int RunXPath(const std::wstring& expression, std::wstring& value);
  // The value of the first child of the first selected node. 0 or -1 (through the funnel).
  int GetValue(const std::wstring& expression, std::wstring& value);

  // The attribute's text: 0, or -6 (unrecorded) when it is missing; -3 for a null or
  // non-element node.
  static int getAttribute(TiXmlNode* node, const std::wstring& name, std::wstring& value);
  // The attribute's leading decimal integer: 0, or -6 missing, -3 not a number (or a null or
  // non-element node), -1 otherwise, each through the funnel; `value` is 0 on failure.
  static int getAttribute(TiXmlNode* node, const std::wstring& name, int& value);
  // The attribute's text, empty when it is missing.
  static std::wstring getAttribute(TiXmlNode* node, const std::wstring& name);
  // Every child of the node in document order, whatever its kind. 0, or -3 for a null or
  // non-element node.
  static int getChildren(TiXmlNode* node, std::vector<TiXmlNode*>& children);

 private:
  void adoptCopyOf(const CXpathUtils& other);

  TiXmlDocument* m_document;
  TiXmlElement* m_root;
};

}  // namespace Pelux

using Pelux::CXpathUtils;

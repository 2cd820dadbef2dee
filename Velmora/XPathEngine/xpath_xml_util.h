// Small walks over a TinyXML tree: the element test, the document-order step within a subtree
// and sibling counting.
#pragma once

#include <tinyxml.h>

namespace XPathEngine {

inline bool o_is_element(const TiXmlNode* XNp_node) {
  return XNp_node && XNp_node->Type() == TiXmlNode::TINYXML_ELEMENT;
}

// The node after XNp_current in document order (attributes aside) without leaving the subtree
// of XNp_root, or null when XNp_current is the last node of that subtree. XNp_current is
// XNp_root or one of its descendants.
inline const TiXmlNode* XNp_next_in_subtree(const TiXmlNode* XNp_current,
                                            const TiXmlNode* XNp_root) {
  if (XNp_current->FirstChild()) return XNp_current->FirstChild();
  while (XNp_current != XNp_root && !XNp_current->NextSibling())
    XNp_current = XNp_current->Parent();
  if (XNp_current == XNp_root) return nullptr;
  return XNp_current->NextSibling();
}

// The number of child elements of the element's parent, the element included.
int i_xml_family_size(const TiXmlElement* XEp_elem);
// The element's 1-based position among its parent's child elements; only same-named ones are
// counted when o_by_name is set.
int i_xml_cardinality(const TiXmlElement* XEp_elem, bool o_by_name);

}  // namespace XPathEngine

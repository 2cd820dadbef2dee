// Sibling counting over a TinyXML tree.
#pragma once

#include <tinyxml.h>

namespace XPathEngine {

// The number of child elements of the element's parent, the element included.
int i_xml_family_size(const TiXmlElement* XEp_elem);
// The element's 1-based position among its parent's child elements; only same-named ones are
// counted when o_by_name is set.
int i_xml_cardinality(const TiXmlElement* XEp_elem, bool o_by_name);

}  // namespace XPathEngine

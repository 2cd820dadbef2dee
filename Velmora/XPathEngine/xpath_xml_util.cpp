#include "xpath_xml_util.h"

#include <cassert>

namespace XPathEngine {

int i_xml_family_size(const TiXmlElement* XEp_elem) {
  assert(XEp_elem);
  if (!XEp_elem) return 0;
  const TiXmlNode* XNp_parent = XEp_elem->Parent();
  assert(XNp_parent);
  if (!XNp_parent) return 0;
  int i_nb = 0;
  for (const TiXmlElement* child = XNp_parent->FirstChildElement(); child;
       child = child->NextSiblingElement())
    ++i_nb;
  return i_nb;
}

int i_xml_cardinality(const TiXmlElement* XEp_elem, bool o_by_name) {
  assert(XEp_elem);
  if (!XEp_elem) return 0;
  const TiXmlNode* XNp_parent = XEp_elem->Parent();
  assert(XNp_parent);
  if (!XNp_parent) return 0;
  int i_position = 0;
  for (const TiXmlElement* child = XNp_parent->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (!o_by_name || child->ValueStr() == XEp_elem->ValueStr()) ++i_position;
    if (child == XEp_elem) return i_position;
  }
  assert(false);
  return 0;
}

}  // namespace XPathEngine

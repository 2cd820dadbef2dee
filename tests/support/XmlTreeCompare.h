// XmlTreeCompare: where two TinyXML trees differ, node by node (the tree builder's tests and fuzzing).
#pragma once

#include <string>

#include <tinyxml.h>

namespace testsupport {

// "" when `a` and `b` hold the same nodes: type, value, attributes in order, a declaration's
// fields, a text's CDATA flag and the children in order. Otherwise the first difference, named
// by the node where it is. Walked without recursion: the trees may be deep.
inline std::string XmlTreeDifference(const TiXmlNode& a, const TiXmlNode& b) {
  const TiXmlNode* x = &a;
  const TiXmlNode* y = &b;
  for (;;) {
    const std::string where = "at <" + x->ValueStr() + "> (type " + std::to_string(x->Type()) + ")";
    if (x->Type() != y->Type()) return where + ": type " + std::to_string(y->Type());
    if (x->ValueStr() != y->ValueStr()) return where + ": value <" + y->ValueStr() + ">";
    if (const TiXmlElement* ex = x->ToElement()) {
      const TiXmlAttribute* ax = ex->FirstAttribute();
      const TiXmlAttribute* ay = y->ToElement()->FirstAttribute();
      for (; ax != nullptr && ay != nullptr; ax = ax->Next(), ay = ay->Next()) {
        if (ax->NameTStr() != ay->NameTStr() || std::string(ax->Value()) != ay->Value())
          return where + ": attribute " + ax->Name() + "='" + ax->Value() + "' against " + ay->Name() +
                 "='" + ay->Value() + "'";
      }
      if (ax != nullptr || ay != nullptr) return where + ": number of attributes";
    }
    if (const TiXmlDeclaration* dx = x->ToDeclaration()) {
      const TiXmlDeclaration* dy = y->ToDeclaration();
      if (std::string(dx->Version()) != dy->Version() || std::string(dx->Encoding()) != dy->Encoding() ||
          std::string(dx->Standalone()) != dy->Standalone())
        return where + ": declaration fields";
    }
    if (const TiXmlText* tx = x->ToText()) {
      if (tx->CDATA() != y->ToText()->CDATA()) return where + ": CDATA";
    }
    if (x->FirstChild() != nullptr || y->FirstChild() != nullptr) {
      if (x->FirstChild() == nullptr || y->FirstChild() == nullptr) return where + ": children";
      x = x->FirstChild();
      y = y->FirstChild();
      continue;
    }
    for (;;) {
      if (x == &a) return "";
      const TiXmlNode* nextX = x->NextSibling();
      const TiXmlNode* nextY = y->NextSibling();
      if ((nextX == nullptr) != (nextY == nullptr)) return where + ": siblings";
      if (nextX != nullptr) {
        x = nextX;
        y = nextY;
        break;
      }
      x = x->Parent();
      y = y->Parent();
    }
  }
}

}  // namespace testsupport

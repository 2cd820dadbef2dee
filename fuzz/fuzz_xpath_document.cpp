// XML documents for the XPath engine: the input is a document, loaded and queried with a set of
// expressions that walk every node and attribute, then copied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "XPathUtils.h"

namespace {

const wchar_t* const kExpressions[] = {
    L"/*",
    L"//*",
    L"//@*",
    L"count(//*)",
    L"string(/)",
    L"/*/*[1]/text()",
    L"//*[position()=last()]/@*",
    L"//*[@*='1' or contains(., 'a')]",
    L"/Data/Tables/*/*[@ProdId>5]/@ProdName",
    L"//key[.='CFBundleVersion']/following-sibling::*[1]",
    L"//comment() | //processing-instruction()",
    L"sum(//@*[number(.)=number(.)])",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CXpathUtils document;
  if (document.LoadXml(text.c_str()) == 0) {
    for (const wchar_t* expression : kExpressions) {
      std::vector<TiXmlNode*> nodes;
      document.RunXPath(expression, nodes);
      for (TiXmlNode* node : nodes) {
        std::vector<TiXmlNode*> children;
        CXpathUtils::getChildren(node, children);
        int number = 0;
        CXpathUtils::getAttribute(node, L"ProdId", number);
        CXpathUtils::getAttribute(node, L"ProdName");
      }
      std::vector<std::wstring> values;
      document.RunXPath(expression, values);
      std::wstring value;
      document.GetValue(expression, value);
    }
    CXpathUtils copy(document);
    std::vector<std::wstring> values;
    copy.RunXPath(L"//*", values);
  }
  fuzzsupport::EndInput();
  return 0;
}

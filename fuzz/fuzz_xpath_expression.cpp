// XPath expressions: the input is one expression, run over a data-table document in every
// result form the library offers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "XPathUtils.h"

namespace {

CXpathUtils* Document() {
  static CXpathUtils* document = [] {
    CXpathUtils* d = new CXpathUtils();
    // The document is part of the build: failing to load it is a broken set-up.
    if (d->LoadXml(fuzzsupport::WideText(std::string(FUZZ_XPATH_DOCUMENT))) != 0) __builtin_trap();
    return d;
  }();
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CXpathUtils* document = Document();
  const std::wstring expression = fuzzsupport::WideText(data, size);
  std::vector<TiXmlNode*> nodes;
  document->RunXPath(expression, nodes);
  for (TiXmlNode* node : nodes) {
    std::vector<TiXmlNode*> children;
    CXpathUtils::getChildren(node, children);
    std::wstring value;
    CXpathUtils::getAttribute(node, L"ProdName", value);
  }
  std::vector<std::wstring> values;
  document->RunXPath(expression, values);
  std::wstring value;
  document->RunXPath(expression, value);
  document->GetValue(expression, value);
  fuzzsupport::EndInput();
  return 0;
}

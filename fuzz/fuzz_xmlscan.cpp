// The raw-text XML scanner: the first line of the input names an element and an attribute
// (tab between them), the rest is the text scanned, also as the bytes of a file decoded by the
// text reader (as a product's own file is read before the scan).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FileUtils.h"
#include "FuzzSupport.h"
#include "XmlUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string rest;
  const std::vector<std::string> args = fuzzsupport::ArgumentLine(data, size, 2, rest);
  const std::wstring element = fuzzsupport::WideText(args[0]);
  const std::wstring attribute = fuzzsupport::WideText(args[1]);
  const std::wstring text = fuzzsupport::WideText(rest);
  const uint64_t npos = std::wstring::npos;

  uint64_t start = 0, end = 0;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  if (CXmlUtils::GetElementPos(text, element, 0, npos, start, end) == 0) {
    uint64_t vs = 0, ve = 0;
    CXmlUtils::GetValuePos(text, start, end, vs, ve);
    CXmlUtils::GetAttributePos(text, attribute, start, end, vs, ve);
    CXmlUtils::GetElementsPos(text, start + 1, end, element, spans);
  }
  spans.clear();
  CXmlUtils::GetElementsPos(text, 0, npos, element, spans);
  for (const auto& span : spans) {
    uint64_t vs = 0, ve = 0;
    CXmlUtils::GetValuePos(text, span.first, span.second, vs, ve);
    CXmlUtils::GetAttributePos(text, attribute, span.first, span.second, vs, ve);
  }
  std::vector<std::wstring> elements;
  CXmlUtils::GetElements(text, element, elements);
  std::wstring value;
  CXmlUtils::GetAttribute(text, attribute, value);
  CXmlUtils::GetValue(text, value);
  CXmlUtils::GetFirstElementValue(text, element, attribute, value);
  CXmlUtils::GetFirstElementValue(text, element, std::wstring(), value);
  CXmlUtils::GetFirstElementValue(CFileUtils::DecodeTextFileBytes(rest), element, attribute, value);
  std::vector<std::wstring> values;
  CXmlUtils::GetElementValue(text, element, attribute, values);
  values.clear();
  CXmlUtils::GetElementValue(text, element, std::wstring(), values);
  fuzzsupport::EndInput();
  return 0;
}

// The direct XML tree builder against TinyXML's parser: whenever the builder takes a text,
// TinyXML must parse the same text without an error into the same tree, node for node.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "XmlBuilder.h"
#include "XmlTreeCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TiXmlDocument built;
  if (Pelux::BuildXmlTree(text.c_str(), built)) {
    TiXmlDocument parsed;
    parsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (parsed.Error()) fuzzsupport::Fail("built a text TinyXML rejects");
    if (!testsupport::XmlTreeDifference(built, parsed).empty()) fuzzsupport::Fail("built another tree than TinyXML's");
  } else if (built.FirstChild() != nullptr) {
    fuzzsupport::Fail("a declined text left nodes behind");
  }
  fuzzsupport::EndInput();
  return 0;
}

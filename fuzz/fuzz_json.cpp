// JSON: the input is a document, read from memory and from a file; a value that reads is
// written back and must read again to the same tree (when the text holds only characters JSON can
// write).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "JSONUtils.h"
#include "Property.h"

namespace {

// JSON text has no form for a surrogate half or a value beyond U+10FFFF (the writer puts U+FFFD
// for them), which the locale's decoding of ill-formed bytes can give.
bool OnlyUnicodeCharacters(const std::wstring& text) {
  for (wchar_t c : text) {
    const uint32_t code = static_cast<uint32_t>(c);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = fuzzsupport::WideText(data, size);
  size_t pos = 0;
  typeProperty value;
  if (CJSONUtils::ConvertDataToTypeProperty(text, pos, value) == 0 && OnlyUnicodeCharacters(text)) {
    std::wstring written;
    if (CJSONUtils::ConvertJSONDataToString(value, written, 0) == 0) {
      size_t again = 0;
      typeProperty reread;
      if (CJSONUtils::ConvertDataToTypeProperty(written, again, reread) != 0 || !(reread == value)) {
        std::fprintf(stderr, "JSON written by the library does not read back to the same value\n");
        std::abort();
      }
    }
  }
  std::wstring escaped = text;
  CJSONUtils::UnescapeJSONString(escaped);
  CJSONUtils::EscapeJSONString(escaped);

  fuzzsupport::TempFile file(data, size, ".json");
  if (file.ok()) {
    typeProperty fromFile;
    CJSONUtils::ConvertJSONFileToTypeProperty(fuzzsupport::WideText(file.path()), fromFile);
  }
  fuzzsupport::EndInput();
  return 0;
}

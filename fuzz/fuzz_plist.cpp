// Property lists, XML and binary: the input is parsed by the platform layer and converted to the
// framework's values; a tree that converts is written back in both formats, and each must read
// and convert again. A binary list is also read as peluxdiagnose records one: its XML text, or
// why not, never both or neither, and that text reads again as a list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <utility>
#include <vector>

#include "CFBridge.h"
#include "CoreFoundation.h"
#include "DiagnosePropertyList.h"
#include "FuzzSupport.h"
#include "PeluxTypes.h"
#include "PlistFiles.h"
#include "Property.h"

namespace {

using fuzzsupport::Fail;

// How deep vectors and maps nest in `tree` (0 for a plain value), walked without recursion.
size_t NestingDepth(const typeProperty& tree) {
  size_t deepest = 0;
  std::vector<std::pair<const typeProperty*, size_t>> pending{{&tree, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (const auto* elements = value->vecElements()) {
      deepest = std::max(deepest, depth + 1);
      for (const typeProperty& element : *elements) pending.push_back({&element, depth + 1});
    } else if (const auto* entries = value->mapEntries()) {
      deepest = std::max(deepest, depth + 1);
      for (const auto& entry : *entries) pending.push_back({&entry.second, depth + 1});
    }
  }
  return deepest;
}

// Trees nested deeper than this are read but refused for writing (the writer's own cap).
constexpr size_t kWritableNesting = 1024;

// peluxdiagnose's reading of the input, when it is a binary list.
void CheckRecordedText(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.compare(0, 8, "bplist00") != 0) return;
  std::string why;
  const std::string xml = BinaryListXml(input, why);
  if (xml.empty() == why.empty()) Fail("A binary list gave both its XML text and a reason, or neither");
  if (xml.empty()) return;
  typeByteStream text(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<int32_t>(xml.size()));
  CFPropertyListRef again = nullptr;
  if (CF_CreatePropertyListFromBinary(text, again) != 0 || again == nullptr)
    Fail("The XML text of a binary list does not read as a list");
  CFRelease(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRecordedText(data, size);
  typeByteStream bytes(data, static_cast<int32_t>(size));
  CFPropertyListRef list = nullptr;
  if (CF_CreatePropertyListFromBinary(bytes, list) == 0 && list != nullptr) {
    typeProperty tree;
    if (ConvertCFTypeToTypeProperty(tree, list) == 0) {
      CFTypeRef back = nullptr;
      if (NestingDepth(tree) > kWritableNesting) {
        if (ConvertTypePropertyToCFType(tree, back) == 0)
          Fail("A tree nested deeper than the writer allows was written");
        CFRelease(list);
        fuzzsupport::EndInput();
        return 0;
      }
      if (ConvertTypePropertyToCFType(tree, back) != 0 || back == nullptr)
        Fail("A tree read from a property list cannot be written back");
      // The library's byte form (XML), and the binary format of the platform layer.
      typeByteStream written;
      if (CF_CreateBinaryFromPropertyList(written, back) != 0)
        Fail("A tree read from a property list cannot be written as XML");
      CFDataRef binary = CFPropertyListCreateData(kCFAllocatorDefault, back,
                                                  kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
      if (binary == nullptr) Fail("A tree read from a property list has no binary form");
      typeByteStream binaryBytes(CFDataGetBytePtr(binary), static_cast<int32_t>(CFDataGetLength(binary)));
      CFRelease(binary);
      for (const typeByteStream* form : {&written, &binaryBytes}) {
        CFPropertyListRef again = nullptr;
        if (CF_CreatePropertyListFromBinary(*form, again) != 0 || again == nullptr)
          Fail("A property list written by the library does not read");
        typeProperty reread;
        if (ConvertCFTypeToTypeProperty(reread, again) != 0)
          Fail("A property list written by the library does not convert");
        CFRelease(again);
      }
      CFRelease(back);
    }
    CFRelease(list);
  }
  fuzzsupport::EndInput();
  return 0;
}

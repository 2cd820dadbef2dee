// The zip reader: the input is an archive held in memory; every entry is described, found by
// name and unpacked into memory piece by piece, and a failure named.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Unzip.h"

namespace {

// Entries and bytes unpacked per input: enough for every real archive of the framework, and a
// bound on what a small input declaring huge entries can cost.
const int kMaxEntries = 64;
const size_t kMaxUnpacked = 32u << 20;

void Walk(HZIP zip) {
  ZIPENTRY entry;
  if (GetZipItem(zip, -1, &entry) != ZR_OK) return;
  const int count = entry.index;
  size_t unpacked = 0;
  std::vector<char> buffer(64 * 1024);
  for (int i = 0; i < count && i < kMaxEntries; i++) {
    if (GetZipItem(zip, i, &entry) != ZR_OK) continue;
    int found = -1;
    ZIPENTRY again;
    FindZipItem(zip, entry.name, true, &found, &again);
    for (;;) {
      unsigned long rc = UnzipItem(zip, i, buffer.data(), static_cast<unsigned>(buffer.size()));
      // A failure is always put in words, damage with what was found.
      if (rc != ZR_OK && rc != ZR_MORE && UnzipFailureText(zip, rc).empty())
        fuzzsupport::Fail("a failure without words");
      if (rc != ZR_MORE) break;
      unpacked += buffer.size();
      if (unpacked > kMaxUnpacked) return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + size);
  HZIP zip = OpenZip(block.data(), static_cast<unsigned>(block.size()), nullptr);
  if (zip != nullptr) {
    Walk(zip);
    CloseZipU(zip);
  }
  // The same with a password, for entries sealed with the traditional encryption.
  zip = OpenZip(block.data(), static_cast<unsigned>(block.size()), "password");
  if (zip != nullptr) {
    Walk(zip);
    CloseZipU(zip);
  }
  fuzzsupport::EndInput();
  return 0;
}

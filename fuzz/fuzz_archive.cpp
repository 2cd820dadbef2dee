// Encrypted archives: the input is written to a file and every entry is read by CArchiveLib as
// an encrypted entry (in both its wide and its UTF-8 form, which must agree), as raw bytes and
// as text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveLib.h"
#include "FuzzSupport.h"
#include "PeluxTypes.h"
#include "StringUtils.h"
#include "Unzip.h"
#include "VelmoraBuildSecrets.h"

namespace {

const int kMaxEntries = 16;

// The entry names of the archive, plus one that no archive holds.
std::vector<std::wstring> EntryNames(const std::string& path) {
  std::vector<std::wstring> names;
  HZIP zip = OpenZip(path.c_str(), nullptr);
  if (zip != nullptr) {
    ZIPENTRY entry;
    if (GetZipItem(zip, -1, &entry) == ZR_OK) {
      const int count = entry.index;
      for (int i = 0; i < count && i < kMaxEntries; i++)
        if (GetZipItem(zip, i, &entry) == ZR_OK)
          names.push_back(CStringUtils::StringToWString(std::string(entry.name)));
    }
    CloseZipU(zip);
  }
  names.push_back(L"tables_mac.xml");
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::TempFile file(data, size, ".dat");
  if (!file.ok()) return 0;
  const std::wstring password = CStringUtils::StringToWString(std::string(VELMORA_ARCHIVE_PASSPHRASE));
  CArchiveLib archive(CStringUtils::StringToWString(file.path()));
  for (const std::wstring& name : EntryNames(file.path())) {
    std::wstring text;
    std::string narrow;
    const int wide = archive.ExtractTextCompressedAndEncrypted(name, text, password);
    // The tables' form and the scripts' form read an entry by one rule: the same verdict and,
    // on success, the same text.
    if (wide != archive.ExtractUtf8CompressedAndEncrypted(name, narrow, password)) __builtin_trap();
    if (wide == 0 && CStringUtils::WStringToString(text) != narrow) __builtin_trap();
    typeByteStream bytes;
    archive.ExtractBin(name, bytes, password);
    archive.ExtractText(name, text, password);
  }
  fuzzsupport::EndInput();
  return 0;
}

// Encrypted archives: the input is written to a file and every entry is read by CArchiveLib as
// an encrypted entry, as raw bytes and as text.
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
    archive.ExtractTextCompressedAndEncrypted(name, text, password);
    typeByteStream bytes;
    archive.ExtractBin(name, bytes, password);
    archive.ExtractText(name, text, password);
  }
  fuzzsupport::EndInput();
  return 0;
}

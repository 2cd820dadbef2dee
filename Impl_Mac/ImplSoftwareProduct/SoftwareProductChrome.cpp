// Google Chrome: the profile reader and the close.
#include "SoftwareProductChrome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "FileUtils.h"
#include "JSONUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

const wchar_t kChromeFolder[] = L"/Library/Application Support/Google/Chrome/";
const wchar_t kLocalState[] = L"Local State";
const wchar_t kProfile[] = L"\\sprofile";
const wchar_t kInfoCache[] = L"\\sinfo_cache";
const wchar_t kProfilesCreated[] = L"\\sprofiles_created";
const wchar_t kName[] = L"\\sname";
const wchar_t kChromeProcess[] = L"Google Chrome";
const char kPreferences[] = "Preferences";
const char kCrashedMarker[] = "\"exit_type\": \"Crashed\"";
const char kNormalMarker[] = "\"exit_type\": \"Normal\"";
const int kCloseGraceMs = 1000;

int ChromeFolder(std::wstring& folder) {
  std::wstring home;
  const int rc = CFileUtils::GetCurrentUserHomeDirectory(home);
  if (rc < 0) return rc;
  folder = home + kChromeFolder;
  return PRC_OK;
}

// Re-encodes the bytes of a Preferences file as UTF-8 when they decode exactly: UTF-8 as they
// are, or UTF-16 in the order of their byte-order mark with every surrogate paired. False for
// anything else (a stray byte, a NUL, an odd UTF-16 length), which is left as it is: a text
// decoded by guesswork would be written back changed beyond the marker.
bool ExactUtf8(const std::string& bytes, std::string& utf8) {
  const bool littleEndian = bytes.compare(0, 2, "\xFF\xFE") == 0;
  const bool bigEndian = bytes.compare(0, 2, "\xFE\xFF") == 0;
  if (!littleEndian && !bigEndian) {
    if (bytes.find('\0') != std::string::npos) return false;
    // Checked in slices of a small buffer; only the verdict is kept.
    const UTF8* source = reinterpret_cast<const UTF8*>(bytes.data());
    const UTF8* const end = source + bytes.size();
    UTF32 scratch[4096];
    ConversionResult result = targetExhausted;
    while (result == targetExhausted) {
      UTF32* target = scratch;
      result = ConvertUTF8toUTF32(&source, end, &target, scratch + 4096, strictConversion);
    }
    if (result != conversionOK) return false;
    utf8 = bytes;
    return true;
  }
  if (bytes.size() % 2 != 0) return false;
  std::vector<UTF16> units;
  for (size_t i = 2; i < bytes.size(); i += 2) {
    const UTF16 first = static_cast<unsigned char>(bytes[i]);
    const UTF16 second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(littleEndian ? static_cast<UTF16>(first | (second << 8))
                                 : static_cast<UTF16>((first << 8) | second));
    if (units.back() == 0) return false;
  }
  std::string converted(units.size() * 3 + 1, '\0');
  const UTF16* source = units.data();
  UTF8* target = reinterpret_cast<UTF8*>(&converted[0]);
  UTF8* const start = target;
  if (ConvertUTF16toUTF8(&source, source + units.size(), &target,
                         start + converted.size(), strictConversion) != conversionOK)
    return false;
  converted.resize(static_cast<size_t>(target - start));
  utf8.swap(converted);
  return true;
}

// Marks one profile's last exit as normal: the last "exit_type": "Crashed" of its Preferences
// becomes "exit_type": "Normal", written back as UTF-8 over a new file renamed into place with
// the old one's owner and mode. The profile folder is a plain name opened below Chrome's own
// folder without following a link, and the file is read and replaced in that one folder: the
// library runs as root on a folder the user controls.
void MarkExitedNormally(int chrome, const std::wstring& folderName) {
  if (!IsPlainPathPiece(folderName)) return;
  const int profile = ::openat(chrome, CStringUtils::WStringToString(folderName).c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (profile < 0) return;
  std::string bytes, text;
  struct stat keep;
  if (CFileUtils::ReadRegularFileAt(profile, kPreferences, bytes, &keep) == 0 &&
      ExactUtf8(bytes, text)) {
    const std::string::size_type marker = text.rfind(kCrashedMarker);
    if (marker != std::string::npos) {
      text.replace(marker, sizeof(kCrashedMarker) - 1, kNormalMarker);
      CFileReplacement replacement;
      if (replacement.Begin(profile, kPreferences, keep) == 0 &&
          replacement.Write(text.data(), text.size()) == 0)
        replacement.Commit();
    }
  }
  ::close(profile);
}

}  // namespace

extern "C" int ImplSoftwareProduct_GoogleChrome_GetBrowserProfile(
    hash_map<std::wstring, typeProperty>& profiles) {
  std::wstring folder;
  const int found = ChromeFolder(folder);
  if (found < 0) return PELUX_FUNNEL(found);
  const std::wstring localState = folder + kLocalState;
  if (CFileUtils::IsFilePresent(localState) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  typeProperty state;
  const int read = CJSONUtils::ConvertJSONFileToTypeProperty(localState, state);
  if (read < 0) return PELUX_FUNNEL(read);
  typeProperty profile, infoCache;
  int rc = state.getMapVal(std::wstring(kProfile), profile);
  if (rc == PRC_OK) rc = profile.getMapVal(std::wstring(kInfoCache), infoCache);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  std::wstring created;
  const int count = profile.getMapVal(std::wstring(kProfilesCreated), created) == PRC_OK
                        ? CStringUtils::StrToI32(Untagged(created))
                        : 1;
  // The profile folders are "Default" and "Profile 1" up to "Profile <count - 1>". They are
  // taken from the entries "info_cache" holds rather than by counting up to "profiles_created",
  // which the user's file could set to two thousand million; in the order of their numbers, so
  // that of two profiles with one display name the later one stays.
  std::vector<std::pair<int, std::wstring>> folders;
  if (const hash_map<std::wstring, typeProperty>* entries = infoCache.mapEntries()) {
    for (const auto& entry : *entries) {
      const std::wstring folderName = Untagged(entry.first);
      int index = -1;
      if (folderName == L"Default") {
        index = 0;
      } else if (folderName.compare(0, 8, L"Profile ") == 0) {
        const std::wstring number = folderName.substr(8);
        index = CStringUtils::StrToI32(number);
        if (index < 1 || CStringUtils::I32ToStr(index) != number) index = -1;
      }
      if (index >= 0 && index < count) folders.emplace_back(index, folderName);
    }
  }
  std::sort(folders.begin(), folders.end());
  for (const auto& found : folders) {
    typeProperty entry;
    std::wstring name;
    if (infoCache.getMapVal(L"\\s" + found.second, entry) != PRC_OK ||
        entry.getMapVal(std::wstring(kName), name) != PRC_OK)
      continue;
    profiles[Untagged(name)] = typeProperty(folder + found.second + L"/");
  }
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_GoogleChrome_CloseApplication) {
  std::vector<int> pids;
  CProcessUtils::GetProcessIdListByExecutableName(kChromeProcess, pids, true);
  if (pids.empty()) return PRC_OK;

  // The preference files are rewritten while Chrome still runs, just before it is ended.
  hash_map<std::wstring, typeProperty> profiles;
  std::wstring folder;
  if (ImplSoftwareProduct_GoogleChrome_GetBrowserProfile(profiles) == PRC_OK &&
      ChromeFolder(folder) == PRC_OK) {
    const int chrome = CFileUtils::OpenFolderWithoutLinks(CStringUtils::WStringToString(folder));
    if (chrome >= 0) {
      for (const auto& entry : profiles) {
        std::wstring path;
        entry.second.getVal(path);
        // The reader gives <Chrome folder><profile folder>/.
        if (path.compare(0, folder.size(), folder) != 0 || path.size() <= folder.size() + 1)
          continue;
        MarkExitedNormally(chrome, path.substr(folder.size(), path.size() - folder.size() - 1));
      }
      ::close(chrome);
    }
  }

  int sent = 0;
  if (CProcessUtils::TerminateProcessByProcessID_MAC(pids.front(), sent, kCloseGraceMs) < 0)
    return PRC_ERR_GENERAL;
  return PRC_OK;
}

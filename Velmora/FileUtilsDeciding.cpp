// CDecidingFiles: the files, folders and bundles that decide whether a product is installed, taken
// as root only when root trusts them, and noted as read or passed over.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "StringUtils.h"

namespace {

enum class Kind { File, Bundle };

// Notes what a version method took or passed over; a file's lookup is named by its path.
void Note(const std::string& path, bool taken, const std::string& why, Kind kind) {
  if (!CBundleLookupRecord::Recording()) return;
  CBundleLookupRecord::Lookup lookup;
  lookup.wanted = path;
  lookup.file = kind == Kind::File;
  if (taken)
    lookup.chosen = path;
  else
    lookup.passedOver.push_back({path, "not trusted: " + why});
  CBundleLookupRecord::Note(lookup);
}

// The rule `trusts` applied as root to `wide`: a path that is not there is left to the reader
// (which fails on it as it always has) and not noted; one the rule refuses is noted with why.
template <typename Rule>
bool AdmitAsRoot(const std::wstring& wide, Kind kind, Rule trusts) {
  if (::geteuid() != 0) return true;
  std::string path;
  if (!CStringUtils::EncodeUtf8Strict(wide, path)) return false;  // no file can bear the name
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  std::string why;
  const bool trusted = trusts(path, &why);
  Note(path, trusted, why, kind);
  return trusted;
}

}  // namespace

bool CDecidingFiles::Admit(const std::wstring& path) {
  return AdmitAsRoot(path, Kind::File, [](const std::string& narrow, std::string* why) {
    return CFileUtils::IsTrustedByRoot(narrow, why);
  });
}

bool CDecidingFiles::AdmitBundle(const std::wstring& bundle) {
  return AdmitAsRoot(bundle, Kind::Bundle, [](const std::string& narrow, std::string* why) {
    return CFileUtils::IsTrustedBundle(narrow, why);
  });
}

bool CDecidingFiles::AdmitInHome(const std::wstring& path, const std::wstring& home) {
  std::string folder;
  if (::geteuid() == 0 && !CStringUtils::EncodeUtf8Strict(home, folder)) return false;
  return AdmitAsRoot(path, Kind::File, [&folder](const std::string& narrow, std::string* why) {
    return CFileUtils::IsTrustedInHome(narrow, folder, why);
  });
}

int32_t CDecidingFiles::IsFilePresent(const std::wstring& path) {
  if (!Admit(path)) return PRC_ERR_GENERAL;
  return CFileUtils::IsFilePresent(path);
}

int32_t CDecidingFiles::IsFolder(const std::wstring& path, int32_t& answer) {
  if (!Admit(path)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return CFileUtils::IsFolder(path, answer);
}

int32_t CDecidingFiles::ReadFromTextFile(const std::wstring& path, std::wstring& text) {
  if (!Admit(path)) {
    text.clear();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return CFileUtils::ReadFromTextFile(path, text);
}

int32_t CDecidingFiles::GetDirectoryList(const std::wstring& path, std::vector<std::wstring>& names) {
  if (!Admit(path)) return PRC_ERR_INVALIDARGS;
  return CFileUtils::GetDirectoryList(path, names);
}

int32_t CDecidingFiles::PlistValue(const std::wstring& path, const std::wstring& key, std::wstring& value,
                                   LinkPolicy links) {
  if (!Admit(path)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return CAppleUtils::CF_GetPListInfo(path, key, value, links);
}

int32_t CDecidingFiles::PlistTree(const std::wstring& path, typeProperty& tree, LinkPolicy links) {
  if (!Admit(path)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree, links);
}

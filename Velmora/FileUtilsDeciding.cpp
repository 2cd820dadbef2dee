// CDecidingFiles: the files, folders and bundles that decide whether a product is installed, taken
// as root only when root trusts them, and noted as read or passed over.
#include <fcntl.h>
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
void Note(const std::string& path, const std::string& chosen, const std::vector<PassedOverBundle>& passedOver,
          Kind kind) {
  if (!CBundleLookupRecord::Recording()) return;
  CBundleLookupRecord::Lookup lookup;
  lookup.wanted = path;
  lookup.file = kind == Kind::File;
  lookup.chosen = chosen;
  lookup.passedOver = passedOver;
  CBundleLookupRecord::Note(lookup);
}

// What the rule said of a path as root; `path` empty when it was not looked at (not root, or a
// path that is not there, which the reader fails on as it always has and which is not noted).
struct Decision {
  bool admitted = true;
  std::string path;
};

// The rule `trusts` applied as root to `wide`; a path it refuses is noted with why.
template <typename Rule>
Decision Decide(const std::wstring& wide, Kind kind, Rule trusts) {
  Decision decision;
  if (::geteuid() != 0) return decision;
  decision.admitted = false;
  std::string path;
  if (!CStringUtils::EncodeUtf8Strict(wide, path)) return decision;  // no file can bear the name
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return decision;
  std::string why;
  decision.admitted = trusts(path, &why);
  decision.path = path;
  if (!decision.admitted) Note(path, std::string(), {{path, "not trusted: " + why}}, kind);
  return decision;
}

bool TrustsFile(const std::string& narrow, std::string* why) { return CFileUtils::IsTrustedByRoot(narrow, why); }

bool TrustsBundle(const std::string& narrow, std::string* why) { return CFileUtils::IsTrustedBundle(narrow, why); }

// Notes an admitted path as taken, or as passed over when its reader failed on it: `failure`
// says why the file `file` could not be read (empty: it was read, or failed for a reason that is
// no property of the file, which leaves the path taken).
void NoteRead(const Decision& decision, const std::string& file, const std::string& failure, Kind kind) {
  if (decision.path.empty()) return;
  if (failure.empty())
    Note(decision.path, decision.path, {}, kind);
  else
    Note(decision.path, std::string(), {UnreadBundle(decision.path, file, failure, false)}, kind);
}

template <typename Rule>
bool AdmitAsRoot(const std::wstring& wide, Kind kind, Rule trusts) {
  const Decision decision = Decide(wide, kind, trusts);
  if (decision.admitted) NoteRead(decision, decision.path, std::string(), kind);
  return decision.admitted;
}

// Why the reader of a property list failed on the admitted `path`.
std::string PlistFailure(const Decision& decision, const std::wstring& path, LinkPolicy links) {
  return decision.path.empty() ? std::string()
                               : CFileUtils::PropertyListFailure(CStringUtils::WStringToString(path), links);
}

}  // namespace

bool CDecidingFiles::Admit(const std::wstring& path) { return AdmitAsRoot(path, Kind::File, TrustsFile); }

bool CDecidingFiles::AdmitBundle(const std::wstring& bundle) { return AdmitAsRoot(bundle, Kind::Bundle, TrustsBundle); }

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
  const Decision decision = Decide(path, Kind::File, TrustsFile);
  if (!decision.admitted) {
    text.clear();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  const int32_t rc = CFileUtils::ReadFromTextFile(path, text);
  std::string failure;
  if (rc < 0 && !decision.path.empty()) {
    // Read again as the reader reads it, to say why; text that is not text is no such reason.
    std::string bytes;
    const int error =
        CFileUtils::ReadRegularFile(decision.path, LinkPolicy::NoFollow, bytes, CFileUtils::kMaxTextFileSize);
    if (error != 0)
      failure = CFileUtils::ReadFailure(error, AT_FDCWD, decision.path, LinkPolicy::NoFollow,
                                        CFileUtils::kMaxTextFileSize);
  }
  NoteRead(decision, decision.path, failure, Kind::File);
  return rc;
}

int32_t CDecidingFiles::GetDirectoryList(const std::wstring& path, std::vector<std::wstring>& names) {
  if (!Admit(path)) return PRC_ERR_INVALIDARGS;
  return CFileUtils::GetDirectoryList(path, names);
}

int32_t CDecidingFiles::PlistValue(const std::wstring& path, const std::wstring& key, std::wstring& value,
                                   LinkPolicy links) {
  const Decision decision = Decide(path, Kind::File, TrustsFile);
  if (!decision.admitted) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int32_t rc = CAppleUtils::CF_GetPListInfo(path, key, value, links);
  NoteRead(decision, decision.path, rc < 0 ? PlistFailure(decision, path, links) : std::string(), Kind::File);
  return rc;
}

int32_t CDecidingFiles::PlistTree(const std::wstring& path, typeProperty& tree, LinkPolicy links) {
  const Decision decision = Decide(path, Kind::File, TrustsFile);
  if (!decision.admitted) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int32_t rc = CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree, links);
  NoteRead(decision, decision.path, rc < 0 ? PlistFailure(decision, path, links) : std::string(), Kind::File);
  return rc;
}

int32_t CDecidingFiles::BundlePlistValue(const std::wstring& bundle, const std::wstring& key, std::wstring& value) {
  const Decision decision = Decide(bundle, Kind::Bundle, TrustsBundle);
  if (!decision.admitted) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  const std::wstring plist = bundle + L"/Contents/Info.plist";
  // A bundle's Info.plist: bundles are links by design.
  const int32_t rc = CAppleUtils::CF_GetPListInfo(plist, key, value, LinkPolicy::FollowLast);
  NoteRead(decision, CStringUtils::WStringToString(plist),
           rc < 0 ? PlistFailure(decision, plist, LinkPolicy::FollowLast) : std::string(), Kind::Bundle);
  return rc < 0 ? PELUX_FUNNEL(PRC_ERR_GENERAL) : rc;
}

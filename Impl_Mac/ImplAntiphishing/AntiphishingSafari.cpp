// Safari's fraud warning.
#include "AntiphishingSafari.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "LogUtils.h"
#include "PeluxTypes.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

const wchar_t kSafariProcess[] = L"Safari";
const wchar_t kPreferences[] = L"/Library/Preferences/com.apple.Safari.plist";
const wchar_t kWarning[] = L"WarnAboutFraudulentWebsites";
// The same key as the property tree holds it, and the tags of its values.
const wchar_t kTaggedWarning[] = L"\\sWarnAboutFraudulentWebsites";
const wchar_t kStringTag[] = L"\\s";
const wchar_t kBooleanTag[] = L"\\b";

// The folders from the home folder down to the preferences file.
const char* const kPreferencesFolders[] = {"Library", "Preferences"};
const char kPreferencesName[] = "com.apple.Safari.plist";

const int kIntegerKind = 1;
const int kTextKind = 3;

// Safari's preferences file, read through its folder held open: the write goes to the folder
// the file was read from, whatever is renamed in the home folder meanwhile.
class PinnedPreferences {
 public:
  PinnedPreferences() = default;
  ~PinnedPreferences() {
    if (m_folder >= 0) ::close(m_folder);
  }
  PinnedPreferences(const PinnedPreferences&) = delete;
  PinnedPreferences& operator=(const PinnedPreferences&) = delete;

  // Opens the home folder, then Library and Preferences each relative to the one before and
  // never through a link, and reads the file the same way. 0 with the file read, or missing
  // (along with any folder above it); -1 for a link on the way or at the name, something else
  // than a folder or a regular file, a file beyond a property list's cap, or a failed read.
  int Open(const std::wstring& home) {
    m_folder = ::open(CStringUtils::WStringToString(home).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) return Missing();
    for (const char* name : kPreferencesFolders) {
      const int next = ::openat(m_folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) return Missing();
      ::close(m_folder);
      m_folder = next;
    }
    // Within a property list's cap: the user's file is parsed whole as root.
    const int result = CFileUtils::ReadRegularFileAt(m_folder, kPreferencesName, m_bytes, &m_info,
                                                     CFileUtils::kMaxPropertyListSize);
    if (result == ENOENT) return PRC_OK;
    if (result != 0) return Refused();
    m_present = true;
    return PRC_OK;
  }

  bool present() const { return m_present; }
  typeByteStream bytes() const {
    return typeByteStream(reinterpret_cast<const unsigned char*>(m_bytes.data()),
                          static_cast<int32_t>(m_bytes.size()));
  }

  // Puts `content` in place of the file read, with the file's owner and mode: the new file is
  // written beside it in the same open folder and renamed over it. 0 or an errno value.
  int Replace(typeByteStream& content) {
    CFileReplacement replacement;
    int result = replacement.Begin(m_folder, kPreferencesName, m_info);
    if (result == 0) result = replacement.Write(content.getPtr(), content.getSize());
    return result == 0 ? replacement.Commit() : result;
  }

 private:
  // A folder that is not there is a preference that cannot be read; anything else in its way
  // (a link, a file) is refused.
  int Missing() { return errno == ENOENT ? PRC_OK : Refused(); }
  int Refused() {
    if (CLogUtils* log = CLogUtils::getInstance())
      log->Log(L"Safari preferences refused, not a plain folder or file of the user's: %ls", 1,
               CStringUtils::StringToWString(std::strerror(errno)).c_str());
    return PRC_ERR_GENERAL;
  }

  int m_folder = -1;
  bool m_present = false;
  std::string m_bytes;
  struct stat m_info {};
};

// The warning's value as the preference reader gives it: a boolean "1" or "0", a string as it
// is, an integer in decimal. False when the tree holds no such key or a value of another kind.
bool ReadWarning(const typeProperty& tree, std::wstring& value) {
  typeProperty entry;
  if (tree.getMapVal(std::wstring(kTaggedWarning), entry) != PRC_OK) return false;
  if (entry.getType() == kIntegerKind) {
    int number = 0;
    entry.getVal(number);
    value = std::to_wstring(number);
    return true;
  }
  std::wstring text;
  if (entry.getType() != kTextKind || entry.getVal(text) != PRC_OK) return false;
  if (text.compare(0, 2, kBooleanTag) != 0 && text.compare(0, 2, kStringTag) != 0) return false;
  value = text.substr(2);
  return true;
}

// The same answer of the supported and the installed question: the caller's product, once the
// method has a table row.
int32_t AnswerCallersProduct(int productId, int securityInterfaceId, int methodId,
                             const CSoftwareVersion* version, typeProperty* input,
                             typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(productId);
  return PRC_OK;
}

}  // namespace

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_GetSupportedApplications) {
  return AnswerCallersProduct(productId, securityInterfaceId, methodId, version, input, output);
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_GetInstalledApplications) {
  return AnswerCallersProduct(productId, securityInterfaceId, methodId, version, input, output);
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_GetEnabledApplications) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  std::wstring home;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0 ||
      CFileUtils::GetCurrentUserHomeDirectory(home) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring value;
  // A preference that cannot be read is Safari's default: the warning is on.
  if (CAppleUtils::CF_GetPListInfo(home + kPreferences, kWarning, value) < 0 || value == L"1") {
    output->addVecVal(productId);
    return PRC_OK;
  }
  if (value == L"0") return PRC_OK;
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_SetEnableState) {
  // A running Safari would write its own preferences back over the change.
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kSafariProcess, pid, false, true) == PRC_OK && pid != 0)
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);

  std::wstring home;
  typeProperty rows;
  int wanted = 0;
  if (CFileUtils::GetCurrentUserHomeDirectory(home) < 0 ||
      ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0 ||
      input == nullptr || input->getVal(wanted) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Only a boolean may be written: "\b2" would be no value of the list.
  if (wanted != 0 && wanted != 1) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  PinnedPreferences preferences;
  if (preferences.Open(home) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty tree;
  const bool read =
      preferences.present() &&
      CAppleUtils::ReadPlistFromByteStreamToTypePropertyTree(preferences.bytes(), tree) == PRC_OK;
  std::wstring current = L"1";  // unreadable: Safari's default, on
  if (read) ReadWarning(tree, current);
  if (current == std::to_wstring(wanted)) {
    if (CLogUtils* log = CLogUtils::getInstance()) log->Log(L"already enabled", 3);
    return PRC_OK;
  }

  hash_map<std::wstring, typeProperty> top;
  if (!read || tree.getVal(top) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  top[kTaggedWarning] = typeProperty(std::wstring(kBooleanTag) + std::to_wstring(wanted));
  tree.setVal(top);
  typeByteStream content;
  if (CAppleUtils::WriteTypePropertyTreeToPlistByteStream(content, tree) < 0 ||
      preferences.Replace(content) != 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

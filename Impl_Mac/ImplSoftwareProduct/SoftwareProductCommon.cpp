// The software-product module's common functions: Spotlight copies, running state, bringing an
// application to the front, closing applications and browsers, and the running-state wrappers.
#include "SoftwareProductCommon.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "FirefoxUtils.h"
#include "GeneralUtils.h"
#include "LogUtils.h"
#include "ProcessUtils.h"
#include "Spotlight.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

const int kFirefox = 2001;
const wchar_t kSessionFile[] = L"sessionstore.js";
const wchar_t kApplications[] = L"/Applications/";
const int kCloseGraceMs = 1000;

// The product's own version text ("0" when the call carries none).
std::wstring VersionText(const CSoftwareVersion* version) {
  return version != nullptr ? CSoftwareVersion(*version).toCharStr() : std::wstring(L"0");
}

// Asks the framework for the same product's running state through another interface and adds
// it to `output` as "IsRunning". The invoked method runs nested on this thread.
int CopyRunningState(int productId, int interfaceId, int methodId,
                     const CSoftwareVersion* version, typeProperty* output, bool plainAnswer) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty answer;
  const int rc = Pelux_InvokeMethod(productId, interfaceId, methodId, VersionText(version),
                                    nullptr, &answer, nullptr);
  if (rc < 0) return PELUX_FUNNEL(rc);
  int running = 0;
  const int read = plainAnswer ? answer.getVal(running)
                               : answer.getMapVal(std::wstring(kIsRunning), running);
  if (read != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addMapVal(std::wstring(kIsRunning), running != 0 ? 1 : 0);
  return rc;
}

// True when a process whose command line holds the name's last path component runs, of any
// user.
bool HasProcess(const std::wstring& name) {
  int pid = -1;
  return CProcessUtils::GetProcessIdByName(name, pid, false, true) == PRC_OK;
}

// Removes sessionstore.js from Firefox's default profile. The profile lies in the user's home
// folder: it is opened one folder at a time without following a link, and the file is removed
// from that folder, so a link planted anywhere on the way cannot turn the removal onto another
// file that root may remove.
int RemoveFirefoxSession() {
  std::wstring profile;
  if (CFirefoxUtils::GetFirefoxProfileDir(profile) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  const int folder = CFileUtils::OpenFolderWithoutLinks(CStringUtils::WStringToString(profile));
  if (folder < 0) {
    if (CLogUtils* log = CLogUtils::getInstance())
      log->Log(L"Firefox profile folder not opened without links: %ls", 1, profile.c_str());
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }
  const std::string name = CStringUtils::WStringToString(kSessionFile);
  int rc = PRC_OK;
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
    rc = errno == EACCES || errno == EPERM ? PRC_ERR_ACCESSDENIED : PRC_ERR_IO_ERROR;
  ::close(folder);
  return PELUX_FUNNEL(rc);
}

}  // namespace

extern "C" int SoftwareProduct_Helper_FindAllAppWithBundleIDAndKey(
    const typeProperty& parameters, std::vector<std::wstring>& paths) {
  return FindApplicationsWithSpotlight(parameters, paths);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_GetModuleVersion) {
  if (output == nullptr) return PRC_OK;
  std::wstring moduleVersion;
  CGeneralUtils::GetVelmoraVersion(moduleVersion);
  output->setVal(moduleVersion);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_mdfind_GetInstallDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> copies;
  const int found = FindCopies(input, copies);
  if (found < 0) return found;
  for (const std::wstring& copy : copies) output->addVecVal(FolderOf(copy));
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_mdfind_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return WriteBundleVersions(input, *output, nullptr);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_mdfind_GetProductMainExe) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring appName;
  if (ReadParameter(input, kAppName, appName) != PRC_OK || !IsPlainPathPiece(appName))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<std::wstring> copies;
  const int found = FindCopies(input, copies);
  if (found < 0) return found;
  output->addMapVal(std::wstring(kProductMainExe), FolderOf(copies.front()) + appName);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_IsRunning) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring required = OptionalParameter(input, kProcessRequired);
  const std::wstring any = OptionalParameter(input, kProcessAny);
  int running = 0;
  if (!required.empty()) {
    // PROCESS_ANY is not looked at once PROCESS_REQUIRED is given.
    running = 1;
    for (const std::wstring& name : SplitList(required)) {
      if (!HasProcess(name)) {
        running = 0;
        break;
      }
    }
  } else if (!any.empty()) {
    for (const std::wstring& name : SplitList(any)) {
      if (HasProcess(name)) {
        running = 1;
        break;
      }
    }
  } else {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  output->addMapVal(std::wstring(kIsRunning), running);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_IsProcessRunning) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring name = OptionalParameter(input, kProcessName);
  if (name.empty()) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  output->setVal(HasProcess(name) ? 1 : 0);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_ActivateGUI) {
  // Only a bundle directly in /Applications: a name such as "../../tmp/x.app" would hand
  // `open` any bundle on the machine.
  const std::wstring appName = OptionalParameter(input, kAppName);
  if (!IsPlainPathPiece(appName)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return OpenApplication(kApplications + appName);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_ActivateGUIwithAppID) {
  std::wstring path;
  if (CAppleUtils::LS_GetAppPathByAppId(OptionalParameter(input, kAppId), path) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return OpenApplication(path);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_CloseApplication) {
  std::wstring names;
  if (ReadParameter(input, kProcessName, names) != PRC_OK) return PRC_ERR_GENERAL;
  for (const std::wstring& name : SplitList(names)) {
    // By the executable's own name: a process that only names the application in its
    // arguments is never ended.
    std::vector<int> pids;
    CProcessUtils::GetProcessIdListByExecutableName(name, pids, false);
    // The names after the first one without a process are not looked at.
    if (pids.empty()) return PRC_OK;
    int sent = 0;
    if (CProcessUtils::TerminateProcessByProcessID_MAC(pids.front(), sent, kCloseGraceMs) < 0)
      return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_CloseBrowser) {
  const std::wstring name = OptionalParameter(input, kProcessName);
  std::vector<int> listed;
  CProcessUtils::GetProcessIdListByExecutableName(name, listed, true);
  int ended = 0;
  const int rc = CProcessUtils::TerminateAllProcessesByExecutableName(name, ended, 0, true);
  if (ended == 0 && (!listed.empty() || rc < 0)) return PRC_ERR_GENERAL;
  // Firefox offers its saved session again at the next start unless the session file goes;
  // only a Firefox this call closed loses it, never the session of one that was not running.
  if (productId != kFirefox || ended == 0) return PRC_OK;
  return RemoveFirefoxSession();
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_IsRunning_Wrapper_P2PIsRunning) {
  return CopyRunningState(productId, 7, 1, version, output, true);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_IsRunning_Wrapper_InstantMessengerIsRunning) {
  return CopyRunningState(productId, 20, 0, version, output, false);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_IsRunning_Wrapper_DesktopSharingIsRunning) {
  return CopyRunningState(productId, 21, 0, version, output, false);
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProductImpl_Common_GetProductVersion) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersion, productId, securityInterfaceId,
                                  methodId, version, input, output);
}

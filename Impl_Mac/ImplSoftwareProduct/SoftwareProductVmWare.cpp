// VMware Fusion: Spotlight copies, running state, the front and the close.
#include "SoftwareProductVmWare.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include "CFHeld.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "LaunchServices.h"
#include "LogUtils.h"
#include "Pause.h"
#include "ProcessUtils.h"
#include "Spotlight.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

const wchar_t kBundleId[] = L"com.vmware.fusion";
const wchar_t kControlTool[] = L"/Contents/Library/vmrun";
const wchar_t kOpenTool[] = L"/usr/bin/open";
const wchar_t kApplicationName[] = L"VMware Fusion";
// VMware's process names, in the order they are ended.
const wchar_t* const kProcessNames[] = {L"vmware-vmx", L"VMware Fusion", L"vmnet", L"vmware",
                                        L"VMware"};

const int kAfterStopsMs = 60000;
const int kBetweenPolitePassesMs = 5000;
const int kAfterForcedPassMs = 5000;

// The processes of every user whose executable's own name holds `name`; the calling process is
// never among them.
std::vector<int> ProcessesOf(const wchar_t* name) {
  std::vector<int> pids;
  CProcessUtils::GetProcessIdListByExecutableName(name, pids, false);
  return pids;
}

// Sends `signal` to each process; true when there was any.
bool SignalAll(const std::vector<int>& pids, int signal) {
  for (int pid : pids) ::kill(pid, signal);
  return !pids.empty();
}

// Starts `vmrun stop` for every machine `vmrun list` reports; true when any stop was started.
// As root the tool runs only where no one else could replace it: Spotlight may have found the
// bundle in a user's folder.
bool StopVirtualMachines(const std::wstring& bundle) {
  const std::wstring tool = bundle + kControlTool;
  // A missing tool is no failure of the close: there are no machines to stop.
  if (CFileUtils::IsFilePresent(tool) < 0) return false;
  if (!MayRunAsRoot(tool)) {
    if (CLogUtils* log = CLogUtils::getInstance())
      log->Log(L"Not run as root, another user could replace it: %ls", 1, tool.c_str());
    return false;
  }
  std::wstring listing;
  if (RunTool(tool, {L"list"}, listing) < 0) return false;
  const std::vector<std::wstring> lines = CStringUtils::Separate(listing, L"\n");
  bool started = false;
  // The first line is the tool's count of running machines, never a machine.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find(L"vmx") == std::wstring::npos) continue;
    // In the background: a machine may take long to stop, and the caller keeps no child.
    if (CProcessUtils::StartDetached(tool, {L"stop", PathArgument(lines[i])}) == PRC_OK)
      started = true;
  }
  return started;
}

}  // namespace

extern "C" int Helper_ImplSoftwareProduct_VmWare_FindAllAppWithBundleIDAndKey(
    const typeProperty& parameters, std::vector<std::wstring>& paths) {
  return FindApplicationsWithSpotlight(parameters, paths);
}

extern "C" int Helper_ImplSoftwareProduct_VmWare_GetInstallDir(typeProperty& output) {
  std::vector<std::wstring> copies;
  const int found = FindCopiesOfBundle(kBundleId, copies);
  if (found < 0) return found;
  for (const std::wstring& copy : copies) output.addVecVal(copy);
  return PRC_OK;
}

namespace {

// The first VMware Fusion bundle Spotlight finds. 0, or -1.
int FirstBundle(std::wstring& bundle) {
  typeProperty copies;
  if (Helper_ImplSoftwareProduct_VmWare_GetInstallDir(copies) < 0 ||
      copies.getVecVal(0, bundle) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

// The bundle the system finds under the name "VMware Fusion.app" (as root, the first root
// trusts); false when there is none, with `passedOver` naming each bundle of the name the lookup
// did not take and why.
bool BundleNamed(std::wstring& bundle, std::wstring& passedOver) {
  CBundleLookupRecord::Capture lookups;
  CFURLRef url = nullptr;
  const OSStatus found =
      LSFindApplicationForInfo(kLSUnknownCreator, nullptr, CFSTR("VMware Fusion.app"), nullptr, &url);
  // The lookup keeps its first bundles passed over and counts the rest (a user may plant any
  // number): so does the trail.
  for (const CBundleLookupRecord::Lookup& lookup : lookups.Lookups()) {
    for (const PassedOverBundle& copy : lookup.passedOver)
      passedOver += L"; " + CStringUtils::StringToWString(copy.path + " " + copy.why);
    for (const CBundleLookupRecord::Unkept& unkept : lookup.unkept)
      passedOver += L"; " + std::to_wstring(unkept.count) + L" more " +
                    (unkept.volume.empty() ? std::wstring(L"elsewhere")
                                           : L"on " + CStringUtils::StringToWString(unkept.volume));
  }
  if (found != noErr || url == nullptr) return false;
  CFHeld held(url);
  char path[PATH_MAX] = {0};
  if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return false;
  bundle = CStringUtils::StringToWString(path);
  return true;
}

// Fails the front with `why` at the head of the trail.
int FrontFailed(const std::wstring& why) {
  CErrorInfo::addIfError(PRC_ERR_GENERAL, why.c_str(), 0);
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

}  // namespace

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_GetProductMainExe) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring bundle;
  if (FirstBundle(bundle) < 0) return PRC_ERR_GENERAL;
  output->addMapVal(std::wstring(kProductMainExe), bundle);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_mdfind_GetInstallDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring bundle;
  if (FirstBundle(bundle) < 0) return PRC_ERR_GENERAL;
  output->addVecVal(FolderOf(bundle));
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_ActivateProductGui) {
  std::wstring answer;
  if (::geteuid() != 0) {
    RunTool(kOpenTool, {L"-a", kApplicationName}, answer);
    return PRC_OK;
  }
  // As root, `open -a` would start whichever bundle of the name the system met first, another
  // user's copy in a folder of their own too: the lookup names the bundle (root's own first) and
  // `open` is handed only one that no other user can change. Nothing started is a failure, said
  // with what was passed over, as the other fronts say it.
  std::wstring bundle, passedOver;
  if (!BundleNamed(bundle, passedOver))
    return FrontFailed(L"application not started as root: no VMware Fusion.app root trusts" + passedOver);
  if (!MayStartAsRoot(bundle)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int status = 0;
  // No exit status where `open` never ran: why it did not (root does not trust it, or it could
  // not be started) is said instead.
  std::string notRun;
  if (RunTool(kOpenTool, {PathArgument(bundle)}, answer, status, &notRun) < 0)
    return FrontFailed(L"open did not run for " + bundle + L": " + kOpenTool + L" " + CStringUtils::StringToWString(notRun));
  if (status != 0)
    return FrontFailed(L"open did not start " + bundle + L" (exit status " + std::to_wstring(status) + L")");
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_IsRunning) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int running = 0;
  for (const wchar_t* name : kProcessNames) {
    std::vector<int> pids;
    CProcessUtils::GetProcessIdListByName_MAC(name, pids, false, true);
    if (!pids.empty()) {
      running = 1;
      break;
    }
  }
  output->addMapVal(std::wstring(kIsRunning), running);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_Close) {
  if (CGeneralUtils::HasAdministrativePrivilages() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring bundle;
  if (FirstBundle(bundle) < 0) return PRC_ERR_GENERAL;

  if (StopVirtualMachines(bundle)) tools::PauseMilliseconds(kAfterStopsMs);

  // Polite: each name twice, the second time only when some of its processes stayed.
  for (const wchar_t* name : kProcessNames) {
    if (!SignalAll(ProcessesOf(name), SIGTERM)) continue;
    tools::PauseMilliseconds(kBetweenPolitePassesMs);
    SignalAll(ProcessesOf(name), SIGTERM);
  }
  bool killed = false;
  for (const wchar_t* name : kProcessNames)
    killed = SignalAll(ProcessesOf(name), SIGKILL) || killed;
  if (killed) tools::PauseMilliseconds(kAfterForcedPassMs);

  for (const wchar_t* name : kProcessNames)
    if (!ProcessesOf(name).empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

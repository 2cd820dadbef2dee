// Trend Micro: driving the products' manager iCoreMgr — component versions, switching real-time
// scanning, and the manual scan with its settings passes, status polling and threat log.
#include <ctime>

#include "AppleUtils.h"
#include "Pause.h"
#include "StringUtils.h"
#include "TrendMicro.h"
#include "TrendMicroManager.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kComponent[] = L"TRENDMICRO_COMPONENT";
const wchar_t kSettingsList[] = L"PLIST_PATH_FILE";
const wchar_t kManualScan[] = L"\\sManualScan";
const wchar_t kFirstAction[] = L"\\sfirst_action";
const wchar_t kComponentLabel[] = L"component type:    ";
const wchar_t kVersionLabel[] = L"version:           ";
const wchar_t kVersionEnd[] = L"\nupdate time";
const wchar_t kScanBusy[] = L"Result is 20017";

// The settings' first action that cleans what the scan finds; 0 only reports.
const int kCleaningAction = 3;
// Where the product's threat log is asked for after a scan.
const int kThreatLogInterface = 9;
const int kThreatLogMethod = 9;
// The result of a wait given up.
const int kTimedOut = -38;

// Fixed waits, in milliseconds.
const int kServiceRestartWait = 1000;
const int kBusyRepeatWait = 100;
const int kScanStartWait = 2000;
const int kPollWait = 100;

// Bounds of the scan. A product that puts its setting back after every write would otherwise
// have its antivirus service restarted without end; a manager that stays busy, or stops
// answering while a scan runs, would hold the caller's thread for ever.
const int kMaxSettingsPasses = 3;
const int kMaxBusyRepeats = 600;         // a minute of "busy" per path
const int kMaxFailedStatusReads = 50;    // in a row

// The settings list read whole, its "ManualScan" dictionary and the "first_action" in it.
// -32 when the list cannot be read, else the failing lookup's code.
int ReadFirstAction(const std::wstring& path, typeProperty& tree, typeProperty& manualScan,
                    int& action) {
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree) < 0) return PRC_ERR_ACCESSDENIED;
  const int found = tree.getMapVal(std::wstring(kManualScan), manualScan);
  if (found < 0) return found;
  return manualScan.getMapVal(std::wstring(kFirstAction), action);
}

// Stops and starts the product's antivirus service so that it reads its settings again. The
// failed run's code; -32 when the manager asks for administrator rights.
int RestartAntivirusService() {
  for (const wchar_t* word : {L"stop", L"start"}) {
    std::wstring answer;
    const int ran = RunTrendMicroManager({word, L"av"}, answer);
    if (ran < 0) return ran;
    if (ManagerAnswerBeginsWith(answer, kManagerNeedsAdmin)) return PRC_ERR_ACCESSDENIED;
  }
  return PRC_OK;
}

// Writes `wanted` as the first action until the list reads it back, restarting the service
// after each write. 0; -1 when the value still differs after the last pass allowed.
int SetFirstAction(const std::wstring& path, int wanted) {
  typeProperty tree;
  typeProperty manualScan;
  int action = 0;
  int rc = ReadFirstAction(path, tree, manualScan, action);
  if (rc < 0) return rc;
  for (int pass = 0; action != wanted; ++pass) {
    if (pass == kMaxSettingsPasses) return PRC_ERR_GENERAL;  // nothing is undone
    manualScan.addMapVal(std::wstring(kFirstAction), wanted);
    tree.addMapVal(std::wstring(kManualScan), manualScan);
    // Replaced through a temporary file: owner and mode kept, a link at the path refused.
    if (CAppleUtils::WriteTypePropertyTreeToPlistFile(path, tree) < 0)
      return PRC_ERR_ACCESSDENIED;
    rc = RestartAntivirusService();
    if (rc < 0) return rc;
    PauseMilliseconds(kServiceRestartWait);
    rc = ReadFirstAction(path, tree, manualScan, action);
    if (rc < 0) return rc;
  }
  return PRC_OK;
}

// Hands one path to the manager, repeating the command while the manager answers that it is
// busy. -4 when the first run fails; a repeat's own result is not looked at.
int ScanPath(const std::wstring& path) {
  const std::vector<std::wstring> command = {L"do", L"ms", PathArgument(path)};
  std::wstring answer;
  if (RunTrendMicroManager(command, answer) < 0) return PRC_ERR_INVALIDSTATE;
  for (int repeat = 0; repeat < kMaxBusyRepeats && ManagerAnswerBeginsWith(answer, kScanBusy);
       ++repeat) {
    PauseMilliseconds(kBusyRepeatWait);
    RunTrendMicroManager(command, answer);
  }
  return PRC_OK;
}

// Polls until the manager no longer reports a running scan. -38 after too many failed reads
// in a row.
int AwaitScanEnd(int productId, const CSoftwareVersion* version) {
  PauseMilliseconds(kScanStartWait);
  int32_t scanning = 1;
  int failedReads = 0;
  do {
    if (AntivirusImpl_TrendMicro_IsScanning(productId, version, scanning) < 0) {
      if (++failedReads == kMaxFailedStatusReads) return kTimedOut;
    } else {
      failedReads = 0;
    }
    PauseMilliseconds(kPollWait);
  } while (scanning == 1);
  return PRC_OK;
}

// The threat log of the scan, asked of the product's threat-log method with the inputs of its
// method 9 and "ThreatSince" the scan's begin time. 0 also when the tables give no such inputs
// (no log then); -6 when the threat-log call fails.
int CollectThreatLog(int productId, int securityInterfaceId, const CSoftwareVersion* version,
                     const typeProperty* input, const typeTime& begin, typeProperty* output) {
  typeProperty element;
  if (ReadFirstTableRow(productId, securityInterfaceId, kThreatLogMethod, version, input,
                        element) < 0)
    return PRC_OK;
  element.addMapVal(std::wstring(kThreatSince), begin);
  const std::wstring versionText = version != nullptr ? version->toCharStr() : std::wstring();
  if (Pelux_InvokeMethod(productId, kThreatLogInterface, kThreatLogMethod, versionText, &element,
                         output, nullptr) < 0)
    return PRC_ERR_NOT_FOUND;
  return PRC_OK;
}

}  // namespace

extern "C" int AntivirusImpl_TrendMicro_IsScanning(int /*productId*/,
                                                   const Pelux::CSoftwareVersion* /*version*/,
                                                   int32_t& scanning) {
  std::wstring answer;
  if (RunTrendMicroManager({L"get", L"ms-status", L"2"}, answer) < 0 || answer.empty())
    return PRC_ERR_GENERAL;
  scanning = ManagerRunningStatus(answer) == L"2" ? 1 : 0;
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_QueryVersion) {
  if (output == nullptr || input == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring component;
  const int found = input->getMapVal(std::wstring(kComponent), component);
  if (found < 0) return PELUX_FUNNEL(found);
  if (!IsTrendMicroManagerPresent()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring listing;
  if (RunTrendMicroManager({L"get", L"versions"}, listing) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A component the listing does not hold reads as the empty version.
  output->setVal(CStringUtils::ParseSubstringFromString(listing, kComponentLabel + component,
                                                        kVersionLabel, kVersionEnd));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_SetRTP) {
  if (input == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int wanted = 0;
  const int read = input->getVal(wanted);
  if (read < 0) return PELUX_FUNNEL(read);
  if (wanted != 0 && wanted != 1) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (!IsTrendMicroManagerPresent()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring answer;
  if (RunTrendMicroManager({wanted == 1 ? L"enable" : L"disable", L"rts"}, answer) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ManagerSwitchResult(answer));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_Scan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int32_t scanning = 0;
  if (AntivirusImpl_TrendMicro_IsScanning(productId, version, scanning) < 0 || scanning == 1)
    return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);

  // Inputs, each failed lookup with its own code. The settings list is rewritten as root, so
  // its path comes from the method's table row only, never from a caller's key.
  if (input == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<typeProperty> pathValues;
  int rc = input->getMapVal(std::wstring(kScanPaths), pathValues);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::vector<std::wstring> paths(pathValues.size());
  for (size_t i = 0; i < pathValues.size(); ++i) {
    if (pathValues[i].getVal(paths[i]) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  int clean = 0;
  rc = input->getMapVal(std::wstring(kScanAndClean), clean);
  if (rc < 0) return PELUX_FUNNEL(rc);
  typeProperty row;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, row) < 0)
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  // A row with no inputs at all holds no map; it lacks the settings list as a row with other
  // inputs does, and gets the same -6.
  if (row.mapEntries() == nullptr) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring settingsList;
  rc = row.getMapVal(std::wstring(kSettingsList), settingsList);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (clean != 0 && clean != 1) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  // A failure from here on leaves the settings and the restarted service as they are.
  rc = SetFirstAction(settingsList, clean * kCleaningAction);
  if (rc < 0) return PELUX_FUNNEL(rc);

  const typeTime begin(::time(nullptr));
  for (const std::wstring& path : paths) {
    rc = ScanPath(path);
    if (rc < 0) return PELUX_FUNNEL(rc);
  }
  rc = AwaitScanEnd(productId, version);
  if (rc < 0) return PELUX_FUNNEL(rc);
  const typeTime end(::time(nullptr));

  rc = CollectThreatLog(productId, securityInterfaceId, version, input, begin, output);
  if (rc < 0) return PELUX_FUNNEL(rc);
  AddScanResult(output, begin, end, kScanNoVerdict);
  return PRC_OK;
}

// Start-up, shut-down and configuration of the framework.
#include <mutex>
#include <string>

#include "AppleUtils.h"
#include "CallbackController.h"
#include "DbManager.h"
#include "Dispatcher.h"
#include "ErrorInfo.h"
#include "LaunchServicesIndex.h"
#include "LogUtils.h"
#include "PlistFilesRun.h"
#include "ProcessUtils.h"
#include "Runtime.h"
#include "StringUtils.h"
#include "Sync.h"
#include "UntrustedTime.h"
#include "WhiteBoard.h"

using Pelux::CCallbackController;

namespace {

// Init count: -1 before the first start-up and after a complete shut-down, otherwise the number
// of Pelux_Init calls not yet matched by Pelux_Deinit.
const int kNeverInitialised = -1;
int g_initCount = kNeverInitialised;

// Serialises Pelux_Init and Pelux_Deinit. A blocking mutex: a shut-down waits for running
// workers while it holds it, and nobody should spin for that long. Constant-initialised, so it
// exists from the moment the library loads.
std::mutex g_initLock;

// The settings of Pelux_Config live in the core property store under id 0, section "0".
const int kSettingsId = 0;
const wchar_t* const kSettingsSection = L"0";
const wchar_t* const kImplBaseFolder = L"Impl Base Folder";
const wchar_t* const kUseQ5Bridges = L"Use Q5 Bridges";
const wchar_t* const kCallbackTeardown = L"Callback teardown";

// Releases the error store, as a failed start-up undoes it, but keeps the calling thread's
// trail: it holds why the start failed (a data folder refused, an archive root may not read),
// and the host reads it right after the failed Pelux_Init. Without it the trail would hold
// only the start-up's own positions and "Last Error: 0".
void releaseErrorStore() {
  CErrorInfo trail;
  const bool kept = CErrorInfo::current(trail);
  elDeInit();
  if (kept) CErrorInfo::restore(trail);
}

// The start-up steps after the error store; each failing step undoes the ones before it.
int startUp() {
  CLogUtils* log = CLogUtils::getInstance();

  std::wstring logFolder;
  if (CAppleUtils::AppendToExecutablePath(logFolder) < 0) {
    releaseErrorStore();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (log->SetLogPath(logFolder, L"q6") < 0) {
    releaseErrorStore();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  log->Log(L"logutils Initialized", 3);

  if (Pelux::rtInitRuntime() < 0) {
    log->Log(L"Failed rtInit", 3);
    CLogUtils::releaseInstance();
    releaseErrorStore();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  log->Log(L"rt Initialized", 3);

  if (Pelux::dbInit() < 0) {
    log->Log(L"Failed dbInit", 3);
    Pelux::rtDeInitRuntime();
    CLogUtils::releaseInstance();
    releaseErrorStore();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  log->Log(L"db Initialized", 3);

  if (Pelux::dispInit() < 0) {
    log->Log(L"Failed dispInit", 3);
    Pelux::dbDeInit();
    Pelux::rtDeInitRuntime();
    CLogUtils::releaseInstance();
    releaseErrorStore();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  log->Log(L"disp Initialized", 3);

  // The run begins: from here each property-list file is read once and each application
  // folder walked once until Pelux_Deinit.
  CPlistFilesRun::BeginRun();
  CApplicationIndex::BeginRun();
  CUntrustedTime::BeginRun();
  if (CAppleUtils::Impl_Helper_PopulateBundleMap() < 0) {
    log->Log(L"Failed PopulateBundleMap", 3);
    CUntrustedTime::EndRun();
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();
    Pelux::dbDeInit();
    Pelux::rtDeInitRuntime();
    CLogUtils::releaseInstance();
    releaseErrorStore();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  log->Log(L"PopulateBundle success", 3);
  return PRC_OK;
}

}  // namespace

extern "C" {

int Pelux_Init() {
  // A worker's callback must not start or stop the framework: a shut-down waits for the
  // workers while it holds the init lock, so the two would wait for each other.
  if (CCallbackController::onWorkerThread()) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  std::lock_guard<std::mutex> hold(g_initLock);
  if (g_initCount != kNeverInitialised) {
    ++g_initCount;
    return PRC_OK;
  }

  elInit();
  const int started = startUp();
  if (started < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CProcessUtils::InitCritSec();
  g_initCount = 1;
  return PRC_OK;
}

int Pelux_Deinit() {
  if (CCallbackController::onWorkerThread()) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  std::lock_guard<std::mutex> hold(g_initLock);
  if (g_initCount > 0) --g_initCount;
  if (g_initCount == 0) {
    CCallbackController::getInstance()->tearDownCallbackThreads();
    CCallbackController::destroyInstance();
    Pelux::dbDeInit();
    WhiteBoard::DeleteInstances();
    Pelux::rtDeInitRuntime();
    elDeInit();
    CProcessUtils::DestroyCritSec();
    CUntrustedTime::EndRun();
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();
    g_initCount = kNeverInitialised;
  }
  return PRC_OK;
}

int Pelux_Config(typeProperty* settings) {
  if (settings == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  typeProperty folder;
  if (settings->getMapVal(std::wstring(kImplBaseFolder), folder) >= 0) {
    std::wstring path = folder.toString();
    CStringUtils::EnsurePathFormat(path);
    WhiteBoard::getCoreInstance()->setProperty(kSettingsId, kSettingsSection, kImplBaseFolder,
                                               path);
  }

  int bridges = 0;
  if (settings->getMapVal(std::wstring(kUseQ5Bridges), bridges) >= 0) {
    WhiteBoard::getCoreInstance()->setProperty(kSettingsId, kSettingsSection, kUseQ5Bridges,
                                               CStringUtils::I32ToStr(bridges));
  }

  int teardown = 0;
  if (settings->getMapVal(std::wstring(kCallbackTeardown), teardown) >= 0)
    CCallbackController::getInstance()->setTearDownOption(teardown);

  return PRC_OK;
}

}  // extern "C"

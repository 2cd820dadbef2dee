// Trend Micro: the update state and the update.
#include "SoftwareProductTrendMicro.h"

#include <string>

#include "Pause.h"
#include "StringUtils.h"
#include "TrendMicroManager.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

const wchar_t kStatusEnd[] = L"\nupdate_percent";
const wchar_t kPercentLabel[] = L"update_percent:   ";
const wchar_t kPercentEnd[] = L"\nresult";
const wchar_t kResultLabel[] = L"result:           ";
const wchar_t kUpdateResult[] = L"Update Result";
const int kTimedOut = -38;
// The update is polled once a second for at most an hour; a task that never reports its end
// must not hold the caller for ever.
const int kPollPauseMs = 1000;
const int kMaxPolls = 3600;

// The update task's status report. 0, or -1 when the manager cannot be run.
int ReadUpdateStatus(std::wstring& report) {
  return RunTrendMicroManager({L"get", L"mau-status", L"1"}, report) < 0 ? PRC_ERR_GENERAL
                                                                          : PRC_OK;
}

// True while the report's running status says the task runs; a report without one counts as
// ended.
bool UpdateRunning(const std::wstring& report) {
  const std::wstring status = ManagerRunningStatus(report, kStatusEnd);
  return !status.empty() && status != L"4" && status != L"7";
}

int UpdateResult(const std::wstring& report) {
  const std::wstring result = CStringUtils::ExtractStringBetween(report, kResultLabel, L"\n");
  if (result == L"20505") return 1;
  if (result == L"20529") return -2;
  if (CStringUtils::ExtractStringBetween(report, kPercentLabel, kPercentEnd) == L"100") return 0;
  return -3;
}

}  // namespace

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_TrendMicro_IsUpdateInProgress) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (!IsTrendMicroManagerPresent()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring report;
  if (ReadUpdateStatus(report) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(UpdateRunning(report) ? 1 : 0);
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_TrendMicro_Update) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (!IsTrendMicroManagerPresent()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring answer;
  if (RunTrendMicroManager({L"do", L"mau"}, answer) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (int poll = 0; poll < kMaxPolls; ++poll) {
    if (poll > 0) PauseMilliseconds(kPollPauseMs);
    std::wstring report;
    if (ReadUpdateStatus(report) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (!UpdateRunning(report)) {
      output->addMapVal(std::wstring(kUpdateResult), UpdateResult(report));
      return PRC_OK;
    }
  }
  return PELUX_FUNNEL(kTimedOut);
}

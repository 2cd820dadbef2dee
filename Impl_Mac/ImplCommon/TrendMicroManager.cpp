// Trend Micro's command-line manager: runs and answers.
#include "TrendMicroManager.h"

#include <cwchar>

#include "FileUtils.h"
#include "Pelux_Defs.h"
#include "ProductTools.h"
#include "StringUtils.h"

namespace Pelux {
namespace tools {

const wchar_t kTrendMicroManager[] = L"/Library/Application Support/TrendMicro/TmccMac/iCoreMgr";
const wchar_t kManagerNeedsAdmin[] = L"need admin priviledge";
const wchar_t kManagerResultOk[] = L"Result is 0";

namespace {

const wchar_t kRunningStatusLabel[] = L"running_status:   ";

}  // namespace

bool IsTrendMicroManagerPresent() {
  return CFileUtils::IsFilePresent(kTrendMicroManager) == PRC_OK;
}

int RunTrendMicroManager(const std::vector<std::wstring>& command, std::wstring& answer) {
  std::vector<std::wstring> args;
  args.reserve(command.size() + 1);
  args.push_back(L"-s");
  args.insert(args.end(), command.begin(), command.end());
  return RunTool(kTrendMicroManager, args, answer);
}

bool ManagerAnswerBeginsWith(const std::wstring& answer, const wchar_t* prefix) {
  return answer.compare(0, std::wcslen(prefix), prefix) == 0;
}

int ManagerSwitchResult(const std::wstring& answer) {
  if (ManagerAnswerBeginsWith(answer, kManagerNeedsAdmin)) return PRC_ERR_ACCESSDENIED;
  if (ManagerAnswerBeginsWith(answer, kManagerResultOk)) return PRC_OK;
  return PRC_ERR_INVALIDSTATE;
}

std::wstring ManagerRunningStatus(const std::wstring& answer, const std::wstring& end) {
  return CStringUtils::ExtractStringBetween(answer, kRunningStatusLabel, end);
}

}  // namespace tools
}  // namespace Pelux

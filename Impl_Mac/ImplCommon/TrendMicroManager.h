// Trend Micro's command-line manager iCoreMgr, shared by the modules that drive it (antivirus
// control and scan, the web-threat switch, the update): running it with "-s" and a command,
// testing its answers by prefix, and reading the "running_status:" line of its status reports.
//
// The manager is run by its absolute path with an argument vector (RunTool); its exit status is
// not looked at, but a manager that could not be started is a failed run, never an answer.
#pragma once

#include <string>
#include <vector>

namespace Pelux {
namespace tools {

// "/Library/Application Support/TrendMicro/TmccMac/iCoreMgr"
extern const wchar_t kTrendMicroManager[];

// Answer beginnings the callers test (the product's own spelling).
extern const wchar_t kManagerNeedsAdmin[];  // "need admin priviledge"
extern const wchar_t kManagerResultOk[];    // "Result is 0"

// True when something exists at the manager's path.
bool IsTrendMicroManagerPresent();

// Runs the manager with "-s" followed by `command` (for instance {L"get", L"versions"});
// `answer` receives its standard output. 0, or -1 when the run fails or the manager could not
// be started. No funnel.
int RunTrendMicroManager(const std::vector<std::wstring>& command, std::wstring& answer);

// True when `answer` begins with `prefix`; an occurrence further on does not count.
bool ManagerAnswerBeginsWith(const std::wstring& answer, const wchar_t* prefix);

// The result of a switching command by its answer: -32 for "need admin priviledge", 0 for
// "Result is 0" (more text may follow), -4 for anything else.
int ManagerSwitchResult(const std::wstring& answer);

// The value of the status report's "running_status:" line (three blanks behind the colon): the
// text between that label and the first `end` after it; empty when either is missing.
std::wstring ManagerRunningStatus(const std::wstring& answer, const std::wstring& end = L"\n");

}  // namespace tools
}  // namespace Pelux

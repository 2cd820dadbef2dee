// What the uninstaller core, command-line and demo tests share: fixture products laid out as
// application bundles that the test tables' version reader finds, the uninstaller set up inside
// the sandbox with the stand-in osascript, a copy of the program beside its tables, and a run of
// a program with its output and exit code.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace uninstallertest {

// Lays out the bundles of the fixture products with these ids (see tables_mac.xml), root's, in
// /Applications laid out as the Mac does (testsupport::LayOutMacApplications):
// 8001 Sophos Anti-Virus 8.0.12, 11000 VirusBarrier X6 10.6.3, 23000 Transmission 1.93,
// 6005 McAfee Security 1.5, 6006 McAfee Internet Security 1.5, 7777 Fixture Unlisted 3.0.
void InstallProducts(const std::vector<int>& ids);

// Inside the sandbox: the stand-in osascript, the framework's data folder on the test tables,
// the script archive `archive` of the fixtures, script output shown, no exclusion list, and
// the uninstaller log in /var/purgona-log/uninstall.log.
void PrepareUninstaller(const std::string& archive = "Script.zip");

// The uninstall scripts run so far, as "ran <key>" lines, sorted.
std::vector<std::string> ScriptRuns();

// Inside the sandbox: `folder` holding a copy of the program purgona (linked to the library),
// the test tables and the script archive `archive` as Script.zip; the stand-in osascript.
void InstallProgram(const std::string& folder, const std::string& archive = "Script.zip");

// Runs argv[0] with its standard output and error into `output`, in `workingFolder` when given;
// the exit code, or -1 when it did not end normally. With `errors` the standard error goes
// there instead; with `user` the program runs as that user (group alike).
int RunProgram(const std::vector<std::string>& argv, std::string& output,
               const std::string& workingFolder = std::string(), std::string* errors = nullptr,
               uid_t user = 0);

// Starts argv[0] (by its path, with the arguments) with its standard output and error into the
// file `output`; with `gate`, a pipe, only once every writing end of it is closed, so that runs
// given one gate start together. The process, for the caller to wait for.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output, const int* gate = nullptr);

// Where the sleeping script of Sleeping.zip (scripts/sleep.sh) writes its process id, and a line
// end after it, once it runs.
extern const char kScriptStarted[];

// The process id the sleeping script wrote to kScriptStarted, once its line is whole; 0 before.
pid_t StartedScript();

// Starts argv[0] as StartProgram does, kScriptStarted removed first, and waits until the sleeping
// script runs; false when it never did. `program` is the program's process, `script` the
// script's (StartedScript).
bool StartUntilScriptRuns(const std::vector<std::string>& argv, const std::string& output, pid_t& program,
                          pid_t& script);

// The text from `from` on, for checking that lines come in order: the index just past `what`
// found at or after `from`, or npos.
size_t After(const std::string& text, const std::string& what, size_t from = 0);

}  // namespace uninstallertest

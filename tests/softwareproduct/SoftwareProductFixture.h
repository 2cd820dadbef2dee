// Shared pieces of the software-product tests: the framework started inside the sandbox on the
// software-product test tables with the module registered, direct calls of the implementation
// functions, a fake Spotlight query tool, a fake `open`, and a recorder in place of the pause.
//
// The product trees (bundles, property lists, recording tools, fixture processes) are laid out
// with the antivirus tests' makers (AntivirusFixture.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Pelux.h"
#include "Property.h"
#include "Waiting.h"

namespace sptest {

// The antivirus tests' makers of product trees and readers of outputs.
using avtest::ArgvFile;
using avtest::FixtureProcess;
using avtest::Int;
using avtest::IntAt;
using avtest::MakeApplication;
using avtest::RecordedArgv;
using avtest::RecordingTool;
using avtest::Text;
using avtest::TextAt;
using avtest::Texts;
using avtest::WritePlist;

// The interfaces and methods of the test tables (tables/tables_mac.xml).
const int kSoftwareProduct = 0;
const int kGetProductVersion = 1;
const int kIsRunningMethod = 2;

// Runs `body` in the sandbox with the framework started on the software-product test tables
// and the module registered (testsupport::RunWithFramework).
bool RunWithFramework(const std::function<void()>& body);
// Pelux_InvokeMethod on the software-product interface; `output` replaced by the call's output.
int InvokeMethod(int productId, int methodId, typeProperty& output, typeProperty* input = nullptr);

// Calls an implementation function with the given ids, version "0" and a fresh output.
int Call(ImplementationFunction function, typeProperty* input, typeProperty& output,
         int productId = 0, int interfaceId = 0, int methodId = 0);
// A map of text parameters.
typeProperty Params(const std::vector<std::pair<std::wstring, std::wstring>>& entries);
// The Spotlight parameters "BUNDLE_ID" and "BUNDLE_ID_KEY", plus `more`.
typeProperty SpotlightParams(const std::wstring& bundleId,
                             const std::vector<std::pair<std::wstring, std::wstring>>& more = {});

// ---- the fake Spotlight query tool /usr/bin/mdfind ----
// Installs it: it records its arguments, prints the answer and ends with the status given.
void InstallSpotlight();
void SpotlightAnswer(const std::string& paths, int status = 0);
// The arguments of its last run; empty when it did not run since the last answer.
std::vector<std::string> SpotlightArgv();

// ---- the fake /usr/bin/open ----
const char kOpenTool[] = "/usr/bin/open";
void InstallOpen();
// The arguments of its last run; empty when it did not run.
std::vector<std::string> OpenArgv();

// ---- the pause ----
// Puts a recorder in place of the pause for the object's life: every pause is recorded in
// milliseconds and, when `onPause` is given, runs it instead of sleeping.
class PauseRecorder {
 public:
  explicit PauseRecorder(std::function<void(int)> onPause = nullptr);
  ~PauseRecorder();
  PauseRecorder(const PauseRecorder&) = delete;
  PauseRecorder& operator=(const PauseRecorder&) = delete;
  const std::vector<int>& pauses() const;
};

// ---- processes ----
// True while the process `pid` exists and has not ended (a zombie counts as ended).
using testsupport::ProcessAlive;
// Wait until none of the processes is alive; until each process has either ended or is asleep
// with no signal pending (a signal sent to it has then been dealt with: it ended, or it ignored
// the signal); until `path` exists and holds `lines` lines. A wait that never ends fails the
// test at the hang limit.
void AwaitEnded(const std::vector<pid_t>& pids);
void AwaitSettled(const std::vector<pid_t>& pids);
void AwaitLines(const std::string& path, size_t lines);
// The lines of a file.
std::vector<std::string> Lines(const std::string& path);

}  // namespace sptest

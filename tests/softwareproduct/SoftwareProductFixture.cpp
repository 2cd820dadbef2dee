#include "SoftwareProductFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Pause.h"
#include "ProductFixtures.h"
#include "Sandbox.h"
#include "SoftwareProductStaticMap.h"

namespace sptest {

namespace {

// The fake query tool's records and answers.
const char kSpotlightFolder[] = "/Library/FixtureSpotlight";

std::string SpotlightFile(const std::string& name) {
  return std::string(kSpotlightFolder) + "/" + name;
}

std::vector<int> g_pauses;
std::function<void(int)> g_onPause;

void RecordPause(int milliseconds) {
  g_pauses.push_back(milliseconds);
  if (g_onPause) g_onPause(milliseconds);
}

}  // namespace

bool RunWithFramework(const std::function<void()>& body) {
  return testsupport::RunWithFramework(SOFTWAREPRODUCT_TABLES_DIR,
                                       &Pelux_InitStaticSoftwareProduct, body);
}

int InvokeMethod(int productId, int methodId, typeProperty& output, typeProperty* input) {
  return testsupport::InvokeMethod(productId, kSoftwareProduct, methodId, output, input, L"0");
}

int Call(ImplementationFunction function, typeProperty* input, typeProperty& output,
         int productId, int interfaceId, int methodId) {
  return testsupport::CallWithIds(function, productId, interfaceId, methodId, output, input,
                                  L"0");
}

typeProperty Params(const std::vector<std::pair<std::wstring, std::wstring>>& entries) {
  typeProperty map;
  for (const auto& entry : entries) map.addMapVal(entry.first, entry.second);
  return map;
}

typeProperty SpotlightParams(const std::wstring& bundleId,
                             const std::vector<std::pair<std::wstring, std::wstring>>& more) {
  typeProperty map = Params(more);
  map.addMapVal(std::wstring(L"BUNDLE_ID"), bundleId);
  map.addMapVal(std::wstring(L"BUNDLE_ID_KEY"), std::wstring(L"CFBundleIdentifier"));
  return map;
}

void InstallSpotlight() {
  testsupport::MakeDirs(kSpotlightFolder);
  testsupport::FakeCommand("/usr/bin/mdfind",
                           "dir=/Library/FixtureSpotlight\n"
                           "printf '%s\\n' \"$@\" > \"$dir/argv\"\n"
                           "cat \"$dir/answer\" 2>/dev/null\n"
                           "exit \"$(cat \"$dir/status\" 2>/dev/null || echo 0)\"\n");
}

void SpotlightAnswer(const std::string& paths, int status) {
  testsupport::WriteFile(SpotlightFile("answer"), paths);
  testsupport::WriteFile(SpotlightFile("status"), std::to_string(status) + "\n");
  ::unlink(SpotlightFile("argv").c_str());
}

std::vector<std::string> SpotlightArgv() { return Lines(SpotlightFile("argv")); }

void InstallOpen() { RecordingTool(kOpenTool, ""); }

std::vector<std::string> OpenArgv() { return RecordedArgv(kOpenTool); }

PauseRecorder::PauseRecorder(std::function<void(int)> onPause) {
  g_pauses.clear();
  g_onPause = std::move(onPause);
  Pelux::tools::SetPauseFunction(&RecordPause);
}

PauseRecorder::~PauseRecorder() {
  Pelux::tools::SetPauseFunction(nullptr);
  g_onPause = nullptr;
}

const std::vector<int>& PauseRecorder::pauses() const { return g_pauses; }

void AwaitEnded(const std::vector<pid_t>& pids) {
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    for (pid_t pid : pids)
      if (ProcessAlive(pid)) return false;
    return true;
  })) << "a process never ended";
}

void AwaitSettled(const std::vector<pid_t>& pids) {
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    for (pid_t pid : pids)
      if (!testsupport::ProcessSettled(pid)) return false;
    return true;
  })) << "a process never settled";
}

void AwaitLines(const std::string& path, size_t lines) {
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Lines(path).size() >= lines; }))
      << path << " never held " << lines << " lines";
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace sptest

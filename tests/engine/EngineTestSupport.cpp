#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Runtime.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

namespace enginetest {
namespace {

std::mutex g_callsMutex;
std::vector<std::string> g_calls;
std::vector<typeProperty> g_inputs;

void Record(const char* name, const typeProperty* input) {
  std::lock_guard<std::mutex> hold(g_callsMutex);
  g_calls.push_back(name);
  g_inputs.push_back(input != nullptr ? *input : typeProperty());
}

// The tests compare creation times and versions in one fixed zone.
const bool g_zonePinned = [] {
  testsupport::PinTimeZone("UTC");
  return true;
}();

}  // namespace

std::atomic<bool> g_releaseBlocked(false);
std::atomic<bool> g_sleepFinished(false);

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> hold(g_callsMutex);
  return g_calls;
}

std::vector<typeProperty> SeenInputs() {
  std::lock_guard<std::mutex> hold(g_callsMutex);
  return g_inputs;
}

void ResetCalls() {
  std::lock_guard<std::mutex> hold(g_callsMutex);
  g_calls.clear();
  g_inputs.clear();
}

}  // namespace enginetest

using enginetest::Record;

extern "C" {

// Copies the input to the output.
int Test_Echo(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
              typeProperty* output) {
  Record("Test_Echo", input);
  if (input != nullptr && output != nullptr) *output = *input;
  return 0;
}

int Test_Fail(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
              typeProperty*) {
  Record("Test_Fail", input);
  return PRC_ERR_GENERAL;
}

int Test_Throw(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
               typeProperty*) {
  Record("Test_Throw", input);
  throw std::runtime_error("implementation failure");
}

int Test_ReturnFive(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
                    typeProperty*) {
  Record("Test_ReturnFive", input);
  return 5;
}

// Waits until the test releases it, then writes "done" to the output. A test that fails before
// it releases the worker lets it go at the hang limit, so that the shut-down still ends.
int Test_Block(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
               typeProperty* output) {
  Record("Test_Block", input);
  testsupport::WaitUntil([] { return enginetest::g_releaseBlocked.load(); });
  if (output != nullptr) output->setVal(std::wstring(L"done"));
  return 0;
}

// Sleeps for the table input "SleepMs" milliseconds.
int Test_Sleep(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
               typeProperty*) {
  Record("Test_Sleep", input);
  std::wstring text;
  if (input != nullptr) input->getMapVal(std::wstring(L"SleepMs"), text);
  usleep(static_cast<useconds_t>(std::wcstol(text.c_str(), nullptr, 10)) * 1000);
  enginetest::g_sleepFinished.store(true);
  return 0;
}

}  // extern "C"

namespace enginetest {

void RegisterTestImplementations() {
  const struct {
    const wchar_t* name;
    ImplementationFunction function;
  } implementations[] = {
      {L"Test_Echo", Test_Echo},   {L"Test_Fail", Test_Fail},
      {L"Test_Throw", Test_Throw}, {L"Test_ReturnFive", Test_ReturnFive},
      {L"Test_Block", Test_Block}, {L"Test_Sleep", Test_Sleep},
  };
  for (const auto& entry : implementations)
    Pelux::rtLdrItemAddressStaticAdd(L"TestImpl", entry.name,
                                     reinterpret_cast<void*>(entry.function));
}

typeProperty FolderSettings(const std::string& folder) {
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"),
                     std::wstring(folder.begin(), folder.end()));
  return settings;
}

void StartFramework() {
  testsupport::MakeDirs("/Applications");
  typeProperty settings = FolderSettings(ENGINE_TABLES_DIR);
  ASSERT_EQ(0, Pelux_Config(&settings));
  ASSERT_EQ(0, Pelux_Init());
  RegisterTestImplementations();
}

bool RunWithFramework(const std::function<void()>& body) {
  return testsupport::RunInSandbox([&] {
    StartFramework();
    if (::testing::Test::HasFatalFailure()) return;
    body();
    Pelux_Deinit();
  });
}

std::wstring TextAt(const typeProperty& map, const std::wstring& key) {
  std::wstring text;
  map.getMapVal(key, text);
  return text;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace enginetest

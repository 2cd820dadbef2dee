// Product fixtures shared by the module tests.
#include "ProductFixtures.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "Sandbox.h"
#include "SoftwareVersion.h"
#include "Waiting.h"

namespace testsupport {

void StartFramework(const std::string& tablesFolder, int (*registration)()) {
  MakeDirs("/Applications");
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"),
                     std::wstring(tablesFolder.begin(), tablesFolder.end()));
  ASSERT_EQ(0, Pelux_Config(&settings));
  ASSERT_EQ(0, Pelux_Init());
  ASSERT_EQ(0, registration());
}

bool RunWithFramework(const std::string& tablesFolder, int (*registration)(),
                      const std::function<void()>& body) {
  return RunInSandbox([&] {
    StartFramework(tablesFolder, registration);
    if (::testing::Test::HasFatalFailure()) return;
    body();
    Pelux_Deinit();
  });
}

int InvokeMethod(int productId, int interfaceId, int methodId, typeProperty& output,
                 typeProperty* input, const std::wstring& version) {
  typeProperty result;
  const int rc =
      Pelux_InvokeMethod(productId, interfaceId, methodId, version, input, &result, nullptr);
  output = result;
  return rc;
}

int CallWithIds(ImplementationFunction function, int productId, int interfaceId, int methodId,
                typeProperty& output, typeProperty* input, const std::wstring& version) {
  const Pelux::CSoftwareVersion softwareVersion(version);
  typeProperty result;
  const int rc = function(productId, interfaceId, methodId, &softwareVersion, input, &result);
  output = result;
  return rc;
}

int CallBare(ImplementationFunction function, typeProperty& output, typeProperty* input) {
  typeProperty result;
  const int rc = function(0, 0, 0, nullptr, input, &result);
  output = result;
  return rc;
}

void WritePlist(const std::string& path, const std::string& rootXml) {
  WriteFile(path,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n" +
                rootXml + "\n</plist>\n");
}

FixtureProcess::FixtureProcess(const std::string& programPath) {
  WriteFile(programPath, ReadFile("/bin/sleep"), 0755);
  m_pid = ::fork();
  if (m_pid == 0) {
    ::execl(programPath.c_str(), programPath.c_str(), "infinity", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Until the program has replaced the fork, its command line is the test's.
  EXPECT_TRUE(WaitUntil([&] {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return line.compare(0, programPath.size(), programPath) == 0;
  })) << programPath;
}

FixtureProcess::~FixtureProcess() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
}

std::wstring Text(const typeProperty& value) {
  std::wstring text;
  value.getVal(text);
  return text;
}

int Int(const typeProperty& value, int fallback) {
  int number = fallback;
  if (value.getVal(number) != 0) number = fallback;
  return number;
}

std::vector<std::wstring> Texts(const typeProperty& list) {
  std::vector<std::wstring> texts;
  int count = 0;
  list.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    std::wstring text;
    list.getVecVal(i, text);
    texts.push_back(text);
  }
  return texts;
}

}  // namespace testsupport

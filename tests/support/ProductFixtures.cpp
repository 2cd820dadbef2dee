// Product fixtures shared by the module tests.
#include "ProductFixtures.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "Sandbox.h"

namespace testsupport {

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
    ::execl(programPath.c_str(), programPath.c_str(), "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Until the program has replaced the fork, its command line is the test's.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.compare(0, programPath.size(), programPath) == 0) break;
    ::usleep(2000);
  }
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

#include "TestHelpers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "ErrorInfo.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

namespace testsupport {

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void PinTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

int TrailCode() {
  int code = 0;
  std::wstring text;
  CErrorInfo::toString(code, text);
  return code;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

typeProperty List(std::initializer_list<typeProperty> elements) {
  typeProperty list;
  list.changeTypeToVec();
  for (const typeProperty& element : elements) list.addVecVal(element);
  return list;
}

std::vector<std::string> StartedProgramDescriptors() {
  std::wstring out;
  int exitCode = -1;
  const std::wstring script = L"for f in /proc/$$/fd/*; do readlink \"$f\"; done; true";
  if (CProcessUtils::ExecuteSafeToText(L"/bin/sh", {L"-c", script}, exitCode, &out) != 0 ||
      exitCode != 0)
    return {};
  std::vector<std::string> targets;
  for (const std::wstring& line : CStringUtils::Separate(out, L"\n"))
    targets.push_back(CStringUtils::WStringToString(line));
  return targets;
}

int RunWithWatchdog(unsigned seconds, const std::function<int()>& call) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    alarm(seconds);
    _exit(static_cast<unsigned char>(call()));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kCrashed;
  }
  if (WIFEXITED(status)) return static_cast<signed char>(WEXITSTATUS(status));
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? kHung : kCrashed;
}

}  // namespace testsupport

#include "TestHelpers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ErrorInfo.h"
#include "ProcessUtils.h"
#include "StringUtils.h"
#include "Waiting.h"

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

int DescriptorsOpenOn(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return -1;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(fds)) {
    struct stat open;  // what the descriptor leads to (the link followed)
    if (::fstatat(::dirfd(fds), entry->d_name, &open, 0) == 0 && open.st_dev == file.st_dev &&
        open.st_ino == file.st_ino)
      ++count;
  }
  ::closedir(fds);
  return count;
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

bool ListBefore(const std::string& folder, const std::string& first, const std::string& second) {
  auto inOrder = [&] {
    const std::vector<std::string> order = ListingOrder(folder);
    const auto a = std::find(order.begin(), order.end(), first);
    return a != order.end() && a < std::find(order.begin(), order.end(), second);
  };
  // Out to the folder above (the same file system) and back, which makes the entry the newest.
  const std::string aside = folder + "/../.listing-aside";
  for (const std::string& moved : {first, second}) {
    if (inOrder()) return true;
    const std::string path = folder + "/" + moved;
    if (::rename(path.c_str(), aside.c_str()) != 0 || ::rename(aside.c_str(), path.c_str()) != 0) return false;
  }
  return inOrder();
}

void ChownTree(const std::string& root, unsigned uid) {
  ::lchown(root.c_str(), uid, uid);
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
    ::lchown(entry.path().c_str(), uid, uid);
}

std::string TrailText() {
  int code = 0;
  std::wstring text;
  Pelux::CErrorInfo::toString(code, text);
  return CStringUtils::WStringToString(text);
}

void SpoilDeflateStream(const std::string& path, const std::string& name) {
  FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::string zip;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) zip.append(chunk, got);
  const auto u16 = [&zip](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  // Each local header: its name's length at 26, its extra field's at 28, the name at 30, the
  // data after the extra field.
  for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos && at + 30 <= zip.size();
       at = zip.find("PK\x03\x04", at + 4)) {
    const size_t data = at + 30 + u16(at + 26) + u16(at + 28);
    if (data >= zip.size() || zip.compare(at + 30, u16(at + 26), name) != 0) continue;
    const bool written = std::fseek(file, static_cast<long>(data), SEEK_SET) == 0 &&
                         std::fputc(0xFF, file) != EOF;
    if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
    return;
  }
  std::fclose(file);
  throw std::runtime_error(path + " has no entry " + name);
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

int RunWithWatchdog(const std::function<int()>& call) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    alarm(kHangAlarmSeconds);
    _exit(static_cast<unsigned char>(call()));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kCrashed;
  }
  if (WIFEXITED(status)) return static_cast<signed char>(WEXITSTATUS(status));
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? kHung : kCrashed;
}

namespace {
std::string TrimmedCell(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

std::vector<TableRows> MarkdownTables(const std::string& path, const std::string& heading) {
  std::vector<TableRows> tables;
  bool inside = false;
  int row = 0;
  std::ifstream page(path);
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("## ", 0) == 0) inside = line == heading;
    if (!inside || line.rfind("|", 0) != 0) {
      row = 0;
      continue;
    }
    if (row++ == 0) tables.emplace_back();
    if (row <= 2) continue;  // the header and its separator
    line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
    const std::string::size_type bar = line.find('|', 1);
    const std::string::size_type end = line.rfind('|');
    tables.back().emplace_back(TrimmedCell(line.substr(1, bar - 1)),
                               bar < end ? TrimmedCell(line.substr(bar + 1, end - bar - 1)) : std::string());
  }
  return tables;
}

}  // namespace testsupport

// The uninstaller log: Logger and the five C functions hosts switch and direct it with.
#include "Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "FileUtils.h"
#include "PurgonaRecords.h"

Logger* Logger::m_instance = nullptr;

Logger* Logger::getInstance() {
  if (m_instance == nullptr) m_instance = new Logger();
  return m_instance;
}

Logger::~Logger() {
  if (m_pLogFile != nullptr) std::fclose(m_pLogFile);
  m_pLogFile = nullptr;
}

void Logger::SetLogState(bool on) { m_bLogState = on; }

void Logger::SetLogLevel(int level) { m_nLogLevel = level; }

void Logger::SetPrintToConsole(bool on) { m_bPrintToConsole = on; }

bool Logger::SetLogPath(const std::string& folder, const std::string& fileName) {
  return SetFilePath(folder, fileName, m_pLogFile);
}

bool Logger::SetFilePath(const std::string& folder, const std::string& fileName, FILE*& file) {
  // A handle of an earlier path would otherwise stay open, unused, until the process ends.
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName;
  // The name is the text after the last "/", so that a file name holding a "/" is walked like
  // the folder and never opened through a path.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string walked = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  const int parent = OpenDir(walked);
  if (parent < 0) {
    std::fputs("Create Directory Error!", stdout);
    return false;
  }
  // The uninstaller runs as root and hosts put its log in folders such as /tmp: a link planted
  // at the name, a second name of a system file or a pipe is refused rather than appended to,
  // and the lines then go to the console echo only.
  file = CFileUtils::OpenLogFileAt(parent, name, true, 0666);
  ::close(parent);
  return file != nullptr;
}

bool Logger::CreateDir(const std::string& path) {
  if (path.empty()) return true;
  const int folder = OpenDir(path);
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

int Logger::OpenDir(const std::string& path) {
  // Walked one folder at a time from descriptors, so that no step trusts a path another user
  // could change in between. The uninstaller runs as root and logs go to folders such as /tmp,
  // where another user may plant a link: only a link of root's or of the caller's own is taken
  // on the way, so that no folder or log is made where that user points.
  int folder = ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    std::perror("mkdir   error");
    return -1;
  }
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;  // a leading or doubled "/"
    struct stat info;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int next = -1;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool link = S_ISLNK(info.st_mode);
      if (link && info.st_uid != 0 && info.st_uid != ::geteuid())
        errno = ELOOP;
      else
        next = ::openat(folder, name.c_str(), link ? flags : flags | O_NOFOLLOW);
    } else if (errno == ENOENT && (::mkdirat(folder, name.c_str(), 0755) == 0 || errno == EEXIST)) {
      next = ::openat(folder, name.c_str(), flags | O_NOFOLLOW);
    }
    const int failure = errno;
    ::close(folder);
    if (next < 0) {
      errno = failure;
      std::perror("mkdir   error");
      return -1;
    }
    folder = next;
  }
  return folder;
}

void Logger::Log(const std::string& message, int level) {
  if (!m_bLogState || level > m_nLogLevel) return;
  const std::time_t now = std::time(nullptr);
  struct tm local;
  char stamp[64] = "";
  if (::localtime_r(&now, &local) != nullptr && ::asctime_r(&local, stamp) != nullptr) {
    for (char* c = stamp; *c != '\0'; ++c) {
      if (*c == '\n') {
        *c = '\0';
        break;
      }
    }
  }
  std::string line = stamp;
  line += ' ';
  line += message;
  line += '\n';
  if (m_pLogFile != nullptr) {
    std::fwrite(line.data(), 1, line.size(), m_pLogFile);
    std::fflush(m_pLogFile);
  }
  if (m_bPrintToConsole) std::fwrite(line.data(), 1, line.size(), stdout);
}

extern "C" {

void SwtichLogState(bool on) { Logger::getInstance()->SetLogState(on); }

void SetLogLevel(int level) { Logger::getInstance()->SetLogLevel(level); }

void SetPrintToConsole(bool on) { Logger::getInstance()->SetPrintToConsole(on); }

int SetLogPath(const char* folder, const char* fileName) {
  return Logger::getInstance()->SetLogPath(folder != nullptr ? folder : "", fileName != nullptr ? fileName : "")
             ? rcSucceeded
             : rcLogError;
}

void LogInfo(const char* text, int level) {
  if (text != nullptr) Logger::getInstance()->Log(text, level);
}

}  // extern "C"

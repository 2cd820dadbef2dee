// The uninstaller log: Logger and the five C functions hosts switch and direct it with.
#include "Logger.h"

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

bool Logger::SetLogPath(const std::string& folder, const std::string& fileName, std::string* why) {
  return SetFilePath(folder, fileName, m_pLogFile, why);
}

bool Logger::SetFilePath(const std::string& folder, const std::string& fileName, FILE*& file,
                         std::string* why) {
  // A handle of an earlier path would otherwise stay open, unused, until the process ends.
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName;
  // The uninstaller runs as root and hosts put its log in folders such as /tmp: another user's
  // link on the way, or another user's file, a link, a second name of a system file or a pipe
  // at the name, is refused rather than appended to, and the lines then go to the console echo
  // only. The log is the owner's alone, a new one and root's own of an earlier run alike (a file
  // of root's that others may read can be moved to the name): it records what root removed and
  // from where.
  CFileUtils::OwnerOnlyLogRules rules;
  rules.makeFolders = true;
  rules.append = true;
  rules.makePrivate = true;
  const CFileUtils::OwnerOnlyLog log = CFileUtils::OpenOwnerOnlyLog(path, rules);
  if (log.file == nullptr && log.beforeFolder) {
    ReportFolderFailure(log.error);
    std::fputs("Create Directory Error!", stdout);
  }
  file = log.file;
  if (file == nullptr && why != nullptr) *why = log.Why(path);
  return file != nullptr;
}

bool Logger::CreateDir(const std::string& path) {
  if (path.empty()) return true;
  const int folder = CFileUtils::OpenFolderOfTrustedLinks(path, true);
  if (folder < 0) {
    ReportFolderFailure(errno);
    return false;
  }
  ::close(folder);
  return true;
}

void Logger::ReportFolderFailure(int error) {
  errno = error;
  std::perror("mkdir   error");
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

// The uninstaller log: Logger and the five C functions hosts switch and direct it with.
#include "Logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "PurgonaRecords.h"
#include "StringUtils.h"

Logger* Logger::m_instance = nullptr;

Logger* Logger::getInstance() {
  // Made once, also when several threads ask first at the same time.
  static Logger* const made = m_instance = new Logger();
  return made;
}

Logger::~Logger() {
  if (m_pLogFile != nullptr) std::fclose(m_pLogFile);
  m_pLogFile = nullptr;
}

void Logger::SetLogState(bool on) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  m_bLogState = on;
}

void Logger::SetLogLevel(int level) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  m_nLogLevel = level;
}

void Logger::SetPrintToConsole(bool on) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  m_bPrintToConsole = on;
}

namespace {

std::string LogPathOf(const std::string& folder, const std::string& fileName) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + fileName;
}

// What a run keeps of the earlier log it copies: the lines that begin within its last 16 MiB
// (the README states it). The file at the name may be any of root's (a sparse or huge one a user
// renamed there), and each run copies it afresh.
const unsigned long long kEarlierLogKept = 16ull << 20;

// Whether `path` names the open file (its own name, not a link to it).
bool LeadsToFile(const std::string& path, int descriptor) {
  struct stat named, open;
  return ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

const char kGoesOnToConsole[] = "; the run goes on, its lines are on the console only";
const char kGoesOnUnkept[] = "; the run goes on, its lines are not kept";

}  // namespace

bool Logger::SetLogPath(const std::string& folder, const std::string& fileName, std::string* why,
                        const std::function<bool(int folder)>& inFolder) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  Close();
  m_path = LogPathOf(folder, fileName);
  m_written = 0;
  m_bFailed = false;
  m_failure.clear();
  return SetFilePath(folder, fileName, m_pLogFile, why, inFolder);
}

bool Logger::Close() {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  if (m_pLogFile == nullptr) return !m_bFailed;
  // The lines went to the file with write(2) as they came: no stream buffer holds any. What the
  // file system still holds is flushed to the device, so that a failure to keep it is told here.
  int error = ::fsync(fileno(m_pLogFile)) == 0 || errno == EINVAL ? 0 : errno;
  // Lines written to a file that no name leads to any more are lost to whoever reads the log:
  // another program (a run of an older copy, say) copied the log and renamed its copy over the
  // name, or the log was removed, while this one wrote.
  const bool named = error != 0 || m_bFailed || LeadsToFile(m_path, fileno(m_pLogFile));
  if (std::fclose(m_pLogFile) != 0 && error == 0) error = errno;
  m_pLogFile = nullptr;
  if (error != 0 && !m_bFailed) Fail(CFileUtils::LogWriteFailure(m_path, m_written, error), "");
  if (!named && !m_bFailed)
    Fail("the log " + CStringUtils::Escaped(m_path) + " could not be written after " + std::to_string(m_written) +
             " bytes: its name no longer leads to the file written (another program replaced or removed it "
             "meanwhile)",
         "");
  return !m_bFailed;
}

void Logger::MarkUnwritten(const std::string& why) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  Fail("the log " + CStringUtils::Escaped(m_path) + " could not be written after 0 bytes: " + CStringUtils::Escaped(why),
       m_bPrintToConsole ? kGoesOnToConsole : kGoesOnUnkept);
}

void Logger::Fail(const std::string& failure, const char* after) {
  m_bFailed = true;
  m_failure = failure;
  if (m_pLogFile != nullptr) std::fclose(m_pLogFile);
  m_pLogFile = nullptr;
  const std::string said = failure + after + "\n";
  std::fflush(stdout);  // the lines before it on a shared terminal come first
  std::fwrite(said.data(), 1, said.size(), stderr);
}

bool Logger::NoteFailureInTrail() const {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  if (!m_bFailed) return false;
  // In place of what the call's own work left in the trail (an exclusion list's lookups, say):
  // the trail keeps its first code, and a host reading -6 there would not learn of the log.
  CErrorInfo::clear();
  CErrorInfo::addIfError(PRC_ERR_IO_ERROR, CStringUtils::StringToWString(m_failure).c_str(), 0);
  return true;
}

const char* Logger::ListingOutcome() const {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  return m_bFailed ? "Operation done, but its log could not be written!\nReturn code 3\n"
                   : "Operation succeded!\nReturn code 0\n";
}

bool Logger::SetFilePath(const std::string& folder, const std::string& fileName, FILE*& file,
                         std::string* why, const std::function<bool(int folder)>& inFolder) {
  // A handle of an earlier path would otherwise stay open, unused, until the process ends.
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  const std::string path = LogPathOf(folder, fileName);
  // The uninstaller runs as root and hosts put its log in folders such as /tmp: another user's
  // link on the way, or another user's file, a link, a second name of a system file or a pipe
  // at the name, is refused rather than appended to, and the lines then go to the console echo
  // only. The log is the owner's alone, a new one and root's own of an earlier run alike: each
  // run writes a private copy of the earlier log, since a user may hold a descriptor to that
  // file opened while it was readable (one moved to the name, say, or one narrowed to 0600 by
  // hand since); the copy keeps the earlier log's last lines, up to kEarlierLogKept. It records
  // what root removed and from where.
  CFileUtils::OwnerOnlyLogRules rules;
  rules.makeFolders = true;
  rules.append = true;
  rules.writeAfresh = true;
  rules.keptBytes = kEarlierLogKept;
  rules.inFolder = inFolder;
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
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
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
  // Each call writes one line, beginning with its stamp: whatever a caller passed on unescaped
  // (a host's text, a line of a user's file) cannot end it and begin one that reads as the
  // log's own.
  std::string line = stamp;
  line += ' ';
  line += CStringUtils::OnOneLine(message);
  line += '\n';
  // Written past the stream's buffer, so that a failure is seen at the line that met it and
  // the count of bytes written is the file's.
  if (m_pLogFile != nullptr) {
    const int error = CFileUtils::WriteToLog(fileno(m_pLogFile), line.data(), line.size(), m_written);
    if (error != 0)
      Fail(CFileUtils::LogWriteFailure(m_path, m_written, error), m_bPrintToConsole ? kGoesOnToConsole : kGoesOnUnkept);
  }
  if (m_bPrintToConsole) std::fwrite(line.data(), 1, line.size(), stdout);
}

void Logger::Report(const std::string& line) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  if (m_bLogState && m_nLogLevel >= 0 && m_bPrintToConsole) {
    const std::string shown = CStringUtils::OnOneLine(line) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stdout);
  }
  Log(line, 0);
}

void Logger::Warn(const std::string& line) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  std::fflush(stdout);
  const std::string shown = CStringUtils::OnOneLine(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  Log(line, 0);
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

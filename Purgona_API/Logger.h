// Logger: the uninstaller's own log, apart from the framework's. One process-wide instance that
// appends time-stamped narrow lines to one file, filtered by a level, and echoes them to
// standard output when asked.
#pragma once

#include <cstdio>
#include <string>

#include "PurgonaLog.h"

class Logger {
 public:
  // The instance, made on first use with logging off, level 0, no echo and no file; never
  // destroyed.
  static Logger* getInstance();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void SetLogState(bool on);
  void SetLogLevel(int level);
  void SetPrintToConsole(bool on);
  // Appends to folder/fileName from now on (SetFilePath on the instance's own file); false when
  // no log is written.
  bool SetLogPath(const std::string& folder, const std::string& fileName, std::string* why = nullptr);
  // Makes the folder and opens folder/fileName for appending into `file`, closing what `file`
  // held, through CFileUtils::OpenOwnerOnlyLog: the folders walked taking no other user's link,
  // the log opened relative to the last one; a new log is made 0600, an existing one is used
  // only when it is the caller's own regular file with one name, and is made 0600 before the
  // first line. A walk that fails, or a file that cannot be opened or is refused, leaves `file`
  // null, no folder made, and returns false, with the reason in `why` when given
  // (CFileUtils::OwnerOnlyLog::Why: "is a link", "names no file", "cannot be opened: ...").
  bool SetFilePath(const std::string& folder, const std::string& fileName, FILE*& file,
                   std::string* why = nullptr);
  // Creates every missing folder of the path, outermost first, with mode 0755, taking no other
  // user's link on the way. True on success (also for an empty path).
  bool CreateDir(const std::string& path);
  // Writes "<asctime text> <message>\n" when logging is on and `level` is at most the set level:
  // to the file, flushed at once, and to standard output when the echo is on.
  void Log(const std::string& message, int level);

 private:
  Logger() = default;
  // "mkdir   error" and the reason, on standard error.
  static void ReportFolderFailure(int error);

  static Logger* m_instance;

  FILE* m_pLogFile = nullptr;
  int m_nLogLevel = 0;
  bool m_bPrintToConsole = false;
  bool m_bLogState = false;
};

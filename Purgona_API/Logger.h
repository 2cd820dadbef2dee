// Logger: the uninstaller's own log, apart from the framework's. One process-wide instance that
// appends time-stamped narrow lines to one file, filtered by a level, and echoes them to
// standard output when asked. Its calls may come from several threads at once: each runs alone.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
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
  // Appends to folder/fileName from now on (SetFilePath on the instance's own file, the log set
  // before closed as Close does, its failure forgotten); false when no log is written.
  // `inFolder`, when given, is called with the log's folder before the log is opened there
  // (CFileUtils::OwnerOnlyLogRules::inFolder).
  bool SetLogPath(const std::string& folder, const std::string& fileName, std::string* why = nullptr,
                  const std::function<bool(int folder)>& inFolder = nullptr);
  // Closes the log, flushed to the device first. False when it or an earlier write failed, or
  // when the log's name no longer leads to the file written (another program renamed a file over
  // it, or removed it): a failure not yet said is said then, as in Log.
  bool Close();
  // Whether the log set could not be written: a write, flush or close failed (Log), or the
  // program's own log could not be opened (MarkUnwritten).
  bool Failed() const {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_bFailed;
  }
  // For a program whose log SetLogPath could not open, `why` telling why: said and kept as a
  // failed write after 0 bytes.
  void MarkUnwritten(const std::string& why);
  // When the log has failed: its failure made the calling thread's error trail, in place of what
  // the trail held (the error PRC_ERR_IO_ERROR, the text "the log <path> could not be written
  // ..."), true.
  bool NoteFailureInTrail() const;
  // Makes the folder and opens folder/fileName for appending into `file`, closing what `file`
  // held, through CFileUtils::OpenOwnerOnlyLog: the folders walked taking no other user's link,
  // the log opened relative to the last one; a new log is made 0600, an existing one is used
  // only when it is the caller's own regular file with one name, and is first replaced, whatever
  // its mode, by a new 0600 file holding its lines, renamed over its name (a descriptor opened
  // on the old one reads no line written from now on). A walk that fails, or
  // a file that cannot be opened or is refused, leaves `file`
  // null, no folder made, and returns false, with the reason in `why` when given
  // (CFileUtils::OwnerOnlyLog::Why: "is a link", "names no file", "cannot be opened: ...").
  bool SetFilePath(const std::string& folder, const std::string& fileName, FILE*& file,
                   std::string* why = nullptr, const std::function<bool(int folder)>& inFolder = nullptr);
  // Creates every missing folder of the path, outermost first, with mode 0755, taking no other
  // user's link on the way. True on success (also for an empty path).
  bool CreateDir(const std::string& path);
  // Writes "<asctime text> <message>\n", the message on that one line (CStringUtils::OnOneLine:
  // a line end or other control in it written escaped, as \x0a), when logging is on and `level`
  // is at most the set level:
  // to the file, flushed at once, and to standard output when the echo is on. The first write
  // that fails (or writes less than the line) closes the file and says once on standard error
  // "the log <path> could not be written after <N> bytes: <why>; the run goes on, its lines are
  // on the console only" ("... are not kept" without the echo): the caller's work goes on, and
  // Failed tells it at its end.
  void Log(const std::string& message, int level);
  // A line of the run's account that no fixed message of the uninstaller stands for (what a
  // detection read, what a removal passed over and why): logged at level 0 as Log does, and
  // written plain to standard output as well only where the echo shows that log line, so that a
  // host that turned logging or the echo off finds no line on its console it did not ask for.
  void Report(const std::string& line);
  // A line saying what the run left out that it was asked for (a volume that did not answer
  // within the run's bound of time): on standard error whatever the echo, and logged as Log does
  // at level 0.
  void Warn(const std::string& line);
  // The first two lines of a listing of detected products: "Operation succeded!" and "Return
  // code 0", or, once the log has failed, what says so and "Return code 3".
  const char* ListingOutcome() const;

 private:
  Logger() = default;
  // "mkdir   error" and the reason, on standard error.
  static void ReportFolderFailure(int error);
  // Keeps `failure` as the log's, says it on standard error followed by `after`, and closes the
  // file.
  void Fail(const std::string& failure, const char* after);

  static Logger* m_instance;

  FILE* m_pLogFile = nullptr;
  int m_nLogLevel = 0;
  bool m_bPrintToConsole = false;
  bool m_bLogState = false;
  std::string m_path;                // the log set, for the messages
  unsigned long long m_written = 0;  // the bytes written to it
  bool m_bFailed = false;
  std::string m_failure;             // "the log <path> could not be written after ..."
  mutable std::recursive_mutex m_mutex;  // held by each public call (SetLogPath closes, Log fails)
};

// The framework log: one process-wide object that appends time-stamped, level-tagged lines to
// "<folder>/<stem>_YYYY-MM-DD.log". A message is written only when its level (1 error, 2 info,
// 3 debug, 4 profile) is at or below the configured level, which starts at -1; at -1 setting the
// path and logging do nothing. A line reads:
//   HH:MM:SS.mmm: (0xXXXXXXXX) [TAG]     text
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "Sync.h"

namespace Pelux {

class CLogUtilsTestAccess;

class CLogUtils {
 public:
  // The log object, created (level -1, no file) on first use.
  static CLogUtils* getInstance();
  // Closes and deletes the log object; the next getInstance makes a new one.
  static void releaseInstance();

  // Opens (truncating) the dated log file in folder as CFileUtils::OpenOwnerOnlyLog does: a new
  // one owner-only, an existing one only when it is the caller's own regular file, no other
  // user's link taken on the way. 0, or -10 when it cannot be opened or is refused. Does nothing
  // and returns 0 while the level is -1.
  int SetLogPath(const std::wstring& folder, const std::wstring& stem);
  // Writes one line: format filled with the further arguments as the wide printf functions do.
  // 0 when written or filtered out by level; -1 when the lock cannot be entered or no file is
  // open; -34 when the write failed (or wrote less than the line): the file is closed then, and
  // standard error says once "the log <path> could not be written after <N> bytes: <reason>;
  // its later lines are not kept".
  int Log(const std::wstring& format, int level, ...);
  // Closes the file. 0, or -10 when closing failed (said on standard error as a failed write).
  int DeInit();

  ~CLogUtils();

 private:
  friend class CLogUtilsTestAccess;

  CLogUtils();
  CLogUtils(const CLogUtils&) = delete;
  CLogUtils& operator=(const CLogUtils&) = delete;

  FILE* file;
  int level;
  std::string path;                  // the file's, for the message of a failed write
  unsigned long long written = 0;    // the bytes written to it
  CriticalSection lock;

  static std::atomic<CLogUtils*> m_instance;
};

}  // namespace Pelux

using Pelux::CLogUtils;

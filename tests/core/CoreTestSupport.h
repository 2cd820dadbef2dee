// Helpers shared by the foundation tests: a clean process-wide state for each test and a way
// to reach the log's private level, file and lock.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "ErrorInfo.h"
#include "LogUtils.h"
#include "TestHelpers.h"
#include "WhiteBoard.h"

namespace Pelux {

// The log level cannot be changed through the public interface; tests reach it here.
class CLogUtilsTestAccess {
 public:
  static void SetLevel(CLogUtils* log, int level) { log->level = level; }
  static FILE*& File(CLogUtils* log) { return log->file; }
  static CriticalSection& Lock(CLogUtils* log) { return log->lock; }
};

}  // namespace Pelux

namespace coretest {

// Forgets every trail, the log object and both property stores.
inline void ResetFoundation() {
  Pelux::elDeInit();
  Pelux::CLogUtils::releaseInstance();
  WhiteBoard::DeleteInstances();
}

// Times in the tests are read in UTC, where standard time and wall-clock time agree.
inline void PinUtc() {
  testsupport::PinTimeZone("UTC0");
}

// The state word of a critical section.
inline int StateOf(CriticalSection& lock) { return *reinterpret_cast<int*>(&lock); }

}  // namespace coretest

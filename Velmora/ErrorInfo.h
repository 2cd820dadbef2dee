// The error funnel and the per-thread error trail.
//
// Every function hands its result code to CErrorInfo::addIfError just before it returns and
// returns what the funnel gives back: 0 for a code of 0 or more, the code itself otherwise. A
// negative code is written to the framework log and recorded in the calling thread's trail: the
// first failure keeps its code and errno, every pass appends "file : line", so the trail reads
// from the innermost failure outward until it is cleared. The file text (a source file's name, or
// a failure's own words naming a path) is recorded escaped (CStringUtils::Escaped): an entry
// keeps to its line in the trail and in the log, whatever bytes the path holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Pelux_Defs.h"
#include "Sync.h"

// The wide name of the current source file, and the funnel call every function returns through:
//   return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
#define PELUX_WFILE_(x) L ## x
#define PELUX_WFILE_X(x) PELUX_WFILE_(x)
#define PELUX_WFILE PELUX_WFILE_X(__FILE_NAME__)
#define PELUX_FUNNEL(code) CErrorInfo::addIfError((code), PELUX_WFILE, __LINE__)

namespace Pelux {

// One thread's error trail; a plain value.
class CErrorInfo {
 public:
  CErrorInfo();

  int code;                             // code of the first failure since the last clear
  int lastError;                        // errno when that first failure was recorded
  std::vector<std::wstring> positions;  // "file : line", one per funnel pass, in order

  // The funnel. Returns 0 when code >= 0, otherwise code.
  static int addIfError(int code, const wchar_t* file, int line);
  // The same for the script bindings.
  static int luaAddIfError(int code, std::wstring file, int line);
  // code and text of the calling thread's trail (0 and empty when it has none). Returns 0.
  //   text = "Korvane Error: <code> Last Error: <errno>\n" + each position + "\n"
  static int toString(int& code, std::wstring& text);
  // Removes the calling thread's trail. Returns 0.
  static int clear();
  // Copies the calling thread's trail out; false when it has none.
  static bool current(CErrorInfo& info);
  // Makes `info` the calling thread's trail, replacing any. With current, a trail outlives a
  // release of the store (elDeInit) that must not take it along.
  static void restore(const CErrorInfo& info);
  // The name of a result code ("PRC_ERR_NOT_FOUND"), empty for a code without a name.
  static std::wstring errorToStr(int code);
  // file + " : " + line in decimal.
  static std::wstring createErrorPosDesc(const std::wstring& file, unsigned short line);
};

// The store of all trails, keyed by the thread's trail key (threadKey), not by what the system
// or the host calls the thread: a thread started after another one ended often gets the ended
// thread's pthread_t (and a host's identity function may give two threads one value), and would
// then inherit a trail that is not its own.
class CErrorInfoCollection {
 public:
  typedef std::unordered_map<uint64_t, CErrorInfo> Map;

  // The one instance, created on first use.
  static CErrorInfoCollection* getInstance();
  // Destroys the instance with all trails (no-op when there is none).
  static void destoryObject();
  // The calling thread's key: a serial number drawn on first use, never given to another thread
  // while the process lives. A thread's trail is removed when the thread ends.
  static uint64_t threadKey();

  // Stores info under id, replacing any trail there. Returns 0.
  int set(uint64_t id, CErrorInfo info);
  // Erases the trail of id; true when there was one.
  bool remove(uint64_t id);
  // Unlocked lookup for callers that know no other thread writes the map at the same time.
  Map::iterator find(uint64_t id);
  Map::iterator end();

 private:
  friend class CErrorInfo;
  friend struct ThreadTrailKey;
  CErrorInfoCollection();
  ~CErrorInfoCollection();
  CErrorInfoCollection(const CErrorInfoCollection&) = delete;
  CErrorInfoCollection& operator=(const CErrorInfoCollection&) = delete;

  // Under the lock: continues the trail of id (or starts one with code and lastError) and
  // appends position.
  void record(uint64_t id, int code, int lastError, const std::wstring& position);
  // Under the lock: copies the trail of id out; false when there is none.
  bool lookup(uint64_t id, CErrorInfo& info);

  Map trails;
  CriticalSection lock;

  static std::atomic<CErrorInfoCollection*> sm_instance;
};

// Creates the error store if there is none. Returns 0.
int elInit();
// Destroys the error store with all trails. Returns 0.
int elDeInit();

}  // namespace Pelux

using Pelux::CErrorInfo;
using Pelux::CErrorInfoCollection;
using Pelux::elInit;
using Pelux::elDeInit;

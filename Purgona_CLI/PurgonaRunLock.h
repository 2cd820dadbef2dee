// The turns of purgona's runs: a run holds its program folder and its log's folder from before
// the log is opened to its end, so that two runs sharing either never write one log at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace runlock {

// One folder a run holds, and what it is to the run, as the messages name it ("the program's
// folder", "the log's folder").
struct Place {
  std::string folder;  // absolute, or relative to the current folder ("" for it)
  const char* what;
};

// The lock file every run holds in a folder it shares with other runs.
extern const char kLockName[];

// The folders a run holds, each by an exclusive flock on the lock file Purgona_Run.lock in it,
// released when the object goes. The lock is a file root made, never the folder itself: any user
// who may open a folder for reading may flock it, and so would hold off every run of root's. The
// lock file is the running user's own regular file of one name, mode 0600, made exclusively and
// opened without following a link or waiting on a pipe, and judged again on the descriptor
// opened: no other user can open it, so none can hold it. A folder that does not exist yet (a
// log's folder made at the log's opening) is held by its nearest existing folder.
class Turn {
 public:
  Turn() = default;
  ~Turn();
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Takes each place in turn, a folder held twice (one folder for both) once, in the order of
  // the folders' device and inode numbers, so that two runs never wait for each other. A place
  // another process holds is waited for, up to `bound` in all, said once on standard error
  // (escaped): "purgona: another run holds <folder> (<what>); waiting up to <N> s". True when
  // every place is held; false with `why` set ("another run still holds <folder> (<what>)
  // after <N> s"), nothing held. A folder that cannot be opened is not held. A lock file that
  // fails the checks above is never used, and standard error says why: in a folder root trusts
  // (root's or an administrator's, writable by no one else) it is replaced by a new one; in any
  // other folder, where another user could plant it again at will, that folder is not held.
  bool Take(const std::vector<Place>& places, std::chrono::milliseconds bound, std::string& why);
  // Holds the open folder `folder` too (as `place`), as Take holds each, unless it is one held
  // already: a log's folder made after Take held the nearest folder above it, so that every run
  // that writes the log holds its folder, whichever made it. False, with `why` set, when another
  // run held it past `bound`; what was held before stays held.
  bool Also(int folder, const Place& place, std::chrono::milliseconds bound, std::string& why);

 private:
  void Release();
  std::vector<int> m_held;
  std::vector<std::pair<dev_t, ino_t>> m_folders;  // the folders held, by device and inode
};

// The folder of a log path as the log is opened: what comes before its last "/" ("/" for a name
// at the root), "" (the current folder) for a bare name.
std::string FolderOf(const std::string& logPath);

}  // namespace runlock

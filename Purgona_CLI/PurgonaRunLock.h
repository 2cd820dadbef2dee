// The turns of purgona's runs: a run holds its program folder and its log's folder from before
// the log is opened to its end, so that two runs sharing either never write one log at once.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace runlock {

// One folder a run holds, and what it is to the run, as the messages name it ("the program's
// folder", "the log's folder").
struct Place {
  std::string folder;  // absolute, or relative to the current folder ("" for it)
  const char* what;
};

// The folders a run holds (an exclusive flock on a descriptor of each), released when the object
// goes. The lock is the folder's own, not a file's in it: no file is left behind, none can be
// planted in the lock's place, and a log's folder is held alike by every run whatever its
// program's folder. A folder that does not exist yet (a log's folder made at the log's opening)
// is held by its nearest existing folder.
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
  // after <N> s"), nothing held. A folder that cannot be opened is not held.
  bool Take(const std::vector<Place>& places, std::chrono::milliseconds bound, std::string& why);

 private:
  void Release();
  std::vector<int> m_held;
};

// The folder of a log path as the log is opened: what comes before its last "/" ("/" for a name
// at the root), "" (the current folder) for a bare name.
std::string FolderOf(const std::string& logPath);

}  // namespace runlock

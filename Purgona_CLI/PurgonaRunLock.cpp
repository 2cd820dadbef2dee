// The turns of purgona's runs: each run's program folder and log folder held by flock.
#include "PurgonaRunLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "FileUtils.h"
#include "StringUtils.h"

namespace runlock {

namespace {

// How often a held place is tried again while waited for.
const int kRetryMilliseconds = 50;

// A folder opened for its lock, with its identity.
struct Opened {
  int descriptor;
  dev_t device;
  ino_t inode;
  const Place* place;
};

// Opens the folder, or the nearest existing folder it lies in, taking no other user's link on
// the way (as the log is opened); -1 with errno set.
int OpenNearest(std::string folder) {
  for (;;) {
    const int descriptor = CFileUtils::OpenFolderOfTrustedLinks(folder, false);
    if (descriptor >= 0 || errno != ENOENT || folder.empty() || folder == "/") return descriptor;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
  }
}

std::string Named(const Opened& opened) {
  const std::string folder = opened.place->folder.empty() ? std::string(".") : opened.place->folder;
  return CStringUtils::Escaped(folder) + " (" + opened.place->what + ")";
}

}  // namespace

std::string FolderOf(const std::string& logPath) {
  const size_t slash = logPath.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : logPath.substr(0, slash);
}

Turn::~Turn() { Release(); }

void Turn::Release() {
  for (const int descriptor : m_held) ::close(descriptor);  // the lock goes with it
  m_held.clear();
}

bool Turn::Take(const std::vector<Place>& places, std::chrono::milliseconds bound, std::string& why) {
  Release();
  std::vector<Opened> folders;
  for (const Place& place : places) {
    // A folder that cannot be opened (another user's link on the way, say) is not held: the log
    // there is refused in turn, as ever, and nothing shares what no one can open.
    const int descriptor = OpenNearest(place.folder);
    struct stat info;
    if (descriptor < 0) continue;
    if (::fstat(descriptor, &info) != 0) {
      ::close(descriptor);
      continue;
    }
    const bool again = std::any_of(folders.begin(), folders.end(), [&info](const Opened& held) {
      return held.device == info.st_dev && held.inode == info.st_ino;
    });
    if (again) {
      ::close(descriptor);
      continue;
    }
    folders.push_back({descriptor, info.st_dev, info.st_ino, &place});
  }
  std::sort(folders.begin(), folders.end(), [](const Opened& a, const Opened& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
  for (const Opened& opened : folders) {
    bool said = false;
    while (::flock(opened.descriptor, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        why = errno == EWOULDBLOCK
                  ? "another run still holds " + Named(opened) + " after " + std::to_string(seconds) + " s"
                  : Named(opened) + " cannot be held: " + std::strerror(errno);
        for (const Opened& folder : folders) ::close(folder.descriptor);
        return false;
      }
      if (!said) {
        const std::string line =
            "purgona: another run holds " + Named(opened) + "; waiting up to " + std::to_string(seconds) + " s\n";
        std::fflush(stdout);
        std::fwrite(line.data(), 1, line.size(), stderr);
        said = true;
      }
      ::poll(nullptr, 0, kRetryMilliseconds);
    }
  }
  for (const Opened& opened : folders) m_held.push_back(opened.descriptor);
  return true;
}

}  // namespace runlock

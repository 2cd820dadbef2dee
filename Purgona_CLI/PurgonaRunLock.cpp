// The turns of purgona's runs: each run's program folder and log folder held by a lock file in each.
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

const char kLockName[] = "Purgona_Run.lock";

namespace {

// How often a held place is tried again while waited for.
const int kRetryMilliseconds = 50;

// A folder opened for its lock, with its identity, and its lock file once opened.
struct Opened {
  int folder;
  dev_t device;
  ino_t inode;
  const Place* place;
  std::string lockPath;   // the lock file's path, as messages name it
  std::string untrusted;  // why root does not trust the folder; empty when it does
  int lock;
  // Why the file `lock` is replaced once held: a lock file refused that a run may hold (below).
  std::string replaceOnceHeld;
};

// Opens the folder, or the nearest existing folder it lies in, taking no other user's link on
// the way (as the log is opened), `folder` set to the one opened; -1 with errno set.
int OpenNearest(std::string& folder) {
  for (;;) {
    const int descriptor = CFileUtils::OpenFolderOfTrustedLinks(folder, false);
    if (descriptor >= 0 || errno != ENOENT || folder.empty() || folder == "/") return descriptor;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder = FolderOf(folder);
  }
}

// The lock file's path in the folder `at`, as messages name it.
std::string LockPathIn(const std::string& at) {
  return at.empty() ? std::string(kLockName) : at + (at.back() == '/' ? "" : "/") + kLockName;
}

std::string Named(const Opened& opened) {
  const std::string folder = opened.place->folder.empty() ? std::string(".") : opened.place->folder;
  return CStringUtils::Escaped(folder) + " (" + opened.place->what + ")";
}

// "the lock file <path> (<what>)", as the lines about a folder's lock file begin.
std::string LockNamed(const Opened& opened) {
  return "the lock file " + CStringUtils::Escaped(opened.lockPath) + " (" + opened.place->what + ")";
}

void Say(const std::string& line) {
  std::fflush(stdout);  // the lines before it on a shared terminal come first
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Opens the lock file of the open folder: made exclusively when there is none, else taken only
// when it is the running user's own regular file of one name that no one else may open
// (CFileUtils::OpenOwnerOnlyAt). The descriptor, or -1 with `refusal` set (the file's fault) or
// empty (the system's reason in errno).
int OpenLockFile(int folder, std::string& refusal) {
  bool created = false;
  return CFileUtils::OpenOwnerOnlyAt(folder, kLockName, O_RDONLY, true, created, refusal);
}

int ReplacedLockFile(const Opened& opened, const std::string& refusal);

// The refused lock file at the name when a run may be holding it: the running user's own regular
// file that no one else may open, refused only for what was done to it since (a second name a
// user gave it, as a Mac user may of a file they cannot open). Replaced at once, it would let this
// run go beside the one holding it: its lock is taken first. -1 for any other file, which no run
// can hold (another user's, one others may open: its holder could hold off every run).
int HeldFileAt(int folder) {
  const int descriptor = ::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info;
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0)  // an ACL's mask is its group bits: none
    return descriptor;
  ::close(descriptor);
  return -1;
}

// The lock file of the folder, opened as OpenLockFile does; one that fails is never used. In a
// folder root trusts only root or an administrator put it there: it is replaced by a new one,
// once its lock is taken where a run may hold it (HeldFileAt: the file is then returned,
// `opened.replaceOnceHeld` saying why). In a folder another user may write, that user could plant
// it again after every replacement, so the folder is not held (the run goes on): such a program
// folder's tables are refused anyway, and the log there is root's own file, opened by the same
// rules. -1 when the folder is not held.
int LockFileOf(Opened& opened) {
  std::string refusal;
  const int descriptor = OpenLockFile(opened.folder, refusal);
  if (descriptor >= 0) return descriptor;
  const std::string error = std::strerror(errno);
  const std::string lock = LockNamed(opened);
  const std::string& untrusted = opened.untrusted;
  if (refusal.empty()) {
    Say("purgona: " + lock + " cannot be opened: " + error + "; no other run is held off from it\n");
    return -1;
  }
  if (!untrusted.empty()) {
    Say("purgona: " + lock + " " + refusal + ", and is not replaced in a folder that " + untrusted +
        "; no other run is held off from it\n");
    return -1;
  }
  const int held = HeldFileAt(opened.folder);
  if (held >= 0) {
    opened.replaceOnceHeld = refusal;
    return held;
  }
  return ReplacedLockFile(opened, refusal);
}

// A new lock file in place of the one refused for `refusal`, said; -1 (said) when it cannot be
// made.
int ReplacedLockFile(const Opened& opened, const std::string& refusal) {
  const std::string lock = LockNamed(opened);
  const int fresh = CFileUtils::ReplaceWithOwnerOnlyFile(opened.folder, kLockName);
  if (fresh < 0) {
    Say("purgona: " + lock + " " + refusal + ", and cannot be replaced: " + std::strerror(errno) +
        "; no other run is held off from it\n");
    return -1;
  }
  Say("purgona: " + lock + " " + refusal + "; replaced by a new one\n");
  return fresh;
}

// Whether the lock file's name still leads to the open file: one replaced meanwhile (by a run
// that found it refused) is held by no other run that comes later.
bool StillNamed(const Opened& opened) {
  struct stat held, named;
  return ::fstat(opened.lock, &held) == 0 &&
         ::fstatat(opened.folder, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

void CloseAll(std::vector<Opened>& folders, bool keepLocks, std::vector<int>& held,
              std::vector<std::pair<dev_t, ino_t>>& heldFolders) {
  for (const Opened& opened : folders) {
    ::close(opened.folder);
    if (opened.lock < 0) continue;
    if (keepLocks) {
      held.push_back(opened.lock);
      heldFolders.emplace_back(opened.device, opened.inode);
    } else {
      ::close(opened.lock);
    }
  }
  folders.clear();
}

// Takes the lock of the opened folder, waiting for another run's up to `deadline` (of a wait of
// `bound`), as Turn::Take says. True when held, or when the folder is not held (said); false
// with `why` set.
bool TakeLock(Opened& opened, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds bound,
              std::string& why) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
  bool said = false;
  for (;;) {
    if (opened.lock < 0) {
      opened.lock = LockFileOf(opened);
      if (opened.lock < 0) break;  // said; this folder is not held
    }
    int error = 0;
    if (::flock(opened.lock, LOCK_EX | LOCK_NB) == 0) {
      if (!opened.replaceOnceHeld.empty()) {
        // Held now, by no other run: it is replaced, unless a run replaced it meanwhile, and
        // the new file is taken as any other.
        const std::string refusal = opened.replaceOnceHeld;
        const bool named = StillNamed(opened);
        ::close(opened.lock);
        opened.replaceOnceHeld.clear();
        opened.lock = named ? ReplacedLockFile(opened, refusal) : -1;
        if (named && opened.lock < 0) break;  // said; this folder is not held
        continue;
      }
      if (StillNamed(opened)) break;
      // A file no later run finds: the one now at the name is taken instead. Only root or an
      // administrator replaces it in a folder root trusts (a run that found it refused); in
      // any other folder another user could replace it without end, and the folder is let go.
      ::close(opened.lock);
      opened.lock = -1;
      if (!opened.untrusted.empty()) {
        Say("purgona: " + LockNamed(opened) + " was replaced while it was taken, in a folder that " +
            opened.untrusted + "; no other run is held off from it\n");
        break;
      }
      if (std::chrono::steady_clock::now() < deadline) continue;
      error = ESTALE;
    } else {
      error = errno;
    }
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      why = error == EWOULDBLOCK ? "another run still holds " + Named(opened) + " after " + std::to_string(seconds) + " s"
            : error == ESTALE    ? Named(opened) + " cannot be held: its lock file was replaced again and again"
                                 : Named(opened) + " cannot be held: " + std::strerror(error);
      return false;
    }
    if (!said) {
      Say("purgona: another run holds " + Named(opened) + "; waiting up to " + std::to_string(seconds) + " s\n");
      said = true;
    }
    ::poll(nullptr, 0, kRetryMilliseconds);
  }
  return true;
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
  m_folders.clear();
}

bool Turn::Also(int folder, const Place& place, std::chrono::milliseconds bound, std::string& why) {
  struct stat info;
  if (::fstat(folder, &info) != 0) return true;  // as a folder that cannot be opened: not held
  for (const auto& held : m_folders)
    if (held.first == info.st_dev && held.second == info.st_ino) return true;
  const int descriptor = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return true;
  std::vector<Opened> folders = {{descriptor, info.st_dev, info.st_ino, &place, LockPathIn(place.folder),
                                   CFileUtils::TrustRefusal(descriptor, info), -1, std::string()}};
  const bool held = TakeLock(folders.front(), std::chrono::steady_clock::now() + bound, bound, why);
  CloseAll(folders, held, m_held, m_folders);
  return held;
}

bool Turn::Take(const std::vector<Place>& places, std::chrono::milliseconds bound, std::string& why) {
  Release();
  std::vector<Opened> folders;
  for (const Place& place : places) {
    // A folder that cannot be opened (another user's link on the way, say) is not held: the log
    // there is refused in turn, as ever, and nothing shares what no one can open.
    std::string at = place.folder;
    const int descriptor = OpenNearest(at);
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
    folders.push_back({descriptor, info.st_dev, info.st_ino, &place, LockPathIn(at),
                       CFileUtils::TrustRefusal(descriptor, info), -1, std::string()});
  }
  std::sort(folders.begin(), folders.end(), [](const Opened& a, const Opened& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (Opened& opened : folders) {
    if (!TakeLock(opened, deadline, bound, why)) {
      CloseAll(folders, false, m_held, m_folders);
      return false;
    }
  }
  CloseAll(folders, true, m_held, m_folders);
  return true;
}

}  // namespace runlock

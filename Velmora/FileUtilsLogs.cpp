// CFileUtils: the logs a program writes as root where other users can plant names: the folders
// walked taking no other user's link, the log opened or created owner-only, its writes counted.
#include "FileUtils.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "StringUtils.h"

namespace {

// The links one walk may take, loops included: a chain of root's own links is never this long.
const int kMaxLinks = 32;

void CloseKeepingErrno(int descriptor) {
  const int saved = errno;
  ::close(descriptor);
  errno = saved;
}

// Puts the components of `path` on `pending` so that the first is taken first (at the back).
void PushComponents(const std::string& path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Why an existing file at the log's name may not take the log, or empty when it may. The log
// must stay the caller's own regular file of one name: another user can leave a file of their
// own (which they may then read, or swap the content of), a link, a pipe or a second name of a
// root-only file in a folder they may write, where root writes its log.
std::string LogRefusal(const struct stat& st, bool privateMode) {
  if (S_ISLNK(st.st_mode)) return "is a link";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != ::geteuid()) return "belongs to uid " + std::to_string(st.st_uid);
  if (st.st_nlink != 1) return "has " + std::to_string(st.st_nlink) + " names (hard links)";
  if (privateMode && (st.st_mode & 077) != 0) return "may be read or written by group or others";
  return std::string();
}

// Copies to `target` the lines of `source` that begin within its bytes [from, end): from the
// first line start at or after `from` (the file's start, or the byte after a line feed). 0 or the
// errno value of the read or write that failed.
int CopyLinesFrom(int source, int target, unsigned long long from, unsigned long long end) {
  bool lineStart = from == 0;
  if (!lineStart) {
    char before = 0;
    const ssize_t got = ::pread(source, &before, 1, static_cast<off_t>(from - 1));
    if (got < 0) return errno;
    lineStart = got == 1 && before == '\n';
  }
  char chunk[65536];
  unsigned long long written = 0;
  for (unsigned long long at = from; at < end;) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(sizeof chunk, end - at));
    const ssize_t got = ::pread(source, chunk, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    at += static_cast<unsigned long long>(got);
    const char* data = chunk;
    size_t count = static_cast<size_t>(got);
    if (!lineStart) {
      // A line cut by the bound is no line of the copy; bytes without a line end (a sparse
      // file's) give none.
      const void* lineEnd = std::memchr(chunk, '\n', count);
      if (lineEnd == nullptr) continue;
      lineStart = true;
      const size_t skipped = static_cast<size_t>(static_cast<const char*>(lineEnd) - chunk) + 1;
      data += skipped;
      count -= skipped;
    }
    const int error = CFileUtils::WriteToLog(target, data, count, written);
    if (error != 0) return error;
  }
  return 0;
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT held in the calling thread while the object stands: a
// signal that ends the program comes only once the copy of the log is renamed or removed.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
  }
  ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t m_before;
};

// Replaces the log `name` of the open folder `folder`, judged as `judged`, by a new owner-only
// file made beside it (holding its content when `keepContent`, the lines that begin within its
// last `keptBytes` bytes) and renamed over the name. The new file's descriptor, appending when
// `keepContent`, or -1 with errno set and nothing changed. Making the old file 0600 would not
// do: a descriptor another user opened while it was readable stays good, and would show that
// user every line root writes from now on. The copy takes the bytes the file held when judged,
// no more: a file that grows meanwhile (another run writing it) cannot hold the copy without
// end, nor can a sparse or huge file at the name cost it more than `keptBytes`. A signal that
// would end the program waits until the copy is renamed or removed: a partial copy left beside
// the log would hold what root logged, under a name no run looks at again.
int ReplaceWithPrivateFile(int folder, const std::string& name, const struct stat& judged, bool keepContent,
                           unsigned long long keptBytes) {
  const EndingSignalsHeld held;
  std::string made;
  const int fresh = CFileUtils::CreateFileBeside(folder, name, made);
  if (fresh < 0) return -1;
  // 0600 whatever the umask took away: the caller must go on writing it.
  int error = ::fchmod(fresh, 0600) == 0 ? 0 : errno;
  // In a folder where another user may rename entries, the file at the name need not be the
  // log: the user may have moved there a file of root's whose lines the user wrote (another
  // program's log that recorded them), which the copy would make lines of this log. Its lines
  // are not kept; the user could have removed the log there anyway.
  if (error == 0 && keepContent && CFileUtils::OthersMayReplaceEntries(folder).empty()) {
    const int reader = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat now;
    if (reader < 0 || ::fstat(reader, &now) != 0)
      error = errno;
    else if (now.st_dev != judged.st_dev || now.st_ino != judged.st_ino)
      error = ESTALE;
    if (error == 0) {
      const unsigned long long size = static_cast<unsigned long long>(judged.st_size);
      error = CopyLinesFrom(reader, fresh, size > keptBytes ? size - keptBytes : 0, size);
    }
    if (reader >= 0) ::close(reader);
  }
  if (error == 0 && keepContent && ::fcntl(fresh, F_SETFL, ::fcntl(fresh, F_GETFL) | O_APPEND) != 0)
    error = errno;
  if (error == 0 && ::renameat(folder, made.c_str(), folder, name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder, made.c_str(), 0);
    ::close(fresh);
    errno = error;
    return -1;
  }
  return fresh;
}

// Opens `name` in the open folder `folder` as OpenOwnerOnlyLog describes; null with
// `log.error` (and `log.refusal` for a file refused) set otherwise.
FILE* OpenLogIn(int folder, const std::string& name, const CFileUtils::OwnerOnlyLogRules& rules,
                CFileUtils::OwnerOnlyLog& log) {
  const int flags = O_WRONLY | (rules.append ? O_APPEND : 0);
  bool created = false;
  struct stat opened;
  int descriptor = CFileUtils::OpenOwnerOnlyAt(folder, name.c_str(), flags, rules.privateMode, created,
                                               log.refusal, &opened);
  if (descriptor < 0) {
    log.error = errno;
    return nullptr;
  }
  if (!created) {
    // Whether a descriptor to this file was ever opened by another user cannot be known (it may
    // have been readable once, in a folder another user may write): the run's lines go to a new
    // file that no one else has opened.
    if (rules.writeAfresh) {
      const int replaced = ReplaceWithPrivateFile(folder, name, opened, rules.append, rules.keptBytes);
      const int error = errno;
      ::close(descriptor);
      if (replaced < 0) {
        log.error = error;
        if (error == ESTALE) log.refusal = "was replaced while it was opened";
        return nullptr;
      }
      descriptor = replaced;
    }
    // Emptied only once the file is known to be the caller's own.
    if ((!rules.append && ::ftruncate(descriptor, 0) != 0) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
      log.error = errno;
      ::close(descriptor);
      return nullptr;
    }
  }
  FILE* file = ::fdopen(descriptor, rules.append ? "a" : "w");
  if (file == nullptr) {
    log.error = errno;
    ::close(descriptor);
    // No log is written, so none is left behind (nor would the folder made for it be empty).
    if (created) ::unlinkat(folder, name.c_str(), 0);
  }
  return file;
}

}  // namespace

namespace {
// Whether no user but root and the caller can replace an entry of the folder: it is theirs, and
// no one else may write in it, or only under the sticky bit (which keeps an entry to its owner).
bool KeepsItsLinks(const struct stat& folder) {
  const bool ours = folder.st_uid == 0 || folder.st_uid == ::geteuid();
  return ours && ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder.st_mode & S_ISVTX) != 0);
}

// A folder a walk made: its parent, open, and its name there, so that a log that is not opened
// after all leaves nothing behind.
struct MadeFolder {
  int parent;
  std::string name;
  dev_t device;
  ino_t inode;
};

// Removes the folders a walk made, the innermost first, each only while it is still the empty
// folder made (rmdir removes nothing else), and closes their parents.
void RemoveMade(std::vector<MadeFolder>& made) {
  const int saved = errno;
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    struct stat now;
    if (::fstatat(it->parent, it->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
        now.st_dev == it->device && now.st_ino == it->inode)
      ::unlinkat(it->parent, it->name.c_str(), AT_REMOVEDIR);
    ::close(it->parent);
  }
  made.clear();
  errno = saved;
}

void KeepMade(std::vector<MadeFolder>& made) {
  for (const MadeFolder& folder : made) ::close(folder.parent);
  made.clear();
}

// OpenFolderOfTrustedLinks, also listing in `made` (when given) each folder it made.
int WalkTrustedLinks(const std::string& path, bool makeFolders, std::string* refusal,
                     std::vector<MadeFolder>* made);

}  // namespace

int CFileUtils::OpenFolderOfTrustedLinks(const std::string& path, bool makeFolders,
                                         std::string* refusal) {
  return WalkTrustedLinks(path, makeFolders, refusal, nullptr);
}

namespace {

int WalkTrustedLinks(const std::string& path, bool makeFolders, std::string* refusal,
                     std::vector<MadeFolder>* made) {
  const bool absolute = !path.empty() && path[0] == '/';
  int folder = ::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> pending;
  PushComponents(path, pending);
  // The path as walked so far, for the reason of a refusal.
  std::string walked = absolute ? "" : ".";
  int links = 0;
  bool justMade = false;  // the pending component was just made here
  while (folder >= 0 && !pending.empty()) {
    const std::string name = pending.back();
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // A folder made here (or by someone else meanwhile) is looked at again like any other:
      // what stands at the name decides, not the mkdir.
      if (errno == ENOENT && makeFolders && !justMade) {
        if (::mkdirat(folder, name.c_str(), 0755) == 0) {
          struct stat fresh;
          const int parent = made != nullptr ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
          if (parent >= 0 && ::fstatat(folder, name.c_str(), &fresh, AT_SYMLINK_NOFOLLOW) == 0)
            made->push_back(MadeFolder{parent, name, fresh.st_dev, fresh.st_ino});
          else if (parent >= 0)
            ::close(parent);
          justMade = true;
          continue;
        }
        if (errno == EEXIST) {
          justMade = true;
          continue;
        }
      }
      CloseKeepingErrno(folder);
      return -1;
    }
    justMade = false;
    const std::string shown = walked + "/" + name;
    if (S_ISLNK(info.st_mode)) {
      // Another user's link would let that user choose the folder root writes in (a root-only
      // folder, where root then makes folders and a log at the user's word).
      if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        if (refusal != nullptr)
          *refusal = "leads through " + shown + ", a link of uid " + std::to_string(info.st_uid);
        ::close(folder);
        errno = ELOOP;
        return -1;
      }
      // The owner is looked at before the target is read: in a folder another user may change,
      // that user could put a link of theirs at the name between the two steps (or a second
      // name of some link of root's). Such a folder's links are not followed at all.
      struct stat here;
      if (::fstat(folder, &here) != 0 || !KeepsItsLinks(here)) {
        if (refusal != nullptr) *refusal = "leads through " + shown + ", a link in a folder another user can change";
        ::close(folder);
        errno = ELOOP;
        return -1;
      }
      // Root's own or the caller's link: its target is walked by the same rule instead of
      // being left to the system, which would follow any link inside it.
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(folder, name.c_str(), target, sizeof target);
      if (++links > kMaxLinks || length <= 0 || length == static_cast<ssize_t>(sizeof target)) {
        const int failure = length < 0 ? errno : ELOOP;
        ::close(folder);
        errno = failure;
        return -1;
      }
      pending.pop_back();
      const std::string resolved(target, static_cast<size_t>(length));
      if (resolved[0] == '/') {
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        CloseKeepingErrno(folder);
        folder = root;
        walked.clear();
      }
      PushComponents(resolved, pending);
      continue;
    }
    const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CloseKeepingErrno(folder);
    folder = next;
    walked = shown;
    pending.pop_back();
  }
  return folder;
}

}  // namespace

CFileUtils::OwnerOnlyLog CFileUtils::OpenOwnerOnlyLog(const std::string& path,
                                                      const OwnerOnlyLogRules& rules) {
  OwnerOnlyLog log;
  // The name is the text after the last "/": a name holding a "/" is walked like the folders,
  // never opened through a path.
  const std::string::size_type slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A folder's path is judged before a folder is made for it: it can never be a log (and the
  // system's reason for the empty name, "No such file or directory", would send the reader
  // looking for a file the path never named).
  if (name.empty()) {
    log.error = EISDIR;
    log.refusal = "names no file";
    return log;
  }
  const std::string folderPath =
      slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  // What the walk makes and what it finds further on can only be told by walking (another
  // user's link past a "..", a file where a folder would be): a walk or an open that fails
  // removes what it made.
  std::vector<MadeFolder> made;
  const int folder = WalkTrustedLinks(folderPath, rules.makeFolders, &log.refusal, &made);
  if (folder < 0) {
    log.error = errno;
    log.beforeFolder = true;
    RemoveMade(made);
    return log;
  }
  if (rules.inFolder && !rules.inFolder(folder)) {
    log.refusal = "was not opened: its folder is not held";
    log.error = EWOULDBLOCK;
  } else {
    log.file = OpenLogIn(folder, name, rules, log);
  }
  ::close(folder);
  if (log.file == nullptr)
    RemoveMade(made);
  else
    KeepMade(made);
  return log;
}

std::string CFileUtils::OwnerOnlyRefusal(const struct stat& status, bool privateMode) {
  return LogRefusal(status, privateMode);
}

int CFileUtils::OpenOwnerOnlyAt(int folder, const char* name, int flags, bool privateMode, bool& created,
                                std::string& refusal, struct stat* found) {
  refusal.clear();
  flags |= O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  const int made = ::openat(folder, name, flags | O_CREAT | O_EXCL, 0600);
  created = made >= 0;
  if (made >= 0 || errno != EEXIST) return made;
  struct stat named;
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  refusal = LogRefusal(named, privateMode);
  if (!refusal.empty()) {
    errno = S_ISLNK(named.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  // Non-blocking: a pipe swapped in after the look never holds the open.
  const int descriptor = ::openat(folder, name, flags | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ELOOP || errno == ENXIO) refusal = "was replaced while it was opened";
    return -1;
  }
  struct stat opened;
  if (::fstat(descriptor, &opened) != 0) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
  }
  refusal = LogRefusal(opened, privateMode);
  if (refusal.empty() && (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino))
    refusal = "was replaced while it was opened";
  if (!refusal.empty()) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  if (found != nullptr) *found = opened;
  return descriptor;
}

int CFileUtils::ReplaceWithOwnerOnlyFile(int folder, const std::string& name) {
  const struct stat nothingKept = {};
  return ReplaceWithPrivateFile(folder, name, nothingKept, false, 0);
}

int CFileUtils::WriteToLog(int descriptor, const char* data, size_t count, unsigned long long& written) {
  while (count > 0) {
    const ssize_t n = ::write(descriptor, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    written += static_cast<unsigned long long>(n);
    data += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

std::string CFileUtils::LogWriteFailure(const std::string& path, unsigned long long written, int error) {
  return "the log " + CStringUtils::Escaped(path) + " could not be written after " + std::to_string(written) +
         " bytes: " + std::strerror(error);
}

std::string CFileUtils::OwnerOnlyLog::Why(const std::string& path) const {
  if (!refusal.empty()) return refusal;
  const std::string reason = std::strerror(error);
  if (!beforeFolder) return "cannot be opened: " + reason;
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0                ? std::string("/")
                                                         : path.substr(0, slash);
  return "cannot be opened: its folder " + folder + ": " + reason;
}

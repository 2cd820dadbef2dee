// CFileUtils: opening, reading and replacing files that other users control, by descriptors.
#include "FileUtils.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Closes a descriptor and keeps errno as the failure before it left it.
void CloseKeepingErrno(int descriptor) {
  const int saved = errno;
  ::close(descriptor);
  errno = saved;
}

// Writes all `count` bytes; 0 or an errno value.
int WriteAll(int descriptor, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(descriptor, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

// The descriptor OpenRegularFile opened, kept when it is a regular file (made blocking, its status
// in `info`), else closed: -1 with errno.
int KeptIfRegular(int descriptor, struct stat* info) {
  if (descriptor < 0) return -1;
  struct stat st;
  if (::fstat(descriptor, &st) != 0) {
    CloseKeepingErrno(descriptor);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  // Reads and writes of a regular file never wait; blocking again keeps stdio's view simple.
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  if (info != nullptr) *info = st;
  return descriptor;
}

int RegularFileFlags(int accessFlags, LinkPolicy links) {
  int flags = (accessFlags & O_ACCMODE) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links != LinkPolicy::FollowLast) flags |= O_NOFOLLOW;
  return flags;
}

}  // namespace

int CFileUtils::OpenRegularFile(const std::string& path, int accessFlags, LinkPolicy links,
                                struct stat* info) {
  return KeptIfRegular(::open(path.c_str(), RegularFileFlags(accessFlags, links)), info);
}

int CFileUtils::OpenRegularFileOnItsFileSystem(const std::string& path, int accessFlags, LinkPolicy links,
                                               struct stat* info) {
  return KeptIfRegular(OpenAtOnItsFileSystem(AT_FDCWD, path, RegularFileFlags(accessFlags, links)), info);
}

int CFileUtils::StatAtOnItsFileSystem(int folder, const std::string& name, struct stat& status) {
  const int at = OpenAtOnItsFileSystem(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (at < 0) return errno;
  const int error = ::fstat(at, &status) == 0 ? 0 : errno;
  ::close(at);
  return error;
}

bool CFileUtils::LinkAt(int folder, const std::string& name) {
  struct stat st;
  return StatAtOnItsFileSystem(folder, name, st) == 0 && S_ISLNK(st.st_mode);
}

int CFileUtils::OpenAtOnItsFileSystem(int folder, const std::string& name, int flags) {
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<unsigned long long>(flags);
  how.resolve = RESOLVE_NO_XDEV;
  const long opened = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
  if (opened < 0 && errno == ENOSYS) return ::openat(folder, name.c_str(), flags);
  return opened < 0 ? -1 : static_cast<int>(opened);
}

namespace {

// Reads the open file into `content` until its end or until it holds one byte more than `limit`
// (which tells a file of exactly `limit` bytes from a longer one), then closes it. 0 or errno.
int ReadAtMost(int descriptor, unsigned long long limit, std::string& content) {
  char chunk[65536];
  int result = 0;
  while (content.size() <= limit) {
    const size_t wanted =
        static_cast<size_t>(std::min<unsigned long long>(sizeof chunk, limit + 1 - content.size()));
    const ssize_t n = ::read(descriptor, chunk, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = errno;
    if (n <= 0) break;
    content.append(chunk, static_cast<size_t>(n));
  }
  ::close(descriptor);
  return result;
}

// Reads the whole open regular file of `size` bytes into `bytes` and closes it.
int ReadWholeFile(int descriptor, off_t size, std::string& bytes, unsigned long long maxSize) {
  if (static_cast<unsigned long long>(size) > maxSize) {
    ::close(descriptor);
    return EFBIG;
  }
  std::string content;
  content.reserve(static_cast<size_t>(size));
  const int result = ReadAtMost(descriptor, maxSize, content);
  if (result != 0) return result;
  // A file that grows while it is read stops at the cap too.
  if (content.size() > maxSize) return EFBIG;
  bytes.swap(content);
  return 0;
}

}  // namespace

int CFileUtils::ReadRegularFile(const std::string& path, LinkPolicy links, std::string& bytes,
                                unsigned long long maxSize) {
  struct stat st;
  const int descriptor = OpenRegularFile(path, O_RDONLY, links, &st);
  if (descriptor < 0) return errno;
  return ReadWholeFile(descriptor, st.st_size, bytes, maxSize);
}

int CFileUtils::ReadOpenFile(int descriptor, const struct stat& status, std::string& bytes,
                             unsigned long long maxSize) {
  return ReadWholeFile(descriptor, status.st_size, bytes, maxSize);
}

int CFileUtils::ReadRegularFileStart(const std::string& path, LinkPolicy links,
                                     std::string& bytes, unsigned long long count,
                                     bool& complete) {
  const int descriptor = OpenRegularFile(path, O_RDONLY, links);
  if (descriptor < 0) return errno;
  std::string content;
  const int result = ReadAtMost(descriptor, count, content);
  if (result != 0) return result;
  complete = content.size() <= count;
  if (!complete) content.resize(static_cast<size_t>(count));
  bytes.swap(content);
  return 0;
}

int CFileUtils::ReadRegularFileAt(int folder, const std::string& name, std::string& bytes,
                                  struct stat* info, unsigned long long maxSize) {
  // Non-blocking, so that a pipe planted at the name cannot hold the call before fstat.
  const int descriptor =
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return errno;
  struct stat st;
  if (::fstat(descriptor, &st) != 0) {
    const int result = errno;
    ::close(descriptor);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(descriptor);
    return EINVAL;
  }
  if (info != nullptr) *info = st;
  return ReadWholeFile(descriptor, st.st_size, bytes, maxSize);
}

const char* const CFileUtils::kNotAPropertyList = "is not a property list";
const char* const CFileUtils::kMountedThere = "a file system is mounted there: not asked";

std::string CFileUtils::ReadFailure(int error, int folder, const std::string& name, LinkPolicy links,
                                    unsigned long long maxSize) {
  // Asking what stands there would ask the file system mounted there. A link whose target lies
  // on another file system is refused the same way, and named as a link.
  if (error == EXDEV) return LinkAt(folder, name) ? "is a link to another file system" : kMountedThere;
  if (error == ELOOP && links != LinkPolicy::FollowLast) return "is a link";
  if (error == EFBIG) return "is larger than " + std::to_string(maxSize) + " bytes";
  // Whatever the open said (a socket gives ENXIO, a pipe or folder EINVAL), what stands there
  // is named by its kind.
  struct stat st;
  const int follow = links == LinkPolicy::FollowLast ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(folder, name.c_str(), &st, follow) == 0) {
    if (S_ISLNK(st.st_mode)) return "is a link";
    const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISDIR(st.st_mode)  ? "a folder"
                                              : nullptr;
    if (kind != nullptr) return std::string("is ") + kind + ", not a regular file";
  }
  return std::string("cannot be read: ") + std::strerror(error);
}

int CFileUtils::OpenFolderWithoutLinks(const std::string& path) {
  if (path.empty() || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string::size_type start = 0;
  while (folder >= 0 && start < path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      ::close(folder);
      errno = EINVAL;
      return -1;
    }
    const int next =
        ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CloseKeepingErrno(folder);
    folder = next;
  }
  return folder;
}

int CFileUtils::CreateUniqueFile(int folder, const std::string& head, size_t letters, std::string& madeName) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = head;
    uint64_t bits = generator();
    for (size_t i = 0; i < letters; ++i, bits /= 36) candidate += kDigits[bits % 36];
    const int descriptor = ::openat(folder, candidate.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      madeName = candidate;
      return descriptor;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int CFileUtils::CreateFileBeside(int folder, const std::string& name, std::string& madeName) {
  // The name is shortened so that the made name still fits the file system's limit.
  return CreateUniqueFile(folder, "." + name.substr(0, 200) + ".", 10, madeName);
}

bool CFileUtils::SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  return !name.empty() && name != "." && name != "..";
}

int CFileUtils::ReplaceFileFrom(int folder, const std::string& name, int source,
                                const struct stat& keep) {
  CFileReplacement replacement;
  int result = replacement.Begin(folder, name, keep);
  if (result != 0) return result;
  result = CopyFromStart(source, replacement.Descriptor());
  return result == 0 ? replacement.Commit() : result;
}

int CFileUtils::CopyFromStart(int source, int target, unsigned long long limit) {
  if (::lseek(source, 0, SEEK_SET) != 0) return errno;
  char chunk[65536];
  while (limit > 0) {
    const size_t want = limit < sizeof(chunk) ? static_cast<size_t>(limit) : sizeof(chunk);
    const ssize_t n = ::read(source, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    const int result = WriteAll(target, chunk, static_cast<size_t>(n));
    if (result != 0) return result;
    limit -= static_cast<unsigned long long>(n);
  }
  return 0;
}

int CFileUtils::ReplaceFile(const std::string& path, const void* data, size_t size) {
  CFileReplacement replacement;
  int result = replacement.Begin(path);
  if (result == 0)
    result = WriteAll(replacement.Descriptor(), static_cast<const char*>(data), size);
  return result == 0 ? replacement.Commit() : result;
}

CFileReplacement::~CFileReplacement() { Abort(); }

int CFileReplacement::Begin(const std::string& path) {
  Abort();
  std::string folderPath, name;
  if (!CFileUtils::SplitPath(path, folderPath, name)) return EINVAL;
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;

  struct stat keep;
  int result = 0;
  if (::fstatat(folder, name.c_str(), &keep, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(keep.st_mode)) result = ELOOP;
    else if (!S_ISREG(keep.st_mode)) result = EINVAL;
  } else if (errno == ENOENT) {
    keep = {};
    keep.st_uid = ::geteuid();
    keep.st_gid = ::getegid();
    keep.st_mode = S_IFREG | 0644;
  } else {
    result = errno;
  }
  if (result == 0) result = Begin(folder, name, keep);
  if (result != 0) {
    ::close(folder);
    return result;
  }
  m_ownsFolder = true;
  return 0;
}

int CFileReplacement::Begin(int folder, const std::string& name, const struct stat& keep,
                            EntryAtName atName) {
  Abort();
  struct stat current;
  if (atName == EntryAtName::RefuseLink &&
      ::fstatat(folder, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(current.st_mode)) {
    return ELOOP;
  }
  m_descriptor = CFileUtils::CreateFileBeside(folder, name, m_tempName);
  if (m_descriptor < 0) return errno;
  m_folder = folder;
  m_ownsFolder = false;
  m_name = name;
  m_atName = atName;
  m_uid = keep.st_uid;
  m_gid = keep.st_gid;
  m_mode = keep.st_mode & 07777;
  return 0;
}

int CFileReplacement::Commit() {
  if (m_descriptor < 0) return EBADF;
  int result = 0;
  // The owner first: a change of owner clears the set-id bits that the mode then restores.
  if ((m_uid != ::geteuid() || m_gid != ::getegid()) &&
      ::fchown(m_descriptor, m_uid, m_gid) != 0) {
    result = errno;
  }
  if (result == 0 && ::fchmod(m_descriptor, m_mode) != 0) result = errno;
  if (result == 0 && ::fsync(m_descriptor) != 0) result = errno;
  if (::close(m_descriptor) != 0 && result == 0) result = errno;
  m_descriptor = -1;

  // A link planted at the name meanwhile is refused too (the rename would replace only the
  // link, but the caller asked for the file).
  struct stat current;
  if (result == 0 && m_atName == EntryAtName::RefuseLink &&
      ::fstatat(m_folder, m_name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(current.st_mode)) {
    result = ELOOP;
  }
  if (result == 0 && ::renameat(m_folder, m_tempName.c_str(), m_folder, m_name.c_str()) != 0) {
    result = errno;
  }
  if (result == 0) m_tempName.clear();
  Abort();
  return result;
}

int CFileReplacement::Write(const void* data, size_t size) {
  if (m_descriptor < 0) return EBADF;
  return WriteAll(m_descriptor, static_cast<const char*>(data), size);
}

void CFileReplacement::Abort() {
  if (m_descriptor >= 0) ::close(m_descriptor);
  if (m_folder >= 0 && !m_tempName.empty()) ::unlinkat(m_folder, m_tempName.c_str(), 0);
  if (m_folder >= 0 && m_ownsFolder) ::close(m_folder);
  m_descriptor = -1;
  m_folder = -1;
  m_ownsFolder = false;
  m_tempName.clear();
  m_name.clear();
  m_atName = EntryAtName::RefuseLink;
}

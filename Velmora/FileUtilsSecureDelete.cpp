// CFileUtils: secure deletion and folder removal.
#include "FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ErrorInfo.h"
#include "FileUtilsEntries.h"
#include "LogUtils.h"
#include "Property.h"
#include "StringUtils.h"

namespace {

// Size of the overwrite buffer; every pass rewrites the file in blocks of this size.
const int32_t kPassBufferSize = 512;
// Passes of the seven-pass mode.
const int kSevenPasses = 7;

std::string Narrow(const std::wstring& path) { return CStringUtils::WStringToString(path); }

// One pass of the Gutmann sequence: a pattern of one or three bytes, or random bytes.
struct GutmannPass {
  unsigned char pattern[3];
  signed char length;  // 0 for a random pass
};

const GutmannPass kGutmannPasses[35] = {
    {{0, 0, 0}, 0},          {{0, 0, 0}, 0},          {{0, 0, 0}, 0},
    {{0, 0, 0}, 0},          {{0x55, 0, 0}, 1},       {{0xAA, 0, 0}, 1},
    {{0x92, 0x49, 0x24}, 3}, {{0x49, 0x24, 0x92}, 3}, {{0x24, 0x92, 0x49}, 3},
    {{0x00, 0, 0}, 1},       {{0x11, 0, 0}, 1},       {{0x22, 0, 0}, 1},
    {{0x33, 0, 0}, 1},       {{0x44, 0, 0}, 1},       {{0x55, 0, 0}, 1},
    {{0x66, 0, 0}, 1},       {{0x77, 0, 0}, 1},       {{0x88, 0, 0}, 1},
    {{0x99, 0, 0}, 1},       {{0xAA, 0, 0}, 1},       {{0xBB, 0, 0}, 1},
    {{0xCC, 0, 0}, 1},       {{0xDD, 0, 0}, 1},       {{0xEE, 0, 0}, 1},
    {{0xFF, 0, 0}, 1},       {{0x92, 0x49, 0x24}, 3}, {{0x49, 0x24, 0x92}, 3},
    {{0x24, 0x92, 0x49}, 3}, {{0x6D, 0xB6, 0xDB}, 3}, {{0xB6, 0xDB, 0x6D}, 3},
    {{0xDB, 0x6D, 0xB6}, 3}, {{0, 0, 0}, 0},          {{0, 0, 0}, 0},
    {{0, 0, 0}, 0},          {{0, 0, 0}, 0},
};

// Writes `count` bytes in one call; false when the write fails or is short.
bool WriteExactly(int descriptor, const char* data, size_t count) {
  const ssize_t written = ::write(descriptor, data, count);
  return written >= 0 && static_cast<size_t>(written) == count;
}

// Opens the folder at `path` (trailing slashes dropped, the name opened in `top`) without
// following a link. The descriptor, or -1 with `error` set and `isLink` telling whether a link
// stands at the name.
int OpenFolderNoFollow(const std::wstring& path, std::string& top, int& error, bool& isLink) {
  isLink = false;
  if (!fileutils::RemovalPath(path, top)) {
    error = EINVAL;  // never "not found": the tree is there for all the caller knows
    return -1;
  }
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  const int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  error = folder < 0 ? errno : 0;
  struct stat st;
  isLink = folder < 0 && (error == ELOOP || error == ENOTDIR) &&
           ::lstat(top.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  return folder;
}

// Result of an unlink of a file, as DeleteFile gives it (a missing file counts as removed).
int32_t FileRemovalResult(int rc, int error) {
  if (rc == 0 || error == ENOENT) return PRC_OK;
  return error == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_IO_ERROR;
}

// True when the path names the root folder, however it is written.
bool IsRootFolder(const std::wstring& path) {
  if (path == L"/") return true;
  char resolved[PATH_MAX];
  if (::realpath(Narrow(path).c_str(), resolved) == nullptr) return false;
  return std::string(resolved) == "/";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the open file may be overwritten before its name `name` in the open folder is
// removed: a regular file with that one name and no other, and the name standing for it now.
// A second name (a hard link a user made to root's or another user's file in a folder of
// theirs) would keep the file alive after the removal, and the overwrite would destroy a file
// that was never asked for. Otherwise the log says why the file is only unlinked.
bool MayOverwrite(int folder, const std::string& name, int descriptor, const std::string& shown) {
  struct stat opened, named;
  const char* why = nullptr;
  if (folder < 0) {
    why = "its folder could not be opened";
  } else if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    why = "it is not a regular file";
  } else if (opened.st_nlink != 1) {
    why = "the file has another name (a hard link)";
  } else if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
             !SameFile(named, opened)) {
    why = "another file stands at its name now";
  }
  if (why == nullptr) return true;
  CLogUtils::getInstance()->Log(L"Secure deletion of %ls: not overwritten, only unlinked: %s", 2,
                                CStringUtils::Escaped(CStringUtils::StringToWString(shown)).c_str(),
                                why);
  return false;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One entry of a folder as the walk saw it (the entry itself, never a link's target).
struct TreeEntry {
  std::string name;
  struct stat st;
  std::vector<TreeEntry> children;  // for a folder
};

// The names of the entries of the open folder, "." and ".." left out. 0 or an errno value.
int ReadNames(int folder, std::vector<std::string>& names) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    ::close(copy);
    return error;
  }
  ::rewinddir(dir);
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (!IsDotOrDotDot(entry->d_name)) names.push_back(entry->d_name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error;
}

// Opens the subfolder `name` of the open folder, never through a link, and only when it is
// still the folder `expected` that was looked at. -1 with errno set otherwise.
int OpenSubfolder(int folder, const std::string& name, const struct stat& expected) {
  const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return -1;
  struct stat st;
  if (::fstat(sub, &st) != 0 || !SameFile(st, expected)) {
    ::close(sub);
    errno = ESTALE;
    return -1;
  }
  return sub;
}

// Reads the tree below the open folder into `entries`, by descriptors: every subfolder is
// entered relative to its parent, never through a link. 0, or the code of the first folder
// that could not be read (-32 for EACCES, -1 otherwise).
int32_t ReadTree(int folder, std::vector<TreeEntry>& entries, int depth) {
  if (depth > fileutils::kMaxTreeDepth) return PRC_ERR_GENERAL;
  std::vector<std::string> names;
  const int error = ReadNames(folder, names);
  if (error != 0) return error == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
  for (const std::string& name : names) {
    TreeEntry entry;
    entry.name = name;
    if (::fstatat(folder, name.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      return errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
    }
    if (S_ISDIR(entry.st.st_mode)) {
      const int sub = OpenSubfolder(folder, name, entry.st);
      if (sub < 0) return errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
      const int32_t rc = ReadTree(sub, entry.children, depth + 1);
      ::close(sub);
      if (rc != PRC_OK) return rc;
    }
    entries.push_back(std::move(entry));
  }
  return PRC_OK;
}

// Secure deletion of one entry of a tree, relative to its open folder, by what stands at the
// name now. A link is removed itself. Regular files selected by the mask are overwritten
// through a descriptor that is checked to be the file looked at (and only when that is its one
// name, see MayOverwrite), then removed; other selected
// kinds (pipes, devices, sockets) hold no content of their own and are removed unopened.
// Folders are left to the folder step. 0, or a negative code.
int32_t DeleteTreeEntry(int folder, const std::string& name, const std::string& shown, int32_t mode,
                        int32_t typeMask) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? PRC_OK : PRC_ERR_GENERAL;
  }
  if (S_ISLNK(st.st_mode)) {
    return ::unlinkat(folder, name.c_str(), 0) == 0 ? PRC_OK : fileutils::PathCallFailure(errno);
  }
  if (S_ISDIR(st.st_mode)) return PRC_OK;
  if (typeMask != 0 && (fileutils::CodeOfMode(st.st_mode) & typeMask) == 0) return PRC_OK;
  if (mode == 0 || !S_ISREG(st.st_mode)) {
    return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT ? PRC_OK
                                                                        : PRC_ERR_GENERAL;
  }

  const int descriptor =
      ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    if (errno == ENOENT) return PRC_OK;
    // Replaced by a link since it was looked at: remove the link, never what it points to.
    if (errno == ELOOP) {
      return ::unlinkat(folder, name.c_str(), 0) == 0 ? PRC_OK : fileutils::PathCallFailure(errno);
    }
    return PRC_ERR_GENERAL;
  }
  struct stat opened;
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, st)) {
    ::close(descriptor);
    return PRC_ERR_GENERAL;
  }
  int32_t result = PRC_OK;
  if (MayOverwrite(folder, name, descriptor, shown)) {
    result = CFileUtils::OverwriteByMode(descriptor, mode);
  }
  ::close(descriptor);
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) result = PRC_ERR_GENERAL;
  return result < 0 ? PRC_ERR_GENERAL : PRC_OK;
}

// Deletes the entries of one folder level that the tree read found, then its subfolders
// (entered again by descriptor and only when each is still the folder that was read), then
// removes the emptied subfolders. A failure is kept in `result` and the walk goes on.
void DeleteTreeLevel(int folder, const std::string& path, const std::vector<TreeEntry>& entries,
                     int32_t mode, int32_t typeMask, int32_t& result) {
  for (const TreeEntry& entry : entries) {
    if (S_ISDIR(entry.st.st_mode)) continue;
    const int32_t rc = DeleteTreeEntry(folder, entry.name, path + "/" + entry.name, mode, typeMask);
    if (rc < 0) result = PELUX_FUNNEL(rc);
  }
  for (const TreeEntry& entry : entries) {
    if (!S_ISDIR(entry.st.st_mode)) continue;
    const std::string subPath = path + "/" + entry.name;
    CFileUtils::BeforeDescent(subPath);
    const int sub = OpenSubfolder(folder, entry.name, entry.st);
    if (sub < 0) {
      // Gone, or no longer the folder that was read (a link put in its place): not entered.
      if (errno != ENOENT) result = PELUX_FUNNEL(PRC_ERR_GENERAL);
      continue;
    }
    DeleteTreeLevel(sub, subPath, entry.children, mode, typeMask, result);
    ::close(sub);
    if (::unlinkat(folder, entry.name.c_str(), AT_REMOVEDIR) != 0) {
      result = PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }
}

// Removes everything below the open folder without overwriting, by descriptors; stops at the
// first entry it cannot remove. 0 or the failure's code.
int32_t DeleteFolderContents(int folder, const std::string& path, int depth) {
  if (depth > fileutils::kMaxTreeDepth) return PRC_ERR_GENERAL;
  std::vector<std::string> names;
  if (ReadNames(folder, names) != 0) return PRC_ERR_GENERAL;
  for (const std::string& name : names) {
    // A name with no wide form cannot be reported or named again by the caller: stop there.
    if (CStringUtils::StringToWString(name).empty()) return PRC_ERR_GENERAL;
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
    }
    if (!S_ISDIR(st.st_mode)) {
      // A link (to a folder too) is removed itself.
      const int rc = ::unlinkat(folder, name.c_str(), 0);
      const int32_t result = FileRemovalResult(rc, errno);
      if (result < 0) return PELUX_FUNNEL(result);
      continue;
    }
    const std::string subPath = path + "/" + name;
    CFileUtils::BeforeDescent(subPath);
    const int sub = OpenSubfolder(folder, name, st);
    if (sub < 0) return errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
    const int32_t rc = DeleteFolderContents(sub, subPath, depth + 1);
    ::close(sub);
    if (rc < 0) return rc;
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) {
      return PELUX_FUNNEL(fileutils::PathCallFailure(errno));
    }
  }
  return PRC_OK;
}

// The hook the walks call just before they enter a subfolder they listed.
std::atomic<void (*)(const std::string&)> gBeforeDescent{nullptr};

}  // namespace

void CFileUtils::SetBeforeDescentHook(void (*hook)(const std::string& folder)) {
  gBeforeDescent.store(hook);
}

void CFileUtils::BeforeDescent(const std::string& folder) {
  if (void (*hook)(const std::string&) = gBeforeDescent.load()) hook(folder);
}

int32_t CFileUtils::OverwriteByMode(int descriptor, int32_t mode) {
  int32_t result = PRC_OK;
  switch (mode) {
    case 1:
      return PELUX_FUNNEL(WriteOnePassToFile(descriptor, kPassBufferSize, nullptr, 0, true));
    case 2:
      for (int pass = 0; pass < kSevenPasses && result == PRC_OK; ++pass) {
        result = WriteOnePassToFile(descriptor, kPassBufferSize, nullptr, 0, true);
      }
      return PELUX_FUNNEL(result);
    case 3:
      return PELUX_FUNNEL(GutmannMethod(descriptor, kPassBufferSize));
    default:
      return PRC_OK;
  }
}

int32_t CFileUtils::SecureDelete(const std::wstring& path, int32_t mode) {
  if (mode == 0) return PELUX_FUNNEL(DeleteFile(path));
  std::string narrow;
  if (!fileutils::RemovalPath(path, narrow)) return PRC_ERR_INVALIDARGS;

  // The name itself is looked at: a link is removed, never followed to its target.
  struct stat before;
  if (::lstat(narrow.c_str(), &before) != 0) {
    if (errno == ENOENT) return PRC_OK;
    if (errno == EACCES) return PRC_ERR_ACCESSDENIED;
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (S_ISLNK(before.st_mode)) return PELUX_FUNNEL(DeleteFile(path));
  // Devices, pipes, sockets and folders hold no content of their own to overwrite: refused,
  // and left where they are.
  if (!S_ISREG(before.st_mode)) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // No creation, no truncation: the length stays as it is. Non-blocking and without following
  // a link, in case something else was put at the name since it was looked at.
  const int descriptor =
      ::open(narrow.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    if (errno == ENOENT) return PRC_OK;
    if (errno == EACCES) return PRC_ERR_ACCESSDENIED;
    if (errno == ELOOP) return PELUX_FUNNEL(DeleteFile(path));
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  struct stat opened;
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      !SameFile(opened, before)) {
    ::close(descriptor);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  int32_t result = PRC_OK;
  if (mode >= 1 && mode <= 3) {
    // The name is judged through its folder's descriptor, as the tree walk does.
    std::string folderPath, name;
    SplitPath(narrow, folderPath, name);  // an empty name is never the file: not overwritten
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (MayOverwrite(folder, name, descriptor, narrow)) result = OverwriteByMode(descriptor, mode);
    if (folder >= 0) ::close(folder);
    ::close(descriptor);
    // A file that was overwritten but could not be removed is no success.
    const int32_t removed = DeleteFile(path);
    if (result == PRC_OK) result = removed;
  } else {
    // A mode that does not overwrite: the removal's result.
    result = DeleteFile(path);
    ::close(descriptor);
  }
  return PELUX_FUNNEL(result);
}

int32_t CFileUtils::WriteOnePassToFile(int descriptor, int32_t bufferSize,
                                       const unsigned char* pattern, signed char patternLength,
                                       bool random) {
  if (bufferSize <= 0 || (!random && (pattern == nullptr || patternLength <= 0))) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (::lseek(descriptor, 0, SEEK_SET) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  unsigned long long size = 0;
  if (GetFileSize(descriptor, size) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(bufferSize)]);
  if (!buffer) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (random) {
    PrepareRandomBuffer(buffer.get(), bufferSize);
  } else {
    PreparePatternBuffer(buffer.get(), bufferSize, pattern, patternLength);
  }

  const unsigned long long block = static_cast<unsigned long long>(bufferSize);
  unsigned long long remaining = size;
  while (remaining >= block) {
    if (!WriteExactly(descriptor, buffer.get(), static_cast<size_t>(block))) {
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    remaining -= block;
  }
  if (remaining > 0 && !WriteExactly(descriptor, buffer.get(), static_cast<size_t>(remaining))) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  if (::fsync(descriptor) != 0) {
    return PELUX_FUNNEL(errno == EIO ? PRC_ERR_IO_ERROR : PRC_ERR_GENERAL);
  }
  return PRC_OK;
}

int32_t CFileUtils::GutmannMethod(int descriptor, int32_t bufferSize) {
  // A failing pass leaves the file partly overwritten; the next pass starts again at offset 0,
  // and the first failure is the result.
  int32_t result = PRC_OK;
  for (const GutmannPass& pass : kGutmannPasses) {
    const int32_t rc =
        pass.length == 0 ? WriteOnePassToFile(descriptor, bufferSize, nullptr, 0, true)
                         : WriteOnePassToFile(descriptor, bufferSize, pass.pattern, pass.length,
                                              false);
    if (rc < 0 && result == PRC_OK) result = rc;
  }
  return result;
}

void CFileUtils::PrepareRandomBuffer(char* buffer, int32_t size) {
  if (buffer == nullptr) return;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(std::rand() & 0xFF);
}

void CFileUtils::PreparePatternBuffer(char* buffer, int32_t size, const unsigned char* pattern,
                                      signed char patternLength) {
  if (buffer == nullptr || pattern == nullptr || patternLength <= 0) return;
  for (int32_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(pattern[i % patternLength]);
}

int32_t CFileUtils::SecureTreeDelete(std::wstring& path, int32_t mode, bool followLinks,
                                     int32_t typeMask) {
  if (IsRootFolder(path)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Links are never walked through, overwritten through or taken for their targets, whatever
  // `followLinks` says: every link is removed itself.
  (void)followLinks;

  std::string top;
  int error = 0;
  bool isLink = false;
  const int folder = OpenFolderNoFollow(path, top, error, isLink);
  if (folder < 0) {
    // A link given as the tree is removed itself; its target is never emptied.
    if (isLink) return PELUX_FUNNEL(POSIX_DeleteLink(CStringUtils::StringToWString(top)));
    switch (error) {
      // A missing tree (or a path that is no folder) counts as deleted.
      case ELOOP:
      case ENAMETOOLONG:
      case ENOENT:
      case ENOTDIR: return PRC_OK;
      case EACCES: return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
      default: return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }

  // The whole tree is read first, so that an unreadable part is reported before anything
  // changes.
  std::vector<TreeEntry> entries;
  const int32_t rc = ReadTree(folder, entries, 0);
  if (rc != PRC_OK) {
    ::close(folder);
    return PELUX_FUNNEL(rc);
  }
  if (!path.empty() && path.back() == L'/') path.erase(path.size() - 1);

  // From here on a failure is kept: a later success never hides it.
  int32_t result = PRC_OK;
  DeleteTreeLevel(folder, top, entries, mode, typeMask, result);
  ::close(folder);
  return PELUX_FUNNEL(result);
}

int32_t CFileUtils::DeleteFolder(const std::wstring& path) {
  std::wstring folderPath = path;
  CStringUtils::EnsurePathFormat(folderPath);
  std::string top;
  int error = 0;
  bool isLink = false;
  const int folder = OpenFolderNoFollow(path, top, error, isLink);
  if (folder < 0) {
    // A link given as the folder is removed itself; its target is left alone.
    if (isLink) return DeleteFile(CStringUtils::StringToWString(top));
    if (error == ENOENT) return PRC_ERR_INVALIDARGS;
    if (error == EACCES) return PRC_ERR_ACCESSDENIED;
    return PRC_ERR_GENERAL;
  }
  const int32_t result = DeleteFolderContents(folder, top, 0);
  ::close(folder);
  if (result < 0) return result;
  // rmdir never follows a link that may stand at the name by now.
  return POSIX_DeleteDirectory(folderPath);
}

int32_t CFileUtils::DeleteFolderAt(int parent, const std::string& name, const struct stat& expected) {
  const int folder = OpenSubfolder(parent, name, expected);
  if (folder < 0) return errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
  const int32_t result = DeleteFolderContents(folder, name, 0);
  ::close(folder);
  if (result < 0) return result;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return PRC_OK;
  return errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
}

int32_t CFileUtils::POSIX_DeleteDirectory(std::wstring path) {
  if (::rmdir(Narrow(path).c_str()) == 0) return PRC_OK;
  return PELUX_FUNNEL(fileutils::PathCallFailure(errno));
}

int32_t CFileUtils::POSIX_DeleteLink(std::wstring path) {
  if (::unlink(Narrow(path).c_str()) == 0) return PRC_OK;
  return PELUX_FUNNEL(fileutils::PathCallFailure(errno));
}

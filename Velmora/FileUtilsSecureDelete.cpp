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
#include <memory>
#include <new>
#include <string>

#include "ErrorInfo.h"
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

// The overwriting of a file opened for writing, by mode, then the close and the removal. The
// result is the overwriting's (or, for a mode that does not overwrite, the removal's); the
// removal after an overwrite does not change it.
int32_t OverwriteCloseAndRemove(int descriptor, const std::wstring& path, int32_t mode) {
  int32_t result = PRC_OK;
  switch (mode) {
    case 1:
      result = CFileUtils::WriteOnePassToFile(descriptor, kPassBufferSize, nullptr, 0, true);
      break;
    case 2:
      for (int pass = 0; pass < kSevenPasses && result == PRC_OK; ++pass) {
        result = CFileUtils::WriteOnePassToFile(descriptor, kPassBufferSize, nullptr, 0, true);
      }
      break;
    case 3:
      result = CFileUtils::GutmannMethod(descriptor, kPassBufferSize);
      break;
    default:
      result = CFileUtils::DeleteFile(path);
      break;
  }
  ::close(descriptor);
  CFileUtils::DeleteFile(path);
  return result;
}

// Secure deletion of one entry found inside a tree. Links are never followed: a link is
// removed itself and its target is neither overwritten nor removed. Folders are left to the
// folder step of the tree deletion. Only regular files are opened and overwritten; other kinds
// (pipes, devices, sockets) hold no content of their own and are removed without being opened,
// so that nothing is ever written through a device node and no pipe blocks the call.
int32_t SecureDeleteTreeEntry(const std::wstring& path, int32_t mode) {
  const std::string narrow = Narrow(path);
  struct stat before;
  if (::lstat(narrow.c_str(), &before) != 0) {
    if (errno == ENOENT) return PRC_OK;
    return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL);
  }
  if (S_ISLNK(before.st_mode)) return PELUX_FUNNEL(CFileUtils::POSIX_DeleteLink(path));
  if (S_ISDIR(before.st_mode)) return PRC_OK;
  if (mode == 0 || !S_ISREG(before.st_mode)) {
    return PELUX_FUNNEL(CFileUtils::DeleteFile(path));
  }

  const int descriptor = ::open(narrow.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return PRC_OK;
    if (errno == EACCES) return PRC_ERR_ACCESSDENIED;
    // Replaced by a link since it was listed: remove the link, never what it points to.
    if (errno == ELOOP) return PELUX_FUNNEL(CFileUtils::POSIX_DeleteLink(path));
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  // The file opened must be the regular file that was looked at, not one swapped in since.
  struct stat opened;
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    ::close(descriptor);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(OverwriteCloseAndRemove(descriptor, path, mode));
}

// The result of a tree deletion whose folder listing failed: -32 stays, anything else is -1.
int32_t ListingFailure(int32_t code) {
  return code == PRC_ERR_ACCESSDENIED ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
}

// True when the path names the root folder, however it is written.
bool IsRootFolder(const std::wstring& path) {
  if (path == L"/") return true;
  char resolved[PATH_MAX];
  if (::realpath(Narrow(path).c_str(), resolved) == nullptr) return false;
  return std::string(resolved) == "/";
}

// Result code of a failed rmdir or unlink.
int32_t RemovalFailure(int error) {
  switch (error) {
    case EACCES: return PRC_ERR_ACCESSDENIED;
    case ELOOP:
    case ENAMETOOLONG:
    case ENOENT:
    case ENOTDIR: return PRC_ERR_NOT_FOUND;
    default: return PRC_ERR_GENERAL;
  }
}

}  // namespace

int32_t CFileUtils::SecureDelete(const std::wstring& path, int32_t mode) {
  if (mode == 0) return PELUX_FUNNEL(DeleteFile(path));

  // A link is followed to its target. No creation, no truncation: the length stays as it is.
  // Non-blocking, so that a pipe without a reader fails instead of hanging the call.
  const int descriptor = ::open(Narrow(path).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return PRC_OK;
    if (errno == EACCES) return PRC_ERR_ACCESSDENIED;
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(OverwriteCloseAndRemove(descriptor, path, mode));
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
  // A failing pass leaves the file partly overwritten; the next pass starts again at offset 0.
  for (const GutmannPass& pass : kGutmannPasses) {
    if (pass.length == 0) {
      WriteOnePassToFile(descriptor, bufferSize, nullptr, 0, true);
    } else {
      WriteOnePassToFile(descriptor, bufferSize, pass.pattern, pass.length, false);
    }
  }
  return PRC_OK;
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

  // A missing tree (or a path that is no folder) counts as deleted; an unreadable one is
  // reported before anything changes.
  DIR* top = ::opendir(Narrow(path).c_str());
  if (top == nullptr) {
    switch (errno) {
      case ELOOP:
      case ENAMETOOLONG:
      case ENOENT:
      case ENOTDIR: return PRC_OK;
      case EACCES: return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
      default: return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }
  ::closedir(top);

  // Links inside the tree are never walked through, overwritten through or taken for their
  // targets, whatever `followLinks` says: every link is removed itself by the link step below.
  (void)followLinks;
  typeProperty files;
  int32_t rc = POSIX_ListFilesInDirectory(path, files, false, typeMask, -1, 0);
  if (rc != PRC_OK) return PELUX_FUNNEL(ListingFailure(rc));

  // From here on a failure is kept: a later success never hides it.
  int32_t result = PRC_OK;
  int count = 0;
  if (files.getVecSize(count) == PRC_OK) {
    for (int i = count - 1; i >= 0; --i) {
      std::wstring file;
      if (files.getVecVal(i, file) != PRC_OK || SecureDeleteTreeEntry(file, mode) < 0) {
        result = PELUX_FUNNEL(PRC_ERR_GENERAL);
      }
    }
  }

  typeProperty links;
  rc = POSIX_ListFilesInDirectory(path, links, false, ENTRY_SYMLINK, -1, 0);
  if (rc != PRC_OK) return PELUX_FUNNEL(ListingFailure(rc));
  count = 0;
  links.getVecSize(count);
  for (int i = count - 1; i >= 0; --i) {
    std::wstring link;
    rc = links.getVecVal(i, link);
    if (rc == PRC_OK) rc = POSIX_DeleteLink(link);
    if (rc < 0) result = rc;
  }

  if (!path.empty() && path.back() == L'/') path.erase(path.size() - 1);

  // Every folder is listed before its descendants, so the reverse walk removes children first.
  typeProperty folders;
  rc = POSIX_ListDirectoriesInDirectory(path, folders, false, -1, 0);
  if (rc == PRC_OK) {
    count = 0;
    if (folders.getVecSize(count) == PRC_OK) {
      for (int i = count - 1; i >= 0; --i) {
        std::wstring folder;
        if (folders.getVecVal(i, folder) != PRC_OK || POSIX_DeleteDirectory(folder) < 0) {
          result = PELUX_FUNNEL(PRC_ERR_GENERAL);
        }
      }
    }
  } else {
    result = ListingFailure(rc);
  }
  return PELUX_FUNNEL(result);
}

int32_t CFileUtils::DeleteFolder(const std::wstring& path) {
  std::wstring folder = path;
  CStringUtils::EnsurePathFormat(folder);
  const std::string base = Narrow(folder);

  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return PRC_ERR_INVALIDARGS;
    if (errno == EACCES) return PRC_ERR_ACCESSDENIED;
    return PRC_ERR_GENERAL;
  }
  int32_t result = PRC_OK;
  while (const struct dirent* entry = ::readdir(dir)) {
    const char* raw = entry->d_name;
    if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
    const std::wstring name = CStringUtils::StringToWString(std::string(raw));
    // A name with no wide form cannot be removed by name; without this stop its path would
    // name the folder itself.
    if (name.empty()) {
      result = PRC_ERR_GENERAL;
      break;
    }
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // The file system reports no type: look at the entry itself, not at a link's target.
      struct stat st;
      isFolder = ::lstat((base + raw).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    const std::wstring entryPath = folder + name;
    result = isFolder ? DeleteFolder(entryPath) : DeleteFile(entryPath);
    if (result < 0) break;
  }
  if (::closedir(dir) != 0 && result >= 0) result = PRC_ERR_GENERAL;
  if (result < 0) return result;
  return POSIX_DeleteDirectory(folder);
}

int32_t CFileUtils::POSIX_DeleteDirectory(std::wstring path) {
  if (::rmdir(Narrow(path).c_str()) == 0) return PRC_OK;
  return PELUX_FUNNEL(RemovalFailure(errno));
}

int32_t CFileUtils::POSIX_DeleteLink(std::wstring path) {
  if (::unlink(Narrow(path).c_str()) == 0) return PRC_OK;
  return PELUX_FUNNEL(RemovalFailure(errno));
}

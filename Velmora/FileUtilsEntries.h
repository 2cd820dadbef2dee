// What the folder walks share: their depth bound, the entry type code of a file mode and the
// result code of a failed call on a path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>

#include "ErrorInfo.h"
#include "FileUtils.h"

namespace fileutils {

// Deepest folder level a walk over a tree that others control enters (its start folder is
// level 0): each level holds one descriptor open, and a user can nest folders without end.
constexpr int kMaxTreeDepth = 256;

// The entry type code of a file mode (as lstat reports it).
inline int32_t CodeOfMode(mode_t mode) {
  if (S_ISFIFO(mode)) return CFileUtils::ENTRY_FIFO;
  if (S_ISCHR(mode)) return CFileUtils::ENTRY_CHAR_DEVICE;
  if (S_ISDIR(mode)) return CFileUtils::ENTRY_DIRECTORY;
  if (S_ISBLK(mode)) return CFileUtils::ENTRY_BLOCK_DEVICE;
  if (S_ISREG(mode)) return CFileUtils::ENTRY_REGULAR;
  if (S_ISLNK(mode)) return CFileUtils::ENTRY_SYMLINK;
  if (S_ISSOCK(mode)) return CFileUtils::ENTRY_SOCKET;
  return CFileUtils::ENTRY_OTHER;
}

// The result code of a failed open, rmdir or unlink of a path: access denied; not found for a
// missing entry, a link or a non-folder on the way, or a name too long; else a general failure.
inline int32_t PathCallFailure(int error) {
  switch (error) {
    case EACCES: return PRC_ERR_ACCESSDENIED;
    case ELOOP:
    case ENAMETOOLONG:
    case ENOENT:
    case ENOTDIR: return PRC_ERR_NOT_FOUND;
    default: return PRC_ERR_GENERAL;
  }
}

}  // namespace fileutils

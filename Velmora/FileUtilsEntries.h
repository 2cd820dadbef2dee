// What the folder walks share: their depth bound, the entry type code of a file mode, the
// result code of a failed call on a path and the narrow form of a path to remove.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "StringUtils.h"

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

// The narrow form of a path handed to a removal. A path with no UTF-8 form (half a surrogate
// pair, a NUL, a value past U+10FFFF) narrows leniently to the empty path, whose "no such file"
// a removal would report as the file being gone already: false instead, the fault in the trail.
inline bool RemovalPath(const std::wstring& path, std::string& narrow) {
  size_t bad = 0;
  if (CStringUtils::EncodeUtf8Strict(path, narrow, &bad)) return true;
  const std::wstring why =
      L"removal refused: the path has no UTF-8 form (character " + std::to_wstring(bad) + L")";
  CErrorInfo::addIfError(PRC_ERR_INVALIDARGS, why.c_str(), 0);
  return false;
}

}  // namespace fileutils

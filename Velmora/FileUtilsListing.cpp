// CFileUtils: directory listings.
#include "FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ErrorInfo.h"
#include "FileUtilsEntries.h"
#include "Property.h"
#include "StringUtils.h"

namespace {

const std::wstring kName = L"name";
const std::wstring kType = L"type";

// Folders already listed during one recursive walk, by device and inode.
typedef std::set<std::pair<dev_t, ino_t>> SeenFolders;

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry type code of a folder entry. Where the file system reports no type, the entry
// itself (not a link's target) is looked at; when that fails too the code is "other".
int32_t CodeOfEntry(const struct dirent* entry, int folder) {
  switch (entry->d_type) {
    case DT_FIFO: return CFileUtils::ENTRY_FIFO;
    case DT_CHR: return CFileUtils::ENTRY_CHAR_DEVICE;
    case DT_DIR: return CFileUtils::ENTRY_DIRECTORY;
    case DT_BLK: return CFileUtils::ENTRY_BLOCK_DEVICE;
    case DT_REG: return CFileUtils::ENTRY_REGULAR;
    case DT_LNK: return CFileUtils::ENTRY_SYMLINK;
    case DT_SOCK: return CFileUtils::ENTRY_SOCKET;
#ifdef DT_WHT
    case DT_WHT: return CFileUtils::ENTRY_WHITEOUT;
#endif
    case DT_UNKNOWN: {
      struct stat st;
      if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return fileutils::CodeOfMode(st.st_mode);
      }
      return CFileUtils::ENTRY_OTHER;
    }
    default: return CFileUtils::ENTRY_OTHER;
  }
}

// One entry of a folder being walked: its record's path, its own name and type code.
struct WalkEntry {
  std::wstring path;
  std::string name;
  int32_t code;
};

// Reads the open folder `folder` (listed as `path`): one record per entry other than "." and
// ".." is appended to `contents`, and to `entries` when given. The descriptor stays open.
int32_t ReadRecords(int folder, const std::wstring& path, typeProperty& contents,
                    std::vector<WalkEntry>* entries) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return PRC_ERR_GENERAL;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return PRC_ERR_GENERAL;
  }
  ::rewinddir(dir);
  while (const struct dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    const std::string rawName(entry->d_name);
    const std::wstring name = CStringUtils::StringToWString(rawName);
    // A name with no wide form would make a record naming the folder itself: leave it out.
    if (name.empty()) continue;

    const int32_t code = CodeOfEntry(entry, folder);
    typeProperty record;
    record.addMapVal(kName, path + L"/" + name);
    record.addMapVal(kType, code);
    contents.addVecVal(record);
    if (entries != nullptr) entries->push_back(WalkEntry{path + L"/" + name, rawName, code});
  }
  ::closedir(dir);
  return PRC_OK;
}

// The shared walk of the extractors: `take` decides by a record's type and path whether its
// "name" is appended to `paths`.
template <class Take>
int32_t ExtractRecords(const typeProperty& contents, typeProperty& paths, Take take) {
  int size = 0;
  int rc = contents.getVecSize(size);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  for (int i = 0; i < size; ++i) {
    typeProperty record;
    rc = contents.getVecVal(i, record);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
    int type = 0;
    rc = record.getMapVal(kType, type);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
    if (!take(type, record)) continue;
    std::wstring name;
    rc = record.getMapVal(kName, name);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
    rc = paths.addVecVal(name);
    if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  }
  return PRC_OK;
}

// True when the open folder has not been listed yet in this walk (it is marked as listed now).
// A folder whose identity cannot be read is entered, so that its failure is reported.
bool EnterOnce(int folder, SeenFolders& seen) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return true;
  return seen.insert(std::make_pair(st.st_dev, st.st_ino)).second;
}

// Appends every item of the vector `from` to `to`.
int32_t AppendAll(const typeProperty& from, typeProperty& to) {
  int size = 0;
  int rc = from.getVecSize(size);
  if (rc != PRC_OK) return rc;
  for (int i = 0; i < size; ++i) {
    std::wstring item;
    rc = from.getVecVal(i, item);
    if (rc != PRC_OK) return rc;
    rc = to.addVecVal(item);
    if (rc != PRC_OK) return rc;
  }
  return PRC_OK;
}

// One level of the recursive listings, on the open folder `folder` listed as `path`: with
// `foldersOnly` the subfolders are listed, otherwise the entries selected by `typeMask`; then
// the subfolders are walked in order. Each subfolder is opened relative to its parent; a link
// is entered only when links are followed, so a folder swapped for a link after it was listed
// is not walked.
int32_t ListLevel(int folder, const std::wstring& path, typeProperty& paths, bool followLinks,
                  bool foldersOnly, int32_t typeMask, int32_t maxDepth, int32_t depth,
                  SeenFolders& seen) {
  typeProperty contents;
  std::vector<WalkEntry> entries;
  int32_t rc = ReadRecords(folder, path, contents, &entries);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);

  // The subfolders, links to folders included with followLinks.
  std::vector<const WalkEntry*> subfolders;
  typeProperty subfolderPaths;
  for (const WalkEntry& entry : entries) {
    bool take = entry.code == CFileUtils::ENTRY_DIRECTORY;
    if (!take && followLinks && entry.code == CFileUtils::ENTRY_SYMLINK) {
      const int probe = ::openat(folder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      take = probe >= 0;
      if (probe >= 0) ::close(probe);
    }
    if (!take) continue;
    subfolders.push_back(&entry);
    subfolderPaths.addVecVal(entry.path);
  }

  if (foldersOnly) {
    rc = AppendAll(subfolderPaths, paths);
  } else {
    rc = CFileUtils::POSIX_ExtractFilesFromDirContents(contents, paths, typeMask);
  }
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);

  // A failing sub-listing does not stop the walk, and a later good one does not hide it.
  int32_t result = PRC_OK;
  if (maxDepth < 0 || maxDepth > depth) {
    for (const WalkEntry* entry : subfolders) {
      CFileUtils::BeforeDescent(CStringUtils::WStringToString(entry->path));
      int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
      if (entry->code != CFileUtils::ENTRY_SYMLINK) flags |= O_NOFOLLOW;
      const int sub = ::openat(folder, entry->name.c_str(), flags);
      if (sub < 0) {
        result = PELUX_FUNNEL(fileutils::PathCallFailure(errno));
        continue;
      }
      // A folder reached a second time (a link cycle, or two links to one folder) is listed
      // as an entry but not walked again.
      if (EnterOnce(sub, seen)) {
        rc = ListLevel(sub, entry->path, paths, followLinks, foldersOnly, typeMask, maxDepth,
                       depth + 1, seen);
        if (rc < 0) result = PELUX_FUNNEL(rc);
      }
      ::close(sub);
    }
  }
  return PELUX_FUNNEL(result);
}

// The shared start of the recursive listings: opens the top folder and walks it.
int32_t ListTree(const std::wstring& path, typeProperty& paths, bool followLinks,
                 bool foldersOnly, int32_t typeMask, int32_t maxDepth, int32_t depth) {
  const int folder =
      ::open(CStringUtils::WStringToString(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return PELUX_FUNNEL(fileutils::PathCallFailure(errno));
  SeenFolders seen;
  EnterOnce(folder, seen);
  const int32_t rc =
      ListLevel(folder, path, paths, followLinks, foldersOnly, typeMask, maxDepth, depth, seen);
  ::close(folder);
  return rc;
}

}  // namespace

int32_t CFileUtils::GetDirectoryList(const std::wstring& path, std::vector<std::wstring>& names) {
  DIR* dir = ::opendir(CStringUtils::WStringToString(path).c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return PRC_ERR_INVALIDARGS;
    if (errno == EACCES) return PRC_ERR_ACCESSDENIED;
    return PRC_ERR_GENERAL;
  }
  while (const struct dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    const std::wstring name = CStringUtils::StringToWString(std::string(entry->d_name));
    // A name with no wide form cannot be named again by the caller: leave it out.
    if (!name.empty()) names.push_back(name);
  }
  return ::closedir(dir) == 0 ? PRC_OK : PRC_ERR_GENERAL;
}

int32_t CFileUtils::POSIX_RetrieveDirectoryContents(const std::wstring& path,
                                                    typeProperty& contents) {
  const int folder =
      ::open(CStringUtils::WStringToString(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return PELUX_FUNNEL(fileutils::PathCallFailure(errno));
  ReadRecords(folder, path, contents, nullptr);
  ::close(folder);
  return PRC_OK;
}

int32_t CFileUtils::POSIX_ExtractDirectoriesFromDirContents(const typeProperty& contents,
                                                            typeProperty& paths) {
  return ExtractRecords(contents, paths, [](int type, const typeProperty& record) {
    if (type == ENTRY_DIRECTORY) return true;
    if (type != ENTRY_SYMLINK) return false;
    // A link counts as a folder when it can be opened as one.
    std::wstring name;
    if (record.getMapVal(kName, name) != PRC_OK) return true;  // the caller reports it
    DIR* dir = ::opendir(CStringUtils::WStringToString(name).c_str());
    if (dir == nullptr) return false;
    ::closedir(dir);
    return true;
  });
}

int32_t CFileUtils::POSIX_ExtractNonSymDirectoriesFromDirContents(const typeProperty& contents,
                                                                  typeProperty& paths) {
  return ExtractRecords(contents, paths,
                        [](int type, const typeProperty&) { return type == ENTRY_DIRECTORY; });
}

int32_t CFileUtils::POSIX_ExtractFilesFromDirContents(const typeProperty& contents,
                                                      typeProperty& paths, int32_t typeMask) {
  return ExtractRecords(contents, paths, [typeMask](int type, const typeProperty&) {
    return typeMask == 0 || (type & typeMask) != 0;
  });
}

int32_t CFileUtils::POSIX_ListDirectoriesInDirectory(const std::wstring& path,
                                                     typeProperty& paths, bool followLinks,
                                                     int32_t maxDepth, int32_t depth) {
  return PELUX_FUNNEL(ListTree(path, paths, followLinks, true, 0, maxDepth, depth));
}

int32_t CFileUtils::POSIX_ListFilesInDirectory(const std::wstring& path, typeProperty& paths,
                                               bool followLinks, int32_t typeMask,
                                               int32_t maxDepth, int32_t depth) {
  return PELUX_FUNNEL(ListTree(path, paths, followLinks, false, typeMask, maxDepth, depth));
}

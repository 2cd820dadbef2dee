// CFirefoxUtils: Firefox profile folders, the profiles of profiles.ini, Firefox's SQLite
// library, and secure cleaning of a profile database.
#include "FirefoxUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LogUtils.h"
#include "SQLiteFile.h"
#include "StringUtils.h"

namespace {

const wchar_t kFirefoxDataFolder[] = L"/Library/Application Support/Firefox/";
const wchar_t kProfileIniName[] = L"profiles.ini";
const wchar_t kSqliteLibrary[] = L"/usr/lib/libsqlite3.dylib";
const wchar_t kEmptyLine[] = L"\n\n";
const wchar_t kLineFeed[] = L"\n";
// Largest profiles.ini read: it is a text file in the user's folder that root reads, and a real
// one holds a few hundred bytes per profile.
const unsigned long long kMaxProfileIniSize = 4ull << 20;

std::wstring FirefoxDataFolder() {
  std::wstring home;
  // A failed home-folder query leaves the path built on the empty text.
  CFileUtils::GetCurrentUserHomeDirectory(home);
  return home + kFirefoxDataFolder;
}

// Walks the profile blocks of profiles.ini: the blocks between empty lines after the general
// section. `handle` gets each block, the last one empty, and returns false to stop the walk.
// One pass: each block starts where the empty line after the one before ends. (Searching each
// time for the text from the first empty line through the blocks already read lands on the same
// place, since that text begins at the first empty line, but costs the square of the file's
// size.)
template <class Handler>
void WalkProfileBlocks(const std::wstring& text, Handler handle) {
  const std::wstring emptyLine = kEmptyLine;
  std::wstring::size_type start = text.find(emptyLine);
  for (;;) {
    std::wstring block;
    if (start != std::wstring::npos) {
      start += emptyLine.size();
      const std::wstring::size_type end = text.find(emptyLine, start);
      // A block without an empty line after it is never read: the walk ends on the empty text.
      if (end != std::wstring::npos) block = text.substr(start, end - start);
      start = end;
    }
    if (!handle(block) || block.empty()) return;
  }
}

// The value of `key` in a block: up to the next line feed, empty on the block's last line.
std::wstring BlockValue(const std::wstring& block, const std::wstring& key) {
  return CStringUtils::ExtractStringBetween(block, key, kLineFeed);
}

// The profile folder of a "Path=" value, ending in "/".
std::wstring ProfileFolder(const std::wstring& base, const std::wstring& path,
                           const std::wstring& isRelative) {
  std::wstring folder = isRelative == L"1" ? base + path : path;
  CStringUtils::EnsurePathFormat(folder);
  return folder;
}

// Runs the statements in order on an open file: 0, or -1 at the first that fails.
int32_t RunStatements(CSQLiteFile& file, const std::vector<std::wstring>& statements) {
  for (const std::wstring& statement : statements) {
    if (file.ExecuteGeneralStatement(statement) < 0) return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

std::wstring DatabasePath(std::wstring profileFolder, const std::wstring& fileName) {
  CStringUtils::EnsurePathFormat(profileFolder);
  return profileFolder + fileName;
}

// The code of a failed file operation on a profile's files.
int32_t FileFailure(int error) {
  return error == EACCES || error == EPERM ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL;
}

// A profile database to clean, held open from the start: its folder, and the file itself, a
// regular file reached without following a link. Everything later is done through these two
// descriptors, so a link or another file put at the path meanwhile is never written through.
class ProfileDatabase {
 public:
  ~ProfileDatabase() {
    if (file >= 0) ::close(file);
    if (folder >= 0) ::close(folder);
  }

  int32_t Open(const std::wstring& path) {
    if (!CFileUtils::SplitPath(CStringUtils::WStringToString(path), folderPath, name)) return PRC_ERR_GENERAL;
    folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return FileFailure(errno);
    file = ::openat(folder, name.c_str(),
                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return FileFailure(errno);
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return PRC_ERR_GENERAL;
    return PRC_OK;
  }

  int File() const { return file; }

  // Puts the content of `source` at the database's name: a new file beside it with the
  // database's owner and mode, flushed and renamed over it.
  int32_t ReplaceWith(int source) {
    const int error = CFileUtils::ReplaceFileFrom(folder, name, source, status);
    return error == 0 ? PRC_OK : FileFailure(error);
  }

  // Overwrites the old content by the secure-deletion mode, once the rename has taken its name:
  // only a regular file left with no name at all. A file that still has one (a hard link a user
  // made in the profile to root's or another user's file) is not overwritten, and the log says
  // why: the overwrite would reach the file under its other name.
  int32_t Wipe(int32_t mode) {
    struct stat now;
    if (::fstat(file, &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink == 0) {
      return CFileUtils::OverwriteByMode(file, mode);
    }
    if (mode >= 1 && mode <= 3) {
      CLogUtils::getInstance()->Log(
          L"Cleaning %ls: the old database was replaced but not overwritten: it has another name "
          L"(a hard link)",
          2, CStringUtils::Escaped(CStringUtils::StringToWString(folderPath + "/" + name)).c_str());
    }
    return PRC_OK;
  }

 private:
  int folder = -1;
  int file = -1;
  std::string folderPath;
  std::string name;
  struct stat status;
};

// A private folder (owner-only, in the temporary folder) holding the working database.
class WorkArea {
 public:
  ~WorkArea() { Remove(0); }

  // Makes the folder and the working database in it: a copy of the open file `from`, or an
  // empty file (an empty database) when `from` is -1.
  int32_t Make(int from) {
    std::string pattern = std::string(P_tmpdir) + "/velmora.XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) return PRC_ERR_NATIVEAPI;
    folderPath = pattern;
    filePath = folderPath + "/database";
    file = ::open(filePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return PRC_ERR_GENERAL;
    if (from < 0) return PRC_OK;
    return CFileUtils::CopyFromStart(from, file) == 0 ? PRC_OK : PRC_ERR_GENERAL;
  }

  int File() const { return file; }
  std::wstring Path() const { return CStringUtils::StringToWString(filePath); }

  // Wipes everything in the folder by the secure-deletion mode and removes it.
  int32_t Remove(int32_t mode) {
    if (folderPath.empty()) return PRC_OK;
    if (file >= 0) ::close(file);
    file = -1;
    std::wstring folder = CStringUtils::StringToWString(folderPath);
    int32_t rc = CFileUtils::SecureTreeDelete(folder, mode, false, 0);
    if (::rmdir(folderPath.c_str()) != 0 && rc >= 0) rc = PRC_ERR_GENERAL;
    folderPath.clear();
    return rc;
  }

 private:
  std::string folderPath;
  std::string filePath;
  int file = -1;
};

// Runs the statements on the working database; 0, the open's code, or -1 for a statement.
int32_t RunOnWorkCopy(const WorkArea& work, const std::vector<std::wstring>& statements) {
  CSQLiteFile file;
  int32_t rc = file.Open(work.Path(), kSqliteLibrary);
  if (rc >= 0) rc = RunStatements(file, statements);
  if (file.IsOpen() && file.Close() < 0 && rc >= 0) rc = PRC_ERR_GENERAL;
  return rc;
}

// Builds a new profile database by running the statements in a private folder, where nobody
// else can swap it, on an empty database or (`fromCopy`) on a copy of the database. The database
// is untouched until they all succeed, and is then replaced in one rename; its old content is
// wiped through the descriptor that was checked, once it is no longer at the path.
int32_t RewriteDatabase(const std::wstring& profileFolder, const std::wstring& fileName,
                        const std::vector<std::wstring>& statements, int32_t mode,
                        bool fromCopy) {
  ProfileDatabase original;
  int32_t rc = original.Open(DatabasePath(profileFolder, fileName));
  if (rc < 0) return rc;

  WorkArea work;
  rc = work.Make(fromCopy ? original.File() : -1);
  if (rc >= 0) rc = RunOnWorkCopy(work, statements);
  if (rc >= 0) rc = original.ReplaceWith(work.File());
  if (rc >= 0) rc = original.Wipe(mode);
  const int32_t removed = work.Remove(mode);
  if (rc < 0) return rc;
  return removed;
}

}  // namespace

int32_t CFirefoxUtils::GetFirefoxProfileDir(std::wstring& folder) {
  const char* home = getenv("HOME");
  if (home == nullptr) return PRC_ERR_GENERAL;
  const std::wstring profiles =
      CStringUtils::StringToWString(std::string(home)) + kFirefoxDataFolder + L"Profiles";

  // The folders named "*.default" (hidden names left out), the first by name.
  std::vector<std::wstring> names;
  CFileUtils::GetDirectoryList(profiles, names);
  std::sort(names.begin(), names.end());
  const std::wstring suffix = L".default";
  for (const std::wstring& name : names) {
    if (name.empty() || name[0] == L'.' || !CStringUtils::EndsWith(name, suffix, 0)) continue;
    const std::wstring path = profiles + L"/" + name;
    int32_t isFolder = 0;
    if (CFileUtils::IsFolder(path, isFolder) < 0 || isFolder != 1) continue;
    folder = path + L"/";
    return PRC_OK;
  }
  return PRC_ERR_INVALIDPATH;
}

int32_t CFirefoxUtils::ReadProfileIni(std::wstring& text) {
  const std::wstring path = FirefoxDataFolder() + kProfileIniName;
  if (CFileUtils::IsFilePresent(path) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  // Not through a link at its name, a regular file only (a FIFO there never holds the call),
  // within the cap.
  if (CFileUtils::ReadFromTextFileWithin(path, text, kMaxProfileIniSize) < 0)
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  return PRC_OK;
}

int32_t CFirefoxUtils::GetFirefoxSQLiteDir(std::wstring& path) {
  if (CAppleUtils::LS_GetAppPathByAppId(L"org.mozilla.firefox", path) < 0) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  path += L"/Contents/MacOS/libsqlite3.dylib";
  if (CFileUtils::IsFilePresent(path) < 0) {
    path.clear();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PRC_OK;
}

int32_t CFirefoxUtils::GetFirefoxProfiles_12X(std::vector<std::wstring>& names) {
  std::wstring text;
  if (ReadProfileIni(text) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  WalkProfileBlocks(text, [&names](const std::wstring& block) {
    const std::wstring name = BlockValue(block, L"Name=");
    if (!name.empty()) names.push_back(name);
    return true;
  });
  return PRC_OK;
}

int32_t CFirefoxUtils::GetFirefoxProfileDir_12X(std::wstring& folder, std::wstring profileName) {
  std::wstring text;
  if (ReadProfileIni(text) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  const std::wstring base = FirefoxDataFolder();
  WalkProfileBlocks(text, [&](const std::wstring& block) {
    if (block.find(profileName) == std::wstring::npos) return true;
    const std::wstring isRelative = BlockValue(block, L"IsRelative=");
    const std::wstring path = BlockValue(block, L"Path=");
    if (!path.empty()) {
      folder = ProfileFolder(base, path, isRelative);
      return false;
    }
    // "Path=" missing or on the block's last line: take it to the end of the block, and let a
    // later block that also names the profile replace it.
    folder = ProfileFolder(base, CStringUtils::ExtractStringBetween(block, L"Path=", L""),
                           isRelative);
    return true;
  });
  return PRC_OK;
}

int32_t CFirefoxUtils::SecureDelete(std::wstring profileFolder, std::wstring fileName,
                                    std::wstring statement, int32_t mode) {
  return SecureDelete(profileFolder, fileName, std::vector<std::wstring>{statement}, mode);
}

int32_t CFirefoxUtils::SecureDelete(std::wstring profileFolder, std::wstring fileName,
                                    std::vector<std::wstring> statements, int32_t mode) {
  // The new database is built from empty.
  return PELUX_FUNNEL(RewriteDatabase(profileFolder, fileName, statements, mode, false));
}

int32_t CFirefoxUtils::SecureDeleteWithTimeFilter(std::wstring profileFolder, std::wstring fileName,
                                                  std::vector<std::wstring> statements,
                                                  int32_t mode) {
  // The statements run on a copy of the database.
  return PELUX_FUNNEL(RewriteDatabase(profileFolder, fileName, statements, mode, true));
}

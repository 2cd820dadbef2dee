// CFirefoxUtils: Firefox profile folders, the profiles of profiles.ini, Firefox's SQLite
// library, and secure cleaning of a profile database.
#include "FirefoxUtils.h"

#include <algorithm>
#include <cstdlib>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "SQLiteFile.h"
#include "StringUtils.h"

namespace {

const wchar_t kFirefoxDataFolder[] = L"/Library/Application Support/Firefox/";
const wchar_t kProfileIniName[] = L"profiles.ini";
const wchar_t kSqliteLibrary[] = L"/usr/lib/libsqlite3.dylib";
const wchar_t kEmptyLine[] = L"\n\n";
const wchar_t kLineFeed[] = L"\n";

std::wstring FirefoxDataFolder() {
  std::wstring home;
  // A failed home-folder query leaves the path built on the empty text.
  CFileUtils::GetCurrentUserHomeDirectory(home);
  return home + kFirefoxDataFolder;
}

// Walks the profile blocks of profiles.ini: the blocks between empty lines after the general
// section. `handle` gets each block, the last one empty, and returns false to stop the walk.
template <class Handler>
void WalkProfileBlocks(const std::wstring& text, Handler handle) {
  std::wstring marker = kEmptyLine;
  for (;;) {
    const std::wstring block = CStringUtils::ExtractStringBetween(text, marker, kEmptyLine);
    // The marker grows by the block just read, so the next search lands after it.
    marker += block + kEmptyLine;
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
  if (CFileUtils::ReadFromTextFile(path, text) < 0) return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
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
  const std::wstring database = DatabasePath(profileFolder, fileName);
  std::wstring copy;
  CFileUtils::GetTempFile(copy);  // without a path the copy below fails

  int32_t rc = CFileUtils::CopyFile(database, copy, 1);
  if (rc < 0) {
    // Whatever reached the temporary file is wiped with it.
    if (!copy.empty()) CFileUtils::SecureDelete(copy, mode);
    return PELUX_FUNNEL(rc);
  }

  CSQLiteFile file;
  rc = CFileUtils::SecureDelete(database, mode);
  if (rc >= 0) {
    // The file is gone: SQLite makes a new, empty database in its place.
    rc = file.Open(database, kSqliteLibrary);
    if (rc >= 0) rc = RunStatements(file, statements);
  }
  if (rc < 0) {
    if (file.IsOpen()) file.Close();
    CFileUtils::MoveFile(copy, database, 1);
    return PELUX_FUNNEL(rc);
  }

  CFileUtils::SecureDelete(copy, mode);
  file.Close();
  return PRC_OK;
}

int32_t CFirefoxUtils::SecureDeleteWithTimeFilter(std::wstring profileFolder, std::wstring fileName,
                                                  std::vector<std::wstring> statements,
                                                  int32_t mode) {
  const std::wstring database = DatabasePath(profileFolder, fileName);
  std::wstring copy;
  CFileUtils::GetTempFile(copy);

  int32_t rc = CFileUtils::CopyFile(database, copy, 1);
  if (rc < 0) {
    if (!copy.empty()) CFileUtils::SecureDelete(copy, mode);
    return PELUX_FUNNEL(rc);
  }

  // The statements run on the copy; the database itself is untouched until they all succeed.
  {
    CSQLiteFile file;
    rc = file.Open(copy, kSqliteLibrary);
    if (rc >= 0) rc = RunStatements(file, statements);
    if (file.IsOpen()) file.Close();
  }
  if (rc < 0) {
    CFileUtils::SecureDelete(copy, mode);
    return PELUX_FUNNEL(rc);
  }

  // The original is kept aside until the cleaned copy stands at the database path, so that a
  // failing replacement can put it back.
  std::wstring original;
  CFileUtils::GetTempFile(original);
  rc = CFileUtils::CopyFile(database, original, 1);
  if (rc < 0) {
    if (!original.empty()) CFileUtils::SecureDelete(original, mode);
    CFileUtils::SecureDelete(copy, mode);
    return PELUX_FUNNEL(rc);
  }

  rc = CFileUtils::SecureDelete(database, mode);
  if (rc >= 0) rc = CFileUtils::CopyFile(copy, database, 1);
  if (rc < 0) {
    if (CFileUtils::MoveFile(original, database, 1) >= 0) CFileUtils::SecureDelete(copy, mode);
    // When the original cannot be put back it stays at its temporary path, and so does the
    // cleaned copy: nothing is lost.
    return PELUX_FUNNEL(rc);
  }

  rc = CFileUtils::SecureDelete(copy, mode);
  const int32_t rcOriginal = CFileUtils::SecureDelete(original, mode);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (rcOriginal < 0) return PELUX_FUNNEL(rcOriginal);
  return PRC_OK;
}

// Firefox of the user running the system: profile folders, the profiles declared in
// profiles.ini, Firefox's own SQLite library, and cleaning a profile's SQLite database so that
// removed content cannot be read back from the disk.
//
// Firefox's data folder is <home>/Library/Application Support/Firefox/ with profiles.ini in it
// and the profile folders under its "Profiles" subfolder. A class of static functions returning
// 0 or a negative result code; failures pass through the error funnel except where said.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFirefoxUtils {
 public:
  // The first "*.default" folder (by name) under the profile folder of $HOME, ending in "/".
  // -1 when $HOME is not set, -13 (PRC_ERR_INVALIDPATH) when no such folder exists. No funnel.
  static int32_t GetFirefoxProfileDir(std::wstring& folder);
  // The whole text of profiles.ini. -6 when it is missing, -32 when it cannot be read.
  static int32_t ReadProfileIni(std::wstring& text);
  // Firefox's own SQLite library inside its application bundle. -1 when Firefox is not found
  // (`path` as the application lookup left it), -1 with `path` empty when the library is missing.
  static int32_t GetFirefoxSQLiteDir(std::wstring& path);
  // Appends the names of the profiles declared in profiles.ini. -6 when it cannot be read.
  static int32_t GetFirefoxProfiles_12X(std::vector<std::wstring>& names);
  // The folder (ending in "/") of the declared profile whose block mentions `profileName`;
  // `folder` is untouched when no block does. -6 when profiles.ini cannot be read.
  static int32_t GetFirefoxProfileDir_12X(std::wstring& folder, std::wstring profileName);

  // The cleaning of <profileFolder>/<fileName> runs as root on the user's file. The database
  // is opened once, as a regular file and never through a link (a link or anything else at the
  // path gives -1 and nothing changes), and everything after goes through that descriptor: the
  // new content is built in a private temporary folder, written to a new file beside the
  // database that gets the database's owner and mode, flushed and renamed over it; then the
  // old content is wiped through the descriptor by the secure-deletion mode and the private
  // copy is wiped. No command runs.
  //
  // SecureDelete builds the new database by running `statements` on an empty database. On a
  // failure before the rename the database is untouched. -1 for a failed statement, otherwise
  // the failing step's own code.
  static int32_t SecureDelete(std::wstring profileFolder, std::wstring fileName,
                              std::wstring statement, int32_t mode);
  static int32_t SecureDelete(std::wstring profileFolder, std::wstring fileName,
                              std::vector<std::wstring> statements, int32_t mode);
  // Runs `statements` on a private copy of the database; when all succeed the cleaned copy
  // replaces the database as above. When a statement or the replacement fails the database is
  // untouched and the copy is wiped.
  static int32_t SecureDeleteWithTimeFilter(std::wstring profileFolder, std::wstring fileName,
                                            std::vector<std::wstring> statements, int32_t mode);
};

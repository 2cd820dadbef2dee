// Firefox profiles (profiles.ini, the "*.default" folder, Firefox's SQLite library) and the
// secure cleaning of a profile database. Every test lays its tree out in the sandbox.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "FirefoxUtils.h"
#include "SQLiteFile.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

namespace {

std::string Narrow(const std::wstring& s) { return CStringUtils::WStringToString(s); }
std::wstring Wide(const std::string& s) { return CStringUtils::StringToWString(s); }

// Firefox's data folder under the home folder the library uses for profiles.ini.
std::string DataFolder() {
  std::wstring home;
  EXPECT_EQ(CFileUtils::GetCurrentUserHomeDirectory(home), 0);
  return Narrow(home) + "/Library/Application Support/Firefox/";
}

// The names in /tmp (a fresh folder in the sandbox): temporary copies left behind show here.
std::vector<std::string> TempFiles() { return testsupport::SandboxTmpEntries(); }

// The text of every row of `sql` in the database at `path`, cells joined with "|".
std::vector<std::wstring> Rows(const std::string& path, const std::wstring& sql) {
  CSQLiteFile db;
  EXPECT_EQ(db.Open(Wide(path), L""), 0);
  std::vector<typeProperty> rows;
  EXPECT_EQ(db.ExecuteGeneralStatement(sql, {}, rows), 0);
  std::vector<std::wstring> out;
  for (const typeProperty& row : rows) {
    std::vector<typeProperty> cells;
    row.getVal(cells);
    std::wstring line;
    for (const typeProperty& cell : cells) {
      std::wstring text;
      cell.getVal(text);
      line += (line.empty() ? L"" : L"|") + text;
    }
    out.push_back(line);
  }
  return out;
}

const char kProfile[] = "/Users/tester/Library/Application Support/Firefox/Profiles/x.default";
const char kDatabase[] =
    "/Users/tester/Library/Application Support/Firefox/Profiles/x.default/places.sqlite";

// A profile database with one secret row and one kept row.
void MakeDatabase() {
  MakeDirs(kProfile);
  WriteFile(kDatabase, "");
  CSQLiteFile db;
  ASSERT_EQ(db.Open(Wide(kDatabase), L""), 0);
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE visits (url, at)"), 0);
  ASSERT_EQ(db.ExecuteGeneralStatement(
                L"INSERT INTO visits VALUES ('secret.example', 1), ('kept.example', 2)"),
            0);
}

const std::vector<std::wstring> kOriginalRows{L"\\ssecret.example", L"\\skept.example"};

TEST(FirefoxProfiles, ProfilesIniBlocks) {
  struct Case {
    const char* what;
    const char* ini;
    const wchar_t* profile;
    std::vector<std::wstring> names;  // after the list call, which appends to {"keep"}
    std::wstring folder;              // "~/" the data folder; "" keeps what the folder held
  };
  const Case cases[] = {
      {"one profile, final empty line",
       "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
       "Path=Profiles/a.default\n\n",
       L"default", {L"keep", L"default"}, L"~/Profiles/a.default/"},
      {"no final empty line: the block is never read",
       "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
       "Path=Profiles/a.default\n",
       L"default", {L"keep"}, L""},
      {"name on the block's last line",
       "[General]\n\n[Profile0]\nPath=Profiles/b.default\nIsRelative=1\nName=last\n\n",
       L"last", {L"keep"}, L"~/Profiles/b.default/"},
      {"absolute path not on the last line",
       "[General]\n\n[Profile0]\nName=abs\nIsRelative=0\nPath=/Volumes/Data/ff\nDefault=1\n\n",
       L"abs", {L"keep", L"abs"}, L"/Volumes/Data/ff/"},
      {"the later of two blocks naming the profile",
       "[General]\n\n[Profile0]\nName=twice\nIsRelative=1\nPath=Profiles/one\n\n"
       "[Profile1]\nName=twice\nIsRelative=1\nPath=Profiles/two\n\n",
       L"twice", {L"keep", L"twice", L"twice"}, L"~/Profiles/two/"},
      {"the first block whose path is not on its last line",
       "[General]\n\n[Profile0]\nName=first\nIsRelative=1\nPath=Profiles/p1\nDefault=1\n\n"
       "[Profile1]\nName=first\nIsRelative=1\nPath=Profiles/p2\nDefault=1\n\n",
       L"first", {L"keep", L"first", L"first"}, L"~/Profiles/p1/"},
      {"several profiles, the default one in the middle",
       "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
       "[Profile2]\nName=work\nIsRelative=1\nPath=Profiles/w.work\n\n"
       "[Profile1]\nName=home\nIsRelative=0\nPath=/Volumes/Home/ff\nDefault=1\n\n"
       "[Profile0]\nName=spare\nIsRelative=1\nPath=Profiles/s.spare\n\n",
       L"home", {L"keep", L"work", L"home", L"spare"}, L"/Volumes/Home/ff/"},
      {"a block without Name= is not listed but is found by its path",
       "[General]\n\n[Profile0]\nIsRelative=1\nPath=Profiles/anon\nDefault=1\n\n"
       "[Profile1]\nName=named\nIsRelative=1\nPath=Profiles/n\n\n",
       L"anon", {L"keep", L"named"}, L"~/Profiles/anon/"},
      {"no IsRelative=: the path taken as it is",
       "[General]\n\n[Profile0]\nName=bare\nPath=Profiles/bare\nDefault=1\n\n",
       L"bare", {L"keep", L"bare"}, L"Profiles/bare/"},
      {"no Path=: the base folder",
       "[General]\n\n[Profile0]\nName=nopath\nIsRelative=1\nDefault=1\n\n",
       L"nopath", {L"keep", L"nopath"}, L"~/"},
      {"a third line feed starts the next block with it",
       "[General]\n\n\n[Profile0]\nName=spaced\nIsRelative=1\nPath=Profiles/sp\n\n\n"
       "[Profile1]\nName=after\nIsRelative=1\nPath=Profiles/af\n\n",
       L"after", {L"keep", L"spaced", L"after"}, L"~/Profiles/af/"},
      {"an empty block ends the walk: the profiles after it are never read",
       "[General]\n\n[Profile0]\nName=before\nIsRelative=1\nPath=Profiles/b\n\n\n\n"
       "[Profile1]\nName=hidden\nIsRelative=1\nPath=Profiles/h\n\n",
       L"hidden", {L"keep", L"before"}, L""},
      {"CRLF lines throughout: no two line feeds meet, so no block",
       "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=crlf\r\n"
       "IsRelative=1\r\nPath=Profiles/c\r\n\r\n",
       L"crlf", {L"keep"}, L""},
      {"CRLF lines, bare empty lines: values keep the carriage return, \"1\\r\" is not relative",
       "[General]\r\n\n[Profile0]\r\nName=mixed\r\nIsRelative=1\r\nPath=Profiles/m\r\n"
       "Default=1\r\n\n",
       L"mixed", {L"keep", L"mixed\r"}, L"Profiles/m\r/"},
      {"no empty line at all", "[General]\nStartWithLastProfile=1\n", L"x", {L"keep"}, L""},
      {"an empty file", "", L"x", {L"keep"}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunInSandbox([&c] {
      const std::string data = DataFolder();
      WriteFile(data + "profiles.ini", c.ini);
      std::vector<std::wstring> names{L"keep"};
      EXPECT_EQ(CFirefoxUtils::GetFirefoxProfiles_12X(names), 0);
      EXPECT_EQ(names, c.names);
      std::wstring folder = L"unchanged";
      EXPECT_EQ(CFirefoxUtils::GetFirefoxProfileDir_12X(folder, c.profile), 0);
      const std::wstring expected = c.folder.empty()        ? L"unchanged"
                                    : c.folder[0] != L'~' ? c.folder
                                                          : Wide(data) + c.folder.substr(2);
      EXPECT_EQ(folder, expected);
    });
  }
}

// A profiles.ini of a megabyte of profiles is walked once, block by block: every profile is
// listed and the last one is found.
TEST(FirefoxProfiles, ALargeProfilesIniIsWalkedInOnePass) {
  RunInSandbox([] {
    const int count = 20000;
    std::string ini = "[General]\nStartWithLastProfile=1\n\n";
    std::vector<std::wstring> expected;
    for (int i = 0; i < count; ++i) {
      const std::string name = "profile-" + std::to_string(100000 + i);
      ini += "[Profile" + std::to_string(i) + "]\nName=" + name + "\nIsRelative=1\nPath=Profiles/" +
             name + "\n\n";
      expected.push_back(Wide(name));
    }
    ASSERT_GT(ini.size(), 1u << 20);
    WriteFile(DataFolder() + "profiles.ini", ini);
    std::vector<std::wstring> names;
    EXPECT_EQ(CFirefoxUtils::GetFirefoxProfiles_12X(names), 0);
    EXPECT_EQ(names, expected);
    std::wstring folder;
    EXPECT_EQ(CFirefoxUtils::GetFirefoxProfileDir_12X(folder, expected.back()), 0);
    EXPECT_EQ(folder, Wide(DataFolder() + "Profiles/") + expected.back() + L"/");
  });
}

// A profiles.ini that is missing or cannot be read gives no profile. It lies in the user's
// folder and is read as root: a file beyond the cap of an INI file, a link (to a root-only file)
// or a FIFO at its name is not read, and nothing blocks.
TEST(FirefoxProfiles, AProfilesIniThatCannotBeReadGivesNoProfile) {
  const char kIni[] = "[General]\n\n[Profile0]\nName=secret\nIsRelative=1\nPath=Profiles/s\n\n";
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    int32_t readResult;
  } cases[] = {
      {"missing", [](const std::string&) {}, -6},
      {"a folder in its place", [](const std::string& path) { MakeDirs(path); }, -32},
      {"beyond the cap",
       [&kIni](const std::string& path) {
         WriteFile(path, kIni + std::string((4u << 20) + 1 - std::strlen(kIni), '\n'));
       },
       -32},
      {"a link to a root-only file",
       [&kIni](const std::string& path) {
         WriteFile("/etc/root-only.ini", kIni, 0600);
         ASSERT_EQ(symlink("/etc/root-only.ini", path.c_str()), 0);
       },
       -32},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, -32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunInSandbox([&c] {
      MakeDirs(DataFolder());
      c.make(DataFolder() + "profiles.ini");
      std::wstring text = L"kept";
      EXPECT_EQ(CFirefoxUtils::ReadProfileIni(text), c.readResult);
      std::vector<std::wstring> names;
      EXPECT_EQ(CFirefoxUtils::GetFirefoxProfiles_12X(names), -6);
      EXPECT_TRUE(names.empty());
      std::wstring folder = L"kept";
      EXPECT_EQ(CFirefoxUtils::GetFirefoxProfileDir_12X(folder, L"secret"), -6);
      EXPECT_EQ(folder, L"kept");
    });
  }
}

TEST(FirefoxProfiles, DefaultProfileFolderByListing) {
  RunInSandbox([] {
    // A home folder whose name a shell would read: it stays a plain path.
    const std::string home = "/Users/o'neil \"$(touch /tmp/ran)\"";
    setenv("HOME", home.c_str(), 1);
    const std::string profiles = home + "/Library/Application Support/Firefox/Profiles/";
    std::wstring folder = L"kept";
    EXPECT_EQ(CFirefoxUtils::GetFirefoxProfileDir(folder), -13);
    EXPECT_EQ(folder, L"kept");

    MakeDirs(profiles + "zz.default");
    MakeDirs(profiles + "b.default");
    MakeDirs(profiles + "c.default-release");
    MakeDirs(profiles + ".hidden.default");
    WriteFile(profiles + "a.default", "a file, not a folder");
    EXPECT_EQ(CFirefoxUtils::GetFirefoxProfileDir(folder), 0);
    EXPECT_EQ(folder, Wide(profiles + "b.default/"));
    EXPECT_NE(access("/tmp/ran", F_OK), 0);

    unsetenv("HOME");
    EXPECT_EQ(CFirefoxUtils::GetFirefoxProfileDir(folder), -1);
  });
}

TEST(FirefoxProfiles, FirefoxOwnSqliteLibrary) {
  RunInSandbox([] {
    std::wstring path = L"kept";
    EXPECT_EQ(CFirefoxUtils::GetFirefoxSQLiteDir(path), -1);
    EXPECT_EQ(path, L"kept");

    testsupport::MakeAppBundle("/Applications/Firefox.app", "org.mozilla.firefox", "3.6.12");
    EXPECT_EQ(CFirefoxUtils::GetFirefoxSQLiteDir(path), -1);
    EXPECT_EQ(path, L"");

    WriteFile("/Applications/Firefox.app/Contents/MacOS/libsqlite3.dylib", "library");
    EXPECT_EQ(CFirefoxUtils::GetFirefoxSQLiteDir(path), 0);
    EXPECT_EQ(path, L"/Applications/Firefox.app/Contents/MacOS/libsqlite3.dylib");
  });
}

TEST(FirefoxCleaning, SecureDeleteRebuildsTheDatabase) {
  RunInSandbox([] {
    MakeDatabase();
    EXPECT_EQ(CFirefoxUtils::SecureDelete(
                  Wide(kProfile), L"places.sqlite",
                  std::vector<std::wstring>{L"CREATE TABLE visits (url, at)",
                                            L"INSERT INTO visits VALUES ('fresh.example', 3)"},
                  1),
              0);
    EXPECT_EQ(Rows(kDatabase, L"SELECT url FROM visits"),
              (std::vector<std::wstring>{L"\\sfresh.example"}));
    EXPECT_TRUE(TempFiles().empty());

    // A statement that fails on the new empty database: the old content is back.
    MakeDatabase();
    const std::string before = ReadFile(kDatabase);
    EXPECT_EQ(CFirefoxUtils::SecureDelete(Wide(kProfile) + L"/", L"places.sqlite",
                                          L"DELETE FROM visits WHERE at = 1", 1),
              -1);
    EXPECT_EQ(ReadFile(kDatabase), before);
    EXPECT_TRUE(TempFiles().empty());

    // No database: the copy fails and nothing is left behind.
    EXPECT_LT(CFirefoxUtils::SecureDelete(Wide(kProfile), L"missing.sqlite",
                                          L"SELECT 1", 1),
              0);
    EXPECT_NE(access((std::string(kProfile) + "/missing.sqlite").c_str(), F_OK), 0);
    EXPECT_TRUE(TempFiles().empty());
  });
}

TEST(FirefoxCleaning, TimeFilterCleansACopyFirst) {
  RunInSandbox([] {
    MakeDatabase();
    EXPECT_EQ(CFirefoxUtils::SecureDeleteWithTimeFilter(
                  Wide(kProfile), L"places.sqlite", {L"DELETE FROM visits WHERE at < 2"}, 1),
              0);
    EXPECT_EQ(Rows(kDatabase, L"SELECT url FROM visits"),
              (std::vector<std::wstring>{L"\\skept.example"}));
    // The removed row is not readable anywhere in the file.
    EXPECT_EQ(ReadFile(kDatabase).find("secret.example"), std::string::npos);
    EXPECT_TRUE(TempFiles().empty());

    // The second statement fails: the database is untouched and the copy is gone.
    MakeDatabase();
    const std::string before = ReadFile(kDatabase);
    EXPECT_EQ(CFirefoxUtils::SecureDeleteWithTimeFilter(
                  Wide(kProfile), L"places.sqlite",
                  {L"DELETE FROM visits WHERE at < 2", L"DELETE FROM nowhere"}, 1),
              -1);
    EXPECT_EQ(ReadFile(kDatabase), before);
    EXPECT_TRUE(TempFiles().empty());

    // No statements: the database is replaced by an unchanged copy of itself.
    EXPECT_EQ(CFirefoxUtils::SecureDeleteWithTimeFilter(Wide(kProfile), L"places.sqlite", {}, 0),
              0);
    EXPECT_EQ(ReadFile(kDatabase), before);
    EXPECT_TRUE(TempFiles().empty());
  });
}

TEST(FirefoxCleaning, TimeFilterLeavesTheDatabaseWhenTheReplacementFails) {
  RunInSandbox([] {
    // The profile folder is a file system with room for the database but not for a second
    // file of its size beside it, so the cleaned file cannot be written there.
    MakeDatabase();
    const std::string before = ReadFile(kDatabase);
    ASSERT_EQ(before.size(), 8192u);
    ASSERT_EQ(mount("tmpfs", kProfile, "tmpfs", 0, "size=12k"), 0);
    WriteFile(kDatabase, before);
    const int32_t rc = CFirefoxUtils::SecureDeleteWithTimeFilter(
        Wide(kProfile), L"places.sqlite", {L"DELETE FROM visits WHERE at < 2"}, 1);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(ReadFile(kDatabase), before);
    EXPECT_EQ(Rows(kDatabase, L"SELECT url FROM visits"), kOriginalRows);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(testsupport::ListingOrder(kProfile), (std::vector<std::string>{"places.sqlite"}));
  });
}

// Cleans the test profile's database in mode 1, on a copy (timeFilter) or from empty.
int32_t CleanInOnePass(bool timeFilter) {
  return timeFilter ? CFirefoxUtils::SecureDeleteWithTimeFilter(
                          Wide(kProfile), L"places.sqlite", {L"DELETE FROM visits WHERE at < 2"}, 1)
                    : CFirefoxUtils::SecureDelete(Wide(kProfile), L"places.sqlite",
                                                  L"CREATE TABLE visits (url, at)", 1);
}

// The database belongs to the user: the cleaned one keeps its owner and mode so that the
// user's browser can still open it, and the old content is wiped through the file that was
// opened, not through whatever stands at the path.
TEST(FirefoxCleaning, TheCleanedDatabaseKeepsOwnerAndModeAndTheOldContentIsWiped) {
  RunInSandbox([] {
    for (bool timeFilter : {false, true}) {
      MakeDatabase();
      ASSERT_EQ(chown(kDatabase, 501, 20), 0);
      ASSERT_EQ(chmod(kDatabase, 0644), 0);
      const int old = open(kDatabase, O_RDONLY);
      ASSERT_GE(old, 0);
      const int32_t rc = CleanInOnePass(timeFilter);
      EXPECT_EQ(rc, 0);
      struct stat st;
      ASSERT_EQ(stat(kDatabase, &st), 0);
      EXPECT_EQ(st.st_uid, 501u);
      EXPECT_EQ(st.st_gid, 20u);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
      std::string oldContent(8192, '\0');
      EXPECT_EQ(pread(old, &oldContent[0], oldContent.size(), 0), 8192);
      close(old);
      EXPECT_EQ(oldContent.find("secret.example"), std::string::npos);
      EXPECT_EQ(ReadFile(kDatabase).find("secret.example"), std::string::npos);
      EXPECT_TRUE(TempFiles().empty());
    }
  });
}

// A user links a file of root's into the profile under the database's name: the name gets the
// cleaned database, and the file under its other name keeps its bytes (it is not wiped).
TEST(FirefoxCleaning, ADatabaseWithASecondNameIsReplacedButNotWiped) {
  RunInSandbox([] {
    for (bool timeFilter : {false, true}) {
      MakeDatabase();
      const std::string other = std::string(kProfile) + "/../root-owned.sqlite";
      ::unlink(other.c_str());
      ASSERT_EQ(link(kDatabase, other.c_str()), 0);
      const std::string before = ReadFile(other);
      const int32_t rc = CleanInOnePass(timeFilter);
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(ReadFile(other), before) << "time filter " << timeFilter;
      EXPECT_EQ(ReadFile(kDatabase).find("secret.example"), std::string::npos);
      EXPECT_TRUE(TempFiles().empty());
      ::unlink(other.c_str());
    }
  });
}

// A link planted at the database's path is refused, and the file it points to is neither
// overwritten nor replaced.
TEST(FirefoxCleaning, ALinkAtTheDatabasePathIsRefused) {
  RunInSandbox([] {
    MakeDatabase();
    ASSERT_EQ(rename(kDatabase, "/etc/root-only.sqlite"), 0);
    ASSERT_EQ(symlink("/etc/root-only.sqlite", kDatabase), 0);
    const std::string before = ReadFile("/etc/root-only.sqlite");
    EXPECT_LT(CFirefoxUtils::SecureDeleteWithTimeFilter(
                  Wide(kProfile), L"places.sqlite", {L"DELETE FROM visits WHERE at < 2"}, 1),
              0);
    EXPECT_LT(CFirefoxUtils::SecureDelete(Wide(kProfile), L"places.sqlite",
                                          L"CREATE TABLE visits (url, at)", 1),
              0);
    EXPECT_EQ(ReadFile("/etc/root-only.sqlite"), before);
    struct stat st;
    ASSERT_EQ(lstat(kDatabase, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(TempFiles().empty());
  });
}

}  // namespace

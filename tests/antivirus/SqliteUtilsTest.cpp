// The SQLite layer: code translation, column reads, handles, and the private copies of another
// product's database.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "AntivirusFixture.h"
#include "Sandbox.h"
#include "SqliteUtils.h"
#include "TestHelpers.h"

using avtest::MakeSqliteStore;
using testsupport::TempFolder;

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Whether this process holds a descriptor open on the file.
bool HoldsOpen(const std::string& path) {
  DIR* fds = ::opendir("/proc/self/fd");
  bool found = false;
  while (dirent* entry = ::readdir(fds)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = true;
  }
  ::closedir(fds);
  return found;
}

}  // namespace

TEST(SqliteUtils, TranslatesResultCodes) {
  const struct {
    int sqlite;
    int framework;
  } cases[] = {{SQLITE_OK, 0},          {SQLITE_PERM, -32},     {SQLITE_BUSY, -32},
               {SQLITE_LOCKED, -32},    {SQLITE_AUTH, -32},     {SQLITE_NOMEM, -33},
               {SQLITE_READONLY, -34},  {SQLITE_IOERR, -34},    {SQLITE_CORRUPT, -4},
               {SQLITE_CANTOPEN, -1},   {SQLITE_ERROR, -1},     {SQLITE_NOTADB, -1},
               {SQLITE_ROW, -1},        {SQLITE_DONE, -1},      {SQLITE_BUSY_RECOVERY, -32},
               {SQLITE_IOERR_READ, -34}};
  for (const auto& c : cases)
    EXPECT_EQ(c.framework, CSqliteUtils::ConvertSqliteError(c.sqlite)) << c.sqlite;
}

TEST(SqliteUtils, ColumnsAndHandles) {
  sqlite3* db = nullptr;
  ASSERT_EQ(0, CSqliteUtils::_sqlite3_open(L":memory:", &db));
  ASSERT_EQ(0, CSqliteUtils::_sqlite3_exec(
                   &db, L"CREATE TABLE t(a, b); INSERT INTO t VALUES('Gr\u00fc\u00dfe', NULL);"));
  EXPECT_EQ(-1, CSqliteUtils::_sqlite3_exec(&db, L"SELECT * FROM missing"));
  EXPECT_EQ(-1, CSqliteUtils::_sqlite3_errcode(db));

  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(0, CSqliteUtils::_sqlite3_prepare(&db, L"SELECT a, b, 42 FROM t", &statement));
  ASSERT_EQ(SQLITE_ROW, CSqliteUtils::_sqlite3_step(&statement));
  EXPECT_EQ(L"Gr\u00fc\u00dfe", CSqliteUtils::_sqlite3_column_text(&statement, 0));
  EXPECT_EQ(L"", CSqliteUtils::_sqlite3_column_text(&statement, 1));  // NULL
  EXPECT_EQ(L"", CSqliteUtils::_sqlite3_column_text(&statement, 3));  // past the last
  EXPECT_EQ(L"", CSqliteUtils::_sqlite3_column_text(&statement, -1));
  EXPECT_EQ(42, CSqliteUtils::_sqlite3_column_int(&statement, 2));
  EXPECT_EQ(42, CSqliteUtils::_sqlite3_column_int64(&statement, 2));
  EXPECT_EQ(0, CSqliteUtils::_sqlite3_column_int(&statement, 7));
  EXPECT_EQ(SQLITE_DONE, CSqliteUtils::_sqlite3_step(&statement));
  EXPECT_EQ(SQLITE_OK, CSqliteUtils::_sqlite3_finalize(&statement));
  EXPECT_EQ(nullptr, statement);

  EXPECT_EQ(-1, CSqliteUtils::_sqlite3_prepare(&db, L"SELEKT nothing", &statement));
  EXPECT_EQ(nullptr, statement);

  CSqliteUtils::_sqlite3_close(&db);
  EXPECT_EQ(nullptr, db);
  CSqliteUtils::_sqlite3_close(&db);  // a null handle: nothing happens
  CSqliteUtils::_sqlite3_close(nullptr);
}

// The copy holds the same tables and rows; the product's file is closed afterwards and unchanged.
TEST(SqliteUtils, CopiesIntoAPrivateDatabase) {
  TempFolder folder;
  const std::string path = folder / "product.db";
  MakeSqliteStore(path,
                  "CREATE TABLE info(k TEXT, v TEXT); INSERT INTO info VALUES('engine','5.1');"
                  "INSERT INTO info VALUES('defs','77');");
  struct stat before;
  ASSERT_EQ(0, ::stat(path.c_str(), &before));

  sqlite3* copy = nullptr;
  ASSERT_EQ(0, CSqliteUtils::CopySqliteDatabaseToMemory(Wide(path), &copy));
  EXPECT_FALSE(HoldsOpen(path));
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(0, CSqliteUtils::_sqlite3_prepare(&copy, L"SELECT v FROM info ORDER BY k", &statement));
  ASSERT_EQ(SQLITE_ROW, CSqliteUtils::_sqlite3_step(&statement));
  EXPECT_EQ(L"77", CSqliteUtils::_sqlite3_column_text(&statement, 0));
  ASSERT_EQ(SQLITE_ROW, CSqliteUtils::_sqlite3_step(&statement));
  EXPECT_EQ(L"5.1", CSqliteUtils::_sqlite3_column_text(&statement, 0));
  CSqliteUtils::_sqlite3_finalize(&statement);

  // Changing the copy leaves the product's file alone.
  EXPECT_EQ(0, CSqliteUtils::_sqlite3_exec(&copy, L"DELETE FROM info"));
  struct stat after;
  ASSERT_EQ(0, ::stat(path.c_str(), &after));
  EXPECT_EQ(before.st_mtime, after.st_mtime);
  EXPECT_EQ(before.st_size, after.st_size);

  // And back into a file of our own.
  const std::string saved = folder / "saved.db";
  EXPECT_EQ(0, CSqliteUtils::CopySqliteDatabaseToFile(&copy, Wide(saved)));
  CSqliteUtils::_sqlite3_close(&copy);
  sqlite3* reread = nullptr;
  ASSERT_EQ(0, CSqliteUtils::CopySqliteDatabaseToMemory(Wide(saved), &reread));
  ASSERT_EQ(0, CSqliteUtils::_sqlite3_prepare(&reread, L"SELECT count(*) FROM info", &statement));
  ASSERT_EQ(SQLITE_ROW, CSqliteUtils::_sqlite3_step(&statement));
  EXPECT_EQ(0, CSqliteUtils::_sqlite3_column_int(&statement, 0));
  CSqliteUtils::_sqlite3_finalize(&statement);
  CSqliteUtils::_sqlite3_close(&reread);
}

// A missing file is never created; what is not a plain database file is refused without
// blocking; the private database stays for the caller to close in every case.
TEST(SqliteUtils, RefusesWhatIsNoDatabaseFile) {
  TempFolder folder;
  const std::string real = folder / "real.db";
  MakeSqliteStore(real, "CREATE TABLE t(a);");
  ASSERT_EQ(0, ::symlink(real.c_str(), (folder / "link.db").c_str()));
  ASSERT_EQ(0, ::mkfifo((folder / "pipe.db").c_str(), 0600));
  testsupport::WriteFile(folder / "text.db", "just some text, no database at all\n");
  ASSERT_EQ(0, ::mkdir((folder / "folder.db").c_str(), 0700));

  const struct {
    std::string name;
    int expected;
  } cases[] = {{"missing.db", -6}, {"no/such/folder/x.db", -6}, {"link.db", -1},
               {"pipe.db", -1},    {"text.db", -1},             {"folder.db", -1}};
  for (const auto& c : cases) {
    sqlite3* copy = nullptr;
    EXPECT_EQ(c.expected, CSqliteUtils::CopySqliteDatabaseToMemory(Wide(folder / c.name), &copy))
        << c.name;
    EXPECT_NE(nullptr, copy) << c.name;
    CSqliteUtils::_sqlite3_close(&copy);
  }
  struct stat st;
  EXPECT_NE(0, ::stat((folder / "missing.db").c_str(), &st));
  EXPECT_NE(0, ::stat((folder / "no").c_str(), &st));
}

// The SQLite layer: code translation, column reads, handles, and the private copies of another
// product's database.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "AntivirusFixture.h"
#include "HostileInputs.h"
#include "SQLiteStore.h"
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

// Text with no UTF-8 form (half a surrogate pair) is refused at each call: narrowed leniently it
// was the empty text, which opens a fresh temporary database (a copy "saved" to it is lost),
// runs no statement with success and binds the key ''.
TEST(SqliteUtils, TextWithNoUtf8FormIsRefused) {
  TempFolder folder;
  const std::string path = folder / "product.db";
  MakeSqliteStore(path, "CREATE TABLE info(k TEXT, v TEXT); INSERT INTO info VALUES('', 'empty key');");
  const std::wstring lone(1, static_cast<wchar_t>(0xD800));
  sqlite3* db = nullptr;
  EXPECT_EQ(-3, CSqliteUtils::_sqlite3_open(Wide(folder / "new.db") + lone, &db));
  EXPECT_EQ(nullptr, db);
  ASSERT_EQ(0, CSqliteUtils::CopySqliteDatabaseToMemory(Wide(path), &db));
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(-3, CSqliteUtils::_sqlite3_prepare(&db, L"SELECT v FROM info" + lone, &statement));
  EXPECT_EQ(-3, CSqliteUtils::_sqlite3_exec(&db, L"DELETE FROM info" + lone));
  EXPECT_EQ(-3, CSqliteUtils::CopySqliteDatabaseToFile(&db, Wide(folder / "saved.db") + lone));
  CSqliteUtils::_sqlite3_close(&db);
  sqlite3* other = nullptr;
  EXPECT_EQ(-3, CSqliteUtils::CopySqliteDatabaseToMemory(Wide(path) + lone, &other));
  CSqliteUtils::_sqlite3_close(&other);
  std::wstring text = L"unchanged";
  EXPECT_EQ(-3, CSqliteUtils::SelectFirstTextFromCopy(Wide(path), L"info", L"v", L"k", lone, text));
  EXPECT_EQ(L"", text);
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

namespace {

// The first column of the first row of `sql` on the copy of the store at `path` as an integer;
// -100 - the step's code when the statement gives no row, or the copy's code.
int CountOnCopy(const std::string& path, const wchar_t* sql) {
  sqlite3* copy = nullptr;
  int result = CSqliteUtils::CopySqliteDatabaseToMemory(Wide(path), &copy);
  if (result == 0) {
    sqlite3_stmt* statement = nullptr;
    result = CSqliteUtils::_sqlite3_prepare(&copy, sql, &statement);
    if (result == 0) {
      const int step = CSqliteUtils::_sqlite3_step(&statement);
      result = step == SQLITE_ROW ? CSqliteUtils::_sqlite3_column_int(&statement, 0) : -100 - step;
    }
    CSqliteUtils::_sqlite3_finalize(&statement);
  }
  CSqliteUtils::_sqlite3_close(&copy);
  return result;
}

// CountOnCopy of "SELECT count(*) FROM t" with SQLite's temporary files in `folder`; 98 when a
// file was made there.
int WritesNoTemporaryFile(const std::string& folder, const std::string& path) {
  sqlite3_temp_directory = sqlite3_mprintf("%s", folder.c_str());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) return 99;
  const int count = CountOnCopy(path, L"SELECT count(*) FROM t");
  char events[4096];
  return ::read(watch, events, sizeof events) > 0 ? 98 : count;
}

}  // namespace

// Stores their user has made hostile: each call ends within its bounds, under a watchdog, so that
// a regression fails here instead of holding the run.
TEST(SqliteUtils, HostileStoresEndWithinTheBounds) {
  TempFolder folder;
  const std::string endless = folder / "endless.db";
  MakeSqliteStore(endless, testsupport::EndlessViewSql("threats", "name, path"));
  // Two pages whose header states 1 GiB of pages: as they are, and as a sparse file of 1 GiB.
  const std::string overstated = folder / "overstated.db";
  MakeSqliteStore(overstated, "CREATE TABLE t(a); INSERT INTO t VALUES(1), (2);");
  ASSERT_TRUE(testsupport::OverstateSqlitePageCount(overstated));
  struct stat st;
  ASSERT_EQ(0, ::stat(overstated.c_str(), &st));
  ASSERT_EQ(8192, st.st_size);
  const std::string sparse = folder / "sparse.db";
  testsupport::WriteFile(sparse, testsupport::ReadFile(overstated));
  ASSERT_EQ(0, ::truncate(sparse.c_str(), off_t(1) << 30));
  const std::string swapped = folder / "swapped.db";
  MakeSqliteStore(swapped, "CREATE TABLE t(a);");
  ASSERT_EQ(0, ::mkfifo((folder / "pipe.db").c_str(), 0600));
  ASSERT_EQ(0, ::symlink(endless.c_str(), (folder / "link.db").c_str()));
  const std::string temporary = folder / "sqlite-temp";
  ASSERT_EQ(0, ::mkdir(temporary.c_str(), 0700));

  const struct {
    const char* name;
    int expected;
    std::function<int()> call;
  } cases[] = {
      // A count over an endless view never gives a row: its budget stops it.
      {"endless view", -100 - SQLITE_INTERRUPT,
       [&] { return CountOnCopy(endless, L"SELECT count(*) FROM threats"); }},
      // The header states 1 GiB of pages: nothing is written on disk for it (no temporary
      // database); the file of 8 KiB reads as damaged (-4), the sparse one of 1 GiB is above the
      // cap (-1).
      {"overstated page count", -4, [&] { return WritesNoTemporaryFile(temporary, overstated); }},
      {"sparse file of 1 GiB", -1, [&] { return WritesNoTemporaryFile(temporary, sparse); }},
      {"FIFO", -1, [&] { return CountOnCopy(folder / "pipe.db", L"SELECT 1"); }},
      {"link", -1, [&] { return CountOnCopy(folder / "link.db", L"SELECT 1"); }},
      // The name turns from a database into a FIFO and back between any two steps.
      {"FIFO swapped in", 0,
       [&] {
         testsupport::FifoSwapper swapper(swapped);
         for (int i = 0; i < 300; ++i) {
           const int rc = CountOnCopy(swapped, L"SELECT count(*) FROM t");
           if (rc != 0 && rc != -1) return 97;
         }
         return 0;
       }},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, testsupport::RunWithWatchdog(c.call)) << c.name;
}

// The size cap on the store file, both sides: a database padded to the cap is read whole, one
// byte more is refused before anything is read.
TEST(SqliteUtils, StoreSizeCap) {
  TempFolder folder;
  const std::string path = folder / "padded.db";
  MakeSqliteStore(path, "CREATE TABLE t(a); INSERT INTO t VALUES(7);");
  const off_t cap = static_cast<off_t>(CSQLiteStore::kMaxStoreSize);
  ASSERT_EQ(0, ::truncate(path.c_str(), cap));
  EXPECT_EQ(7, CountOnCopy(path, L"SELECT a FROM t"));
  ASSERT_EQ(0, ::truncate(path.c_str(), cap + 1));
  EXPECT_EQ(-1, CountOnCopy(path, L"SELECT a FROM t"));
}

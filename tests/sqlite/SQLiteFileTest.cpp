// The SQLite file reader: connection lifecycle, statements with bound parameters, cell values,
// the time text and the tag utilities.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "HostileInputs.h"
#include "SQLiteFile.h"
#include "SQLiteStore.h"
#include "SqliteTestSupport.h"
#include "TestHelpers.h"

using sqlitetest::TempFolder;
using testsupport::PinTimeZone;

namespace {

std::wstring Text(const typeProperty& p) {
  std::wstring s;
  EXPECT_EQ(p.getType(), 3);
  p.getVal(s);
  return s;
}

std::vector<typeProperty> Cells(const typeProperty& row) {
  std::vector<typeProperty> cells;
  EXPECT_EQ(row.getVal(cells), PRC_OK);
  return cells;
}

typeProperty W(const wchar_t* s) { return typeProperty(std::wstring(s)); }

class SQLiteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A zone west of UTC without daylight saving: local fields differ from UTC ones.
    PinTimeZone("EST5");
    CErrorInfo::clear();
    ASSERT_EQ(db.Open(folder.NewDatabase(L"test.db"), L"/usr/lib/libsqlite3.dylib"), 0);
  }

  TempFolder folder;
  CSQLiteFile db;
};

TEST_F(SQLiteFileTest, CellsTakeTheFormOfTheirStorageClass) {
  std::vector<typeProperty> rows;
  ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT -3, 1.5, 'abc', NULL, x'010203', x'', ''", {},
                                       rows),
            0);
  ASSERT_EQ(rows.size(), 1u);
  const std::vector<typeProperty> cells = Cells(rows[0]);
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(Text(cells[0]), L"\\i-3");
  EXPECT_EQ(Text(cells[1]), L"\\d1.500000");
  EXPECT_EQ(Text(cells[2]), L"\\sabc");
  EXPECT_EQ(Text(cells[3]), L"\\n");
  typeByteStream blob;
  ASSERT_EQ(cells[4].getVal(blob), PRC_OK);
  ASSERT_EQ(blob.getSize(), 3);
  EXPECT_EQ(blob[0], 1);
  EXPECT_EQ(blob[2], 3);
  ASSERT_EQ(cells[5].getVal(blob), PRC_OK);
  EXPECT_EQ(blob.getSize(), 0);
  EXPECT_EQ(Text(cells[6]), L"\\s");
}

TEST_F(SQLiteFileTest, OnlyAnExactTimeTextBecomesATime) {
  std::vector<typeProperty> rows;
  ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT '2011-05-06 07:08:09'", {}, rows), 0);
  typeTime time;
  ASSERT_EQ(Cells(rows[0])[0].getVal(time), PRC_OK);
  EXPECT_EQ(time.getYear(), 2011);
  EXPECT_EQ(time.getMonth(), 5);
  EXPECT_EQ(time.getDay(), 6);
  EXPECT_EQ(time.getHours(), 7);
  EXPECT_EQ(time.getMinutes(), 8);
  EXPECT_EQ(time.getSeconds(), 9);
  EXPECT_EQ(time.getMillis(), 0);

  // Texts that have the separators in place but are not the time text of what they parse to.
  for (const wchar_t* text : {L"2011-05-06T07:08:09", L" 011-05-06 07:08:09",
                              L"+011-05-06 07:08:09", L"abcd-ef-gh ij:kl:mn", L"2011-05-06 07:08"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT ?", {W((std::wstring(L"\\s") + text).c_str())},
                                         rows),
              0);
    EXPECT_EQ(Text(Cells(rows[0])[0]), std::wstring(L"\\s") + text);
  }
}

TEST_F(SQLiteFileTest, ParametersBindByKindAndTag) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (v)"), 0);
  const typeTime when(0, 9, 8, 7, 6, 5, 2011);
  const unsigned char bytes[] = {0, 255, 7};
  struct Case {
    typeProperty value;
    const wchar_t* typeofText;
    const wchar_t* stored;  // the cell read back as text, or null for a non-text cell
  };
  const Case cases[] = {
      {typeProperty(42), L"integer", L"\\i42"},
      {W(L"\\i-9000000000"), L"integer", L"\\i-9000000000"},
      {W(L"\\i"), L"integer", L"\\i0"},
      {W(L"\\d2.25"), L"real", L"\\d2.250000"},
      {W(L"\\d"), L"real", L"\\d0.000000"},
      {W(L"\\dabc"), L"real", L"\\d0.000000"},
      {W(L"\\s"), L"text", L"\\s"},
      {W(L"\\s50% \"x\" 'y'; DROP TABLE t"), L"text", L"\\s50% \"x\" 'y'; DROP TABLE t"},
      {W(L"\\s\u00e9\u4e2d\U0001F600"), L"text", L"\\s\u00e9\u4e2d\U0001F600"},
      {W(L"\\n"), L"null", L"\\n"},
      {typeProperty(when), L"text", nullptr},
      {typeProperty(typeByteStream(bytes, 3)), L"blob", nullptr},
      {typeProperty(typeByteStream()), L"blob", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString());
    std::vector<typeProperty> rows;
    ASSERT_EQ(db.ExecuteGeneralStatement(L"DELETE FROM t"), 0);
    ASSERT_EQ(db.ExecuteGeneralStatement(L"INSERT INTO t VALUES (?)", {c.value}, rows), 0);
    ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT typeof(v), v FROM t", {}, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<typeProperty> cells = Cells(rows[0]);
    EXPECT_EQ(Text(cells[0]), std::wstring(L"\\s") + c.typeofText);
    if (c.stored != nullptr) EXPECT_EQ(Text(cells[1]), c.stored);
    else EXPECT_TRUE(cells[1] == c.value);
  }
}

TEST_F(SQLiteFileTest, ValuesThatCannotBeBoundFailBeforeAnythingRuns) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a, b)"), 0);
  typeProperty vec;
  vec.addVecVal(1);
  typeProperty map;
  map.addMapVal(L"k", 1);
  const typeProperty bad[] = {typeProperty(), W(L""), W(L"\\"), W(L"plain"), W(L"\\x1"), vec, map};
  const std::vector<typeProperty> marker{W(L"\\smarker")};
  for (const typeProperty& value : bad) {
    SCOPED_TRACE(value.toString());
    std::vector<typeProperty> rows{marker};
    EXPECT_EQ(db.ExecuteGeneralStatement(L"INSERT INTO t VALUES (1, ?)", {value}, rows), -1);
    EXPECT_EQ(rows.size(), 1u);
  }
  // Too few values: nothing runs and the caller's rows stay.
  std::vector<typeProperty> rows{marker};
  EXPECT_EQ(db.ExecuteGeneralStatement(L"INSERT INTO t VALUES (?, ?)", {typeProperty(1)}, rows),
            -1);
  EXPECT_EQ(rows.size(), 1u);
  // Values beyond the markers are ignored.
  EXPECT_EQ(db.ExecuteGeneralStatement(L"INSERT INTO t VALUES (?, ?)",
                                       {typeProperty(1), typeProperty(2), typeProperty(3)}, rows),
            0);
  EXPECT_TRUE(rows.empty());
  ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT count(*) FROM t", {}, rows), 0);
  EXPECT_EQ(Text(Cells(rows[0])[0]), L"\\i1");
}

TEST_F(SQLiteFileTest, StatementsRunOneAtATimeAndFailuresLeaveATrail) {
  std::vector<typeProperty> rows{W(L"\\sold")};
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a); CREATE TABLE u (a)", {}, rows), 0);
  EXPECT_TRUE(rows.empty());
  ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT name FROM sqlite_master", {}, rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Text(Cells(rows[0])[0]), L"\\st");

  // A failure while stepping keeps the rows completed before it.
  ASSERT_EQ(db.ExecuteGeneralStatement(L"INSERT INTO t VALUES (1), (2), (3)"), 0);
  EXPECT_EQ(db.ExecuteGeneralStatement(
                L"SELECT CASE WHEN a < 3 THEN a ELSE abs(-9223372036854775807 - 1) END FROM t",
                {}, rows),
            -1);
  EXPECT_EQ(rows.size(), 2u);

  CErrorInfo::clear();
  EXPECT_EQ(db.ExecuteGeneralStatement(L"SELEKT 1"), -1);
  EXPECT_EQ(db.ExecuteGeneralStatement(L"   "), -1);
  int code = 0;
  std::wstring trail;
  CErrorInfo::toString(code, trail);
  EXPECT_EQ(code, -1);
  EXPECT_NE(trail.find(L"SQLiteFile.cpp"), std::wstring::npos);
  EXPECT_TRUE(db.IsOpen());
}

TEST_F(SQLiteFileTest, LifecycleAndCopies) {
  EXPECT_EQ(db.Open(folder.Path(L"other.db"), L""), -1);
  EXPECT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a)"), 0);

  {
    CSQLiteFile copy(db);
    ASSERT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.ExecuteGeneralStatement(L"INSERT INTO t VALUES (5)"), 0);
    EXPECT_EQ(copy.Close(), 0);
  }
  std::vector<typeProperty> rows;
  ASSERT_EQ(db.ExecuteGeneralStatement(L"SELECT a FROM t", {}, rows), 0);
  ASSERT_EQ(rows.size(), 1u);

  EXPECT_EQ(db.Close(), 0);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(db.Close(), -1);
  EXPECT_EQ(db.ExecuteGeneralStatement(L"SELECT 1", {}, rows), -1);
  CSQLiteFile closedCopy(db);
  EXPECT_FALSE(closedCopy.IsOpen());

  // A folder that does not exist: the open fails and the object stays closed.
  EXPECT_EQ(db.Open(folder.Path(L"missing/x.db"), L""), -1);
  EXPECT_FALSE(db.IsOpen());

  // A relative name beginning with "file:" is a file name, not a URI with options.
  ASSERT_EQ(chdir(folder.Narrow().c_str()), 0);
  folder.NewDatabase(L"file:plain.db?mode=ro");
  ASSERT_EQ(db.Open(L"file:plain.db?mode=ro", L""), 0);
  EXPECT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a)"), 0);
  EXPECT_EQ(access((folder.Narrow() + "/file:plain.db?mode=ro").c_str(), F_OK), 0);
}

TEST_F(SQLiteFileTest, TimeText) {
  EXPECT_EQ(db.ConvertTimeToText(typeTime(0, 9, 8, 7, 6, 5, 2011)), L"2011-05-06 07:08:09");
  EXPECT_EQ(db.ConvertTimeToText(typeTime(0, 0, 0, 0, 1, 1, 33)), L"0033-01-01 00:00:00");

  typeTime time(123, 1, 2, 3, 4, 5, 1999);
  EXPECT_EQ(db.ParseTextAsTime(L"2011-05-06 07:08", time), -1);
  EXPECT_EQ(time.getYear(), 1999);
  EXPECT_EQ(db.ParseTextAsTime(L"\\s2011-05-06 07:08:09", time), 0);
  EXPECT_EQ(db.ConvertTimeToText(time), L"2011-05-06 07:08:09");
  EXPECT_EQ(time.getMillis(), 123);
  // Digits are not tested: letters read as 0.
  EXPECT_EQ(db.ParseTextAsTime(L"abcd-ef-gh ij:kl:mn", time), 0);
  EXPECT_EQ(time.getYear(), 0);
  EXPECT_EQ(time.getSeconds(), 0);
}

TEST(SQLiteTags, SetTestAndGet) {
  typeProperty p;
  CSQLiteFile::SetI64(p, -5);
  EXPECT_EQ(Text(p), L"\\i-5");
  int64_t v64 = 0;
  EXPECT_EQ(CSQLiteFile::GetI64(p, v64), 0);
  EXPECT_EQ(v64, -5);
  CSQLiteFile::SetI32(p, -1);
  EXPECT_EQ(Text(p), L"\\i-1");
  p.setVal(std::wstring(L"\\i4294967297"));
  int32_t v32 = 0;
  EXPECT_EQ(CSQLiteFile::GetI32(p, v32), 0);
  EXPECT_EQ(v32, 1);

  CSQLiteFile::SetDouble(p, 3.14);
  EXPECT_EQ(Text(p), L"\\d3.140000");
  double d = 0;
  EXPECT_EQ(CSQLiteFile::GetDouble(p, d), 0);
  EXPECT_DOUBLE_EQ(d, 3.14);
  CSQLiteFile::SetString(p, L"abc");
  std::wstring s;
  EXPECT_EQ(CSQLiteFile::GetString(p, s), 0);
  EXPECT_EQ(s, L"abc");
  CSQLiteFile::SetNULL(p);
  EXPECT_EQ(CSQLiteFile::IsNULL(p), 0);

  // Wrong kind, too short or another tag: -1 and the output untouched.
  s = L"keep";
  v32 = 7;
  const typeProperty wrong[] = {typeProperty(5), W(L"\\"), W(L"\\i3"), typeProperty()};
  for (const typeProperty& q : wrong) {
    EXPECT_EQ(CSQLiteFile::GetString(q, s), -1);
    EXPECT_EQ(CSQLiteFile::IsDouble(q), -1);
    EXPECT_EQ(CSQLiteFile::IsNULL(q), -1);
  }
  EXPECT_EQ(s, L"keep");
  EXPECT_EQ(CSQLiteFile::IsI32(W(L"\\i3")), 0);
  EXPECT_EQ(CSQLiteFile::GetI32(W(L"\\s3"), v32), -1);
  EXPECT_EQ(v32, 7);
}

}  // namespace

namespace {

// Other products' databases: never created, read-only when only read, and opened defensively.
TEST(SQLiteForeignFiles, MissingFilesAreNeverCreated) {
  TempFolder folder;
  for (bool readOnly : {false, true}) {
    CSQLiteFile db;
    const std::wstring path = folder.Path(L"absent.db");
    EXPECT_EQ(readOnly ? db.OpenReadOnly(path, L"") : db.Open(path, L""), -1);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_NE(access((folder.Narrow() + "/absent.db").c_str(), F_OK), 0);
  }
}

TEST(SQLiteForeignFiles, PipesAndLinksAreRefused) {
  TempFolder folder;
  const std::string pipe = folder.Narrow() + "/pipe.db";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  CSQLiteFile db;
  EXPECT_EQ(db.OpenReadOnly(CStringUtils::StringToWString(pipe), L""), -1);
  EXPECT_EQ(db.Open(CStringUtils::StringToWString(pipe), L""), -1);

  // A link is neither read nor written through.
  folder.NewDatabase(L"real.db");
  ASSERT_EQ(symlink("real.db", (folder.Narrow() + "/link.db").c_str()), 0);
  EXPECT_EQ(db.Open(folder.Path(L"link.db"), L""), -1);
  EXPECT_EQ(db.OpenReadOnly(folder.Path(L"link.db"), L""), -1);
  EXPECT_FALSE(db.IsOpen());
}

TEST(SQLiteForeignFiles, ReadOnlyOpenWritesNothing) {
  TempFolder folder;
  {
    CSQLiteFile writer;
    ASSERT_EQ(writer.Open(folder.NewDatabase(L"product.db"), L""), 0);
    ASSERT_EQ(writer.ExecuteGeneralStatement(L"CREATE TABLE t (a)"), 0);
  }
  CSQLiteFile reader;
  ASSERT_EQ(reader.OpenReadOnly(folder.Path(L"product.db"), L""), 0);
  EXPECT_EQ(reader.ExecuteGeneralStatement(L"INSERT INTO t VALUES (1)"), -1);
  std::vector<typeProperty> rows;
  ASSERT_EQ(reader.ExecuteGeneralStatement(L"SELECT count(*) FROM t", {}, rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  // A copy opens read-only too.
  CSQLiteFile copy(reader);
  ASSERT_TRUE(copy.IsOpen());
  EXPECT_EQ(copy.ExecuteGeneralStatement(L"CREATE TABLE u (a)"), -1);
}

TEST(SQLiteForeignFiles, SchemaIsNotTrustedAndCannotBeRewritten) {
  TempFolder folder;
  CSQLiteFile db;
  ASSERT_EQ(db.Open(folder.NewDatabase(L"product.db"), L""), 0);
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a)"), 0);
  std::vector<typeProperty> rows;
  ASSERT_EQ(db.ExecuteGeneralStatement(L"PRAGMA trusted_schema", {}, rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Text(Cells(rows[0])[0]), L"\\i0");
  // Defensive: the schema table stays read-only even with writable_schema asked for.
  EXPECT_EQ(db.ExecuteGeneralStatement(L"PRAGMA writable_schema = ON"), 0);
  EXPECT_EQ(db.ExecuteGeneralStatement(L"UPDATE sqlite_master SET sql = 'CREATE TABLE t (b)'"),
            -1);
}

}  // namespace

namespace {

// A database at `name` in the folder made by the statements; its path.
std::wstring MakeDatabase(const TempFolder& folder, const wchar_t* name,
                          const std::vector<std::wstring>& statements) {
  CSQLiteFile writer;
  const std::wstring path = folder.NewDatabase(name);
  EXPECT_EQ(writer.Open(path, L""), 0);
  for (const std::wstring& sql : statements) EXPECT_EQ(writer.ExecuteGeneralStatement(sql), 0);
  return path;
}

// A statement's code on the database, opened read-only or for writing, and its row count in
// `rows` (when given).
int RunOn(const std::wstring& path, bool readOnly, const std::wstring& sql, size_t* rows = nullptr) {
  CSQLiteFile db;
  if ((readOnly ? db.OpenReadOnly(path, L"") : db.Open(path, L"")) != 0) return -100;
  std::vector<typeProperty> result;
  const int rc = db.ExecuteGeneralStatement(sql, {}, result);
  if (rows != nullptr) *rows = result.size();
  return rc;
}

}  // namespace

// Databases their user has made hostile: each statement ends within its bounds, under a
// watchdog, so that a regression fails here instead of holding the run.
TEST(SQLiteForeignFiles, StatementsEndWithinTheirBounds) {
  TempFolder folder;
  const std::wstring endless = MakeDatabase(
      folder, L"endless.db",
      {CStringUtils::StringToWString(testsupport::EndlessViewSql("threats", "name, path"))});
  for (bool readOnly : {true, false}) {
    // Never a row: the budget of work stops it. Rows without end: the bound on rows does.
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([&] {
      return RunOn(endless, readOnly, L"SELECT count(*) FROM threats");
    })) << readOnly;
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([&] {
      return RunOn(endless, readOnly, L"SELECT * FROM threats");
    })) << readOnly;
  }
  // The bound on rows, both sides.
  for (size_t count : {CSQLiteStore::kMaxRows, CSQLiteStore::kMaxRows + 1}) {
    size_t rows = 0;
    const std::wstring sql = L"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT " +
                             std::to_wstring(count) + L") SELECT n FROM r";
    const int rc = RunOn(endless, true, sql, &rows);
    EXPECT_EQ(count == CSQLiteStore::kMaxRows ? 0 : -1, rc) << count;
    EXPECT_EQ(CSQLiteStore::kMaxRows, rows) << count;
  }
}

// A database only read is read once through one descriptor: its name turned into a FIFO between
// any two steps cannot hold the open, and a file above the size cap is refused unread.
TEST(SQLiteForeignFiles, ReadOnlyOpenReadsOneDescriptor) {
  TempFolder folder;
  const std::wstring path = MakeDatabase(folder, L"swapped.db", {L"CREATE TABLE t (a)"});
  EXPECT_EQ(0, testsupport::RunWithWatchdog([&] {
    testsupport::FifoSwapper swapper(folder.Narrow() + "/swapped.db");
    for (int i = 0; i < 300; ++i) {
      const int rc = RunOn(path, true, L"SELECT count(*) FROM t");
      if (rc != 0 && rc != -100) return 97;
    }
    return 0;
  }));

  const std::wstring padded =
      MakeDatabase(folder, L"padded.db", {L"CREATE TABLE t (a)", L"INSERT INTO t VALUES (7)"});
  const std::string narrow = folder.Narrow() + "/padded.db";
  const off_t cap = static_cast<off_t>(CSQLiteStore::kMaxStoreSize);
  ASSERT_EQ(0, truncate(narrow.c_str(), cap));
  size_t rows = 0;
  EXPECT_EQ(0, RunOn(padded, true, L"SELECT a FROM t", &rows));
  EXPECT_EQ(1u, rows);
  ASSERT_EQ(0, truncate(narrow.c_str(), cap + 1));
  EXPECT_EQ(-100, RunOn(padded, true, L"SELECT a FROM t"));
}

// Whole-table reads, inserts and the table copy between two database files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Pelux_Defs.h"
#include "SQLiteFile.h"
#include "SqliteTestSupport.h"
#include "TestHelpers.h"

using sqlitetest::TempFolder;
using testsupport::PinTimeZone;

namespace {

typeProperty W(const std::wstring& s) { return typeProperty(s); }

typeProperty Row(const std::vector<typeProperty>& cells) { return typeProperty(cells); }

// Every row of `sql` as its cells' text forms, one string per row ("\i1|\sx|...").
std::vector<std::wstring> Dump(CSQLiteFile& db, const std::wstring& sql) {
  std::vector<typeProperty> rows;
  EXPECT_EQ(db.ExecuteGeneralStatement(sql, {}, rows), 0);
  std::vector<std::wstring> out;
  for (const typeProperty& row : rows) {
    std::vector<typeProperty> cells;
    row.getVal(cells);
    std::wstring line;
    for (size_t i = 0; i < cells.size(); ++i) {
      std::wstring text;
      if (cells[i].getVal(text) != PRC_OK) {
        text = L"<kind " + std::to_wstring(cells[i].getType()) + L">";
      }
      line += (i ? L"|" : L"") + text;
    }
    out.push_back(line);
  }
  return out;
}

class SQLiteTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PinTimeZone("EST5");
    ASSERT_EQ(db.Open(folder.NewDatabase(L"source.db"), L""), 0);
  }

  TempFolder folder;
  CSQLiteFile db;
};

TEST_F(SQLiteTableTest, ColumnNamesAndSelect) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a, b, c)"), 0);
  std::vector<std::wstring> names{L"x"};
  EXPECT_EQ(db.GetColumnNamesForTable(L"t", names), 0);
  EXPECT_EQ(db.GetColumnNamesForTable(L"t", names), 0);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"x", L"a", L"b", L"c", L"a", L"b", L"c"}));

  std::vector<std::wstring> none;
  EXPECT_EQ(db.GetColumnNamesForTable(L"missing", none), -1);
  EXPECT_TRUE(none.empty());

  std::vector<typeProperty> rows{W(L"\\sold")};
  EXPECT_EQ(db.ExecuteSelectStatement(L"t", rows), 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(db.ExecuteSelectStatement(L"missing", rows), -1);

  CSQLiteFile closed;
  EXPECT_EQ(closed.ExecuteSelectStatement(L"t", rows), -1);
  EXPECT_EQ(closed.GetColumnNamesForTable(L"t", names), -1);
  EXPECT_EQ(closed.ExecuteInsertStatements(L"t", {Row({W(L"\\i1")})}), -1);
}

TEST_F(SQLiteTableTest, InsertsIntoAllOrChosenColumns) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a, b DEFAULT 'dflt', c)"), 0);
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i1"), W(L"\\s2"), W(L"\\n")}), 0);
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i5"), W(L"\\sx")}, {2, 0}), 0);
  // More values than columns: the leading ones are used. Fewer: the row fails.
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i7"), W(L"\\i8")}, {1}), 0);
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i9")}, {0, 1}), -1);
  // An empty column choice, or an index outside the column list, fails.
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i9")}, {}), -1);
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i9")}, {3}), -1);
  EXPECT_EQ(db.ExecuteInsertStatement(L"t", {W(L"\\i9")}, {-1}), -1);
  EXPECT_EQ(db.ExecuteInsertStatement(L"missing", {W(L"\\i9")}), -1);

  EXPECT_EQ(Dump(db, L"SELECT a, b, c FROM t"),
            (std::vector<std::wstring>{L"\\i1|\\s2|\\n", L"\\sx|\\sdflt|\\i5",
                                       L"\\n|\\i7|\\n"}));
}

TEST_F(SQLiteTableTest, ManyRowsStopAtTheFirstBadOne) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a, b)"), 0);
  EXPECT_EQ(db.ExecuteInsertStatements(L"missing", {}), 0);
  EXPECT_EQ(db.ExecuteInsertStatements(L"missing", {}, {0}), 0);

  EXPECT_EQ(db.ExecuteInsertStatements(
                L"t", {Row({W(L"\\i1"), W(L"\\i2")}), W(L"\\snot a row"), Row({W(L"\\i3"), W(L"\\i4")})}),
            -1);
  EXPECT_EQ(db.ExecuteInsertStatements(L"t", {Row({W(L"\\i5")}), Row({W(L"\\i6")})}, {1}), 0);
  EXPECT_EQ(Dump(db, L"SELECT a, b FROM t"),
            (std::vector<std::wstring>{L"\\i1|\\i2", L"\\n|\\i5", L"\\n|\\i6"}));
}

TEST_F(SQLiteTableTest, OddNamesStayOneIdentifier) {
  const std::wstring table = L"my \"odd\" table; DROP TABLE keep; --";
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE keep (a)"), 0);
  ASSERT_EQ(db.ExecuteGeneralStatement(
                L"CREATE TABLE \"my \"\"odd\"\" table; DROP TABLE keep; --\" "
                L"(\"a b\", \"c\"\"d\")"),
            0);
  std::vector<std::wstring> names;
  ASSERT_EQ(db.GetColumnNamesForTable(table, names), 0);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a b", L"c\"d"}));
  EXPECT_EQ(db.ExecuteInsertStatement(table, {W(L"\\s1"), W(L"\\s'); --")}), 0);
  EXPECT_EQ(db.ExecuteInsertStatements(table, {Row({W(L"\\s2")})}, {1}), 0);
  std::vector<typeProperty> rows;
  ASSERT_EQ(db.ExecuteSelectStatement(table, rows), 0);
  EXPECT_EQ(rows.size(), 2u);

  CSQLiteFile destination;
  ASSERT_EQ(destination.Open(folder.NewDatabase(L"dest.db"), L""), 0);
  EXPECT_EQ(db.CopyTableToDatabase(destination, table,
                                   L"CREATE TABLE \"my \"\"odd\"\" table; DROP TABLE keep; --\" "
                                   L"(\"a b\", \"c\"\"d\")"),
            0);
  EXPECT_EQ(Dump(destination, L"SELECT * FROM \"my \"\"odd\"\" table; DROP TABLE keep; --\""),
            (std::vector<std::wstring>{L"\\s1|\\s'); --", L"\\n|\\s2"}));
  EXPECT_EQ(Dump(db, L"SELECT count(*) FROM keep"), (std::vector<std::wstring>{L"\\i0"}));
}

TEST_F(SQLiteTableTest, CopyCarriesEveryStorageClass) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (i, r, s, n, b)"), 0);
  const wchar_t* const inserts[] = {
      L"INSERT INTO t VALUES (-9000000000, 2.5, '2011-05-06 07:08:09', NULL, x'00ff')",
      L"INSERT INTO t VALUES (0, 0.1234567, '2011-05-06 07:08:9 ', NULL, x'')",
      L"INSERT INTO t VALUES (1, -1.0, ' 011-05-06 07:08:09', NULL, NULL)",
  };
  for (const wchar_t* sql : inserts) ASSERT_EQ(db.ExecuteGeneralStatement(sql), 0);

  CSQLiteFile destination;
  ASSERT_EQ(destination.Open(folder.NewDatabase(L"dest.db"), L""), 0);
  ASSERT_EQ(db.CopyTableToDatabase(destination, L"t", L"CREATE TABLE t (i, r, s, n, b)"), 0);
  const std::wstring check =
      L"SELECT i, r, s, typeof(s), n, hex(b), typeof(b) FROM t ORDER BY i";
  EXPECT_EQ(Dump(destination, check),
            (std::vector<std::wstring>{
                L"\\i-9000000000|\\d2.500000|<kind 2>|\\stext|\\n|\\s00FF|\\sblob",
                L"\\i0|\\d0.123457|\\s2011-05-06 07:08:9 |\\stext|\\n|\\s|\\sblob",
                L"\\i1|\\d-1.000000|\\s 011-05-06 07:08:09|\\stext|\\n|\\s|\\snull"}));
  EXPECT_EQ(Dump(destination, L"SELECT s FROM t WHERE i < 0 AND s = '2011-05-06 07:08:09'")
                .size(),
            1u);
}

TEST_F(SQLiteTableTest, CopyFailures) {
  ASSERT_EQ(db.ExecuteGeneralStatement(L"CREATE TABLE t (a)"), 0);
  ASSERT_EQ(db.ExecuteGeneralStatement(L"INSERT INTO t VALUES (1)"), 0);
  CSQLiteFile destination;
  CSQLiteFile closed;
  ASSERT_EQ(destination.Open(folder.NewDatabase(L"dest.db"), L""), 0);

  EXPECT_EQ(closed.CopyTableToDatabase(destination, L"t", L"CREATE TABLE t (a)"), -1);
  EXPECT_EQ(db.CopyTableToDatabase(closed, L"t", L"CREATE TABLE t (a)"), -1);
  EXPECT_EQ(db.CopyTableToDatabase(destination, L"", L"CREATE TABLE t (a)"), -1);
  EXPECT_EQ(db.CopyTableToDatabase(destination, L"t", L"CREATE TABLE broken ("), -1);

  // A missing source table: the destination table exists afterwards.
  EXPECT_EQ(db.CopyTableToDatabase(destination, L"missing", L"CREATE TABLE missing (a)"), -1);
  EXPECT_EQ(Dump(destination, L"SELECT count(*) FROM sqlite_master WHERE name = 'missing'"),
            (std::vector<std::wstring>{L"\\i1"}));

  // Another connection holds an exclusive lock on the source.
  CSQLiteFile locker(db);
  ASSERT_TRUE(locker.IsOpen());
  ASSERT_EQ(locker.ExecuteGeneralStatement(L"BEGIN EXCLUSIVE"), 0);
  EXPECT_EQ(db.CopyTableToDatabase(destination, L"t", L"CREATE TABLE t (a)"), -4);
  ASSERT_EQ(locker.ExecuteGeneralStatement(L"COMMIT"), 0);

  // The lock gone, the copy works; an insert failing in the destination gives -1.
  ASSERT_EQ(db.CopyTableToDatabase(destination, L"t", L"CREATE TABLE IF NOT EXISTS t (a)"), 0);
  EXPECT_EQ(destination.ExecuteGeneralStatement(L"DROP TABLE t"), 0);
  EXPECT_EQ(destination.ExecuteGeneralStatement(L"CREATE TABLE t (a CHECK (a > 5))"), 0);
  EXPECT_EQ(db.CopyTableToDatabase(destination, L"t", L"SELECT 1"), -1);
}

}  // namespace

// The common table-driven functions: through the dispatcher on the fixture products of
// tables/Common.xml, and directly with input maps for the SQLite functions.
#include <gtest/gtest.h>

#include <string>

#include "AntivirusFixture.h"
#include "Common.h"
#include "HostileInputs.h"
#include "SQLiteStore.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

// Products of tables/Common.xml.
const int kSecondIdProduct = 1000;
const int kFirstIdProduct = 1001;
const int kSqliteProduct = 1002;

const char kStore[] = "/Library/Application Support/Fixture/store.db";

// The application of the fixture products: only the second of the ids of product 1000.
void LayOutApplication() {
  MakeApplication("/Applications/Fixture Second.app", "com.fixture.second",
                  {{"CFBundleShortVersionString", "4.2"}, {"CFBundleVersion", "1187"}});
}

typeProperty Map(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
  typeProperty map;
  map.changeTypeToMap();
  for (const auto& entry : entries) map.addMapVal(std::wstring(entry.first), std::wstring(entry.second));
  return map;
}

// The parameters of the table-driven SQLite functions for the fixture store.
typeProperty ValueInput() {
  return Map({{L"SQLite_PATH_FILE", L"/Library/Application Support/Fixture/store.db"},
              {L"SQLite_TABLE_NAME", L"settings"},
              {L"SQLite_COLUMN_SELECT_NAME", L"value"},
              {L"SQLite_COLUMN_FROM_NAME", L"name"},
              {L"SQLite_COLUMN_FROM_VALUE", L"engine"}});
}

typeProperty ThreatInput() {
  return Map({{L"SQLite_PATH_FILE", L"/Library/Application Support/Fixture/store.db"},
              {L"SQLite_TABLE_NAME", L"events"},
              {L"SQLite_THREAT_TIME", L"0"},
              {L"SQLite_THREAT_NAME", L"1"},
              {L"SQLite_THREAT_PATH", L"2"},
              {L"SQLite_THREAT_ACTIONTAKEN", L"3"},
              {L"ACTION_TAKEN_VALUE", L"none|deleted|quarantined|repaired|blocked"},
              {L"TIME_SHIFT", L"3600"}});
}

void LayOutStore() {
  MakeSqliteStore(kStore,
                  "CREATE TABLE settings(name TEXT, value TEXT);"
                  "INSERT INTO settings VALUES('engine', '9.8.7');"
                  "INSERT INTO settings VALUES('empty', '');"
                  "CREATE TABLE events(at, threat, location, action);"
                  "INSERT INTO events VALUES(1600000000.75, 'Trojan.A', '/Users/a/x', 'quarantined');"
                  "INSERT INTO events VALUES(NULL, NULL, NULL, NULL);"
                  "INSERT INTO events VALUES(1600000100, 'Worm.B', '/Users/a/y', 'blocked');"
                  "INSERT INTO events VALUES(1600000200, 'Adware.C', NULL, 'Quarantined');");
}

std::wstring LocalTime(time_t seconds) { return typeTime(seconds).toString(); }

std::vector<std::wstring> Names(const std::vector<typeProperty>& records) {
  std::vector<std::wstring> names;
  for (const typeProperty& record : records) names.push_back(TextAt(record, L"ThreatName"));
  return names;
}

}  // namespace

// Two bundle ids of which only the second is installed; an installation path that is missing
// does not count against the product.
TEST(AntivirusCommon, ProductVersionsFromBundles) {
  RunWithAntivirusFramework([] {
    LayOutApplication();
    typeProperty output;
    EXPECT_EQ(0, Invoke(kSecondIdProduct, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"4.2.1187"}, Texts(output));
    EXPECT_EQ(0, Invoke(kSecondIdProduct, kGetEngineVersion, output));  // append symbols
    EXPECT_EQ(std::vector<std::wstring>{L"4.2 (build 1187)"}, Texts(output));

    // The multi-id function looks at the first id only.
    EXPECT_EQ(-1, Invoke(kSecondIdProduct, kGetDataFileVersion, output));
    EXPECT_EQ(0, Invoke(kFirstIdProduct, kGetDataFileVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"4.2 (build 1187)"}, Texts(output));

    EXPECT_EQ(0, Invoke(kSecondIdProduct, kGetModuleVersion, output));
    EXPECT_EQ(L"3.6.7336.2", Text(output));
  });
}

TEST(AntivirusCommon, ProductVersionWithoutApplicationOrRows) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kSecondIdProduct, kGetProductVersion, output));
    // No table row for this product and method: the table inputs cannot be read.
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Common_GetProductVersion, kSqliteProduct,
                             kGetProductVersion, nullptr, output));
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Common_GetProductVersionForPrefPane, kSecondIdProduct,
                             kGetProductVersion, nullptr, output));
  });
}

// A full path in the process list matches a running process by its last component only.
TEST(AntivirusCommon, RealTimeProtectionFromProcesses) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    {
      FixtureProcess guard("/opt/fixture elsewhere/fixture-av-guardd");
      EXPECT_EQ(0, Invoke(kSecondIdProduct, kIsRTPEnabled, output));
      EXPECT_EQ(1, Int(output));
    }
    // Product 1001 lists only processes that never run; product 1002 has no process list.
    EXPECT_EQ(0, CallDirect(AntivirusImpl_Common_IsRTPEnabled, kFirstIdProduct, kIsRTPEnabled,
                            nullptr, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Common_IsRTPEnabled, kSqliteProduct, kIsRTPEnabled,
                             nullptr, output));
  });
}

// The first row lists only missing files, the second an existing one.
TEST(AntivirusCommon, DataFileTimeAndFolder) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kSecondIdProduct, kGetDataFileTime, output));
    testsupport::WriteFile("/Library/Fixture/Definitions/defs.dat", "definitions");
    SetModificationTime("/Library/Fixture/Definitions/defs.dat", 1300000000);
    EXPECT_EQ(0, Invoke(kSecondIdProduct, kGetDataFileTime, output));
    EXPECT_EQ(LocalTime(1300000000), TimeText(output));

    EXPECT_EQ(0, Invoke(kSecondIdProduct, kGetDataFileDir, output));
    EXPECT_EQ(std::vector<std::wstring>{L"/Library/Fixture/Definitions/"}, Texts(output));
    typeProperty noPath = Map({{L"OTHER", L"x"}});
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Common_GetDataFileDir, kSecondIdProduct,
                             kGetDataFileDir, &noPath, output));
  });
}

TEST(AntivirusCommon, ValueFromPropertyList) {
  RunWithAntivirusFramework([] {
    WritePlist("/Library/Preferences/com.fixture.guard.plist",
               "<dict><key>Protection</key><dict><key>Enabled</key><true/></dict>"
               "</dict>");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kSecondIdProduct, kGetValue, output));
    EXPECT_EQ(1, Int(output));
  });
}

TEST(AntivirusCommon, ValueFromSqlite) {
  RunWithAntivirusFramework([] {
    LayOutStore();
    typeProperty output;
    EXPECT_EQ(0, Invoke(kSqliteProduct, kGetValue, output));
    EXPECT_EQ(L"9.8.7", Text(output));

    // Keys that match no row, or an empty value: -6 and nothing written.
    for (const wchar_t* key : {L"other", L"empty", L"engine' OR '1'='1"}) {
      typeProperty input = ValueInput();
      input.addMapVal(std::wstring(L"SQLite_COLUMN_FROM_VALUE"), std::wstring(key));
      typeProperty untouched;
      EXPECT_EQ(-6, AntivirusImpl_Common_GetValueFromSQLite(0, 0, 0, nullptr, &input, &untouched))
          << key;
      EXPECT_EQ(0, untouched.getType());
    }
    // A table name is an identifier, never SQL.
    typeProperty injected = ValueInput();
    injected.addMapVal(std::wstring(L"SQLite_TABLE_NAME"), std::wstring(L"settings\" --"));
    EXPECT_EQ(-16, AntivirusImpl_Common_GetValueFromSQLite(0, 0, 0, nullptr, &injected, &output));

    typeProperty elsewhere = ValueInput();
    elsewhere.addMapVal(std::wstring(L"SQLite_PATH_FILE"), std::wstring(L"/Library/Nowhere/x.db"));
    EXPECT_EQ(-6, AntivirusImpl_Common_GetValueFromSQLite(0, 0, 0, nullptr, &elsewhere, &output));
    typeProperty incomplete = ValueInput();
    incomplete.delMapVal(std::wstring(L"SQLite_COLUMN_FROM_NAME"));
    EXPECT_EQ(-1, AntivirusImpl_Common_GetValueFromSQLite(0, 0, 0, nullptr, &incomplete, &output));
    typeProperty notMap(5);
    EXPECT_EQ(-4, AntivirusImpl_Common_GetValueFromSQLite(0, 0, 0, nullptr, &notMap, &output));
  });
}

TEST(AntivirusCommon, ThreatLogFromSqlite) {
  RunWithAntivirusFramework([] {
    LayOutStore();
    typeProperty output;
    ASSERT_EQ(0, Invoke(kSqliteProduct, kGetThreatLog, output));
    const std::vector<typeProperty> records = Threats(output);
    ASSERT_EQ(4u, records.size());
    // The fractional time's integer part, shifted by an hour.
    EXPECT_EQ(LocalTime(1600003600), TimeTextAt(records[0], L"ThreatIdentifiedTime"));
    EXPECT_EQ(2, IntAt(records[0], L"ActionTaken"));
    EXPECT_EQ(L"Trojan.A", TextAt(records[0], L"ThreatName"));
    EXPECT_EQ(L"/Users/a/x", TextAt(records[0], L"ThreatLocation"));
    // An all-NULL row is an empty record.
    std::vector<std::wstring> keys;
    records[1].getMapKeys(keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(4, IntAt(records[2], L"ActionTaken"));
    // Action words compare case-sensitively; an empty cell leaves its key out.
    EXPECT_EQ(5, IntAt(records[3], L"ActionTaken"));
    typeProperty location;
    EXPECT_NE(0, records[3].getMapVal(std::wstring(L"ThreatLocation"), location));
  });
}

TEST(AntivirusCommon, ThreatLogParametersAndFilters) {
  RunInSandbox([] {
    LayOutStore();
    typeProperty output;
    typeProperty shortList = ThreatInput();
    shortList.addMapVal(std::wstring(L"ACTION_TAKEN_VALUE"), std::wstring(L"a|b||c|d"));
    EXPECT_EQ(-35,
              AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &shortList, &output));
    shortList.delMapVal(std::wstring(L"SQLite_THREAT_ACTIONTAKEN"));
    EXPECT_EQ(-35,
              AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &shortList, &output));

    // A column past the last reads NULL: no action stored.
    typeProperty pastEnd = ThreatInput();
    pastEnd.addMapVal(std::wstring(L"SQLite_THREAT_ACTIONTAKEN"), std::wstring(L"9"));
    ASSERT_EQ(0, AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &pastEnd, &output));
    for (const typeProperty& record : Threats(output))
      EXPECT_EQ(-999, IntAt(record, L"ActionTaken"));

    // Filters: action at least 4.
    typeProperty filtered = ThreatInput();
    filtered.addMapVal(std::wstring(L"ActionTaken"), 4);
    ASSERT_EQ(0, AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &filtered, &output));
    EXPECT_EQ((std::vector<std::wstring>{L"Worm.B", L"Adware.C"}), Names(Threats(output)));

    typeProperty elsewhere = ThreatInput();
    elsewhere.addMapVal(std::wstring(L"SQLite_PATH_FILE"), std::wstring(L"/Library/Nowhere/x.db"));
    EXPECT_EQ(-16,
              AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &elsewhere, &output));
    typeProperty noTable = ThreatInput();
    noTable.addMapVal(std::wstring(L"SQLite_TABLE_NAME"), std::wstring(L"absent"));
    EXPECT_EQ(-16, AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &noTable, &output));
    typeProperty incomplete = ThreatInput();
    incomplete.delMapVal(std::wstring(L"SQLite_TABLE_NAME"));
    EXPECT_EQ(-1,
              AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &incomplete, &output));
    typeProperty notMap(1);
    EXPECT_EQ(-4, AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &notMap, &output));
    EXPECT_EQ(-4, AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, nullptr, &output));
  });
}

// A store whose user made its tables endless views: each call ends with -1 (under a watchdog, so
// that a regression fails instead of holding the run). The rows a threat log collects are
// bounded, both sides of the bound.
TEST(AntivirusCommon, HostileStoresEndWithinTheBounds) {
  RunInSandbox([] {
    MakeSqliteStore(kStore, testsupport::EndlessViewSql("settings", "name, value") +
                                testsupport::EndlessViewSql("events", "a, b, c, d"));
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([] {
      typeProperty input = ValueInput(), output;
      // No row is ever "engine": the query would look for ever.
      return AntivirusImpl_Common_GetValueFromSQLite(0, 0, 0, nullptr, &input, &output);
    }));
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([] {
      typeProperty input = ThreatInput(), output;
      return AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &input, &output);
    }));

    for (size_t rows : {CSQLiteStore::kMaxRows, CSQLiteStore::kMaxRows + 1}) {
      MakeSqliteStore(kStore, "CREATE VIEW events AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                              "SELECT n + 1 FROM r LIMIT " + std::to_string(rows) +
                                  ") SELECT n, 'T', '/x', 'blocked' FROM r;");
      typeProperty input = ThreatInput(), output;
      const int rc = AntivirusImpl_Common_GetThreatLogFromSQLite(0, 0, 0, nullptr, &input, &output);
      if (rows == CSQLiteStore::kMaxRows) {
        EXPECT_EQ(0, rc);
        EXPECT_EQ(rows, Threats(output).size());
      } else {
        EXPECT_EQ(-1, rc);
      }
    }
  });
}

// VIPRE: definitions file, engine version and quarantine, directly and through the dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "AntivirusFixture.h"
#include "HostileInputs.h"
#include "Sandbox.h"
#include "SunbeltSoftware.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kVipre = 4000;

const char kDefinitions[] =
    "/Library/Application Support/Sunbelt Software/Vipre/definitions/DefVer.txt";
const char kStore[] = "/Library/Application Support/Sunbelt Software/Vipre/storedata";

// Quarantined objects with risk levels 0, 1, 2, 3 and 7, added 1, 2, ... days after 2001-01-01.
void LayOutStore() {
  MakeSqliteStore(kStore,
                  "CREATE TABLE ZENGINEINFORMATION(Z_PK INTEGER PRIMARY KEY, ZENGINEVERSION TEXT);"
                  "INSERT INTO ZENGINEINFORMATION VALUES(1, '3.0.2410');"
                  "CREATE TABLE ZQUARANTINEDOBJECT(Z_PK INTEGER PRIMARY KEY, ZRISKLEVEL INTEGER,"
                  " ZDATEADDED TIMESTAMP, ZTHREATNAME VARCHAR, ZORIGINALLOCATION VARCHAR);"
                  "INSERT INTO ZQUARANTINEDOBJECT VALUES(1, 0, 86400.5, 'Low.A', '/Users/a/1');"
                  "INSERT INTO ZQUARANTINEDOBJECT VALUES(2, 1, 172800, 'High.B', '/Users/a/2');"
                  "INSERT INTO ZQUARANTINEDOBJECT VALUES(3, 2, 259200, 'Mid.C', '/Users/a/3');"
                  "INSERT INTO ZQUARANTINEDOBJECT VALUES(4, 3, 345600, 'Top.D', NULL);"
                  "INSERT INTO ZQUARANTINEDOBJECT VALUES(5, 7, 432000, 'Odd.E', '/Users/a/5');");
}

int ThreatLog(typeProperty* input, typeProperty& output) {
  typeProperty result;
  const int rc = AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx(0, 0, 0, nullptr, input, &result);
  output = result;
  return rc;
}

}  // namespace

// The version before the first comma; the UTC date after the first blank, as local time.
TEST(AntivirusVipre, DefinitionsFile) {
  RunInSandbox([] {
    testsupport::PinTimeZone("Asia/Tokyo");
    typeProperty output;
    EXPECT_EQ(-1, AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion(0, 0, 0, nullptr,
                                                                        nullptr, &output));
    EXPECT_EQ(0, output.getType());

    testsupport::WriteFile(kDefinitions, "10342.7, 2012-03-05T14:07:09\n");
    EXPECT_EQ(0, AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion(0, 0, 0, nullptr,
                                                                       nullptr, &output));
    EXPECT_EQ(L"10342.7", Text(output));
    EXPECT_EQ(0, AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime(0, 0, 0, nullptr, nullptr,
                                                                    &output));
    EXPECT_EQ(L"2012/03/05 23:07:09", TimeText(output));

    testsupport::WriteFile(kDefinitions, "10342.7 (no date)");
    EXPECT_EQ(0, AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion(0, 0, 0, nullptr,
                                                                       nullptr, &output));
    EXPECT_EQ(L"10342.7 (no date)", Text(output));
    typeProperty untouched;
    EXPECT_GT(0, AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime(0, 0, 0, nullptr, nullptr,
                                                                    &untouched));
    EXPECT_EQ(0, untouched.getType());

    std::wstring piece;
    EXPECT_EQ(-1, Helper_AntivirusImpl_SunbeltSoftware_DataFileParsing(2, piece));
  });
}

TEST(AntivirusVipre, EngineVersionFromStore) {
  RunInSandbox([] {
    typeProperty output;
    // No store: the copy's code; the product's folder gets no new database.
    EXPECT_EQ(-6, AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion(0, 0, 0, nullptr, nullptr,
                                                                      &output));
    struct stat st;
    EXPECT_NE(0, ::stat(kStore, &st));
    MakeSqliteStore(kStore, "CREATE TABLE OTHER(a);");
    EXPECT_EQ(-1, AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion(0, 0, 0, nullptr, nullptr,
                                                                      &output));
    MakeSqliteStore(kStore, "CREATE TABLE ZENGINEINFORMATION(ZENGINEVERSION TEXT);"
                            "INSERT INTO ZENGINEINFORMATION VALUES(NULL);");
    EXPECT_EQ(-1, AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion(0, 0, 0, nullptr, nullptr,
                                                                      &output));
    LayOutStore();
    EXPECT_EQ(0, AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion(0, 0, 0, nullptr, nullptr,
                                                                     &output));
    EXPECT_EQ(L"3.0.2410", Text(output));
  });
}

TEST(AntivirusVipre, QuarantineAsThreatLog) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    LayOutStore();
    typeProperty output;
    ASSERT_EQ(0, ThreatLog(nullptr, output));
    const std::vector<typeProperty> records = Threats(output);
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ(L"Low.A", TextAt(records[0], L"ThreatName"));
    EXPECT_EQ(L"/Users/a/1", TextAt(records[0], L"ThreatLocation"));
    EXPECT_EQ(2, IntAt(records[0], L"ActionTaken"));
    EXPECT_EQ(0, IntAt(records[0], L"ThreatType"));
    EXPECT_EQ(L"2001/01/02 00:00:00", TimeTextAt(records[0], L"ThreatIdentifiedTime"));
    EXPECT_EQ(-999, IntAt(records[0], L"Severity"));
    // A NULL location is kept as an empty text.
    typeProperty location;
    EXPECT_EQ(0, records[3].getMapVal(std::wstring(L"ThreatLocation"), location));
    EXPECT_EQ(L"", Text(location));

    // Risk levels 0, 1, 2, 3 and 7 are severities 4, 3, 2, 1 and 0.
    const struct {
      int severity;
      const wchar_t* name;
    } severities[] = {{4, L"Low.A"}, {3, L"High.B"}, {2, L"Mid.C"}, {1, L"Top.D"}, {0, L"Odd.E"}};
    for (const auto& s : severities) {
      typeProperty filter = ThreatFilter(L"Severity", s.severity);
      ASSERT_EQ(0, ThreatLog(&filter, output));
      EXPECT_EQ(std::vector<std::wstring>{s.name}, ThreatNames(output)) << s.severity;
    }

    typeProperty quarantined = ThreatFilter(L"ActionTaken", 2);
    ASSERT_EQ(0, ThreatLog(&quarantined, output));
    EXPECT_EQ(5u, Threats(output).size());

    // Nothing kept: "Threats" holds an empty value, not an empty list.
    typeProperty deleted = ThreatFilter(L"ActionTaken", 1);
    ASSERT_EQ(0, ThreatLog(&deleted, output));
    typeProperty threats;
    ASSERT_EQ(0, output.getMapVal(std::wstring(L"Threats"), threats));
    EXPECT_EQ(0, threats.getType());

    typeProperty since;
    since.addMapVal(std::wstring(L"ThreatSince"), typeTime(0, 0, 0, 0, 4, 1, 2001));
    ASSERT_EQ(0, ThreatLog(&since, output));
    EXPECT_EQ((std::vector<std::wstring>{L"Mid.C", L"Top.D", L"Odd.E"}), ThreatNames(output));
    since.addMapVal(std::wstring(L"ThreatSince"), typeTime(0, 0, 0, 0, 1, 1, 2020));
    ASSERT_EQ(0, ThreatLog(&since, output));
    EXPECT_TRUE(Threats(output).empty());

    MakeSqliteStore(kStore, "CREATE TABLE ZQUARANTINEDOBJECT(ZRISKLEVEL, ZDATEADDED, ZTHREATNAME,"
                            " ZORIGINALLOCATION);");
    ASSERT_EQ(0, ThreatLog(nullptr, output));
    EXPECT_TRUE(Threats(output).empty());
  });
}

// A store whose user made its tables endless views: both store readers end with -1 (under a
// watchdog, so that a regression fails instead of holding the run).
TEST(AntivirusVipre, EndlessStoreEndsWithinTheBounds) {
  RunInSandbox([] {
    const std::string quarantine = "ZRISKLEVEL, ZDATEADDED, ZTHREATNAME, ZORIGINALLOCATION";
    // Never a row: the budget of work ends the query.
    MakeSqliteStore(kStore, testsupport::EndlessViewSql("ZENGINEINFORMATION", "ZENGINEVERSION", false) +
                                testsupport::EndlessViewSql("ZQUARANTINEDOBJECT", quarantine, false));
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([] {
      typeProperty output;
      return AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion(0, 0, 0, nullptr, nullptr, &output);
    }));
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([] {
      typeProperty output;
      return AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx(0, 0, 0, nullptr, nullptr, &output);
    }));
    // Rows without end, each of them cheap: the bound on the rows collected ends it.
    MakeSqliteStore(kStore, testsupport::EndlessViewSql("ZQUARANTINEDOBJECT", quarantine));
    EXPECT_EQ(-1, testsupport::RunWithWatchdog([] {
      typeProperty output;
      return AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx(0, 0, 0, nullptr, nullptr, &output);
    }));
  });
}

TEST(AntivirusVipre, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    testsupport::WriteFile(kDefinitions, "10342.7, 2012-03-05T14:07:09");
    LayOutStore();
    typeProperty output;
    EXPECT_EQ(0, Invoke(kVipre, kGetDataFileVersion, output));
    EXPECT_EQ(L"10342.7", Text(output));
    EXPECT_EQ(0, Invoke(kVipre, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/03/05 14:07:09", TimeText(output));
    EXPECT_EQ(0, Invoke(kVipre, kGetEngineVersion, output));
    EXPECT_EQ(L"3.0.2410", Text(output));
    typeProperty filter = ThreatFilter(L"Severity", 3);
    EXPECT_EQ(0, Invoke(kVipre, kGetThreatLog, output, &filter));
    EXPECT_EQ(std::vector<std::wstring>{L"High.B"}, ThreatNames(output));
  });
}

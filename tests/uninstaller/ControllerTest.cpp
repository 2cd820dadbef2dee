// Version ranges, the controller's lookups and the uninstall table as case tables.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "PXController.h"
#include "UninstallTable.h"

namespace {

struct RangeCase {
  const wchar_t* bottom;
  const wchar_t* top;
  const wchar_t* version;
  bool inRange;
};

TEST(VersionRange, ComponentWiseRule) {
  const RangeCase cases[] = {
      {L"8", L"9", L"8.1.2", true},     {L"8", L"9", L"8", true},
      {L"8", L"9", L"9.0", false},      {L"8", L"9", L"7.9", false},
      {L"8", L"9", L"", false},         {L"10.7", L"10.8", L"10.7.5", true},
      {L"10.7", L"10.8", L"10.8", false}, {L"10.7", L"10.8", L"10.10", false},
      {L"10.7", L"10.8", L"11.7", true}, {L"1.5", L"3", L"2.0", false},
      {L"1", L"2.5", L"3.0", true},     {L"0", L"0", L"5.1", false},
      {L"0", L"0", L"", false},
  };
  for (const RangeCase& c : cases) {
    PXVersionUninstall entry(c.bottom, c.top, nullptr, L"");
    EXPECT_EQ(entry.boundsContain(c.version), c.inRange) << "case " << (&c - cases);
  }
}

TEST(VersionRange, ParsingSkipsEverySeparator) {
  using V = std::vector<int32_t>;
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"10.6.8"), (V{10, 6, 8}));
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"8.1b3"), (V{8, 1, 3}));
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"release 3 (build 45)"), (V{3, 45}));
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"beta"), V{});
  // Digits of other scripts are no digits here.
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"\u0663.2"), (V{2}));
  // A run past 32 bits stays the largest value: cut, 4294967301 would read as 5.
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"4294967301.2147483647.2147483648.12345678901234567890"),
            (V{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}));
  EXPECT_EQ(PXVersionUninstall::convertVersionToVector(L"0002147483646.02"), (V{2147483646, 2}));
}

int32_t First(void*) { return 1; }
int32_t Second(void*) { return 2; }

TEST(Database, FirstContainingEntryWinsAndMissesLeaveOutputs) {
  PXDatabase db;
  db.m_entries[7].emplace_back(L"1", L"4", &First, L"one");
  db.m_entries[7].emplace_back(L"2", L"4", &Second, L"two");
  int32_t id = 7;
  std::wstring version = L"3.1";
  UninstallFunction f = nullptr;
  std::wstring app;
  ASSERT_EQ(db.queryDatabase(id, version, f, app), 0);
  EXPECT_EQ(f, &First);
  EXPECT_EQ(app, L"one");
  version = L"4";
  f = &Second;
  app = L"kept";
  EXPECT_EQ(db.queryDatabase(id, version, f, app), -2);
  EXPECT_EQ(f, &Second);
  EXPECT_EQ(app, L"kept");
  id = 8;
  EXPECT_EQ(db.queryDatabase(id, version, f, app), -2);
}

TEST(Controller, SingletonLifecycle) {
  PXController::destroyInstance();  // nothing to destroy
  EXPECT_EQ(PXController::m_Instance, nullptr);
  PXController* c = PXController::getInstance();
  EXPECT_TRUE(c->m_database.m_entries.empty());
  EXPECT_EQ(c->init(), 0);
  size_t loaded = c->m_database.m_entries.size();
  EXPECT_EQ(loaded, 51u);
  EXPECT_EQ(c->init(), 0);  // a second load adds nothing
  EXPECT_EQ(c->m_database.m_entries.size(), loaded);
  EXPECT_EQ(c->deinit(), 0);
  PXController::destroyInstance();
  EXPECT_EQ(PXController::m_Instance, nullptr);
  EXPECT_TRUE(PXController::getInstance()->m_database.m_entries.empty());
  PXController::destroyInstance();
}

// Every row answers inside its range and not just below it (or at its top when no other row
// of the id covers that).
TEST(UninstallTable, EveryRowInsideAndJustOutside) {
  ASSERT_EQ(kUninstallRowCount, 57u);
  ASSERT_EQ(kUninstallFunctionCount, 48u);
  ASSERT_EQ(kUninstallFillCount, 34u);
  PXController* c = PXController::getInstance();
  c->init();
  for (size_t i = 0; i < kUninstallRowCount; ++i) {
    const UninstallRow& row = kUninstallRows[i];
    SCOPED_TRACE(row.productId);
    int32_t id = row.productId;
    std::wstring version = std::wstring(row.bottomVersion) + L".3";
    UninstallFunction f = nullptr;
    std::wstring app;
    ASSERT_EQ(c->queryUninstallFunction(id, version, f, app), 0);
    EXPECT_EQ(f, kUninstallFunctions[row.function].function);
    EXPECT_EQ(app, row.appID);
    // Just outside: the top bound itself, unless another row of the id starts there.
    bool topCovered = false;
    for (size_t j = 0; j < kUninstallRowCount; ++j) {
      topCovered |= kUninstallRows[j].productId == id && std::wstring(kUninstallRows[j].bottomVersion) == row.topVersion;
    }
    version = row.topVersion;
    if (!topCovered) {
      EXPECT_EQ(c->queryUninstallFunction(id, version, f, app), -2);
    }
    // Just below: one less in the last component of the bottom, unless another row ends there.
    std::vector<int32_t> below = PXVersionUninstall::convertVersionToVector(row.bottomVersion);
    bool bottomCovered = false;
    for (size_t j = 0; j < kUninstallRowCount; ++j) {
      bottomCovered |= kUninstallRows[j].productId == id && std::wstring(kUninstallRows[j].topVersion) == row.bottomVersion;
    }
    if (below.back() > 0 && !bottomCovered) {
      below.back() -= 1;
      version.clear();
      for (size_t k = 0; k < below.size(); ++k) version += (k ? L"." : L"") + std::to_wstring(below[k]);
      EXPECT_EQ(c->queryUninstallFunction(id, version, f, app), -2) << "below";
    }
  }
  PXController::destroyInstance();
}

struct LookupCase {
  int32_t id;
  const wchar_t* version;
  int32_t result;
  const char* function;  // name of the resolved function
  const wchar_t* app;
};

TEST(UninstallTable, Lookups) {
  const LookupCase cases[] = {
      {8001, L"4.2", 0, "Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall", L"com.sophos.sav.gui"},
      {8001, L"7.1", 0, "Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall", L"com.sophos.sav"},
      {8001, L"8.0", 0, "Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall", L"com.sophos.sav"},
      {8001, L"5.0", -2, nullptr, nullptr},
      {8001, L"6.1", -2, nullptr, nullptr},
      {6005, L"1.2", 0, "Purgona_McAfee_Inc_McAfee_Internet_Security_1_Uninstall", L"com.mcafee.console"},
      {6006, L"1.9", 0, "Purgona_McAfee_Inc_McAfee_Internet_Security_1_Uninstall", L"com.mcafee.console"},
      {6004, L"8.1", 0, "Purgona_McAfee_Inc_Virex_Antivirus_7_Uninstall", L"com.nai.virusscan"},
      {43000, L"8.0", 0, "Purgona_Kaspersky_Labs_Kaspersky_Antivirus_8_Uninstall", L"com.kaspersky.kav"},
      {43000, L"13.2", 0, "Purgona_Kaspersky_Labs_Kaspersky_Antivirus_13_Uninstall", L"com.kaspersky.kav"},
      {43000, L"10.0", -2, nullptr, nullptr},
      {24000, L"0.9", 0, "Purgona_BitTorrent_Inc_uTorrent_1_Uninstall", L"com.bittorrent.uTorrent"},
      {24000, L"1.8", 0, "Purgona_BitTorrent_Inc_uTorrent_1_Uninstall", L"com.bittorrent.uTorrent"},
      {10001, L"3.0", 0, "Purgona_Trend_Micro_Inc_Trend_Micro_Security_1_Uninstall", L"com.mcafee.console"},
      {22000, L"1.0", 0, "Purgona_BitDefender_Labs_BitDefender_Antivirus_1_Uninstall", L"com.bitdefender.avp.BitDefender"},
      {22000, L"2.0", 0, "Purgona_BitDefender_Labs_BitDefender_Antivirus_2_Uninstall", L"com.bitdefender.avp.Bitdefender"},
      {10003, L"2.5", 0, "Purgona_Trend_Micro_Inc_Trend_Micro_Security_2_Uninstall", L""},
      {39000, L"4.0", 0, "Purgona_Eset_Labs_Eset_NOD32_Antivirus_4_Uninstall", L""},
      {53000, L"4.1", 0, "Purgona_Microsoft_Corp_System_Center_Endpoint_Protection_for_Mac_4_Uninstall", L""},
      {11006, L"10.7.5", 0, "Purgona_Intego_VirusBarrier_X7_10_Uninstall", L"com.intego.NetUpdate"},
      {11006, L"11.7", 0, "Purgona_Intego_VirusBarrier_X7_10_Uninstall", L"com.intego.NetUpdate"},
      {11006, L"10.10", -2, nullptr, nullptr},
      {12345, L"1.0", -2, nullptr, nullptr},
  };
  PXController* c = PXController::getInstance();
  c->init();
  for (const LookupCase& lc : cases) {
    SCOPED_TRACE(lc.id);
    int32_t id = lc.id;
    std::wstring version = lc.version;
    UninstallFunction f = nullptr;
    std::wstring app;
    ASSERT_EQ(c->queryUninstallFunction(id, version, f, app), lc.result);
    if (lc.result != 0) continue;
    std::string name;
    for (size_t i = 0; i < kUninstallFunctionCount; ++i) {
      if (kUninstallFunctions[i].function == f) name = kUninstallFunctions[i].name;
    }
    EXPECT_EQ(name, lc.function);
    EXPECT_EQ(app, lc.app);
  }
  PXController::destroyInstance();
}

TEST(UninstallTable, FunctionsKeysAndFills) {
  std::set<std::string> names;
  for (size_t i = 0; i < kUninstallFunctionCount; ++i) names.insert(kUninstallFunctions[i].name);
  EXPECT_EQ(names.size(), 48u);
  auto keyOf = [](UninstallFunction f) -> std::string {
    for (size_t i = 0; i < kUninstallFunctionCount; ++i) {
      if (kUninstallFunctions[i].function == f) return kUninstallFunctions[i].scriptKey;
    }
    return "";
  };
  EXPECT_EQ(keyOf(&Purgona_Eset_Labs_Eset_NOD32_Antivirus_4_Uninstall),
            "Purgona_Eset_Software_Eset_NOD32_Antivirus_4_Uninstall");
  EXPECT_EQ(keyOf(&Purgona_Associates_Inc_eTrust_ITM_Agent_Antivirus_8_Uninstall),
            "Purgona_Associates_Inc_eTrust_ITM_Agent_8_Uninstall");
  EXPECT_EQ(keyOf(&Purgona_BitTorrent_Inc_uTorrent_1_Uninstall), "Purgona_uTorrent_BitTorrentInc_1_Uninstall");
  EXPECT_EQ(keyOf(&Purgona_BitTorrent_Inc_BitTorrent_4_Uninstall), "Purgona_BitTorrent_BitTorrentInc_4_Uninstall");
  size_t differing = 0;
  for (size_t i = 0; i < kUninstallFunctionCount; ++i) {
    differing += std::string(kUninstallFunctions[i].name) != kUninstallFunctions[i].scriptKey;
  }
  EXPECT_EQ(differing, 4u);
  EXPECT_STREQ(kUninstallFillNames[0], "Purgona_McAfee_Inc_InitDatabaseEntries");
  EXPECT_STREQ(kUninstallFillNames[33], "Purgona_Dr_Web_Light_for_Mac_InitDatabaseEntries");

  // A fill function run twice changes nothing; each id comes from one fill function.
  PXDatabaseMap map;
  EXPECT_EQ(Purgona_Sophos_Inc_InitDatabaseEntries(map), 0);
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map[8001].size(), 3u);
  EXPECT_EQ(map[8001][2].m_bottomVersion, L"8");
  Purgona_Sophos_Inc_InitDatabaseEntries(map);
  EXPECT_EQ(map[8001].size(), 3u);
}

TEST(UninstallTable, DisplayTexts) {
  std::map<std::string, std::wstring> texts;
  for (size_t i = 0; i < kUninstallFunctionCount; ++i) texts[kUninstallFunctions[i].name] = kUninstallFunctions[i].displayText;
  EXPECT_EQ(texts["Purgona_Kaspersky_Labs_Kaspersky_Antivirus_8_Uninstall"], L"Kasperksy Antivirus 8.x");
  EXPECT_EQ(texts["Purgona_Orin_Taskel_Xtorrent_1_Uninstall"], L"Xtorrent 1.x");
  EXPECT_EQ(texts["Purgona_Transmission_The_Transmission_Project_1_Uninstall"], L"Transmission 1.x");
  EXPECT_EQ(texts["Purgona_Tomato_Torrent_Pim_Varoska_1_Uninstall"], L"Tomato Torrent 1.x");
  EXPECT_EQ(texts["Purgona_Miro_Phex_Development_Team_3_Uninstall"], L"Phex 3.x");
  EXPECT_EQ(texts["Purgona_Microsoft_Corp_System_Center_Endpoint_Protection_for_Mac_4_Uninstall"],
            L"System Center Endpoint Protection for Mac 4.x");
  EXPECT_EQ(texts["Purgona_Skype_Skype_Technologies_S_A_2_Uninstall"], L"skype 2.x");
  EXPECT_EQ(texts["Purgona_ALWIL_Software_avast_Antivirus_2_Uninstall"], L"avast! Antivirus 2.x - 3.x");
}

}  // namespace

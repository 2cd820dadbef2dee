// General utilities: times, administrator check, environment, versions, language codes,
// threat-log filtering, duplicate removal and search.
#include <cstdlib>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "GeneralUtils.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;

namespace {

// Central European time with its summer time, written out so no zone database is needed.
const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

std::vector<int> Fields(const typeTime& t) {
  return {t.getYear(), t.getMonth(), t.getDay(), t.getHours(), t.getMinutes(), t.getSeconds(),
          t.getMillis()};
}

TEST(GeneralUtilsTime, EpochSecondsToTypeTime) {
  PinTimeZone("UTC0");
  typeTime t;
  EXPECT_EQ(CGeneralUtils::EpochSecondsToTypeTime(0, t), 0);
  EXPECT_EQ(Fields(t), (std::vector<int>{1970, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(CGeneralUtils::EpochSecondsToTypeTime(1330956429, t), 0);  // 2012-03-05 14:07:09
  EXPECT_EQ(Fields(t), (std::vector<int>{2012, 3, 5, 14, 7, 9, 0}));
}

TEST(GeneralUtilsTime, GmtToLocalUsesTheOffsetOfTheConvertedMoment) {
  PinTimeZone(kCentralEurope);
  struct Case {
    std::vector<int> utc, local;  // year, month, day, hours, minutes, seconds, millis
  } cases[] = {
      {{2021, 7, 1, 12, 0, 0, 250}, {2021, 7, 1, 14, 0, 0, 250}},       // summer: +2
      {{2021, 1, 15, 12, 30, 5, 0}, {2021, 1, 15, 13, 30, 5, 0}},       // winter: +1
      {{2021, 12, 31, 23, 30, 0, 0}, {2022, 1, 1, 0, 30, 0, 0}},        // into the new year
      {{2021, 3, 28, 0, 59, 59, 0}, {2021, 3, 28, 1, 59, 59, 0}},       // just before the switch
      {{2021, 3, 28, 1, 0, 0, 0}, {2021, 3, 28, 3, 0, 0, 0}},           // at the switch
  };
  for (const Case& c : cases) {
    typeTime t(c.utc[6], c.utc[5], c.utc[4], c.utc[3], c.utc[2], c.utc[1], c.utc[0]);
    CGeneralUtils::ConvertTypeTimeFromGMTToLocalTime(t);
    EXPECT_EQ(Fields(t), c.local) << c.utc[0] << "-" << c.utc[1] << "-" << c.utc[2];
  }
}

TEST(GeneralUtilsProcess, AdministratorCheckAndEnvironment) {
  EXPECT_EQ(CGeneralUtils::HasAdministrativePrivilages(), 0);
  testsupport::RunAsUnprivileged(
      [] { EXPECT_EQ(CGeneralUtils::HasAdministrativePrivilages(), -1); });

  setenv("VELMORA_TEST_VALUE", "wert \xC3\xA4", 1);
  setenv("VELMORA_TEST_EMPTY", "", 1);
  unsetenv("VELMORA_TEST_UNSET");
  std::wstring value = L"kept";
  EXPECT_EQ(CGeneralUtils::GetEnvironmentVariable(L"VELMORA_TEST_UNSET", value), -1);
  EXPECT_EQ(value, L"kept");
  EXPECT_EQ(CGeneralUtils::GetEnvironmentVariable(L"VELMORA_TEST_VALUE", value), 0);
  EXPECT_EQ(value, L"wert \u00E4");
  EXPECT_EQ(CGeneralUtils::GetEnvironmentVariable(L"VELMORA_TEST_EMPTY", value), 0);
  EXPECT_EQ(value, L"");
}

TEST(GeneralUtilsVersions, VersionTextAndMajorVersion) {
  // The class belongs to the framework namespace, apart from the uninstaller's global one.
  static_assert(std::is_same<CGeneralUtils, Pelux::CGeneralUtils>::value, "framework class");
  std::wstring version;
  EXPECT_EQ(CGeneralUtils::GetVelmoraVersion(version), 0);
  EXPECT_EQ(version, L"3.6.7336.2");

  const CSoftwareVersion snow(L"10.6.8"), none(L"");
  EXPECT_EQ(CGeneralUtils::GetMajorVersion(&snow), 10);
  EXPECT_EQ(CGeneralUtils::GetMajorVersion(&none), -1);
  EXPECT_EQ(CGeneralUtils::GetMajorVersion(nullptr), -1);
}

TEST(GeneralUtilsLanguages, CodesFromNames) {
  struct Case {
    std::wstring text, language;
    int code;
  } cases[] = {
      {L"French (France)", L"english", 27},
      {L"Brazilian Portuguese", L"english", 48},
      {L"Klingon", L"english", 0},
      {L"French (France)", L"English", 0},
      {L"ENGLISH / german", L"english", 20},  // the table's order decides
      {L"Chineset", L"english", 14},
      {L"French", L"german", 0},
      {L"\u82F1\u8A9E", L"japanese", 20},
      {L"\u65E5\u672C\u4EBA", L"japanese", 40},
      {L"\u82F1\u8A9E\u3068\u65E5\u672C\u4EBA", L"japanese", 20},
      {L"french", L"japanese", 0},
  };
  for (const Case& c : cases) {
    int code = -99;
    EXPECT_EQ(CGeneralUtils::GetPeluxLanguageCodeFromString(c.text, c.language, code), 0);
    EXPECT_EQ(code, c.code) << CStringUtils::WStringToString(c.text);
  }
}

TEST(GeneralUtilsLanguages, CodesFromIso639) {
  struct Case {
    std::wstring iso;
    int code;
  } cases[] = {{L"en", 20}, {L"EN", 0},  {L"zht", 14}, {L"zhs", 13}, {L"zh", 12}, {L"xx", 0},
               {L"ar", 3},  {L"af", 1},  {L"ta", 71},  {L"no", 45},  {L"en ", 0}, {L"", 0}};
  for (const Case& c : cases) {
    int code = -99;
    EXPECT_EQ(CGeneralUtils::GetPeluxLanguageCodeFromISO639_1(c.iso, code), 0);
    EXPECT_EQ(code, c.code) << c.iso.size();
  }
}

typeProperty Entry(int action, int severity, const typeTime& when) {
  typeProperty entry;
  entry.addMapVal(L"ActionTaken", action);
  entry.addMapVal(L"Severity", severity);
  entry.addMapVal(L"ThreatIdentifiedTime", when);
  entry.addMapVal(L"ThreatName", std::wstring(L"t") + std::to_wstring(action) +
                                     std::to_wstring(severity));
  return entry;
}

std::vector<std::wstring> Names(const std::vector<typeProperty>& entries) {
  std::vector<std::wstring> names;
  for (const typeProperty& e : entries) {
    std::wstring name;
    e.getMapVal(L"ThreatName", name);
    names.push_back(name);
  }
  return names;
}

TEST(GeneralUtilsThreatLog, FilterByActionSeverityAndTime) {
  PinTimeZone("UTC0");
  const typeTime early(0, 0, 0, 10, 1, 5, 2012), mid(0, 0, 0, 12, 1, 5, 2012),
      late(0, 0, 0, 14, 1, 5, 2012);
  const std::vector<typeProperty> entries = {Entry(1, 3, early), Entry(2, 1, mid),
                                             Entry(3, 3, late)};

  typeProperty filter;
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&filter, &entries)),
            (std::vector<std::wstring>{L"t13", L"t21", L"t33"}));

  filter.addMapVal(L"ActionTaken", 2);
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&filter, &entries)),
            (std::vector<std::wstring>{L"t21", L"t33"}));

  typeProperty severity;
  severity.addMapVal(L"Severity", 3);
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&severity, &entries)),
            (std::vector<std::wstring>{L"t13", L"t33"}));

  typeProperty since;
  since.addMapVal(L"ThreatSince", mid);  // an equal time passes
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&since, &entries)),
            (std::vector<std::wstring>{L"t21", L"t33"}));

  since.addMapVal(L"Severity", 1);
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&since, &entries)),
            (std::vector<std::wstring>{L"t21"}));

  // A filter key of the wrong kind counts as absent.
  typeProperty wrongKind;
  wrongKind.addMapVal(L"Severity", std::wstring(L"3"));
  EXPECT_EQ(CGeneralUtils::FilterThreatLog(&wrongKind, &entries).size(), 3u);

  // An entry without the tested key is left out (the threat-log reader writes no severity).
  typeProperty noSeverity;
  noSeverity.addMapVal(L"ActionTaken", 5);
  noSeverity.addMapVal(L"ThreatName", std::wstring(L"plain"));
  const std::vector<typeProperty> mixed = {noSeverity, Entry(2, 3, late)};
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&severity, &mixed)),
            (std::vector<std::wstring>{L"t23"}));
  EXPECT_EQ(Names(CGeneralUtils::FilterThreatLog(&filter, &mixed)),
            (std::vector<std::wstring>{L"plain", L"t23"}));

  EXPECT_TRUE(CGeneralUtils::FilterThreatLog(&filter, nullptr).empty());
}

TEST(GeneralUtilsLists, RemoveDuplicates) {
  std::vector<std::wstring> words = {L"a", L"b", L"a", L"c", L"b"};
  EXPECT_EQ(CGeneralUtils::RemoveDuplicates(words), 0);
  EXPECT_EQ(words, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  words = {L"A", L"a"};
  EXPECT_EQ(CGeneralUtils::RemoveDuplicates(words), 0);
  EXPECT_EQ(words, (std::vector<std::wstring>{L"A", L"a"}));

  typeProperty list;
  list.addVecVal(1);
  list.addVecVal(std::wstring(L"1"));
  list.addVecVal(1);
  list.addVecVal(std::wstring(L"x"));
  list.addVecVal(std::wstring(L"1"));
  list.addVecVal(std::wstring(L"x"));
  EXPECT_EQ(CGeneralUtils::RemoveDuplicates(list), 0);
  typeProperty expected;
  expected.addVecVal(1);
  expected.addVecVal(std::wstring(L"1"));
  expected.addVecVal(std::wstring(L"x"));
  EXPECT_TRUE(list == expected) << CStringUtils::WStringToString(list.toString());

  typeProperty text(std::wstring(L"a"));
  EXPECT_EQ(CGeneralUtils::RemoveDuplicates(text), -3);
  typeProperty empty;
  EXPECT_EQ(CGeneralUtils::RemoveDuplicates(empty), -3);
}

TEST(GeneralUtilsSearch, WordsInStringValues) {
  typeProperty source;
  source.addMapVal(L"path", std::wstring(L"Program Files/Scanner"));
  source.addMapVal(L"count", 5);
  typeProperty words;
  words.addVecVal(std::wstring(L"absent"));
  words.addVecVal(7);
  words.addVecVal(std::wstring(L"scanner"));

  bool found = false;
  EXPECT_EQ(CGeneralUtils::Search(source, words, found), 0);
  EXPECT_TRUE(found);

  typeProperty numberOnly;
  numberOnly.addVecVal(5);
  EXPECT_EQ(CGeneralUtils::Search(source, numberOnly, found), 0);
  EXPECT_FALSE(found);

  const typeProperty notAVector(std::wstring(L"scanner"));
  found = true;
  EXPECT_EQ(CGeneralUtils::Search(source, notAVector, found), 0);
  EXPECT_FALSE(found);

  const typeProperty notAMap(std::wstring(L"Scanner"));
  EXPECT_LT(CGeneralUtils::Search(notAMap, words, found), 0);
  EXPECT_FALSE(found);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "DbManager.h"
#include "DbTestSupport.h"
#include "DbUtils.h"
#include "ErrorInfo.h"
#include "Property.h"
#include "TestHelpers.h"

using namespace dbtest;

using testsupport::TempFolder;

namespace {

typedef std::vector<std::pair<std::wstring, std::wstring>> Entries;

// The map's entries sorted by name; empty for an empty value.
Entries EntriesOf(const typeProperty& map) {
  std::vector<std::wstring> keys;
  map.getMapKeys(keys);
  std::sort(keys.begin(), keys.end());
  Entries entries;
  for (const std::wstring& key : keys) {
    std::wstring value;
    map.getMapVal(key, value);
    entries.emplace_back(key, value);
  }
  return entries;
}

std::vector<Entries> ElementsOf(const typeProperty& vector) {
  std::vector<Entries> elements;
  int size = 0;
  vector.getVecSize(size);
  for (int i = 0; i < size; ++i) {
    typeProperty element;
    vector.getVecVal(i, element);
    elements.push_back(EntriesOf(element));
  }
  return elements;
}

class MethodInputs : public TablesTest {
 protected:
  void LoadEdgeTables() {
    ASSERT_TRUE(MakeTables(dir.path() + "/tables.dat", kEdgeTablesXml));
    Load(dir.path());
  }
  TempFolder dir;
};

}  // namespace

TEST_F(MethodInputs, GetInputsAddsTheNamedRows) {
  Load(FixtureDir());
  const struct {
    const wchar_t* ids;
    int result;
    Entries entries;
  } cases[] = {
      {L"12,15", 0, {{L"BundleId", L"com.calderon.antivirus"}, {L"ProcessName", L"CalderonDaemon"}}},
      {L",12,,", 0, {{L"BundleId", L"com.calderon.antivirus"}}},
      {L"99", 0, {}},
      {L"12,99", 0, {{L"BundleId", L"com.calderon.antivirus"}}},
      {L",,", -6, {}},
      {L"", -6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ids, c.ids + wcslen(c.ids)));
    typeProperty inputs;
    EXPECT_EQ(c.result, CDbUtils::getInputs(c.ids, &inputs));
    EXPECT_EQ(c.entries, EntriesOf(inputs));
  }
}

TEST_F(MethodInputs, GetInputsLaterNamesReplaceEarlierOnes) {
  LoadEdgeTables();
  typeProperty inputs;
  inputs.addMapVal(L"B", L"from the caller");
  EXPECT_EQ(0, CDbUtils::getInputs(L"2,1,3,4", &inputs));
  EXPECT_EQ((Entries{{L"A", L"a1"}, {L"B", L"b"}, {L"C", L"c"}, {L"D", L""}}), EntriesOf(inputs));
}

TEST_F(MethodInputs, VersionWindows) {
  LoadEdgeTables();
  const struct {
    int secIntId, methodId;
    const wchar_t* version;
    int result;
    std::vector<Entries> maps;
  } cases[] = {
      // [1.0, 2.0)
      {1, 1, L"1.0", 0, {{{L"A", L"a1"}}}},
      {1, 1, L"1.9.9", 0, {{{L"A", L"a1"}}}},
      {1, 1, L"2.0", -6, {}},
      {1, 1, L"0.9", -6, {}},
      // open at both ends
      {1, 2, L"0.0.1", 0, {{{L"A", L"a1"}}}},
      {1, 2, L"99.1", 0, {{{L"A", L"a1"}}}},
      // [3.0, open) and a fully open row whose input does not exist: two maps in row order
      {3, 3, L"3.0", 0, {{{L"B", L"b"}}, {}}},
      {3, 3, L"12.4", 0, {{{L"B", L"b"}}, {}}},
      {3, 3, L"2.9", 0, {{}}},
      // no such interface or method
      {3, 1, L"3.0", -6, {}},
  };
  // The same from the indexes and from querying the document.
  for (bool indexed : {true, false})
  for (const auto& c : cases) {
    Pelux::dbUseIndexes(indexed);
    SCOPED_TRACE(testing::Message() << c.secIntId << "/" << c.methodId << " "
                                    << std::string(c.version, c.version + wcslen(c.version))
                                    << (indexed ? " indexed" : " queried"));
    typeProperty out;
    const CSoftwareVersion version(c.version);
    EXPECT_EQ(c.result, CDbUtils::getInputsForMethod(5, c.secIntId, c.methodId, &version,
                                                     nullptr, &out));
    if (c.result == 0) {
      EXPECT_EQ(5, out.getType());
      EXPECT_EQ(c.maps, ElementsOf(out));
    } else {
      EXPECT_EQ(0, out.getType());  // left as it was
    }
  }
  Pelux::dbUseIndexes(true);
}

TEST_F(MethodInputs, RealisticTablesPickTheRowOfTheVersion) {
  Load(FixtureDir());
  const struct {
    const wchar_t* version;
    const wchar_t* path;
  } cases[] = {
      {L"2.7.1", L"/Library/Application Support/Calderon/Definitions/"},
      {L"3.0", L"/Library/Calderon/Engine/Definitions/"},
  };
  for (const auto& c : cases) {
    typeProperty out;
    const CSoftwareVersion version(c.version);
    ASSERT_EQ(0, CDbUtils::getInputsForMethod(5, 1, 1, &version, nullptr, &out));
    EXPECT_EQ((std::vector<Entries>{{{L"DEFINITIONS_PATH", c.path}}}), ElementsOf(out));
  }
}

TEST_F(MethodInputs, RowWithoutInterfaceCountsAsInterfaceZero) {
  LoadEdgeTables();
  CErrorInfo::clear();
  typeProperty out;
  const CSoftwareVersion version(L"1.0");
  EXPECT_EQ(0, CDbUtils::getInputsForMethod(6, 0, 4, &version, nullptr, &out));
  EXPECT_EQ((std::vector<Entries>{{{L"A", L"a1"}}}), ElementsOf(out));
  int code = 0;
  std::wstring text;
  CErrorInfo::toString(code, text);
  EXPECT_EQ(-6, code);  // the missing attribute was recorded
  CErrorInfo::clear();
}

TEST_F(MethodInputs, OutputIsAppendedToAndLeftAloneOnFailure) {
  LoadEdgeTables();
  typeProperty out;
  out.addVecVal(L"earlier");
  const CSoftwareVersion version(L"1.5");
  EXPECT_EQ(0, CDbUtils::getInputsForMethod(5, 1, 1, &version, &out, &out));
  int size = 0;
  out.getVecSize(size);
  EXPECT_EQ(2, size);

  typeProperty untouched(7);
  EXPECT_EQ(-6, CDbUtils::getInputsForMethod(8, 1, 1, &version, nullptr, &untouched));
  EXPECT_EQ(typeProperty(7), untouched);
  EXPECT_EQ(-3, CDbUtils::getInputsForMethod(5, 1, 1, nullptr, nullptr, &untouched));
  EXPECT_EQ(-3, CDbUtils::getInputs(L"1", nullptr));
}

TEST(MethodInputsUnloaded, FailWithoutTables) {
  typeProperty inputs(7);
  EXPECT_EQ(-14, CDbUtils::getInputs(L"12,15", &inputs));
  EXPECT_EQ(typeProperty(7), inputs);
  const CSoftwareVersion version(L"1.0");
  EXPECT_EQ(-14, CDbUtils::getInputsForMethod(5, 1, 1, &version, nullptr, &inputs));
  EXPECT_EQ(typeProperty(7), inputs);
}

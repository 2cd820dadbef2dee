// The method-output standardiser: raw integers and texts reshaped by the description map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "GeneralUtils.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;

namespace {

// Compact form of an output: 7 integer, '7' text, T(...) time, <...> vector, [k=v] map,
// nothing for an empty value.
std::wstring Describe(const typeProperty& value) {
  switch (value.getType()) {
    case 1: {
      int i = 0;
      value.getVal(i);
      return std::to_wstring(i);
    }
    case 2: {
      typeTime t;
      value.getVal(t);
      return L"T(" + t.toString() + L")";
    }
    case 3: {
      std::wstring s;
      value.getVal(s);
      return L"'" + s + L"'";
    }
    case 5: {
      std::vector<typeProperty> items;
      value.getVal(items);
      std::wstring out = L"<";
      for (size_t i = 0; i < items.size(); ++i) out += (i ? L"," : L"") + Describe(items[i]);
      return out + L">";
    }
    case 6: {
      std::vector<std::wstring> keys;
      value.getMapKeys(keys);
      std::wstring out = L"[";
      for (size_t i = 0; i < keys.size(); ++i) {
        typeProperty v;
        value.getMapVal(keys[i], v);
        out += (i ? L"," : L"") + keys[i] + L"=" + Describe(v);
      }
      return out + L"]";
    }
    default:
      return value.getType() == 0 ? L"" : L"?";
  }
}

// A description map; a null argument leaves its key out.
typeProperty Description(const wchar_t* type, const wchar_t* element = nullptr,
                         const wchar_t* key = nullptr, const wchar_t* path = nullptr) {
  typeProperty d;
  d.changeTypeToMap();
  if (type) d.addMapVal(L"RET_TYPE", type);
  if (element) d.addMapVal(L"RET_MAPVEC_TYPE", element);
  if (key) d.addMapVal(L"RET_MAP_KEY", key);
  if (path) d.addMapVal(L"RET_PATH", path);
  return d;
}

class Standardiser : public ::testing::Test {
 protected:
  void SetUp() override {
    PinTimeZone("UTC0");
    CErrorInfo::clear();
  }
};

struct Case {
  const wchar_t* type;
  const wchar_t* element;
  const wchar_t* key;
  const wchar_t* path;
  int rc;
  const wchar_t* expected;
};

const wchar_t* const kDay = L"T(1970/01/02 00:00:00)";

TEST_F(Standardiser, TextInput) {
  struct TextCase {
    const wchar_t* raw;
    Case c;
  };
  const TextCase cases[] = {
      {L"5", {L"STRING", nullptr, nullptr, nullptr, 0, L"'5'"}},
      {L"5", {L"INTEGER", nullptr, nullptr, nullptr, 0, L"5"}},
      {L"abc", {L"INTEGER", nullptr, nullptr, nullptr, 0, L"0"}},
      {L"86400", {L"TIME", nullptr, nullptr, nullptr, 0, kDay}},
      {L"0", {L"TIME", nullptr, nullptr, nullptr, -35, L""}},
      {L"0", {L"TIME", L"INTEGER", nullptr, nullptr, -35, L""}},
      {L"Yes", {L"BOOLEAN", nullptr, nullptr, nullptr, 0, L"1"}},
      {L"enable", {L"BOOLEAN", nullptr, nullptr, nullptr, 0, L"1"}},
      {L"DISABLE", {L"BOOLEAN", nullptr, nullptr, nullptr, 0, L"0"}},
      {L"no", {L"BOOLEAN", nullptr, nullptr, nullptr, 0, L"0"}},
      {L"maybe", {L"BOOLEAN", nullptr, nullptr, nullptr, 0, L""}},
      {L"/Apps/X", {L"STRING", nullptr, nullptr, L"1", 0, L"'/Apps/X/'"}},
      {L"/Apps/X", {L"VECTOR", L"STRING", nullptr, L"1", 0, L"<'/Apps/X/'>"}},
      {L"/Apps/X", {L"STRING", nullptr, nullptr, L"yes", 0, L"'/Apps/X'"}},
      {L"7", {L"VECTOR", L"INTEGER", nullptr, nullptr, 0, L"<7>"}},
      {L"7", {L"MAP", L"STRING", L"Version", nullptr, 0, L"[Version='7']"}},
      {L"7", {L"MAP", L"INTEGER", nullptr, nullptr, -35, L""}},
      {L"7", {L"MAP", L"INTEGER", L"", nullptr, -35, L""}},
      {L"86400", {L"VECTOR", L"TIME", nullptr, nullptr, 0, L"<T(1970/01/02 00:00:00)>"}},
      {L"-5", {L"VECTOR", L"TIME", nullptr, nullptr, -35, L""}},
      {L"on", {L"VECTOR", L"BOOLEAN", nullptr, nullptr, 0, L"<0>"}},
      {L"Enable", {L"MAP", L"BOOLEAN", L"On", nullptr, 0, L"[On=1]"}},
      {L"7", {L"VECTOR", L"FLOAT", nullptr, nullptr, -35, L""}},
      {L"7", {L"vector", L"INTEGER", nullptr, nullptr, -35, L""}},
      {L"abc", {nullptr, nullptr, nullptr, nullptr, -35, L""}},
      // A boolean element that fits no container: empty output, no failure; a map still
      // needs its key.
      {L"yes", {nullptr, L"BOOLEAN", nullptr, nullptr, 0, L""}},
      {L"0", {L"TIME", L"BOOLEAN", nullptr, nullptr, 0, L""}},
      {L"yes", {L"MAP", L"BOOLEAN", nullptr, nullptr, -35, L""}},
  };
  for (const TextCase& tc : cases) {
    const Case& c = tc.c;
    typeProperty description = Description(c.type, c.element, c.key, c.path);
    const typeProperty before(description);
    typeProperty output(tc.raw);
    EXPECT_EQ(c.rc, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&description, &output))
        << tc.raw << " " << (c.type ? c.type : L"-") << " " << (c.element ? c.element : L"-");
    EXPECT_EQ(std::wstring(c.expected), Describe(output))
        << tc.raw << " " << (c.type ? c.type : L"-") << " " << (c.element ? c.element : L"-");
    EXPECT_TRUE(description == before);
  }
}

TEST_F(Standardiser, IntegerInput) {
  struct IntCase {
    int raw;
    Case c;
  };
  const IntCase cases[] = {
      {5, {L"INTEGER", nullptr, nullptr, nullptr, 0, L"5"}},
      {5, {L"STRING", nullptr, nullptr, nullptr, 0, L"'5'"}},
      {-12, {L"STRING", nullptr, nullptr, nullptr, 0, L"'-12'"}},
      {86400, {L"TIME", nullptr, nullptr, nullptr, 0, kDay}},
      {0, {L"TIME", nullptr, nullptr, nullptr, -35, L"0"}},
      {1, {L"BOOLEAN", nullptr, nullptr, nullptr, -35, L"1"}},
      {7, {L"VECTOR", L"INTEGER", nullptr, nullptr, 0, L"<7>"}},
      {7, {L"VECTOR", L"STRING", nullptr, nullptr, 0, L"<'7'>"}},
      {86400, {L"MAP", L"TIME", L"When", nullptr, 0, L"[When=T(1970/01/02 00:00:00)]"}},
      {7, {L"MAP", L"STRING", L"Version", nullptr, 0, L"[Version='7']"}},
      {7, {L"MAP", L"INTEGER", nullptr, nullptr, -35, L"7"}},
      {7, {L"VECTOR", L"BOOLEAN", nullptr, nullptr, -35, L"7"}},
      {-3, {L"VECTOR", L"TIME", nullptr, nullptr, -35, L"-3"}},
      {0, {L"TIME", L"INTEGER", nullptr, nullptr, -35, L"0"}},
      {7, {nullptr, nullptr, nullptr, nullptr, -35, L"7"}},
  };
  for (const IntCase& ic : cases) {
    const Case& c = ic.c;
    typeProperty description = Description(c.type, c.element, c.key, c.path);
    typeProperty output(ic.raw);
    EXPECT_EQ(c.rc, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&description, &output))
        << ic.raw << " " << (c.type ? c.type : L"-") << " " << (c.element ? c.element : L"-");
    EXPECT_EQ(std::wstring(c.expected), Describe(output))
        << ic.raw << " " << (c.type ? c.type : L"-") << " " << (c.element ? c.element : L"-");
  }
}

TEST_F(Standardiser, DescriptionThatIsNoMapOrHoldsNoTextReadsAsEmpty) {
  typeProperty text(L"INTEGER");
  typeProperty output(L"5");
  EXPECT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&text, &output));
  EXPECT_EQ(0, output.getType());

  typeProperty numeric;
  numeric.addMapVal(L"RET_TYPE", 3);
  output.setVal(5);
  EXPECT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&numeric, &output));
  EXPECT_EQ(L"5", Describe(output));

  output.setVal(L"5");
  EXPECT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(nullptr, &output));
}

TEST_F(Standardiser, OtherRawKindsStayUntouched) {
  const typeTime day(static_cast<time_t>(86400));
  typeProperty time(day);
  typeProperty asTime = Description(L"TIME");
  EXPECT_EQ(0, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&asTime, &time));
  EXPECT_EQ(kDay, Describe(time));

  typeProperty asString = Description(L"STRING");
  EXPECT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&asString, &time));
  EXPECT_EQ(kDay, Describe(time));

  typeProperty list;
  list.addVecVal(L"a");
  typeProperty asVector = Description(L"VECTOR", L"STRING");
  EXPECT_EQ(0, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&asVector, &list));
  EXPECT_EQ(L"<'a'>", Describe(list));

  typeProperty empty;
  EXPECT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&asString, &empty));
  EXPECT_EQ(0, empty.getType());

  EXPECT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&asString, nullptr));
}

TEST_F(Standardiser, FailureIsRecordedInTheErrorTrail) {
  typeProperty description = Description(L"MAP", L"STRING");
  typeProperty output(L"7");
  ASSERT_EQ(-35, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&description, &output));
  int code = 0;
  std::wstring trail;
  CErrorInfo::toString(code, trail);
  EXPECT_EQ(-35, code);

  CErrorInfo::clear();
  output.setVal(L"7");
  description = Description(L"STRING");
  ASSERT_EQ(0, CGeneralUtils::StandardlizeOuputOfReturnningMethod(&description, &output));
  CErrorInfo::toString(code, trail);
  EXPECT_EQ(0, code);
}

}  // namespace

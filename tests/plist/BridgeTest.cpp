// Conversions between property-list objects and typeProperty trees, times, CFString text and
// base64 decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "CFBridge.h"
#include "CFHeld.h"
#include "ErrorInfo.h"
#include "Property.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;
using testsupport::TrailCode;

namespace {

CFStringRef Utf8(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

CFNumberRef Int64(int64_t v) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v); }
CFNumberRef Real(double v) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v); }

std::string Utf8Of(CFTypeRef s) {
  char buffer[1024];
  if (CFGetTypeID(s) != CFStringGetTypeID() ||
      !CFStringGetCString(static_cast<CFStringRef>(s), buffer, sizeof buffer, kCFStringEncodingUTF8))
    return "<not a string>";
  return buffer;
}

typeProperty Text(const wchar_t* s) { return typeProperty(std::wstring(s)); }

}  // namespace

TEST(Bridge, ReadsScalarsWithTheirTags) {
  PinTimeZone("UTC0");
  struct Case {
    const char* name;
    CFTypeRef object;
    int rc;
    typeProperty expected;
  };
  const UInt8 bytes[] = {1, 0, 255};
  std::vector<Case> cases = {
      {"empty string", Utf8(""), 0, Text(L"\\s")},
      {"string", Utf8("h\xC3\xA9llo"), 0, Text(L"\\sh\u00e9llo")},
      {"real", Real(2.5), 0, Text(L"\\d2.500000")},
      {"huge real keeps every digit", Real(1e30), 0, Text(L"\\d1000000000000000019884624838656.000000")},
      {"integer", Int64(7), 0, typeProperty(7)},
      {"lowest 32-bit", Int64(-2147483648LL), 0, typeProperty((int)-2147483647 - 1)},
      {"beyond 32 bits", Int64(2147483648LL), -1, typeProperty()},
      {"true", CFRetain(kCFBooleanTrue), 0, Text(L"\\b1")},
      {"false", CFRetain(kCFBooleanFalse), 0, Text(L"\\b0")},
      {"data", CFDataCreate(nullptr, bytes, 3), 0, typeProperty(typeByteStream(bytes, 3))},
      {"date", CFDateCreate(nullptr, 61.9), 0, typeProperty(typeTime(0, 1, 1, 0, 1, 1, 2001))},
      {"archive reference", CFKeyedArchiverUIDCreate(nullptr, 4), -1, typeProperty()},
      {"url", CFURLCreateWithString(nullptr, CFSTR("http://x"), nullptr), -1, typeProperty()},
  };
  for (Case& c : cases) {
    CFHeld hold(c.object);
    typeProperty out;  // a failure leaves the value as it was: empty
    EXPECT_EQ(ConvertCFTypeToTypeProperty(out, c.object), c.rc) << c.name;
    EXPECT_TRUE(out == c.expected) << c.name << ": " << out.getType();
  }
}

TEST(Bridge, ReadsCollectionsWithTaggedKeys) {
  CFHeld name(Utf8("na%me")), inner(Utf8("inner")), value(Utf8("v"));
  CFHeld emptyArray(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
  CFHeld emptyDict(CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                       &kCFTypeDictionaryValueCallBacks));
  const void* elements[] = {value.ref, emptyArray.ref, emptyDict.ref};
  CFHeld array(CFArrayCreate(nullptr, elements, 3, &kCFTypeArrayCallBacks));
  const void* keys[] = {name.ref, inner.ref};
  const void* values[] = {value.ref, array.ref};
  CFHeld dict(CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));

  typeProperty out;
  ASSERT_EQ(ConvertCFTypeToTypeProperty(out, dict.ref), 0);
  typeProperty expected;
  expected.addMapVal(std::wstring(L"\\sna%me"), std::wstring(L"\\sv"));
  typeProperty list;
  list.addVecVal(std::wstring(L"\\sv"));
  list.addVecVal(typeProperty(std::vector<typeProperty>()));
  list.addVecVal(typeProperty(typePropertyMap()));
  expected.addMapVal(std::wstring(L"\\sinner"), list);
  EXPECT_TRUE(out == expected) << out.getType();
}

TEST(Bridge, AFailureDeepInATreeFailsEveryLevelAndLeavesATrail) {
  CErrorInfo::clear();
  CFHeld uid(CFKeyedArchiverUIDCreate(nullptr, 1));
  CFHeld key(Utf8("k"));
  const void* elements[] = {uid.ref};
  CFHeld array(CFArrayCreate(nullptr, elements, 1, &kCFTypeArrayCallBacks));
  const void* keys[] = {key.ref};
  const void* values[] = {array.ref};
  CFHeld dict(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  typeProperty out(5);
  EXPECT_EQ(ConvertCFTypeToTypeProperty(out, dict.ref), -1);
  EXPECT_TRUE(out == typeProperty(5));
  int code = 0;
  std::wstring trail;
  CErrorInfo::toString(code, trail);
  EXPECT_EQ(code, -1);
  EXPECT_NE(trail.find(L"CFBridge.cpp"), std::wstring::npos);
  CErrorInfo::clear();
}

TEST(Bridge, WritesScalarsByTagAndRefusesValuesWithoutAForm) {
  CFTypeRef sentinel = kCFBooleanFalse;
  struct Case {
    const char* name;
    typeProperty value;
    int rc;
  };
  std::vector<Case> refused = {
      {"empty value", typeProperty(), -1},
      {"one character", Text(L"x"), -1},
      {"lone boolean tag", Text(L"\\b"), -1},
      {"json true", Text(L"\\btrue"), -1},
      {"json false", Text(L"\\bfalse"), -1},
      {"json null", Text(L"\\bnull"), -1},
      {"64-bit integer tag", Text(L"\\i5"), -1},
      {"null tag", Text(L"\\n"), -1},
      {"no tag", Text(L"plain"), -1},
  };
  for (const Case& c : refused) {
    CFTypeRef out = sentinel;
    EXPECT_EQ(ConvertTypePropertyToCFType(c.value, out), c.rc) << c.name;
    EXPECT_EQ(out, sentinel) << c.name;  // not written
  }

  CFTypeRef out = nullptr;
  ASSERT_EQ(ConvertTypePropertyToCFType(Text(L"\\b1"), out), 0);
  EXPECT_EQ(out, kCFBooleanTrue);
  ASSERT_EQ(ConvertTypePropertyToCFType(Text(L"\\b0"), out), 0);
  EXPECT_EQ(out, kCFBooleanFalse);

  struct RealCase {
    const wchar_t* text;
    double value;
  } reals[] = {{L"\\d2.5", 2.5}, {L"\\d  -1e3xyz", -1000.0}, {L"\\dabc", 0.0}, {L"\\d", 0.0}};
  for (const RealCase& r : reals) {
    ASSERT_EQ(ConvertTypePropertyToCFType(Text(r.text), out), 0);
    CFHeld hold(out);
    double d = -1;
    EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(out)));
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(out), kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, r.value);
  }
  // ConvertDoubleToCFNumber works on the caller's string.
  std::wstring text = L"\\d4.25";
  CFNumberRef number = nullptr;
  ASSERT_EQ(ConvertDoubleToCFNumber(text, number), 0);
  CFRelease(number);
  EXPECT_EQ(text, L"4.25");

  ASSERT_EQ(ConvertTypePropertyToCFType(Text(L"\\s"), out), 0);
  EXPECT_EQ(Utf8Of(out), "");
  CFRelease(out);
  ASSERT_EQ(ConvertTypePropertyToCFType(typeProperty(-12), out), 0);
  int32_t i = 0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(out), kCFNumberSInt32Type, &i));
  EXPECT_EQ(i, -12);
  CFRelease(out);
}

TEST(Bridge, WritesMapKeysWithoutTheirFirstTwoCharacters) {
  typeProperty map;
  map.addMapVal(std::wstring(L"\\sname"), std::wstring(L"\\sA"));
  map.addMapVal(std::wstring(L"xxplain"), 1);
  CFTypeRef out = nullptr;
  ASSERT_EQ(ConvertTypePropertyToCFType(map, out), 0);
  CFHeld hold(out);
  EXPECT_EQ(Utf8Of(CFDictionaryGetValue(static_cast<CFDictionaryRef>(out), CFSTR("name"))), "A");
  EXPECT_NE(CFDictionaryGetValue(static_cast<CFDictionaryRef>(out), CFSTR("plain")), nullptr);

  // Reading it back gives the tagged keys.
  typeProperty back;
  ASSERT_EQ(ConvertCFTypeToTypeProperty(back, out), 0);
  std::wstring s;
  EXPECT_EQ(back.getMapVal(std::wstring(L"\\sname"), s), 0);
  EXPECT_EQ(s, L"\\sA");

  CFTypeRef sentinel = kCFBooleanTrue;
  struct Case {
    const char* name;
    std::wstring key1, key2;
  } bad[] = {
      {"key too short", L"a", L"\\sb"},
      {"two keys for one entry", L"\\sk", L"\\ik"},
  };
  for (const Case& c : bad) {
    typeProperty m;
    m.addMapVal(c.key1, 1);
    m.addMapVal(c.key2, 2);
    CFTypeRef o = sentinel;
    EXPECT_EQ(ConvertTypePropertyToCFType(m, o), -1) << c.name;
    EXPECT_EQ(o, sentinel) << c.name;
  }
  // One refused element refuses the whole vector.
  typeProperty vec;
  vec.addVecVal(std::wstring(L"\\sok"));
  vec.addVecVal(typeProperty());
  CFTypeRef o = sentinel;
  EXPECT_EQ(ConvertTypePropertyToCFType(vec, o), -1);
  EXPECT_EQ(o, sentinel);
}

TEST(Bridge, TreesSurviveARoundTrip) {
  PinTimeZone("XXX-1");
  typeProperty tree;
  typeProperty inner;
  inner.addVecVal(42);
  inner.addVecVal(std::wstring(L"\\s\u00fcber"));
  inner.addVecVal(typeByteStream(reinterpret_cast<const unsigned char*>("\0\1"), 2));
  inner.addVecVal(typeTime(0, 59, 30, 23, 31, 12, 2030));
  tree.addMapVal(std::wstring(L"\\slist"), inner);
  tree.addMapVal(std::wstring(L"\\sflag"), std::wstring(L"\\b1"));
  tree.addMapVal(std::wstring(L"\\sreal"), std::wstring(L"\\d0.125000"));
  CFTypeRef object = nullptr;
  ASSERT_EQ(ConvertTypePropertyToCFType(tree, object), 0);
  CFHeld hold(object);
  typeProperty back;
  ASSERT_EQ(ConvertCFTypeToTypeProperty(back, object), 0);
  EXPECT_TRUE(back == tree) << back.toString().size();
}

TEST(Bridge, TimesUseTheSystemZoneAndWholeSeconds) {
  PinTimeZone("XXX-1");  // UTC+1, no daylight saving
  typeTime t;
  t.setMillis(123);
  ASSERT_EQ(CF_CFAbsoluteTimeToTypeTime(0.9, t), 0);
  EXPECT_EQ(t.getYear(), 2001);
  EXPECT_EQ(t.getMonth(), 1);
  EXPECT_EQ(t.getDay(), 1);
  EXPECT_EQ(t.getHours(), 1);
  EXPECT_EQ(t.getMinutes(), 0);
  EXPECT_EQ(t.getSeconds(), 0);
  EXPECT_EQ(t.getMillis(), 123);  // left as it was

  CFAbsoluteTime at = -1;
  ASSERT_EQ(CF_TypeTimeToCFAbsoluteTime(at, typeTime(999, 5, 0, 1, 1, 1, 2001)), 0);
  EXPECT_EQ(at, 5.0);  // milliseconds dropped

  CFDateRef date = nullptr;
  ASSERT_EQ(ConvertTypeTimeToCFDate(typeTime(0, 0, 0, 2, 1, 1, 2001), date), 0);
  EXPECT_EQ(CFDateGetAbsoluteTime(date), 3600.0);
  typeTime back;
  EXPECT_EQ(ConvertCFDateToTypeTime(back, date), 0);
  EXPECT_TRUE(back == typeTime(0, 0, 0, 2, 1, 1, 2001));
  CFRelease(date);
  // Something that is not a date is refused rather than read as the reference date.
  typeTime untouched(0, 0, 0, 0, 2, 2, 2002);
  CFHeld notDate(Utf8("x"));
  EXPECT_EQ(ConvertCFDateToTypeTime(untouched, static_cast<CFDateRef>(notDate.ref)), -1);
  EXPECT_EQ(untouched.getYear(), 2002);

  typeTime fromText;
  EXPECT_EQ(CAppleUtils::CF_GetTypeTimeFromAbsoluteTime(L"3600.7", fromText), 0);
  EXPECT_TRUE(fromText == typeTime(0, 0, 0, 2, 1, 1, 2001));
}

TEST(Bridge, CFStringToWStringTakesShortAsciiOnlyAndLeavesNoTrail) {
  CErrorInfo::clear();
  std::wstring out = L"unchanged";
  std::string ok(511, 'a');
  CFHeld fits(Utf8(ok.c_str()));
  EXPECT_EQ(CF_CFStringToWString(static_cast<CFStringRef>(fits.ref), out), 0);
  EXPECT_EQ(out, std::wstring(511, L'a'));

  out = L"unchanged";
  CFHeld tooLong(Utf8(std::string(512, 'a').c_str()));
  CFHeld accented(Utf8("caf\xC3\xA9"));
  CFStringRef none = nullptr;
  EXPECT_EQ(CF_CFStringToWString(static_cast<CFStringRef>(tooLong.ref), out), -10);
  EXPECT_EQ(CF_CFStringToWString(static_cast<CFStringRef>(accented.ref), out), -10);
  EXPECT_EQ(CF_CFStringToWString(none, out), -3);
  EXPECT_EQ(out, L"unchanged");
  EXPECT_EQ(TrailCode(), 0);
}

TEST(Bridge, Base64DecodeSkipsBytesOutsideTheAlphabet) {
  struct Case {
    std::string input;
    size_t length;
    std::string expected;
  } cases[] = {
      {"TWFu\n==", 7, "Man"},
      {"TWFuTWE", 7, "ManMa"},      // last group of three values: two bytes
      {"TWFuTQ", 6, "ManM"},        // two values: one byte
      {"TWFuT", 5, "Man"},          // one value: nothing
      {"", 0, ""},
      {"T\xC3\xA9W=F\nu", (size_t)-1, "Man"},  // length of the NUL-terminated text; high bytes skipped
      {"//+A", 4, "\xFF\xFF\x80"},
  };
  for (const Case& c : cases) {
    size_t decoded = 99;
    unsigned char* buffer = NewBase64Decode(c.input.c_str(), c.length, &decoded);
    ASSERT_TRUE(buffer != nullptr || c.expected.empty()) << c.input;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), decoded), c.expected) << c.input;
    free(buffer);
  }
  EXPECT_EQ(base64DecodeLookup[(unsigned char)'A'], 0);
  EXPECT_EQ(base64DecodeLookup[(unsigned char)'/'], 63);
  EXPECT_EQ(base64DecodeLookup[(unsigned char)'='], 65);
}

TEST(Bridge, DatesOutsideFourDigitYearsAreRefused) {
  PinTimeZone("UTC0");
  auto at = [](SInt32 year, int month, int day) {
    CFGregorianDate g{};
    g.year = year;
    g.month = (SInt8)month;
    g.day = (SInt8)day;
    CFTimeZoneRef zone = CFTimeZoneCopySystem();
    CFAbsoluteTime t = CFGregorianDateGetAbsoluteTime(g, zone);
    CFRelease(zone);
    return t;
  };
  struct Case {
    CFAbsoluteTime at;
    int year;  // 0: refused
  };
  const Case cases[] = {
      {at(1, 1, 1), 1},  // the distant past of the platform
      {at(4001, 1, 1), 4001},
      {at(9999, 12, 31), 9999},
      {at(0, 12, 31), 0},
      {at(-1, 1, 1), 0},
      {at(10000, 1, 1), 0},
      {at(65535, 12, 31), 0},
      {at(70000, 6, 1), 0},  // would wrap to year 4464
      {1.0e14, 0},  // beyond what the calendar gives
  };
  for (const Case& c : cases) {
    CFDateRef date = CFDateCreate(nullptr, c.at);
    ASSERT_NE(date, nullptr);
    typeTime t(0, 0, 0, 0, 2, 2, 2002);
    EXPECT_EQ(ConvertCFDateToTypeTime(t, date), c.year ? 0 : -1) << c.at;
    EXPECT_EQ(t.getYear(), c.year ? c.year : 2002) << c.at;
    typeProperty value;
    EXPECT_EQ(ConvertCFTypeToTypeProperty(value, date), c.year ? 0 : -1) << c.at;
    CFRelease(date);
  }
}

// The platform object layer: reference counts, strings, numbers, collections, times, formatters,
// URLs and file resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "CFHeld.h"
#include "CoreFoundation.h"
#include "CoreFoundationCatalog.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;

namespace {

CFStringRef Utf8(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

std::string ToUtf8(CFStringRef s) {
  char buffer[4096];
  if (!CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8)) return "<failed>";
  return buffer;
}

std::string TempFolder() {
  char pattern[] = "/tmp/velcf-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

}  // namespace

TEST(CFObjects, CollectionsHoldTheirOwnReferences) {
  CFStringRef key = Utf8("k");
  CFNumberRef value;
  int32_t seven = 7;
  value = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
  const void* keys[] = {key};
  const void* values[] = {value};
  CFDictionaryRef dict =
      CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFArrayRef array = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
  EXPECT_EQ(CFGetRetainCount(value), 3);
  CFRelease(key);
  CFRelease(value);
  CFRelease(array);
  EXPECT_EQ(CFGetRetainCount(value), 1);  // still alive inside the dictionary
  CFHeld probe(Utf8("k"));
  const void* found = nullptr;
  ASSERT_TRUE(CFDictionaryGetValueIfPresent(dict, probe.ref, &found));
  int32_t out = 0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt32Type, &out));
  EXPECT_EQ(out, 7);
  CFRelease(dict);
  // The shared constants survive any number of releases.
  CFRelease(kCFBooleanTrue);
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}

TEST(CFObjects, StringsDecodeStrictlyAndMeasureInUtf16Units) {
  EXPECT_EQ(Utf8("\xC3\x28"), nullptr);          // broken sequence
  EXPECT_EQ(Utf8("\xE0\x80\xAF"), nullptr);      // overlong form
  EXPECT_EQ(Utf8("\xED\xA0\x80"), nullptr);      // encoded surrogate
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingASCII), nullptr);

  CFHeld s(Utf8("a\xC3\xA9\xF0\x9F\x98\x80"));  // a, e-acute, one emoji (a surrogate pair)
  CFStringRef str = static_cast<CFStringRef>(s.ref);
  EXPECT_EQ(CFStringGetLength(str), 4);
  CFIndex used = 0;
  EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 4), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 4);
  EXPECT_EQ(used, 7);
  // ASCII with a loss byte: each unconvertible character (the pair counts as one) becomes '?'.
  UInt8 buf[8] = {0};
  EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 4), kCFStringEncodingASCII, '?', false, buf, sizeof buf, &used), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), (size_t)used), "a??");
  // Without a loss byte the conversion stops at the first such character.
  EXPECT_EQ(CFStringGetBytes(str, CFRangeMake(0, 4), kCFStringEncodingASCII, 0, false, buf, sizeof buf, &used), 1);

  // GetCString needs room for the terminator and leaves the buffer alone when it fails.
  char small[7];
  memset(small, 'x', sizeof small);
  EXPECT_FALSE(CFStringGetCString(str, small, 7, kCFStringEncodingUTF8));
  EXPECT_EQ(small[0], 'x');
  char fits[8];
  EXPECT_TRUE(CFStringGetCString(str, fits, 8, kCFStringEncodingUTF8));
  EXPECT_STREQ(fits, "a\xC3\xA9\xF0\x9F\x98\x80");

  // Counted bytes keep NUL characters; an external UTF-8 representation drops its mark.
  CFHeld withNul(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("a\0b"), 3, kCFStringEncodingASCII, true));
  EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(withNul.ref)), 3);
  EXPECT_EQ(CFStringGetCharacterAtIndex(static_cast<CFStringRef>(withNul.ref), 2), 'b');
  CFHeld marked(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("\xEF\xBB\xBFx"), 4, kCFStringEncodingUTF8, true));
  EXPECT_EQ(ToUtf8(static_cast<CFStringRef>(marked.ref)), "x");
  EXPECT_EQ(CFSTR("same"), CFSTR("same"));
}

TEST(CFObjects, NumbersConvertOnlyWithoutLoss) {
  struct Case {
    int64_t value;
    bool fitsInt32;
  } cases[] = {{7, true}, {2147483647, true}, {-2147483648LL, true}, {2147483648LL, false}, {-2147483649LL, false}};
  for (const Case& c : cases) {
    CFHeld n(CFNumberCreate(nullptr, kCFNumberSInt64Type, &c.value));
    int32_t out = 0;
    EXPECT_EQ((bool)CFNumberGetValue(static_cast<CFNumberRef>(n.ref), kCFNumberSInt32Type, &out), c.fitsInt32) << c.value;
    if (c.fitsInt32) {
      EXPECT_EQ(out, c.value);
    }
    EXPECT_FALSE(CFNumberIsFloatType(static_cast<CFNumberRef>(n.ref)));
  }
  double half = 2.5, whole = 3.0;
  CFHeld real(CFNumberCreate(nullptr, kCFNumberFloat64Type, &half));
  CFHeld wholeReal(CFNumberCreate(nullptr, kCFNumberDoubleType, &whole));
  int32_t out = 0;
  EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(real.ref)));
  EXPECT_FALSE(CFNumberGetValue(static_cast<CFNumberRef>(real.ref), kCFNumberSInt32Type, &out));
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(wholeReal.ref), kCFNumberSInt32Type, &out));
  EXPECT_EQ(out, 3);
  // An integer and the equal real are one dictionary key.
  int32_t three = 3;
  CFHeld integer(CFNumberCreate(nullptr, kCFNumberSInt32Type, &three));
  EXPECT_TRUE(CFEqual(integer.ref, wholeReal.ref));
  EXPECT_EQ(CFHash(integer.ref), CFHash(wholeReal.ref));
}

TEST(CFObjects, DictionaryKeepsTheLastValueOfARepeatedKey) {
  CFHeld a(Utf8("a")), a2(Utf8("a")), one(Utf8("1")), two(Utf8("2"));
  const void* keys[] = {a.ref, a2.ref};
  const void* values[] = {one.ref, two.ref};
  CFHeld dict(CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(dict.ref)), 1);
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict.ref), a.ref), two.ref));
}

TEST(CFObjects, MutableDictionaryReplacesEqualKeysAndHoldsItsValues) {
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  ASSERT_NE(dict, nullptr);
  CFHeld held(dict);
  CFHeld a(Utf8("a")), a2(Utf8("a")), b(Utf8("b")), one(Utf8("1")), two(Utf8("2"));
  CFDictionarySetValue(dict, a.ref, one.ref);
  CFDictionarySetValue(dict, b.ref, one.ref);
  CFDictionarySetValue(dict, a2.ref, two.ref);
  EXPECT_EQ(CFDictionaryGetCount(dict), 2);
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(dict, a.ref), two.ref));
  // The replaced value was given back, the held ones are the dictionary's own.
  EXPECT_EQ(CFGetRetainCount(one.ref), 2);
  EXPECT_EQ(CFGetRetainCount(two.ref), 2);
  EXPECT_EQ(CFDictionaryCreateMutable(nullptr, -1, nullptr, nullptr), nullptr);
}

TEST(CFObjects, CalendarFieldsFollowTheSystemZone) {
  PinTimeZone("XXX-1");  // UTC+1 all year
  CFHeld zone(CFTimeZoneCopySystem());
  CFTimeZoneRef tz = static_cast<CFTimeZoneRef>(zone.ref);
  CFGregorianDate g = CFAbsoluteTimeGetGregorianDate(0.75, tz);
  EXPECT_EQ(g.year, 2001);
  EXPECT_EQ(g.month, 1);
  EXPECT_EQ(g.day, 1);
  EXPECT_EQ(g.hour, 1);
  EXPECT_EQ(g.minute, 0);
  EXPECT_DOUBLE_EQ(g.second, 0.75);
  EXPECT_DOUBLE_EQ(CFGregorianDateGetAbsoluteTime(g, tz), 0.75);
  // A null zone is UTC; negative times count back from the reference date.
  g = CFAbsoluteTimeGetGregorianDate(-0.5, nullptr);
  EXPECT_EQ(g.year, 2000);
  EXPECT_EQ(g.hour, 23);
  EXPECT_DOUBLE_EQ(g.second, 59.5);
  CFGregorianDate y2100 = {2100, 6, 1, 12, 0, 0.0};
  EXPECT_DOUBLE_EQ(CFGregorianDateGetAbsoluteTime(y2100, nullptr) - CFGregorianDateGetAbsoluteTime(y2100, tz), 3600.0);
}

TEST(CFObjects, FormattersWriteTheLocaleForms) {
  PinTimeZone("UTC0");
  setenv("LC_ALL", "C", 1);
  CFHeld locale(CFLocaleCopyCurrent());
  CFHeld df(CFDateFormatterCreate(nullptr, static_cast<CFLocaleRef>(locale.ref), kCFDateFormatterShortStyle,
                                   kCFDateFormatterNoStyle));
  CFGregorianDate g = {2012, 3, 5, 14, 7, 9.0};
  CFHeld date(CFDateCreate(nullptr, CFGregorianDateGetAbsoluteTime(g, nullptr)));
  CFHeld text(CFDateFormatterCreateStringWithDate(nullptr, static_cast<CFDateFormatterRef>(df.ref),
                                                   static_cast<CFDateRef>(date.ref)));
  EXPECT_EQ(ToUtf8(static_cast<CFStringRef>(text.ref)), "03/05/12");

  CFHeld nf(CFNumberFormatterCreate(nullptr, static_cast<CFLocaleRef>(locale.ref), kCFNumberFormatterNoStyle));
  struct Case {
    double value;
    bool real;
    const char* text;
  } cases[] = {{1234567, false, "1234567"}, {-42, false, "-42"}, {2.5, true, "2"}, {3.5, true, "4"}, {-0.2, true, "0"}};
  for (const Case& c : cases) {
    int64_t i = (int64_t)c.value;
    CFHeld n(c.real ? CFNumberCreate(nullptr, kCFNumberFloat64Type, &c.value) : CFNumberCreate(nullptr, kCFNumberSInt64Type, &i));
    CFHeld s(CFNumberFormatterCreateStringWithNumber(nullptr, static_cast<CFNumberFormatterRef>(nf.ref),
                                                      static_cast<CFNumberRef>(n.ref)));
    EXPECT_EQ(ToUtf8(static_cast<CFStringRef>(s.ref)), c.text) << c.value;
  }
  unsetenv("LC_ALL");
}

TEST(CFObjects, FileUrlsEscapeAndDecodePaths) {
  CFHeld path(Utf8("/Applications/My App \xC3\xA9.app"));
  CFHeld url(CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(path.ref), kCFURLPOSIXPathStyle, true));
  ASSERT_NE(url.ref, nullptr);
  EXPECT_EQ(ToUtf8(CFURLGetString(static_cast<CFURLRef>(url.ref))),
            "file://localhost/Applications/My%20App%20%C3%A9.app/");
  UInt8 buffer[256];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(url.ref), true, buffer, sizeof buffer));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/Applications/My App \xC3\xA9.app");
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(url.ref), true, buffer, 10));

  CFHeld web(CFURLCreateWithString(nullptr, CFSTR("http://"), nullptr));
  ASSERT_NE(web.ref, nullptr);
  EXPECT_EQ(ToUtf8(CFURLGetString(static_cast<CFURLRef>(web.ref))), "http://");
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(web.ref), true, buffer, sizeof buffer));
  EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("http://a b"), nullptr), nullptr);
  EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("no scheme"), nullptr), nullptr);
}

TEST(CFObjects, ResourcesReadAndWriteWholeFiles) {
  std::string dir = TempFolder();
  ASSERT_FALSE(dir.empty());
  auto urlOf = [](const std::string& p) {
    CFStringRef s = Utf8(p.c_str());
    CFURLRef u = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
    CFRelease(s);
    return u;
  };
  const void* wanted[] = {kCFURLFileExists};
  CFHeld request(CFArrayCreate(nullptr, wanted, 1, &kCFTypeArrayCallBacks));

  CFHeld file(urlOf(dir + "/f.bin"));
  const UInt8 bytes[] = {0, 1, 2, 0xFF};
  CFHeld data(CFDataCreate(nullptr, bytes, 4));
  SInt32 error = 99;
  EXPECT_TRUE(CFURLWriteDataAndPropertiesToResource(static_cast<CFURLRef>(file.ref), static_cast<CFDataRef>(data.ref), nullptr, &error));
  EXPECT_EQ(error, 0);

  CFDataRef read = nullptr;
  CFDictionaryRef props = nullptr;
  EXPECT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, static_cast<CFURLRef>(file.ref), &read, &props,
                                                       static_cast<CFArrayRef>(request.ref), &error));
  EXPECT_TRUE(CFEqual(read, data.ref));
  EXPECT_EQ(CFDictionaryGetValue(props, kCFURLFileExists), kCFBooleanTrue);
  CFRelease(read);
  CFRelease(props);

  // A missing file: no data, an error code, and the property says so.
  CFHeld missing(urlOf(dir + "/none.plist"));
  read = nullptr;
  EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(nullptr, static_cast<CFURLRef>(missing.ref), &read, &props,
                                                        static_cast<CFArrayRef>(request.ref), &error));
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(error, kCFURLResourceNotFoundError);
  EXPECT_EQ(CFDictionaryGetValue(props, kCFURLFileExists), kCFBooleanFalse);
  CFRelease(props);

  // A folder exists but has no content to read.
  CFHeld folder(urlOf(dir));
  EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(nullptr, static_cast<CFURLRef>(folder.ref), &read, nullptr, nullptr, &error));
  EXPECT_NE(error, 0);
  // Writing into a missing folder fails with a code.
  CFHeld nowhere(urlOf(dir + "/no/such/file"));
  EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(static_cast<CFURLRef>(nowhere.ref), static_cast<CFDataRef>(data.ref), nullptr, &error));
  EXPECT_NE(error, 0);

  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(CFObjects, CatalogGivesTheCreationDate) {
  std::string dir = TempFolder();
  std::string path = dir + "/\xC3\xA9t\xC3\xA9.txt";
  // The date lies between the clock's readings around the file's making and the check, however
  // long a loaded machine takes between them; file times come from a coarser clock that may lag
  // by a tick, hence the second's slack before.
  const CFAbsoluteTime before = CFAbsoluteTimeGetCurrent() - 1.0;
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  FSRef ref;
  Boolean isDir = true;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isDir), noErr);
  EXPECT_FALSE(isDir);
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr), noErr);
  CFAbsoluteTime at = 0;
  ASSERT_EQ(UCConvertUTCDateTimeToCFAbsoluteTime(&info.createDate, &at), noErr);
  EXPECT_LE(before, at);
  EXPECT_LE(at, CFAbsoluteTimeGetCurrent());
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((dir + "/none").c_str()), &ref, nullptr), fnfErr);
  // 1904-01-01 plus 3061152000 seconds is the reference date itself.
  UTCDateTime reference = {0, 3061152000u, 0x8000};
  ASSERT_EQ(UCConvertUTCDateTimeToCFAbsoluteTime(&reference, &at), noErr);
  EXPECT_DOUBLE_EQ(at, 0.5);
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

// Property-list reading and writing of the platform object layer: both formats, every kind of
// object, archive references, integers beyond 32 and 64 bits, far dates and malformed input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CFHeld.h"
#include "CoreFoundation.h"

namespace {

CFPropertyListRef Parse(const std::string& bytes, std::string* error = nullptr) {
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), (CFIndex)bytes.size());
  CFStringRef err = nullptr;
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &err);
  CFRelease(data);
  if (err != nullptr) {
    char buf[512] = "";
    CFStringGetCString(err, buf, sizeof buf, kCFStringEncodingUTF8);
    if (error) *error = buf;
    CFRelease(err);
  }
  return list;
}

std::string Bytes(CFDataRef data) {
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), (size_t)CFDataGetLength(data));
}

std::string Serialise(CFPropertyListRef list, CFPropertyListFormat format) {
  CFHeld data(CFPropertyListCreateData(nullptr, list, format, 0, nullptr));
  if (data.ref == nullptr) return "";
  return Bytes(static_cast<CFDataRef>(data.ref));
}

const void* Item(CFTypeRef dict, const char* key) {
  return CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict), VelCFConstantString(key));
}

const char kAllKinds[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "  <key>str</key><string>a &amp; b \xC3\xA9</string>\n"
    "  <key>neg</key><integer>-5</integer>\n"
    "  <key>big</key><integer>18446744073709551611</integer>\n"
    "  <key>real</key><real>2.5</real>\n"
    "  <key>yes</key><true/>\n"
    "  <key>no</key><false/>\n"
    "  <key>date</key><date>2001-01-01T00:00:10Z</date>\n"
    "  <key>far</key><date>2100-01-01T00:00:00Z</date>\n"
    "  <key>data</key><data>AAEC/w==</data>\n"
    "  <key>list</key><array><string>x</string><dict/></array>\n"
    "  <key>ref</key><dict><key>CF$UID</key><integer>3</integer></dict>\n"
    "</dict>\n</plist>\n";

}  // namespace

TEST(CFPropertyList, ReadsEveryKindFromXml) {
  CFHeld list(Parse(kAllKinds));
  ASSERT_NE(list.ref, nullptr);
  ASSERT_EQ(CFGetTypeID(list.ref), CFDictionaryGetTypeID());

  char text[64];
  ASSERT_TRUE(CFStringGetCString(static_cast<CFStringRef>(Item(list.ref, "str")), text, sizeof text, kCFStringEncodingUTF8));
  EXPECT_STREQ(text, "a & b \xC3\xA9");

  int64_t v = 0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Item(list.ref, "neg")), kCFNumberSInt64Type, &v));
  EXPECT_EQ(v, -5);
  // A value above the signed 64-bit range is not mistaken for a negative one.
  EXPECT_FALSE(CFNumberGetValue(static_cast<CFNumberRef>(Item(list.ref, "big")), kCFNumberSInt64Type, &v));

  double d = 0;
  EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(Item(list.ref, "real"))));
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(Item(list.ref, "real")), kCFNumberFloat64Type, &d));
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(Item(list.ref, "yes"), kCFBooleanTrue);
  EXPECT_EQ(Item(list.ref, "no"), kCFBooleanFalse);
  EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(Item(list.ref, "date"))), 10.0);
  CFGregorianDate g = {2100, 1, 1, 0, 0, 0.0};
  EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(Item(list.ref, "far"))), CFGregorianDateGetAbsoluteTime(g, nullptr));
  CFDataRef data = static_cast<CFDataRef>(Item(list.ref, "data"));
  EXPECT_EQ(Bytes(data), std::string("\x00\x01\x02\xFF", 4));
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(Item(list.ref, "list"))), 2);
  // In XML an archive reference is the one-entry dictionary {"CF$UID": n}.
  CFTypeRef ref = Item(list.ref, "ref");
  ASSERT_EQ(CFGetTypeID(ref), CFKeyedArchiverUIDGetTypeID());
  EXPECT_EQ(CFKeyedArchiverUIDGetValue(static_cast<CFKeyedArchiverUIDRef>(ref)), 3u);
}

TEST(CFPropertyList, BinaryAndXmlRoundTripsGiveEqualObjects) {
  CFHeld list(Parse(kAllKinds));
  ASSERT_NE(list.ref, nullptr);
  std::string binary = Serialise(list.ref, kCFPropertyListBinaryFormat_v1_0);
  ASSERT_EQ(binary.compare(0, 8, "bplist00"), 0);
  CFHeld fromBinary(Parse(binary));
  ASSERT_NE(fromBinary.ref, nullptr);
  EXPECT_TRUE(CFEqual(list.ref, fromBinary.ref));
  // Archive references travel natively in the binary format.
  EXPECT_EQ(CFGetTypeID(Item(fromBinary.ref, "ref")), CFKeyedArchiverUIDGetTypeID());

  std::string xml = Serialise(fromBinary.ref, kCFPropertyListXMLFormat_v1_0);
  EXPECT_EQ(xml.compare(0, 5, "<?xml"), 0);
  EXPECT_NE(xml.find("<integer>-5</integer>"), std::string::npos);
  EXPECT_NE(xml.find("<integer>18446744073709551611</integer>"), std::string::npos);
  EXPECT_NE(xml.find("<date>2100-01-01T00:00:00Z</date>"), std::string::npos);
  EXPECT_NE(xml.find("<key>CF$UID</key>"), std::string::npos);
  // Keys are written in sorted order.
  EXPECT_LT(xml.find("<key>big</key>"), xml.find("<key>data</key>"));
  EXPECT_LT(xml.find("<key>real</key>"), xml.find("<key>str</key>"));
  CFHeld again(Parse(xml));
  EXPECT_TRUE(CFEqual(list.ref, again.ref));
  CFHeld xmlData(CFPropertyListCreateXMLData(nullptr, list.ref));
  EXPECT_EQ(Bytes(static_cast<CFDataRef>(xmlData.ref)), Serialise(list.ref, kCFPropertyListXMLFormat_v1_0));
}

TEST(CFPropertyList, ABinaryDictionaryNamedLikeAReferenceStaysADictionary) {
  int32_t one = 1;
  CFHeld n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  const void* keys[] = {CFSTR("CF$UID")};
  const void* values[] = {n.ref};
  CFHeld dict(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFHeld back(Parse(Serialise(dict.ref, kCFPropertyListBinaryFormat_v1_0)));
  EXPECT_EQ(CFGetTypeID(back.ref), CFDictionaryGetTypeID());
}

TEST(CFPropertyList, RefusesWhatIsNotAPropertyList) {
  const char* bad[] = {
      "",
      "garbage",
      "<plist><string>unclosed</plist>",
      "<plist><foo/></plist>",
      "<plist><string>\xFF\xFE</string></plist>",  // not UTF-8
      "bplist00",
      "bplist00\x01\x02\x03 truncated",
  };
  for (const char* text : bad) {
    std::string why;
    CFHeld list(Parse(text, &why));
    EXPECT_EQ(list.ref, nullptr) << text;
    EXPECT_EQ(why.compare(0, 26, "Property list parse error:"), 0) << text << " -> " << why;
  }
  // A byte-order mark in front of the XML is accepted.
  CFHeld marked(Parse("\xEF\xBB\xBF<plist><true/></plist>"));
  EXPECT_EQ(marked.ref, kCFBooleanTrue);

  // Objects outside the property-list kinds cannot be written.
  CFHeld url(CFURLCreateWithString(nullptr, CFSTR("http://x"), nullptr));
  EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, url.ref), nullptr);
  const void* elements[] = {url.ref};
  CFHeld array(CFArrayCreate(nullptr, elements, 1, &kCFTypeArrayCallBacks));
  EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, array.ref), nullptr);
  int32_t one = 1;
  CFHeld numberKey(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  const void* keys[] = {numberKey.ref};
  CFHeld dict(CFDictionaryCreate(nullptr, keys, elements, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  EXPECT_EQ(CFPropertyListCreateXMLData(nullptr, dict.ref), nullptr);
}

TEST(CFPropertyList, ABinaryKeyHoldingAZeroCharacterDoesNotAbort) {
  // One dictionary {key: "x"}: objects at 8, 11 and 14, offset table at 16, then the trailer.
  auto list = [](const std::string& key) {
    std::string bytes = std::string("bplist00\xD1\x01\x02", 11) + key + std::string("\x51x\x08\x0B\x0E", 5);
    std::string trailer(32, '\0');
    trailer[6] = 1;    // offset size
    trailer[7] = 1;    // reference size
    trailer[15] = 3;   // objects
    trailer[31] = 16;  // offset table
    return bytes + trailer;
  };
  // A UTF-16 key keeps its zero unit, which libplist cannot hand out: the list is refused.
  std::string why;
  CFHeld refused(Parse(list(std::string("\x61\0\0", 3)), &why));
  EXPECT_EQ(refused.ref, nullptr);
  EXPECT_EQ(why, "Property list parse error: a dictionary key holds a zero character");
  // An ASCII key ends at its zero byte.
  for (const std::string& key : {std::string("\x52" "ab"), std::string("\x52" "a\0", 3)}) {
    CFHeld read(Parse(list(key)));
    ASSERT_NE(read.ref, nullptr);
    EXPECT_EQ(CFGetTypeID(read.ref), CFDictionaryGetTypeID());
    const char* name = key[2] == '\0' ? "a" : "ab";
    EXPECT_NE(CFDictionaryGetValue(static_cast<CFDictionaryRef>(read.ref), VelCFConstantString(name)), nullptr);
  }
}

TEST(CFPropertyList, DatesBeyondFourDigitYearsAreNotWrittenAsOtherDates) {
  CFTimeZoneRef utc = nullptr;  // null zone: UTC
  const CFGregorianDate last = {9999, 12, 31, 23, 59, 59.0};
  const CFGregorianDate later = {20000, 1, 1, 0, 0, 0.0};
  const CFGregorianDate negative = {-5, 1, 1, 0, 0, 0.0};
  for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
    CFHeld lastDate(CFDateCreate(nullptr, CFGregorianDateGetAbsoluteTime(last, utc)));
    CFHeld back(Parse(Serialise(lastDate.ref, format)));
    ASSERT_NE(back.ref, nullptr) << format;
    EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(back.ref)), CFGregorianDateGetAbsoluteTime(last, utc));
    for (const CFGregorianDate& g : {later, negative}) {
      CFHeld date(CFDateCreate(nullptr, CFGregorianDateGetAbsoluteTime(g, utc)));
      EXPECT_EQ(Serialise(date.ref, format), "") << g.year << " " << format;
    }
  }
}

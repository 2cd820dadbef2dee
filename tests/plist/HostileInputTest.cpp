// Property lists made to stop the process or exhaust the readers: zero bytes in strings, objects
// reused at many places, nesting deeper than a worker thread's stack holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "AppleUtils.h"
#include "CFBridge.h"
#include "CFHeld.h"
#include "HostileInputs.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace testsupport;

namespace {

typeByteStream Bytes(const std::string& text) {
  return typeByteStream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int32_t>(text.size()));
}

int ReadTree(const std::string& document, typeProperty& tree) {
  return CAppleUtils::ReadPlistFromByteStreamToTypePropertyTree(Bytes(document), tree);
}

// The list parsed from `document`, or null; `why` gets the parse error.
CFPropertyListRef Parse(const std::string& document, std::string& why) {
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(document.data()), (CFIndex)document.size());
  CFStringRef error = nullptr;
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &error);
  CFRelease(data);
  why.clear();
  if (error != nullptr) {
    char text[256] = "";
    CFStringGetCString(error, text, sizeof text, kCFStringEncodingUTF8);
    why = text;
    CFRelease(error);
  }
  return list;
}

// Depth of nested first elements of list values (a list holding nothing counts).
size_t ListDepth(const typeProperty& tree) {
  size_t depth = 0;
  typeProperty current = tree;
  while (current.getType() == 5) {
    ++depth;
    typeProperty first;
    if (current.getVecVal(0, first) != 0) break;
    current = first;
  }
  return depth;
}

// `depth` vectors nested inside one another, the innermost holding `innermost` (or nothing when
// it is empty). Built level by level without copies, so deep trees take linear time.
typeProperty NestedVectors(size_t depth, const typeProperty& innermost = typeProperty()) {
  std::vector<typeProperty> elements;
  if (innermost.getType() != 0) elements.push_back(innermost);
  for (size_t i = 1; i < depth; ++i) {
    std::vector<typeProperty> outer(1);
    outer[0].setVal(std::move(elements));
    elements = std::move(outer);
  }
  typeProperty tree;
  tree.setVal(std::move(elements));
  return tree;
}

// The XML or binary text of an object tree, empty when it could not be written.
std::string ListText(CFTypeRef list, CFPropertyListFormat format) {
  CFDataRef data = CFPropertyListCreateData(nullptr, list, format, 0, nullptr);
  if (data == nullptr) return std::string();
  std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), (size_t)CFDataGetLength(data));
  CFRelease(data);
  return text;
}

// Deepest nesting of arrays and dictionaries a tree may have to be written: half of what a read
// allows, as the text writer takes far more stack per level.
constexpr size_t kWriteCap = 1024;

}  // namespace

TEST(HostilePlist, ZeroByteInAStringIsReadNotFatal) {
  // The 18-byte document found by fuzzing once stopped the whole process in libplist.
  const std::string xml = ZeroByteStringXmlPlist();
  ASSERT_EQ(18u, xml.size());
  std::string why;
  CFPropertyListRef list = Parse(xml, why);
  ASSERT_NE(nullptr, list) << why;
  ASSERT_EQ(CFStringGetTypeID(), CFGetTypeID(list));
  // The object keeps the zero as a character, as a string object may.
  EXPECT_EQ(1, CFStringGetLength(static_cast<CFStringRef>(list)));
  EXPECT_EQ(0, CFStringGetCharacterAtIndex(static_cast<CFStringRef>(list), 0));
  CFRelease(list);
  // A text of the value tree passes through a C string and ends at the zero.
  typeProperty tree;
  ASSERT_EQ(0, ReadTree(xml, tree));
  std::wstring text;
  ASSERT_EQ(0, tree.getVal(text));
  EXPECT_EQ(L"\\s", text);

  // Binary form, zero bytes in an ASCII key and in a value: {"a\0b": "x\0y"}. Both end at
  // the zero (a UTF-16 key holding a zero refuses the document instead).
  typeProperty dict;
  ASSERT_EQ(0, ReadTree(ZeroByteBinaryPlist(), dict));
  std::vector<std::wstring> keys;
  ASSERT_EQ(0, dict.getMapKeys(keys));
  ASSERT_EQ(std::vector<std::wstring>{L"\\sa"}, keys);
  std::wstring value;
  ASSERT_EQ(0, dict.getMapVal(L"\\sa", value));
  EXPECT_EQ(L"\\sx", value);
  // A zero in a value only: {"ab": "x\0y"}.
  typeProperty valueOnly;
  ASSERT_EQ(0, ReadTree(ZeroByteValueBinaryPlist(), valueOnly));
  ASSERT_EQ(0, valueOnly.getMapVal(L"\\sab", value));
  EXPECT_EQ(L"\\sx", value);
}

TEST(HostilePlist, NestingUpToTheCapConvertsOnAWorkerStack) {
  for (const std::string& document : {NestedArraysXmlPlist(2000), NestedArraysBinaryPlist(2000)}) {
    int rc = -99;
    size_t depth = 0;
    // Read, walked and freed on the stack of a small worker thread.
    RunOnThreadWithStack(kSmallThreadStack, [&] {
      typeProperty tree;
      rc = ReadTree(document, tree);
      depth = ListDepth(tree);
    });
    EXPECT_EQ(0, rc);
    EXPECT_EQ(2000u, depth);
  }
}

TEST(HostilePlist, DeeperNestingIsRefused) {
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"XML just past the cap", NestedArraysXmlPlist(2049)},
      {"XML 100,000 deep", NestedArraysXmlPlist(100000)},
      {"binary just past the cap", NestedArraysBinaryPlist(2049)},
      {"binary 30,000 deep", NestedArraysBinaryPlist(30000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    RunOnThreadWithStack(kSmallThreadStack, [&] {
      typeProperty tree;
      rc = ReadTree(c.document, tree);
    });
    EXPECT_EQ(-1, rc);
    std::string why;
    EXPECT_EQ(nullptr, Parse(c.document, why));
    EXPECT_NE(std::string::npos, why.find("nested too deeply")) << why;
  }
  // The cap counts arrays and dictionaries: 2048 of them convert, with a value inside too.
  typeProperty tree;
  EXPECT_EQ(0, ReadTree(NestedArraysXmlPlist(2048), tree));
  std::string withValue = NestedArraysXmlPlist(2048);
  withValue.insert(withValue.find("</array>"), "<dict><key>k</key><string>v</string></dict>");
  EXPECT_EQ(-1, ReadTree(withValue, tree));  // the dictionary is level 2049
  withValue = NestedArraysXmlPlist(2048);
  withValue.insert(withValue.find("</array>"), "<string>v</string>");
  EXPECT_EQ(0, ReadTree(withValue, tree));
}

TEST(HostilePlist, ObjectTreesBuiltElsewhereAreCappedToo) {
  // Nested arrays made directly, deeper than any document may be.
  CFTypeRef inner = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  for (int i = 1; i < 3000; ++i) {
    const void* values[] = {inner};
    CFTypeRef outer = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
    CFRelease(inner);
    inner = outer;
  }
  int rc = 0;
  typeProperty tree(7);
  RunOnThreadWithStack(kSmallThreadStack, [&] { rc = ConvertCFTypeToTypeProperty(tree, inner); });
  EXPECT_EQ(-1, rc);
  // A refused tree leaves the output as it was.
  int kept = 0;
  EXPECT_EQ(0, tree.getVal(kept));
  EXPECT_EQ(7, kept);
  CFRelease(inner);
}

TEST(HostilePlist, ObjectsReusedAtManyPlacesAreBounded) {
  // 164 bytes standing for 2^25 - 1 values once every reference is copied.
  const std::string doc = ReusedObjectsBinaryPlist(24);
  ASSERT_EQ(164u, doc.size());
  typeProperty tree;
  EXPECT_EQ(-1, ReadTree(doc, tree));
  std::string why;
  EXPECT_EQ(nullptr, Parse(doc, why));
  EXPECT_NE(std::string::npos, why.find("too many values")) << why;
  // Sharing of a moderate size converts whole: 2^8 copies of the integer at depth 8.
  typeProperty shared;
  ASSERT_EQ(0, ReadTree(ReusedObjectsBinaryPlist(8), shared));
  EXPECT_EQ(8u, ListDepth(shared));
  std::wstring text = shared.toString();
  size_t sevens = 0;
  for (wchar_t c : text) sevens += c == L'7';
  EXPECT_EQ(256u, sevens);
  // The bytes of strings and data count too: a 1 MiB block reused 512 times.
  EXPECT_EQ(nullptr, Parse(ReusedObjectsBinaryPlist(9, 1024 * 1024), why));
  EXPECT_NE(std::string::npos, why.find("too many bytes")) << why;
}

TEST(HostilePlist, TooManyValuesInAPlainDocumentAreRefused) {
  // 32,768 values and the array holding them: one too many.
  std::string xml = "<plist version=\"1.0\"><array>";
  for (int i = 0; i < 32768; ++i) xml += "<true/>";
  std::string why;
  EXPECT_EQ(nullptr, Parse(xml + "</array></plist>", why));
  EXPECT_NE(std::string::npos, why.find("too many values")) << why;
  xml.resize(xml.size() - 7);
  CFPropertyListRef list = Parse(xml + "</array></plist>", why);
  ASSERT_NE(nullptr, list) << why;
  EXPECT_EQ(32767, CFArrayGetCount(static_cast<CFArrayRef>(list)));
  CFRelease(list);
}

// The costliest trees within the bounds convert whole (each a fraction of a second in the
// optimised build, where a 164-byte document of shared references 16 levels deep once took more
// than a minute): the most values, each leaf a date, which is read back through its XML form;
// the most bytes, a data block reused at every leaf. A level more, or a byte more per block, is
// refused before libplist reads the document.
TEST(HostilePlist, CostliestTreesWithinTheBoundsConvert) {
  const std::string date("\x33\x41\xC0\x00\x00\x00\x00\x00\x00", 9);  // 2001 + 2^29 s
  const struct {
    const char* name;
    std::string within, beyond;
    const char* refusal;
  } cases[] = {
      {"values", ReusedObjectsBinaryPlist(14, 0, date), ReusedObjectsBinaryPlist(15, 0, date),
       "too many values"},
      {"bytes", ReusedObjectsBinaryPlist(12, 2048), ReusedObjectsBinaryPlist(12, 2049),
       "too many bytes"},
      {"the 164 bytes once too slow", ReusedObjectsBinaryPlist(13, 36), ReusedObjectsBinaryPlist(16, 36),
       "too many values"},
  };
  for (const auto& c : cases) {
    typeProperty tree;
    EXPECT_EQ(0, ReadTree(c.within, tree)) << c.name;
    std::string why;
    EXPECT_EQ(nullptr, Parse(c.beyond, why)) << c.name;
    EXPECT_NE(std::string::npos, why.find(c.refusal)) << c.name << ": " << why;
  }
  EXPECT_EQ(164u, ReusedObjectsBinaryPlist(16, 36).size());
}

TEST(HostilePlist, WritingNestingUpToTheCapWorksOnAWorkerStack) {
  TempFolder folder;
  const std::wstring path = CStringUtils::StringToWString(folder / "deep.plist");
  // Made, written, read back and freed on the stack of a small worker thread; the tree itself is
  // made and freed here.
  const typeProperty tree = NestedVectors(kWriteCap, typeProperty(L"\\sinnermost"));
  int written = -99, read = -99;
  typeProperty back;
  std::string xml, binary;
  RunOnThreadWithStack(kSmallThreadStack, [&] {
    written = CAppleUtils::WriteTypePropertyTreeToPlistFile(path, tree);
    read = CAppleUtils::ReadPlistFileToTypePropertyTree(path, back);
    CFTypeRef list = nullptr;
    if (ConvertTypePropertyToCFType(tree, list) == 0) {
      xml = ListText(list, kCFPropertyListXMLFormat_v1_0);
      binary = ListText(list, kCFPropertyListBinaryFormat_v1_0);
      CFRelease(list);
    }
  });
  EXPECT_EQ(0, written);
  EXPECT_EQ(0, read);
  EXPECT_EQ(kWriteCap, ListDepth(back));
  EXPECT_TRUE(back == tree);
  // Both text forms of the deepest tree are made, and read back whole.
  ASSERT_FALSE(xml.empty());
  ASSERT_EQ(0, binary.compare(0, 8, "bplist00"));
  for (const std::string* text : {&xml, &binary}) {
    typeProperty again;
    EXPECT_EQ(0, ReadTree(*text, again));
    EXPECT_TRUE(again == tree);
  }
}

TEST(HostilePlist, WritingDeeperNestingIsRefused) {
  TempFolder folder;
  const std::string file = folder / "deep.plist";
  const std::wstring path = CStringUtils::StringToWString(file);
  typeProperty entry;
  entry.addMapVal(L"\\sk", typeProperty(L"\\sv"));
  const struct {
    const char* what;
    typeProperty tree;
  } cases[] = {
      {"vectors just past the cap", NestedVectors(kWriteCap + 1)},
      {"a map just past the cap", NestedVectors(kWriteCap, entry)},
      {"vectors 10,000 deep", NestedVectors(10000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = 0, converted = 0;
    CFTypeRef list = kCFBooleanTrue;
    RunOnThreadWithStack(kSmallThreadStack, [&] {
      rc = CAppleUtils::WriteTypePropertyTreeToPlistFile(path, c.tree);
      converted = ConvertTypePropertyToCFType(c.tree, list);
    });
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(-1, converted);
    EXPECT_EQ(kCFBooleanTrue, list);  // not written
    EXPECT_NE(0, access(file.c_str(), F_OK));
  }
}

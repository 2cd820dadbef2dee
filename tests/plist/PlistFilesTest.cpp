// Property lists as files and byte streams, keyed archives, and file dates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AppleUtils.h"
#include "CFBridge.h"
#include "CFHeld.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "PlistFiles.h"
#include "Property.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;

namespace {

const char kPreferences[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "  <key>Name</key><string>Scanner \xC3\xA9</string>\n"
    "  <key>Enabled</key><true/>\n"
    "  <key>Count</key><integer>-3</integer>\n"
    "  <key>Ratio</key><real>0.5</real>\n"
    "  <key>LastUpdate</key><date>2012-03-05T13:07:09Z</date>\n"
    "  <key>Blob</key><data>3q2+7w==</data>\n"
    "  <key>Paths</key><array><string>/a</string><string>/b</string></array>\n"
    "</dict>\n</plist>\n";

// A keyed archive as the archiver writes it: every object reference is an archive reference.
const char kArchive[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "  <key>$archiver</key><string>NSKeyedArchiver</string>\n"
    "  <key>$version</key><integer>100000</integer>\n"
    "  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>\n"
    "  <key>$objects</key><array>\n"
    "    <string>$null</string>\n"
    "    <dict><key>name</key><dict><key>CF$UID</key><integer>2</integer></dict>\n"
    "          <key>$class</key><dict><key>CF$UID</key><integer>3</integer></dict></dict>\n"
    "    <string>rule one</string>\n"
    "    <dict><key>$classname</key><string>Rule</string></dict>\n"
    "  </array>\n"
    "</dict>\n</plist>\n";

typeByteStream Stream(const std::string& bytes) {
  return typeByteStream(reinterpret_cast<const unsigned char*>(bytes.data()), (int32_t)bytes.size());
}

std::string StreamText(const typeByteStream& s) {
  return std::string(reinterpret_cast<const char*>(s.getConstPtr()), s.getSize() > 0 ? (size_t)s.getSize() : 0);
}

// The same list in the binary format, made by the platform layer's writer.
std::string ToBinary(const std::string& xml) {
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), (CFIndex)xml.size());
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  CFRelease(data);
  CFDataRef binary = CFPropertyListCreateData(nullptr, list, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
  CFRelease(list);
  std::string out(reinterpret_cast<const char*>(CFDataGetBytePtr(binary)), (size_t)CFDataGetLength(binary));
  CFRelease(binary);
  return out;
}

std::wstring W(const std::string& s) { return CStringUtils::StringToWString(s); }

class PlistFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    PinTimeZone("XXX-1");
    char pattern[] = "/tmp/plist-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string Put(const std::string& name, const std::string& content) {
    std::string path = dir + "/" + name;
    testsupport::WriteFile(path, content);
    return path;
  }
  std::string dir;
};

}  // namespace

TEST_F(PlistFiles, XmlAndBinaryOfOneListReadIntoEqualTrees) {
  typeProperty fromXml, fromBinary, fromStream;
  ASSERT_EQ(CAppleUtils::ReadPlistFileToTypePropertyTree(W(Put("p.plist", kPreferences)), fromXml), 0);
  std::string binary = ToBinary(kPreferences);
  ASSERT_EQ(binary.compare(0, 8, "bplist00"), 0);
  ASSERT_EQ(CAppleUtils::ReadPlistFileToTypePropertyTree(W(Put("b.plist", binary)), fromBinary), 0);
  ASSERT_EQ(CAppleUtils::ReadPlistFromByteStreamToTypePropertyTree(Stream(binary), fromStream), 0);
  EXPECT_TRUE(fromXml == fromBinary);
  EXPECT_TRUE(fromXml == fromStream);

  std::wstring text;
  EXPECT_EQ(fromXml.getMapVal(std::wstring(L"\\sName"), text), 0);
  EXPECT_EQ(text, L"\\sScanner \u00e9");
  EXPECT_EQ(fromXml.getMapVal(std::wstring(L"\\sRatio"), text), 0);
  EXPECT_EQ(text, L"\\d0.500000");
  int count = 0;
  EXPECT_EQ(fromXml.getMapVal(std::wstring(L"\\sCount"), count), 0);
  EXPECT_EQ(count, -3);
  typeTime when;
  EXPECT_EQ(fromXml.getMapVal(std::wstring(L"\\sLastUpdate"), when), 0);
  EXPECT_TRUE(when == typeTime(0, 9, 7, 14, 5, 3, 2012));  // local time at UTC+1
}

TEST_F(PlistFiles, WrittenTreesReadBackEqual) {
  typeProperty tree;
  tree.addMapVal(std::wstring(L"\\stext"), std::wstring(L"\\s<a & b>"));
  tree.addMapVal(std::wstring(L"\\son"), std::wstring(L"\\b1"));
  tree.addMapVal(std::wstring(L"\\soff"), std::wstring(L"\\b0"));
  tree.addMapVal(std::wstring(L"\\snumber"), -7);
  tree.addMapVal(std::wstring(L"\\sreal"), std::wstring(L"\\d2.5"));
  tree.addMapVal(std::wstring(L"\\swhen"), typeTime(0, 1, 2, 3, 4, 5, 2006));
  tree.addMapVal(std::wstring(L"\\sbytes"), typeByteStream(reinterpret_cast<const unsigned char*>("\x00\xFF"), 2));
  typeProperty list;
  list.addVecVal(std::wstring(L"\\s"));
  tree.addMapVal(std::wstring(L"\\slist"), list);

  // Paths beyond ASCII are written and read as UTF-8.
  std::wstring path = W(dir + "/pr\xC3\xA9" "f\xC3\xA9rences.plist");
  ASSERT_EQ(CAppleUtils::WriteTypePropertyTreeToPlistFile(path, tree), 0);
  typeProperty back;
  ASSERT_EQ(CAppleUtils::ReadPlistFileToTypePropertyTree(path, back), 0);
  // A real comes back with six decimals; everything else as written.
  typeProperty expected = tree;
  expected.addMapVal(std::wstring(L"\\sreal"), std::wstring(L"\\d2.500000"));
  EXPECT_TRUE(back == expected) << back.toString().size();

  typeByteStream stream;
  ASSERT_EQ(CAppleUtils::WriteTypePropertyTreeToPlistByteStream(stream, tree), 0);
  EXPECT_EQ(StreamText(stream).compare(0, 5, "<?xml"), 0);
  EXPECT_EQ(testsupport::ReadFile(CStringUtils::WStringToString(path)), StreamText(stream));

  // A tree holding a value without a property-list form writes nothing.
  typeProperty bad = tree;
  bad.addMapVal(std::wstring(L"\\sid"), std::wstring(L"\\i9"));
  typeByteStream kept = Stream("old");
  EXPECT_EQ(CAppleUtils::WriteTypePropertyTreeToPlistByteStream(kept, bad), -1);
  EXPECT_EQ(StreamText(kept), "old");
  EXPECT_EQ(CAppleUtils::WriteTypePropertyTreeToPlistFile(W(dir + "/bad.plist"), bad), -1);
  struct stat st;
  EXPECT_NE(stat((dir + "/bad.plist").c_str(), &st), 0);
  EXPECT_EQ(CAppleUtils::WriteTypePropertyTreeToPlistFile(W(dir + "/missing/x.plist"), tree), -1);
}

TEST_F(PlistFiles, ReadFailuresLeaveTheTreeAlone) {
  Put("garbage.plist", "not a property list");
  Put("empty.plist", "");
  Put("archive.plist", kArchive);  // the ordinary reader refuses archive references
  mkdir((dir + "/folder.plist").c_str(), 0755);
  const std::wstring cases[] = {
      W(dir + "/none.plist"), W(dir + "/garbage.plist"), W(dir + "/empty.plist"),
      W(dir + "/archive.plist"), W(dir + "/folder.plist"), L"",
      W(dir) + std::wstring(L"/garbage.plist\0x", 16),  // a NUL inside the path
  };
  for (const std::wstring& path : cases) {
    typeProperty tree(42);
    EXPECT_EQ(CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree), -1) << CStringUtils::WStringToString(path);
    EXPECT_TRUE(tree == typeProperty(42));
  }
  CErrorInfo::clear();

  // Parse errors of byte streams are written to the standard error stream; those of files are not.
  testing::internal::CaptureStderr();
  typeProperty tree;
  EXPECT_EQ(CAppleUtils::ReadPlistFileToTypePropertyTree(W(dir + "/garbage.plist"), tree), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(CAppleUtils::ReadPlistFromByteStreamToTypePropertyTree(Stream("not a property list"), tree), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Property list parse error"), std::string::npos);
  CErrorInfo::clear();
}

// A list is read only as the regular file at its name, within the cap of a property list: by
// default a link there is refused too (a product's list, where another user could plant one);
// LinkPolicy::FollowLast (a bundle's Info.plist, a system file) follows it, never to a pipe or a
// device. A refusal leaves the outputs alone.
TEST_F(PlistFiles, ReadersRefuseLinksPipesDevicesAndOversizedListsByDefault) {
  const std::string xml = Put("p.plist", kPreferences);
  const std::string binary = Put("b.plist", ToBinary(kPreferences));
  // The same list padded with blanks to the cap, and one byte beyond it.
  std::string padded = kPreferences;
  padded.resize(CFileUtils::kMaxPropertyListSize, ' ');
  const std::string atCap = Put("cap.plist", padded);
  const std::string beyond = Put("beyond.plist", padded + " ");
  ASSERT_EQ(0, symlink(xml.c_str(), (dir + "/link.plist").c_str()));
  ASSERT_EQ(0, mkfifo((dir + "/pipe.plist").c_str(), 0600));
  const int writer = open((dir + "/pipe.plist").c_str(), O_RDWR);  // only a read would wait
  ASSERT_GE(writer, 0);
  ASSERT_EQ(0, symlink("/dev/zero", (dir + "/zero.plist").c_str()));
  ASSERT_EQ(0, symlink((dir + "/pipe.plist").c_str(), (dir + "/to-pipe.plist").c_str()));
  // `links` null: the readers' default.
  auto readAll = [](const std::string& path, const LinkPolicy* links) {
    typeProperty tree(42);
    std::wstring value = L"old";
    typeTime date(0, 0, 0, 1, 1, 1, 2000);
    const int rc[3] = {
        links ? CAppleUtils::ReadPlistFileToTypePropertyTree(W(path), tree, *links)
              : CAppleUtils::ReadPlistFileToTypePropertyTree(W(path), tree),
        links ? CAppleUtils::CF_GetPListInfo(W(path), L"Name", value, *links)
              : CAppleUtils::CF_GetPListInfo(W(path), L"Name", value),
        links ? CAppleUtils::CF_GetPListDate(W(path), L"LastUpdate", date, *links)
              : CAppleUtils::CF_GetPListDate(W(path), L"LastUpdate", date)};
    if (rc[0] != 0) {
      EXPECT_TRUE(tree == typeProperty(42)) << path;
    }
    if (rc[1] != 0) {
      EXPECT_EQ(L"old", value) << path;
    }
    if (rc[2] != 0) {
      EXPECT_TRUE(date == typeTime(0, 0, 0, 1, 1, 1, 2000)) << path;
    }
    return std::vector<int>(rc, rc + 3);
  };
  const std::vector<int> read = {0, 0, 0}, refused = {-1, -1, -1};
  const LinkPolicy noFollow = LinkPolicy::NoFollow, follow = LinkPolicy::FollowLast;
  const struct {
    std::string path;
    std::vector<int> byDefault, following;
  } cases[] = {
      {xml, read, read},
      {binary, read, read},
      {atCap, read, read},
      {beyond, refused, refused},
      {dir + "/link.plist", refused, read},
      {dir + "/pipe.plist", refused, refused},
      {dir + "/to-pipe.plist", refused, refused},
      {dir + "/zero.plist", refused, refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.byDefault, readAll(c.path, nullptr)) << c.path;
    EXPECT_EQ(c.byDefault, readAll(c.path, &noFollow)) << c.path;
    EXPECT_EQ(c.following, readAll(c.path, &follow)) << c.path;
  }
  close(writer);
  CErrorInfo::clear();
}

TEST_F(PlistFiles, KeyedArchiveReferencesReadAsCFUIDMaps) {
  std::string binary = ToBinary(kArchive);
  typeProperty fromFile, fromStream;
  ASSERT_EQ(CAppleUtils::ReadNSKeyedArchiveFileToTypePropertyTree(W(Put("a.plist", binary)), fromFile), 0);
  ASSERT_EQ(CAppleUtils::ReadNSKeyedArchiveFromByteStreamToTypePropertyTree(Stream(kArchive), fromStream), 0);
  EXPECT_TRUE(fromFile == fromStream);

  typeProperty ref1, ref2, ref3;
  ref1.addMapVal(std::wstring(L"\\sCFUID"), 1);
  ref2.addMapVal(std::wstring(L"\\sCFUID"), 2);
  ref3.addMapVal(std::wstring(L"\\sCFUID"), 3);
  typeProperty top, root;
  ASSERT_EQ(fromFile.getMapVal(std::wstring(L"\\s$top"), top), 0);
  ASSERT_EQ(top.getMapVal(std::wstring(L"\\sroot"), root), 0);
  EXPECT_TRUE(root == ref1);
  std::vector<typeProperty> objects;
  ASSERT_EQ(fromFile.getMapVal(std::wstring(L"\\s$objects"), objects), 0);
  ASSERT_EQ(objects.size(), 4u);
  typeProperty name, cls;
  EXPECT_EQ(objects[1].getMapVal(std::wstring(L"\\sname"), name), 0);
  EXPECT_TRUE(name == ref2);
  EXPECT_EQ(objects[1].getMapVal(std::wstring(L"\\s$class"), cls), 0);
  EXPECT_TRUE(cls == ref3);
  EXPECT_TRUE(objects[2] == typeProperty(std::wstring(L"\\srule one")));

  // Ordinary readers refuse the same bytes: an archive reference has no value form.
  typeProperty plain(1);
  EXPECT_EQ(CAppleUtils::ReadPlistFromByteStreamToTypePropertyTree(Stream(binary), plain), -1);
  EXPECT_TRUE(plain == typeProperty(1));
  CErrorInfo::clear();
}

TEST_F(PlistFiles, KeyedArchiveWritersTurnCFUIDMapsBackIntoReferences) {
  typeProperty tree;
  ASSERT_EQ(CAppleUtils::ReadNSKeyedArchiveFromByteStreamToTypePropertyTree(Stream(kArchive), tree), 0);

  typeByteStream bytes;
  ASSERT_EQ(CAppleUtils::WriteTypePropertyTreeToNSKeyedArchiveByteStream(bytes, tree), 0);
  std::string xml = StreamText(bytes);
  EXPECT_EQ(xml.compare(0, 5, "<?xml"), 0);
  EXPECT_NE(xml.find("<key>CF$UID</key>"), std::string::npos);
  EXPECT_EQ(xml.find("<key>CFUID</key>"), std::string::npos);
  CFPropertyListRef list = nullptr;
  ASSERT_EQ(CF_CreatePropertyListFromBinary(bytes, list), 0);
  CFHeld hold(list);
  CFTypeRef top = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), CFSTR("$top"));
  CFTypeRef root = CFDictionaryGetValue(static_cast<CFDictionaryRef>(top), CFSTR("root"));
  ASSERT_EQ(CFGetTypeID(root), CFKeyedArchiverUIDGetTypeID());
  EXPECT_EQ(CFKeyedArchiverUIDGetValue(static_cast<CFKeyedArchiverUIDRef>(root)), 1u);

  std::wstring path = W(dir + "/out.archive");
  ASSERT_EQ(CAppleUtils::WriteTypePropertyTreeToNSKeyedArchiveFile(path, tree), 0);
  typeProperty back;
  ASSERT_EQ(CAppleUtils::ReadNSKeyedArchiveFileToTypePropertyTree(path, back), 0);
  EXPECT_TRUE(back == tree);
}

TEST_F(PlistFiles, PListDateReadsOneTopLevelDate) {
  std::wstring file = W(Put("p.plist", kPreferences));
  typeTime t;
  ASSERT_EQ(CAppleUtils::CF_GetPListDate(file, L"LastUpdate", t), 0);
  EXPECT_TRUE(t == typeTime(0, 9, 7, 14, 5, 3, 2012));

  CErrorInfo::clear();
  typeTime untouched(0, 0, 0, 0, 1, 1, 1999);
  EXPECT_EQ(CAppleUtils::CF_GetPListDate(file, L"Missing", untouched), -10);
  int code = 0;
  std::wstring trail;
  CErrorInfo::toString(code, trail);
  EXPECT_EQ(code, 0);  // a missing key leaves no trail
  EXPECT_EQ(CAppleUtils::CF_GetPListDate(file, L"Name", untouched), -1);
  EXPECT_EQ(CAppleUtils::CF_GetPListDate(W(Put("a.plist", "<plist><array><date>2012-03-05T13:07:09Z</date></array></plist>")),
                                         L"LastUpdate", untouched),
            -1);
  EXPECT_EQ(CAppleUtils::CF_GetPListDate(W(dir + "/none.plist"), L"LastUpdate", untouched), -1);
  EXPECT_EQ(untouched.getYear(), 1999);
  CErrorInfo::clear();
}

TEST_F(PlistFiles, FileCreationDateIsLocalToTheSecond) {
  // Between the clock's readings around the making and the check, however long a loaded machine
  // takes between them; file times come from a coarser clock that may lag by a tick.
  const time_t before = time(nullptr) - 1;
  std::string path = Put("d\xC3\xA9" "f.dat", "x");
  typeTime t;
  ASSERT_EQ(CAppleUtils::CF_GetFileCreationDate(path, t), 0);
  time_t made = 0;
  t.convertToTimeT(made);
  EXPECT_LE(before, made);
  EXPECT_LE(made, time(nullptr));
  ASSERT_EQ(CAppleUtils::CF_GetFileCreationDate(dir, t), 0);  // folders too
  EXPECT_EQ(CAppleUtils::CF_GetFileCreationDate(dir + "/none", t), -1);
  CErrorInfo::clear();
}

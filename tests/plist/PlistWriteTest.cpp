// Property-list writers on files that other users own: the file is replaced keeping its owner
// and mode, and a link at the path is refused without its target being touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "AppleUtils.h"
#include "CoreFoundation.h"
#include "Property.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"
#include "UserDomain.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

struct Writer {
  const char* name;
  std::function<bool(const std::string&)> write;  // true on success
};

std::vector<Writer> Writers() {
  typeProperty tree;
  tree.addMapVal(L"\\sKey", std::wstring(L"\\svalue"));
  return {
      {"WriteTypePropertyTreeToPlistFile",
       [tree](const std::string& path) {
         return CAppleUtils::WriteTypePropertyTreeToPlistFile(
                    CStringUtils::StringToWString(path), tree) == 0;
       }},
      {"WriteTypePropertyTreeToNSKeyedArchiveFile",
       [tree](const std::string& path) {
         return CAppleUtils::WriteTypePropertyTreeToNSKeyedArchiveFile(
                    CStringUtils::StringToWString(path), tree) == 0;
       }},
      {"WritePropertyListFile",
       [](const std::string& path) {
         CFStringRef value = CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8);
         const bool ok = velplatform::WritePropertyListFile(path, value) == 0;
         CFRelease(value);
         return ok;
       }},
  };
}

TEST(PlistWriting, AUsersFileKeepsItsOwnerAndModeAndALinkIsRefused) {
  for (const Writer& writer : Writers()) {
    TempFolder folder;
    chmod(folder.path().c_str(), 0755);
    const std::string path = folder / "user.plist";
    WriteFile(path, "old", 0640);
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));

    EXPECT_TRUE(writer.write(path)) << writer.name;
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid) << writer.name;
    EXPECT_EQ(65534u, st.st_gid) << writer.name;
    EXPECT_EQ(0640u, st.st_mode & 07777) << writer.name;
    EXPECT_NE(std::string::npos, ReadFile(path).find("value")) << writer.name;

    WriteFile(folder / "root-owned", "keep", 0600);
    ASSERT_EQ(0, symlink("root-owned", (folder / "planted.plist").c_str()));
    EXPECT_FALSE(writer.write(folder / "planted.plist")) << writer.name;
    EXPECT_EQ("keep", ReadFile(folder / "root-owned")) << writer.name;
    struct stat link;
    ASSERT_EQ(0, lstat((folder / "planted.plist").c_str(), &link));
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << writer.name;
    // No temporary file is left behind.
    EXPECT_EQ(3u, testsupport::ListingOrder(folder.path()).size()) << writer.name;
  }
}

}  // namespace

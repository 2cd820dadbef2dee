// Phex: the client's version from sharedlibrary.xml in the user's home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "P2pFixture.h"
#include "Sandbox.h"
#include "StringUtils.h"

using namespace p2ptest;

TEST(P2pPhex, VersionFromTheSharedLibraryFile) {
  RunWithP2pFramework([] {
    ::setenv("HOME", "/Users/alice", 1);
    std::wstring home;
    ASSERT_EQ(0, CFileUtils::GetCurrentUserHomeDirectory(home));
    const std::string file =
        CStringUtils::WStringToString(home) + "/Library/Application Support/Phex/sharedlibrary.xml";
    const struct {
      const char* name;
      const char* text;  // null: no file
      int rc;
      std::vector<std::wstring> version;
    } cases[] = {
        {"version",
         "<?xml version=\"1.0\"?>\n<phex phex-version=\"3.4.2.116\"><sharedFiles/></phex>", 0,
         {L"3.4.2.116"}},
        {"no attribute", "<phex><sharedFiles/></phex>", -1, {}},
        {"empty attribute", "<phex phex-version=\"\"/>", -1, {}},
        {"no phex element", "<library phex-version=\"3.4\"/>", -1, {}},
        {"no file", nullptr, -1, {}},
    };
    for (const auto& c : cases) {
      ::unlink(file.c_str());
      if (c.text != nullptr) testsupport::WriteFile(file, c.text);
      typeProperty output;
      EXPECT_EQ(c.rc, Invoke(kPhex, kGetProductVersion, output)) << c.name;
      EXPECT_EQ(c.version, Texts(output)) << c.name;
    }
    // A pipe in the file's place answers at once.
    ::unlink(file.c_str());
    ASSERT_EQ(0, ::mkfifo(file.c_str(), 0644));
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kPhex, kGetProductVersion, output));
  });
}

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
    // The version is read from the start of the file only: a library of many shared files
    // after it is never read, and a root element that starts beyond the first 64 KiB is not
    // found.
    std::string files;
    while (files.size() < (1u << 20)) files += "<file name=\"f\" size=\"1\"/>\n";
    const std::string large = "<phex phex-version=\"3.4.2.116\"><sharedFiles>" + files +
                              "</sharedFiles></phex>";
    const std::string late = "<!--" + std::string(64 << 10, '-') + "--><phex phex-version=\"3\"/>";
    // A start tag the first 64 KiB cut in its attribute is not read in part.
    const std::string cut = std::string((64 << 10) - 25, ' ') + "<phex phex-version=\"3.4.2.116\"/>";
    const struct {
      const char* name;
      const char* text;  // null: no file
      int rc;
      std::vector<std::wstring> version;
    } cases[] = {
        {"large library", large.c_str(), 0, {L"3.4.2.116"}},
        {"root element beyond the start", late.c_str(), -1, {}},
        {"start tag cut at the end of the start", cut.c_str(), -1, {}},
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
    // A link in the file's place is not followed, even to a file that holds a version.
    ::unlink(file.c_str());
    testsupport::WriteFile("/var/other.xml", "<phex phex-version=\"9.9\"/>");
    ASSERT_EQ(0, ::symlink("/var/other.xml", file.c_str()));
    {
      typeProperty output;
      EXPECT_EQ(-1, Invoke(kPhex, kGetProductVersion, output));
      EXPECT_EQ(0, output.getType());
    }
    // A pipe in the file's place answers at once.
    ::unlink(file.c_str());
    ASSERT_EQ(0, ::mkfifo(file.c_str(), 0644));
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kPhex, kGetProductVersion, output));
  });
}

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
#include "TestHelpers.h"

using namespace p2ptest;

namespace {

const uid_t kAlice = 501;

// The user at the terminal, whose home the password database gives as /Users/alice.
void LayOutAlice() {
  testsupport::AddUser("alice", kAlice, 20, "/Users/alice");
  ::setenv("HOME", "/Users/alice", 1);
}

// Writes Alice's library index as she would: the index and every folder from her home down hers.
void WriteLibrary(const std::string& file, const std::string& text) {
  testsupport::WriteFile(file, text);
  testsupport::ChownTree("/Users/alice", kAlice);
}

}  // namespace

TEST(P2pPhex, VersionFromTheSharedLibraryFile) {
  RunWithP2pFramework([] {
    LayOutAlice();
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
      if (c.text != nullptr) WriteLibrary(file, c.text);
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

// The library is read with the text reader's encodings: UTF-16 after a mark in either byte
// order, UTF-8 with or without a mark. A byte that is not UTF-8 goes where the text reader
// sends it (the locale's conversion), while one beyond the part looked at does not matter.
TEST(P2pPhex, VersionInTheTextReadersEncodings) {
  RunWithP2pFramework([] {
    LayOutAlice();
    const std::string file =
        "/Users/alice/Library/Application Support/Phex/sharedlibrary.xml";
    // UTF-16 of ASCII text after the mark of its byte order.
    auto utf16 = [](const std::string& ascii, bool littleEndian) {
      std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
      for (char c : ascii) bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
      return bytes;
    };
    const std::string small =
        "<?xml version=\"1.0\"?>\n<phex phex-version=\"3.4.2.116\"><sharedFiles>"
        "<file name=\"f\"/></sharedFiles></phex>";
    std::string files;
    while (files.size() < (200u << 10)) files += "<file name=\"f\" size=\"1\"/>\n";
    const std::string large = "<phex phex-version=\"3.4.2.116\"><sharedFiles>" + files +
                              "</sharedFiles></phex>";
    // A start tag cut by the end of the part looked at, and one that ends 6 bytes before it: in
    // UTF-16 LE its ">" is 3E 00, which a cut after the byte 3E would lose.
    const std::string tag = "<phex phex-version=\"3.4.2.116\"/>";
    const std::string cut = std::string((32 << 10) - 25, ' ') + tag;
    const std::string endsBefore =
        std::string((32 << 10) - 36, ' ') + tag + "<sharedFiles>" + files;
    const std::string stray = "<phex phex-version=\"3.4.2.116\"><file name=\"caf\xE9\"/></phex>";
    const std::string strayBeyond = large.substr(0, 70 << 10) + "\xE9" + large.substr(70 << 10);
    const struct {
      const char* name;
      std::string content;
      std::vector<std::wstring> version;  // empty: -1
    } cases[] = {
        {"UTF-8", small, {L"3.4.2.116"}},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + small, {L"3.4.2.116"}},
        {"UTF-16 LE", utf16(small, true), {L"3.4.2.116"}},
        {"UTF-16 BE", utf16(small, false), {L"3.4.2.116"}},
        {"large UTF-16 LE", utf16(large, true), {L"3.4.2.116"}},
        {"large UTF-16 BE", utf16(large, false), {L"3.4.2.116"}},
        {"UTF-16 LE start tag cut", utf16(cut, true), {}},
        {"UTF-16 BE start tag cut", utf16(cut, false), {}},
        {"UTF-16 LE start tag ending before the cut", utf16(endsBefore, true), {L"3.4.2.116"}},
        {"UTF-16 BE start tag ending before the cut", utf16(endsBefore, false), {L"3.4.2.116"}},
        {"UTF-16 without a mark", utf16(small, true).substr(2), {}},
        {"stray byte beyond the part looked at", strayBeyond, {L"3.4.2.116"}},
    };
    for (const auto& c : cases) {
      WriteLibrary(file, c.content);
      typeProperty output;
      EXPECT_EQ(c.version.empty() ? -1 : 0, Invoke(kPhex, kGetProductVersion, output)) << c.name;
      EXPECT_EQ(c.version, Texts(output)) << c.name;
    }
    // A stray byte in the part looked at is replaced, not taken for an unreadable file.
    WriteLibrary(file, stray);
    typeProperty output;
    EXPECT_EQ(0, Invoke(kPhex, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"3.4.2.116"}, Texts(output));
  });
}

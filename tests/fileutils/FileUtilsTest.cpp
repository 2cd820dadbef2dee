// File utilities: presence, sizes, permissions, types, times, path text, folders, links,
// deletion, text and byte reads and writes.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "AppleUtils.h"
#include "PeluxTypes.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;
using testsupport::ReadFile;
using testsupport::RunAsUnprivileged;
using testsupport::RunInSandbox;
using testsupport::TempFolder;
using testsupport::TrailCode;
using testsupport::WriteFile;

namespace {

std::wstring W(const std::string& s) { return CStringUtils::StringToWString(s); }

// A fresh folder under /tmp that every user may enter, removed after the test.
class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    CErrorInfo::clear();
  }
  std::string P(const std::string& name) const { return dir + "/" + name; }
  std::wstring WP(const std::string& name) const { return W(P(name)); }

  TempFolder folder;
  std::string dir = folder.path();
};

TEST_F(FileUtilsTest, PresenceOfOneAndOfSeveralPaths) {
  WriteFile(P("a"), "x");
  EXPECT_EQ(CFileUtils::IsFilePresent(WP("a")), 0);
  EXPECT_EQ(CFileUtils::IsFilePresent(WP("missing")), -1);

  EXPECT_EQ(CFileUtils::AreFilesPresent({}), -1);
  EXPECT_EQ(CFileUtils::AreFilesPresent({WP("missing"), WP("a")}), 0);
  EXPECT_EQ(CFileUtils::AreFilesPresent({WP("missing")}), -1);

  EXPECT_EQ(CFileUtils::AreAllFilesPresent({}), 0);
  EXPECT_EQ(CFileUtils::AreAllFilesPresent({WP("a"), W(dir)}), 0);
  EXPECT_EQ(CFileUtils::AreAllFilesPresent({WP("a"), WP("missing")}), -6);

  // The presence tests record nothing; EnsureFilePathExists goes through the funnel.
  EXPECT_EQ(TrailCode(), 0);
  EXPECT_EQ(CFileUtils::EnsureFilePathExists(WP("a")), 0);
  EXPECT_EQ(CFileUtils::EnsureFilePathExists(WP("missing")), -6);
  EXPECT_EQ(TrailCode(), -6);
}

TEST_F(FileUtilsTest, SizesOfStreamsPathsAndDescriptors) {
  WriteFile(P("five"), "12345");

  FILE* f = std::fopen(P("five").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fgetc(f), '1');
  int32_t size = -7;
  EXPECT_EQ(CFileUtils::GetFileSize(&f, size), 0);
  EXPECT_EQ(size, 5);
  size = -7;
  EXPECT_EQ(CFileUtils::GetFileSize(f, size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::fgetc(f), '2');  // the position is kept
  unsigned long long big = 0;
  EXPECT_EQ(CFileUtils::GetFileSize(fileno(f), big), 0);
  EXPECT_EQ(big, 5u);
  std::fclose(f);

  FILE* none = nullptr;
  EXPECT_EQ(CFileUtils::GetFileSize(&none, size), -3);
  EXPECT_EQ(CFileUtils::GetFileSize(static_cast<FILE**>(nullptr), size), -3);
  EXPECT_EQ(CFileUtils::GetFileSize(none, size), -3);
  big = 9;
  EXPECT_EQ(CFileUtils::GetFileSize(-1, big), -1);
  EXPECT_EQ(big, 9u);

  EXPECT_EQ(CFileUtils::GetFileSize(WP("five"), size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(CFileUtils::GetFileSize(WP("missing"), size), -1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(CFileUtils::GetFileSize(WP("five"), big), 0);
  EXPECT_EQ(big, 5u);
  EXPECT_EQ(CFileUtils::GetFileSize(WP("missing"), big), -1);

  EXPECT_EQ(CFileUtils::GetFileSizeByRead(WP("five"), big), 0);
  EXPECT_EQ(big, 5u);
  EXPECT_EQ(CFileUtils::GetFileSizeByRead(WP("missing"), big), -1);
  // A folder opens but cannot be read: no size rather than size 0.
  EXPECT_EQ(CFileUtils::GetFileSizeByRead(W(dir), big), -1);
}

TEST_F(FileUtilsTest, GetFileSizeExFlagsChooseTheWay) {
  WriteFile(P("five"), "12345");
  unsigned long long size = 77;
  EXPECT_EQ(CFileUtils::GetFileSizeEx(WP("five"), size, 0), -1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(CFileUtils::GetFileSizeEx(WP("five"), size, 1), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(CFileUtils::GetFileSizeEx(WP("five"), size, 2), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(CFileUtils::GetFileSizeEx(WP("missing"), size, 3), -1);

  // A file whose status reports size 0 is counted by reading with flags 3, not with flags 1.
  const std::wstring procFile = L"/proc/self/status";
  EXPECT_EQ(CFileUtils::GetFileSizeEx(procFile, size, 1), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(CFileUtils::GetFileSizeEx(procFile, size, 3), 0);
  EXPECT_GT(size, 0u);
}

TEST_F(FileUtilsTest, FilesOfTwoGibibytesDoNotFitThirtyTwoBitSizes) {
  const std::string path = P("huge");
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 0x80000000LL), 0);  // sparse: takes no room
  close(fd);

  int32_t size = 5;
  EXPECT_EQ(CFileUtils::GetFileSize(W(path), size), -1);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  size = 5;
  EXPECT_EQ(CFileUtils::GetFileSize(f, size), -1);
  EXPECT_EQ(CFileUtils::GetFileSize(&f, size), -1);
  EXPECT_EQ(size, 5);
  std::fclose(f);

  unsigned long long big = 0;
  EXPECT_EQ(CFileUtils::GetFileSize(W(path), big), 0);
  EXPECT_EQ(big, 0x80000000ULL);

  typeByteStream bytes;
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(W(path), bytes), -1);

  // One byte less fits.
  ASSERT_EQ(truncate(path.c_str(), 0x7FFFFFFFLL), 0);
  EXPECT_EQ(CFileUtils::GetFileSize(W(path), size), 0);
  EXPECT_EQ(size, INT32_MAX);
}

TEST_F(FileUtilsTest, PermissionsAsRoot) {
  ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
  WriteFile(P("rw"), "x", 0640);
  WriteFile(P("x"), "x", 0010);
  int32_t r = -1, w = -1, x = -1;
  EXPECT_EQ(CFileUtils::GetPermissions(WP("rw"), &r, &w, &x), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(CFileUtils::GetPermissions(WP("x"), nullptr, nullptr, &x), 0);
  EXPECT_EQ(x, 1);

  r = w = x = 9;
  EXPECT_EQ(CFileUtils::GetPermissions(WP("missing"), &r, &w, &x), -1);
  EXPECT_EQ(r + w + x, 27);  // untouched
}

TEST_F(FileUtilsTest, PermissionsAsOwnerGroupMemberAndOtherAndDeniedStat) {
  const uid_t nobody = 65534;
  WriteFile(P("own"), "x", 0460);  // owner r only, group rw
  ASSERT_EQ(chown(P("own").c_str(), nobody, 0), 0);
  WriteFile(P("grp"), "x", 0470);  // group rwx, owner root
  ASSERT_EQ(chown(P("grp").c_str(), 0, nobody), 0);
  WriteFile(P("oth"), "x", 0774);  // others r only
  mkdir(P("closed").c_str(), 0700);
  WriteFile(P("closed/f"), "x");

  RunAsUnprivileged([&] {
    int32_t r = -1, w = -1, x = -1;
    EXPECT_EQ(CFileUtils::GetPermissions(WP("own"), &r, &w, &x), 0);
    EXPECT_EQ((std::vector<int>{r, w, x}), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(CFileUtils::GetPermissions(WP("grp"), &r, &w, &x), 0);
    EXPECT_EQ((std::vector<int>{r, w, x}), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(CFileUtils::GetPermissions(WP("oth"), &r, &w, &x), 0);
    EXPECT_EQ((std::vector<int>{r, w, x}), (std::vector<int>{1, 0, 0}));

    EXPECT_EQ(CFileUtils::GetPermissions(WP("closed/f"), &r, &w, &x), -32);
    unsigned long long size = 0;
    EXPECT_EQ(CFileUtils::GetFileSize(WP("closed/f"), size), -32);
  }, nobody);
}

TEST_F(FileUtilsTest, FileTypes) {
  WriteFile(P("file"), "x");
  mkdir(P("folder").c_str(), 0755);
  ASSERT_EQ(symlink(P("folder").c_str(), P("link").c_str()), 0);
  // A socket is neither a folder nor a regular file.
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", P("sock").c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

  struct Case {
    std::string name;
    int regular, folder, link;
  } cases[] = {
      {"file", 1, 0, 0}, {"folder", 0, 1, 0}, {"link", 0, 1, 1}, {"sock", 0, 0, 0}};
  for (const Case& c : cases) {
    int32_t regular = -1, folder = -1, link = -1;
    EXPECT_EQ(CFileUtils::IsRegularFile(WP(c.name), regular), 0) << c.name;
    EXPECT_EQ(CFileUtils::IsFolder(WP(c.name), folder), 0) << c.name;
    EXPECT_EQ(CFileUtils::IsSymbolicLink(WP(c.name), link), 0) << c.name;
    EXPECT_EQ(regular, c.regular) << c.name;
    EXPECT_EQ(folder, c.folder) << c.name;
    EXPECT_EQ(link, c.link) << c.name;
  }
  close(s);

  int32_t answer = 7;
  EXPECT_EQ(CFileUtils::IsRegularFile(WP("missing"), answer), -1);
  EXPECT_EQ(CFileUtils::IsFolder(WP("missing"), answer), -1);
  EXPECT_EQ(CFileUtils::IsSymbolicLink(WP("missing"), answer), -1);
  EXPECT_EQ(answer, 7);
}

TEST_F(FileUtilsTest, ModtimeIsLocalTime) {
  PinTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  WriteFile(P("f"), "x", 0600);
  // 2021-07-01 10:20:30 UTC, 12:20:30 in summer-time Central Europe.
  const timeval times[2] = {{1625134830, 0}, {1625134830, 0}};
  ASSERT_EQ(utimes(P("f").c_str(), times), 0);

  typeTime t;
  EXPECT_EQ(CFileUtils::Modtime(WP("f"), t), 0);
  EXPECT_EQ(t.getYear(), 2021);
  EXPECT_EQ(t.getMonth(), 7);
  EXPECT_EQ(t.getDay(), 1);
  EXPECT_EQ(t.getHours(), 12);
  EXPECT_EQ(t.getMinutes(), 20);
  EXPECT_EQ(t.getSeconds(), 30);

  typeTime untouched(1, 2, 3, 4, 5, 6, 2000);
  EXPECT_EQ(CFileUtils::Modtime(WP("missing"), untouched), -1);
  EXPECT_EQ(untouched.getYear(), 2000);
  RunAsUnprivileged([&] {
    typeTime u;
    EXPECT_EQ(CFileUtils::Modtime(WP("f"), u), -32);
  });
}

// The time of the file a link leads to is given only when the call asks to follow it; a pipe
// without a writer is refused at once.
TEST_F(FileUtilsTest, ModtimeOfALinkOnlyWhenAskedAndNoPipe) {
  WriteFile(P("f"), "x", 0600);
  ASSERT_EQ(symlink(P("f").c_str(), P("link").c_str()), 0);
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  typeTime t;
  EXPECT_EQ(CFileUtils::Modtime(WP("link"), t), -1);
  EXPECT_EQ(CFileUtils::Modtime(WP("link"), t, LinkPolicy::FollowLast), 0);
  EXPECT_EQ(CFileUtils::Modtime(WP("pipe"), t, LinkPolicy::FollowLast), -1);
}

TEST(FilePathText, DirnameBasenameAndSimplifyPath) {
  struct DirCase {
    std::wstring path;
    int rc;
    std::wstring folder;
  } dirs[] = {{L"/etc", 0, L""},          {L"/a/b/c", 0, L"/a/b"}, {L"/a/b/", 0, L"/a/b"},
              {L"file", -1, L"(kept)"},   {L"", -3, L"(kept)"},   {L"a/b", 0, L"a"}};
  for (const DirCase& c : dirs) {
    std::wstring folder = L"(kept)";
    EXPECT_EQ(CFileUtils::Dirname(c.path, folder), c.rc) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
  }

  struct BaseCase {
    std::wstring path;
    int rc;
    std::wstring name;
  } bases[] = {{L"/a/b", 0, L"b"}, {L"/a/b/", -1, L""}, {L"plain", 0, L"plain"},
               {L"", -3, L"(kept)"}, {L"/", -1, L""}};
  for (const BaseCase& c : bases) {
    std::wstring name = L"(kept)";
    EXPECT_EQ(CFileUtils::Basename(c.path, name), c.rc) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }

  struct SimplifyCase {
    std::wstring path, result;
  } simplify[] = {{L"/a/./b/../c/", L"/a/c"}, {L"a/../..", L""},    {L"/..", L"/"},
                  {L"", L""},                 {L"./a//b", L"a/b"},  {L"/", L"/"},
                  {L"/x/y/../../z", L"/z"},   {L"../a", L"a"}};
  for (const SimplifyCase& c : simplify) {
    std::wstring result = L"junk";
    EXPECT_EQ(CFileUtils::SimplifyPath(c.path, result), 0) << c.path;
    EXPECT_EQ(result, c.result) << c.path;
  }
}

TEST(FileFolders, ExecutablePathIsPutInFront) {
  char exe[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string folder(exe);
  folder.erase(folder.rfind('/') + 1);

  std::wstring path = L"tables.dat";
  EXPECT_EQ(CAppleUtils::AppendToExecutablePath(path), 0);
  EXPECT_EQ(path, W(folder + "tables.dat"));
  path = L"/etc/x";
  EXPECT_EQ(CGeneralUtils::AppendToExecutablePath(path), 0);
  EXPECT_EQ(path, W(folder + "/etc/x"));
}

TEST(FileFolders, HomeFolderFromLoginOrEnvironment) {
  RunInSandbox([] {
    char login[LOGIN_NAME_MAX + 1];
    const bool hasLogin = getlogin_r(login, sizeof(login)) == 0 && login[0] != '\0';
    setenv("HOME", "/Users/tester", 1);
    std::wstring home;
    EXPECT_EQ(CFileUtils::GetCurrentUserHomeDirectory(home), 0);
    if (!hasLogin) {
      EXPECT_EQ(home, L"/Users/tester");
      unsetenv("HOME");
      home = L"junk";
      EXPECT_EQ(CFileUtils::GetCurrentUserHomeDirectory(home), -1);
      EXPECT_EQ(home, L"");
    }
  });
}

TEST(FileFolders, WorkingFolderOfAnyLength) {
  RunInSandbox([] {
    // Longer than the first 256-byte buffer and its first doubling.
    std::string deep = "/work-deep";
    while (deep.size() < 700) deep += "/segment-of-a-long-path";
    testsupport::MakeDirs(deep);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::wstring folder;
    EXPECT_EQ(CFileUtils::GetWorkingDirectory(folder), 0);
    EXPECT_EQ(folder, W(deep));

    // A working folder that no longer exists.
    testsupport::MakeDirs("/gone");
    ASSERT_EQ(chdir("/gone"), 0);
    ASSERT_EQ(rmdir("/gone"), 0);
    EXPECT_EQ(CFileUtils::GetWorkingDirectory(folder), -1);

    std::wstring tmp = L"kept";
    EXPECT_EQ(CFileUtils::GetTempDir(tmp), -2);
    EXPECT_EQ(tmp, L"kept");
  });
}

TEST(FileFolders, TempFilesAreNewPrivateAndUnique) {
  RunInSandbox([] {
    testsupport::SetSystemVersion("10.8.2");
    std::wstring first, second;
    ASSERT_EQ(CFileUtils::GetTempFile(first), 0);
    ASSERT_EQ(CFileUtils::GetTempFile(second), 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(CStringUtils::BeginsWith(first, L"/tmp/", 0));
    struct stat st;
    ASSERT_EQ(lstat(CStringUtils::WStringToString(first).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    testsupport::SetSystemVersion("10.7.5");
    std::wstring lion;
    ASSERT_EQ(CFileUtils::GetTempFile(lion), 0);
    EXPECT_TRUE(CStringUtils::BeginsWith(lion, L"/private/tmp/", 0)) << CStringUtils::WStringToString(lion);

    // No file can be made in a temporary folder the caller may not write to.
    ASSERT_EQ(chmod("/tmp", 0755), 0);
    RunAsUnprivileged([] {
      std::wstring path = L"untouched";
      EXPECT_EQ(CFileUtils::GetTempFile(path), -10);
      EXPECT_EQ(path, L"untouched");
    });
  });
}

TEST_F(FileUtilsTest, SymbolicLinksAndChains) {
  // A relative link: <dir>/a/b/x -> ../y gives <dir>/a/y.
  testsupport::MakeDirs(P("a/b"));
  WriteFile(P("a/y"), "y");
  ASSERT_EQ(symlink("../y", P("a/b/x").c_str()), 0);
  std::wstring target;
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("a/b/x"), target, false), 0);
  EXPECT_EQ(target, WP("a/y"));

  // A plain file: itself with recursion, an error without.
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("a/y"), target, true), 0);
  EXPECT_EQ(target, WP("a/y"));
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("a/y"), target, false), -1);

  // Chains: l1 -> l2 -> ... -> lN -> a/y.
  auto makeChain = [&](const std::string& prefix, int links) {
    for (int i = 1; i <= links; ++i) {
      const std::string to = i == links ? P("a/y") : P(prefix + std::to_string(i + 1));
      ASSERT_EQ(symlink(to.c_str(), P(prefix + std::to_string(i)).c_str()), 0);
    }
  };
  makeChain("c15-", 15);
  makeChain("c16-", 16);
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("c15-1"), target, true), 0);
  EXPECT_EQ(target, WP("a/y"));
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("c16-1"), target, true), -1);
  // Without recursion only the first step is taken.
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("c16-1"), target, false), 0);
  EXPECT_EQ(target, WP("c16-2"));

  // A broken link resolves one step but not to the end.
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("broken").c_str()), 0);
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("broken"), target, false), 0);
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("broken"), target, true), -1);
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("missing"), target, true), -1);

  // A long target is read whole, not cut short.
  std::string longTarget = "/";
  while (longTarget.size() < 1500) longTarget += "long-folder-name/";
  longTarget += "end";
  ASSERT_EQ(symlink(longTarget.c_str(), P("long").c_str()), 0);
  EXPECT_EQ(CFileUtils::ReadSymbolicLink(WP("long"), target, false), 0);
  EXPECT_EQ(target, W(longTarget));
}

TEST_F(FileUtilsTest, DeleteFileAndFolders) {
  EXPECT_EQ(CFileUtils::DeleteFile(WP("missing")), 0);
  EXPECT_EQ(TrailCode(), 0);

  WriteFile(P("f"), "x");
  EXPECT_EQ(CFileUtils::DeleteFile(WP("f")), 0);
  EXPECT_NE(access(P("f").c_str(), F_OK), 0);

  mkdir(P("empty").c_str(), 0755);
  EXPECT_EQ(CFileUtils::DeleteFile(WP("empty")), 0);
  EXPECT_NE(access(P("empty").c_str(), F_OK), 0);

  WriteFile(P("full/f"), "x");
  EXPECT_EQ(CFileUtils::DeleteFile(WP("full")), -34);

  RunAsUnprivileged([&] { EXPECT_EQ(CFileUtils::DeleteFile(WP("full/f")), -32); });
  EXPECT_EQ(access(P("full/f").c_str(), F_OK), 0);
}

TEST_F(FileUtilsTest, ReadFromTextFileByByteOrderMark) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"utf16 big-endian", std::string("\xFE\xFF\x00\xE9", 4), L"\u00E9"},
      {"utf16 little-endian, odd byte dropped", std::string("\xFF\xFE\x41\x00\x42", 5), L"A"},
      {"utf16 zero unit ends the chunk", std::string("\xFF\xFE" "a\0\0\0b\0", 8), L"a"},
      {"unpaired surrogates kept", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6),
       std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"empty", "", L""},
      {"one byte", "x", L"x"},
      {"utf-8", "caf\xC3\xA9\n", L"caf\u00E9\n"},
      {"zero among the first two bytes", std::string("a\0bc", 4), L"abc"},
  };
  for (const Case& c : cases) {
    WriteFile(P("t"), c.bytes);
    std::wstring text = L"junk";
    EXPECT_EQ(CFileUtils::ReadFromTextFile(WP("t"), text), 0) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }

  // The narrow blocks after the first two bytes are 1023 bytes long; a zero byte cuts off
  // only the rest of its own block.
  std::string narrow(2 + 1023, 'a');
  narrow += std::string(10, 'b') + '\0' + std::string(1012, 'c');
  narrow += "dd";
  WriteFile(P("zero"), narrow);
  std::wstring text;
  EXPECT_EQ(CFileUtils::ReadFromTextFile(WP("zero"), text), 0);
  EXPECT_EQ(text, std::wstring(1025, L'a') + std::wstring(10, L'b') + L"dd");
  // The UTF-16 chunks after the mark are 1023 units long, and the same holds.
  std::string units("\xFF\xFE", 2);
  for (int i = 0; i < 1023 + 3; ++i) units += i == 5 ? std::string(2, '\0') : std::string("u\0", 2);
  WriteFile(P("zero16"), units);
  EXPECT_EQ(CFileUtils::ReadFromTextFile(WP("zero16"), text), 0);
  EXPECT_EQ(text, std::wstring(5, L'u') + std::wstring(3, L'u'));

  text = L"junk";
  EXPECT_EQ(CFileUtils::ReadFromTextFile(WP("missing"), text), -1);
  EXPECT_EQ(text, L"");
  EXPECT_EQ(CFileUtils::ReadFromTextFile(W(dir), text), -1);
}

TEST_F(FileUtilsTest, ReadFromUTF8FileJoinsLines) {
  WriteFile(P("lines"), "ab\ncd\n");
  std::wstring text;
  EXPECT_EQ(CFileUtils::ReadFromUTF8File(WP("lines"), text), 0);
  EXPECT_EQ(text, L"abcd");

  // Above U+FFFF: two surrogate characters.
  WriteFile(P("astral"), "x\xF0\x9F\x98\x80");
  EXPECT_EQ(CFileUtils::ReadFromUTF8File(WP("astral"), text), 0);
  EXPECT_EQ(text, (std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00)}));

  // An invalid line stops the read; the lines before it stay.
  WriteFile(P("bad"), "ok\n\xC3\nlater\n");
  EXPECT_EQ(CFileUtils::ReadFromUTF8File(WP("bad"), text), -1);
  EXPECT_EQ(text, L"ok");

  EXPECT_EQ(CFileUtils::ReadFromUTF8File(WP("missing"), text), -6);
  EXPECT_EQ(CFileUtils::ReadFromUTF8File(W(dir), text), -1);
}

TEST_F(FileUtilsTest, ReadTextFromFileMayRemoveTheFile) {
  WriteFile(P("keep"), "kept");
  std::wstring text;
  EXPECT_EQ(CFileUtils::ReadTextFromFile(WP("keep"), text, false), 0);
  EXPECT_EQ(text, L"kept");
  EXPECT_EQ(access(P("keep").c_str(), F_OK), 0);

  EXPECT_EQ(CFileUtils::ReadTextFromFile(WP("keep"), text, true), 0);
  EXPECT_EQ(text, L"kept");
  EXPECT_NE(access(P("keep").c_str(), F_OK), 0);

  EXPECT_EQ(CFileUtils::ReadTextFromFile(WP("missing"), text, true), -1);

  // Read but not removable: the read's success turns into a failure.
  WriteFile(P("fixed"), "fixed");
  RunAsUnprivileged([&] {
    std::wstring t;
    EXPECT_EQ(CFileUtils::ReadTextFromFile(WP("fixed"), t, true), -1);
    EXPECT_EQ(t, L"fixed");
  });
}

TEST_F(FileUtilsTest, GetIniStringReadsTheFileFirst) {
  std::wstring value = L"kept";
  EXPECT_EQ(CFileUtils::GetIniString(WP("missing"), L"s", L"k", value), -1);
  EXPECT_EQ(value, L"kept");

  WriteFile(P("ini"), "[s]\nk=v\n");
  std::wstring expected = L"kept";
  const int expectedRc = CStringUtils::GetIniString(L"[s]\nk=v\n", L"s", L"k", expected);
  EXPECT_EQ(CFileUtils::GetIniString(WP("ini"), L"s", L"k", value), expectedRc);
  EXPECT_EQ(value, expected);
}

TEST_F(FileUtilsTest, WriteToTextFileWritesUtf8) {
  EXPECT_EQ(CFileUtils::WriteToTextFile(WP("w"), L"caf\u00E9 \U0001F600 long text"), 0);
  EXPECT_EQ(ReadFile(P("w")), "caf\xC3\xA9 \xF0\x9F\x98\x80 long text");
  EXPECT_EQ(CFileUtils::WriteToTextFile(WP("w"), L"short"), 0);
  EXPECT_EQ(ReadFile(P("w")), "short");
  EXPECT_EQ(CFileUtils::WriteToTextFile(WP("w"), L""), 0);
  EXPECT_EQ(ReadFile(P("w")), "");

  EXPECT_EQ(CFileUtils::WriteToTextFile(WP("no/such/folder"), L"x"), -1);

  // A text without a narrow form fails and leaves the file as it was.
  WriteFile(P("w"), "before");
  const std::wstring loneSurrogate{L'a', wchar_t(0xD800)};
  EXPECT_EQ(CFileUtils::WriteToTextFile(WP("w"), loneSurrogate), -1);
  EXPECT_EQ(ReadFile(P("w")), "before");
}

TEST_F(FileUtilsTest, ReadBytesWholeAndInSections) {
  const std::string content("\x00\x01\xFFxyz\x00", 7);
  WriteFile(P("b"), content);

  typeByteStream bytes;
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("b"), bytes), 0);
  EXPECT_EQ(bytes, typeByteStream(reinterpret_cast<const unsigned char*>(content.data()), 7));
  WriteFile(P("empty"), "");
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("empty"), bytes), 0);
  EXPECT_EQ(bytes.getSize(), 0);
  // Status size 0, counted by reading.
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(L"/proc/self/status", bytes), 0);
  EXPECT_GT(bytes.getSize(), 0);
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("missing"), bytes), -1);

  // Offset and length.
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("b"), bytes, 2, 3), 0);
  EXPECT_EQ(bytes, typeByteStream(reinterpret_cast<const unsigned char*>("\xFFxy"), 3));
  // Past the end: a zero-filled stream of the asked length with what could be read.
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("b"), bytes, 5, 4), -1);
  EXPECT_EQ(bytes, typeByteStream(reinterpret_cast<const unsigned char*>("z\0\0\0"), 4));
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("b"), bytes, 100, 4), -1);
  EXPECT_EQ(bytes, typeByteStream(nullptr, 4));
  EXPECT_EQ(CFileUtils::ReadFromBinaryFile(WP("missing"), bytes, 0, 1), -1);

  // All or nothing.
  typeByteStream section(reinterpret_cast<const unsigned char*>("old"), 3);
  EXPECT_EQ(CFileUtils::ReadBinarySectionFromFile(WP("b"), 3, 3, section), 0);
  EXPECT_EQ(section, typeByteStream(reinterpret_cast<const unsigned char*>("xyz"), 3));
  EXPECT_EQ(CFileUtils::ReadBinarySectionFromFile(WP("b"), 5, 4, section), -1);
  EXPECT_EQ(section, typeByteStream(reinterpret_cast<const unsigned char*>("xyz"), 3));
  EXPECT_EQ(CFileUtils::ReadBinarySectionFromFile(WP("missing"), 0, 1, section), -1);
}

}  // namespace

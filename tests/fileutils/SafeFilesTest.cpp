// Readers and writers of files that other users control: pipes, devices, links and oversized
// files where a file is expected, and rewriting through a file renamed over the old one.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "JSONUtils.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "Sandbox.h"
#include "SilentVolume.h"
#include "StringUtils.h"
#include "TestHelpers.h"
#include "XPathUtils.h"
#include "Waiting.h"

namespace {

using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

std::wstring W(const std::string& s) { return CStringUtils::StringToWString(s); }

std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names = testsupport::ListingOrder(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `call` in a child process and gives its result; a call that hangs (a reader stuck on a
// pipe or an endless device) is ended by the watchdog and reported as hung.
int RunGuarded(const std::function<int()>& call, bool& hung) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(testsupport::kHangAlarmSeconds);
    _exit(call() < 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

struct Reader {
  const char* name;
  unsigned long long cap;  // the kind's cap: a file one byte beyond it is refused (0: none)
  const char* good;        // a regular file the reader accepts
  std::function<int(const std::wstring&)> read;
};

// Every reader of a product's file, with its default: no link at the name, a regular file only,
// the cap of its kind.
std::vector<Reader> Readers() {
  const unsigned long long text = CFileUtils::kMaxTextFileSize;
  return {
      {"ReadFromTextFile", text, "real.ini",
       [](const std::wstring& p) {
         std::wstring text;
         return CFileUtils::ReadFromTextFile(p, text);
       }},
      {"ReadFromUTF8File", text, "real.ini",
       [](const std::wstring& p) {
         std::wstring text;
         return CFileUtils::ReadFromUTF8File(p, text);
       }},
      {"ReadTextFromFile", text, "real.ini",
       [](const std::wstring& p) {
         std::wstring text;
         return CFileUtils::ReadTextFromFile(p, text, false);
       }},
      {"ParseSubstring", 0, "real.ini",
       [](const std::wstring& p) {
         std::wstring value;
         return CFileUtils::ParseSubstring(p, value, L"k=", L"", L"\n");
       }},
      {"ParseSubstringBinary", 0, "real.ini",
       [](const std::wstring& p) {
         const typeByteStream marker(reinterpret_cast<const unsigned char*>("k="), 2);
         typeByteStream value;
         return CFileUtils::ParseSubstringBinary(p, value, &marker, nullptr, nullptr);
       }},
      {"ReadFromBinaryFile", CFileUtils::kMaxReadSize, "real.ini",
       [](const std::wstring& p) {
         typeByteStream bytes;
         return CFileUtils::ReadFromBinaryFile(p, bytes);
       }},
      {"GetFileSizeByRead", 0, "real.ini",
       [](const std::wstring& p) {
         unsigned long long size = 0;
         return CFileUtils::GetFileSizeByRead(p, size);
       }},
      {"ConvertJSONFileToTypeProperty", CFileUtils::kMaxJsonSize, "real.json",
       [](const std::wstring& p) {
         typeProperty out;
         return CJSONUtils::ConvertJSONFileToTypeProperty(p, out);
       }},
      {"CXpathUtils::LoadXml", CFileUtils::kMaxProductXmlSize, "real.xml",
       [](const std::wstring& p) { return Pelux::CXpathUtils().LoadXml(p); }},
  };
}

class SafeReading : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(folder.path().c_str(), 0755);
    WriteFile(folder / "real.ini", "[s]\nk=v\n");
    WriteFile(folder / "real.json", "{\"s\": 1}");
    WriteFile(folder / "real.xml", "<s><k>v</k></s>");
    ASSERT_EQ(0, symlink("real.ini", (folder / "link").c_str()));
    for (const char* name : {"real.ini", "real.json", "real.xml"})
      ASSERT_EQ(0, symlink(name, (folder / (std::string("link-") + name)).c_str()));
    ASSERT_EQ(0, mkfifo((folder / "pipe").c_str(), 0600));
    ASSERT_EQ(0, mknod((folder / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)));
    // A writer holds the pipe open, so that opening it alone would not block: only reading
    // from it would.
    pipeWriter = open((folder / "pipe").c_str(), O_RDWR);
    ASSERT_GE(pipeWriter, 0);
    ASSERT_EQ(3, write(pipeWriter, "[s]", 3));
  }
  void TearDown() override { close(pipeWriter); }

  // A sparse file of `size` bytes.
  std::string Sparse(const std::string& name, unsigned long long size) {
    const std::string path = folder / name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(0, ftruncate(fd, static_cast<off_t>(size)));
    close(fd);
    return path;
  }

  TempFolder folder;
  int pipeWriter = -1;
};

TEST_F(SafeReading, ReadersRefusePipesDevicesLinksAndOversizedFiles) {
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    bool hung = false;
    // The link leads to a file the reader accepts: only the link itself is refused.
    const std::string link = std::string("link-") + reader.good;
    EXPECT_EQ(0, RunGuarded([&] { return reader.read(W(folder / reader.good)); }, hung))
        << "a regular file";
    for (const std::string& name : {std::string("pipe"), std::string("zero"), link}) {
      EXPECT_EQ(-1, RunGuarded([&] { return reader.read(W(folder / name)); }, hung)) << name;
      EXPECT_FALSE(hung) << name;
    }
    if (reader.cap != 0) {
      const std::string huge = Sparse("huge", reader.cap + 1);
      EXPECT_EQ(-1, RunGuarded([&] { return reader.read(W(huge)); }, hung)) << "beyond the cap";
      EXPECT_FALSE(hung);
    }
  }
}

// A link at the name is followed only when the call names LinkPolicy::FollowLast, and then only
// to a regular file; the cap is the caller's.
TEST_F(SafeReading, LinkFollowedOnlyByTheNamedChoice) {
  ASSERT_EQ(0, symlink("zero", (folder / "to-zero").c_str()));
  ASSERT_EQ(0, symlink("pipe", (folder / "to-pipe").c_str()));
  const struct {
    const char* name;
    LinkPolicy links;
    unsigned long long cap;
    int result;
  } cases[] = {
      {"real.ini", LinkPolicy::NoFollow, 100, 0},
      {"link", LinkPolicy::NoFollow, 100, ELOOP},
      {"link", LinkPolicy::FollowLast, 100, 0},
      {"link", LinkPolicy::FollowLast, 7, EFBIG},
      {"real.ini", LinkPolicy::NoFollow, 8, 0},
      {"to-zero", LinkPolicy::FollowLast, 100, EINVAL},
      {"to-pipe", LinkPolicy::FollowLast, 100, EINVAL},
      {"pipe", LinkPolicy::NoFollow, 100, EINVAL},
  };
  for (const auto& c : cases) {
    std::string bytes = "old";
    EXPECT_EQ(c.result, CFileUtils::ReadRegularFile(folder / c.name, c.links, bytes, c.cap))
        << c.name << " " << c.cap;
    EXPECT_EQ(c.result == 0 ? "[s]\nk=v\n" : "old", bytes) << c.name;
  }
  // The XML reader, the one default-taking reader besides the property lists, takes the choice.
  Pelux::CXpathUtils document;
  EXPECT_EQ(-1, document.LoadXml(W(folder / "link-real.xml")));
  EXPECT_EQ(0, document.LoadXml(W(folder / "link-real.xml"), LinkPolicy::FollowLast));
  CErrorInfo::clear();
}

// The start of a file, whatever its size: the marker searches look at the first
// kMaxTextFileSize bytes of a larger file, and a value running to its end is refused.
TEST_F(SafeReading, StartOfALargeFileAndMarkerSearchesWithinIt) {
  const unsigned long long cap = CFileUtils::kMaxTextFileSize;
  const std::string large = Sparse("large", cap + 100);
  {
    const int fd = open(large.c_str(), O_WRONLY);
    ASSERT_EQ(6, pwrite(fd, "k=v\nx=", 6, 0));
    ASSERT_EQ(3, pwrite(fd, "y=z", 3, static_cast<off_t>(cap + 10)));
    close(fd);
  }
  std::string bytes;
  bool complete = true;
  EXPECT_EQ(0, CFileUtils::ReadRegularFileStart(large, LinkPolicy::NoFollow, bytes, 4, complete));
  EXPECT_EQ("k=v\n", bytes);
  EXPECT_FALSE(complete);
  EXPECT_EQ(0, CFileUtils::ReadRegularFileStart(folder / "real.ini", LinkPolicy::NoFollow, bytes,
                                                8, complete));
  EXPECT_EQ("[s]\nk=v\n", bytes);
  EXPECT_TRUE(complete);
  EXPECT_EQ(ELOOP, CFileUtils::ReadRegularFileStart(folder / "link", LinkPolicy::NoFollow, bytes,
                                                    8, complete));
  EXPECT_EQ(EINVAL, CFileUtils::ReadRegularFileStart(folder / "zero", LinkPolicy::FollowLast,
                                                     bytes, 8, complete));

  std::wstring value;
  EXPECT_EQ(0, CFileUtils::ParseSubstring(W(large), value, L"k=", L"", L"\n"));
  EXPECT_EQ(L"v", value);
  EXPECT_EQ(-1, CFileUtils::ParseSubstring(W(large), value, L"y=", L"", L"\n"));  // beyond
  EXPECT_EQ(-1, CFileUtils::ParseSubstring(W(large), value, L"x=", L"", L""));    // to the end
  const typeByteStream marker(reinterpret_cast<const unsigned char*>("x="), 2);
  typeByteStream tail;
  EXPECT_EQ(-1, CFileUtils::ParseSubstringBinary(W(large), tail, &marker, nullptr, nullptr));
  // An empty file has nothing to find, and an empty marker finds its start.
  WriteFile(folder / "empty", "");
  EXPECT_EQ(-1, CFileUtils::ParseSubstring(W(folder / "empty"), value, L"k=", L"", L"\n"));
  EXPECT_EQ(0, CFileUtils::ParseSubstring(W(folder / "empty"), value, L"", L"", L""));
  EXPECT_EQ(L"", value);
  CErrorInfo::clear();
}

TEST_F(SafeReading, SizeAndModificationTimeDoNotWaitForAPipe) {
  bool hung = false;
  EXPECT_EQ(-1, RunGuarded([&] {
              int32_t size = 0;
              return CFileUtils::GetFileSize(W(folder / "pipe"), size);
            }, hung));
  EXPECT_FALSE(hung);
  close(pipeWriter);  // no writer left: a blocking open would wait for one
  pipeWriter = -1;
  EXPECT_EQ(-1, RunGuarded([&] {
              typeTime time;
              return CFileUtils::Modtime(W(folder / "pipe"), time);
            }, hung));
  EXPECT_FALSE(hung);
}

// The user's file keeps its owner and mode; a link at the path is refused and its target is
// not written.
TEST(SafeWriting, TextFileIsReplacedKeepingOwnerAndModeAndALinkIsRefused) {
  TempFolder folder;
  chmod(folder.path().c_str(), 0755);
  const std::string path = folder / "user.txt";
  WriteFile(path, "old", 0640);
  ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
  struct stat before;
  ASSERT_EQ(0, stat(path.c_str(), &before));

  EXPECT_EQ(0, CFileUtils::WriteToTextFile(W(path), L"new"));
  struct stat after;
  ASSERT_EQ(0, stat(path.c_str(), &after));
  EXPECT_EQ("new", ReadFile(path));
  EXPECT_EQ(65534u, after.st_uid);
  EXPECT_EQ(65534u, after.st_gid);
  EXPECT_EQ(0640u, after.st_mode & 07777);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the name

  WriteFile(folder / "root-owned", "keep", 0600);
  ASSERT_EQ(0, symlink("root-owned", (folder / "planted").c_str()));
  EXPECT_EQ(-1, CFileUtils::WriteToTextFile(W(folder / "planted"), L"overwritten"));
  EXPECT_EQ("keep", ReadFile(folder / "root-owned"));

  // A new file; nothing else is left in the folder.
  EXPECT_EQ(0, CFileUtils::WriteToTextFile(W(folder / "fresh"), L"x"));
  ASSERT_EQ(0, stat((folder / "fresh").c_str(), &after));
  EXPECT_EQ(0644u, after.st_mode & 07777);
  EXPECT_EQ((std::vector<std::string>{"fresh", "planted", "root-owned", "user.txt"}),
            SortedEntries(folder.path()));
}

// Content written over time replaces the file only on Commit, through the folder opened at
// Begin: a folder swapped for another meanwhile is not written, a link planted at the name
// meanwhile is refused, and an abandoned replacement leaves nothing behind.
TEST(SafeWriting, ReplacementWrittenOverTimeStaysWithTheFolderItBeganIn) {
  TempFolder folder;
  const std::string dir = folder / "dir";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  WriteFile(dir + "/out", "old", 0640);

  {
    CFileReplacement abandoned;
    ASSERT_EQ(0, abandoned.Begin(dir + "/out"));
    ASSERT_EQ(3, write(abandoned.Descriptor(), "new", 3));
    EXPECT_EQ("old", ReadFile(dir + "/out"));
  }
  EXPECT_EQ((std::vector<std::string>{"out"}), SortedEntries(dir));

  CFileReplacement linked;
  ASSERT_EQ(0, linked.Begin(dir + "/out"));
  ASSERT_EQ(0, rename((dir + "/out").c_str(), (folder / "moved-out").c_str()));
  ASSERT_EQ(0, symlink("../moved-out", (dir + "/out").c_str()));
  EXPECT_EQ(ELOOP, linked.Commit());
  EXPECT_EQ("old", ReadFile(folder / "moved-out"));
  EXPECT_EQ((std::vector<std::string>{"out"}), SortedEntries(dir));
  ASSERT_EQ(0, unlink((dir + "/out").c_str()));

  CFileReplacement swapped;
  ASSERT_EQ(0, swapped.Begin(dir + "/out"));
  ASSERT_EQ(4, write(swapped.Descriptor(), "mine", 4));
  ASSERT_EQ(0, rename(dir.c_str(), (folder / "elsewhere").c_str()));
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  EXPECT_EQ(0, swapped.Commit());
  EXPECT_EQ("mine", ReadFile(folder / "elsewhere/out"));
  EXPECT_EQ((std::vector<std::string>{}), SortedEntries(dir));
  struct stat st;
  ASSERT_EQ(0, stat((folder / "elsewhere/out").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);  // there was no file when it began
}

// A folder walked to one step at a time takes no link anywhere on the way, and a file read in
// it is read there, as a regular file only.
TEST(SafeFolders, WalkedWithoutLinksAndReadInPlace) {
  TempFolder folder;
  MakeDirs(folder / "a/b");
  WriteFile(folder / "a/b/file", "content");
  ASSERT_EQ(0, symlink("a", (folder / "link").c_str()));
  ASSERT_EQ(0, mkfifo((folder / "a/b/pipe").c_str(), 0644));
  ASSERT_EQ(0, symlink("file", (folder / "a/b/named").c_str()));

  const int b = CFileUtils::OpenFolderWithoutLinks(folder / "a//b/");
  ASSERT_GE(b, 0);
  std::string bytes;
  struct stat info;
  EXPECT_EQ(0, CFileUtils::ReadRegularFileAt(b, "file", bytes, &info));
  EXPECT_EQ("content", bytes);
  EXPECT_EQ(7, info.st_size);
  EXPECT_EQ(EINVAL, CFileUtils::ReadRegularFileAt(b, "pipe", bytes));
  EXPECT_EQ(ELOOP, CFileUtils::ReadRegularFileAt(b, "named", bytes));
  EXPECT_EQ(EFBIG, CFileUtils::ReadRegularFileAt(b, "file", bytes, nullptr, 3));
  close(b);

  for (const std::string& refused :
       {folder / "link/b", folder / "link", folder / "a/../a/b", std::string("relative"),
        folder / "a/b/file"}) {
    errno = 0;
    EXPECT_EQ(-1, CFileUtils::OpenFolderWithoutLinks(refused)) << refused;
    EXPECT_NE(0, errno) << refused;
  }
}

// What root trusts where no administrators' group exists: every component from "/" down root's,
// no link, writable by no one but root and root's group, except that a sticky root folder (as
// /tmp) may hold an entry root owns.
TEST(TrustedByRoot, EveryComponentFromTheTopDown) {
  testsupport::RunInSandbox([] {
    MakeDirs("/srv/ro/sub", 0755);
    WriteFile("/srv/ro/sub/file", "x");
    auto make = [](const std::string& path, mode_t mode, uid_t owner, bool folder) {
      if (folder) {
        MakeDirs(path, 0755);
      } else {
        WriteFile(path, "x");
      }
      ASSERT_EQ(0, chmod(path.c_str(), mode));
      ASSERT_EQ(0, chown(path.c_str(), owner, owner));
    };
    make("/srv/other-file", 0644, 1000, false);
    make("/srv/group-file", 0664, 0, false);
    make("/srv/others-file", 0646, 0, false);
    make("/srv/group-folder", 0775, 0, true);
    WriteFile("/srv/group-folder/file", "x");
    make("/srv/staff-folder", 0775, 0, true);
    ASSERT_EQ(0, chown("/srv/staff-folder", 0, 1000));
    WriteFile("/srv/staff-folder/file", "x");
    make("/srv/staff-file", 0664, 0, false);
    ASSERT_EQ(0, chown("/srv/staff-file", 0, 1000));
    make("/srv/open-folder", 0777, 0, true);
    WriteFile("/srv/open-folder/file", "x");
    make("/srv/user-folder", 0755, 1000, true);
    WriteFile("/srv/user-folder/file", "x");
    make("/srv/user-sticky", 01777, 1000, true);
    WriteFile("/srv/user-sticky/file", "x");
    make("/srv/root-sticky", 01777, 0, true);
    make("/srv/root-sticky/sub", 0755, 0, true);
    WriteFile("/srv/root-sticky/sub/file", "x");
    make("/srv/root-sticky/user-file", 0644, 1000, false);
    WriteFile("/tmp/file", "x");
    ASSERT_EQ(0, symlink("/srv/ro/sub/file", "/srv/ro/link"));
    ASSERT_EQ(0, symlink("/srv/ro/sub", "/srv/link-folder"));
    ASSERT_EQ(0, lchown("/srv/link-folder", 1000, 1000));  // root's own link would be followed
    ASSERT_EQ(0, symlink("ro/sub", "/srv/roots-link-folder"));
    ASSERT_EQ(0, mkfifo("/srv/ro/pipe", 0644));

    const struct {
      const char* path;
      const char* why;  // null: accepted; otherwise the start of the reason given
    } cases[] = {
        {"/", nullptr},
        {"/srv/ro/sub/file", nullptr},
        {"/srv/ro/sub", nullptr},
        {"//srv//ro/sub/file", nullptr},
        {"/tmp/file", nullptr},                       // root's file in the sticky /tmp
        {"/srv/root-sticky/sub/file", nullptr},       // root's folder in a sticky root folder
        {"srv/ro/sub/file", "srv/ro/sub/file is not an absolute path"},
        {"", " is not an absolute path"},
        {"/srv/other-file", "/srv/other-file belongs to uid 1000"},
        {"/srv/group-file", nullptr},                 // root's group may write
        {"/srv/group-folder/file", nullptr},
        {"/srv/staff-file", "/srv/staff-file is writable by group 1000"},
        {"/srv/staff-folder/file", "/srv/staff-folder is writable by group 1000"},
        {"/srv/others-file", "/srv/others-file is writable by others"},
        {"/srv/open-folder/file", "/srv/open-folder is writable by others"},
        {"/srv/user-folder/file", "/srv/user-folder belongs to uid 1000"},
        {"/srv/user-sticky/file", "/srv/user-sticky belongs to uid 1000"},
        {"/srv/root-sticky/user-file", "/srv/root-sticky/user-file belongs to uid 1000"},
        {"/srv/root-sticky", "/srv/root-sticky is writable by others"},  // others add
        {"/tmp", "/tmp is writable by others"},
        {"/srv/ro/link", "/srv/ro/link is a link"},
        {"/srv/link-folder/file", "/srv/link-folder is a link"},
        {"/srv/ro/pipe", "/srv/ro/pipe is not a regular file or folder"},
        {"/dev/null", "/dev/null is not a regular file or folder"},
        {"/srv/ro/sub/file/x", "/srv/ro/sub/file is not a folder"},
        {"/srv/ro/absent", "/srv/ro/absent cannot be examined"},
        // A trailing "/" as the kernel resolves it: the last name must be a folder, and a link at
        // it is followed as one above would be.
        {"/srv/ro/sub/", nullptr},
        {"/", nullptr},
        {"/srv/ro/sub/file/", "/srv/ro/sub/file is not a folder"},
        {"/srv/roots-link-folder/", nullptr},
        {"/srv/roots-link-folder", "/srv/roots-link-folder is a link"},
        {"/srv/ro/link/", "/srv/ro/sub/file is not a folder"},
        {"/srv/link-folder/", "/srv/link-folder is a link"},
        {"/srv/root-sticky/", "/srv/root-sticky is writable by others"},
    };
    for (const auto& c : cases) {
      std::string why = "untouched";
      EXPECT_EQ(c.why == nullptr, CFileUtils::IsTrustedByRoot(c.path, &why)) << c.path;
      if (c.why != nullptr) {
        EXPECT_EQ(0u, why.find(c.why)) << c.path << ": " << why;
      } else {
        EXPECT_EQ("untouched", why) << c.path;
      }
    }
    EXPECT_FALSE(CFileUtils::IsTrustedByRoot("/srv/other-file"));  // no reason asked for
  });
}

// A file root reads by the rule: only what the rule trusts, never through a link at its name
// (root's own included) nor by a second name another user made of it in a sticky folder, a pipe
// refused without waiting; nothing is read from what is refused.
TEST(TrustedByRoot, AFileReadByTheRule) {
  testsupport::RunInSandbox([] {
    WriteFile("/srv/read/list", "root's");
    WriteFile("/srv/read/users", "user's");
    ASSERT_EQ(0, chown("/srv/read/users", 1000, 1000));
    WriteFile("/srv/user-folder/list", "root's in a user's folder");
    ASSERT_EQ(0, chown("/srv/user-folder", 1000, 1000));
    WriteFile("/root/secret", "secret", 0600);
    ASSERT_EQ(0, symlink("/srv/read/list", "/srv/read/roots-link"));
    ASSERT_EQ(0, symlink("/root/secret", "/srv/read/users-link"));
    ASSERT_EQ(0, lchown("/srv/read/users-link", 1000, 1000));
    ASSERT_EQ(0, mkfifo("/srv/read/pipe", 0644));
    testsupport::MakeDirs("/srv/sticky");
    ASSERT_EQ(0, chmod("/srv/sticky", 01777));
    ASSERT_EQ(0, link("/root/secret", "/srv/sticky/second"));
    const struct {
      const char* path;
      int error;
      const char* refusal;  // the start of the reason; null: none
    } cases[] = {
        {"/srv/read/list", 0, nullptr},
        {"/srv/read/users", EPERM, "/srv/read/users belongs to uid 1000"},
        {"/srv/user-folder/list", EPERM, "/srv/user-folder belongs to uid 1000"},
        {"/srv/read/roots-link", EPERM, "/srv/read/roots-link is a link"},
        {"/srv/read/users-link", EPERM, "/srv/read/users-link is a link"},
        {"/srv/read/pipe", EINVAL, nullptr},
        {"/srv/sticky/second", EPERM, "/srv/sticky/second has 2 names (hard links)"},
        {"/srv/read/absent", ENOENT, nullptr},
        {"srv/read/list", EPERM, "srv/read/list is not an absolute path"},
    };
    ASSERT_EQ(0, chdir("/"));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      std::string bytes;
      std::string refusal = "untouched";
      EXPECT_EQ(CFileUtils::ReadRegularFileRootTrusts(c.path, bytes, 1024, refusal), c.error);
      EXPECT_EQ(bytes, c.error == 0 ? "root's" : "");
      if (c.refusal != nullptr) {
        EXPECT_EQ(refusal.find(c.refusal), 0u) << refusal;
      } else {
        EXPECT_EQ(refusal, "");
      }
    }
    std::string bytes;
    std::string refusal;
    EXPECT_EQ(CFileUtils::ReadRegularFileRootTrusts("/srv/read/list", bytes, 3, refusal), EFBIG);
  });
}

// The rule with the Mac's administrators' group: an owner (root, an administrator, another user)
// x group write (root's group, the administrators', another) x others' write x the sticky bit,
// on a folder above and on the path itself; links above; and bundles, whose Contents, Info.plist
// and, for a bundle root starts, every entry inside are held to the rule.
TEST(TrustedByRoot, AdministratorsAndTheirGroup) {
  testsupport::RunInSandbox([] {
    const uid_t admin = testsupport::kAdministratorUid;
    const gid_t admins = testsupport::kAdministratorsGid;
    const uid_t user = 1000;
    // Before the group exists, an administrator-to-be's file is another user's.
    WriteFile("/srv/early/file", "x");
    ASSERT_EQ(0, chown("/srv/early/file", admin, admin));
    std::string why;
    EXPECT_FALSE(CFileUtils::IsTrustedByRoot("/srv/early/file", &why));
    EXPECT_EQ(0u, why.find("/srv/early/file belongs to uid 502")) << why;
    testsupport::LayOutMacApplications();

    const struct {
      const char* name;
      bool above;  // the owner, group and mode are the folder's above the file; else the file's
      uid_t owner;
      gid_t group;
      mode_t mode;
      const char* why;  // null: trusted; otherwise the reason given, after the path refused
      const char* acl = nullptr;  // an access ACL set after the mode, in the short text form
    } cases[] = {
        {"root-admins", true, 0, admins, 0775, nullptr},  // /Applications on the Mac
        {"admin-admins", true, admin, admins, 0775, nullptr},
        {"admin-own-group", true, admin, admin, 0755, nullptr},  // a member by the group's list
        {"root-root", true, 0, 0, 0775, nullptr},
        {"root-staff", true, 0, user, 0775, "is writable by group 1000"},
        {"admin-staff", true, admin, user, 0775, "is writable by group 1000"},
        {"user", true, user, user, 0755, "belongs to uid 1000, neither root nor an administrator"},
        {"user-admins", true, user, admins, 0755, "belongs to uid 1000, neither root nor an administrator"},
        {"root-open", true, 0, 0, 0777, "is writable by others"},
        {"admin-open", true, admin, admins, 0777, "is writable by others"},
        {"root-sticky", true, 0, 0, 01777, nullptr},
        {"admin-sticky", true, admin, admins, 01777, nullptr},
        {"user-sticky", true, user, user, 01777, "belongs to uid 1000, neither root nor an administrator"},
        {"staff-sticky", true, 0, user, 01775, "is writable by group 1000"},
        {"file-admin", false, admin, admins, 0664, nullptr},
        {"file-root-group", false, 0, 0, 0664, nullptr},
        {"file-staff", false, 0, user, 0664, "is writable by group 1000"},
        {"file-open", false, admin, admins, 0646, "is writable by others"},
        {"file-user", false, user, admins, 0644, "belongs to uid 1000, neither root nor an administrator"},
        // An ACL writes as the kernel lets it: with one the mode's group bits are the mask.
        {"acl-user", false, 0, 0, 0644, "is writable by uid 1000 through its ACL, neither root nor an administrator",
         "u::rw-,u:1000:rw-,g::r--,m::rw-,o::r--"},
        {"acl-user-masked", false, 0, 0, 0644, nullptr, "u::rw-,u:1000:rw-,g::r--,m::r--,o::r--"},
        {"acl-admin", false, 0, 0, 0644, nullptr, "u::rw-,u:502:rw-,g::r--,m::rw-,o::r--"},
        {"acl-user-folder", true, 0, admins, 0755, "is writable by uid 1000 through its ACL, neither root nor an administrator",
         "u::rwx,u:1000:rwx,g::r-x,m::rwx,o::r-x"},  // adds and removes entries
        {"acl-user-folder-reads", true, 0, admins, 0755, nullptr, "u::rwx,u:1000:r-x,g::r-x,m::rwx,o::r-x"},
        {"acl-staff", false, 0, 0, 0644, "is writable by group 1000 through its ACL", "u::rw-,g::r--,g:1000:rw-,m::rw-,o::r--"},
        {"acl-admins", false, 0, 0, 0644, nullptr, "u::rw-,g::r--,g:80:rw-,m::rw-,o::r--"},
        // The owning group writes by its own entry, not by the mask the mode shows.
        {"acl-staff-owner-reads", false, 0, user, 0644, nullptr, "u::rw-,g::r--,u:502:rw-,m::rw-,o::r--"},
        {"acl-staff-owner-writes", false, 0, user, 0644, "is writable by group 1000", "u::rw-,g::rw-,m::rw-,o::r--"},
    };
    for (const auto& c : cases) {
      const std::string folder = std::string("/srv/rule/") + c.name;
      const std::string file = folder + "/file";
      WriteFile(file, "x");
      const std::string& changed = c.above ? folder : file;
      ASSERT_EQ(0, chown(changed.c_str(), c.owner, c.group)) << c.name;
      ASSERT_EQ(0, chmod(changed.c_str(), c.mode)) << c.name;
      if (c.acl != nullptr) testsupport::SetAccessAcl(changed, c.acl);
      why = "untouched";
      EXPECT_EQ(c.why == nullptr, CFileUtils::IsTrustedByRoot(file, &why)) << c.name;
      EXPECT_EQ(c.why == nullptr ? std::string("untouched") : changed + " " + c.why, why) << c.name;
    }
    // A sticky folder is trusted above an entry, never as the path itself.
    EXPECT_FALSE(CFileUtils::IsTrustedByRoot("/srv/rule/admin-sticky", &why));
    EXPECT_EQ("/srv/rule/admin-sticky is writable by others", why);

    // Links above: root's own is followed and its target walked; an administrator's or a user's
    // is refused, as is a link at the path itself.
    ASSERT_EQ(0, symlink("rule/root-admins", "/srv/roots-link"));
    ASSERT_EQ(0, symlink("rule/root-admins", "/srv/admins-link"));
    ASSERT_EQ(0, lchown("/srv/admins-link", admin, admins));
    ASSERT_EQ(0, symlink("rule/root-admins", "/srv/users-link"));
    ASSERT_EQ(0, lchown("/srv/users-link", user, user));
    ASSERT_EQ(0, symlink("rule/root-staff", "/srv/link-to-staff"));
    EXPECT_TRUE(CFileUtils::IsTrustedByRoot("/srv/roots-link/file"));
    EXPECT_FALSE(CFileUtils::IsTrustedByRoot("/srv/link-to-staff/file", &why));
    EXPECT_EQ("/srv/rule/root-staff is writable by group 1000", why);
    for (const char* refused : {"/srv/admins-link/file", "/srv/users-link/file", "/srv/roots-link"}) {
      EXPECT_FALSE(CFileUtils::IsTrustedByRoot(refused, &why)) << refused;
      EXPECT_NE(std::string::npos, why.find(" is a link")) << why;
    }
  });
}

// What lies in a user's home is that user's when it and every folder from the home down are the
// home owner's alone, and the owner is the user the password database gives the home to; the
// folders above the home go by root's rule.
TEST(TrustedByRoot, InsideAHomeOnlyItsOwnersFiles) {
  testsupport::RunInSandbox([] {
    const uid_t owner = 1000, other = 1001;
    testsupport::AddUser("bob", owner, owner, "/Users/bob/");
    MakeDirs("/Users/bob/Library/Prefs", 0755);
    WriteFile("/Users/bob/Library/Prefs/app.conf", "x");
    for (const char* path : {"/Users/bob", "/Users/bob/Library", "/Users/bob/Library/Prefs",
                             "/Users/bob/Library/Prefs/app.conf"})
      ASSERT_EQ(0, chown(path, owner, owner)) << path;
    const std::string file = "/Users/bob/Library/Prefs/app.conf";
    std::string why;
    EXPECT_TRUE(CFileUtils::IsTrustedInHome(file, "/Users/bob/", &why)) << why;
    EXPECT_TRUE(CFileUtils::IsTrustedInHome("/Users/bob", "/Users/bob", &why)) << why;

    const struct {
      const char* changed;
      uid_t uid;
      mode_t mode;
      const char* why;  // after the changed path
    } cases[] = {
        {"/Users/bob/Library/Prefs/app.conf", other, 0644, "belongs to uid 1001, not to the home's owner uid 1000"},
        {"/Users/bob/Library/Prefs/app.conf", 0, 0644, "belongs to uid 0, not to the home's owner uid 1000"},
        {"/Users/bob/Library/Prefs", owner, 0775, "is writable by group 1000"},
        {"/Users/bob/Library", owner, 0757, "is writable by others"},
        {"/Users", 0, 0777, "is writable by others"},
    };
    for (const auto& c : cases) {
      struct stat before;
      ASSERT_EQ(0, lstat(c.changed, &before));
      ASSERT_EQ(0, chown(c.changed, c.uid, c.uid));
      ASSERT_EQ(0, chmod(c.changed, c.mode));
      EXPECT_FALSE(CFileUtils::IsTrustedInHome(file, "/Users/bob", &why)) << c.changed;
      EXPECT_EQ(std::string(c.changed) + " " + c.why, why);
      ASSERT_EQ(0, chown(c.changed, before.st_uid, before.st_gid));
      ASSERT_EQ(0, chmod(c.changed, before.st_mode & 07777));
    }
    // An ACL entry letting anyone but the owner write is one more writer; the owner's own is not.
    const std::string prefs = "/Users/bob/Library/Prefs";
    testsupport::SetAccessAcl(prefs, "u::rwx,u:1000:rwx,g::r-x,m::rwx,o::r-x");
    EXPECT_TRUE(CFileUtils::IsTrustedInHome(file, "/Users/bob", &why)) << why;
    testsupport::SetAccessAcl(prefs, "u::rwx,u:1001:rwx,g::r-x,m::rwx,o::r-x");
    EXPECT_FALSE(CFileUtils::IsTrustedInHome(file, "/Users/bob", &why));
    EXPECT_EQ(prefs + " is writable by uid 1001 through its ACL", why);
    testsupport::SetAccessAcl(prefs, "u::rwx,g::r-x,g:1001:rwx,m::rwx,o::r-x");
    EXPECT_FALSE(CFileUtils::IsTrustedInHome(file, "/Users/bob", &why));
    EXPECT_EQ(prefs + " is writable by group 1001 through its ACL", why);
    testsupport::SetAccessAcl(prefs, "u::rwx,g::r-x,o::r-x");

    // No link is followed below the home, not even the owner's own.
    ASSERT_EQ(0, symlink("Library", "/Users/bob/Lib"));
    ASSERT_EQ(0, lchown("/Users/bob/Lib", owner, owner));
    EXPECT_FALSE(CFileUtils::IsTrustedInHome("/Users/bob/Lib/Prefs/app.conf", "/Users/bob", &why));
    EXPECT_EQ("/Users/bob/Lib is a link", why);
    EXPECT_FALSE(CFileUtils::IsTrustedInHome("/Users/alice/file", "/Users/bob", &why));
    EXPECT_FALSE(CFileUtils::IsTrustedInHome("/Users/bobby/file", "/Users/bob", &why));
    EXPECT_EQ("/Users/bobby/file does not lie in /Users/bob", why);

    // A home is its user's only: a whole tree another user owns, where a home is looked for, is
    // not, nor is a folder the password database gives to no one.
    testsupport::ChownTree("/Users/bob", other);
    EXPECT_FALSE(CFileUtils::IsTrustedInHome(file, "/Users/bob", &why));
    EXPECT_EQ("/Users/bob belongs to uid 1001, not to uid 1000 whose home folder it is", why);
    WriteFile("/Users/nobody/Library/app.conf", "x");
    testsupport::ChownTree("/Users/nobody", other);
    EXPECT_FALSE(CFileUtils::IsTrustedInHome("/Users/nobody/Library/app.conf", "/Users/nobody", &why));
    EXPECT_EQ("/Users/nobody is the home folder of no user in the password database", why);
  });
}

// A password or group database that cannot be read is named as such, never taken as one that
// lists no one: a home is then no user's for want of the database, root's group's write is not
// trusted (who else holds gid 0 is not known), and an administrator's file is not known to be
// one. Each database, missing, unreadable and without root's entry, one at a time. An entry the
// group database did give still counts: what was not read only makes fewer administrators.
TEST(TrustedByRoot, ADatabaseThatCannotBeReadIsNamed) {
  testsupport::RunInSandbox([] {
    testsupport::LayOutMacApplications();
    testsupport::AddUser("bob", 1000, 1000, "/Users/bob");
    WriteFile("/Users/bob/Library/app.conf", "x");
    testsupport::ChownTree("/Users/bob", 1000);
    WriteFile("/srv/db/root-group-file", "x", 0664);  // root's, gid 0, group write
    WriteFile("/srv/db/admins-file", "x");
    ASSERT_EQ(0, chown("/srv/db/admins-file", testsupport::kAdministratorUid, testsupport::kAdministratorsGid));
    const std::string users = ReadFile("/etc/passwd"), groups = ReadFile("/etc/group");
    std::string why;
    ASSERT_TRUE(CFileUtils::IsTrustedInHome("/Users/bob/Library/app.conf", "/Users/bob", &why)) << why;
    ASSERT_TRUE(CFileUtils::IsTrustedByRoot("/srv/db/root-group-file", &why)) << why;
    ASSERT_TRUE(CFileUtils::IsTrustedByRoot("/srv/db/admins-file", &why)) << why;

    const std::string passwords = "the password database cannot be read: ";
    const std::string groupDb = "the group database cannot be read: ";
    const struct {
      const char* what;
      const char* file;  // made unreadable
      std::string why;   // the database's part of every refusal
      bool administratorKnown;
    } cases[] = {
        {"missing", "/etc/passwd", passwords + "/etc/passwd: No such file or directory", false},
        {"a folder", "/etc/passwd", passwords + "/etc/passwd: Is a directory", false},
        {"without root's entry", "/etc/passwd", passwords + "it gives no entry for root (uid 0)", false},
        {"missing", "/etc/group", groupDb + "/etc/group: No such file or directory", false},
        {"without root's entry", "/etc/group", groupDb + "it gives no entry for gid 0", true},
    };
    for (const auto& c : cases) {
      const std::string file = c.file;
      SCOPED_TRACE(file + " " + c.what);
      const std::string kept = file == "/etc/passwd" ? users : groups;
      ASSERT_EQ(0, unlink(c.file));
      if (std::string(c.what) == "a folder") {
        MakeDirs(file);
      }
      if (std::string(c.what) == "without root's entry") {
        std::string others;
        std::istringstream lines(kept);
        for (std::string line; std::getline(lines, line);)
          if (line.compare(0, 5, "root:") != 0) others += line + "\n";
        WriteFile(file, others);
      }
      const bool passwordDb = file == "/etc/passwd";
      if (passwordDb) {
        EXPECT_FALSE(CFileUtils::IsTrustedInHome("/Users/bob/Library/app.conf", "/Users/bob", &why));
        EXPECT_EQ("/Users/bob cannot be matched to its user: " + c.why, why);
      }
      EXPECT_FALSE(CFileUtils::IsTrustedByRoot("/srv/db/root-group-file", &why));
      EXPECT_EQ("/srv/db/root-group-file is writable by group 0, whose members cannot all be known: " + c.why, why);
      if (c.administratorKnown) {
        EXPECT_TRUE(CFileUtils::IsTrustedByRoot("/srv/db/admins-file", &why)) << why;
      } else {
        EXPECT_FALSE(CFileUtils::IsTrustedByRoot("/srv/db/admins-file", &why));
        EXPECT_EQ("/srv/db/admins-file belongs to uid 502, not known to be an administrator: " + c.why, why);
      }
      if (std::string(c.what) == "a folder") {
        ASSERT_EQ(0, rmdir(c.file));
      }
      WriteFile(file, kept);
    }
  });
}

// Group members as the kernel gives them: every entry of a gid lists members, whatever its name,
// and a user's own group in the password database is one more. Root's group may write only
// while all its members are root or administrators; whoever holds the administrators' gid is an
// administrator, trusted as root is (an administrator can become root anyway).
TEST(TrustedByRoot, GroupMembersAsTheKernelSeesThem) {
  testsupport::RunInSandbox([] {
    testsupport::LayOutMacApplications();
    {
      std::ofstream users("/etc/passwd", std::ios::app);
      for (int uid = 1001; uid <= 1005; ++uid)
        users << "u" << uid << ":x:" << uid << ":" << uid << "::/nonexistent:/bin/sh\n";
    }
    for (const char* folder : {"/srv/g", "/tmp"}) {
      WriteFile(std::string(folder) + "/root-file", "x");
      WriteFile(std::string(folder) + "/root-group-file", "x", 0664);  // root's, gid 0, group write
      for (int uid = 1002; uid <= 1004; ++uid) {
        const std::string file = std::string(folder) + "/file-of-" + std::to_string(uid);
        WriteFile(file, "x");
        ASSERT_EQ(0, chown(file.c_str(), uid, uid));
      }
    }
    const std::string groups = ReadFile("/etc/group"), users = ReadFile("/etc/passwd");

    const struct {
      const char* what;
      const char* groupLine;   // appended to the group database
      const char* passwdLine;  // appended to the password database
      const char* path;
      const char* why;  // null: trusted; otherwise the whole reason
    } cases[] = {
        {"root's group as it is", "", "", "/srv/g/root-group-file", nullptr},
        {"a user listed in gid 0", "wheel:x:0:u1001\n", "", "/srv/g/root-group-file",
         "/srv/g/root-group-file is writable by group 0, which holds uid 1001, neither root nor an administrator"},
        {"a user whose own group is 0", "", "u1006:x:1006:0::/nonexistent:/bin/sh\n", "/srv/g/root-group-file",
         "/srv/g/root-group-file is writable by group 0, which holds uid 1006, neither root nor an administrator"},
        {"an unknown name listed in gid 0", "wheel:x:0:nosuchuser\n", "", "/srv/g/root-group-file",
         "/srv/g/root-group-file is writable by group 0, whose members cannot all be known"},
        {"an administrator listed in gid 0", "wheel:x:0:macadmin\n", "", "/srv/g/root-group-file", nullptr},
        // A second line named "admin" and an entry of another name with the administrators' gid
        // both give their members gid 80 at login: as the kernel sees them they are
        // administrators, who may write /Applications.
        {"a second admin line", "admin:x:80:u1002\n", "", "/srv/g/file-of-1002", nullptr},
        {"another entry with gid 80", "operators:x:80:u1003\n", "", "/srv/g/file-of-1003", nullptr},
        {"not listed in gid 80", "", "", "/srv/g/file-of-1003",
         "/srv/g/file-of-1003 belongs to uid 1003, neither root nor an administrator"},
        // The administrators' gid is the first "admin" entry's; another gid of that name is not it.
        {"an admin line of another gid", "admin:x:81:u1004\n", "", "/srv/g/file-of-1004",
         "/srv/g/file-of-1004 belongs to uid 1004, neither root nor an administrator"},
        // A uid with two password entries logs in by either: it is an administrator only when
        // both are, each by its own group or by a listing of its name.
        {"one of a uid's two entries an administrator", "admin:x:80:u1002\n",
         "other1002:x:1002:1002::/nonexistent:/bin/sh\n", "/srv/g/file-of-1002",
         "/srv/g/file-of-1002 belongs to uid 1002, neither root nor an administrator"},
        {"both of a uid's entries administrators", "admin:x:80:u1002\n",
         "other1002:x:1002:80::/nonexistent:/bin/sh\n", "/srv/g/file-of-1002", nullptr},
        // The sticky /tmp (root's, gid 0, mode 1777) lets anyone add an entry but remove only
        // their own: a user in gid 0 writes there no more than others do. What lies in it is
        // still judged by its owner and its own writers.
        {"a user listed in gid 0, root's file in /tmp", "wheel:x:0:u1001\n", "", "/tmp/root-file", nullptr},
        {"a user listed in gid 0, a user's file in /tmp", "wheel:x:0:u1001\n", "", "/tmp/file-of-1002",
         "/tmp/file-of-1002 belongs to uid 1002, neither root nor an administrator"},
        {"a user listed in gid 0, root's group-writable file in /tmp", "wheel:x:0:u1001\n", "",
         "/tmp/root-group-file",
         "/tmp/root-group-file is writable by group 0, which holds uid 1001, neither root nor an administrator"},
        {"a user listed in gid 0, /tmp itself", "wheel:x:0:u1001\n", "", "/tmp",
         "/tmp is writable by group 0, which holds uid 1001, neither root nor an administrator"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFile("/etc/group", groups + c.groupLine);
      WriteFile("/etc/passwd", users + c.passwdLine);
      std::string why = "untouched";
      EXPECT_EQ(c.why == nullptr, CFileUtils::IsTrustedByRoot(c.path, &why));
      EXPECT_EQ(c.why == nullptr ? "untouched" : c.why, why);
    }
    WriteFile("/etc/group", groups);
    WriteFile("/etc/passwd", users);
  });
}

// Nothing on a volume a user may have made is trusted, whatever owner its files say: a file
// system mounted nosuid (as the Mac mounts what a user attaches) and anything under /Volumes.
TEST(TrustedByRoot, NothingOnAUsersVolume) {
  testsupport::RunInSandbox([] {
    testsupport::MountUsersVolume("/srv/attached");
    WriteFile("/srv/attached/App/file", "x");
    WriteFile("/Volumes/Disk/App/file", "x");  // on the system's own file system, root's
    ASSERT_EQ(0, symlink("/Volumes/Disk", "/srv/disk"));
    ASSERT_EQ(0, symlink("/srv/attached", "/srv/attached-link"));
    const struct {
      const char* path;
      const char* why;  // null: trusted; otherwise the start of the reason
    } cases[] = {
        {"/srv", nullptr},
        {"/Volumes", nullptr},
        {"/srv/attached/App/file", "/srv/attached lies on a file system mounted nosuid"},
        {"/srv/attached", "/srv/attached lies on a file system mounted nosuid"},
        {"/srv/attached-link/App/file", "/srv/attached lies on a file system mounted nosuid"},
        {"/Volumes/Disk/App/file", "/Volumes/Disk lies on a volume under /Volumes"},
        {"/Volumes/Disk", "/Volumes/Disk lies on a volume under /Volumes"},
        {"/srv/disk/App/file", "/Volumes/Disk lies on a volume under /Volumes"},
        {"/srv/../Volumes/Disk/App/file", "/srv/../Volumes/Disk lies on a volume under /Volumes"},
    };
    for (const auto& c : cases) {
      std::string why = "untouched";
      EXPECT_EQ(c.why == nullptr, CFileUtils::IsTrustedByRoot(c.path, &why)) << c.path;
      EXPECT_EQ(c.why == nullptr ? "untouched" : c.why, why) << c.path;
    }
  });
}

// A file opened on its own file system only: one where a file system is mounted on the way or at
// the name itself is refused with EXDEV, and a file system that never answers is asked nothing.
TEST(SafeFiles, OpenedOnItsFileSystemOnly) {
  testsupport::WithSilentVolume("/srv/slow", 1001, true, [] {
    WriteFile("/srv/plain/file", "x");
    WriteFile("/srv/plain/covered", "x");
    WriteFile("/srv/cover", "y");
    ASSERT_EQ(0, ::mount("/srv/cover", "/srv/plain/covered", nullptr, MS_BIND, nullptr));
    const struct {
      const char* path;
      int error;  // 0: opened
    } cases[] = {
        {"/srv/plain/file", 0},
        {"/srv/plain/covered", EXDEV},
        {"/srv/slow/file", EXDEV},
        {"/srv/slow", EXDEV},
    };
    for (const auto& c : cases) {
      errno = 0;
      const int descriptor = CFileUtils::OpenRegularFileOnItsFileSystem(c.path, O_RDONLY, LinkPolicy::NoFollow);
      const int error = descriptor >= 0 ? 0 : errno;
      if (descriptor >= 0) ::close(descriptor);
      EXPECT_EQ(c.error, error) << c.path;
    }
    ::umount("/srv/plain/covered");
  });
}

// A bundle of root's with a file system mounted inside (on a folder a user owns there, its server
// never answering) is not trusted to be started, and the walk of its contents asks that file
// system nothing.
TEST(TrustedByRoot, ABundleWithAFileSystemMountedInsideIsRefusedUnasked) {
  const std::string mine = "/Applications/Tool.app/Contents/Resources/Mine";
  testsupport::WithSilentVolume(mine, 1001, true, [&] {
    testsupport::LayOutMacApplications();
    testsupport::MakeAppBundle("/Applications/Tool.app", "com.example.tool", "1.0");
    std::string why;
    EXPECT_FALSE(CFileUtils::IsTrustedBundleTree("/Applications/Tool.app", &why));
    EXPECT_EQ(mine + " a file system is mounted there: not asked", why);
  });
}

// A bundle is trusted for what is read from it when its folder, Contents and Info.plist are; a
// bundle root starts, only when everything inside is too. The refusal names the first path.
TEST(TrustedByRoot, BundlesAndEverythingInside) {
  testsupport::RunInSandbox([] {
    testsupport::LayOutMacApplications();
    const uid_t user = 65534;
    const std::string roots = "/Applications/Roots.app";
    const std::string admins = "/Applications/Admins.app";
    testsupport::MakeAppBundle(roots, "com.example.roots", "1.0");
    WriteFile(roots + "/Contents/MacOS/Roots", "x", 0755);
    testsupport::MakeAdministratorsBundle(admins, "com.example.admins", "1.0");
    std::string why;
    for (const std::string& bundle : {roots, admins}) {
      EXPECT_TRUE(CFileUtils::IsTrustedBundle(bundle, &why)) << why;
      EXPECT_TRUE(CFileUtils::IsTrustedBundleTree(bundle, &why)) << why;
    }

    // Each case spoils a fresh copy of root's bundle and names what the two checks say.
    const struct {
      const char* what;
      std::function<void(const std::string& bundle)> spoil;
      const char* bundleWhy;  // null: IsTrustedBundle holds
      const char* treeWhy;    // null: IsTrustedBundleTree holds
    } cases[] = {
        {"a user's Contents",
         [&](const std::string& b) { ASSERT_EQ(0, lchown((b + "/Contents").c_str(), user, user)); },
         "/Contents belongs to uid 65534", "/Contents belongs to uid 65534"},
        {"a user's Info.plist",
         [&](const std::string& b) { ASSERT_EQ(0, lchown((b + "/Contents/Info.plist").c_str(), user, user)); },
         "/Contents/Info.plist belongs to uid 65534", "/Contents/Info.plist belongs to uid 65534"},
        {"a link at Info.plist",
         [](const std::string& b) {
           ASSERT_EQ(0, rename((b + "/Contents/Info.plist").c_str(), (b + "/Contents/Real.plist").c_str()));
           ASSERT_EQ(0, symlink("Real.plist", (b + "/Contents/Info.plist").c_str()));
         },
         "/Contents/Info.plist is a link", "/Contents/Info.plist is a link"},
        {"a user's program inside",
         [&](const std::string& b) { ASSERT_EQ(0, lchown((b + "/Contents/MacOS/Roots").c_str(), user, user)); },
         nullptr, "/Contents/MacOS/Roots belongs to uid 65534"},
        {"a user's link inside",
         [&](const std::string& b) {
           ASSERT_EQ(0, symlink("Roots", (b + "/Contents/MacOS/Alias").c_str()));
           ASSERT_EQ(0, lchown((b + "/Contents/MacOS/Alias").c_str(), user, user));
         },
         nullptr, "/Contents/MacOS/Alias belongs to uid 65534"},
        {"a folder others may write inside",
         [](const std::string& b) { ASSERT_EQ(0, chmod((b + "/Contents/MacOS").c_str(), 01777)); }, nullptr,
         "/Contents/MacOS is writable by others"},
        {"a file an ACL lets a user write inside",
         [](const std::string& b) {
           testsupport::SetAccessAcl(b + "/Contents/MacOS/Roots", "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x");
         },
         nullptr, "/Contents/MacOS/Roots is writable by uid 65534 through its ACL"},
        {"a pipe inside", [](const std::string& b) { ASSERT_EQ(0, mkfifo((b + "/Contents/pipe").c_str(), 0644)); },
         nullptr, "/Contents/pipe is not a regular file, folder or link"},
        {"a link out of the bundle",
         [](const std::string& b) { ASSERT_EQ(0, symlink("../../../tmp", (b + "/Contents/Out").c_str())); }, nullptr,
         "/Contents/Out is a link out of the bundle"},
        {"a link to an absolute path",
         [](const std::string& b) { ASSERT_EQ(0, symlink("/tmp", (b + "/Contents/Out").c_str())); }, nullptr,
         "/Contents/Out is a link out of the bundle"},
        {"a climb after a name",
         [](const std::string& b) { ASSERT_EQ(0, symlink("MacOS/../..", (b + "/Contents/Up").c_str())); }, nullptr,
         "/Contents/Up is a link out of the bundle"},
        {"links that stay inside",
         [](const std::string& b) {
           ASSERT_EQ(0, symlink("MacOS", (b + "/Contents/Current").c_str()));
           ASSERT_EQ(0, symlink("../Info.plist", (b + "/Contents/MacOS/Plist").c_str()));
         },
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string bundle = "/Applications/Spoiled.app";
      ASSERT_EQ(0, system(("rm -rf '" + bundle + "' && cp -a '" + roots + "' '" + bundle + "'").c_str()));
      c.spoil(bundle);
      why = "untouched";
      EXPECT_EQ(c.bundleWhy == nullptr, CFileUtils::IsTrustedBundle(bundle, &why));
      if (c.bundleWhy != nullptr) {
        EXPECT_EQ(0u, why.find(bundle + c.bundleWhy)) << why;
      }
      why = "untouched";
      EXPECT_EQ(c.treeWhy == nullptr, CFileUtils::IsTrustedBundleTree(bundle, &why));
      if (c.treeWhy != nullptr) {
        EXPECT_EQ(0u, why.find(bundle + c.treeWhy)) << why;
      }
    }
  });
}

// The log opener appends to or empties the caller's own regular file of one name, keeping its
// mode, and creates a missing one owner-only whatever the umask; the descriptor does not reach
// programs started later.
TEST(SafeWriting, LogFileIsAppendedEmptiedOrCreated) {
  TempFolder folder;
  const mode_t oldMask = umask(0);
  const std::string path = folder / "app.log";
  WriteFile(path, "old\n", 0644);
  CFileUtils::OwnerOnlyLogRules rules;
  rules.append = true;
  FILE* log = CFileUtils::OpenOwnerOnlyLog(path, rules).file;
  ASSERT_NE(nullptr, log);
  EXPECT_NE(0, fcntl(fileno(log), F_GETFD) & FD_CLOEXEC);
  fputs("new\n", log);
  fclose(log);
  EXPECT_EQ("old\nnew\n", ReadFile(path));

  rules.append = false;
  log = CFileUtils::OpenOwnerOnlyLog(path, rules).file;
  ASSERT_NE(nullptr, log);
  EXPECT_EQ("", ReadFile(path));
  fputs("only\n", log);
  fclose(log);
  EXPECT_EQ("only\n", ReadFile(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);  // an existing file keeps its mode

  for (const bool append : {true, false}) {
    const std::string fresh = folder / (append ? "appended.log" : "emptied.log");
    rules.append = append;
    log = CFileUtils::OpenOwnerOnlyLog(fresh, rules).file;
    ASSERT_NE(nullptr, log);
    fclose(log);
    ASSERT_EQ(0, stat(fresh.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777) << "umask 0";
  }
  umask(oldMask);
}

// What another user can plant at a log's name in a shared folder is refused at once, in either
// mode, and neither the planted entry nor what it leads to is changed: a link, a second name, a
// pipe or device, another user's own file.
TEST(SafeWriting, LogFileRefusesLinksSecondNamesPipesAndDevices) {
  TempFolder folder;
  chmod(folder.path().c_str(), 0755);
  const std::string victim = folder / "victim";
  struct Plant {
    const char* what;
    std::function<void(const std::string&)> make;
    int error;  // errno of the refusal
  };
  int pipeReader = -1;
  const Plant plants[] = {
      {"a link", [&](const std::string& at) { ASSERT_EQ(0, symlink(victim.c_str(), at.c_str())); },
       ELOOP},
      {"a dangling link",
       [&](const std::string& at) { ASSERT_EQ(0, symlink((folder / "none").c_str(), at.c_str())); },
       ELOOP},
      {"a second name", [&](const std::string& at) { ASSERT_EQ(0, link(victim.c_str(), at.c_str())); },
       EINVAL},
      {"a pipe nobody reads", [](const std::string& at) { ASSERT_EQ(0, mkfifo(at.c_str(), 0666)); },
       EINVAL},
      {"a pipe with a reader",
       [&](const std::string& at) {
         ASSERT_EQ(0, mkfifo(at.c_str(), 0666));
         pipeReader = open(at.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(pipeReader, 0);
       },
       EINVAL},
      {"a device",
       [](const std::string& at) {
         ASSERT_EQ(0, mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)));
       },
       EINVAL},
      {"another user's file",
       [](const std::string& at) {
         WriteFile(at, "theirs", 0666);
         ASSERT_EQ(0, chown(at.c_str(), 65534, 65534));
       },
       EINVAL},
  };
  int index = 0;
  for (const Plant& plant : plants) {
    for (const bool append : {true, false}) {
      WriteFile(victim, "keep", 0600);
      const std::string at = folder / ("log" + std::to_string(index++));
      plant.make(at);
      struct stat before;
      ASSERT_EQ(0, lstat(at.c_str(), &before));
      const pid_t child = fork();
      if (child == 0) {
        alarm(testsupport::kHangAlarmSeconds);
        CFileUtils::OwnerOnlyLogRules rules;
        rules.append = append;
        const CFileUtils::OwnerOnlyLog log = CFileUtils::OpenOwnerOnlyLog(at, rules);
        _exit(log.file == nullptr && !log.refusal.empty() ? (log.error & 0x7f) : 0x7f);
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status)) << plant.what << ": hung or crashed";
      EXPECT_EQ(plant.error, WEXITSTATUS(status)) << plant.what << (append ? " (append)" : "");
      struct stat after;
      ASSERT_EQ(0, lstat(at.c_str(), &after));
      EXPECT_EQ(before.st_ino, after.st_ino) << plant.what;
      EXPECT_EQ(before.st_mode, after.st_mode) << plant.what;
      EXPECT_EQ(before.st_size, after.st_size) << plant.what;
      EXPECT_EQ("keep", ReadFile(victim)) << plant.what;
      if (pipeReader >= 0) {
        close(pipeReader);
        pipeReader = -1;
      }
    }
  }
}

}  // namespace

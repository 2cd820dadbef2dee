// Secure deletion, tree deletion and folder removal.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

std::wstring W(const std::string& s) { return CStringUtils::StringToWString(s); }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class SecureDeletion : public ::testing::Test {
 protected:
  void SetUp() override { chmod(root.c_str(), 0755); }

  TempFolder folder;
  std::string root = folder.path();
};

TEST_F(SecureDeletion, OnePassWritesWholeBlocksThenTheRestFromTheBufferStart) {
  const std::string path = root + "/f";
  WriteFile(path, std::string(1000, 'z'));
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const unsigned char pattern[] = {1, 2, 3};
  EXPECT_EQ(0, CFileUtils::WriteOnePassToFile(fd, 512, pattern, 3, false));
  // A second pass starts at offset 0 again.
  EXPECT_EQ(0, CFileUtils::WriteOnePassToFile(fd, 512, pattern, 3, false));
  // Bad buffer size or a missing pattern: an error, nothing written.
  EXPECT_EQ(-1, CFileUtils::WriteOnePassToFile(fd, 0, pattern, 3, false));
  EXPECT_EQ(-1, CFileUtils::WriteOnePassToFile(fd, 512, nullptr, 0, false));
  close(fd);

  // 512 bytes, then 488 bytes taken again from the start of the buffer.
  std::string expected;
  for (int i = 0; i < 512; ++i) expected += static_cast<char>(pattern[i % 3]);
  for (int i = 0; i < 488; ++i) expected += static_cast<char>(pattern[i % 3]);
  EXPECT_EQ(expected, ReadFile(path));
}

TEST(SecureDeletionBuffers, PatternRepeatsAndRandomFillsEveryByte) {
  const unsigned char pattern[] = {0x6D, 0xB6, 0xDB};
  std::vector<char> buffer(512, 0);
  CFileUtils::PreparePatternBuffer(buffer.data(), 512, pattern, 3);
  EXPECT_EQ(0x6D, static_cast<unsigned char>(buffer[0]));
  EXPECT_EQ(0x6D, static_cast<unsigned char>(buffer[510]));
  EXPECT_EQ(0xB6, static_cast<unsigned char>(buffer[511]));

  // The generator is seeded from the clock in whole seconds: two fills within one second agree.
  // Fills that straddle a second (a loaded machine may hold the test for seconds between them)
  // say nothing, and are made again until a pair falls within one second; a bounded count of
  // tries, each of which only a pause of the whole process at a second's turn spoils.
  std::vector<char> a(4096), b(4096);
  bool withinOneSecond = false;
  for (int attempt = 0; attempt < 1000 && !withinOneSecond; ++attempt) {
    const time_t before = time(nullptr);
    CFileUtils::PrepareRandomBuffer(a.data(), 4096);
    CFileUtils::PrepareRandomBuffer(b.data(), 4096);
    withinOneSecond = time(nullptr) == before;
  }
  ASSERT_TRUE(withinOneSecond);
  EXPECT_EQ(a, b);
  EXPECT_NE(std::vector<char>(4096, 0), a);
}

// The file's content is watched through a descriptor held open on it before the deletion: the
// same file, so it shows the overwritten bytes after the name is gone.
TEST_F(SecureDeletion, ModesOverwriteOrNotAndRemoveThePath) {
  struct Case { int mode; bool overwritten; };
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {9, false}};
  const std::string original(1000, 'A');
  for (const Case& c : cases) {
    const std::string path = root + "/victim";
    WriteFile(path, original);
    const int witness = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(witness, 0);
    EXPECT_EQ(0, CFileUtils::SecureDelete(W(path), c.mode)) << "mode " << c.mode;
    EXPECT_FALSE(Exists(path)) << "mode " << c.mode;
    std::string after(2000, '\0');
    const ssize_t got = pread(witness, &after[0], after.size(), 0);
    close(witness);
    ASSERT_GE(got, 0);
    after.resize(static_cast<size_t>(got));
    EXPECT_EQ(original.size(), after.size()) << "mode " << c.mode;
    EXPECT_EQ(c.overwritten, after != original) << "mode " << c.mode;
  }
}

// A user links a file of root's (or another user's) into a folder root deletes securely: the
// name is removed, and the file under its other name keeps its bytes, whichever deletion meets
// it.
TEST_F(SecureDeletion, AFileWithASecondNameIsOnlyUnlinked) {
  const std::string original(1000, 'K');
  const std::string kept = root + "/kept";
  struct Case { const char* what; std::function<int32_t(const std::string&)> remove; };
  const Case cases[] = {
      {"SecureDelete", [](const std::string& p) { return CFileUtils::SecureDelete(W(p), 1); }},
      {"SecureTreeDelete", [](const std::string& p) {
         std::wstring tree = W(p.substr(0, p.rfind('/')));
         return CFileUtils::SecureTreeDelete(tree, 3, false, 0);
       }},
  };
  for (const Case& c : cases) {
    WriteFile(kept, original);
    const std::string planted = root + "/tree/planted";
    testsupport::MakeDirs(root + "/tree");
    ASSERT_EQ(0, link(kept.c_str(), planted.c_str()));
    EXPECT_EQ(0, c.remove(planted)) << c.what;
    EXPECT_FALSE(Exists(planted)) << c.what;
    EXPECT_EQ(original, ReadFile(kept)) << c.what;
  }
}

TEST_F(SecureDeletion, MissingAndEmptyFilesSucceed) {
  for (int mode : {0, 1, 2, 3, 9}) {
    EXPECT_EQ(0, CFileUtils::SecureDelete(W(root + "/missing"), mode)) << "mode " << mode;
  }
  WriteFile(root + "/empty", "");
  EXPECT_EQ(0, CFileUtils::SecureDelete(W(root + "/empty"), 1));
  EXPECT_FALSE(Exists(root + "/empty"));
}

TEST_F(SecureDeletion, NamedLinkIsRemovedItselfAndItsTargetUntouched) {
  for (int mode : {1, 2, 3, 9}) {
    WriteFile(root + "/target", std::string(700, 'T'));
    ASSERT_EQ(0, symlink("target", (root + "/link").c_str()));
    EXPECT_EQ(0, CFileUtils::SecureDelete(W(root + "/link"), mode)) << "mode " << mode;
    EXPECT_FALSE(Exists(root + "/link")) << "mode " << mode;
    EXPECT_EQ(std::string(700, 'T'), ReadFile(root + "/target")) << "mode " << mode;
  }
}

TEST_F(SecureDeletion, DevicesAreRefusedAndKept) {
  const std::string device = root + "/null";
  ASSERT_EQ(0, mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)));
  for (int mode : {1, 3, 9}) {
    EXPECT_EQ(-1, CFileUtils::SecureDelete(W(device), mode)) << "mode " << mode;
    EXPECT_TRUE(Exists(device)) << "mode " << mode;
  }
}

TEST_F(SecureDeletion, AFailedRemovalIsReported) {
  // nobody may write the file but not remove it from root's folder.
  for (int mode : {1, 2, 3}) {
    const std::string path = root + "/kept";
    WriteFile(path, std::string(100, 'k'), 0666);
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
      EXPECT_EQ(-32, CFileUtils::SecureDelete(W(path), mode)) << "mode " << mode;
    }));
    EXPECT_TRUE(Exists(path));
    EXPECT_NE(std::string(100, 'k'), ReadFile(path)) << "mode " << mode;
  }
}

TEST_F(SecureDeletion, GutmannPassesOnItsPassesFailures) {
  WriteFile(root + "/f", std::string(100, 'g'));
  const int fd = open((root + "/f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(-1, CFileUtils::GutmannMethod(fd, 512));
  close(fd);
  EXPECT_EQ(std::string(100, 'g'), ReadFile(root + "/f"));
}

TEST_F(SecureDeletion, PipeDoesNotBlockTheCall) {
  ASSERT_EQ(0, mkfifo((root + "/pipe").c_str(), 0666));
  EXPECT_EQ(-1, CFileUtils::SecureDelete(W(root + "/pipe"), 1));
}

TEST_F(SecureDeletion, WriteProtectedFileIsKeptUnlessModeZero) {
  WriteFile(root + "/ro", "secret", 0444);
  ASSERT_EQ(0, chown(root.c_str(), 65534, 65534));
  const std::wstring path = W(root + "/ro");
  EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
    EXPECT_EQ(-32, CFileUtils::SecureDelete(path, 1));
    EXPECT_EQ("secret", ReadFile(CStringUtils::WStringToString(path)));
    EXPECT_EQ(0, CFileUtils::SecureDelete(path, 0));
    EXPECT_FALSE(Exists(CStringUtils::WStringToString(path)));
  }));
}

// A tree with files at several depths, a link to a file outside, a link to a folder outside
// and a pipe.
class TreeDeletion : public SecureDeletion {
 protected:
  void MakeTree() {
    top = root + "/top";
    outside = root + "/outside";
    WriteFile(outside + "/keep.txt", "outside file");
    WriteFile(outside + "/dir/inner.txt", "outside folder");
    WriteFile(top + "/f1", std::string(600, '1'));
    WriteFile(top + "/d/f2", "two");
    WriteFile(top + "/d/e/f3", "three");
    testsupport::MakeDirs(top + "/d/empty");
    ASSERT_EQ(0, symlink((outside + "/keep.txt").c_str(), (top + "/d/filelink").c_str()));
    ASSERT_EQ(0, symlink((outside + "/dir").c_str(), (top + "/dirlink").c_str()));
    ASSERT_EQ(0, mkfifo((top + "/d/pipe").c_str(), 0600));
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ("outside file", ReadFile(outside + "/keep.txt"));
    EXPECT_EQ("outside folder", ReadFile(outside + "/dir/inner.txt"));
  }

  std::string top, outside;
};

TEST_F(TreeDeletion, EmptiesTheTreeAndNeverReachesThroughLinks) {
  struct Case { int mode; bool followLinks; int mask; };
  const Case cases[] = {{1, false, 34}, {1, true, 34}, {0, true, 0}, {3, false, 0}, {9, true, 98}};
  for (const Case& c : cases) {
    MakeTree();
    std::wstring path = W(top + "/");
    EXPECT_EQ(0, CFileUtils::SecureTreeDelete(path, c.mode, c.followLinks, c.mask))
        << "mode " << c.mode << " mask " << c.mask;
    EXPECT_EQ(W(top), path);  // the trailing "/" is gone from the caller's string
    EXPECT_TRUE(Exists(top));
    EXPECT_TRUE(std::filesystem::is_empty(top)) << "mode " << c.mode << " mask " << c.mask;
    ExpectOutsideUntouched();
  }
}

TEST_F(TreeDeletion, FilesOutsideTheMaskStayAndAreReported) {
  MakeTree();
  std::wstring path = W(top);
  // Only pipes are taken: the regular files stay, so their folders cannot be removed.
  EXPECT_EQ(-1, CFileUtils::SecureTreeDelete(path, 1, false, 2));
  EXPECT_FALSE(Exists(top + "/d/pipe"));
  EXPECT_FALSE(Exists(top + "/dirlink"));
  EXPECT_FALSE(Exists(top + "/d/empty"));
  EXPECT_EQ("three", ReadFile(top + "/d/e/f3"));
  ExpectOutsideUntouched();
}

TEST_F(TreeDeletion, MissingOrUnreadableTreeChangesNothing) {
  std::wstring missing = W(root + "/missing");
  EXPECT_EQ(0, CFileUtils::SecureTreeDelete(missing, 1, false, 32));

  MakeTree();
  ASSERT_EQ(0, chmod((top + "/d").c_str(), 0));
  std::wstring path = W(top);
  EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
    std::wstring p = path;
    EXPECT_EQ(-32, CFileUtils::SecureTreeDelete(p, 1, false, 32));
  }));
  chmod((top + "/d").c_str(), 0755);
  EXPECT_EQ(std::string(600, '1'), ReadFile(top + "/f1"));
  EXPECT_TRUE(Exists(top + "/dirlink"));
}

TEST_F(TreeDeletion, AFailureIsNotHiddenByLaterSuccesses) {
  // nobody owns the tree but not the file in it: the file cannot be opened for writing, while
  // the link after it is removed and there is no folder left to fail.
  top = root + "/top";
  WriteFile(top + "/readonly", "keep me", 0644);
  ASSERT_EQ(0, symlink("readonly", (top + "/link").c_str()));
  ASSERT_EQ(0, chown(top.c_str(), 65534, 65534));
  const std::wstring path = W(top);
  EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
    std::wstring p = path;
    EXPECT_EQ(-1, CFileUtils::SecureTreeDelete(p, 1, false, 32));
  }));
  EXPECT_EQ("keep me", ReadFile(top + "/readonly"));
  EXPECT_FALSE(Exists(top + "/link"));
}

TEST(TreeDeletionRoot, RootIsRefusedHoweverWritten) {
  // In the sandbox, with the kernel file systems detached, so that nothing real is at stake
  // even if the refusal failed.
  EXPECT_TRUE(testsupport::RunInSandbox([] {
    for (const char* fs : {"/proc", "/sys", "/dev"}) umount2(fs, MNT_DETACH);
    testsupport::MakeDirs("/tmp/x");
    ASSERT_EQ(0, symlink("/", "/tmp/rootlink"));
    for (const wchar_t* p : {L"/", L"//", L"/tmp/..", L"/tmp/x/../..", L"/tmp/rootlink"}) {
      std::wstring path = p;
      EXPECT_EQ(-1, CFileUtils::SecureTreeDelete(path, 0, false, 256)) << path.size();
    }
    EXPECT_TRUE(Exists("/tmp/x"));
    EXPECT_TRUE(Exists("/tmp/rootlink"));
  }));
}

// The walk's hook swaps one folder of the tree for a link to a folder outside, after the tree
// was read and just before the walk enters that folder.
std::string gSwapFolder, gSwapTarget;
void SwapFolderForLink(const std::string& folder) {
  if (folder != gSwapFolder) return;
  ASSERT_EQ(0, rename(folder.c_str(), (folder + ".moved").c_str()));
  ASSERT_EQ(0, symlink(gSwapTarget.c_str(), folder.c_str()));
}

class SwappedFolder : public TreeDeletion {
 protected:
  void SetUp() override {
    TreeDeletion::SetUp();
    MakeTree();
    gSwapFolder = top + "/d";
    gSwapTarget = outside;
    CFileUtils::SetBeforeDescentHook(SwapFolderForLink);
  }
  void TearDown() override { CFileUtils::SetBeforeDescentHook(nullptr); }
};

TEST_F(SwappedFolder, TreeDeletionNeverEntersTheLink) {
  for (int mode : {0, 1}) {
    std::wstring path = W(top);
    EXPECT_GT(0, CFileUtils::SecureTreeDelete(path, mode, false, 0)) << "mode " << mode;
    ExpectOutsideUntouched();
    EXPECT_TRUE(Exists(outside + "/dir"));
    // The link stays (it was no entry of the tree that was read), and nothing else is left.
    EXPECT_TRUE(Exists(top + "/d"));
    EXPECT_FALSE(Exists(top + "/f1"));
    unlink((top + "/d").c_str());
    std::filesystem::remove_all(top + "/d.moved");
    MakeTree();
  }
}

TEST_F(SwappedFolder, FolderRemovalNeverEntersTheLink) {
  EXPECT_EQ(-1, CFileUtils::DeleteFolder(W(top)));
  ExpectOutsideUntouched();
  EXPECT_TRUE(Exists(outside + "/dir"));
}

TEST_F(TreeDeletion, ALinkGivenAsTheTreeIsRemovedItself) {
  MakeTree();
  const std::string link = root + "/toplink";
  ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
  std::wstring path = W(link);
  EXPECT_EQ(0, CFileUtils::SecureTreeDelete(path, 1, true, 0));
  EXPECT_FALSE(Exists(link));
  ExpectOutsideUntouched();

  ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
  EXPECT_EQ(0, CFileUtils::DeleteFolder(W(link)));
  EXPECT_FALSE(Exists(link));
  ExpectOutsideUntouched();
}

TEST_F(SecureDeletion, DeleteFolderRemovesTheTreeButNotWhatLinksPointTo) {
  EXPECT_EQ(-3, CFileUtils::DeleteFolder(W(root + "/missing")));

  WriteFile(root + "/other/kept.txt", "kept");
  WriteFile(root + "/gone/a/b.txt", "b");
  ASSERT_EQ(0, symlink((root + "/other").c_str(), (root + "/gone/a/link").c_str()));
  EXPECT_EQ(0, CFileUtils::DeleteFolder(W(root + "/gone")));
  EXPECT_FALSE(Exists(root + "/gone"));
  EXPECT_EQ("kept", ReadFile(root + "/other/kept.txt"));
}

TEST_F(SecureDeletion, DeleteFolderStopsAtANameItCannotRepresent) {
  setlocale(LC_ALL, "C");
  testsupport::MakeDirs(root + "/gone/bad\xff");
  EXPECT_EQ(-1, CFileUtils::DeleteFolder(W(root + "/gone")));
  EXPECT_TRUE(Exists(root + "/gone/bad\xff"));
}

// A path with no UTF-8 form narrows leniently to the empty path, whose "no such file" was taken
// for the file being gone: every removal now fails on it, and the file beside it stays.
TEST_F(SecureDeletion, APathWithNoUtf8FormIsNoMissingFile) {
  WriteFile(root + "/kept", "kept");
  std::wstring bad = W(root + "/kept");
  bad += static_cast<wchar_t>(0xD800);  // half a surrogate pair
  const struct {
    const char* what;
    int32_t result;
    int32_t (*remove)(const std::wstring& path);
  } cases[] = {
      {"DeleteFile", -3, [](const std::wstring& p) { return CFileUtils::DeleteFile(p); }},
      {"SecureDelete, overwriting", -3, [](const std::wstring& p) { return CFileUtils::SecureDelete(p, 1); }},
      {"SecureDelete, mode 0", -3, [](const std::wstring& p) { return CFileUtils::SecureDelete(p, 0); }},
      {"SecureTreeDelete", -1,
       [](const std::wstring& p) {
         std::wstring tree = p;
         return CFileUtils::SecureTreeDelete(tree, 1, false, 0);
       }},
      {"DeleteFolder", -1, [](const std::wstring& p) { return CFileUtils::DeleteFolder(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, c.remove(bad));
    EXPECT_EQ("kept", ReadFile(root + "/kept"));
  }
}

TEST_F(SecureDeletion, SingleRemovals) {
  testsupport::MakeDirs(root + "/full/sub");
  testsupport::MakeDirs(root + "/empty");
  ASSERT_EQ(0, symlink("full", (root + "/link").c_str()));
  EXPECT_EQ(0, CFileUtils::POSIX_DeleteLink(W(root + "/link")));
  EXPECT_TRUE(Exists(root + "/full/sub"));
  EXPECT_EQ(-6, CFileUtils::POSIX_DeleteLink(W(root + "/link")));
  EXPECT_EQ(-1, CFileUtils::POSIX_DeleteDirectory(W(root + "/full")));
  EXPECT_EQ(0, CFileUtils::POSIX_DeleteDirectory(W(root + "/empty")));
  EXPECT_EQ(-6, CFileUtils::POSIX_DeleteDirectory(W(root + "/empty")));
}

}  // namespace

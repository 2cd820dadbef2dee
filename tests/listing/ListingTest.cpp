// Directory listings: bare names, entry records, the extractors and the recursive listings.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "Property.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

namespace {

std::wstring W(const std::string& s) { return CStringUtils::StringToWString(s); }

// The wide strings of a path list.
std::vector<std::wstring> Items(const typeProperty& list) {
  std::vector<std::wstring> out;
  int size = 0;
  list.getVecSize(size);
  for (int i = 0; i < size; ++i) {
    std::wstring s;
    EXPECT_EQ(0, list.getVecVal(i, s));
    out.push_back(s);
  }
  return out;
}

// Full paths of a folder's entries in the order the system returns them.
std::vector<std::wstring> SystemOrder(const std::string& folder) {
  std::vector<std::wstring> out;
  for (const std::string& name : testsupport::ListingOrder(folder))
    out.push_back(W(folder + "/" + name));
  return out;
}

void Append(std::vector<std::wstring>& to, const std::vector<std::wstring>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void Touch(const std::string& path) { testsupport::WriteFile(path, "x"); }

class Listing : public ::testing::Test {
 protected:
  void SetUp() override { chmod(root.c_str(), 0755); }

  // a{a1,a2}, b{b1}
  void MakeTwoLevelTree() {
    for (const char* d : {"/a/a1", "/a/a2", "/b/b1"}) testsupport::MakeDirs(root + d);
  }

  testsupport::TempFolder folder;
  std::string root = folder.path();
};

TEST_F(Listing, EmptyFolderGivesNothingAndSuccessEverywhere) {
  std::vector<std::wstring> names;
  typeProperty contents, dirs, files, picked;
  std::wstring path = W(root);
  EXPECT_EQ(0, CFileUtils::GetDirectoryList(path, names));
  EXPECT_EQ(0, CFileUtils::POSIX_RetrieveDirectoryContents(path, contents));
  EXPECT_EQ(0, CFileUtils::POSIX_ExtractDirectoriesFromDirContents(contents, picked));
  EXPECT_EQ(0, CFileUtils::POSIX_ListDirectoriesInDirectory(path, dirs, true, -1, 0));
  EXPECT_EQ(0, CFileUtils::POSIX_ListFilesInDirectory(path, files, true, 0, -1, 0));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(Items(contents).empty());
  EXPECT_TRUE(Items(dirs).empty());
  EXPECT_TRUE(Items(files).empty());
}

TEST_F(Listing, OpenFailuresGiveTheirCodes) {
  Touch(root + "/file");
  std::vector<std::wstring> names;
  typeProperty contents, paths;
  EXPECT_EQ(-1, CFileUtils::GetDirectoryList(W(root + "/file"), names));
  EXPECT_EQ(-3, CFileUtils::GetDirectoryList(W(root + "/missing"), names));
  EXPECT_EQ(-6, CFileUtils::POSIX_RetrieveDirectoryContents(W(root + "/file"), contents));
  EXPECT_EQ(-6, CFileUtils::POSIX_RetrieveDirectoryContents(W(root + "/missing"), contents));
  EXPECT_EQ(-6, CFileUtils::POSIX_ListFilesInDirectory(W(root + "/missing"), paths, false, 0,
                                                       -1, 0));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(0, contents.getType());
}

TEST_F(Listing, BareNamesAreAppendedWithoutDots) {
  Touch(root + "/one");
  testsupport::MakeDirs(root + "/two");
  std::vector<std::wstring> names = {L"kept"};
  ASSERT_EQ(0, CFileUtils::GetDirectoryList(W(root), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::wstring>{L"kept", L"one", L"two"}), names);
}

TEST_F(Listing, RecordsCarryPathAsGivenAndEntryType) {
  testsupport::MakeDirs(root + "/dir");
  Touch(root + "/file");
  ASSERT_EQ(0, symlink("file", (root + "/link").c_str()));
  ASSERT_EQ(0, mkfifo((root + "/fifo").c_str(), 0600));

  // The folder path is used exactly as passed in: a trailing "/" gives a doubled one.
  typeProperty contents;
  ASSERT_EQ(0, CFileUtils::POSIX_RetrieveDirectoryContents(W(root + "/"), contents));
  int size = 0;
  ASSERT_EQ(0, contents.getVecSize(size));
  ASSERT_EQ(4, size);
  std::vector<std::pair<std::wstring, int>> got;
  for (int i = 0; i < size; ++i) {
    typeProperty record;
    ASSERT_EQ(0, contents.getVecVal(i, record));
    std::wstring name;
    int type = 0;
    ASSERT_EQ(0, record.getMapVal(std::wstring(L"name"), name));
    ASSERT_EQ(0, record.getMapVal(std::wstring(L"type"), type));
    got.emplace_back(name, type);
  }
  std::sort(got.begin(), got.end());
  const std::wstring base = W(root + "//");
  EXPECT_EQ((std::vector<std::pair<std::wstring, int>>{
                {base + L"dir", 8}, {base + L"fifo", 2}, {base + L"file", 32}, {base + L"link", 64}}),
            got);
}

TEST_F(Listing, ExtractorsSelectByTypeMask) {
  testsupport::MakeDirs(root + "/dir");
  Touch(root + "/file");
  ASSERT_EQ(0, symlink("file", (root + "/link").c_str()));
  ASSERT_EQ(0, symlink("dir", (root + "/dirlink").c_str()));
  ASSERT_EQ(0, symlink("nowhere", (root + "/dangling").c_str()));
  typeProperty contents;
  ASSERT_EQ(0, CFileUtils::POSIX_RetrieveDirectoryContents(W(root), contents));

  auto sorted = [](const typeProperty& list) {
    std::vector<std::wstring> v = Items(list);
    std::sort(v.begin(), v.end());
    return v;
  };
  auto p = [&](const char* name) { return W(root + "/" + name); };

  struct Case { int mask; std::vector<std::wstring> expected; };
  const Case cases[] = {
      {32, {p("file")}},
      {96, {p("dangling"), p("dirlink"), p("file"), p("link")}},
      {0, {p("dangling"), p("dir"), p("dirlink"), p("file"), p("link")}},
      {8, {p("dir")}},
  };
  for (const Case& c : cases) {
    typeProperty out;
    EXPECT_EQ(0, CFileUtils::POSIX_ExtractFilesFromDirContents(contents, out, c.mask));
    EXPECT_EQ(c.expected, sorted(out)) << "mask " << c.mask;
  }

  // A link counts as a folder only when its target opens as one.
  typeProperty dirs, nonSym;
  EXPECT_EQ(0, CFileUtils::POSIX_ExtractDirectoriesFromDirContents(contents, dirs));
  EXPECT_EQ(0, CFileUtils::POSIX_ExtractNonSymDirectoriesFromDirContents(contents, nonSym));
  EXPECT_EQ((std::vector<std::wstring>{p("dir"), p("dirlink")}), sorted(dirs));
  EXPECT_EQ((std::vector<std::wstring>{p("dir")}), sorted(nonSym));
}

TEST_F(Listing, ExtractorsPassOnMalformedContents) {
  typeProperty paths;
  EXPECT_EQ(-4, CFileUtils::POSIX_ExtractFilesFromDirContents(typeProperty(7), paths, 0));

  typeProperty noType;
  typeProperty record;
  record.addMapVal(std::wstring(L"name"), std::wstring(L"/x"));
  noType.addVecVal(record);
  EXPECT_EQ(-6, CFileUtils::POSIX_ExtractNonSymDirectoriesFromDirContents(noType, paths));

  typeProperty noName;
  typeProperty folder;
  folder.addMapVal(std::wstring(L"type"), 8);
  noName.addVecVal(folder);
  EXPECT_EQ(-6, CFileUtils::POSIX_ExtractDirectoriesFromDirContents(noName, paths));
  EXPECT_TRUE(Items(paths).empty());
}

TEST_F(Listing, FoldersComeBeforeTheirDescendants) {
  MakeTwoLevelTree();
  testsupport::MakeDirs(root + "/a/a1/deep");
  Touch(root + "/a/file");

  // Level by level: the folder's own subfolders, then each one's subfolders in that order.
  const std::vector<std::wstring> top = SystemOrder(root);
  std::vector<std::wstring> expected = top;
  for (const std::wstring& t : top) Append(expected, SystemOrder(CStringUtils::WStringToString(t)));
  expected.erase(std::remove(expected.begin(), expected.end(), W(root + "/a/file")),
                 expected.end());
  std::vector<std::wstring> deep = expected;
  deep.push_back(W(root + "/a/a1/deep"));

  struct Case { int maxDepth; std::vector<std::wstring> expected; };
  const Case cases[] = {{0, top}, {1, expected}, {-1, deep}};
  for (const Case& c : cases) {
    typeProperty paths;
    EXPECT_EQ(0, CFileUtils::POSIX_ListDirectoriesInDirectory(W(root), paths, false, c.maxDepth, 0));
    EXPECT_EQ(c.expected, Items(paths)) << "maxDepth " << c.maxDepth;
  }
}

TEST_F(Listing, FilesOfAFolderComeBeforeThoseOfItsSubfolders) {
  MakeTwoLevelTree();
  Touch(root + "/top.txt");
  Touch(root + "/a/a1/in-a1.txt");
  Touch(root + "/b/in-b.txt");

  typeProperty files;
  ASSERT_EQ(0, CFileUtils::POSIX_ListFilesInDirectory(W(root), files, false, 32, -1, 0));
  std::vector<std::wstring> got = Items(files);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(W(root + "/top.txt"), got[0]);
  std::sort(got.begin() + 1, got.end());
  EXPECT_EQ(W(root + "/a/a1/in-a1.txt"), got[1]);
  EXPECT_EQ(W(root + "/b/in-b.txt"), got[2]);

  // A mask holding 8 lists the folders themselves as entries too; depth 0 stays in the folder.
  typeProperty shallow;
  ASSERT_EQ(0, CFileUtils::POSIX_ListFilesInDirectory(W(root), shallow, false, 8 | 32, 0, 0));
  std::vector<std::wstring> names = Items(shallow);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::wstring>{W(root + "/a"), W(root + "/b"), W(root + "/top.txt")}),
            names);
}

TEST_F(Listing, LinksToFoldersAreWalkedOnlyWhenFollowed) {
  testsupport::MakeDirs(root + "/tree");
  testsupport::MakeDirs(root + "/elsewhere/inner");
  ASSERT_EQ(0, symlink((root + "/elsewhere").c_str(), (root + "/tree/link").c_str()));
  ASSERT_EQ(0, symlink((root + "/gone").c_str(), (root + "/tree/dangling").c_str()));

  typeProperty without, with;
  ASSERT_EQ(0, CFileUtils::POSIX_ListDirectoriesInDirectory(W(root + "/tree"), without, false, -1, 0));
  ASSERT_EQ(0, CFileUtils::POSIX_ListDirectoriesInDirectory(W(root + "/tree"), with, true, -1, 0));
  EXPECT_TRUE(Items(without).empty());
  EXPECT_EQ((std::vector<std::wstring>{W(root + "/tree/link"), W(root + "/tree/link/inner")}),
            Items(with));
}

TEST_F(Listing, LinkCyclesAreCut) {
  // tree/sub/up points back at tree, tree/sub/again at sub: without a cut the walk never ends.
  testsupport::MakeDirs(root + "/tree/sub");
  Touch(root + "/tree/sub/file");
  ASSERT_EQ(0, symlink("..", (root + "/tree/sub/up").c_str()));
  ASSERT_EQ(0, symlink(".", (root + "/tree/sub/again").c_str()));

  typeProperty dirs, files;
  EXPECT_EQ(0, CFileUtils::POSIX_ListDirectoriesInDirectory(W(root + "/tree"), dirs, true, -1, 0));
  EXPECT_EQ(0, CFileUtils::POSIX_ListFilesInDirectory(W(root + "/tree"), files, true, 32, -1, 0));
  std::vector<std::wstring> got = Items(dirs);
  std::sort(got.begin(), got.end());
  const std::wstring sub = W(root + "/tree/sub");
  EXPECT_EQ((std::vector<std::wstring>{sub, sub + L"/again", sub + L"/up"}), got);
  EXPECT_EQ((std::vector<std::wstring>{sub + L"/file"}), Items(files));
}

TEST_F(Listing, NamesWithoutAWideFormAreLeftOut) {
  setlocale(LC_ALL, "C");
  Touch(root + "/plain");
  Touch(root + "/bad\xff");
  std::vector<std::wstring> names;
  typeProperty contents;
  EXPECT_EQ(0, CFileUtils::GetDirectoryList(W(root), names));
  EXPECT_EQ(0, CFileUtils::POSIX_RetrieveDirectoryContents(W(root), contents));
  EXPECT_EQ((std::vector<std::wstring>{L"plain"}), names);
  int size = 0;
  contents.getVecSize(size);
  EXPECT_EQ(1, size);
}

TEST_F(Listing, AnUnreadableSubfolderIsReportedWhileTheRestIsListed) {
  for (const char* d : {"/tree/d0", "/tree/d1", "/tree/d2"}) Touch(root + d + "/c/f");
  // The subfolder the system lists first is locked, so good sub-listings follow its failure.
  const std::vector<std::wstring> order = SystemOrder(root + "/tree");
  ASSERT_EQ(3u, order.size());
  ASSERT_EQ(0, chmod(CStringUtils::WStringToString(order[0]).c_str(), 0));
  std::vector<std::wstring> expectedDirs = order, expectedFiles;
  for (size_t i = 1; i < order.size(); ++i) {
    expectedDirs.push_back(order[i] + L"/c");
    expectedFiles.push_back(order[i] + L"/c/f");
  }
  const std::wstring tree = W(root + "/tree");
  EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
    typeProperty dirs, files;
    std::vector<std::wstring> names;
    EXPECT_EQ(-32, CFileUtils::GetDirectoryList(order[0], names));
    EXPECT_EQ(-32, CFileUtils::POSIX_ListDirectoriesInDirectory(tree, dirs, false, -1, 0));
    EXPECT_EQ(-32, CFileUtils::POSIX_ListFilesInDirectory(tree, files, false, 32, -1, 0));
    EXPECT_EQ(expectedDirs, Items(dirs));
    EXPECT_EQ(expectedFiles, Items(files));
  }));
}

}  // namespace

namespace {

// The walk's hook swaps the folder gSwapped for a link to gSwapTarget after its parent was
// listed and just before the walk enters it.
std::string gSwapped, gSwapTarget;
void SwapForLink(const std::string& folder) {
  if (folder != gSwapped) return;
  ASSERT_EQ(0, rename(folder.c_str(), (folder + ".moved").c_str()));
  ASSERT_EQ(0, symlink(gSwapTarget.c_str(), folder.c_str()));
}

TEST_F(Listing, AFolderSwappedForALinkIsNotWalkedUnlessLinksAreFollowed) {
  testsupport::MakeDirs(root + "/tree/sub");
  Touch(root + "/tree/sub/own");
  Touch(root + "/outside/secret");
  gSwapped = root + "/tree/sub";
  gSwapTarget = root + "/outside";
  CFileUtils::SetBeforeDescentHook(SwapForLink);
  typeProperty files;
  // The folder is listed, but it is a link by the time the walk would enter it.
  EXPECT_EQ(-6, CFileUtils::POSIX_ListFilesInDirectory(W(root + "/tree"), files, false, 0, -1, 0));
  CFileUtils::SetBeforeDescentHook(nullptr);
  EXPECT_EQ((std::vector<std::wstring>{W(root + "/tree/sub")}), Items(files));
}

}  // namespace

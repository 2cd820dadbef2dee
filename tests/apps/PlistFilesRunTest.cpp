// The run's property-list reader against what another user can do to a file meanwhile, and
// against a rewrite of root's own file that leaves every time and size as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AppleUtils.h"
#include "PlistFilesRun.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

using testsupport::MakeAppBundle;
using testsupport::MakeDirs;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

namespace {

// About `size` bytes of XML whose dictionary of long strings is closed (a property list that
// parses, within the reader's bounds on values and text, CFBundleIdentifier `id` in it) or left
// open (one that does not).
std::string BigPropertyList(size_t size, const std::string& id, bool closed) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                     "\t<key>CFBundleIdentifier</key>\n\t<string>" + id + "</string>\n";
  const std::string value(4000, 'v');
  for (int i = 0; text.size() + value.size() + 128 < size; ++i)
    text += "\t<key>Key" + std::to_string(i) + "</key>\n\t<string>" + value + "</string>\n";
  if (closed) text += "</dict>\n</plist>\n";
  return text;
}

// What a child process that made the lookups of a run says of it.
struct RunCost {
  unsigned long long filesRead = 0;
  long peakKiB = 0;  // the child's peak resident memory
};

// Runs `body` in a child process of its own, which gives back how many files the readers parsed
// and its peak memory: each measured run starts from the same memory.
RunCost MeasureInChild(const std::function<void()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts = result.total_part_count();
    const unsigned long long before = CPlistFilesRun::FilesRead();
    body();
    bool failed = false;
    for (int i = parts; i < result.total_part_count(); ++i) failed = failed || result.GetTestPartResult(i).failed();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const RunCost cost{CPlistFilesRun::FilesRead() - before, usage.ru_maxrss};
    const bool sent = ::write(channel[1], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost);
    // An assertion that failed here is printed here; the exit status carries it to the parent.
    ::_exit(sent && !failed ? 0 : 1);
  }
  ::close(channel[1]);
  RunCost cost;
  const bool got = ::read(channel[0], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return cost;
}

// A process of uid `uid` that moves the change time of `file` without end, as its owner may:
// its mode 0640 and back to 0644, and a second name made and removed.
pid_t MoveChangeTimeForever(const std::string& file, uid_t uid) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
  const int descriptor = ::open(file.c_str(), O_RDONLY);
  if (descriptor < 0) ::_exit(1);
  const std::string second = file + ".link";
  for (;;) {
    ::fchmod(descriptor, 0640);
    ::fchmod(descriptor, 0644);
    ::link(file.c_str(), second.c_str());
    ::unlink(second.c_str());
  }
}

// Waits until the times of everything written so far lie more than the reader's grain in the
// past, so that a file of root's may be answered from memory.
void LetItSettle() {
  timespec start{};
  ::clock_gettime(CLOCK_REALTIME, &start);
  ASSERT_TRUE(testsupport::WaitUntil([&start] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec > start.tv_sec + CPlistFilesRun::kTimeGrain;
  }));
}

// Reads `path` in the run: its error and failure.
std::pair<int, std::string> ReadInRun(const std::string& path) {
  CPlistFilesRun::Read got = CPlistFilesRun::ReadAt(AT_FDCWD, path, LinkPolicy::NoFollow);
  CFRelease(got.list);
  return std::make_pair(got.error, got.failure);
}

struct timespec ChangeTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ctim;
}

bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

// As root with uid 1001's $HOME/Applications: 4 bundles whose Info.plist are hard links of one
// 4 MB file of that user's, a near-property-list or one that parses. However the owner moves the
// file's change time between lookups, the run reads and parses it once, and root's peak memory
// stays within a few MiB of the run with the time held still: what a user's file costs is bound by
// the file, not by the lookups or the owner's moves.
TEST(PlistFilesRun, AUsersFileIsReadOnceWhateverItsOwnerDoes) {
  const struct {
    const char* what;
    bool parses;
  } kinds[] = {{"a near-property-list", false}, {"a property list that parses", true}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    RunInSandbox([&kind] {
      ::umask(022);
      testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
      MakeDirs("/Users/someone/Applications");
      ::setenv("HOME", "/Users/someone", 1);
      const std::string plant = "/Users/someone/plant.plist";
      WriteFile(plant, BigPropertyList(4000000, "com.example.planted", kind.parses));
      for (int i = 0; i < 4; ++i) {
        const std::string contents = "/Users/someone/Applications/Tool" + std::to_string(i) + ".app/Contents";
        MakeDirs(contents);
        ASSERT_EQ(0, ::link(plant.c_str(), (contents + "/Info.plist").c_str()));
      }
      testsupport::ChownTree("/Users/someone", 1001);
      MakeAppBundle("/Applications/Real.app", "com.example.real", "1.0");

      const int kRounds = 12;
      // Each round waits for the owner to have moved the change time, when it does, and looks up
      // every bundle: the planted one by its identifier too.
      auto run = [&plant](bool moving) {
        CPlistFilesRun::BeginRun();
        struct timespec seen = ChangeTime(plant);
        for (int round = 0; round < kRounds; ++round) {
          if (moving) {
            ASSERT_TRUE(testsupport::WaitUntil([&] { return !Same(ChangeTime(plant), seen); }));
            seen = ChangeTime(plant);
          }
          std::wstring path;
          ASSERT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.real", path));
          CAppleUtils::LS_GetAppPathByAppId(L"com.example.planted", path);
          CAppleUtils::LS_GetAppPathByAppId(L"com.example.none", path);
        }
        CPlistFilesRun::EndRun();
      };
      const RunCost held = MeasureInChild([&] { run(false); });
      const pid_t mover = MoveChangeTimeForever(plant, 1001);
      ASSERT_GT(mover, 0);
      const RunCost moved = MeasureInChild([&] { run(true); });
      ::kill(mover, SIGKILL);
      ::waitpid(mover, nullptr, 0);

      EXPECT_EQ(2u, held.filesRead) << "the planted file and Real.app's, once each";
      EXPECT_EQ(held.filesRead, moved.filesRead) << "the owner's moves cost no read";
      EXPECT_LE(moved.peakKiB, held.peakKiB + 8 * 1024) << "held still: " << held.peakKiB << " KiB";
    });
  }
}

// A root-owned bundle's Info.plist rewritten in place many times in one run, each time with
// another version of the same length, on a file system whose clock is coarse (ramfs), so that a
// rewrite often leaves the size and every time as they were: every lookup answers the version
// written last. The rewrites go on until many of them changed nothing but the content.
TEST(PlistFilesRun, RootsRewrittenFileIsNeverAnsweredFromMemory) {
  RunInSandbox([] {
    const std::string bundle = "/Applications/Rewritten.app";
    MakeAppBundle(bundle, "com.example.rewritten", "1.00");
    const std::string contents = bundle + "/Contents";
    ASSERT_EQ(0, ::mount("ramfs", contents.c_str(), "ramfs", 0, nullptr));
    const std::string plist = contents + "/Info.plist";
    auto versionText = [](int i) {
      char text[8];
      std::snprintf(text, sizeof text, "1.%02d", i % 100);
      return std::string(text);
    };
    typeProperty row;
    row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), std::wstring(L"com.example.rewritten"));
    row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"CFBundleShortVersionString"));
    const typeProperty rows = testsupport::List({row});

    CPlistFilesRun::BeginRun();
    struct stat before {};
    int unchanged = 0;
    for (int i = 0; i < 5000 && unchanged < 40; ++i) {
      const std::string version = versionText(i);
      // Rewritten in place: one inode throughout.
      MakeAppBundle(bundle, "com.example.rewritten", version);
      struct stat after {};
      ASSERT_EQ(0, ::stat(plist.c_str(), &after));
      if (i > 0 && after.st_ino == before.st_ino && after.st_size == before.st_size &&
          Same(after.st_ctim, before.st_ctim) && Same(after.st_mtim, before.st_mtim))
        ++unchanged;
      before = after;
      typeProperty out;
      ASSERT_EQ(0, CAppleUtils::GetProductVersion(rows, out)) << version;
      std::wstring answered;
      out.getVecVal(0, answered);
      ASSERT_EQ(std::wstring(version.begin(), version.end()), answered) << "rewrite " << i << ", " << unchanged
                                                                       << " left the status as it was";
    }
    CPlistFilesRun::EndRun();
    ASSERT_EQ(0, ::umount(contents.c_str()));
  });
}

// The budget counts bytes as well as files: uid 1001's fifth 4 MB file would take it past
// 16 MiB parsed, so it and every later file of that user are passed over before a byte is read,
// with no failure of their own, and the user is given once to be named. Root's file is read
// whatever the user spent, and a file already read is still answered.
TEST(PlistFilesRun, AUsersBytesPastItsBudgetArePassedOver) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    const std::string near = BigPropertyList(4000000, "com.example.planted", false);
    for (int i = 0; i < 6; ++i) WriteFile("/Users/someone/p" + std::to_string(i) + ".plist", near);
    WriteFile("/Users/someone/small.plist", BigPropertyList(1000, "com.example.small", true));
    testsupport::ChownTree("/Users/someone", 1001);
    WriteFile("/Library/Preferences/root.plist", BigPropertyList(1000, "com.example.root", true));

    CPlistFilesRun::BeginRun();
    auto read = [](const std::string& path) {
      CPlistFilesRun::Read got = CPlistFilesRun::ReadAt(AT_FDCWD, path, LinkPolicy::NoFollow);
      CFRelease(got.list);
      return std::make_pair(got.error, got.failure);
    };
    const auto notAList = std::make_pair(0, std::string(CFileUtils::kNotAPropertyList));
    const auto over = std::make_pair(CPlistFilesRun::kOverBudget, std::string());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(notAList, read("/Users/someone/p" + std::to_string(i) + ".plist")) << i;
    EXPECT_EQ(over, read("/Users/someone/p4.plist"));
    EXPECT_EQ(over, read("/Users/someone/small.plist")) << "once over, every further file";
    EXPECT_EQ(notAList, read("/Users/someone/p0.plist")) << "one already read";
    EXPECT_EQ(std::make_pair(0, std::string()), read("/Library/Preferences/root.plist"));
    EXPECT_EQ(std::vector<std::string>{CPlistFilesRun::OverBudgetText(1001)}, CPlistFilesRun::BudgetsToName());
    EXPECT_EQ(over, read("/Users/someone/p5.plist"));
    EXPECT_TRUE(CPlistFilesRun::BudgetsToName().empty()) << "named once a run";
    CPlistFilesRun::EndRun();
  });
}

// A user's file that cannot be read as a property list (a FIFO, a link, one over the cap) costs
// the run's budget a file as one read would, once a run: past 1,000 such files every further one
// is passed over unnamed, a good list too, and the user is named once for the budget. Root's own
// FIFO in a folder of root's costs nothing.
TEST(PlistFilesRun, AUsersFileThatIsNoListCostsTheBudgetToo) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    const std::string big(CFileUtils::kMaxPropertyListSize + 1, '\n');
    const struct {
      const char* what;
      std::function<void(const std::string&)> plant;
      const char* failure;  // how the failure begins
    } kinds[] = {
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0644)); }, "is a FIFO"},
        {"a link", [](const std::string& at) { ASSERT_EQ(0, ::symlink("/etc/hostname", at.c_str())); }, "is a link"},
        {"over the cap", [&big](const std::string& at) { WriteFile(at, big); }, "is larger than"},
    };
    const auto path = [](int i) { return "/Users/someone/f" + std::to_string(i) + ".plist"; };
    MakeDirs("/Users/someone", 0755);
    for (unsigned i = 0; i < CPlistFilesRun::kBudgetFiles; ++i) kinds[i % 3].plant(path(static_cast<int>(i)));
    WriteFile("/Users/someone/good.plist", BigPropertyList(1000, "com.example.good", true));
    testsupport::ChownTree("/Users/someone", 1001);
    MakeDirs("/Library/Preferences", 0755);
    ASSERT_EQ(0, ::mkfifo("/Library/Preferences/root.plist", 0644));

    CPlistFilesRun::BeginRun();
    for (int i = 0; i < static_cast<int>(CPlistFilesRun::kBudgetFiles); ++i) {
      SCOPED_TRACE(std::string(kinds[i % 3].what) + " " + std::to_string(i));
      const auto got = ReadInRun(path(i));
      EXPECT_EQ(0u, got.second.find(kinds[i % 3].failure)) << got.second;
    }
    EXPECT_EQ(CPlistFilesRun::kBudgetFiles, CPlistFilesRun::BudgetSpent().files);
    EXPECT_EQ(0u, ReadInRun(path(0)).second.find("is a FIFO")) << "one met already costs no more";
    EXPECT_EQ(std::make_pair(CPlistFilesRun::kOverBudget, std::string()), ReadInRun("/Users/someone/good.plist"));
    EXPECT_EQ(0u, ReadInRun("/Library/Preferences/root.plist").second.find("is a FIFO"));
    EXPECT_EQ(std::vector<std::string>{CPlistFilesRun::OverBudgetText(1001)}, CPlistFilesRun::BudgetsToName());
    CPlistFilesRun::EndRun();
  });
}

// Who pays for a file root does not take is who can have put it there, never the owner it
// claims: 4 MB files that a user can make root read, whatever owner they give, cost one budget
// of that user, volume or everyone. Four fit in its 16 MiB, the fifth and every later one is
// passed over unread, and the budget is named once; root's own file at its own path is read.
TEST(PlistFilesRun, WhoCanPutAFileThereIsChargedWhateverOwnerItClaims) {
  const std::string volumeLine = "Property lists on the volume /Volumes/Disk passed over: over the budget";
  const struct {
    const char* what;
    // Makes the six files to read, each a 4 MB near-property-list of a text of its own.
    std::function<std::vector<std::string>()> plant;
    std::string line;  // the start of the budget's line
  } cases[] = {
      {"root's files on a volume the user attached",
       [] {
         std::vector<std::string> files;
         for (int i = 0; i < 6; ++i) files.push_back("/Volumes/Disk/Tool" + std::to_string(i) + ".plist");
         return files;
       },
       volumeLine},
      {"files of six uids on a volume the user attached",
       [] {
         std::vector<std::string> files;
         for (int i = 0; i < 6; ++i) {
           files.push_back("/Volumes/Disk/Tool" + std::to_string(i) + ".plist");
           WriteFile(files.back(), BigPropertyList(4000000, "com.example.planted" + std::to_string(i), false));
           EXPECT_EQ(0, ::chown(files.back().c_str(), 2000 + i, 2000 + i));
         }
         return files;
       },
       volumeLine},
      {"root's files given second names in the user's folder",
       [] {
         std::vector<std::string> files;
         for (int i = 0; i < 6; ++i) {
           const std::string own = "/Library/Plant/Tool" + std::to_string(i) + ".plist";
           files.push_back("/Users/someone/Tool" + std::to_string(i) + ".plist");
           EXPECT_EQ(0, ::link(own.c_str(), files.back().c_str()));
         }
         return files;
       },
       CPlistFilesRun::OverBudgetText(1001)},
      {"root's files given second names in a sticky folder anyone may write",
       [] {
         std::vector<std::string> files;
         for (int i = 0; i < 6; ++i) {
           const std::string own = "/Library/Plant/Tool" + std::to_string(i) + ".plist";
           files.push_back("/Users/Shared/Tool" + std::to_string(i) + ".plist");
           EXPECT_EQ(0, ::link(own.c_str(), files.back().c_str()));
         }
         return files;
       },
       "Property lists in folders anyone can write passed over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunInSandbox([&c] {
      ::umask(022);
      testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
      MakeDirs("/Users/someone");
      ASSERT_EQ(0, ::chown("/Users/someone", 1001, 1001));
      MakeDirs("/Users/Shared");
      ASSERT_EQ(0, ::chmod("/Users/Shared", 01777));
      MakeDirs("/Volumes/Disk");
      ASSERT_EQ(0, ::mount("tmpfs", "/Volumes/Disk", "tmpfs", MS_NOSUID | MS_NODEV, "size=64m"));
      MakeDirs("/Library/Plant");
      for (int i = 0; i < 6; ++i) {
        const std::string text = BigPropertyList(4000000, "com.example.planted" + std::to_string(i), false);
        WriteFile("/Library/Plant/Tool" + std::to_string(i) + ".plist", text);
        WriteFile("/Volumes/Disk/Tool" + std::to_string(i) + ".plist", text);
      }
      const std::vector<std::string> files = c.plant();

      CPlistFilesRun::BeginRun();
      const auto notAList = std::make_pair(0, std::string(CFileUtils::kNotAPropertyList));
      const auto over = std::make_pair(CPlistFilesRun::kOverBudget, std::string());
      const unsigned long long before = CPlistFilesRun::FilesRead();
      for (int i = 0; i < 4; ++i) EXPECT_EQ(notAList, ReadInRun(files[i])) << files[i];
      EXPECT_EQ(over, ReadInRun(files[4]));
      EXPECT_EQ(over, ReadInRun(files[5]));
      EXPECT_EQ(4u, CPlistFilesRun::FilesRead() - before);
      const std::vector<std::string> named = CPlistFilesRun::BudgetsToName();
      ASSERT_EQ(1u, named.size()) << testing::PrintToString(named);
      EXPECT_EQ(0u, named[0].find(c.line)) << named[0];
      EXPECT_EQ(notAList, ReadInRun("/Library/Plant/Tool5.plist")) << "root's own name of root's own file";
      EXPECT_TRUE(CPlistFilesRun::BudgetsToName().empty());
      CPlistFilesRun::EndRun();
      ASSERT_EQ(0, ::umount("/Volumes/Disk"));
    });
  }
}

// Whatever the number of volumes and folders a user can write, the files root does not take
// share one budget a run: two 4 MB files on each of two volumes the user attached fill its
// 16 MiB, and the user's own file in its home, and a third volume's, are passed over unread;
// each who put a file passed over is named once. The budget counts the values a list makes as
// well: lists of 30,000 `<true/>` each, 180 KB, fill its values long before its bytes, and the
// next is passed over before the parser builds one of them.
TEST(PlistFilesRun, EveryVolumeAndUserShareOneBudgetOfBytesAndValues) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    const char* volumes[] = {"/Volumes/A", "/Volumes/B", "/Volumes/C"};
    for (const char* volume : volumes) {
      MakeDirs(volume);
      ASSERT_EQ(0, ::mount("tmpfs", volume, "tmpfs", MS_NOSUID | MS_NODEV, "size=32m"));
    }
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 2; ++i)
        WriteFile(std::string(volumes[v]) + "/p" + std::to_string(i) + ".plist",
                  BigPropertyList(4000000, "com.example.v" + std::to_string(v) + std::to_string(i), false));
    WriteFile("/Users/someone/small.plist", BigPropertyList(1000, "com.example.small", true));
    testsupport::ChownTree("/Users/someone", 1001);

    CPlistFilesRun::BeginRun();
    const auto notAList = std::make_pair(0, std::string(CFileUtils::kNotAPropertyList));
    const auto over = std::make_pair(CPlistFilesRun::kOverBudget, std::string());
    const unsigned long long before = CPlistFilesRun::FilesRead();
    for (int v = 0; v < 2; ++v)
      for (int i = 0; i < 2; ++i)
        EXPECT_EQ(notAList, ReadInRun(std::string(volumes[v]) + "/p" + std::to_string(i) + ".plist"));
    EXPECT_EQ(over, ReadInRun("/Volumes/C/p0.plist")) << "a third volume buys no budget of its own";
    EXPECT_EQ(over, ReadInRun("/Users/someone/small.plist")) << "nor does a user";
    EXPECT_EQ(4u, CPlistFilesRun::FilesRead() - before);
    EXPECT_LE(CPlistFilesRun::BudgetSpent().bytes, CPlistFilesRun::kBudgetBytes);
    std::vector<std::string> named = CPlistFilesRun::BudgetsToName();
    std::sort(named.begin(), named.end());
    EXPECT_EQ((std::vector<std::string>{CPlistFilesRun::OverBudgetText(1001),
                                        "Property lists on the volume /Volumes/C passed over: over the budget of a run "
                                        "(1000 files, 16 MiB, 250000 values parsed) that every user, group and volume "
                                        "root does not trust shares"}),
              named);
    CPlistFilesRun::EndRun();

    std::string dense = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (int i = 0; i < 30000; ++i) dense += "<true/>";
    dense += "</array>\n</plist>\n";
    const int kLists = 12;
    for (int i = 0; i < kLists; ++i) WriteFile("/Volumes/C/dense" + std::to_string(i) + ".plist", dense);
    CPlistFilesRun::BeginRun();
    const unsigned long long parsedBefore = CPlistFilesRun::FilesRead();
    int parsed = 0;
    for (int i = 0; i < kLists; ++i) {
      const auto read = ReadInRun("/Volumes/C/dense" + std::to_string(i) + ".plist");
      if (read.first == 0) ++parsed;
      EXPECT_TRUE(read.first == 0 || read == over) << i;
    }
    const unsigned long long fit = CPlistFilesRun::kBudgetObjects / 30001;
    EXPECT_EQ(fit, static_cast<unsigned long long>(parsed));
    EXPECT_EQ(fit, CPlistFilesRun::FilesRead() - parsedBefore) << "no list past the budget is parsed";
    EXPECT_LE(CPlistFilesRun::BudgetSpent().objects, CPlistFilesRun::kBudgetObjects);
    EXPECT_LT(CPlistFilesRun::BudgetSpent().bytes, 4u << 20) << "the values ran out first";
    EXPECT_EQ(1u, CPlistFilesRun::BudgetsToName().size());
    CPlistFilesRun::EndRun();
    for (const char* volume : volumes) ASSERT_EQ(0, ::umount(volume));
  });
}

// A file of root's whose times have settled is answered from memory, with no read, until it
// changes: a rewrite of the same size in place is read and answered. However often a file of
// root's or of a user's is replaced by another at its path, the run keeps one entry for the path.
TEST(PlistFilesRun, RootsSettledFileIsAnsweredFromMemoryAndTheRunKeepsOneEntryAPath) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    const std::string root = "/Library/Preferences/root.plist";
    WriteFile(root, BigPropertyList(1000, "com.example.first", true));
    LetItSettle();

    CPlistFilesRun::BeginRun();
    const unsigned long long reads = CPlistFilesRun::BytesReads();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::make_pair(0, std::string()), ReadInRun(root));
    EXPECT_EQ(1u, CPlistFilesRun::BytesReads() - reads) << "settled: read once";
    const std::string second = BigPropertyList(1000, "com.example.other", true);
    ASSERT_EQ(BigPropertyList(1000, "com.example.first", true).size(), second.size());
    const int rewrite = ::open(root.c_str(), O_WRONLY);
    ASSERT_GE(rewrite, 0);
    ASSERT_EQ(static_cast<ssize_t>(second.size()), ::pwrite(rewrite, second.data(), second.size(), 0));
    ::close(rewrite);
    std::wstring id;
    ASSERT_EQ(0, CAppleUtils::CF_GetPListInfo(L"/Library/Preferences/root.plist", L"CFBundleIdentifier", id));
    EXPECT_EQ(L"com.example.other", id);

    // Replaced by rename, 4 MB each time: root's file and one of the user's in the user's folder.
    const std::string users = "/Users/someone/user.plist";
    for (int i = 0; i < 30; ++i) {
      for (const std::string& path : {root, users}) {
        // The user's small: its budget would pass over later ones of 4 MB.
        WriteFile(path + ".new",
                  BigPropertyList(path == root ? 4000000 : 1000, "com.example.v" + std::to_string(i), true));
        if (path == users) {
          ASSERT_EQ(0, ::chown((path + ".new").c_str(), 1001, 1001));
        }
        ASSERT_EQ(0, ::rename((path + ".new").c_str(), path.c_str()));
        EXPECT_EQ(0, ReadInRun(path).first) << path;
      }
      ASSERT_EQ(2u, CPlistFilesRun::FilesKept()) << "round " << i;
    }
    CPlistFilesRun::EndRun();
  });
}

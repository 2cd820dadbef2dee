#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "TestHelpers.h"

namespace {

using Pelux::CLogUtils;
using Pelux::CLogUtilsTestAccess;

class FrameworkLog : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::PinUtc();
    coretest::ResetFoundation();
  }
  void TearDown() override { coretest::ResetFoundation(); }

  std::set<std::string> Entries() const {
    const std::vector<std::string> names = testsupport::ListingOrder(dir);
    return std::set<std::string>(names.begin(), names.end());
  }

  // The dated name the log uses today, in UTC (pinned), where there is no daylight saving.
  static std::string Today(const std::string& stem) {
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    char name[64];
    snprintf(name, sizeof name, "%s_%04d-%02d-%02d.log", stem.c_str(), parts.tm_year + 1900,
             parts.tm_mon + 1, parts.tm_mday);
    return name;
  }

  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static CLogUtils* LogAt(int level) {
    CLogUtils* log = CLogUtils::getInstance();
    CLogUtilsTestAccess::SetLevel(log, level);
    return log;
  }

  std::wstring WideDir() const { return std::wstring(dir.begin(), dir.end()); }

  testsupport::TempFolder folder;
  std::string dir = folder.path();
};

TEST_F(FrameworkLog, InitialLevelOpensNothingAndWritesNothing) {
  CLogUtils* log = CLogUtils::getInstance();
  EXPECT_EQ(log, CLogUtils::getInstance());
  EXPECT_EQ(0, log->SetLogPath(WideDir(), L"q6"));
  EXPECT_EQ(0, log->SetLogPath(L"/no/such/folder", L"q6"));
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(0, log->Log(L"text", level));
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(nullptr, CLogUtilsTestAccess::File(log));
}

TEST_F(FrameworkLog, OpenLogIsNotInheritedByStartedPrograms) {
  CLogUtils* log = LogAt(3);
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"q6"));
  ASSERT_EQ(0, log->Log(L"open", 1));
  const std::vector<std::string> seen = testsupport::StartedProgramDescriptors();
  ASSERT_FALSE(seen.empty());
  for (const std::string& target : seen) EXPECT_EQ(std::string::npos, target.find(dir)) << target;
}

TEST_F(FrameworkLog, LineLayoutTagsAndLevelFilter) {
  CLogUtils* log = LogAt(3);
  EXPECT_EQ(0, log->SetLogPath(WideDir() + L"/", L"q6"));
  EXPECT_EQ(std::set<std::string>{Today("q6")}, Entries());

  EXPECT_EQ(0, log->Log(L"text %d %ls", 3, 5, L"w\u00e9"));
  EXPECT_EQ(0, log->Log(L"dropped", 4));
  EXPECT_EQ(0, log->Log(L"bad", 1));
  EXPECT_EQ(0, log->Log(L"fine", 2));
  CLogUtilsTestAccess::SetLevel(log, 9);
  EXPECT_EQ(0, log->Log(L"profile", 4));
  EXPECT_EQ(0, log->Log(L"untagged 100%%", 7));

  const auto lines = Lines(dir + "/" + Today("q6"));
  ASSERT_EQ(5u, lines.size());
  const std::string time = "\\d\\d:\\d\\d:\\d\\d\\.000: \\((0x[0-9A-F]{8})\\) ";
  const std::string expected[] = {
      "\\[DEBUG\\]   text 5 w\xC3\xA9",
      "\\[ERROR\\]   bad",
      "\\[INFO\\]    fine",
      "\\[PROFILE\\] profile",
      "untagged 100%",
  };
  std::set<std::string> lockTexts;
  for (size_t i = 0; i < 5; ++i) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(lines[i], m, std::regex(time + expected[i]))) << lines[i];
    if (m.size() > 1) lockTexts.insert(m[1]);
  }
  EXPECT_EQ(1u, lockTexts.size());  // the same lock text on every line
}

TEST_F(FrameworkLog, NewPathTruncatesAndReplacesTheFile) {
  CLogUtils* log = LogAt(3);
  {
    std::ofstream old(dir + "/" + Today("q6"));
    old << "old content\n";
  }
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"q6"));
  EXPECT_EQ(0, log->Log(L"first", 3));
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"other"));
  EXPECT_EQ(0, log->Log(L"second", 3));

  const auto first = Lines(dir + "/" + Today("q6"));
  const auto second = Lines(dir + "/" + Today("other"));
  ASSERT_EQ(1u, first.size());
  EXPECT_NE(std::string::npos, first[0].find("first"));
  ASSERT_EQ(1u, second.size());
  EXPECT_NE(std::string::npos, second[0].find("second"));
}

// A link, a pipe or a second name of another file where the log goes is refused at once and
// left as it is.
TEST_F(FrameworkLog, LinkPipeOrSecondNameAtTheLogPathIsRefused) {
  CLogUtils* log = LogAt(3);
  const std::string victim = dir + "/victim";
  {
    std::ofstream out(victim);
    out << "keep\n";
  }
  ASSERT_EQ(0, symlink(victim.c_str(), (dir + "/" + Today("linked")).c_str()));
  EXPECT_EQ(-10, log->SetLogPath(WideDir(), L"linked"));
  ASSERT_EQ(0, link(victim.c_str(), (dir + "/" + Today("hard")).c_str()));
  EXPECT_EQ(-10, log->SetLogPath(WideDir(), L"hard"));
  EXPECT_EQ(std::vector<std::string>{"keep"}, Lines(victim));
  ASSERT_EQ(0, mkfifo((dir + "/" + Today("pipe")).c_str(), 0600));
  EXPECT_EQ(-10, log->SetLogPath(WideDir(), L"pipe"));  // returns: nothing waits for a reader
  EXPECT_EQ(-1, log->Log(L"no file", 3));
}

// A host may run the library as root with the log in a folder other users can write: a new log
// is owner-only whatever the umask, another user's file at its name is neither emptied nor
// written, and no other user's link on the way leads the log elsewhere.
TEST_F(FrameworkLog, OpensOnlyItsOwnOwnerOnlyLog) {
  CLogUtils* log = LogAt(3);
  const mode_t oldMask = umask(0);
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"fresh"));
  umask(oldMask);
  struct stat info;
  ASSERT_EQ(0, lstat((dir + "/" + Today("fresh")).c_str(), &info));
  EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), info.st_mode);

  const std::string theirs = dir + "/" + Today("theirs");
  {
    std::ofstream out(theirs);
    out << "their own\n";
  }
  ASSERT_EQ(0, chown(theirs.c_str(), 65534, 65534));
  EXPECT_EQ(-10, log->SetLogPath(WideDir(), L"theirs"));
  EXPECT_EQ(-1, log->Log(L"not in their file", 3));
  EXPECT_EQ(std::vector<std::string>{"their own"}, Lines(theirs));

  ASSERT_EQ(0, mkdir((dir + "/elsewhere").c_str(), 0755));
  ASSERT_EQ(0, symlink((dir + "/elsewhere").c_str(), (dir + "/planted").c_str()));
  ASSERT_EQ(0, lchown((dir + "/planted").c_str(), 65534, 65534));
  EXPECT_EQ(-10, log->SetLogPath(WideDir() + L"/planted", L"q6"));
  EXPECT_EQ(std::vector<std::string>{}, testsupport::ListingOrder(dir + "/elsewhere"));
}

TEST_F(FrameworkLog, EmptyFolderMeansTheCurrentFolder) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.c_str()));
  int rc = LogAt(3)->SetLogPath(L"", L"q6");
  ASSERT_EQ(0, chdir(cwd));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(std::set<std::string>{Today("q6")}, Entries());
}

TEST_F(FrameworkLog, NoFileMeansMinusOneForMessagesThatPass) {
  CLogUtils* log = LogAt(3);
  EXPECT_EQ(-1, log->Log(L"no file", 3));
  EXPECT_EQ(0, log->Log(L"filtered", 4));
  EXPECT_EQ(-10, log->SetLogPath(WideDir() + L"/missing", L"q6"));
  EXPECT_EQ(-1, log->Log(L"no file", 3));
}

TEST_F(FrameworkLog, FunnelWritesErrorLinesWithFileAsText) {
  ASSERT_EQ(0, LogAt(1)->SetLogPath(WideDir(), L"q6"));
  EXPECT_EQ(-6, CErrorInfo::addIfError(-6, L"we%sird.cpp", 70000));
  EXPECT_EQ(-37, CErrorInfo::addIfError(-37, L"b.cpp", 2));
  const auto lines = Lines(dir + "/" + Today("q6"));
  ASSERT_EQ(2u, lines.size());
  const std::string tail0 = "[ERROR]   PELUX_ERR(PRC_ERR_NOT_FOUND) at file:[we%sird.cpp] line:[70000]";
  const std::string tail1 = "[ERROR]   PELUX_ERR() at file:[b.cpp] line:[2]";
  EXPECT_EQ(tail0, lines[0].substr(lines[0].size() - std::min(lines[0].size(), tail0.size())));
  EXPECT_EQ(tail1, lines[1].substr(lines[1].size() - std::min(lines[1].size(), tail1.size())));
}

TEST_F(FrameworkLog, LinesOfConcurrentThreadsDoNotMix) {
  CLogUtils* log = LogAt(3);
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"q6"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([log, t] {
      for (int i = 0; i < 200; ++i) log->Log(L"thread %d line %d", 3, t, i);
    });
  for (auto& thread : threads) thread.join();
  const auto lines = Lines(dir + "/" + Today("q6"));
  ASSERT_EQ(800u, lines.size());
  const std::regex shape("\\d\\d:\\d\\d:\\d\\d\\.000: \\(0x[0-9A-F]{8}\\) \\[DEBUG\\]   thread [0-3] line \\d+");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST_F(FrameworkLog, ReleaseAndDeInitCloseOnce) {
  CLogUtils* log = LogAt(3);
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"q6"));
  EXPECT_EQ(0, log->DeInit());
  EXPECT_EQ(nullptr, CLogUtilsTestAccess::File(log));
  EXPECT_EQ(0, log->DeInit());
  CLogUtils* fresh = CLogUtils::getInstance();  // the de-initialised object is no longer handed out
  EXPECT_NE(log, fresh);
  delete log;
  EXPECT_EQ(0, fresh->SetLogPath(WideDir(), L"fresh"));  // a new object starts at level -1
  EXPECT_EQ(std::set<std::string>{Today("q6")}, Entries());

  CLogUtils::releaseInstance();
  CLogUtils::releaseInstance();
}

// A line the device does not take: the log is closed, the failure said once on standard error
// with the log's path and the bytes written before it, and the line's result tells it.
TEST_F(FrameworkLog, AFailedWriteIsSaidOnceAndClosesTheLog) {
  CLogUtils* log = LogAt(3);
  ASSERT_EQ(0, log->SetLogPath(WideDir(), L"q6"));
  EXPECT_EQ(0, log->Log(L"kept", 3));
  const std::string path = dir + "/" + Today("q6");
  struct stat written;
  ASSERT_EQ(0, ::stat(path.c_str(), &written));
  const size_t kept = static_cast<size_t>(written.st_size);
  ASSERT_GT(kept, 0u);
  FILE*& file = CLogUtilsTestAccess::File(log);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ASSERT_EQ(fileno(file), ::dup2(full, fileno(file)));  // the same stream, now on a full device
  ::close(full);
  testing::internal::CaptureStderr();
  EXPECT_EQ(-34, log->Log(L"lost", 3));
  EXPECT_EQ(-1, log->Log(L"after", 3));
  EXPECT_EQ("the log " + path + " could not be written after " + std::to_string(kept) +
                " bytes: No space left on device; its later lines are not kept\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(nullptr, file);
}

// A stream whose close fails (unflushed data on a full device) is still released exactly once.
TEST_F(FrameworkLog, FailedCloseIsReportedAndNotRepeated) {
  CLogUtils* log = LogAt(3);
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(nullptr, full);
  fputs("pending", full);
  CLogUtilsTestAccess::File(log) = full;
  EXPECT_EQ(-10, log->DeInit());
  EXPECT_EQ(nullptr, CLogUtilsTestAccess::File(log));
  delete log;  // the destructor must not close the stream a second time
}

}  // namespace

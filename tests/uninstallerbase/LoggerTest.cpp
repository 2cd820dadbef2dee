// The uninstaller log: the level filter and the on/off state, the line's form, the console echo,
// the folders made for the log and the files it refuses to append to.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Logger.h"
#include "PurgonaRecords.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace {

using testsupport::PathExists;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when one of this process's descriptors leads to `path`.
bool IsOpenHere(const std::string& path) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool open = false;
  while (const dirent* entry = ::readdir(fds)) {
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) open = true;
  }
  ::closedir(fds);
  return open;
}

std::string AsctimeLine(std::time_t when, const std::string& message) {
  struct tm local;
  char text[64];
  ::localtime_r(&when, &local);
  ::asctime_r(&local, text);
  std::string line = text;
  line.pop_back();  // the line end asctime puts at the end
  return line + " " + message + "\n";
}

// The logger is one per process: every test starts it off, at level 0, without echo, writing
// into a folder of its own.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::PinTimeZone("UTC");
    logger().SetLogState(false);
    logger().SetLogLevel(0);
    logger().SetPrintToConsole(false);
    logger().SetLogPath(folder.path(), "u.log");
  }
  static Logger& logger() { return *Logger::getInstance(); }

  TempFolder folder;
};

// Through the hosts' C functions: with the level at 0 only level-0 lines are written, at 1 both,
// and nothing at all while logging is off, not even the echo.
TEST_F(LoggerTest, FiltersByLevelAndState) {
  const std::string log = folder / "u.log";
  const struct {
    bool on;
    int level;
    bool echo;
    std::string written;  // the messages that reach the file, in order
  } cases[] = {
      {true, 0, false, "zero "},
      {true, 1, false, "zero one "},
      {true, -1, false, ""},
      {false, 1, true, ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(0, ::truncate(log.c_str(), 0));
    SwtichLogState(c.on);
    SetLogLevel(c.level);
    SetPrintToConsole(c.echo);
    testing::internal::CaptureStdout();
    LogInfo("zero", 0);
    LogInfo("one", 1);
    LogInfo(nullptr, 0);
    const std::string console = testing::internal::GetCapturedStdout();
    std::string messages;
    const std::string text = ReadFile(log);
    const std::regex message(" (\\w+)\n");
    for (std::sregex_iterator it(text.begin(), text.end(), message), end; it != end; ++it)
      messages += (*it)[1].str() + " ";
    EXPECT_EQ(c.written, messages) << "state " << c.on << " level " << c.level;
    if (!c.on) {
      EXPECT_EQ("", console);
    }
  }
}

// "<asctime text without its line end> <message>\n", flushed at once; the day of the month is
// padded with a blank, as asctime does.
TEST_F(LoggerTest, WritesTheAsctimeLine) {
  logger().SetLogState(true);
  const std::time_t before = std::time(nullptr);
  logger().Log("x", 0);
  const std::time_t after = std::time(nullptr);
  const std::string text = ReadFile(folder / "u.log");  // read while the file is still open
  // Stamped with a second between the clock's readings around the call, however many a loaded
  // machine lets pass between them.
  bool stampedInTime = false;
  for (std::time_t second = before; second <= after; ++second)
    stampedInTime |= text == AsctimeLine(second, "x");
  EXPECT_TRUE(stampedInTime) << text;
  EXPECT_TRUE(std::regex_match(
      text, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4} x\n")))
      << text;
  EXPECT_EQ("Thu Jan  1 00:00:00 1970 x\n", AsctimeLine(0, "x"));  // the padding, pinned
}

// Whatever a caller hands on unescaped stays on the one line the call writes: a line end, a
// carriage return, a line separator and a byte that is no UTF-8 are written escaped, a tab and
// a "\\" as they are (the pieces a caller escaped wrote "\\" as "\\\\"), on the file and the echo.
TEST_F(LoggerTest, WritesEachMessageOnItsOneLine) {
  logger().SetLogState(true);
  logger().SetPrintToConsole(true);
  testing::internal::CaptureStdout();
  LogInfo("a\nThu Jan  1 00:00:00 1970 Successful uninstall!\rb\xe2\x80\xa8" "c\xff\td\\x0a", 0);
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string text = ReadFile(folder / "u.log");
  const std::string line =
      " a\\x0aThu Jan  1 00:00:00 1970 Successful uninstall!\\x0db\\u2028c\\xff\td\\x0a\n";
  EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
  EXPECT_EQ(line, text.substr(text.find(' ', 20))) << text;
  EXPECT_EQ(text, console);
}

TEST_F(LoggerTest, EchoesToTheConsoleWithOrWithoutAFile) {
  logger().SetLogState(true);
  logger().SetPrintToConsole(true);
  testing::internal::CaptureStdout();
  logger().Log("echoed", 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFile(folder / "u.log"), console);
  EXPECT_NE(std::string::npos, console.find(" echoed\n"));

  // A file that cannot be opened (a folder stands at the name): the echo alone.
  testsupport::MakeDirs(folder / "taken");
  logger().SetLogPath(folder.path(), "taken");
  testing::internal::CaptureStdout();
  logger().Log("alone", 0);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(" alone\n"));
}

// Missing folders are made outermost first; a trailing "/" names the same file; an empty folder
// leaves the bare name in the current folder; paths past any fixed buffer work.
TEST_F(LoggerTest, MakesTheFoldersOfThePath) {
  logger().SetLogState(true);
  logger().SetLogPath(folder / "a/b", "u.log");
  EXPECT_TRUE(IsFolder(folder / "a"));
  EXPECT_TRUE(IsFolder(folder / "a/b"));
  logger().Log("first", 0);
  logger().SetLogPath(folder / "a/b/", "u.log");
  logger().Log("second", 0);
  const std::string text = ReadFile(folder / "a/b/u.log");
  EXPECT_NE(std::string::npos, text.find(" first\n"));
  EXPECT_NE(std::string::npos, text.find(" second\n"));

  const std::string piece(100, 'd');
  const std::string deep = folder / (piece + "/" + piece + "/" + piece);
  ASSERT_GT(deep.size(), 300u);
  EXPECT_TRUE(logger().CreateDir(deep));
  logger().SetLogPath(deep, "deep.log");
  logger().Log("deep", 0);
  EXPECT_NE(std::string::npos, ReadFile(deep + "/deep.log").find(" deep\n"));

  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, ::chdir(folder.path().c_str()));
  logger().SetLogPath("", "bare.log");
  logger().Log("bare", 0);
  ASSERT_EQ(0, ::chdir(cwd));
  EXPECT_NE(std::string::npos, ReadFile(folder / "bare.log").find(" bare\n"));
  EXPECT_TRUE(logger().CreateDir(""));
}

// Another user's link on the way is not taken: nothing is made where it points.
TEST_F(LoggerTest, TakesNoLinkOfAnotherUser) {
  ::mkdir((folder / "target").c_str(), 0755);
  ASSERT_EQ(0, ::symlink((folder / "target").c_str(), (folder / "planted").c_str()));
  ASSERT_EQ(0, ::lchown((folder / "planted").c_str(), 65534, 65534));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(logger().CreateDir(folder / "planted/sub"));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(IsFolder(folder / "target/sub"));
  // Nor is the log then opened through the link by its path: no log at all, and the log error.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(rcLogError, SetLogPath((folder / "planted").c_str(), "u.log"));
  EXPECT_EQ(rcLogError, SetLogPath(folder.path().c_str(), "planted/u.log"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ("Create Directory Error!Create Directory Error!", testing::internal::GetCapturedStdout());
  EXPECT_FALSE(PathExists(folder / "target/u.log"));
  EXPECT_EQ(rcSucceeded, SetLogPath(folder.path().c_str(), "u.log"));
}

TEST_F(LoggerTest, ReportsAFolderItCannotMake) {
  WriteFile(folder / "file", "a file, not a folder\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  logger().SetLogPath(folder / "file/sub", "u.log");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("Create Directory Error!", testing::internal::GetCapturedStdout());
  EXPECT_EQ("mkdir   error: Not a directory\n", err);
  EXPECT_FALSE(PathExists(folder / "file/sub"));
}

// The log lies where other users can plant names (the uninstaller's own example uses /tmp): a
// link at the name, a second name of another file, a pipe or another user's file is never
// appended to.
TEST_F(LoggerTest, RefusesLinksSecondNamesAndPipes) {
  const std::string victim = folder / "victim";
  WriteFile(victim, "system file\n");
  struct Hostile {
    const char* name;
    std::function<void(const std::string&)> plant;
  } hostiles[] = {
      {"link",
       [&](const std::string& at) { ASSERT_EQ(0, ::symlink(victim.c_str(), at.c_str())); }},
      {"second name",
       [&](const std::string& at) { ASSERT_EQ(0, ::link(victim.c_str(), at.c_str())); }},
      {"dangling link",
       [&](const std::string& at) {
         ASSERT_EQ(0, ::symlink((folder / "made").c_str(), at.c_str()));
       }},
      {"pipe", [&](const std::string& at) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0600)); }},
      {"another user's file",
       [&](const std::string& at) {
         WriteFile(at, "user's own\n", 0666);
         ASSERT_EQ(0, ::chown(at.c_str(), 65534, 65534));
       }},
  };
  logger().SetLogState(true);
  logger().SetPrintToConsole(true);
  int n = 0;
  for (const Hostile& hostile : hostiles) {
    const std::string sub = folder / ("h" + std::to_string(n++));
    testsupport::MakeDirs(sub);
    hostile.plant(sub + "/u.log");
    struct stat before;
    ASSERT_EQ(0, ::lstat((sub + "/u.log").c_str(), &before));
    EXPECT_FALSE(logger().SetLogPath(sub, "u.log")) << hostile.name;
    testing::internal::CaptureStdout();
    logger().Log("planted", 0);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(" planted\n"))
        << hostile.name;
    EXPECT_EQ("system file\n", ReadFile(victim)) << hostile.name;
    struct stat after;
    ASSERT_EQ(0, ::lstat((sub + "/u.log").c_str(), &after));
    EXPECT_EQ(before.st_size, after.st_size) << hostile.name;
    EXPECT_FALSE(PathExists(folder / "made")) << hostile.name;
  }
}

TEST_F(LoggerTest, ClosesTheFileOfAnEarlierPath) {
  logger().SetLogPath(folder.path(), "first.log");
  EXPECT_TRUE(IsOpenHere(folder / "first.log"));
  logger().SetLogPath(folder.path(), "second.log");
  EXPECT_FALSE(IsOpenHere(folder / "first.log"));
  EXPECT_TRUE(IsOpenHere(folder / "second.log"));
  EXPECT_FALSE(IsOpenHere(folder / "u.log"));
}

}  // namespace

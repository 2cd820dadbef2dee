#include "Sandbox.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Waiting.h"

using namespace testsupport;

// The sandbox's changes stay inside it: a Mac-shaped tree and a fake command exist in the child
// and are gone for the parent.
TEST(Sandbox, MacTreeAndFakeCommandStayInside) {
  const char* app = "/Applications/SandboxProbe.app";
  struct stat st;
  ASSERT_NE(0, stat(app, &st)) << "the machine already has " << app;
  EXPECT_TRUE(RunInSandbox([&] {
    MakeAppBundle(app, "com.example.probe", "1.2.3");
    SetSystemVersion("10.6.8");
    FakeCommand("/usr/local/bin/probe-tool", "echo \"$@\" > /tmp/probe-args");
    EXPECT_EQ(0, stat("/Applications/SandboxProbe.app/Contents/Info.plist", &st));
    EXPECT_EQ(0, system("/usr/local/bin/probe-tool one two"));
    EXPECT_EQ("one two\n", ReadFile("/tmp/probe-args"));
  }));
  EXPECT_NE(0, stat(app, &st));
  EXPECT_NE(0, stat("/usr/local/bin/probe-tool", &st));
  // Not even the scratch folder of the sandbox stays behind in the machine's /tmp.
  glob_t found;
  EXPECT_EQ(GLOB_NOMATCH, glob((SandboxScratchPrefix() + "*").c_str(), 0, nullptr, &found));
  globfree(&found);
}

// The project's source and build folders are visible inside, wherever they lie (also under
// /tmp, which the sandbox replaces), and writes there stay inside.
TEST(Sandbox, ProjectFoldersAreVisibleAndWritesStayInside) {
  const std::string marker = std::string(VELMORA_TEST_BINARY_DIR) + "/sandbox-write-probe";
  EXPECT_TRUE(RunInSandbox([&] {
    struct stat st;
    EXPECT_EQ(0, stat(VELMORA_TEST_SOURCE_DIR "/sandbox/SandboxTest.cpp", &st));
    EXPECT_EQ(0, stat(VELMORA_TEST_BINARY_DIR, &st));
    WriteFile(marker, "x");
  }));
  struct stat st;
  EXPECT_NE(0, stat(marker.c_str(), &st));
}

TEST(Sandbox, FailureInsideIsReportedToTheParent) {
  // A body that fails must make RunInSandbox report a failure in the parent. (An assertion
  // inside the body would be swallowed by the failure catcher in the child, so the body throws.)
  EXPECT_NONFATAL_FAILURE(RunInSandbox([] { throw std::runtime_error("deliberate"); }),
                          "the body failed");
}

namespace {

// The process ids /proc lists, in increasing order.
std::vector<int> ListedProcesses() {
  std::vector<int> pids;
  if (DIR* dir = opendir("/proc")) {
    while (const dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0') pids.push_back(static_cast<int>(pid));
    }
    closedir(dir);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

// The body has a PID namespace of its own: it sees its reaper (pid 1) and itself, nothing of the
// machine; an orphan it leaves is reaped inside, and a process still running when the body ends
// goes with the sandbox.
TEST(Sandbox, ProcessesInsideAreTheBodysOwn) {
  int lingering[2];
  ASSERT_EQ(0, pipe(lingering));
  EXPECT_TRUE(RunInSandbox([&] {
    EXPECT_EQ((std::vector<int>{1, getpid()}), ListedProcesses());

    // An orphan: its parent ends at once, so pid 1 has to reap it once it ends.
    pid_t middle = fork();
    if (middle == 0) {
      if (fork() == 0) _exit(0);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(middle, waitpid(middle, &status, 0));
    WaitUntil([] { return ListedProcesses().size() <= 2; });
    EXPECT_EQ((std::vector<int>{1, getpid()}), ListedProcesses());

    // Left running, holding the write end of the pipe.
    if (fork() == 0) {
      execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
  }));
  // Every holder of the write end is gone once RunInSandbox has returned: the read sees the end
  // of the pipe rather than finding it empty.
  close(lingering[1]);
  ASSERT_EQ(0, fcntl(lingering[0], F_SETFL, O_NONBLOCK));
  char byte;
  EXPECT_EQ(0, read(lingering[0], &byte, 1));
  close(lingering[0]);
}

TEST(Sandbox, SignalEndingTheBodyIsReportedToTheParent) {
  EXPECT_NONFATAL_FAILURE(RunInSandbox([] { raise(SIGKILL); }), "died of signal 9");
}

TEST(Sandbox, UnprivilegedChildHasDroppedRoot) {
  EXPECT_TRUE(RunAsUnprivileged([] {
    EXPECT_NE(0u, getuid());
    EXPECT_NE(0, access("/etc/shadow", R_OK));
  }));
}

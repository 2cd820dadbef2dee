#include "Sandbox.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <glob.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(Sandbox, UnprivilegedChildHasDroppedRoot) {
  EXPECT_TRUE(RunAsUnprivileged([] {
    EXPECT_NE(0u, getuid());
    EXPECT_NE(0, access("/etc/shadow", R_OK));
  }));
}

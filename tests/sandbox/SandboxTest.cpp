#include "Sandbox.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <stdexcept>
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

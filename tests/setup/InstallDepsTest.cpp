// The dependency installer, run inside the sandbox against the real package manager, with only
// the list of installed packages and the index download faked.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Sandbox.h"

using testsupport::FakeCommand;
using testsupport::RunInSandbox;

namespace {

const char kScript[] = VELMORA_TEST_SOURCE_DIR "/../tools/install-deps.sh";
const char kFrontendLock[] = "/var/lib/dpkg/lock-frontend";

// Takes the package manager's front-end lock as another installer holds it (a write lock on the
// whole file). -1 when it cannot.
int HoldFrontendLock() {
  const int fd = ::open(kFrontendLock, O_RDWR | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return -1;
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &whole) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Starts the installer with both its output streams on one pipe; returns its pid.
pid_t StartInstaller(int& output) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", 1);
    ::execl("/bin/bash", "bash", kScript, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  output = ends[0];
  return pid;
}

// Reads until `text` shows in what was read (true) or the output ends (false); an empty `text`
// reads to the end. A watchdog of five minutes of silence keeps a stuck run from hanging the
// test; the package manager reading its lists on a machine loaded with parallel builds is
// silent for tens of seconds.
bool ReadUntil(int fd, const std::string& text, std::string& seen) {
  for (;;) {
    if (!text.empty() && seen.find(text) != std::string::npos) return true;
    struct pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, 5 * 60 * 1000) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<size_t>(got));
  }
}

TEST(InstallDeps, WaitsForAnotherInstallerToReleaseTheLock) {
  RunInSandbox([] {
    // "zip" counts as missing; the index download is skipped; the install is the real package
    // manager's, told to leave installed packages as they are (zip is in fact installed, so it
    // has nothing to do and fetches nothing).
    FakeCommand("/usr/local/bin/dpkg-query",
                "[ \"$3\" = zip ] && exit 1; printf 'install ok installed'");
    FakeCommand("/usr/local/bin/apt-get",
                "for a in \"$@\"; do [ \"$a\" = update ] && exit 0; done\n"
                "exec /usr/bin/apt-get \"$@\" --no-upgrade --no-download");
    const int lock = HoldFrontendLock();
    ASSERT_GE(lock, 0);

    int output = -1;
    const pid_t installer = StartInstaller(output);
    ASSERT_GT(installer, 0);
    std::string seen;
    const bool waiting = ReadUntil(output, "Waiting for cache lock", seen);
    EXPECT_TRUE(waiting) << seen;
    ::close(lock);
    ReadUntil(output, "", seen);
    ::close(output);
    int status = 0;
    if (!waiting) ::kill(installer, SIGKILL);
    ASSERT_EQ(installer, ::waitpid(installer, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  });
}

}  // namespace

// A volume that never answers, served on the kernel's FUSE device by a server that takes
// requests and answers none.
#include "SilentVolume.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Sandbox.h"
#include "Waiting.h"

namespace testsupport {

namespace {

// Reads requests until it is ended; answers the start (FUSE_INIT) only when asked to.
[[noreturn]] void Serve(int device, bool answerStart) {
  std::vector<char> request(1 << 20);  // FUSE asks for room for its largest write
  for (;;) {
    const ssize_t got = ::read(device, request.data(), request.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) ::_exit(0);
    fuse_in_header header;
    std::memcpy(&header, request.data(), sizeof header);
    if (header.opcode != FUSE_INIT || !answerStart) continue;
    struct {
      fuse_out_header out;
      fuse_init_out init;
    } answer;
    std::memset(&answer, 0, sizeof answer);
    answer.out.len = sizeof answer;
    answer.out.unique = header.unique;
    answer.init.major = FUSE_KERNEL_VERSION;
    answer.init.minor = 31;
    answer.init.max_write = 4096;
    if (::write(device, &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) ::_exit(1);
  }
}

}  // namespace

void WithSilentVolume(const std::string& path, uid_t owner, bool answerStart, const std::function<void()>& body) {
  int skipped[2];
  ASSERT_EQ(0, ::pipe2(skipped, O_CLOEXEC | O_NONBLOCK));
  RunInSandbox([&] {
    ::close(skipped[0]);
    auto skip = [&](const std::string& why) {
      const std::string text = why + ": " + std::strerror(errno);
      ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(skipped[1], text.data(), text.size()));
    };
    // allow_other: without it the kernel refuses every other user, root too, before the server
    // is asked. Not inherited by the programs the body runs: the server's must be the device's last
    // descriptor, whose closing ends every request still waiting.
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) return skip("no /dev/fuse");
    MakeDirs(path);
    const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=" + std::to_string(owner) +
                                ",group_id=" + std::to_string(owner) + ",allow_other";
    if (::mount("silent", path.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      ::close(device);
      return skip("mounting a FUSE file system is refused");
    }
    const pid_t server = ::fork();
    if (server == 0) Serve(device, answerStart);
    ::close(device);
    ASSERT_GT(server, 0);
    body();
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    ::umount2(path.c_str(), MNT_DETACH);
  });
  ::close(skipped[1]);
  char why[512];
  const ssize_t got = ::read(skipped[0], why, sizeof why);
  ::close(skipped[0]);
  if (got > 0) GTEST_SKIP() << std::string(why, static_cast<size_t>(got));
}

int RunToItsEnd(const std::vector<std::string>& argv, const std::string& folder, const std::string& output,
                const std::string& errors) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) != 1 || ::dup2(err, 2) != 2 || ::chdir(folder.c_str()) != 0) ::_exit(125);
    ::setenv("TZ", "UTC", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  EXPECT_TRUE(ended) << argv[0] << " did not end\n" << ReadFile(output) << ReadFile(errors);
  if (!ended) {
    ::kill(pid, SIGKILL);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport

// measured-run: runs a program as a child of a small process and writes what wait4 says of it.
//
//   measured-run <report file> <program> [<argument> ...]
//
// A child's peak resident memory counts the pages it shared with its parent when it was forked:
// a program forked straight from a test process (under AddressSanitizer, tens of MiB that its
// quarantine holds) would show the test's memory as its own, and more of it the longer the test
// ran. Forked from this process instead, every program measured starts from the same few pages.
// The report is one line, "<user+system seconds> <peak KiB>"; the exit status is the program's,
// 128 + the signal that ended it, or 125 when it could not be measured.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: measured-run <report file> <program> [<argument> ...]\n", stderr);
    return 125;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("measured-run: fork");
    return 125;
  }
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  pid_t waited;
  while ((waited = ::wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (waited != child) {
    std::perror("measured-run: wait4");
    return 125;
  }
  const double seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  const std::string line = std::to_string(seconds) + " " + std::to_string(usage.ru_maxrss) + "\n";
  const int report = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (report < 0) {
    std::perror("measured-run: report file");
    return 125;
  }
  const bool written = ::write(report, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (::close(report) != 0 || !written) {
    std::perror("measured-run: report file");
    return 125;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

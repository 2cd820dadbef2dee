// When a running process started: /proc on Linux, the kernel's process table on the Mac.
#include "ProcessStart.h"

#if defined(__APPLE__)
#include <sys/sysctl.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace velplatform {

#if defined(__APPLE__)

bool ProcessStartTime(pid_t pid, unsigned long long& start) {
  if (pid <= 0) return false;
  int query[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid};
  struct kinfo_proc entry;
  size_t size = sizeof entry;
  if (::sysctl(query, 4, &entry, &size, nullptr, 0) != 0 || size == 0) return false;
  if (entry.kp_proc.p_stat == SZOMB) return false;
  const struct timeval& started = entry.kp_proc.p_starttime;
  start = static_cast<unsigned long long>(started.tv_sec) * 1000000ull +
          static_cast<unsigned long long>(started.tv_usec);
  return true;
}

#else

bool ProcessStartTime(pid_t pid, unsigned long long& start) {
  if (pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char text[1024];
  size_t length = 0;
  for (;;) {
    const ssize_t n = ::read(file, text + length, sizeof text - 1 - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += static_cast<size_t>(n);
    if (length == sizeof text - 1) break;
  }
  ::close(file);
  text[length] = '\0';
  // "pid (name) state ppid ...": the name may hold blanks and ")" itself, so the fields are
  // counted from the last ")"; the state is field 3, the start time field 22.
  const char* field = std::strrchr(text, ')');
  if (field == nullptr) return false;
  ++field;
  for (int number = 3; number <= 22; ++number) {
    while (*field == ' ') ++field;
    if (*field == '\0') return false;
    if (number == 3 && (*field == 'Z' || *field == 'X')) return false;
    if (number == 22) {
      char* end = nullptr;
      errno = 0;
      const unsigned long long value = std::strtoull(field, &end, 10);
      if (end == field || errno != 0) return false;
      start = value;
      return true;
    }
    while (*field != ' ' && *field != '\0') ++field;
  }
  return false;
}

#endif

}  // namespace velplatform

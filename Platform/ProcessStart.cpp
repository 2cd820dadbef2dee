// When a running process started, and a hold on one process that no later process given its id
// can take over: /proc and process descriptors on Linux, the kernel's process table on the Mac.
#include "ProcessStart.h"

#include <cerrno>
#include <csignal>
#include <utility>

#include <poll.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <sys/proc.h>
#include <sys/sysctl.h>
#else
#include <fcntl.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace velplatform {

#if defined(__APPLE__)

bool ReadProcessStat(pid_t pid, ProcessStat& stat) {
  if (pid <= 0) return false;
  int query[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid};
  struct kinfo_proc entry;
  size_t size = sizeof entry;
  if (::sysctl(query, 4, &entry, &size, nullptr, 0) != 0 || size == 0) return false;
  stat.parent = entry.kp_eproc.e_ppid;
  stat.group = entry.kp_eproc.e_pgid;
  stat.ended = entry.kp_proc.p_stat == SZOMB;
  const struct timeval& started = entry.kp_proc.p_starttime;
  stat.start = static_cast<unsigned long long>(started.tv_sec) * 1000000ull +
               static_cast<unsigned long long>(started.tv_usec);
  return true;
}

#else

bool ReadProcessStat(pid_t pid, ProcessStat& stat) {
  if (pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  // The fields up to the start time fit well within this: the name is at most 15 bytes.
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
  // "pid (name) state ppid pgrp ...": the name may hold blanks and ")" itself, so the fields are
  // counted from the last ")"; the state is field 3, the start time field 22.
  const char* field = std::strrchr(text, ')');
  if (field == nullptr) return false;
  ++field;
  ProcessStat read;
  for (int number = 3; number <= 22; ++number) {
    while (*field == ' ') ++field;
    if (*field == '\0') return false;
    if (number == 3) {
      read.ended = *field == 'Z' || *field == 'X';
    } else if (number == 4 || number == 5 || number == 22) {
      char* end = nullptr;
      errno = 0;
      const unsigned long long value = std::strtoull(field, &end, 10);
      if (end == field || errno != 0) return false;
      if (number == 4) read.parent = static_cast<pid_t>(value);
      if (number == 5) read.group = static_cast<pid_t>(value);
      if (number == 22) {
        read.start = value;
        stat = read;
        return true;
      }
    }
    while (*field != ' ' && *field != '\0') ++field;
  }
  return false;
}

#endif

bool ProcessStartTime(pid_t pid, unsigned long long& start) {
  ProcessStat stat;
  if (!ReadProcessStat(pid, stat) || stat.ended) return false;
  start = stat.start;
  return true;
}

namespace {

#if defined(__linux__) && defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
const bool kProcessDescriptors = true;
int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int SignalThrough(int descriptor, int number) {
  return ::syscall(SYS_pidfd_send_signal, descriptor, number, nullptr, 0) == 0 ? 0 : errno;
}
#else
const bool kProcessDescriptors = false;
int OpenProcessDescriptor(pid_t) {
  errno = ENOSYS;
  return -1;
}
int SignalThrough(int, int) { return ENOSYS; }
#endif

}  // namespace

ProcessHandle::~ProcessHandle() { Release(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)),
      m_start(std::exchange(other.m_start, 0)),
      m_descriptor(std::exchange(other.m_descriptor, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    Release();
    m_pid = std::exchange(other.m_pid, 0);
    m_start = std::exchange(other.m_start, 0);
    m_descriptor = std::exchange(other.m_descriptor, -1);
  }
  return *this;
}

void ProcessHandle::Release() {
  if (m_descriptor >= 0) ::close(m_descriptor);
  m_descriptor = -1;
  m_pid = 0;
  m_start = 0;
}

bool ProcessHandle::Take(pid_t pid, unsigned long long start) {
  Release();
  if (pid <= 0) return false;
  if (kProcessDescriptors) {
    const int descriptor = OpenProcessDescriptor(pid);
    if (descriptor >= 0) {
      // The descriptor holds whatever process had the id at the open. The entry read after it
      // is that process's when the process still exists after the read (an id is not given
      // again while its process exists, a zombie too), and it must be the one listed. EPERM
      // says it exists too: another user's process, which the caller may not signal.
      ProcessStat now;
      const bool read = ReadProcessStat(pid, now);
      const int exists = SignalThrough(descriptor, 0);
      if (!read || now.ended || now.start != start || (exists != 0 && exists != EPERM)) {
        ::close(descriptor);
        return false;
      }
      m_pid = pid;
      m_start = start;
      m_descriptor = descriptor;
      return true;
    }
    if (errno == ESRCH) return false;
    // No descriptor to be had (an older kernel, or no descriptor left): the start time is
    // compared before each signal.
  }
  unsigned long long now = 0;
  if (!ProcessStartTime(pid, now) || now != start) return false;
  m_pid = pid;
  m_start = start;
  return true;
}

bool ProcessHandle::Take(pid_t pid) {
  unsigned long long start = 0;
  return ProcessStartTime(pid, start) && Take(pid, start);
}

int ProcessHandle::Signal(int number) const {
  if (m_pid <= 0) return ESRCH;
  if (m_descriptor >= 0) return SignalThrough(m_descriptor, number);
  unsigned long long now = 0;
  if (!ProcessStartTime(m_pid, now) || now != m_start) return ESRCH;
  return ::kill(m_pid, number) == 0 ? 0 : errno;
}

bool ProcessHandle::Running() const {
  if (m_pid <= 0) return false;
  if (m_descriptor >= 0) {
    // A process descriptor reads as ready once its process has ended.
    struct pollfd watch = {m_descriptor, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&watch, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
  }
  unsigned long long now = 0;
  return ProcessStartTime(m_pid, now) && now == m_start;
}

}  // namespace velplatform

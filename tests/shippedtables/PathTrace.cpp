#include "PathTrace.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "Waiting.h"

namespace shippedtables {

namespace {

// What a descriptor or the working folder of thread `tid` leads to ("" when it is gone).
std::string LinkOf(pid_t tid, const std::string& entry) {
  char target[PATH_MAX + 1];
  const std::string link = "/proc/" + std::to_string(tid) + "/" + entry;
  const ssize_t size = ::readlink(link.c_str(), target, PATH_MAX);
  return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string();
}

// The zero-ended string at `address` in the tracee, at most PATH_MAX bytes.
std::string ReadString(pid_t tid, uint64_t address) {
  std::string text;
  while (text.size() < PATH_MAX) {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, tid, reinterpret_cast<void*>(address + text.size()), nullptr);
    if (errno != 0) break;
    const char* bytes = reinterpret_cast<const char*>(&word);
    for (size_t i = 0; i < sizeof word; ++i) {
      if (bytes[i] == '\0') return text;
      text += bytes[i];
    }
  }
  return text;
}

// `path` named relative to the folder descriptor `dirfd` (AT_FDCWD: the working folder).
std::string Absolute(pid_t tid, int64_t dirfd, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string base =
      dirfd == AT_FDCWD ? LinkOf(tid, "cwd") : LinkOf(tid, "fd/" + std::to_string(dirfd));
  if (base.empty() || base[0] != '/') return std::string();
  std::string joined = base == "/" ? "/" + path : base + "/" + path;
  if (joined.size() > 2 && joined.compare(joined.size() - 2, 2, "/.") == 0) joined.resize(joined.size() - 2);
  return joined;
}

PathUse::Kind OpenKind(uint64_t flags) {
  if (flags & O_PATH) return PathUse::kLook;
  if (flags & O_DIRECTORY) return PathUse::kOpenFolder;
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC))) return PathUse::kOpenWrite;
  return PathUse::kOpenRead;
}

// The path use a system call makes on entry; false for calls that name no path.
bool UseOnEntry(pid_t tid, const __ptrace_syscall_info& info, PathUse& use, bool& isOpen) {
  const uint64_t* a = info.entry.args;
  isOpen = false;
  int64_t dirfd = AT_FDCWD;
  uint64_t name = 0;
  switch (info.entry.nr) {
#ifdef SYS_open
    case SYS_open:
      name = a[0];
      use.kind = OpenKind(a[1]);
      isOpen = true;
      break;
#endif
    case SYS_openat:
      dirfd = static_cast<int>(a[0]);
      name = a[1];
      use.kind = OpenKind(a[2]);
      isOpen = true;
      break;
#ifdef SYS_openat2
    case SYS_openat2: {
      dirfd = static_cast<int>(a[0]);
      name = a[1];
      errno = 0;
      const long flags = ::ptrace(PTRACE_PEEKDATA, tid, reinterpret_cast<void*>(a[2]), nullptr);
      use.kind = OpenKind(errno == 0 ? static_cast<uint64_t>(flags) : 0);
      isOpen = true;
      break;
    }
#endif
#ifdef SYS_stat
    case SYS_stat:
    case SYS_lstat:
    case SYS_access:
    case SYS_readlink:
      name = a[0];
      use.kind = PathUse::kLook;
      break;
#endif
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_faccessat:
#ifdef SYS_faccessat2
    case SYS_faccessat2:
#endif
    case SYS_readlinkat:
      dirfd = static_cast<int>(a[0]);
      name = a[1];
      use.kind = PathUse::kLook;
      break;
    default:
      return false;
  }
  if (name == 0) return false;
  use.path = Absolute(tid, dirfd, ReadString(tid, name));
  use.reached.clear();
  return !use.path.empty();
}

bool IsRead(uint64_t nr) {
  return nr == SYS_read || nr == SYS_pread64 || nr == SYS_readv || nr == SYS_preadv;
}

#if defined(__x86_64__)
const uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
const uint32_t kArch = 0;
#endif

// Stops the child only at the calls that name a path or read, so that tracing costs little:
// everything else runs without the tracer.
bool FilterToPathCalls() {
  const std::vector<uint32_t> traced = {
#ifdef SYS_open
      SYS_open, SYS_stat, SYS_lstat, SYS_access, SYS_readlink,
#endif
#ifdef SYS_openat2
      SYS_openat2,
#endif
#ifdef SYS_faccessat2
      SYS_faccessat2,
#endif
      SYS_openat, SYS_newfstatat, SYS_statx, SYS_faccessat, SYS_readlinkat,
      SYS_read, SYS_pread64, SYS_readv, SYS_preadv};
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (size_t i = 0; i < traced.size(); ++i)
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, traced[i],
                               static_cast<uint8_t>(traced.size() - i), 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The thread group of `tid` (0 when it is gone).
pid_t GroupOf(pid_t tid) {
  FILE* file = ::fopen(("/proc/" + std::to_string(tid) + "/status").c_str(), "re");
  if (file == nullptr) return 0;
  char line[256];
  pid_t group = 0;
  while (::fgets(line, sizeof line, file) != nullptr)
    if (std::sscanf(line, "Tgid: %d", &group) == 1) break;
  ::fclose(file);
  return group;
}

}  // namespace

bool TracingWorks() {
  if (kArch == 0) return false;
  // Only a hang is stopped: a short alarm on a loaded machine would skip the tests that trace.
  const TraceOutcome outcome =
      RunTraced(testsupport::kHangAlarmSeconds, [] { return std::string("ok"); });
  return outcome.end == TraceOutcome::kFinished && outcome.report == "ok";
}

TraceOutcome RunTraced(unsigned seconds, const std::function<std::string()>& call) {
  TraceOutcome outcome;
  // The report goes through a memory file, not a pipe: a child stopped in a full pipe's write
  // would wait for a parent that waits for it.
  const int report = ::memfd_create("trace-report", MFD_CLOEXEC);
  if (report < 0) return outcome;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report);
    return outcome;
  }
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(120);
    ::raise(SIGSTOP);
    if (!FilterToPathCalls()) ::_exit(122);
    ::signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(seconds);
    const std::string text = call();
    for (size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(report, text.data() + done, text.size() - done);
      if (wrote <= 0) ::_exit(121);
      done += static_cast<size_t>(wrote);
    }
    ::_exit(0);
  }

  int status = 0;
  if (::waitpid(child, &status, __WALL) != child || !WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, __WALL);
    ::close(report);
    return outcome;
  }
  // Programs the call starts are traced too (they inherit the filter, whose stops need a
  // tracer), but only the call's own threads are recorded.
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
               PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, child, nullptr, nullptr);

  std::map<pid_t, bool> own;              // per thread: one of the call's own
  std::map<pid_t, PathUse> pendingOpens;  // per thread: the open it is in
  std::set<std::string> readTargets;
  for (;;) {
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      own.erase(tid);
      if (tid != child) continue;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        outcome.end = TraceOutcome::kFinished;
      else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        outcome.end = TraceOutcome::kHung;
      else
        outcome.end = TraceOutcome::kCrashed;
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    auto known = own.find(tid);
    if (known == own.end()) known = own.emplace(tid, GroupOf(tid) == child).first;
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    int deliver = 0;
    __ptrace_request resume = PTRACE_CONT;
    if (event == PTRACE_EVENT_SECCOMP || signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      const bool read = known->second &&
                        ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0;
      if (read && info.op == PTRACE_SYSCALL_INFO_SECCOMP) {
        // The seccomp view holds the entry's number and arguments in the same place.
        info.entry.nr = info.seccomp.nr;
        PathUse use;
        bool isOpen = false;
        if (UseOnEntry(tid, info, use, isOpen)) {
          if (isOpen) {
            pendingOpens[tid] = use;
            resume = PTRACE_SYSCALL;  // stop again at its end, for the descriptor it gives
          } else {
            outcome.uses.push_back(use);
          }
        } else if (IsRead(info.entry.nr)) {
          const std::string target = LinkOf(tid, "fd/" + std::to_string(info.entry.args[0]));
          if (!target.empty() && readTargets.insert(target).second) outcome.readFrom.push_back(target);
        }
      } else if (read && info.op == PTRACE_SYSCALL_INFO_EXIT) {
        const auto pending = pendingOpens.find(tid);
        if (pending != pendingOpens.end()) {
          PathUse use = pending->second;
          pendingOpens.erase(pending);
          if (!info.exit.is_error && info.exit.rval >= 0)
            use.reached = LinkOf(tid, "fd/" + std::to_string(info.exit.rval));
          outcome.uses.push_back(use);
        }
      }
    } else if (event != 0) {
      // A new thread or process announced (it is traced from its first instruction).
    } else if (signal == SIGSTOP && !known->second) {
      // A started program's first stop.
    } else if (signal == SIGSTOP && tid != child) {
      // A new thread's first stop.
    } else {
      deliver = signal;
    }
    ::ptrace(resume, tid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
  }

  const off_t size = ::lseek(report, 0, SEEK_END);
  if (size > 0) {
    outcome.report.resize(static_cast<size_t>(size));
    if (::pread(report, &outcome.report[0], outcome.report.size(), 0) != size) outcome.report.clear();
  }
  ::close(report);
  return outcome;
}

}  // namespace shippedtables

// CUntrustedTime: the run's bound of time for what root does not trust, and the child processes
// that look at it and are left behind when it is spent.
#include "UntrustedTime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

#include "FileUtils.h"
#include "StringUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RunTime {
  std::mutex lock;
  bool running = false;
  Clock::duration spent{0};
  std::set<std::string> silent;  // volumes that did not answer in the run
  std::vector<std::string> lines;
  size_t named = 0;  // lines given by ToName
  std::set<std::string> said;
  std::vector<pid_t> unreaped;  // children left behind, reaped once they have ended
};

RunTime& Run() {
  static RunTime* run = new RunTime;  // never destroyed: a look may end at exit
  return *run;
}

std::atomic<unsigned long long> g_started{0};

std::string Seconds() { return std::to_string(CUntrustedTime::kBound.count()) + " s"; }

// Holds run.lock.
void Say(RunTime& run, const std::string& line) {
  if (run.said.insert(line).second) run.lines.push_back(line);
}

// Holds run.lock.
void ReapEnded(RunTime& run) {
  run.unreaped.erase(std::remove_if(run.unreaped.begin(), run.unreaped.end(),
                                    [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                     run.unreaped.end());
}

// In the child: nothing of the caller's but the socket. A descriptor kept would hold what it
// stands for as long as a child that cannot end: a lock (a run's turn), a log, the pipe a caller
// reads the program's output from. The caller's signal handlers would run the caller's clean-up
// in the child.
void BecomeLooker(int& out) {
  if (out <= STDERR_FILENO) out = ::fcntl(out, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // Read-only on all three: the child writes nowhere but its socket.
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (null < 0)
      ::close(standard);
    else
      ::dup2(null, standard);
  }
  if (out > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(out) - 1, 0);
  ::close_range(static_cast<unsigned>(out) + 1, ~0u, 0);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD}) ::signal(sig, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Sends all of `bytes` on the socket with `flags`; false when it could not (the other end gone,
// or, with MSG_DONTWAIT, full).
bool SendAll(int socket, const std::string& bytes, int flags) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | flags);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

void CUntrustedTime::BeginRun() {
  RunTime& run = Run();
  std::lock_guard<std::mutex> hold(run.lock);
  run.running = true;
  run.spent = Clock::duration(0);
  run.silent.clear();
  ReapEnded(run);
}

void CUntrustedTime::EndRun() {
  RunTime& run = Run();
  std::lock_guard<std::mutex> hold(run.lock);
  run.running = false;
  run.spent = Clock::duration(0);
  run.silent.clear();
  run.lines.clear();
  run.said.clear();
  run.named = 0;
  ReapEnded(run);
}

std::vector<std::string> CUntrustedTime::ToName() {
  RunTime& run = Run();
  std::lock_guard<std::mutex> hold(run.lock);
  std::vector<std::string> lines(run.lines.begin() + static_cast<std::ptrdiff_t>(run.named), run.lines.end());
  run.named = run.lines.size();
  return lines;
}

int CUntrustedTime::EnterFolder(int parent, const std::string& name, const std::string& path, bool followLink) {
  const int opened = CFileUtils::OpenAtOnItsFileSystem(parent, name,
                                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (opened >= 0 || errno != EXDEV) return opened;
  if (followLink && CFileUtils::LinkAt(parent, name)) {  // it leads onto another: not followed there
    errno = EXDEV;
    return -1;
  }
  RunTime& run = Run();
  std::lock_guard<std::mutex> hold(run.lock);
  if (run.running) Say(run, "Left out, as " + std::string(CFileUtils::kMountedThere) + ": " + CStringUtils::Escaped(path));
  errno = EXDEV;
  return -1;
}

unsigned long long CUntrustedTime::Started() { return g_started.load(); }

bool CUntrustedTime::Write(int out, const std::string& bytes) { return SendAll(out, bytes, 0); }

void CUntrustedTime::Put(std::string& into, const std::string& field) {
  into += std::to_string(field.size());
  into += ':';
  into += field;
}

bool CUntrustedTime::Take(const std::string& from, size_t& at, std::string& field) {
  const size_t colon = from.find(':', at);
  if (colon == std::string::npos || colon == at || colon - at > 19) return false;
  unsigned long long length = 0;
  for (size_t i = at; i < colon; ++i) {
    if (from[i] < '0' || from[i] > '9') return false;
    length = length * 10 + static_cast<unsigned>(from[i] - '0');
  }
  if (length > from.size() - colon - 1) return false;
  field.assign(from, colon + 1, static_cast<size_t>(length));
  at = colon + 1 + static_cast<size_t>(length);
  return true;
}

CUntrustedTime::Look::Look(const std::string& volume, const std::string& named, const std::string& what,
                           const std::function<void(int out)>& work)
    : m_volume(volume), m_named(named), m_what(what) {
  RunTime& run = Run();
  {
    std::lock_guard<std::mutex> hold(run.lock);
    ReapEnded(run);
    if (run.running && run.silent.count(volume) != 0) {
      Say(run, "Left out, as " + CStringUtils::Escaped(volume) + " did not answer: " + what);
      return;
    }
    if (run.running && run.spent >= kBound) {
      Say(run, "Left out, the " + Seconds() + " a run gives what root does not trust being spent: " + what);
      return;
    }
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    int out = ends[1];
    ::close(ends[0]);
    BecomeLooker(out);
    work(out);
    // No exit handler or stream of the caller's runs in the child: its buffers would be written
    // twice.
    ::_exit(0);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return;
  }
  ++g_started;
  m_pid = pid;
  m_socket = ends[0];
}

CUntrustedTime::Look::~Look() {
  if (m_socket >= 0) ::close(m_socket);
  if (m_pid <= 0) return;
  if (!m_ended || m_silent) ::kill(m_pid, SIGKILL);
  if (::waitpid(m_pid, nullptr, WNOHANG) != 0) return;
  // Still in the kernel (a request its volume never answers holds even SIGKILL) or not yet
  // ended: reaped by a later look or the run's end, never waited for.
  RunTime& run = Run();
  std::lock_guard<std::mutex> hold(run.lock);
  run.unreaped.push_back(m_pid);
}

void CUntrustedTime::Look::Silent() {
  m_silent = true;
  m_ended = true;
  ::kill(m_pid, SIGKILL);
  RunTime& run = Run();
  std::lock_guard<std::mutex> hold(run.lock);
  if (run.running) {
    run.silent.insert(m_volume);
    run.spent = std::max(run.spent, Clock::duration(kBound));
  }
  Say(run, m_named + " did not answer within " + Seconds() +
               " (the bound of time a run gives what root does not trust): left out: " + m_what);
}

size_t CUntrustedTime::Look::Read(char* into, size_t size) {
  if (m_socket < 0 || m_ended || size == 0) return 0;
  RunTime& run = Run();
  for (;;) {
    const ssize_t got = ::recv(m_socket, into, size, MSG_DONTWAIT);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      m_ended = true;
      return 0;
    }
    Clock::duration left;
    {
      std::lock_guard<std::mutex> hold(run.lock);
      left = Clock::duration(kBound) - (run.running ? run.spent : m_waited);
    }
    if (left <= Clock::duration(0)) {
      Silent();
      return 0;
    }
    const auto before = Clock::now();
    pollfd ready{m_socket, POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
    ::poll(&ready, 1, static_cast<int>(wait.count()));
    const Clock::duration waited = Clock::now() - before;
    m_waited += waited;
    std::lock_guard<std::mutex> hold(run.lock);
    if (run.running) run.spent += waited;
  }
}

bool CUntrustedTime::Look::Send(const std::string& bytes) {
  return m_socket >= 0 && !m_ended && SendAll(m_socket, bytes, MSG_DONTWAIT);
}

std::string CUntrustedTime::Look::ReadAll() {
  std::string all;
  char buffer[65536];
  while (const size_t got = Read(buffer, sizeof buffer)) all.append(buffer, got);
  return all;
}

// Command execution and processes.

#include "ProcessUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "ProcessStart.h"
#include "ProcessTree.h"
#include "StringUtils.h"

CriticalSection CProcessUtils::critSecTmp;

namespace {

// ---- running a program directly ----

// Where one standard stream of a child goes. SameAsOutput (error output only) shares the one
// opening of the standard output, so that both streams write one file in the order written.
// Descriptor hands the child an open file of the caller's (a temporary file it made), never
// opened again by name.
enum class StreamKind { Inherit, DevNull, ReadFile, WriteFile, Pipe, SameAsOutput, Descriptor };

struct StreamPlan {
  StreamKind kind = StreamKind::DevNull;
  std::string path;  // ReadFile, WriteFile
  int descriptor = -1;  // Descriptor: the caller's, which stays open
};

struct Launch {
  std::string program;            // as a shell command word: a path, or a name found in PATH
  std::vector<std::string> args;  // the arguments after the program name
  StreamPlan in, out, err;
};

// Exit status of a child whose redirection failed (as a shell reports it) and of a program that
// could not be started.
const int kRedirectFailedStatus = 1;
const int kNotStartedStatus = 127;

bool isExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Finds the program as a shell does: a word holding "/" is used as it stands, any other is
// looked for in the folders of PATH. Empty when there is none.
std::string resolveProgram(const std::string& word) {
  if (word.empty()) return std::string();
  if (word.find('/') != std::string::npos) return word;
  const char* pathVariable = ::getenv("PATH");
  const std::string folders = pathVariable != nullptr ? pathVariable : "/usr/bin:/bin";
  size_t begin = 0;
  for (;;) {
    const size_t colon = folders.find(':', begin);
    std::string folder = folders.substr(begin, colon == std::string::npos ? std::string::npos
                                                                          : colon - begin);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + word;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) break;
    begin = colon + 1;
  }
  return std::string();
}

bool isUnescapedWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '/' || c == '.' || c == '-' || c == '_' || c == '=' || c == '~';
}

// A word that begins with "~" gets the home folder in place of its "~" or "~user" prefix, as a
// shell expands an unquoted word; unknown users leave the word as it is.
std::string expandTilde(const std::string& word) {
  if (word.empty() || word[0] != '~') return word;
  const size_t slash = word.find('/');
  const std::string user = word.substr(1, slash == std::string::npos ? std::string::npos
                                                                     : slash - 1);
  const std::string rest = slash == std::string::npos ? std::string() : word.substr(slash);

  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (user.empty()) {
    if (const char* home = ::getenv("HOME")) return home + rest;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
      return word;
    return found->pw_dir + rest;
  }
  for (char c : user)
    if (!isUnescapedWordChar(c)) return word;
  if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr)
    return word;
  return found->pw_dir + rest;
}

// Moves a close-on-exec descriptor above the standard ones, so that placing one stream in the
// child never overwrites the descriptor of another. -1 (and `fd` closed) on failure.
int aboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// Opens the file a caller named for a run's output: created with `mode` when missing, never
// through a link at the name, and an existing one emptied only when it is the caller's own
// regular file of one name. Root writing where another user may leave a name would otherwise
// write through that user's link, into a file the user then reads, or into a second name of a
// file of root's. The descriptor (close-on-exec), or -1 with errno set.
int openOwnOutput(const std::string& path, mode_t mode) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
    error = EPERM;
  else if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

// A pipe whose ends are above the standard descriptors, both close-on-exec.
bool makePipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) ends[i] = aboveStandard(ends[i]);
  if (ends[0] < 0 || ends[1] < 0) {
    if (ends[0] >= 0) ::close(ends[0]);
    if (ends[1] >= 0) ::close(ends[1]);
    return false;
  }
  return true;
}

// The descriptors the child's standard streams come from, opened by the parent (all
// close-on-exec, above 2). -1 for a stream that is inherited.
class ChildStreams {
 public:
  ChildStreams() = default;
  ~ChildStreams() {
    for (int& fd : fds_) closeOne(fd);
    closeOne(pipe_[0]);
    closeOne(pipe_[1]);
  }
  ChildStreams(const ChildStreams&) = delete;
  ChildStreams& operator=(const ChildStreams&) = delete;

  // Opens the streams in the order input, output, error output, as a shell does its
  // redirections; the first that fails stops the rest. 1 when a file could not be opened, -1
  // when no pipe could be made, 0 when all are ready.
  int open(const Launch& launch) {
    if ((launch.out.kind == StreamKind::Pipe || launch.err.kind == StreamKind::Pipe) &&
        !makePipe(pipe_))
      return -1;
    const StreamPlan* plans[3] = {&launch.in, &launch.out, &launch.err};
    for (int target = 0; target < 3; ++target) {
      const StreamPlan& plan = *plans[target];
      int fd = -1;
      switch (plan.kind) {
        case StreamKind::Inherit:
          continue;
        case StreamKind::Pipe:
          fd = ::fcntl(pipe_[1], F_DUPFD_CLOEXEC, 3);
          break;
        case StreamKind::SameAsOutput:
          fd = fds_[1] >= 0 ? ::fcntl(fds_[1], F_DUPFD_CLOEXEC, 3) : -1;
          break;
        case StreamKind::DevNull:
          fd = ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
          break;
        case StreamKind::Descriptor:
          fd = ::fcntl(plan.descriptor, F_DUPFD_CLOEXEC, 3);
          break;
        case StreamKind::ReadFile:
          fd = ::open(plan.path.c_str(), O_RDONLY | O_CLOEXEC);
          break;
        case StreamKind::WriteFile:
          if (target == 2 && isOutputFile(plan.path)) {
            // The error output names the file the output already opened: one opening for both,
            // or each stream would write over the other from its own start.
            fd = ::fcntl(fds_[1], F_DUPFD_CLOEXEC, 3);
            break;
          }
          fd = openOwnOutput(plan.path, 0666);
          break;
      }
      fds_[target] = aboveStandard(fd);
      if (fds_[target] < 0) return plan.kind == StreamKind::Pipe ? -1 : 1;
    }
    return 0;
  }

  // In the parent after the fork: the read end of the pipe (-1 when there is none); every
  // other descriptor is closed.
  int keepReadEnd() {
    for (int& fd : fds_) closeOne(fd);
    closeOne(pipe_[1]);
    const int readEnd = pipe_[0];
    pipe_[0] = -1;
    return readEnd;
  }

  // In the child, between fork and exec: only async-signal-safe calls. dup2 leaves the copy
  // open across exec; everything opened here closes there.
  bool place() const {
    for (int target = 0; target < 3; ++target) {
      if (fds_[target] >= 0 && ::dup2(fds_[target], target) < 0) return false;
    }
    return true;
  }

 private:
  // True when `path` is the file the standard output was opened on.
  bool isOutputFile(const std::string& path) const {
    struct stat opened, named;
    return fds_[1] >= 0 && ::fstat(fds_[1], &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  }

  static void closeOne(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int fds_[3] = {-1, -1, -1};
  int pipe_[2] = {-1, -1};
};

// Reads what a child wrote to its close-on-exec report pipe (the errno of an exec that failed)
// into `failed`, and closes the pipe. What read gave: 0 when the exec closed the pipe unwritten.
ssize_t readStartReport(int pipeEnd, int& failed) {
  ssize_t got;
  do {
    got = ::read(pipeEnd, &failed, sizeof failed);
  } while (got < 0 && errno == EINTR);
  ::close(pipeEnd);
  return got;
}

// The program's argument vectors, made before the fork: between fork and exec only
// async-signal-safe calls may run.
class Exec {
 public:
  explicit Exec(const Launch& launch) : path_(resolveProgram(launch.program)) {
    argv_.push_back(const_cast<char*>(launch.program.c_str()));
    scriptArgv_.push_back(const_cast<char*>(kShell));
    scriptArgv_.push_back(const_cast<char*>(path_.c_str()));
    for (const std::string& arg : launch.args) {
      argv_.push_back(const_cast<char*>(arg.c_str()));
      scriptArgv_.push_back(const_cast<char*>(arg.c_str()));
    }
    argv_.push_back(nullptr);
    scriptArgv_.push_back(nullptr);
  }

  // Replaces the process with the program; returns only when that failed, with the errno that
  // says why (ENOENT when no program was found). A file without the marks of a program is run
  // as a shell script, as a shell does.
  int run() const {
    if (path_.empty()) return ENOENT;
    ::execv(path_.c_str(), argv_.data());
    if (errno != ENOEXEC) return errno;
    ::execv(kShell, scriptArgv_.data());
    return errno;
  }

 private:
  static constexpr char kShell[] = "/bin/sh";
  std::string path_;
  std::vector<char*> argv_;
  std::vector<char*> scriptArgv_;
};

// Runs the program and waits for it. 0 with the wait status in `status`, -1 when no child could
// be started or waited for. What the child writes to a Pipe stream is collected in `captured`;
// `childPid` receives the child's process id.
int runAndWait(const Launch& launch, int& status, std::string* captured = nullptr,
               pid_t* childPid = nullptr) {
  // Everything the child needs is made before the fork.
  const Exec exec(launch);

  ChildStreams streams;
  const int opened = streams.open(launch);
  if (opened < 0) return -1;
  if (opened > 0) {
    // A redirection that fails ends the command before it starts, as under a shell.
    status = kRedirectFailedStatus << 8;
    return 0;
  }

  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!streams.place()) ::_exit(kRedirectFailedStatus);
    exec.run();
    ::_exit(kNotStartedStatus);
  }

  if (childPid != nullptr) *childPid = pid;
  const int readEnd = streams.keepReadEnd();
  if (readEnd >= 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
      if (got > 0) {
        if (captured != nullptr) captured->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(readEnd);
  }
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

std::string narrow(const std::wstring& text) { return CStringUtils::WStringToString(text); }

// How the words of a command are taken: as a shell takes unquoted words (a leading "~" becomes
// the home folder), or exactly as given (paths and other data).
enum class Words { ExpandTilde, Verbatim };

// The command word and its arguments as the code runs them: narrow, "~" expanded when asked.
Launch makeLaunch(const std::wstring& command, const std::vector<std::wstring>& args,
                  Words words = Words::ExpandTilde) {
  Launch launch;
  const bool expand = words == Words::ExpandTilde;
  launch.program = expand ? expandTilde(narrow(command)) : narrow(command);
  for (const std::wstring& arg : args)
    launch.args.push_back(expand ? expandTilde(narrow(arg)) : narrow(arg));
  return launch;
}

// The process-status tool, by its absolute path: never whatever PATH (or an empty element of
// it, the current folder) offers under that name.
const char kProcessStatusTool[] = "/bin/ps";

// ---- the process lock ----

// Holds critSecTmp for one command run. While another run holds it the waiting thread gives
// the processor away instead of spinning for the whole run. A lock that was never created fails
// to enter and to leave (both recorded in the thread's error trail) and the run goes ahead.
class ProcessLockScope {
 public:
  ProcessLockScope() {
    CriticalSection& lock = CProcessUtils::critSecTmp;
    // The lock's state word: 2 while held.
    while (__atomic_load_n(reinterpret_cast<int32_t*>(&lock), __ATOMIC_ACQUIRE) == 2)
      ::sched_yield();
    rtSynEnterCriticalSection(lock);
  }
  ~ProcessLockScope() { rtSynLeaveCriticalSection(CProcessUtils::critSecTmp); }
  ProcessLockScope(const ProcessLockScope&) = delete;
  ProcessLockScope& operator=(const ProcessLockScope&) = delete;
};

// ---- process lists ----

struct ProcessRow {
  int pid;
  std::string command;
};

// The process list of "ps": the calling user's processes or all users', process id and full
// command line. The listing tool's own line is left out. False when no list could be made.
bool listProcesses(bool currentUserOnly, std::vector<ProcessRow>& rows) {
  Launch launch;
  launch.program = kProcessStatusTool;
  launch.args = {currentUserOnly ? "wwx" : "wwax", "-o", "pid=,command="};
  launch.out.kind = StreamKind::Pipe;
  std::string text;
  int status = 0;
  pid_t lister = -1;
  if (runAndWait(launch, status, &text, &lister) != 0) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;

  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;

    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) continue;
    const int pid = std::atoi(line.c_str() + i);
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (pid == lister) continue;
    rows.push_back(ProcessRow{pid, line.substr(i)});
  }
  return true;
}

// The name as it is matched: with `lastComponentOnly`, the text after the last "/" that is not
// the name's final character.
std::string matchText(const std::wstring& name, bool lastComponentOnly) {
  std::wstring cut = name;
  if (lastComponentOnly && name.size() >= 2) {
    const size_t slash = name.rfind(L'/', name.size() - 2);
    if (slash != std::wstring::npos) cut = name.substr(slash + 1);
  }
  // A name of slashes alone ("/", or what the cut leaves of "a//") names no process but is held
  // by every command line that holds a path: it counts as the empty name.
  if (cut.find_first_not_of(L'/') == std::wstring::npos) cut.clear();
  return narrow(cut);
}

// Ids of the processes whose command line holds `text` as plain text (command lines holding
// "grep" never match). False when no list could be made.
bool findProcesses(const std::string& text, bool currentUserOnly, std::vector<int>& pids) {
  std::vector<ProcessRow> rows;
  if (!listProcesses(currentUserOnly, rows)) return false;
  for (const ProcessRow& row : rows) {
    if (row.pid < 1) continue;
    if (row.command.find("grep") != std::string::npos) continue;
    if (row.command.find(text) == std::string::npos) continue;
    pids.push_back(row.pid);
  }
  return true;
}

int32_t signalOne(int pid, int signalNumber) {
  if (pid <= 1) return PRC_ERR_INVALIDARGS;
  if (::kill(pid, signalNumber) == 0 || errno == ESRCH) return PRC_OK;
  return PRC_ERR_GENERAL;
}

// Applies `signalEach` to every process of the name but the calling one; stops at the first
// failure.
int32_t signalAllByName(const std::wstring& name, bool currentUserOnly,
                        int32_t (*signalEach)(int&)) {
  std::vector<int> pids;
  const int32_t listed =
      CProcessUtils::GetProcessIdListByName_MAC(name, pids, currentUserOnly, false);
  if (listed < 0) return PELUX_FUNNEL(listed);
  const int self = static_cast<int>(::getpid());
  for (int id : pids) {
    if (id == self) continue;
    const int32_t result = signalEach(id);
    if (result < 0) return PELUX_FUNNEL(result);
  }
  return PELUX_FUNNEL(PRC_OK);
}

}  // namespace

namespace Pelux {

inputForExecuteToSafeText::inputForExecuteToSafeText() {}

void* ExecuteSafeToTextThread(void* record) {
  inputForExecuteToSafeText* input = static_cast<inputForExecuteToSafeText*>(record);
  if (input == nullptr) return nullptr;
  std::vector<std::wstring> args = input->argv;
  if (args.empty()) args = CStringUtils::Separate(input->args, L" ");
  Launch launch = makeLaunch(input->command, args);
  // Input, output and error output all on /dev/null: the command runs unattended.
  int status = 0;
  runAndWait(launch, status);
  delete input;
  return nullptr;
}

}  // namespace Pelux

// ---- lock and sleeping ----

int32_t CProcessUtils::InitCritSec() { return rtSynCreateCriticalSection(critSecTmp); }

int32_t CProcessUtils::DestroyCritSec() { return rtSynDestroyCriticalSection(critSecTmp); }

int32_t CProcessUtils::SleepCurrentProcess(unsigned int seconds) {
  ::sleep(seconds);
  return PRC_OK;
}

int32_t CProcessUtils::SleepCurrentProcessMicro(unsigned int microseconds) {
  struct timespec wait;
  wait.tv_sec = microseconds / 1000000u;
  wait.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  return PRC_OK;
}

// ---- escaping ----

int32_t CProcessUtils::EscapeForCommandLineForExecuteSafe(const std::wstring& text,
                                                          std::wstring& escaped) {
  std::wstring result;
  result.reserve(text.size() * 2);
  for (wchar_t c : text) {
    const bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                       (c >= L'0' && c <= L'9') || c == L'/' || c == L'.' || c == L'-' ||
                       c == L'_' || c == L'=' || c == L'~';
    if (!plain) result += L'\\';
    result += c;
  }
  escaped = result;
  return PRC_OK;
}

int32_t CProcessUtils::EscapeForCommandLine(const std::wstring& text, std::wstring& escaped) {
  std::wstring result;
  result.reserve(text.size() * 2);
  for (wchar_t c : text) {
    if (c == L'$' || c == L'\\') result += L'\\';
    result += c;
  }
  escaped = result;
  return PRC_OK;
}

// ---- running commands ----

namespace {

int32_t runLocked(const Launch& launch, int& exitCode, int* endingSignal);

int32_t executeToFile(const Launch& words, int& exitCode, const std::wstring* outFile,
                      const std::wstring* errFile, const std::wstring* inFile,
                      int* endingSignal = nullptr) {
  Launch launch = words;
  if (inFile != nullptr && !inFile->empty()) {
    launch.in.kind = StreamKind::ReadFile;
    launch.in.path = narrow(*inFile);
  }
  if (outFile != nullptr && !outFile->empty()) {
    launch.out.kind = StreamKind::WriteFile;
    launch.out.path = narrow(*outFile);
  }
  // An error file that is the output file shares the output's opening.
  if (errFile != nullptr && !errFile->empty()) {
    launch.err.kind = StreamKind::WriteFile;
    launch.err.path = narrow(*errFile);
  }

  return runLocked(launch, exitCode, endingSignal);
}

// Runs the launch under the process lock and waits for it, as ExecuteSafeToFile answers.
int32_t runLocked(const Launch& launch, int& exitCode, int* endingSignal) {
  int status = 0;
  int run;
  {
    ProcessLockScope lock;
    run = runAndWait(launch, status);
  }
  if (run != 0) return PRC_ERR_GENERAL;
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (endingSignal != nullptr) *endingSignal = signal;
  // Ended by a signal: a run only for a caller that asked for the signal.
  if (!WIFEXITED(status)) return endingSignal != nullptr && signal != 0 ? PRC_OK : PRC_ERR_GENERAL;
  exitCode = WEXITSTATUS(status);
  return PRC_OK;
}

int32_t executeToText(const Launch& words, int& exitCode, std::wstring* out, std::wstring* err,
                      std::wstring* in, int* endingSignal = nullptr) {
  // Files of this call's own, so that calls on several threads never share them; each is handed
  // to the child and read back through the descriptor that made it, never opened by name.
  CTempFile files[3];  // output, error output, input
  const auto hand = [&files](int index, StreamPlan& plan) {
    if (files[index].Make("velmora.") != 0) return false;
    plan.kind = StreamKind::Descriptor;
    plan.descriptor = files[index].Descriptor();
    return true;
  };
  Launch launch = words;
  if (out != nullptr && !hand(0, launch.out)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (err != nullptr) {
    if (err == out) {
      // Both streams go to one file through one opening, read once into `out`.
      launch.err = launch.out;
      err = nullptr;
    } else if (!hand(1, launch.err)) {
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }
  if (in != nullptr) {
    const std::string narrow = CStringUtils::WStringToString(*in);
    // A text that has no narrow form would silently become no input.
    if ((narrow.empty() && !in->empty()) || !hand(2, launch.in) ||
        files[2].Write(narrow.data(), narrow.size()) != 0 ||
        ::lseek(files[2].Descriptor(), 0, SEEK_SET) != 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  int32_t result = runLocked(launch, exitCode, endingSignal);
  if (result >= 0) {
    // The library's own files, filled by the program it started: within the general cap, which
    // a program's output may need beyond a product's text file.
    const unsigned long long cap = CFileUtils::kMaxReadSize;
    std::wstring* texts[3] = {out, err, in};
    for (int i = 0; i < 3; ++i) {
      if (texts[i] == nullptr) continue;
      std::string bytes;
      if (files[i].ReadAll(bytes, cap) != 0) {
        texts[i]->clear();
        break;
      }
      *texts[i] = CFileUtils::DecodeTextFileBytes(bytes);
    }
  }
  for (CTempFile& file : files) {
    if (file.Remove() != 0) result = PRC_ERR_GENERAL;
  }
  return result;
}

// ---- bounded runs ----

// How long a process that was sent SIGTERM has to end before SIGKILL follows.
const int kEndingGraceMs = 2000;

long long nowMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True once the child has ended; it is left a zombie (not reaped), so its process id, and its
// group's, stay reserved until the caller has ended the group.
bool hasEnded(pid_t pid) {
  siginfo_t info;
  info.si_pid = 0;
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Reaps the ended members of the group that came to the caller as orphans (when it reaps its
// orphaned descendants): a zombie still answers for its group.
void reapAdopted(pid_t group) {
  const pid_t self = ::getpid();
  for (const velplatform::ProcessEntry& entry : velplatform::DescendantsOrGroup(0, group)) {
    if (entry.ended && entry.parent == self) ::waitpid(entry.pid, nullptr, WNOHANG);
  }
}

// Ends the child (`group`: its whole process group) with SIGTERM and, after the grace, SIGKILL,
// and reaps the child (unless `reaped`). The checks run every 10 ms, as
// TerminateProcessByProcessID_MAC's do.
void endRun(pid_t pid, bool group, int& status, bool reaped) {
  const pid_t target = group ? -pid : pid;
  ::kill(target, SIGTERM);
  for (int waited = 0; waited < kEndingGraceMs; waited += 10) {
    if (!reaped && hasEnded(pid)) {
      reap(pid, status);
      reaped = true;
    }
    // Once the child is reaped, the group is gone when nothing answers in it.
    if (reaped && group) reapAdopted(pid);
    if (reaped && (!group || ::kill(target, 0) != 0)) return;
    CProcessUtils::SleepCurrentProcessMicro(10000);
  }
  ::kill(target, SIGKILL);
  if (!reaped) reap(pid, status);
}

// How many times what a run left running is looked for and ended: a process that starts
// another as it is ended, or whose children come to the caller once it has ended (the
// grandchildren of a process in a new session), is met in the next round. Eight rounds of
// SIGTERM and SIGKILL end any tree that does not fork on without end.
const int kStrayRounds = 8;

// What a run left running: every live process of its group (`group`, 0 for none) and, with
// `descendants`, every one below the caller that was not there before the run (`before`), the
// program itself (`program`) left out, each with the start time it was listed with. Ended orphans
// given to the caller are reaped on the way.
std::vector<velplatform::ProcessEntry> strays(pid_t group, bool descendants,
                                              const std::vector<pid_t>& before, pid_t program) {
  const pid_t self = ::getpid();
  std::vector<velplatform::ProcessEntry> live;
  for (const velplatform::ProcessEntry& entry :
       velplatform::DescendantsOrGroup(descendants ? self : 0, group)) {
    if (entry.ended) {
      if (entry.parent == self && entry.pid != program) ::waitpid(entry.pid, nullptr, WNOHANG);
      continue;
    }
    if (entry.pid == program || std::find(before.begin(), before.end(), entry.pid) != before.end())
      continue;
    live.push_back(entry);
  }
  return live;
}

// Waits up to `ms` for the processes held to end, reaping those that are the caller's children.
// The checks run every 10 ms, as endRun's do. True once none runs.
bool awaitEnd(const std::vector<velplatform::ProcessHandle>& held, int ms) {
  for (int waited = 0;; waited += 10) {
    bool running = false;
    for (const velplatform::ProcessHandle& process : held) {
      if (process.Running()) {
        running = true;
      } else {
        // Ended: a child of the caller is a zombie until reaped here, so its id is still its own
        // (ECHILD for a process that is not the caller's child).
        ::waitpid(process.Pid(), nullptr, WNOHANG);
      }
    }
    if (!running) return true;
    if (waited >= ms) return false;
    CProcessUtils::SleepCurrentProcessMicro(10000);
  }
}

// Ends what the run left running, each process with SIGTERM and, after the grace, SIGKILL, round
// after round until nothing is left; counts what was ended and names what still runs. Each
// signal goes through a hold on the process taken when it was listed and found to be the one
// listed: one that ends at SIGTERM is not sent SIGKILL, and its id, which the system may give to
// another process meanwhile, gets nothing. A process the caller may not signal (one that became
// another user's) is not waited for: it runs on.
void endStrays(pid_t group, bool descendants, const std::vector<pid_t>& before, pid_t program,
               CProcessUtils::RunReport& report) {
  // Known by id and start time: a later process given a refused one's id is still met.
  std::vector<std::pair<pid_t, unsigned long long>> refused;
  for (int round = 0; round < kStrayRounds; ++round) {
    std::vector<velplatform::ProcessHandle> live;
    for (const velplatform::ProcessEntry& entry : strays(group, descendants, before, program)) {
      const std::pair<pid_t, unsigned long long> known(entry.pid, entry.start);
      if (std::find(refused.begin(), refused.end(), known) != refused.end()) continue;
      velplatform::ProcessHandle process;
      // Ended since it was listed: dropped.
      if (!process.Take(entry.pid, entry.start)) continue;
      const int error = process.Signal(SIGTERM);
      if (error != 0) {
        if (error == EPERM) refused.push_back(known);
        continue;
      }
      live.push_back(std::move(process));
    }
    if (live.empty()) break;
    if (!awaitEnd(live, kEndingGraceMs)) {
      for (const velplatform::ProcessHandle& process : live) process.Signal(SIGKILL);
      awaitEnd(live, kEndingGraceMs);
    }
    // What ended in this round; one still running is listed again in the next.
    for (const velplatform::ProcessHandle& process : live)
      if (!process.Running()) ++report.straysEnded;
  }
  for (const velplatform::ProcessEntry& entry : strays(group, descendants, before, program))
    report.straysRunning.push_back(entry.pid);
}

// Writes the piece to the output file within the cap; the rest is dropped.
void keepOutput(int file, const char* bytes, size_t size, unsigned long long cap,
                CProcessUtils::RunReport& report) {
  size_t keep = size;
  if (cap != 0 && report.outputBytes + keep > cap) {
    keep = static_cast<size_t>(cap - report.outputBytes);
    report.outputCut = true;
  }
  while (keep > 0 && report.writeError == 0) {
    const ssize_t written = ::write(file, bytes, keep);
    if (written < 0) {
      if (errno != EINTR) report.writeError = errno;
      continue;
    }
    if (written == 0) {
      report.writeError = ENOSPC;
      break;
    }
    bytes += written;
    keep -= static_cast<size_t>(written);
    report.outputBytes += static_cast<unsigned long long>(written);
  }
}

// Runs the program within the limits, its output written to `file` (the caller's: it stays open).
int32_t runWithin(const Launch& launch, int file, const CProcessUtils::RunLimits& limits,
                  CProcessUtils::RunReport& report, int& status) {
  report = CProcessUtils::RunReport();
  const Exec exec(launch);

  const int null = aboveStandard(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // What already runs below the caller is none of this run's.
  std::vector<pid_t> before;
  if (limits.endDescendants) {
    for (const velplatform::ProcessEntry& entry : velplatform::DescendantsOrGroup(::getpid(), 0))
      before.push_back(entry.pid);
  }
  int output[2] = {-1, -1};
  int startReport[2] = {-1, -1};
  if (null < 0 || !makePipe(output) || !makePipe(startReport)) {
    for (int fd : {null, output[0], output[1], startReport[0], startReport[1]})
      if (fd >= 0) ::close(fd);
    return PRC_ERR_GENERAL;
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Between fork and exec: async-signal-safe calls only.
    if (limits.ownProcessGroup) ::setpgid(0, 0);
    if (::dup2(null, 0) < 0 || ::dup2(output[1], 1) < 0 || ::dup2(output[1], 2) < 0)
      ::_exit(kRedirectFailedStatus);
    const int failed = exec.run();
    (void)!::write(startReport[1], &failed, sizeof failed);
    ::_exit(kNotStartedStatus);
  }
  // Set here too, so that the group stands before the child may have started anything.
  if (pid > 0 && limits.ownProcessGroup) ::setpgid(pid, pid);
  ::close(null);
  ::close(output[1]);
  ::close(startReport[1]);
  if (pid < 0) {
    ::close(output[0]);
    ::close(startReport[0]);
    return PRC_ERR_GENERAL;
  }
  // The exec closes the report pipe; a failed one writes why first.
  int failed = 0;
  if (readStartReport(startReport[0], failed) == static_cast<ssize_t>(sizeof failed))
    report.startError = failed;

  const int readEnd = output[0];
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  const long long deadline =
      limits.timeLimitSeconds > 0 ? nowMs() + limits.timeLimitSeconds * 1000LL : 0;
  std::vector<char> buffer(65536);
  bool open = true;
  bool ended = false;
  // Reads what is there; false at the pipe's end (every writer gone).
  auto drain = [&]() {
    for (;;) {
      const ssize_t n = ::read(readEnd, buffer.data(), buffer.size());
      if (n > 0) {
        keepOutput(file, buffer.data(), static_cast<size_t>(n), limits.outputCap, report);
      } else if (n == 0) {
        return false;
      } else if (errno != EINTR) {
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
    }
  };
  for (;;) {
    int waitMs = 50;
    if (limits.stop != nullptr && *limits.stop != 0) {
      report.stopped = true;
      break;
    }
    if (deadline != 0) {
      const long long left = deadline - nowMs();
      if (left <= 0) {
        report.timedOut = true;
        break;
      }
      if (left < waitMs) waitMs = static_cast<int>(left);
    }
    if (open) {
      struct pollfd watch = {readEnd, POLLIN, 0};
      if (::poll(&watch, 1, waitMs) > 0) open = drain();
    } else {
      ::poll(nullptr, 0, waitMs);
    }
    if (!ended) ended = hasEnded(pid);
    if (ended) {
      // Whatever it wrote before it ended is in the pipe; a writer still holding the pipe
      // after that is a process it left running.
      if (open) open = drain();
      break;
    }
  }
  if (report.timedOut || report.stopped) {
    endRun(pid, limits.ownProcessGroup, status, false);
  } else {
    reap(pid, status);
  }
  // A process it started that still runs, in its group or (`endDescendants`) out of it, the pipe
  // held or not.
  if (limits.ownProcessGroup || limits.endDescendants)
    endStrays(limits.ownProcessGroup ? pid : 0, limits.endDescendants, before, pid, report);
  // Whatever the ended processes still wrote, up to the pipe's end; a process that left the group
  // and holds the pipe is not waited for.
  if (open) drain();
  ::close(readEnd);
  return PRC_OK;
}

}  // namespace

int32_t CProcessUtils::ExecuteSafeToFile(const std::wstring& command,
                                         const std::vector<std::wstring>& args, int& exitCode,
                                         const std::wstring* outFile,
                                         const std::wstring* errFile,
                                         const std::wstring* inFile, int* endingSignal) {
  return executeToFile(makeLaunch(command, args), exitCode, outFile, errFile, inFile, endingSignal);
}

int32_t CProcessUtils::ExecuteSafeToFileWithin(const std::wstring& command,
                                               const std::vector<std::wstring>& args,
                                               int& exitCode, const std::wstring& outFile,
                                               const RunLimits& limits, RunReport& report,
                                               int& endingSignal) {
  const int file = openOwnOutput(narrow(outFile), 0600);
  if (file < 0) {
    report = RunReport();
    report.writeError = errno;
    return PRC_ERR_GENERAL;
  }
  const int32_t run =
      ExecuteSafeToDescriptorWithin(command, args, exitCode, file, limits, report, endingSignal);
  if (::close(file) != 0 && run == PRC_OK && report.writeError == 0) report.writeError = errno;
  return run;
}

int32_t CProcessUtils::ExecuteSafeToDescriptorWithin(const std::wstring& command,
                                                     const std::vector<std::wstring>& args,
                                                     int& exitCode, int output,
                                                     const RunLimits& limits, RunReport& report,
                                                     int& endingSignal) {
  int status = 0;
  int32_t run;
  {
    ProcessLockScope lock;
    run = runWithin(makeLaunch(command, args), output, limits, report, status);
  }
  if (run != PRC_OK) return run;
  endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  return PRC_OK;
}

int32_t CProcessUtils::ExecuteSafeToDescriptor(const std::wstring& command,
                                               const std::vector<std::wstring>& args,
                                               int& exitCode, int output, int error,
                                               int* endingSignal) {
  Launch launch = makeLaunch(command, args);
  if (output >= 0) {
    launch.out.kind = StreamKind::Descriptor;
    launch.out.descriptor = output;
  }
  if (error >= 0) {
    launch.err.kind = StreamKind::Descriptor;
    launch.err.descriptor = error;
  }
  return runLocked(launch, exitCode, endingSignal);
}

int32_t CProcessUtils::ExecuteSafeToText(const std::wstring& command,
                                         const std::vector<std::wstring>& args, int& exitCode,
                                         std::wstring* out, std::wstring* err,
                                         std::wstring* in, int* endingSignal) {
  return executeToText(makeLaunch(command, args), exitCode, out, err, in, endingSignal);
}

int32_t CProcessUtils::ExecuteVerbatimToText(const std::wstring& command,
                                             const std::vector<std::wstring>& args,
                                             int& exitCode, std::wstring* out,
                                             std::wstring* err) {
  return executeToText(makeLaunch(command, args, Words::Verbatim), exitCode, out, err, nullptr);
}

int32_t CProcessUtils::CreateProcessWithInputAndOutputRedirection(
    const std::wstring& commandLine, const std::wstring& inputFile, std::wstring& output) {
  std::wstring escaped;
  EscapeForCommandLine(commandLine, escaped);

  // Only the caller's line reaches the shell; the redirections are made here, so nothing in
  // the line (a comment, a line feed) can undo them.
  Launch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", narrow(escaped)};
  launch.in.kind = StreamKind::DevNull;
  if (!inputFile.empty()) {
    launch.in.kind = StreamKind::ReadFile;
    launch.in.path = narrow(inputFile);
  }

  if (!output.empty()) {
    // Both streams of the whole line write the file through one opening.
    launch.out.kind = StreamKind::WriteFile;
    launch.out.path = narrow(output);
    launch.err.kind = StreamKind::SameAsOutput;
    int status = 0;
    int run;
    {
      ProcessLockScope lock;
      run = runAndWait(launch, status);
    }
    return run == 0 && status == 0 ? PRC_OK : PRC_ERR_NATIVEAPI;
  }

  // Both streams of the whole line (the shell's own messages included) go to the one pipe.
  launch.out.kind = StreamKind::Pipe;
  launch.err.kind = StreamKind::Pipe;
  std::string captured;
  int status = 0;
  if (runAndWait(launch, status, &captured) != 0) return PRC_ERR_NATIVEAPI;
  output = CStringUtils::StringToWString(captured);
  return PRC_OK;
}

int32_t CProcessUtils::POSIX_CreateChildProcess(std::wstring command,
                                                std::vector<std::wstring> args,
                                                int waitSeconds, bool waitForEnd) {
  inputForExecuteToSafeText* record = new inputForExecuteToSafeText();
  record->command = command;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) record->args += L' ';
    record->args += args[i];
  }
  record->argv = args;

  pthread_t thread;
  if (::pthread_create(&thread, nullptr, &ExecuteSafeToTextThread, record) != 0) {
    delete record;
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (waitSeconds > 0) ::sleep(static_cast<unsigned int>(waitSeconds));
  if (waitForEnd)
    ::pthread_join(thread, nullptr);
  else
    ::pthread_detach(thread);
  return PRC_OK;
}

int32_t CProcessUtils::StartDetached(const std::wstring& program,
                                     const std::vector<std::wstring>& args) {
  const std::string path = narrow(program);
  if (path.empty() || path[0] != '/') return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<std::string> words;
  for (const std::wstring& arg : args) words.push_back(narrow(arg));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (!makePipe(report)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (middle == 0) {
    // Between fork and exec: async-signal-safe calls only.
    ::close(report[0]);
    if (::setsid() < 0) ::_exit(kNotStartedStatus);
    const pid_t child = ::fork();
    if (child != 0) ::_exit(child < 0 ? kNotStartedStatus : 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
      const int failed = errno;
      (void)!::write(report[1], &failed, sizeof failed);
      ::_exit(kNotStartedStatus);
    }
    ::execv(path.c_str(), argv.data());
    const int failed = errno;
    (void)!::write(report[1], &failed, sizeof failed);
    ::_exit(kNotStartedStatus);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int failed = 0;
  const ssize_t got = readStartReport(report[0], failed);
  const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
  return PELUX_FUNNEL(started ? PRC_OK : PRC_ERR_GENERAL);
}

// ---- processes ----

int32_t CProcessUtils::GetProcessIdByName(const std::wstring& name, int& pid,
                                          bool currentUserOnly, bool lastComponentOnly) {
  pid = -1;
  const std::string text = matchText(name, lastComponentOnly);
  // An empty name is held by every command line: it names no process.
  if (text.empty()) return PRC_ERR_INVALIDARGS;
  std::vector<int> pids;
  if (!findProcesses(text, currentUserOnly, pids) || pids.empty()) return PRC_ERR_NATIVEAPI;
  pid = pids.front();
  return pid >= 1 ? PRC_OK : PRC_ERR_NATIVEAPI;
}

int32_t CProcessUtils::GetProcessIdListByName_MAC(const std::wstring& name,
                                                  std::vector<int>& pids,
                                                  bool currentUserOnly,
                                                  bool lastComponentOnly) {
  const std::string text = matchText(name, lastComponentOnly);
  if (text.empty()) return PRC_ERR_INVALIDARGS;
  findProcesses(text, currentUserOnly, pids);
  return PRC_OK;
}

int32_t CProcessUtils::GetFirstProcessIdByMatchingCommand(const std::wstring& pattern, int& pid,
                                                          bool currentUserOnly) {
  pid = -1;
  // The ids pass through a temporary file of the call's own, written and read back through the
  // descriptor that made it, one per line.
  CTempFile file;
  if (file.Make("velmora.") != 0) return PRC_ERR_NATIVEAPI;

  std::vector<int> pids;
  if (!findProcesses(narrow(pattern), currentUserOnly, pids)) return PRC_ERR_NATIVEAPI;
  std::string lines;
  for (int id : pids) lines += std::to_string(id) + "\n";
  std::string bytes;
  if (file.Write(lines.data(), lines.size()) != 0) return PRC_ERR_NATIVEAPI;
  if (file.ReadAll(bytes, CFileUtils::kMaxTextFileSize) != 0 || file.Remove() != 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring text = CFileUtils::DecodeTextFileBytes(bytes);
  const std::vector<std::wstring> items = CStringUtils::Separate(text, L"\n");
  if (items.empty()) return PRC_ERR_NOT_FOUND;
  pid = CStringUtils::StrToI32(items.front());
  return PRC_OK;
}

int32_t CProcessUtils::GetProcessListing_MAC(std::wstring& listing, std::string options) {
  Launch launch;
  launch.program = kProcessStatusTool;
  size_t begin = 0;
  while (begin < options.size()) {
    size_t end = options.find(' ', begin);
    if (end == std::string::npos) end = options.size();
    if (end > begin) launch.args.push_back(options.substr(begin, end - begin));
    begin = end + 1;
  }
  launch.out.kind = StreamKind::Pipe;
  std::string text;
  int status = 0;
  runAndWait(launch, status, &text);
  listing = CStringUtils::StringToWString(text);
  return PRC_OK;
}

int32_t CProcessUtils::TerminateProcessByProcessID_MAC(int pid, int& signalSent, int timeoutMs) {
  if (pid <= 1) return PRC_ERR_INVALIDARGS;
  signalSent = 0;
  // Held from the first signal on: once it has ended, its id may be given to another process,
  // which the SIGKILL must not reach.
  velplatform::ProcessHandle process;
  if (!process.Take(pid)) return PRC_OK;
  int error = process.Signal(SIGTERM);
  if (error != 0) return error == ESRCH ? PRC_OK : PRC_ERR_GENERAL;
  signalSent = 1;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (!process.Running()) return PRC_OK;
    SleepCurrentProcessMicro(10000);
  }
  error = process.Signal(SIGKILL);
  return error == 0 || error == ESRCH ? PRC_OK : PRC_ERR_GENERAL;
}

namespace {

// Ends the first process `find` lists, pass by pass, up to 16 passes (then -1). Never the calling
// process, and never one process twice: a process this call has signalled or could not signal
// is passed over in the later passes. One it could not signal makes the result -1 once no other
// process is left.
template <typename Finder>
int32_t terminateAll(Finder find, int& signalSent, int timeoutMs) {
  const int self = static_cast<int>(::getpid());
  // Processes of the name that could not be signalled (another user's, without the right):
  // the call does not report success.
  std::vector<int> refused;
  // Processes this call has already sent its signals to. Without a grace time the next pass
  // lists the processes again before the one just killed has run to its end, and a zombie whose
  // parent has not yet reaped it stays listed under its name: picking such a process again would
  // spend a pass on it and end fewer processes than there are passes.
  std::vector<int> signalled;
  const auto passedOver = [&](int id) {
    return id == self || std::find(refused.begin(), refused.end(), id) != refused.end() ||
           std::find(signalled.begin(), signalled.end(), id) != signalled.end();
  };
  int32_t result = PRC_ERR_GENERAL;  // after 16 passes, whether or not more remain
  for (int pass = 0; pass < 16; ++pass) {
    std::vector<int> pids;
    find(pids);
    int pid = -1;
    for (int id : pids) {
      if (!passedOver(id)) {
        pid = id;
        break;
      }
    }
    if (pid < 1) {
      result = refused.empty() ? PRC_OK : PRC_ERR_GENERAL;
      break;
    }
    int sent = 0;
    if (CProcessUtils::TerminateProcessByProcessID_MAC(pid, sent, timeoutMs) < 0) {
      refused.push_back(pid);
      continue;
    }
    signalled.push_back(pid);
    if (sent == 1) signalSent = 1;
  }
  return result;
}

// Ids of the processes (other than the calling one) whose executable's own name holds `text`,
// read from /proc; with `currentUserOnly` only those of the effective user. In id order.
void findProcessesByExecutable(const std::string& text, bool currentUserOnly,
                               std::vector<int>& pids) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const int self = static_cast<int>(::getpid());
  const uid_t user = ::geteuid();
  std::vector<int> found;
  while (const struct dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || id < 1 || id == self) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    if (currentUserOnly) {
      struct stat info;
      if (::stat(folder.c_str(), &info) != 0 || info.st_uid != user) continue;
    }
    char target[4096];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) continue;  // a kernel thread, a process gone, or one we may not see
    std::string executable(target, static_cast<size_t>(length));
    // A program replaced on disk while it runs keeps its name with this mark behind it.
    static const std::string kDeleted = " (deleted)";
    if (executable.size() > kDeleted.size() &&
        executable.compare(executable.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      executable.resize(executable.size() - kDeleted.size());
    const size_t slash = executable.rfind('/');
    const std::string own = slash == std::string::npos ? executable : executable.substr(slash + 1);
    if (own.find(text) != std::string::npos) found.push_back(static_cast<int>(id));
  }
  ::closedir(proc);
  std::sort(found.begin(), found.end());
  pids.insert(pids.end(), found.begin(), found.end());
}

// The text an executable's own name must hold for `name`: its last component. Empty when that
// is empty or still holds a "/" (as "/" and "x/" do), since such a text names no executable and
// would otherwise be searched for in vain or, cut differently, match every process.
std::string executableText(const std::wstring& name) {
  const std::string text = matchText(name, true);
  return text.find('/') == std::string::npos ? text : std::string();
}

}  // namespace

int32_t CProcessUtils::TerminateAllProcessesByEXE_MAC(const std::wstring& name, int& signalSent,
                                                      int timeoutMs, bool currentUserOnly) {
  signalSent = 0;
  const std::string text = matchText(name, true);
  if (text.empty()) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const auto find = [&](std::vector<int>& pids) { findProcesses(text, currentUserOnly, pids); };
  return PELUX_FUNNEL(terminateAll(find, signalSent, timeoutMs));
}

int32_t CProcessUtils::GetProcessIdListByExecutableName(const std::wstring& name,
                                                        std::vector<int>& pids,
                                                        bool currentUserOnly) {
  const std::string text = executableText(name);
  if (text.empty()) return PRC_ERR_INVALIDARGS;
  findProcessesByExecutable(text, currentUserOnly, pids);
  return PRC_OK;
}

int32_t CProcessUtils::TerminateAllProcessesByExecutableName(const std::wstring& name,
                                                             int& signalSent, int timeoutMs,
                                                             bool currentUserOnly) {
  signalSent = 0;
  const std::string text = executableText(name);
  if (text.empty()) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const auto find = [&](std::vector<int>& pids) {
    findProcessesByExecutable(text, currentUserOnly, pids);
  };
  return PELUX_FUNNEL(terminateAll(find, signalSent, timeoutMs));
}

int32_t CProcessUtils::PauseProcessByProcessID_MAC(int& pid) { return signalOne(pid, SIGSTOP); }

int32_t CProcessUtils::ResumeProcessByProcessID_MAC(int& pid) { return signalOne(pid, SIGCONT); }

int32_t CProcessUtils::PauseAllProcessesByEXE_MAC(const std::wstring& name,
                                                  bool currentUserOnly) {
  return signalAllByName(name, currentUserOnly, PauseProcessByProcessID_MAC);
}

int32_t CProcessUtils::ResumeAllProcessesByEXE_MAC(const std::wstring& name,
                                                   bool currentUserOnly) {
  return signalAllByName(name, currentUserOnly, ResumeProcessByProcessID_MAC);
}

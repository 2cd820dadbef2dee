// purgona ended by a signal while an uninstall script runs, and the extraction folders a run
// ended by SIGKILL leaves for the next one: what is removed, and the look-alikes that are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ProcessStart.h"
#include "PurgonaRunLock.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"
#include "Waiting.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProducts;
using uninstallertest::InstallProgram;
using uninstallertest::RunProgram;
using uninstallertest::StartProgram;

const char kProgram[] = "/opt/purgona/purgona";

// The extraction folders in /tmp, by name.
std::vector<std::string> ExtractionFolders() {
  std::vector<std::string> found;
  for (const std::string& name : testsupport::ListingOrder("/tmp"))
    if (name.rfind("purgona.", 0) == 0) found.push_back(name);
  return found;
}

// Starts `purgona -u` with the sleeping Sophos script (Sleeping.zip) and waits until the script
// runs: the program's process, and the script's (read from what it wrote).
pid_t StartRemoval(pid_t& script) {
  pid_t program = 0;
  EXPECT_TRUE(uninstallertest::StartUntilScriptRuns({kProgram, "-u"}, "/var/purgona-output", program, script));
  return program;
}

// A folder planted in /tmp with a maker's record: `owner`'s, of `mode`.
void PlantFolder(const std::string& path, uid_t owner, mode_t mode, const std::string& record) {
  testsupport::MakeDirs(path, 0700);
  if (!record.empty()) WriteFile(path + "/.maker", record, 0600);
  WriteFile(path + "/keep", "planted\n", 0600);
  for (const std::string& entry : {path + "/.maker", path + "/keep", path}) {
    if (testsupport::PathExists(entry)) {
      ASSERT_EQ(0, ::lchown(entry.c_str(), owner, owner)) << entry;
    }
  }
  ASSERT_EQ(0, ::chmod(path.c_str(), mode));
}

// Inside the sandbox: Sophos laid out, and the program with the archive whose Sophos script runs
// until it is ended; no core file for SIGQUIT's default action.
void LayOutSleepingRemoval() {
  const struct rlimit noCore = {0, 0};
  ASSERT_EQ(0, ::setrlimit(RLIMIT_CORE, &noCore));
  InstallProducts({8001});
  InstallProgram("/opt/purgona", "Sleeping.zip");
}

// Each signal that ends a run while its uninstall script runs: the script's processes are ended
// with it, the extraction folder with the decrypted script is gone, and the program ends by the
// signal.
TEST(InterruptedRuns, ASignalEndsTheScriptAndRemovesTheFolder) {
  RunInSandbox([] {
    LayOutSleepingRemoval();
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(strsignal(number));
      pid_t script = 0;
      const pid_t program = StartRemoval(script);
      ASSERT_GT(script, 0);
      EXPECT_EQ(1u, ExtractionFolders().size());
      ASSERT_EQ(0, ::kill(program, number));
      int status = 0;
      ASSERT_EQ(program, ::waitpid(program, &status, 0));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status << "\n"
                                                                      << ReadFile("/var/purgona-output");
      EXPECT_TRUE(ExtractionFolders().empty()) << ReadFile("/var/purgona-output");
      EXPECT_TRUE(testsupport::EndedOnceSettled(script));
    }
  });
}

// A run ended by SIGKILL leaves its folder; the next run removes it, and what only looks like one
// stays: another user's, a link (and the root folder it leads to), one whose maker still runs,
// one that is not private, one without a record. A record whose process id now belongs to a
// process started at another time names a maker that has ended.
TEST(InterruptedRuns, TheNextRunRemovesWhatAKilledRunLeft) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram("/opt/purgona", "Sleeping.zip");
    ASSERT_EQ(0, ::chmod("/tmp", 01777));
    pid_t script = 0;
    const pid_t program = StartRemoval(script);
    ASSERT_EQ(0, ::kill(program, SIGKILL));
    ASSERT_EQ(program, ::waitpid(program, nullptr, 0));
    // The script runs on, in its own process group (never the test's own).
    const pid_t group = ::getpgid(script);
    ASSERT_EQ(0, group == ::getpgrp() ? ::kill(script, SIGKILL) : ::kill(-group, SIGKILL));
    EXPECT_TRUE(testsupport::EndedOnceSettled(script));
    const std::vector<std::string> left = ExtractionFolders();
    ASSERT_EQ(1u, left.size());
    const std::string deadMaker = ReadFile("/tmp/" + left[0] + "/.maker");
    EXPECT_EQ(std::to_string(program) + " ", deadMaker.substr(0, deadMaker.find(' ') + 1)) << deadMaker;

    unsigned long long start = 0;
    ASSERT_TRUE(velplatform::ProcessStartTime(::getpid(), start));
    const std::string running = std::to_string(::getpid()) + " " + std::to_string(start) + "\n";
    const std::string reused = std::to_string(::getpid()) + " " + std::to_string(start + 1) + "\n";
    testsupport::MakeDirs("/var/rootonly", 0700);
    WriteFile("/var/rootonly/.maker", deadMaker, 0600);
    WriteFile("/var/rootonly/keep", "root's own\n", 0600);
    const struct {
      const char* name;
      bool removed;
      std::function<void(const std::string&)> plant;
    } plants[] = {
        {"purgona.User01", false, [&](const std::string& at) { PlantFolder(at, 1001, 0700, deadMaker); }},
        {"purgona.Link01", false,
         [&](const std::string& at) {
           ASSERT_EQ(0, ::symlink("/var/rootonly", at.c_str()));
           ASSERT_EQ(0, ::lchown(at.c_str(), 1001, 1001));
         }},
        {"purgona.Link02", false, [&](const std::string& at) { ASSERT_EQ(0, ::symlink("/var/rootonly", at.c_str())); }},
        {"purgona.Alive1", false, [&](const std::string& at) { PlantFolder(at, 0, 0700, running); }},
        {"purgona.Open01", false, [&](const std::string& at) { PlantFolder(at, 0, 0755, deadMaker); }},
        {"purgona.NoRec1", false, [&](const std::string& at) { PlantFolder(at, 0, 0700, ""); }},
        {"purgona.Reuse1", true, [&](const std::string& at) { PlantFolder(at, 0, 0700, reused); }},
    };
    for (const auto& plant : plants) plant.plant("/tmp/" + std::string(plant.name));

    std::string out;
    EXPECT_EQ(0, RunProgram({kProgram, "-i"}, out)) << out;
    const std::string said = "Removed /tmp/" + left[0] + ", the uninstall scripts' folder of a run that ended";
    EXPECT_NE(std::string::npos, out.find(said)) << out;
    EXPECT_NE(std::string::npos, ReadFile("/opt/purgona/Purgona_Log.txt").find(said));
    EXPECT_FALSE(testsupport::PathExists("/tmp/" + left[0]));
    for (const auto& plant : plants) {
      const std::string at = "/tmp/" + std::string(plant.name);
      struct stat info;
      EXPECT_EQ(!plant.removed, ::lstat(at.c_str(), &info) == 0) << plant.name << "\n" << out;
    }
    EXPECT_EQ(ReadFile("/var/rootonly/keep"), "root's own\n");
    EXPECT_EQ(ReadFile("/tmp/purgona.User01/keep"), "planted\n");
  });
}


// A signal that comes while a run copies the earlier log (waited for as the copy's file appears
// beside the log) leaves no partial copy: the run ends by the signal once the copy is renamed
// over the log, which then holds the earlier lines whole.
TEST(InterruptedRuns, ASignalDuringTheEarlierLogsCopyLeavesNoPartialCopy) {
  RunInSandbox([] {
    const struct rlimit noCore = {0, 0};
    ASSERT_EQ(0, ::setrlimit(RLIMIT_CORE, &noCore));  // SIGQUIT's default action
    InstallProgram("/opt/purgona");
    const std::string folder = "/var/logs";
    testsupport::MakeDirs(folder);
    const std::string log = folder + "/run.log";
    std::string earlier;
    for (long line = 0; earlier.size() < (15l << 20); ++line)
      earlier += "earlier line " + std::to_string(line) + "\n";
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(strsignal(number));
      WriteFile(log, earlier, 0600);
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
      const pid_t program = StartProgram({kProgram, "-p", log, "-d", "0"}, "/var/purgona-output");
      // The copy is made beside the log: the signal follows its creation at once (the runs' lock
      // file, made there first, is passed over).
      alignas(struct inotify_event) char events[4096];
      for (bool copyMade = false; !copyMade;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        ASSERT_GT(got, 0);
        for (ssize_t at = 0; at < got;) {
          const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(events + at);
          if (event->len > 0 && std::string(event->name) != runlock::kLockName) copyMade = true;
          at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
      }
      ASSERT_EQ(0, ::kill(program, number));
      ::close(watch);
      int status = 0;
      ASSERT_EQ(program, ::waitpid(program, &status, 0));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status << "\n"
                                                                      << ReadFile("/var/purgona-output");
      std::vector<std::string> left = testsupport::ListingOrder(folder);
      std::sort(left.begin(), left.end());
      EXPECT_EQ((std::vector<std::string>{"Purgona_Run.lock", "run.log"}), left);
      EXPECT_EQ(0u, ReadFile(log).find(earlier));
    }
  });
}

// Whether inotify has told of a folder made in the watched folder whose name begins with
// `prefix`, reading the events there are without waiting for more.
bool FolderMade(int watch, const std::string& prefix) {
  alignas(struct inotify_event) char events[4096];
  bool made = false;
  for (;;) {
    const ssize_t got = ::read(watch, events, sizeof events);
    if (got <= 0) return made;
    for (ssize_t at = 0; at < got;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(events + at);
      if ((event->mask & IN_ISDIR) != 0 && event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0)
        made = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

// While it stands, every opening of /tmp waits for this test's leave (fanotify), which it gives
// at once, but for the first one the program makes after its script folder appeared there
// (inotify): the program is sent the signal before it may go on. That opening is the step after
// the folder's making, so the signal comes while the folder is being made and recorded.
class SignalAtTheFoldersMaking {
 public:
  SignalAtTheFoldersMaking(pid_t program, int number) : m_program(program), m_number(number) {
    m_watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_gate = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    EXPECT_EQ(0, ::pipe2(m_stop, O_CLOEXEC));
    EXPECT_GE(::inotify_add_watch(m_watch, "/tmp", IN_CREATE), 0);
    EXPECT_EQ(0, ::fanotify_mark(m_gate, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, "/tmp"));
    m_answering = std::thread([this] { Answer(); });
  }
  ~SignalAtTheFoldersMaking() {
    ::close(m_stop[1]);
    m_answering.join();
    for (const int descriptor : {m_watch, m_gate, m_stop[0]}) ::close(descriptor);
  }
  // Whether the program was signalled at the folder's making.
  bool Signalled() const { return m_signalled; }

 private:
  void Answer() {
    alignas(struct fanotify_event_metadata) char events[4096];
    bool made = false;
    for (;;) {
      struct pollfd ready[2] = {{m_gate, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 || ready[1].revents != 0) return;
      const ssize_t got = ::read(m_gate, events, sizeof events);
      if (got <= 0) return;
      const struct fanotify_event_metadata* event = reinterpret_cast<const struct fanotify_event_metadata*>(events);
      for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        made = made || FolderMade(m_watch, "purgona.");
        if (made && !m_signalled && event->pid == m_program) {
          ::kill(m_program, m_number);
          m_signalled = true;
        }
        if (event->fd < 0) continue;  // an overflow: nothing waits
        const struct fanotify_response leave = {event->fd, FAN_ALLOW};
        EXPECT_EQ(static_cast<ssize_t>(sizeof leave), ::write(m_gate, &leave, sizeof leave));
        ::close(event->fd);
      }
    }
  }

  pid_t m_program;
  int m_number;
  int m_watch = -1;
  int m_gate = -1;
  int m_stop[2] = {-1, -1};
  std::atomic<bool> m_signalled{false};
  std::thread m_answering;
};

// A signal that comes while the uninstall script's folder is made (held at the run's next step
// after the folder appeared in /tmp) ends the run with the folder removed: the folder is known
// to the handler from its making on, its maker's record written, before the signal is taken.
TEST(InterruptedRuns, ASignalAtTheScriptFoldersMakingLeavesNoFolder) {
  RunInSandbox([] {
    LayOutSleepingRemoval();
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(strsignal(number));
      ::unlink(uninstallertest::kScriptStarted);
      // Started once the gate stands: the child waits for the pipe's end.
      int gate[2];
      ASSERT_EQ(0, ::pipe2(gate, O_CLOEXEC));
      const pid_t program = StartProgram({kProgram, "-u"}, "/var/purgona-output", gate);
      int status = 0;
      bool signalled = false;
      {
        SignalAtTheFoldersMaking signal(program, number);
        ::close(gate[0]);
        ::close(gate[1]);
        // The run ends by the signal. Should the signal reach a script's shell as it starts its
        // command, the shell defers SIGINT until that command ends, and the run waits for the
        // script: a sleeping script is ended here once it runs.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
          if (::waitpid(program, &status, WNOHANG) == program) return true;
          const pid_t script = uninstallertest::StartedScript();
          if (script != 0) ::kill(script, SIGKILL);
          return false;
        }));
        signalled = signal.Signalled();
      }
      ASSERT_TRUE(signalled) << ReadFile("/var/purgona-output");
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status << "\n"
                                                                      << ReadFile("/var/purgona-output");
      EXPECT_TRUE(ExtractionFolders().empty()) << ReadFile("/var/purgona-output");
      EXPECT_FALSE(testsupport::PathExists(uninstallertest::kScriptStarted));  // the script never started
    }
  });
}

}  // namespace

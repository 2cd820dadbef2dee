// Finding, pausing, resuming and ending processes, against sleeping processes with chosen
// command lines.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

using testsupport::EndedOnceSettled;
using testsupport::ProcessAlive;
using testsupport::RunInSandbox;
using testsupport::WaitUntil;

namespace {

// A sleeping process whose command line is "<name> infinity", reaped by a thread of its own as soon
// as it ends (so that an ended process is gone, not a zombie). Killed at the end of the test.
// Without `reaper` no thread is started (a process forked later may then start threads of its
// own under the thread sanitizer); Ended and WaitEnd then reap it.
class FakeProcess {
 public:
  explicit FakeProcess(const std::string& name, uid_t uid = 0, bool ignoreTerm = false,
                       bool reaper = true) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
      if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      ::execl("/bin/sleep", name.c_str(), "infinity", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (reaper) {
      reaper_ = std::thread([this] {
        while (!Reap(0)) {
        }
      });
    }
    // Wait until the new command line shows.
    EXPECT_TRUE(WaitUntil([&] { return CommandLine().find(name) == 0; })) << name;
  }
  ~FakeProcess() {
    if (!ended_) ::kill(pid_, SIGKILL);
    if (reaper_.joinable())
      reaper_.join();
    else
      Reap(0);
  }
  int pid() const { return pid_; }
  // True when it has ended and been reaped.
  bool Ended() {
    if (!reaper_.joinable()) Reap(WNOHANG);
    return ended_;
  }
  // Waits for the end; false only when it never comes.
  bool WaitEnd() {
    return WaitUntil([this] { return Ended(); });
  }
  int TermSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  // The state letter of /proc/<pid>/stat ("T" while stopped).
  char State() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
  }

 private:
  // One wait for the process; true once it has been reaped.
  bool Reap(int options) {
    if (ended_) return true;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, options);
    if (got == pid_) {
      status_ = status;
      ended_ = true;
    }
    return ended_ || (got < 0 && errno != EINTR);
  }

  std::string CommandLine() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/cmdline");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  pid_t pid_ = -1;
  std::thread reaper_;
  std::atomic<bool> ended_{false};
  std::atomic<int> status_{0};
};

// A program started with an argument vector of the test's choosing, in a process group of its
// own and with its output on /dev/null; the group is killed and the program reaped when the
// object goes (a shell's own child must not outlive the test and hold its output open).
// Construction waits until the program has replaced the fork.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& argv,
                 uid_t uid = 0) {
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    char self[4096] = {};
    (void)!::readlink("/proc/self/exe", self, sizeof self - 1);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (::setpgid(0, 0) != 0 || null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
        ::_exit(126);
      if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      ::execv(program.c_str(), words.data());
      ::_exit(127);
    }
    EXPECT_TRUE(WaitUntil([&] { return Executable() != self; })) << program;
  }
  ~StartedProgram() {
    if (ended_) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  int pid() const { return pid_; }
  std::string Executable() const {
    char target[4096] = {};
    const ssize_t length =
        ::readlink(("/proc/" + std::to_string(pid_) + "/exe").c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
  }
  // True when it has ended; reaps it then.
  bool Ended() {
    if (!ended_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  // Waits for the end; false only when it never comes.
  bool WaitEnd() {
    return WaitUntil([this] { return Ended(); });
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// Writes `mark` over the start of the calling process's own command line (the sandbox child
// is a copy of the test program, so the parent keeps its own).
void MarkOwnCommandLine(const char* mark) {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<unsigned long long> values;
  std::string field;
  while (fields >> field) values.push_back(std::strtoull(field.c_str(), nullptr, 10));
  // Fields 48 and 49 of the stat line (the first after ")" is field 3): the argument area.
  ASSERT_GT(values.size(), 46u);
  const unsigned long long start = values[45], end = values[46];
  ASSERT_GT(end - start, std::strlen(mark) + 1);
  std::memcpy(reinterpret_cast<void*>(start), mark, std::strlen(mark));
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(ProcessLookup, MatchesCommandLinesAsPlainText) {
  RunInSandbox([] {
    FakeProcess first("qzLlookupd"), second("qzLxookupd"), filtered("qzLgrepd");
    FakeProcess other("qzLnobodyd", 65534);
    int pid = 0;
    EXPECT_EQ(0, CProcessUtils::GetProcessIdByName(L"qzLlookupd", pid, false, false));
    EXPECT_EQ(first.pid(), pid);
    EXPECT_EQ(0, CProcessUtils::GetProcessIdByName(L"/Applications/X.app/qzLlookupd", pid, false,
                                                   true));
    EXPECT_EQ(first.pid(), pid);

    struct Miss {
      const wchar_t* name;
      bool currentUserOnly, lastComponentOnly;
    };
    const Miss misses[] = {
        {L"/Applications/X.app/qzLlookupd", false, false},  // whole path is not in the line
        {L"/x/qzLlookupd/", false, true},                   // the final "/" stays
        {L"qzL.ookupd", false, false},                      // no pattern matching
        {L"qzLgrepd", false, false},                        // lines holding "grep" never match
        {L"qzLnobodyd", true, false},                       // another user's process
        {L"qzLabsent", false, false},
    };
    for (const Miss& m : misses) {
      pid = 0;
      EXPECT_EQ(-10, CProcessUtils::GetProcessIdByName(m.name, pid, m.currentUserOnly,
                                                       m.lastComponentOnly));
      EXPECT_EQ(-1, pid);
    }
    EXPECT_EQ(0, CProcessUtils::GetProcessIdByName(L"qzLnobodyd", pid, false, false));
    EXPECT_EQ(other.pid(), pid);

    std::vector<int> pids = {42};
    EXPECT_EQ(0, CProcessUtils::GetProcessIdListByName_MAC(L"ookupd infinity", pids, false, false));
    std::sort(pids.begin(), pids.end());
    std::vector<int> expected = {42, first.pid(), second.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, pids);

    EXPECT_EQ(0,
              CProcessUtils::GetFirstProcessIdByMatchingCommand(L"qzLxookupd infinity", pid, true));
    EXPECT_EQ(second.pid(), pid);
    EXPECT_EQ(-6, CProcessUtils::GetFirstProcessIdByMatchingCommand(L"qzLabsent", pid, false));
    EXPECT_EQ(-1, pid);

    std::wstring listing;
    EXPECT_EQ(0, CProcessUtils::GetProcessListing_MAC(listing, "wwax  -o pid=,command="));
    EXPECT_NE(std::wstring::npos,
              listing.find(std::to_wstring(other.pid()) + L" qzLnobodyd infinity\n"));
  });
}

TEST(ProcessSignals, TerminatePauseAndResumeOneProcess) {
  RunInSandbox([] {
    int sent = 7;
    int low = 1;
    EXPECT_EQ(-3, CProcessUtils::TerminateProcessByProcessID_MAC(1, sent, 0));
    EXPECT_EQ(-3, CProcessUtils::TerminateProcessByProcessID_MAC(0, sent, 0));
    EXPECT_EQ(7, sent);
    EXPECT_EQ(-3, CProcessUtils::PauseProcessByProcessID_MAC(low));
    EXPECT_EQ(-3, CProcessUtils::ResumeProcessByProcessID_MAC(low));

    // Ends on SIGTERM within the grace time: the call returns once it has ended, and no SIGKILL
    // follows. The grace time is one no call waits out: a call that waited for the time rather
    // than for the end hangs, and the watchdog stops it. The call runs in a child of the test,
    // which may signal the test's processes as well; its answer is the signals it sent.
    FakeProcess polite("qzLpolited");
    EXPECT_EQ(1, testsupport::RunWithWatchdog([&] {
      int sentThere = 0;
      const int rc = CProcessUtils::TerminateProcessByProcessID_MAC(
          polite.pid(), sentThere, std::numeric_limits<int>::max());
      return rc == 0 ? sentThere : -1;
    }));
    ASSERT_TRUE(polite.WaitEnd());
    EXPECT_EQ(SIGTERM, polite.TermSignal());

    // A process that is gone counts as ended; nothing was sent.
    EXPECT_EQ(0, CProcessUtils::TerminateProcessByProcessID_MAC(polite.pid(), sent, 1000));
    EXPECT_EQ(0, sent);
    int gone = polite.pid();
    EXPECT_EQ(0, CProcessUtils::PauseProcessByProcessID_MAC(gone));
    EXPECT_EQ(0, CProcessUtils::ResumeProcessByProcessID_MAC(gone));

    // No grace time: SIGKILL right after the ignored SIGTERM.
    FakeProcess stubborn("qzLstubbornd", 0, true);
    EXPECT_EQ(0, CProcessUtils::TerminateProcessByProcessID_MAC(stubborn.pid(), sent, 0));
    EXPECT_EQ(1, sent);
    ASSERT_TRUE(stubborn.WaitEnd());
    EXPECT_EQ(SIGKILL, stubborn.TermSignal());

    FakeProcess paused("qzLpaused");
    int pid = paused.pid();
    EXPECT_EQ(0, CProcessUtils::PauseProcessByProcessID_MAC(pid));
    EXPECT_TRUE(WaitUntil([&] { return paused.State() == 'T'; }));
    EXPECT_EQ(0, CProcessUtils::ResumeProcessByProcessID_MAC(pid));
    EXPECT_TRUE(WaitUntil([&] { return paused.State() != 'T'; }));
  });
}

// Each pass ends one process, and none a second time: 20 processes of the name, 16 passes, 16
// ended. The processes stay listed after their end, as zombies under their program's name until
// the test reaps them, as a process killed without a grace time stays listed until it has run to
// its end; a pass that picked one again would leave a live one standing.
TEST(ProcessSignals, TerminateAllStopsAfterSixteenPasses) {
  RunInSandbox([] {
    const std::string name = "qzLmanyd";
    const std::string program = "/tmp/qzbin/" + name;
    testsupport::WriteFile(program, testsupport::ReadFile("/bin/sleep"), 0755);
    std::vector<std::unique_ptr<StartedProgram>> processes;
    for (int i = 0; i < 20; ++i)
      processes.push_back(std::make_unique<StartedProgram>(program, std::vector<std::string>{
                                                                        name, "infinity"}));
    const auto endedCount = [&processes] {
      int ended = 0;
      for (auto& p : processes) ended += EndedOnceSettled(p->pid()) ? 1 : 0;
      return ended;
    };

    int sent = 0;
    EXPECT_EQ(-1, CProcessUtils::TerminateAllProcessesByEXE_MAC(Wide("/opt/" + name), sent, 0,
                                                                false));
    EXPECT_EQ(1, sent);
    ASSERT_EQ(16, endedCount());

    // The rest go in one more call, which then finds only the ones it ended and succeeds.
    for (auto& p : processes) {
      if (!ProcessAlive(p->pid())) {
        EXPECT_TRUE(p->WaitEnd());
      }
    }
    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByEXE_MAC(Wide(name), sent, 0, true));
    EXPECT_EQ(1, sent);
    ASSERT_EQ(20, endedCount());
    for (auto& p : processes) EXPECT_TRUE(p->WaitEnd());

    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByEXE_MAC(Wide(name), sent, 0, false));
    EXPECT_EQ(0, sent);
  });
}

TEST(ProcessSignals, ByNameNeverSignalsTheCallingProcess) {
  RunInSandbox([] {
    MarkOwnCommandLine("qzLselfmark");
    FakeProcess other("qzLselfmark-other");
    int pid = 0;
    ASSERT_EQ(0, CProcessUtils::GetProcessIdByName(L"qzLselfmark", pid, true, false));

    EXPECT_EQ(0, CProcessUtils::PauseAllProcessesByEXE_MAC(L"qzLselfmark", true));
    EXPECT_TRUE(WaitUntil([&] { return other.State() == 'T'; }));
    EXPECT_EQ(0, CProcessUtils::ResumeAllProcessesByEXE_MAC(L"qzLselfmark", true));
    EXPECT_TRUE(WaitUntil([&] { return other.State() != 'T'; }));

    int sent = 0;
    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByEXE_MAC(L"qzLselfmark", sent, 1000, true));
    EXPECT_EQ(1, sent);
    EXPECT_TRUE(other.WaitEnd());
  });
}

TEST(ProcessLookup, TheListingToolIsNeverTakenFromPath) {
  RunInSandbox([] {
    // A "ps" in the current folder (an empty PATH element) and one early in PATH.
    const std::string fake = "echo 4242 qzLfakeps; touch /tmp/fake-ran";
    testsupport::FakeCommand("/tmp/work/ps", fake);
    testsupport::FakeCommand("/tmp/early/ps", fake);
    ASSERT_EQ(0, ::chdir("/tmp/work"));
    ::setenv("PATH", ":/tmp/early:/usr/bin:/bin", 1);

    const std::string name = "qzLrealps";
    FakeProcess real(name);
    std::vector<int> pids;
    EXPECT_EQ(0, CProcessUtils::GetProcessIdListByName_MAC(Wide(name), pids, false, false));
    EXPECT_EQ(std::vector<int>{real.pid()}, pids);
    std::wstring listing;
    EXPECT_EQ(0, CProcessUtils::GetProcessListing_MAC(listing, "ax"));
    EXPECT_NE(std::wstring::npos, listing.find(Wide(name)));
    EXPECT_EQ(std::wstring::npos, listing.find(L"qzLfakeps"));
    EXPECT_NE(0, ::access("/tmp/fake-ran", F_OK));
  });
}

// Users that own no other process in the sandbox (whose PID namespace holds only the test's own
// processes), so that a call that wrongly matched every process of the caller's user could
// signal nothing but the test's own.
const uid_t kLoneUser = 54321;
const uid_t kOtherLoneUser = 54322;
const uid_t kExeOwner = 54323;

// The empty name, and a name of slashes alone (as a whole, or what is left of it after the
// last-path cut), are held by every command line with a path: each is refused before any process
// is looked at.
TEST(ProcessSignals, EmptyNameMatchesNothing) {
  const struct {
    const wchar_t* name;
    bool wholeNameToo;  // refused also when matched whole, not only after the cut
  } cases[] = {{L"", true}, {L"/", true}, {L"//", true}, {L"qzLbystander//", false}};
  RunInSandbox([&cases] {
    FakeProcess bystander("qzLbystander", 0, false, false);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "name: " << std::string(c.name, c.name + wcslen(c.name)));
      std::vector<int> pids = {42};
      int pid = 7;
      for (bool lastComponentOnly : {false, true}) {
        if (!lastComponentOnly && !c.wholeNameToo) continue;
        EXPECT_EQ(-3, CProcessUtils::GetProcessIdListByName_MAC(c.name, pids, false,
                                                                lastComponentOnly));
        EXPECT_EQ(-3, CProcessUtils::GetProcessIdListByName_MAC(c.name, pids, true,
                                                                lastComponentOnly));
        EXPECT_EQ(-3, CProcessUtils::GetProcessIdByName(c.name, pid, false, lastComponentOnly));
      }
      EXPECT_EQ(std::vector<int>{42}, pids);
      EXPECT_EQ(-1, pid);

      testsupport::RunAsUnprivileged([&c] {
        int sent = 7;
        EXPECT_EQ(-3, CProcessUtils::TerminateAllProcessesByEXE_MAC(c.name, sent, 0, false));
        EXPECT_EQ(0, sent);
        if (c.wholeNameToo) {  // these two match the whole name
          EXPECT_EQ(-3, CProcessUtils::PauseAllProcessesByEXE_MAC(c.name, false));
          EXPECT_EQ(-3, CProcessUtils::ResumeAllProcessesByEXE_MAC(c.name, false));
        }
      }, kLoneUser);
    }
    EXPECT_FALSE(bystander.Ended());
    EXPECT_NE('T', bystander.State());
  });
}

TEST(ProcessSignals, TerminateAllReportsProcessesItMayNotSignal) {
  RunInSandbox([] {
    const std::string name = "qzLguarded";
    FakeProcess rootOwned(name, 0, false, false);
    testsupport::RunAsUnprivileged([&name] {
      // Only another user's process has the name: nothing could be ended.
      int sent = 7;
      EXPECT_EQ(-1, CProcessUtils::TerminateAllProcessesByEXE_MAC(Wide(name), sent, 0, false));
      EXPECT_EQ(0, sent);

      // One of its own as well: that one still ends, and the call still fails.
      FakeProcess own(name);
      EXPECT_EQ(-1, CProcessUtils::TerminateAllProcessesByEXE_MAC(Wide(name), sent, 0, false));
      EXPECT_EQ(1, sent);
      EXPECT_TRUE(own.WaitEnd());
    }, kOtherLoneUser);
    EXPECT_FALSE(EndedOnceSettled(rootOwned.pid()));
  });
}

bool Holds(const std::vector<int>& pids, int pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// The executable's own name decides, never what a process was started with: a renamed copy of
// sleep is found under its file's name, while sleep or a shell started under that name is not.
TEST(ProcessLookup, ByExecutableMatchesTheProgramFileNotTheCommandLine) {
  RunInSandbox([] {
    const std::string name = std::string("qzXexe");
    const std::string copy = "/tmp/qzbin/" + name + "-copy";
    testsupport::WriteFile(copy, testsupport::ReadFile("/bin/sleep"), 0755);
    StartedProgram renamed(copy, {"unrelated", "infinity"});
    StartedProgram sleepUnderTheName("/bin/sleep", {name, "infinity"});
    StartedProgram shellUnderTheName("/bin/sh", {"sh", "-c", "sleep infinity", name});
    ASSERT_EQ(copy, renamed.Executable());

    for (const std::wstring& asked :
         {Wide(name), Wide("/Applications/X.app/Contents/MacOS/" + name), Wide(name + "-copy")}) {
      std::vector<int> pids = {42};
      EXPECT_EQ(0, CProcessUtils::GetProcessIdListByExecutableName(asked, pids, false));
      EXPECT_EQ((std::vector<int>{42, renamed.pid()}), pids);
    }
    std::vector<int> pids;
    EXPECT_EQ(0, CProcessUtils::GetProcessIdListByExecutableName(Wide(name + "x"), pids, false));
    EXPECT_TRUE(pids.empty());

    // Another user's copy, left out with currentUserOnly.
    {
      StartedProgram theirs(copy, {"theirs", "infinity"}, kExeOwner);
      pids.clear();
      EXPECT_EQ(0, CProcessUtils::GetProcessIdListByExecutableName(Wide(name), pids, true));
      EXPECT_EQ(std::vector<int>{renamed.pid()}, pids);
      pids.clear();
      EXPECT_EQ(0, CProcessUtils::GetProcessIdListByExecutableName(Wide(name), pids, false));
      std::sort(pids.begin(), pids.end());
      std::vector<int> both = {renamed.pid(), theirs.pid()};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(both, pids);
    }

    // A copy of the calling program: the copy matches, the caller never does.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string own(self);
    own = own.substr(own.rfind('/') + 1);
    const pid_t twin = ::fork();
    if (twin == 0) {
      ::pause();
      ::_exit(0);
    }
    pids.clear();
    EXPECT_EQ(0, CProcessUtils::GetProcessIdListByExecutableName(Wide(own), pids, false));
    EXPECT_TRUE(Holds(pids, twin));
    EXPECT_FALSE(Holds(pids, ::getpid()));
    ::kill(twin, SIGKILL);
    ::waitpid(twin, nullptr, 0);

    // A name that is empty, or keeps a "/" after the last-path cut, names no executable.
    for (const wchar_t* empty : {L"", L"/", L"qzXexe/"}) {
      pids = {42};
      EXPECT_EQ(-3, CProcessUtils::GetProcessIdListByExecutableName(empty, pids, false)) << empty;
      EXPECT_EQ(std::vector<int>{42}, pids);
      int sent = 7;
      EXPECT_EQ(-3, CProcessUtils::TerminateAllProcessesByExecutableName(empty, sent, 0, false));
      EXPECT_EQ(0, sent);
    }
    EXPECT_FALSE(renamed.Ended());
  });
}

// Ending by executable ends every copy of the program and leaves the processes that only carry
// its name in their command line.
TEST(ProcessSignals, TerminateAllByExecutableLeavesNameBearers) {
  RunInSandbox([] {
    const std::string name = std::string("qzXend");
    const std::string copy = "/tmp/qzbin/" + name;
    testsupport::WriteFile(copy, testsupport::ReadFile("/bin/sleep"), 0755);
    StartedProgram first(copy, {"a", "infinity"}), second(copy, {"b", "infinity"});
    StartedProgram bearer("/bin/sleep", {name, "infinity"});
    int sent = 0;
    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByExecutableName(Wide("/x/" + name), sent,
                                                                      1000, false));
    EXPECT_EQ(1, sent);
    EXPECT_TRUE(first.WaitEnd());
    EXPECT_TRUE(second.WaitEnd());
    EXPECT_FALSE(EndedOnceSettled(bearer.pid()));

    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByExecutableName(Wide(name), sent, 0, false));
    EXPECT_EQ(0, sent);
    EXPECT_FALSE(EndedOnceSettled(bearer.pid()));
  });
}

}  // namespace

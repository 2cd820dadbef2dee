// Finding, pausing, resuming and ending processes, against sleeping processes with chosen
// command lines.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessUtils.h"
#include "Sandbox.h"

using testsupport::RunInSandbox;

namespace {

// A sleeping process whose command line is "<name> 600", reaped by a thread of its own as soon
// as it ends (so that an ended process is gone, not a zombie). Killed at the end of the test.
// Without `reaper` no thread is started (a process forked later may then start threads of its
// own under the thread sanitizer); WaitEnd then reaps it.
class FakeProcess {
 public:
  explicit FakeProcess(const std::string& name, uid_t uid = 0, bool ignoreTerm = false,
                       bool reaper = true) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
      if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      ::execl("/bin/sleep", name.c_str(), "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (reaper) {
      reaper_ = std::thread([this] {
        while (!Reap(0)) {
        }
      });
    }
    // Wait until the new command line shows.
    for (int i = 0; i < 500 && CommandLine().find(name) != 0; ++i) ::usleep(2000);
  }
  ~FakeProcess() {
    if (!ended_) ::kill(pid_, SIGKILL);
    if (reaper_.joinable())
      reaper_.join();
    else
      Reap(0);
  }
  int pid() const { return pid_; }
  // Waits up to `ms` for the end; true when it ended.
  bool WaitEnd(int ms) {
    for (int i = 0; i < ms && !ended_; ++i) {
      if (!reaper_.joinable()) Reap(WNOHANG);
      if (!ended_) ::usleep(1000);
    }
    if (!reaper_.joinable() && !ended_) Reap(WNOHANG);
    return ended_;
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
    EXPECT_EQ(0, CProcessUtils::GetProcessIdListByName_MAC(L"ookupd 600", pids, false, false));
    std::sort(pids.begin(), pids.end());
    std::vector<int> expected = {42, first.pid(), second.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, pids);

    EXPECT_EQ(0, CProcessUtils::GetFirstProcessIdByMatchingCommand(L"qzLxookupd 600", pid, true));
    EXPECT_EQ(second.pid(), pid);
    EXPECT_EQ(-6, CProcessUtils::GetFirstProcessIdByMatchingCommand(L"qzLabsent", pid, false));
    EXPECT_EQ(-1, pid);

    std::wstring listing;
    EXPECT_EQ(0, CProcessUtils::GetProcessListing_MAC(listing, "wwax  -o pid=,command="));
    EXPECT_NE(std::wstring::npos,
              listing.find(std::to_wstring(other.pid()) + L" qzLnobodyd 600\n"));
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

    // Ends on SIGTERM within the grace time: no SIGKILL follows.
    FakeProcess polite("qzLpolited");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(0, CProcessUtils::TerminateProcessByProcessID_MAC(polite.pid(), sent, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_EQ(1, sent);
    ASSERT_TRUE(polite.WaitEnd(2000));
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
    ASSERT_TRUE(stubborn.WaitEnd(2000));
    EXPECT_EQ(SIGKILL, stubborn.TermSignal());

    FakeProcess paused("qzLpaused");
    int pid = paused.pid();
    EXPECT_EQ(0, CProcessUtils::PauseProcessByProcessID_MAC(pid));
    for (int i = 0; i < 200 && paused.State() != 'T'; ++i) ::usleep(1000);
    EXPECT_EQ('T', paused.State());
    EXPECT_EQ(0, CProcessUtils::ResumeProcessByProcessID_MAC(pid));
    for (int i = 0; i < 200 && paused.State() == 'T'; ++i) ::usleep(1000);
    EXPECT_NE('T', paused.State());
  });
}

TEST(ProcessSignals, TerminateAllStopsAfterSixteenPasses) {
  RunInSandbox([] {
    const std::wstring name = L"qzLmanyd";
    std::vector<std::unique_ptr<FakeProcess>> processes;
    for (int i = 0; i < 20; ++i) processes.emplace_back(new FakeProcess("qzLmanyd"));
    int sent = 0;
    EXPECT_EQ(-1, CProcessUtils::TerminateAllProcessesByEXE_MAC(L"/opt/" + name, sent, 0, false));
    EXPECT_EQ(1, sent);
    auto endedCount = [&processes] {
      int ended = 0;
      for (auto& p : processes) ended += p->WaitEnd(0) ? 1 : 0;
      return ended;
    };
    for (int i = 0; i < 2000 && endedCount() < 16; ++i) ::usleep(1000);
    ::usleep(50000);
    EXPECT_EQ(16, endedCount());

    // The rest go in one more call, which then finds none and succeeds.
    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByEXE_MAC(name, sent, 0, true));
    EXPECT_EQ(1, sent);
    for (auto& p : processes) EXPECT_TRUE(p->WaitEnd(2000));

    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByEXE_MAC(name, sent, 0, false));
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
    for (int i = 0; i < 200 && other.State() != 'T'; ++i) ::usleep(1000);
    EXPECT_EQ('T', other.State());
    EXPECT_EQ(0, CProcessUtils::ResumeAllProcessesByEXE_MAC(L"qzLselfmark", true));
    for (int i = 0; i < 200 && other.State() == 'T'; ++i) ::usleep(1000);
    EXPECT_NE('T', other.State());

    int sent = 0;
    EXPECT_EQ(0, CProcessUtils::TerminateAllProcessesByEXE_MAC(L"qzLselfmark", sent, 1000, true));
    EXPECT_EQ(1, sent);
    EXPECT_TRUE(other.WaitEnd(2000));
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
    EXPECT_FALSE(bystander.WaitEnd(0));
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
      EXPECT_TRUE(own.WaitEnd(2000));
    }, kOtherLoneUser);
    EXPECT_FALSE(rootOwned.WaitEnd(0));
  });
}

}  // namespace

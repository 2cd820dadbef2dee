// Running commands: escaping, the argument-vector runners, the shell-line runner, the
// background runner, and copying and moving files with the system tools.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "ProcessTree.h"
#include "ProcessUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

using testsupport::FakeCommand;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

namespace {


bool Exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

// A command that writes each of its arguments in brackets, one per line, to /tmp/calls.
void RecordingCommand(const std::string& path) {
  FakeCommand(path, "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> /tmp/calls; done");
}

TEST(Escaping, BothEscapersKeepTheirExactOutput) {
  struct Case {
    std::wstring text, safe, shellVariables;
  };
  const Case cases[] = {
      {L"a b$c", L"a\\ b\\$c", L"a b\\$c"},
      {L"~/y=z.txt", L"~/y=z.txt", L"~/y=z.txt"},
      {L"A-Z_0.9", L"A-Z_0.9", L"A-Z_0.9"},
      {L"it's \"q\"", L"it\\'s\\ \\\"q\\\"", L"it's \"q\""},
      {L"back\\slash", L"back\\\\slash", L"back\\\\slash"},
      {L"t\u00e9\nx", L"t\\\u00e9\\\nx", L"t\u00e9\nx"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    std::wstring out = L"old";
    EXPECT_EQ(0, CProcessUtils::EscapeForCommandLineForExecuteSafe(c.text, out));
    EXPECT_EQ(c.safe, out);
    out = L"old";
    EXPECT_EQ(0, CProcessUtils::EscapeForCommandLine(c.text, out));
    EXPECT_EQ(c.shellVariables, out);
  }
}

TEST(ExecuteSafe, ExitStatusSignalAndMissingProgram) {
  RunInSandbox([] {
    int exitCode = -5;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(L"sh", {L"-c", L"exit 3"}, exitCode));
    EXPECT_EQ(3, exitCode);

    // Ended by a signal: -1 and the exit code untouched; a caller that asks for the signal gets
    // the run, its output and the signal's number.
    exitCode = -5;
    EXPECT_EQ(-1, CProcessUtils::ExecuteSafeToText(L"sh", {L"-c", L"kill -9 $$"}, exitCode));
    EXPECT_EQ(-5, exitCode);
    int signal = -1;
    std::wstring output;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(L"sh", {L"-c", L"echo before; kill -9 $$"},
                                                  exitCode, &output, &output, nullptr, &signal));
    EXPECT_EQ(9, signal);
    EXPECT_EQ(-5, exitCode);
    EXPECT_EQ(L"before\n", output);
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(L"sh", {L"-c", L"exit 4"}, exitCode, nullptr,
                                                  nullptr, nullptr, &signal));
    EXPECT_EQ(0, signal);
    EXPECT_EQ(4, exitCode);

    // A program that cannot be started ends with 127, as under a shell.
    for (const wchar_t* missing : {L"no-such-program-here", L"/no/such/program", L""}) {
      exitCode = -5;
      EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(missing, {}, exitCode)) << missing;
      EXPECT_EQ(127, exitCode) << missing;
    }
  });
}

// What `yes` writes in its first `bytes` bytes.
std::string YesLines(size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "y\n";
  return lines.substr(0, bytes);
}

// A bounded run: the time limit ends the program (or its whole group), a process left running
// in its group is ended when it ends (and one that left the group, for a caller that reaps its
// orphans and asks for it), the output file never passes the cap while the program
// runs on to its end, and a program that cannot be started says why.
TEST(ExecuteSafe, ABoundedRunKeepsToItsLimits) {
  RunInSandbox([] {
    ASSERT_TRUE(velplatform::AdoptOrphanedDescendants());
    FakeCommand("/usr/local/bin/noexec", "exit 0\n");
    ASSERT_EQ(0, ::chmod("/usr/local/bin/noexec", 0644));
    const std::wstring out = L"/tmp/bounded.out";
    const struct {
      const char* name;
      std::wstring command;
      std::vector<std::wstring> args;
      int timeLimit;
      unsigned long long cap;
      bool group;
      int exitCode, signal, startError;
      bool timedOut, cut, stray;
      std::string output;
      bool descendants;
    } cases[] = {
        {"past the limit", L"sh", {L"-c", L"echo $$ > /tmp/pids; exec sleep 1000"}, 1, 0,
         false, -5, SIGTERM, 0, true, false, false, "", false},
        {"its group past the limit",
         L"sh", {L"-c", L"echo $$ > /tmp/pids; sleep 1000 & echo $! >> /tmp/pids; wait"}, 1, 0,
         true, -5, SIGTERM, 0, true, false, false, "", false},
        {"leaves a process in its group",
         L"sh", {L"-c", L"echo $$ > /tmp/pids; sleep 1000 & echo $! >> /tmp/pids; echo done"}, 0,
         0, true, 0, 0, 0, false, false, true, "done\n", false},
        {"leaves a process in a session of its own",
         L"sh", {L"-c", L"echo $$ > /tmp/pids; setsid sleep 1000 & echo $! >> /tmp/pids; echo done"},
         0, 0, true, 0, 0, 0, false, false, true, "done\n", true},
        {"writes past the cap", L"sh", {L"-c", L"echo $$ > /tmp/pids; yes | head -c 100000; exit 2"},
         0, 1000, true, 2, 0, 0, false, true, false, YesLines(1000), false},
        {"missing", L"/no/such/program", {}, 0, 0, true, 127, 0, ENOENT, false, false, false, "", false},
        {"not executable", L"/usr/local/bin/noexec", {}, 0, 0, true, 127, 0, EACCES, false, false,
         false, "", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ::unlink("/tmp/pids");
      CProcessUtils::RunLimits limits;
      limits.timeLimitSeconds = c.timeLimit;
      limits.outputCap = c.cap;
      limits.ownProcessGroup = c.group;
      limits.endDescendants = c.descendants;
      CProcessUtils::RunReport report;
      int exitCode = -5;
      int signal = -1;
      ASSERT_EQ(0, CProcessUtils::ExecuteSafeToFileWithin(c.command, c.args, exitCode, out, limits,
                                                          report, signal));
      EXPECT_EQ(c.exitCode, exitCode);
      EXPECT_EQ(c.signal, signal);
      EXPECT_EQ(c.startError, report.startError);
      EXPECT_EQ(c.timedOut, report.timedOut);
      EXPECT_EQ(c.cut, report.outputCut);
      EXPECT_EQ(c.stray ? 1u : 0u, report.straysEnded);
      EXPECT_TRUE(report.straysRunning.empty());
      EXPECT_EQ(0, report.writeError);
      // Nothing was cut short by the time limit but what the case cuts.
      if (!c.timedOut) {
        EXPECT_EQ(c.output, ReadFile("/tmp/bounded.out"));
      }
      EXPECT_EQ(ReadFile("/tmp/bounded.out").size(), report.outputBytes);
      const std::string pids = Exists("/tmp/pids") ? ReadFile("/tmp/pids") : "";
      std::istringstream lines(pids);
      for (pid_t pid; lines >> pid;) EXPECT_TRUE(testsupport::EndedOnceSettled(pid)) << pid;
    }
  });
}

// A stray that ends at SIGTERM, whose id the system gives to another process before the round's
// SIGKILL (the round held open by a stray that ignores SIGTERM): that process gets no signal.
// The reuse is made certain in the sandbox's PID namespace: the stray, as it ends, stops the
// caller of the run, and the caller is let go on only once the freed id has been given (through
// ns_last_pid) to a process outside the run's tree.
TEST(ExecuteSafe, AStrayIdGivenToAnotherProcessIsNotSignalled) {
  RunInSandbox([] {
    // The run's caller, a child here, so that the process given the id is none of its tree.
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
      if (!velplatform::AdoptOrphanedDescendants()) ::_exit(100);
      // The stray kept by a process that ignores SIGTERM and reaps it (so its id is freed at
      // once); as it ends at SIGTERM it stops this caller ($1).
      const std::wstring script =
          L"( sh -c 'trap \"kill -STOP $1; exit 0\" TERM; echo $$ > /tmp/a.pid; sleep 1000 & wait' a \"$1\" &"
          L"  trap '' TERM; : > /tmp/m.ready; wait; exec sleep 1000 ) &"
          L" until [ -s /tmp/a.pid ] && [ -e /tmp/m.ready ]; do :; done";
      CProcessUtils::RunLimits limits;
      limits.ownProcessGroup = true;
      limits.endDescendants = true;
      CProcessUtils::RunReport report;
      int exitCode = -1;
      int signal = -1;
      const int32_t run = CProcessUtils::ExecuteSafeToFileWithin(
          L"sh", {L"-c", script, L"sh", std::to_wstring(::getpid())}, exitCode, L"/tmp/reuse.out",
          limits, report, signal);
      if (run != 0 || exitCode != 0 || !report.straysRunning.empty()) ::_exit(101);
      ::_exit(static_cast<int>(report.straysEnded));
    }
    ASSERT_TRUE(testsupport::WaitUntil([] { return ReadFile("/tmp/a.pid").find('\n') != std::string::npos; }));
    const pid_t stray = static_cast<pid_t>(std::stol(ReadFile("/tmp/a.pid")));
    // Ended, reaped by its parent, and the caller stopped before its SIGKILL round.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return testsupport::ProcessState(stray) == 0 && testsupport::ProcessState(caller) == 'T';
    }));
    pid_t other = -1;
    for (int attempt = 0; attempt < 16 && other != stray; ++attempt) {
      if (other > 0) {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
      }
      const std::string last = std::to_string(stray - 1);
      const int next = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(next, 0);
      ASSERT_EQ(static_cast<ssize_t>(last.size()), ::write(next, last.data(), last.size()));
      ::close(next);
      other = ::fork();
      ASSERT_GE(other, 0);
      if (other == 0) {
        for (;;) ::pause();
      }
    }
    ASSERT_EQ(stray, other);
    ASSERT_EQ(0, ::kill(caller, SIGCONT));
    int status = 0;
    ASSERT_EQ(caller, ::waitpid(caller, &status, 0));
    // The stray, the one that kept the round open and the stray's own child were ended.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(0, ::waitpid(other, &status, WNOHANG)) << "the process given the stray's id was signalled";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
  });
}

TEST(ExecuteSafe, ArgumentsReachTheProgramAsText) {
  RunInSandbox([] {
    RecordingCommand("/usr/local/bin/recorder");
    const std::vector<std::wstring> args = {
        L"$(touch /tmp/x)", L"`touch /tmp/y`", L"a b;touch /tmp/z", L"*", L"'q'\"", L"",
        L"-n", L"t\u00e9"};
    int exitCode = -5;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(L"recorder", args, exitCode));
    EXPECT_EQ(0, exitCode);
    EXPECT_EQ("[$(touch /tmp/x)]\n[`touch /tmp/y`]\n[a b;touch /tmp/z]\n[*]\n['q'\"]\n[]\n"
              "[-n]\n[t\xc3\xa9]\n",
              ReadFile("/tmp/calls"));
    EXPECT_FALSE(Exists("/tmp/x"));
    EXPECT_FALSE(Exists("/tmp/y"));
    EXPECT_FALSE(Exists("/tmp/z"));
  });
}

TEST(ExecuteSafe, WordsBeginningWithTildeGetTheHomeFolder) {
  RunInSandbox([] {
    RecordingCommand("/home/tester/bin/recorder");
    ::setenv("HOME", "/home/tester", 1);
    int exitCode = -5;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(
                     L"~/bin/recorder",
                     {L"~", L"~/y=z.txt", L"~root/x", L"a~/b", L"~no-such-user-here/x",
                      L"~ro ot/x"},
                     exitCode));
    EXPECT_EQ(0, exitCode);
    EXPECT_EQ("[/home/tester]\n[/home/tester/y=z.txt]\n[/root/x]\n[a~/b]\n"
              "[~no-such-user-here/x]\n[~ro ot/x]\n",
              ReadFile("/tmp/calls"));
  });
}

TEST(ExecuteSafe, StreamsThroughTextAndFiles) {
  RunInSandbox([] {
    int exitCode = -5;
    std::wstring out, err;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(
                     L"sh", {L"-c", L"printf 'out \\303\\251'; printf err >&2; exit 4"},
                     exitCode, &out, &err));
    EXPECT_EQ(4, exitCode);
    EXPECT_EQ(L"out \u00e9", out);
    EXPECT_EQ(L"err", err);

    // The input text is the program's standard input and is read back afterwards.
    std::wstring in = L"line one\nzwei \u00fc\n";
    out.clear();
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(L"cat", {}, exitCode, &out, nullptr, &in));
    EXPECT_EQ(L"line one\nzwei \u00fc\n", out);
    EXPECT_EQ(L"line one\nzwei \u00fc\n", in);

    // One string for both streams: one opening of one file, so nothing is written over.
    std::wstring both;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(
                     L"sh", {L"-c", L"printf abcdef; printf XY >&2; printf gh"}, exitCode, &both,
                     &both));
    EXPECT_EQ(L"abcdefXYgh", both);

    // Without an input the program reads /dev/null, never the host's terminal.
    out.clear();
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToText(L"readlink", {L"/proc/self/fd/0"}, exitCode,
                                                  &out));
    EXPECT_EQ(L"/dev/null\n", out);

    // The temporary files are gone afterwards (the sandbox starts with an empty /tmp).
    EXPECT_EQ(0u, testsupport::SandboxTmpEntries().size());

    // The file form opens the files itself; a path with blanks and quotes stays one path.
    WriteFile("/tmp/in put's", "fed\n");
    const std::wstring outFile = L"/tmp/o $(x)", errFile = L"/tmp/e 'x'", inFile = L"/tmp/in put's";
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(
                     L"sh", {L"-c", L"cat; echo warn >&2"}, exitCode, &outFile, &errFile,
                     &inFile));
    EXPECT_EQ("fed\n", ReadFile("/tmp/o $(x)"));
    EXPECT_EQ("warn\n", ReadFile("/tmp/e 'x'"));

    // Output and error output naming one file, however spelt, share one opening.
    const std::wstring spellings[][2] = {{L"/tmp/both", L"/tmp/both"},
                                         {L"/tmp/both", L"/tmp/./both"}};
    for (const auto& names : spellings) {
      EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(
                       L"sh", {L"-c", L"echo one; echo two >&2; echo three"}, exitCode,
                       &names[0], &names[1]));
      EXPECT_EQ("one\ntwo\nthree\n", ReadFile("/tmp/both"));
    }

    // A redirection file that cannot be opened ends the run as a shell does: status 1, and
    // the program never starts.
    const std::wstring missingIn = L"/tmp/no-such-input", started = L"/tmp/started";
    exitCode = -5;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(L"sh", {L"-c", L"echo run"}, exitCode,
                                                  &started, nullptr, &missingIn));
    EXPECT_EQ(1, exitCode);
    EXPECT_FALSE(Exists("/tmp/started"));

    // Nor is an output file written through a link, into another user's file or through a
    // second name of a file: each would let whoever planted it choose or read what root writes.
    WriteFile("/tmp/root-only", "root's\n", 0600);
    ASSERT_EQ(0, ::symlink("/tmp/root-only", "/tmp/link-out"));
    ASSERT_EQ(0, ::link("/tmp/root-only", "/tmp/second-name"));
    WriteFile("/tmp/users-out", "user's\n", 0644);
    ASSERT_EQ(0, ::chown("/tmp/users-out", 1001, 1001));
    for (const std::wstring refused : {L"/tmp/link-out", L"/tmp/second-name", L"/tmp/users-out"}) {
      exitCode = -5;
      EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(L"sh", {L"-c", L"echo run"}, exitCode, &refused));
      EXPECT_EQ(1, exitCode);
    }
    EXPECT_EQ("root's\n", ReadFile("/tmp/root-only"));
    EXPECT_EQ("user's\n", ReadFile("/tmp/users-out"));
  });
}

TEST(ExecuteSafe, LockThatWasNeverCreatedLetsTheRunGoAhead) {
  RunInSandbox([] {
    CErrorInfo::clear();
    int exitCode = -5;
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(L"true", {}, exitCode));
    EXPECT_EQ(0, exitCode);
    int code = 0;
    std::wstring text;
    CErrorInfo::toString(code, text);
    EXPECT_EQ(-1, code);  // enter and leave failed and were recorded

    CErrorInfo::clear();
    EXPECT_EQ(0, CProcessUtils::InitCritSec());
    EXPECT_EQ(0, CProcessUtils::ExecuteSafeToFile(L"false", {}, exitCode));
    EXPECT_EQ(1, exitCode);
    CErrorInfo::toString(code, text);
    EXPECT_EQ(0, code);
    EXPECT_EQ(0, CProcessUtils::DestroyCritSec());
  });
}

TEST(ExecuteSafe, ThreadsNeverShareOutput) {
  RunInSandbox([] {
    CProcessUtils::InitCritSec();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t, &wrong] {
        for (int i = 0; i < 10; ++i) {
          const std::wstring word = L"t" + std::to_wstring(t) + L"i" + std::to_wstring(i);
          std::wstring out;
          int exitCode = -1;
          if (CProcessUtils::ExecuteSafeToText(L"echo", {word}, exitCode, &out) != 0 ||
              exitCode != 0 || out != word + L"\n")
            ++wrong;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(0u, testsupport::SandboxTmpEntries().size());
    CProcessUtils::DestroyCritSec();
  });
}

TEST(CommandLine, CapturesBothStreamsOrWritesOneFile) {
  RunInSandbox([] {
    // Captured form: "$" reaches the shell escaped; the error output of every part of the line
    // joins the standard output.
    std::wstring output;
    EXPECT_EQ(0, CProcessUtils::CreateProcessWithInputAndOutputRedirection(
                     L"echo $HOME; ls /no-such-dir-here; exit 7", L"", output));
    EXPECT_EQ(0u, output.find(L"$HOME\n")) << std::string(output.begin(), output.end());
    EXPECT_NE(std::wstring::npos, output.find(L"no-such-dir-here"));

    // File form: input and output paths are taken as plain text, never as shell text.
    ASSERT_EQ(0, ::chdir("/tmp"));
    WriteFile("/tmp/in 'a' $(touch p)", "payload\n");
    std::wstring outFile = L"/tmp/out `touch q`'";
    EXPECT_EQ(0, CProcessUtils::CreateProcessWithInputAndOutputRedirection(
                     L"cat", L"/tmp/in 'a' $(touch p)", outFile));
    EXPECT_EQ("payload\n", ReadFile("/tmp/out `touch q`'"));
    EXPECT_FALSE(Exists("/tmp/p"));
    EXPECT_FALSE(Exists("/tmp/q"));

    outFile = L"/tmp/status";
    EXPECT_EQ(-10, CProcessUtils::CreateProcessWithInputAndOutputRedirection(L"false", L"",
                                                                              outFile));
  });
}

TEST(CommandLine, TheLineCannotUndoTheRedirections) {
  RunInSandbox([] {
    WriteFile("/tmp/in", "payload\n");
    // A trailing comment or line feed ends the caller's line, never the redirections.
    const wchar_t* lines[] = {L"cat # note", L"cat\n", L"cat #"};
    for (const wchar_t* line : lines) {
      std::wstring outFile = L"/tmp/out";
      ::unlink("/tmp/out");
      EXPECT_EQ(0, CProcessUtils::CreateProcessWithInputAndOutputRedirection(line, L"/tmp/in",
                                                                             outFile));
      EXPECT_EQ("payload\n", ReadFile("/tmp/out"));
      std::wstring captured;
      EXPECT_EQ(0, CProcessUtils::CreateProcessWithInputAndOutputRedirection(line, L"/tmp/in",
                                                                             captured));
      EXPECT_EQ(L"payload\n", captured);
    }

    // Both streams share one opening of the output file, in the order written.
    std::wstring outFile = L"/tmp/out";
    EXPECT_EQ(0, CProcessUtils::CreateProcessWithInputAndOutputRedirection(
                     L"echo one; echo two >&2; echo three # x", L"", outFile));
    EXPECT_EQ("one\ntwo\nthree\n", ReadFile("/tmp/out"));

    // An input file that cannot be opened: the line never runs.
    outFile = L"/tmp/out";
    EXPECT_EQ(-10, CProcessUtils::CreateProcessWithInputAndOutputRedirection(
                       L"echo ran", L"/tmp/no-such-input", outFile));
    EXPECT_FALSE(Exists("/tmp/out") && ReadFile("/tmp/out") == "ran\n");
  });
}

TEST(BackgroundRun, KeepsEachArgumentWhole) {
  RunInSandbox([] {
    RecordingCommand("/usr/local/bin/recorder");
    EXPECT_EQ(0, CProcessUtils::POSIX_CreateChildProcess(L"recorder", {L"-a", L"b", L"c d"}, 0,
                                                         true));
    EXPECT_EQ("[-a]\n[b]\n[c d]\n", ReadFile("/tmp/calls"));

    // Detached: the call returns after its pause while the command runs on.
    EXPECT_EQ(0, CProcessUtils::POSIX_CreateChildProcess(
                     L"sh", {L"-c", L"echo done > /tmp/late"}, 1, false));
    EXPECT_TRUE(testsupport::WaitUntil([] { return !ReadFile("/tmp/late").empty(); }));
    EXPECT_EQ("done\n", ReadFile("/tmp/late"));

    // A record made by other code with the arguments joined only.
    auto* record = new inputForExecuteToSafeText();
    record->command = L"recorder";
    record->args = L"x  y";
    EXPECT_EQ(nullptr, ExecuteSafeToTextThread(record));
    EXPECT_EQ("[-a]\n[b]\n[c d]\n[x]\n[y]\n", ReadFile("/tmp/calls"));
  });
}

// What a call of the detached starter made from a process of its own saw: its result, whether
// that process was left without a child (waitpid gives ECHILD), and the process's id. A process
// of its own, so that an orphan is never taken in by the caller when the sandbox's first process
// reaps orphans.
struct DetachedStart {
  int rc = -99;
  bool noChild = false;
  pid_t caller = -1;
};

DetachedStart StartDetachedFromChild(const std::wstring& program,
                                     const std::vector<std::wstring>& args) {
  DetachedStart seen;
  seen.caller = ::fork();
  if (seen.caller == 0) {
    const int rc = CProcessUtils::StartDetached(program, args);
    errno = 0;
    const bool noChild = ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
    ::_exit((rc == 0 ? 1 : rc == -1 ? 2 : 3) | (noChild ? 4 : 0));
  }
  int status = 0;
  ::waitpid(seen.caller, &status, 0);
  if (!WIFEXITED(status)) return seen;
  const int code = WEXITSTATUS(status);
  seen.rc = (code & 3) == 1 ? 0 : (code & 3) == 2 ? -1 : -99;
  seen.noChild = (code & 4) != 0;
  return seen;
}

// The detached starter returns while the program still runs (it waits on a pipe the test opens
// only afterwards), leaves the caller no child to reap, hands each argument over exactly and
// reports a program that could not start.
TEST(BackgroundRun, DetachedProgramOutlivesTheCallAndLeavesNoChild) {
  RunInSandbox([] {
    ASSERT_EQ(0, ::mkfifo("/tmp/go", 0600));
    FakeCommand("/tmp/bin/waiter",
                "read word < /tmp/go\n"
                "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> /tmp/calls; done\n"
                "echo \"$word\" >> /tmp/calls\n"
                "echo \"$(cut -d' ' -f6 /proc/$$/stat) $PPID\" > /tmp/session");
    const std::vector<std::wstring> args = {L"a b", L"", L"$(touch /tmp/x)", L"-n", L"t\u00e9",
                                            L"*"};
    const DetachedStart started = StartDetachedFromChild(L"/tmp/bin/waiter", args);
    ASSERT_EQ(0, started.rc);
    EXPECT_TRUE(started.noChild);

    // The program is still there, waiting for a writer, after its caller has gone.
    int writer = -1;
    testsupport::WaitUntil([&] {
      writer = ::open("/tmp/go", O_WRONLY | O_NONBLOCK);
      return writer >= 0;
    });
    ASSERT_GE(writer, 0);
    EXPECT_TRUE(ReadFile("/tmp/calls").empty());
    ASSERT_EQ(3, ::write(writer, "go\n", 3));
    ::close(writer);
    EXPECT_TRUE(testsupport::WaitUntil([] { return !ReadFile("/tmp/session").empty(); }));
    EXPECT_EQ("[a b]\n[]\n[$(touch /tmp/x)]\n[-n]\n[t\xc3\xa9]\n[*]\ngo\n",
              ReadFile("/tmp/calls"));
    EXPECT_FALSE(Exists("/tmp/x"));
    // A session of its own, and not the caller's child.
    const std::string session = ReadFile("/tmp/session");
    EXPECT_NE(std::to_string(::getsid(0)), session.substr(0, session.find(' ')));
    EXPECT_NE(std::to_string(started.caller) + "\n", session.substr(session.find(' ') + 1));

    WriteFile("/tmp/bin/not-executable", "#!/bin/sh\n", 0644);
    for (const wchar_t* missing :
         {L"/no/such/program", L"/tmp/bin/not-executable", L"waiter", L""}) {
      const DetachedStart failed = StartDetachedFromChild(missing, {});
      EXPECT_EQ(-1, failed.rc) << missing;
      EXPECT_TRUE(failed.noChild) << missing;
    }
  });
}

TEST(CopyMove, CopyRunsTheToolWithPathsAfterTheOptions) {
  RunInSandbox([] {
    // Real copies: a source named like an option is a file.
    ASSERT_EQ(0, ::chdir("/tmp"));
    WriteFile("/tmp/-r", "dash file");
    EXPECT_EQ(0, CFileUtils::CopyFile(L"-r", L"copy", 0));
    EXPECT_EQ("dash file", ReadFile("/tmp/copy"));
    WriteFile("/tmp/newer", "newer");
    EXPECT_EQ(-1, CFileUtils::CopyFile(L"/tmp/newer", L"/tmp/copy", 0));
    EXPECT_EQ("dash file", ReadFile("/tmp/copy"));
    EXPECT_EQ(0, CFileUtils::CopyFile(L"/tmp/newer", L"/tmp/copy", 1));
    EXPECT_EQ("newer", ReadFile("/tmp/copy"));
    EXPECT_EQ(-1, CFileUtils::CopyFile(L"/tmp/missing", L"/tmp/other", 0));

    // A recording tool shows the arguments and that nothing runs onto an existing file.
    FakeCommand("/bin/cp", "for a in \"$@\"; do printf '[%s]' \"$a\" >> /tmp/calls; done\n"
                           "echo >> /tmp/calls; printf \"$CP_SAYS\"");
    EXPECT_EQ(-1, CFileUtils::CopyFile(L"/tmp/newer", L"/tmp/copy", 0));
    EXPECT_FALSE(Exists("/tmp/calls"));
    EXPECT_EQ(0, CFileUtils::CopyFile(L"/tmp/newer", L"/tmp/copy", 1));
    EXPECT_EQ(0, CFileUtils::CopyFile(L"/tmp/a b", L"/tmp/c", 0));
    EXPECT_EQ("[-f][--][/tmp/newer][/tmp/copy]\n[--][/tmp/a b][/tmp/c]\n", ReadFile("/tmp/calls"));

    // Status 0 with a warning of 5 characters or more is a failure; less is not.
    ::setenv("CP_SAYS", "warn", 1);
    EXPECT_EQ(0, CFileUtils::CopyFile(L"/tmp/x", L"/tmp/y", 1));
    ::setenv("CP_SAYS", "warn!", 1);
    EXPECT_EQ(-1, CFileUtils::CopyFile(L"/tmp/x", L"/tmp/y", 1));
  });
}

TEST(CopyMove, PathsBeginningWithTildeAreTakenAsTheyStand) {
  RunInSandbox([] {
    ::setenv("HOME", "/home/tester", 1);
    WriteFile("/home/tester/src", "home file");
    WriteFile("/tmp/~/src", "literal file");
    MakeDirs("/tmp/~/out");
    ASSERT_EQ(0, ::chdir("/tmp"));
    EXPECT_EQ(0, CFileUtils::CopyFile(L"~/src", L"~/out/copy", 0));
    EXPECT_EQ("literal file", ReadFile("/tmp/~/out/copy"));
    EXPECT_FALSE(Exists("/home/tester/out"));
    EXPECT_EQ(0, CFileUtils::MoveFile(L"~/src", L"~/out/moved", 0));
    EXPECT_EQ("literal file", ReadFile("/tmp/~/out/moved"));
    EXPECT_EQ("home file", ReadFile("/home/tester/src"));
  });
}

TEST(CopyMove, MoveReplacesTheDestination) {
  RunInSandbox([] {
    WriteFile("/tmp/-src", "moved");
    WriteFile("/tmp/dst", "old");
    ASSERT_EQ(0, ::chdir("/tmp"));
    EXPECT_EQ(0, CFileUtils::MoveFile(L"-src", L"/tmp/dst", 0));
    EXPECT_EQ("moved", ReadFile("/tmp/dst"));
    EXPECT_FALSE(Exists("/tmp/-src"));
    EXPECT_EQ(-1, CFileUtils::MoveFile(L"/tmp/-src", L"/tmp/dst", 0));
  });
}

}  // namespace

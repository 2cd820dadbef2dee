// peluxdiagnose as support staff get it: the program run in the sandbox over a laid-out current
// folder, its console and its log read back.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "CoreFoundation.h"
#include "DiagnoseMask.h"
#include "HostileInputs.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"
#include "MaskCorpus.h"
#include "MaskVariants.h"
#include "CredentialForms.h"

namespace {

using testsupport::FakeCommand;
using testsupport::MakeDirs;
using testsupport::PathExists;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

// The current folder of the runs, inside the sandbox.
const char kFolder[] = "/diag";

struct ProgramRun {
  int exitCode = -1;     // -1 when a signal ended it
  int endingSignal = 0;  // the signal that ended it
  std::string console;
  std::string errors;  // standard error
  double processorSeconds = 0;  // user and system time of the program and what it waited for
  long peakKiB = 0;             // its peak resident memory
};

// A run of the program under way: its process and the read end of its console.
struct StartedRun {
  pid_t pid = -1;
  int console = -1;
};

// Where a run's standard error is kept, inside the sandbox.
const char kErrorsFile[] = "/var/diagnose-stderr";
// Where measured-run writes what a measured run cost, inside the sandbox.
const char kCostFile[] = "/var/diagnose-cost";

// Starts the program in `folder` with `args`, TZ pinned, the `environment` entries added, as the
// user `user` (root: 0), with the signal `ignored` (when not 0) ignored, as nohup starts a
// program; its standard output is the console. A `measured` run is started by measured-run, which
// writes its cost to kCostFile.
StartedRun StartDiagnose(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {},
                         const std::string& folder = kFolder, uid_t user = 0, int ignored = 0,
                         bool measured = false) {
  int out[2];
  if (::pipe(out) != 0) return StartedRun();
  const pid_t child = ::fork();
  if (child == 0) {
    // A run a test ends by SIGQUIT leaves no core file behind.
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const int errors = ::open(kErrorsFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0 || ::dup2(errors, 2) != 2) ::_exit(122);
    if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(123);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    ::setenv("TZ", "UTC", 1);
    for (const std::string& entry : environment) {
      const size_t equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    if (measured) {
      argv.push_back(const_cast<char*>(MEASURED_RUN_PATH));
      argv.push_back(const_cast<char*>(kCostFile));
    }
    argv.push_back(const_cast<char*>(PELUXDIAGNOSE_PATH));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(out[1]);
  StartedRun started;
  started.pid = child;
  started.console = out[0];
  return started;
}

// Reads the started run's console to its end and waits for the program.
ProgramRun FinishDiagnose(const StartedRun& started) {
  ProgramRun run;
  if (started.pid < 0) return run;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(started.console, buffer, sizeof buffer)) > 0)
    run.console.append(buffer, static_cast<size_t>(got));
  ::close(started.console);
  int status = 0;
  struct rusage usage {};
  ::wait4(started.pid, &status, 0, &usage);
  run.processorSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  run.peakKiB = usage.ru_maxrss;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.errors = ReadFile(kErrorsFile);
  return run;
}

ProgramRun RunDiagnose(const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {},
                const std::string& folder = kFolder, uid_t user = 0) {
  return FinishDiagnose(StartDiagnose(args, environment, folder, user));
}

// A run as root in kFolder whose processor time and peak memory are the program's alone: a child
// forked straight from this process would count the pages it shares with it as its own.
ProgramRun MeasuredDiagnose(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) {
  ProgramRun run = FinishDiagnose(StartDiagnose(args, environment, kFolder, 0, 0, true));
  std::istringstream cost(ReadFile(kCostFile));
  if (!(cost >> run.processorSeconds >> run.peakKiB)) {
    ADD_FAILURE() << "measured-run wrote no cost: " << run.errors;
    run.exitCode = -1;
  }
  return run;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A root-owned folder for the runs, writable by root only, holding a harness that prints a line
// and fails.
void LayOutFolder() {
  MakeDirs(kFolder);
  ASSERT_EQ(0, ::chmod(kFolder, 0755));
  FakeCommand(std::string(kFolder) + "/q6test", "echo 'harness ran'\nexit 3\n");
}

// The size of the log of a run in kFolder as laid out, before anything is planted there.
size_t LogOfARunWithNothingPlanted() {
  const ProgramRun base = RunDiagnose({});
  EXPECT_EQ(0, base.exitCode) << base.errors;
  return ReadFile(std::string(kFolder) + "/peluxdiagnose.log").size();
}

std::string Recorded(const std::string& name, const std::string& content) {
  return "File " + name + "\n***Korvan BEGIN_FILE***\n" + content +
         "\n***Korvane END_FILE***\n\n";
}

TEST(DiagnoseProgram, WritesTheSupportLog) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    WriteFile(folder + "/Q6_run.log", "run log line\n");
    WriteFile(folder + "/Q6_old.log.1", "old log line\n");
    WriteFile(folder + "/q6_run.log", "lower case\n");
    WriteFile(folder + "/Q6_notes.txt", "notes\n");

    const ProgramRun run = RunDiagnose({}, {"DB_PASSWORD=s3cret", "LANG=C",
                                     "DEPLOY_KEY=-----BEGIN-----\nkeyline\n-----END-----",
                                     "my_Auth_header=bearer-xyz"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_TRUE(Has(run.console, "Saving file Q6_run.log\n"));
    EXPECT_TRUE(Has(run.console, "Log files...\n"));
    EXPECT_EQ("Complete!\n", run.console.substr(run.console.size() - 10));

    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("^Korvane Q6 Pelux Diagnose Utility\nTest "
                                                  "started: \\d{4}/\\d\\d/\\d\\d "
                                                  "\\d\\d:\\d\\d:\\d\\d\n\n")))
        << log.substr(0, 80);
    EXPECT_TRUE(Has(log, "Collecting system files...\nFile /etc/issue\n***Korvan BEGIN_FILE***\n"));
    EXPECT_TRUE(Has(log, "File /proc/version\n***Korvan BEGIN_FILE***\nLinux version "));
    EXPECT_FALSE(Has(log, "/etc/fstab"));
    EXPECT_TRUE(Has(log, "Collecting key directories...\nFolder list for /opt\n"));
    EXPECT_TRUE(Has(log, "Folder list for /etc\n"));
    EXPECT_TRUE(Has(log, "Folder list for /bin\n"));
    EXPECT_EQ(3u, Count(log, "Folder list for "));

    // The environment, credentials by name only, a value of several lines included.
    EXPECT_TRUE(Has(log, "Collecting runtime information...\nEnvironment variables\n"));
    EXPECT_TRUE(Has(log, "\nDB_PASSWORD=***\n"));
    EXPECT_TRUE(Has(log, "\nLANG=C\n"));
    EXPECT_TRUE(Has(log, "\nTZ=UTC\n"));
    EXPECT_TRUE(Has(log, "\nDEPLOY_KEY=***\n"));
    EXPECT_TRUE(Has(log, "\nmy_Auth_header=***\n"));
    for (const char* secret : {"s3cret", "keyline", "-----END-----", "bearer-xyz"})
      EXPECT_FALSE(Has(log, secret)) << secret;

    // The harness ran and failed: its output is recorded, it is not "not found".
    EXPECT_TRUE(Has(log, "Running Q6 tests...\nharness ran\n"));
    EXPECT_FALSE(Has(log, "Testing harness not found"));

    // Exactly the two framework logs.
    EXPECT_TRUE(Has(log, Recorded("Q6_run.log", "run log line\n")));
    EXPECT_TRUE(Has(log, Recorded("Q6_old.log.1", "old log line\n")));
    EXPECT_EQ(2u, Count(log, "File Q6_"));
    EXPECT_FALSE(Has(log, "q6_run.log"));
    EXPECT_FALSE(Has(log, "Q6_notes.txt"));
    EXPECT_EQ(4u, Count(log, "***Korvan BEGIN_FILE***\n"));
    EXPECT_EQ(4u, Count(log, "\n***Korvane END_FILE***\n\n"));

    // The log holds the environment: owner-only.
    struct stat info;
    ASSERT_EQ(0, ::stat((folder + "/peluxdiagnose.log").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777);
  });
}

// The harness's output goes to a temporary file of the program's own, where the harness sees it
// while it runs; none is left after the run. It is made in the folder TMPDIR names only where no
// one but root can replace an entry there (root's folder no one else writes, or a sticky one),
// judged on the folder reached without another user's link; anywhere else (a user's folder, one
// another user's group or ACL may write, a user's volume, a link of the user's, a relative path)
// in the system's temporary folder, where the user could rename no link over its name.
TEST(DiagnoseProgram, MakesItsTemporaryFilesOnlyWhereNoOneElseCanReplaceThem) {
  RunInSandbox([] {
    LayOutFolder();
    const struct {
      const char* name;
      std::string tmpdir;
      std::function<void()> layOut;
      bool taken;
    } cases[] = {
        {"root's own folder", "/var/own-tmp", [] { MakeDirs("/var/own-tmp"); }, true},
        {"root's sticky folder everyone writes", "/var/sticky-tmp",
         [] {
           MakeDirs("/var/sticky-tmp");
           ::chmod("/var/sticky-tmp", 01777);
         },
         true},
        {"a user's folder", "/var/users-tmp",
         [] {
           MakeDirs("/var/users-tmp");
           ::chown("/var/users-tmp", 1001, 1001);
         },
         false},
        {"root's folder a user's group writes", "/var/group-tmp",
         [] {
           MakeDirs("/var/group-tmp");
           ::chown("/var/group-tmp", 0, 1001);
           ::chmod("/var/group-tmp", 0775);
         },
         false},
        {"root's folder a user writes by its ACL", "/var/acl-tmp",
         [] {
           MakeDirs("/var/acl-tmp");
           testsupport::SetAccessAcl("/var/acl-tmp", "u::rwx,u:1001:rwx,g::r-x,m::rwx,o::r-x");
         },
         false},
        {"a user's link to root's folder", "/var/users-link",
         [] {
           MakeDirs("/var/own-tmp");
           ::symlink("/var/own-tmp", "/var/users-link");
           ::lchown("/var/users-link", 1001, 1001);
         },
         false},
        {"a folder on a user's volume", "/Volumes/Disk/tmp",
         [] {
           testsupport::MountUsersVolume("/Volumes/Disk");
           MakeDirs("/Volumes/Disk/tmp");
         },
         false},
        {"a relative path", "var/own-tmp", [] { MakeDirs("/diag/var/own-tmp"); }, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      c.layOut();
      FakeCommand(std::string(kFolder) + "/q6test",
                  "ls -A '" + c.tmpdir + "'\necho in-tmp\nls -A /tmp | grep peluxdiagnose\n");
      const ProgramRun run = RunDiagnose({}, {"TMPDIR=" + c.tmpdir});
      EXPECT_EQ(0, run.exitCode) << run.errors;
      const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
      const std::string made = "peluxdiagnose\\.[A-Za-z0-9]{6}\n";
      EXPECT_TRUE(std::regex_search(
          log, std::regex("Running Q6 tests...\n" + (c.taken ? made + "in-tmp\n" : "in-tmp\n" + made))))
          << log;
      for (const std::string& folder : {c.tmpdir, std::string("/tmp")}) {
        DIR* listing = ::opendir(folder[0] == '/' ? folder.c_str() : ("/diag/" + folder).c_str());
        ASSERT_NE(nullptr, listing);
        while (const dirent* entry = ::readdir(listing))
          EXPECT_NE(0, std::strncmp(entry->d_name, "peluxdiagnose.", 14)) << entry->d_name;
        ::closedir(listing);
      }
    }
  });
}

// Another user's plants among the "Q6_" names: a link to a secret file, a second name of it
// and a pipe are refused without waiting, each with why; a text holding a NUL is recorded
// without it.
TEST(DiagnoseProgram, RefusesPlantedLogEntries) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    WriteFile("/root/secret.txt", "root only\n", 0600);
    ASSERT_EQ(0, ::symlink("/root/secret.txt", (folder + "/Q6_x.log").c_str()));
    ASSERT_EQ(0, ::link("/root/secret.txt", (folder + "/Q6_hard.log").c_str()));
    ASSERT_EQ(0, ::mkfifo((folder + "/Q6_pipe.log").c_str(), 0666));
    WriteFile(folder + "/Q6_nul.log", std::string("before\0after\n", 13));

    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode);
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "File Q6_x.log\nFailed to read file: a link, not followed\n\n"));
    EXPECT_TRUE(Has(log, "File Q6_pipe.log\nFailed to read file: not a regular file\n\n"));
    EXPECT_TRUE(Has(log, "File Q6_hard.log\nFailed to read file: 2 names (hard links)\n\n"));
    EXPECT_FALSE(Has(log, "root only"));
    EXPECT_TRUE(Has(log, "File Q6_nul.log\n***Korvan BEGIN_FILE***\nbefore"));
    EXPECT_EQ(std::string::npos, log.find('\0'));
    EXPECT_EQ(1u, Count(log, "File Q6_nul.log\n***Korvan BEGIN_FILE***\n"));
    EXPECT_TRUE(Has(run.console, "Saving file Q6_x.log\nFailed to read file: a link, not followed\n"));
  });
}

// Detailed collection (the option may stand anywhere in an argument), another log file and
// another harness.
TEST(DiagnoseProgram, CollectsInDetailWithTheGivenFiles) {
  RunInSandbox([] {
    LayOutFolder();
    MakeDirs("/opt/tools");
    FakeCommand("/opt/tools/q6test", "echo \"other harness $#\"\nexit 0\n");
    ::rmdir("/var/db");  // missing on this system: the listing fails and the run goes on
    const std::string longName = std::string(kFolder) + "/" + std::string(150, 'n') + ".log";
    const ProgramRun run = RunDiagnose({"x--detailed", "--output-file=" + longName,
                                 "--testing-harness=/opt/tools/q6test"});
    EXPECT_EQ(0, run.exitCode);
    // The name is used whole, not cut at 127 characters.
    ASSERT_TRUE(PathExists(longName));
    EXPECT_FALSE(PathExists(std::string(kFolder) + "/peluxdiagnose.log"));
    const std::string log = ReadFile(longName);
    EXPECT_TRUE(Has(log, "File /etc/fstab\n"));
    EXPECT_EQ(3u, Count(log, "\nFile /"));
    EXPECT_EQ(11u, Count(log, "Folder list for "));
    const char* order[] = {"/opt", "/etc", "/bin", "/usr/local", "/usr/local/bin",
                           "/usr/local/sbin", "/lib", "/usr/bin", "/usr/sbin", "/var/lib",
                           "/var/db"};
    size_t at = 0;
    for (const char* folder : order) {
      const size_t found = log.find(std::string("Folder list for ") + folder + "\n", at);
      ASSERT_NE(std::string::npos, found) << folder;
      at = found + 1;
    }
    EXPECT_TRUE(Has(log, "Folder list for /var/db\nFailed to list folder: No such file or directory\n\n"));
    EXPECT_TRUE(Has(log, "Running Q6 tests...\nother harness 0\n"));
    EXPECT_FALSE(Has(log, "harness ran"));
  });
}

// An option's value is what follows its text, wherever the text stands in the argument.
TEST(DiagnoseProgram, AnOptionsValueFollowsItsText) {
  RunInSandbox([] {
    LayOutFolder();
    MakeDirs("/opt/tools");
    FakeCommand("/opt/tools/q6test", "echo 'other harness'\nexit 0\n");
    const ProgramRun run =
        RunDiagnose({"abc--output-file=odd.log", "run--testing-harness=/opt/tools/q6test"});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    EXPECT_TRUE(Has(ReadFile(std::string(kFolder) + "/odd.log"), "Running Q6 tests...\nother harness\n"));
    EXPECT_FALSE(PathExists(std::string(kFolder) + "/le=odd.log"));
  });
}

// A log that cannot be opened for an ordinary reason (here: no right to write in the current
// folder) is no run: the file and the system's reason on standard error, exit status 2, and no
// line that reads as done.
TEST(DiagnoseProgram, ALogThatCannotBeOpenedEndsTheRun) {
  RunInSandbox([] {
    LayOutFolder();
    const ProgramRun run = RunDiagnose({"--output-file=diag.log"}, {}, kFolder, 1000);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("Failed to open log file\n", run.console);
    EXPECT_EQ("peluxdiagnose: the log file diag.log cannot be opened: Permission denied: nothing "
              "was written to it\n",
              run.errors);
    // A name's control characters reach standard error escaped, in the name and in its folder.
    const ProgramRun odd = RunDiagnose({"--output-file=no\x1b[2J/diag.log"}, {}, kFolder, 1000);
    EXPECT_EQ(2, odd.exitCode);
    EXPECT_EQ(std::string::npos, odd.errors.find('\x1b')) << odd.errors;
    EXPECT_TRUE(Has(odd.errors, "the log file no\\x1b[2J/diag.log cannot be opened: its folder no\\x1b[2J: "))
        << odd.errors;
  });
}

TEST(DiagnoseProgram, RejectsAnUnknownArgument) {
  RunInSandbox([] {
    LayOutFolder();
    const ProgramRun run = RunDiagnose({"--detailed", "bogus"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(std::string("Unknown option: bogus\nUsage: ") + PELUXDIAGNOSE_PATH +
                  " [options]\n"
                  "--testing-harness=<program>: Q6 testing harness program\n"
                  "--detailed: Collect detailed information\n"
                  "--output-file=<file>: file to log output to\n",
              run.console);
    EXPECT_FALSE(PathExists(std::string(kFolder) + "/peluxdiagnose.log"));
  });
}

// An option's value after a blank, as purgona takes it; an option given twice, or without its
// value, is refused by name before any log is made.
TEST(DiagnoseProgram, TakesAValueAfterABlankAndRefusesAnOptionGivenTwice) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const ProgramRun blank = RunDiagnose({"--output-file", "blank.log", "--testing-harness", folder + "/q6test"});
    EXPECT_EQ(0, blank.exitCode) << blank.console << blank.errors;
    EXPECT_TRUE(Has(ReadFile(folder + "/blank.log"), "Running Q6 tests...\nharness ran\n"));
    EXPECT_FALSE(PathExists(folder + "/peluxdiagnose.log"));
    const struct {
      std::vector<std::string> args;
      const char* said;
    } refused[] = {
        {{"--output-file=a.log", "--output-file=b.log"}, "option '--output-file' is given twice"},
        {{"--output-file", "a.log", "--output-file=b.log"}, "option '--output-file' is given twice"},
        {{"--detailed", "--detailed"}, "option '--detailed' is given twice"},
        {{"--testing-harness=x", "--testing-harness", "y"}, "option '--testing-harness' is given twice"},
        {{"--detailed", "--output-file"}, "option '--output-file' requires a value"},
        {{"--output-file="}, "option '--output-file' requires a value"},
        {{"--testing-harness=", "--detailed"}, "option '--testing-harness' requires a value"},
        {{"--detailed=no"}, "option '--detailed' takes no value"},
        // A next argument that begins with "-" is no value: a name that does follows "=".
        {{"--output-file", "--detailed"},
         "option '--output-file' requires a value, not '--detailed' (a value that begins with \"-\" follows \"=\")"},
        {{"--testing-harness", "-x\x1b"},
         "option '--testing-harness' requires a value, not '-x\\x1b' (a value that begins with \"-\" follows \"=\")"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.said);
      const ProgramRun run = RunDiagnose(c.args);
      EXPECT_EQ(1, run.exitCode);
      EXPECT_EQ(std::string("peluxdiagnose: ") + c.said + "\n", run.errors);
      EXPECT_TRUE(Has(run.console, "Usage: ")) << run.console;
      for (const char* log : {"a.log", "b.log", "peluxdiagnose.log", "--detailed"}) EXPECT_FALSE(PathExists(folder + "/" + log));
    }
    // An unknown option, and a word after "--" (which opens no operands here), is named.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"-x"}, {"--", "-x.log"}}) {
      SCOPED_TRACE(args[0]);
      const ProgramRun run = RunDiagnose(args);
      EXPECT_EQ(1, run.exitCode);
      EXPECT_TRUE(Has(run.console, "Unknown option: " + args[0] + "\nUsage: ")) << run.console;
      EXPECT_FALSE(PathExists(folder + "/peluxdiagnose.log"));
    }
    // Given after "=", such a name is taken.
    const ProgramRun dashed = RunDiagnose({"--output-file=-x.log"});
    EXPECT_EQ(0, dashed.exitCode) << dashed.errors;
    EXPECT_TRUE(PathExists(folder + "/-x.log"));
  });
}

// A log named as the framework's logs are is not recorded into itself: told by the file, also
// through a second folder name that leads to it.
TEST(DiagnoseProgram, NeverRecordsItsOwnLog) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    WriteFile(folder + "/Q6_run.log", "run log line\n");
    for (const std::string& output : {std::string("Q6_support.log"), folder + "/./Q6_support.log"}) {
      SCOPED_TRACE(output);
      ::unlink((folder + "/Q6_support.log").c_str());
      const ProgramRun run = RunDiagnose({"--output-file=" + output});
      EXPECT_EQ(0, run.exitCode) << run.errors;
      EXPECT_TRUE(Has(run.console, "Not recording file Q6_support.log: it is this run's own log\n")) << run.console;
      const std::string log = ReadFile(folder + "/Q6_support.log");
      EXPECT_TRUE(Has(log, Recorded("Q6_run.log", "run log line\n")));
      EXPECT_EQ(1u, Count(log, "File Q6_")) << log;
      EXPECT_EQ(1u, Count(log, "Korvane Q6 Pelux Diagnose Utility")) << log;
    }
  });
}

// A harness that is missing is "not found", one that is there but may not be run is named with
// why, and neither runs; for root, a default
// one that is there but that root does not trust (in a folder others may write, or another
// user's) is refused with the reason, and never runs; a harness named on the command line runs
// as given.
TEST(DiagnoseProgram, ReportsAHarnessItCannotRun) {
  RunInSandbox([] {
    const struct {
      const char* name;
      std::string folder;
      mode_t folderMode;
      std::string harnessScript;  // empty: no harness file
      mode_t harnessMode;
      std::vector<std::string> args;
      bool runs;
      const char* said;  // what the log says after "Running Q6 tests...\n" when it does not run
      uid_t owner = 0;   // of the harness
    } cases[] = {
        {"missing", "/h1", 0755, "", 0, {}, false, "\tTesting harness not found\n"},
        // "Not found" only when nothing stands at the name; a file that may not be run is named.
        {"not executable", "/h2", 0755, "touch /tmp/ran\n", 0644, {}, false,
         "\tTesting harness may not be run: /h2/q6test: not executable\n"},
        {"named and not executable", "/h7", 0755, "touch /tmp/ran\n", 0600,
         {"--testing-harness=/h7/q6test"}, false,
         "\tTesting harness may not be run: /h7/q6test: not executable\n"},
        {"named folder", "/h8", 0755, "", 0, {"--testing-harness=/h8"}, false,
         "\tTesting harness may not be run: /h8: a folder, not a program\n"},
        {"folder others may write", "/h3", 0777, "touch /tmp/ran\n", 0755, {}, false,
         "\tTesting harness refused: /h3/q6test: /h3 is writable by others\n"},
        {"named harness missing", "/h4", 0755, "", 0, {"--testing-harness=/h4/none"}, false,
         "\tTesting harness not found\n"},
        {"named in a folder others may write", "/h5", 0777, "touch /tmp/ran\n", 0755,
         {"--testing-harness=./q6test"}, true, nullptr},
        {"another user's", "/h6", 0755, "touch /tmp/ran\n", 0755, {}, false,
         "\tTesting harness refused: /h6/q6test: /h6/q6test belongs to uid 65534, neither root nor an administrator\n",
         65534},
    };
    for (const auto& c : cases) {
      MakeDirs(c.folder);
      ASSERT_EQ(0, ::chmod(c.folder.c_str(), c.folderMode));
      if (!c.harnessScript.empty()) {
        FakeCommand(c.folder + "/q6test", c.harnessScript);
        ASSERT_EQ(0, ::chmod((c.folder + "/q6test").c_str(), c.harnessMode));
        ASSERT_EQ(0, ::chown((c.folder + "/q6test").c_str(), c.owner, c.owner));
      }
      ::unlink("/tmp/ran");
      const ProgramRun run = RunDiagnose(c.args, {}, c.folder);
      EXPECT_EQ(0, run.exitCode) << c.name;
      const std::string log = ReadFile(c.folder + "/peluxdiagnose.log");
      if (c.said != nullptr) {
        EXPECT_TRUE(Has(log, std::string("Running Q6 tests...\n") + c.said)) << c.name << "\n" << log;
      } else {
        EXPECT_FALSE(Has(log, "Testing harness")) << c.name;
      }
      EXPECT_EQ(c.runs, PathExists("/tmp/ran")) << c.name;
      // The log files are still collected after a harness that did not run.
      EXPECT_TRUE(Has(run.console, "Log files...\n")) << c.name;
    }
  });
}

// Root runs the program in a folder another user may write, where that user has left a file at
// the log's name. Only root's own regular file of one name that no one else may read or write is
// written (emptied first); anything else stops the run before a line is written, with the
// reason on standard error and exit status 2. A name that cannot be opened at all (its folder
// missing) ends the same way, with the folder and the system's reason.
TEST(DiagnoseProgram, WritesOnlyAnOwnerOnlyLog) {
  RunInSandbox([] {
    // A run stuck on the pipe ends the sandbox, reported as a signal.
    alarm(testsupport::kHangAlarmSeconds);
    const std::string folder = "/srv/shared";
    MakeDirs(folder);
    ASSERT_EQ(0, ::chown(folder.c_str(), 1000, 1000));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
    WriteFile("/root/victim", "root only\n", 0600);
    const struct {
      const char* name;  // given to --output-file, relative to the folder
      std::function<void(const std::string&)> plant;
      const char* refusal;  // on standard error; null: written, "": the plain failure
    } cases[] = {
        {"users.log",
         [](const std::string& path) {
           WriteFile(path, "planted\n", 0600);
           ASSERT_EQ(0, ::chown(path.c_str(), 1000, 1000));
         },
         "belongs to uid 1000"},
        {"link.log",
         [](const std::string& path) { ASSERT_EQ(0, ::symlink("/root/victim", path.c_str())); },
         "is a link"},
        {"dangling.log",
         [](const std::string& path) { ASSERT_EQ(0, ::symlink("/root/new", path.c_str())); },
         "is a link"},
        {"pipe.log",
         [](const std::string& path) {
           ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
           ASSERT_EQ(0, ::chown(path.c_str(), 1000, 1000));
         },
         "is not a regular file"},
        {"/dev/null", [](const std::string&) {}, "is not a regular file"},
        {"hard.log",
         [](const std::string& path) { ASSERT_EQ(0, ::link("/root/victim", path.c_str())); },
         "has 2 names (hard links)"},
        {"readable.log",
         [](const std::string& path) { WriteFile(path, "planted\n", 0640); },
         "may be read or written by group or others"},
        {"own.log", [](const std::string& path) { WriteFile(path, "old run\n", 0600); }, nullptr},
        {"absent.log", [](const std::string&) {}, nullptr},
        {"missing/folder.log", [](const std::string&) {},
         "cannot be opened: its folder missing: No such file or directory"},
        // A folder's path, not the system's "No such file" for the empty name after its "/",
        // also where its folders are missing (judged before them, which are never made).
        {"logs/", [](const std::string& path) { MakeDirs(path); }, "names no file"},
        {"fresh/sub/", [](const std::string&) {}, "names no file"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = c.name[0] == '/' ? c.name : folder + "/" + c.name;
      c.plant(path);
      const std::vector<std::string> listed = testsupport::ListingOrder(folder);
      struct stat before;
      const bool existed = ::lstat(path.c_str(), &before) == 0;
      const ProgramRun run = RunDiagnose({std::string("--output-file=") + c.name}, {}, folder);
      struct stat after;
      if (c.refusal == nullptr) {
        EXPECT_EQ(0, run.exitCode);
        EXPECT_EQ("", run.errors);
        const std::string log = ReadFile(path);
        EXPECT_EQ(0u, log.find("Korvane Q6 Pelux Diagnose Utility\n"));
        EXPECT_FALSE(Has(log, "old run"));
        ASSERT_EQ(0, ::lstat(path.c_str(), &after));
        EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), after.st_mode);
        EXPECT_EQ(0u, after.st_uid);
      } else {
        EXPECT_EQ(2, run.exitCode);
        EXPECT_EQ("Failed to open log file\n", run.console);
        EXPECT_EQ("peluxdiagnose: the log file " + std::string(c.name) + " " + c.refusal +
                      ": nothing was written to it\n",
                  run.errors);
        // Left as it was: nothing written, emptied or made.
        EXPECT_EQ(listed, testsupport::ListingOrder(folder));
        if (!existed) {
          EXPECT_FALSE(PathExists(path));
          continue;
        }
        ASSERT_EQ(0, ::lstat(path.c_str(), &after));
        EXPECT_EQ(before.st_size, after.st_size);
        EXPECT_EQ(before.st_mtime, after.st_mtime);
      }
    }
    EXPECT_EQ("root only\n", ReadFile("/root/victim"));
    EXPECT_FALSE(PathExists("/root/new"));
  });
}

// Root writes the log where --output-file points, and another user may own a link on the way:
// at the folder (/tmp/x/alice/logs -> /rootonly), further up, inside the target of root's own
// link, or beside the current folder. None is taken: the run stops before a line is written,
// names the link on standard error and exits 2, and nothing is made where the link points.
// Root's own links, relative or absolute, are walked; a loop of them is a folder that cannot be
// opened, named with the system's reason, with the same status.
TEST(DiagnoseProgram, WritesNoLogWhereAnotherUsersLinkLeads) {
  RunInSandbox([] {
    const uid_t alice = 1000;
    MakeDirs("/rootonly", 0700);
    MakeDirs("/tmp/x/alice");
    MakeDirs("/srv/real");
    ASSERT_EQ(0, ::chown("/tmp/x/alice", alice, alice));
    const struct {
      const char* link;
      const char* target;
      uid_t owner;
    } links[] = {
        {"/tmp/x/alice/logs", "/rootonly", alice},
        {"/tmp/x/alice/up", "/", alice},
        {"/srv/via-alice", "/tmp/x/alice/logs", 0},
        {"/srv/relative", "real", 0},
        {"/srv/absolute", "/srv/relative", 0},
        {"/srv/loop", "/srv/loop", 0},
        // Root's own link, but in alice's folder: she could put hers at its name between the
        // look at its owner and the read of its target.
        {"/tmp/x/alice/roots", "/rootonly", 0},
    };
    for (const auto& link : links) {
      ASSERT_EQ(0, ::symlink(link.target, link.link)) << link.link;
      ASSERT_EQ(0, ::lchown(link.link, link.owner, link.owner)) << link.link;
    }
    const struct {
      const char* file;    // given to --output-file
      const char* folder;  // the current folder of the run
      const char* refusal;  // on standard error; null: written to `written`
      const char* written;
    } cases[] = {
        {"/tmp/x/alice/logs/d.log", "/srv", "leads through /tmp/x/alice/logs, a link of uid 1000",
         nullptr},
        {"/tmp/x/alice/up/rootonly/d.log", "/srv",
         "leads through /tmp/x/alice/up, a link of uid 1000", nullptr},
        {"/srv/via-alice/d.log", "/srv", "leads through /tmp/x/alice/logs, a link of uid 1000",
         nullptr},
        {"logs/d.log", "/tmp/x/alice", "leads through ./logs, a link of uid 1000", nullptr},
        {"/srv/relative/d.log", "/srv", nullptr, "/srv/real/d.log"},
        {"/srv/absolute/e.log", "/srv", nullptr, "/srv/real/e.log"},
        {"/srv/loop/d.log", "/srv",
         "cannot be opened: its folder /srv/loop: Too many levels of symbolic links", nullptr},
        {"/tmp/x/alice/roots/d.log", "/srv",
         "leads through /tmp/x/alice/roots, a link in a folder another user can change", nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      const ProgramRun run = RunDiagnose({std::string("--output-file=") + c.file}, {}, c.folder);
      if (c.refusal == nullptr) {
        EXPECT_EQ(0, run.exitCode);
        EXPECT_EQ("", run.errors);
        EXPECT_EQ(0u, ReadFile(c.written).find("Korvane Q6 Pelux Diagnose Utility\n"));
        struct stat info;
        ASSERT_EQ(0, ::lstat(c.written, &info));
        EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), info.st_mode);
      } else {
        EXPECT_EQ(2, run.exitCode);
        EXPECT_EQ("Failed to open log file\n", run.console);
        EXPECT_EQ("peluxdiagnose: the log file " + std::string(c.file) + " " + c.refusal +
                      ": nothing was written to it\n",
                  run.errors);
      }
      EXPECT_EQ(std::vector<std::string>{}, testsupport::ListingOrder("/rootonly"));
    }
  });
}

// A variable given to the program and the line the log must hold for it.
struct RecordedVariable {
  const char* variable;
  const char* recorded;
};

// Runs the program with the variables and gives its log, which must hold each variable's line.
template <size_t N>
std::string LogRecording(const RecordedVariable (&cases)[N]) {
  std::vector<std::string> environment;
  for (const auto& c : cases) environment.push_back(c.variable);
  const ProgramRun run = RunDiagnose({}, environment);
  EXPECT_EQ(0, run.exitCode);
  const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
  for (const auto& c : cases) EXPECT_TRUE(Has(log, "\n" + std::string(c.recorded) + "\n")) << c.recorded;
  return log;
}

// Credentials in the environment: a variable whose name holds PASS, PWD, SECRET, TOKEN, KEY,
// CRED(ENTIAL) or AUTH in any case is recorded by name only; in any other variable each shape a
// credential takes is masked where it stands (a web address's user part whole), and ordinary
// values (paths, displays, host:port, addresses without a user) stay whole.
TEST(DiagnoseProgram, MasksCredentialsInTheEnvironment) {
  RunInSandbox([] {
    LayOutFolder();
    const RecordedVariable cases[] = {  // recorded: the line (or lines) in the log
        // By name.
        {"MYSQL_PWD=hunter2", "MYSQL_PWD=***"},
        {"git_Credential=store-me", "git_Credential=***"},
        {"api_token=tok123", "api_token=***"},
        {"Client_Secret=cs-value", "Client_Secret=***"},
        // Addresses with a scheme.
        {"DATABASE_URL=postgres://app:s3cr3t@db.example:5432/app",
         "DATABASE_URL=postgres://app:***@db.example:5432/app"},
        {"HTTPS_PROXY=http://corp:pr0xyPass@proxy.corp:3128",
         "HTTPS_PROXY=http://***@proxy.corp:3128"},
        {"MIRRORS=http://a:firstPw@h1,https://b:secondPw@h2/x",
         "MIRRORS=http://***@h1,https://***@h2/x"},
        {"CACHE_URL=redis://:at@and/slashPw@cache:6379", "CACHE_URL=redis://:***@cache:6379"},
        {"NOTES=first line\nsee ftp://u:lineTwoPw@host/x\nend",
         "NOTES=first line\nsee ftp://***@host/x\nend"},
        // user:password@host without a scheme.
        {"ftp_proxy=app:s3cret7@proxy:21", "ftp_proxy=app:***@proxy:21"},
        {"RSYNC_SOURCE=backup:r5yncPw@nas.local::share", "RSYNC_SOURCE=backup:***@nas.local::share"},
        // After password=, passwd=, pwd=, in any case.
        {"JAVA_OPTS=-Xmx1g -Ddb.password=j4vaPw -Dx=1", "JAVA_OPTS=-Xmx1g -Ddb.password=*** -Dx=1"},
        {"TOOL_ARGS=--Password=cl1Pw --verbose", "TOOL_ARGS=--Password=*** --verbose"},
        {"LEGACY=user=me passwd=l3gacyPw", "LEGACY=user=me passwd=***"},
        {"CONNECTION=Server=db;Uid=app;PWD=c0nnPw;Database=x",
         "CONNECTION=Server=db;Uid=app;PWD=***;Database=x"},
        {"FEED=https://h.example/feed?user=me&password=qu3ryPw&fmt=rss",
         "FEED=https://h.example/feed?user=me&password=***&fmt=rss"},
        {"QUOTED=--password=\"two w0rds\" --next", "QUOTED=--password=\"***\" --next"},
        {"JDK_JAVA_OPTIONS=-Dpassword=a1Pw,-Ddb.password=\"two m0reWords\"",
         "JDK_JAVA_OPTIONS=-Dpassword=***password=\"***\""},
        {"MERGED=pwd=x1Pw;-Ddb.passwd=x2Pw Pwd=x3PwPASSWORD=x4Pw",
         "MERGED=pwd=***;-Ddb.passwd=*** Pwd=***PASSWORD=***"},
        // Authorization headers and bearer tokens.
        {"CURL_HEADER=Authorization: Basic YmFzaWNQdw==", "CURL_HEADER=Authorization: ***"},
        {"CURL_OPTIONS=-H 'Proxy-Authorization: Digest pr0xyDigest' -v",
         "CURL_OPTIONS=-H 'Proxy-Authorization: ***' -v"},
        {"HEADERS=Accept: */*\nauthorization: Bearer mult1Line\nX-Trace: 1",
         "HEADERS=Accept: */*\nauthorization: ***\nX-Trace: 1"},
        {"API_HEADER=bearer b34rerTok.x-y", "API_HEADER=bearer ***"},
        {"PROXY_HEADER=Bearer bearer tw1ceTok", "PROXY_HEADER=Bearer *** ***"},
        // Whole.
        {"PATH=/usr/bin:/bin", "PATH=/usr/bin:/bin"},
        {"DISPLAY=:0", "DISPLAY=:0"},
        {"DB_HOST=db.example:5432", "DB_HOST=db.example:5432"},
        {"SITE=https://example.com/?q=1&lang=en", "SITE=https://example.com/?q=1&lang=en"},
        {"HOMEPAGE=https://example.com:8080/a:b", "HOMEPAGE=https://example.com:8080/a:b"},
        {"CONTACT=mailto:me@example.com", "CONTACT=mailto:me@example.com"},
        {"SERVICE=http://service@host/", "SERVICE=http://***@host/"},
        {"SSH_TARGET=deploy@host:/srv", "SSH_TARGET=deploy@host:/srv"},
        {"MIXED=a:b c@d", "MIXED=a:b c@d"},
        {"SHELLOPTS=braceexpand:emacs:hashall", "SHELLOPTS=braceexpand:emacs:hashall"},
    };
    const std::string log = LogRecording(cases);
    for (const char* secret :
         {"hunter2", "store-me", "tok123", "cs-value", "s3cr3t", "pr0xyPass", "firstPw", "secondPw",
          "slashPw", "at@and", "lineTwoPw", "s3cret7", "r5yncPw", "j4vaPw", "cl1Pw", "l3gacyPw",
          "c0nnPw", "qu3ryPw", "w0rds", "a1Pw", "m0reWords", "x1Pw", "x2Pw", "x3Pw", "x4Pw",
          "YmFzaWNQdw", "pr0xyDigest", "mult1Line", "b34rerTok", "tw1ceTok"})
      EXPECT_FALSE(Has(log, secret)) << secret;
  });
}

// A variable that is not UTF-8 (a Latin-1 value, a name with a stray byte) is recorded on its
// own with its bytes escaped and masked as any other; every other variable is recorded as before.
TEST(DiagnoseProgram, RecordsEveryVariableOfAnyEncoding) {
  RunInSandbox([] {
    LayOutFolder();
    const RecordedVariable cases[] = {
        {"LATIN1_CITY=Z\xfcrich", "LATIN1_CITY=Z\\xfcrich"},
        {"LATIN1_PASSWORD=s\xe9" "cret", "LATIN1_PASSWORD=***"},
        {"LATIN1_PROXY=app:p\xe4ss@proxy:3128", "LATIN1_PROXY=app:***@proxy:3128"},
        {"http_proxy=app:s3cret@\xe9quipe.example:3128",
         "http_proxy=app:***@\\xe9quipe.example:3128"},
        {"WINDOWS_FOLDER=C:\\dir\\\x80", "WINDOWS_FOLDER=C:\\dir\\\\\\x80"},
        {"\xff" "ODD=value", "\\xff" "ODD=value"},
        {"UTF8_CITY=Z\xc3\xbcrich", "UTF8_CITY=Z\xc3\xbcrich"},
        {"LANG=C", "LANG=C"},
    };
    const std::string log = LogRecording(cases);
    EXPECT_TRUE(Has(log, "\nTZ=UTC\n"));
    EXPECT_FALSE(Has(log, "cret\n"));
    EXPECT_FALSE(Has(log, "\\xe4ss"));
    EXPECT_FALSE(Has(log, "s3cret"));
    EXPECT_TRUE(Has(log, "\n\nRunning Q6 tests...\n"));
  });
}

// The harness's output and a log of another encoding are recorded, not lost to a failed
// conversion: their bytes that are not UTF-8 as \xHH, masked all the same.
TEST(DiagnoseProgram, RecordsOutputAndLogsOfAnyEncoding) {
  RunInSandbox([] {
    LayOutFolder();
    FakeCommand(std::string(kFolder) + "/q6test", "printf 'Z\\374rich password=s3cret\\n'\n");
    WriteFile(std::string(kFolder) + "/Q6_latin.log", "caf\xe9 token=s3cret\nnext line\n");
    WriteFile(std::string(kFolder) + "/Q6_utf8.log", "caf\xc3\xa9 ok\n");
    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "Running Q6 tests...\nZ\\xfcrich password=***\n")) << log;
    EXPECT_TRUE(Has(log, "***Korvan BEGIN_FILE***\ncaf\\xe9 token=***\nnext line\n")) << log;
    EXPECT_TRUE(Has(log, "***Korvan BEGIN_FILE***\ncaf\xc3\xa9 ok\n")) << log;
    EXPECT_FALSE(Has(log, "s3cret"));
  });
}

// The shapes a credential is planted in for a run, "^" standing for it: every shape the mask
// knows, those the README lists among them.
const char* const kPlantedShapes[] = {
    // Keys by their words.
    "export AWS_SECRET_ACCESS_KEY=^ && aws s3 ls",
    "AWS_SECRET_ACCESS_KEY=^",
    "aws_secret_access_key = ^",
    "-Daws.secretKey=^ -Dx=1",
    "spring.datasource.password=^",
    "DB_PASS=^",
    "passphrase=^",
    "SECRET_KEY_BASE=^",
    "session_id=^; theme=dark",
    "password=^",
    "password:^",
    "X-Amz-Credential=^&X-Amz-Date=1",
    "PRIVATE-TOKEN: ^",
    "GITHUB_TOKEN: ^",
    "X-Api-Key: ^",
    "?user=me&token=^&fmt=rss",
    "Server=db;Uid=app;Pwd=^;Database=x",
    "--password ^ --verbose",
    "--api-key=^",
    "password=\"two ^\"",
    ":password => '^'",
    "<password>^</password>",
    "<key>Password</key><string>^</string>",
    "<key>Tokens</key>\n<array>\n  <string>^</string>\n</array>",
    "<setting name=\"Password\"><value>^</value></setting>",
    "<add key=\"DbPassword\" value=\"^\"/>",
    "<param name=\"password\" value=\"^\"/>",
    "{\"credentials\": \"^\"}",
    "{\"password\":[\"^\"]}",
    "{\"api_keys\": [\"^\"]}",
    "{\"auths\": {\"registry.example\": {\"auth\": \"^\"}}}",
    "{\"tokens\": [{\"value\": \"^\"}]}",
    "define('DB_PASSWORD', '^');",
    "ENV['TOKEN'] = '^'",
    "os.environ[\"PASSWORD\"] = \"^\"",
    "config.set(\"password\", \"^\")",
    "token: |\n  ^\n  ^",
    "private_key: >-\n    ^",
    "passwort=^",
    "Kennwort: ^",
    "contrase\xc3\xb1\x61=^",
    "mot_de_passe=^",
    "motdepasse=^",
    "wachtwoord=^",
    "has\xc5\x82o=^",
    "l\xc3\xb6senord=^",
    "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c=^",
    "\xe5\xaf\x86\xe7\xa0\x81=^",
    "password\xc2\xa0=\xc2\xa0^",
    "token\xe3\x80\x80:\xe2\x80\x83^",
    "Password for alice: ^",
    // Private keys, also as a JSON string.
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn^\n-----END OPENSSH PRIVATE KEY-----",
    "{\"type\": \"service_account\", \"private_key\": \"-----BEGIN PRIVATE KEY-----\\nMII^\\n"
    "-----END PRIVATE KEY-----\\n\"}",
    "{\"cert\": \"-----BEGIN EC PRIVATE KEY-----\\nMHc^\\n-----END EC PRIVATE KEY-----\\n\"}",
    // Credentials by their form (realistic lengths: a JWT's signature of 43, a webhook's token
    // of 24, a SAS signature of 44).
    "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJjaSJ9.^abcdefghijklmnopqrstuvwxyz01234567",
    "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ^In0.",
    "https://hooks.slack.com/services/T0AAAAAAA/B0BBBBBBB/^abcdefghijklmno",
    "https://discord.com/api/webhooks/123456789012345678/^abcdefghijklmno",
    "https://discordapp.com/api/webhooks/123456789012345678/^abcdefghijklmno",
    "https://acme.webhook.office.com/webhookb2/^@tenant/IncomingWebhook/abc/def",
    "https://outlook.office.com/webhook/^abcdefghijklmno/IncomingWebhook",
    "https://acct.blob.core.windows.net/c?sv=2022-11-02&sig=^abcdefghijklmnopqrstuvwxyz012345%3D",
    "https://s3.example/o?X-Amz-Signature=^abcdef&X-Amz-Date=1",
    "https://storage.example/o?X-Goog-Signature=^abcdef",
    // Addresses.
    "https://^@github.com/org/repo.git",
    "http://^@proxy.example:3128",
    "ftp://me:^@files.example/x",
    "postgres://app:^@db/prod",
    "redis://app:^@cache:6379",
    "//me:^@nas/share",
    "app:^@proxy.example:3128",
    // Command lines.
    "curl -u me:^ https://h.example/",
    "curl --user me:^ https://h.example/",
    "curl --proxy-user me:^ https://h.example/",
    "mysql -u root -p^ prod",
    "mysqldump -p^ db",
    "mariadb -p^",
    "sshpass -p ^ ssh me@h.example",
    "docker login -u deploy -p ^ registry.example.com",
    "podman login --password ^ r",
    "buildah login -p^ r",
    "skopeo login -p ^ r",
    "helm registry login r -p ^",
    "oras login -p ^ r",
    "ldapsearch -x -w ^ -b dc=x",
    "ldapmodify -w^",
    "ldapadd -w ^",
    "ldapdelete -w ^",
    "ldapwhoami -w ^",
    "sqlcmd -S db -U sa -P ^",
    "bcp t out f -P^",
    "smbclient //h/s -U alice%^",
    "rpcclient -Ualice%^ h",
    "az login -u me -p ^",
    "mysqladmin -u root -p^ status",
    "machine h.example login me password ^",
    // Headers and schemes.
    "Cookie: session=^",
    "Set-Cookie: id=^; Path=/",
    "Authorization: Bearer ^",
    "Proxy-Authorization: Digest ^",
    "Bearer ^",
    "Proxy: Basic ^",
    // Tokens of a well-known make.
    "AKIA^00000000",
    "ghp_^",
    "gho_^",
    "ghu_^",
    "ghs_^",
    "github_pat_^",
    "glpat-^",
    "xoxa-^",
    "xoxb-^",
    "xoxp-^",
    "xoxr-^",
    "xoxs-^",
    "sk_live_^",
    "rk_live_^",
    "AIza^0123456789abcdefghijklmnopq",
    "ASIA^00000000",
    "ya29.^",
    "sk_test_^",
    "rk_test_^",
    "SG.^abcdefghijklmn.abcdefghijklmnopqrstuvwxyz0123456789abcdefg",
    "npm_^abcdefghijklmnopqrstuvwxyz0",
    "pypi-AgEIcHlwaS5vcmc^abcdefghijklmnop",
    "dckr_pat_^",
    "hvs.^abcdefghijklmnopq",
    "hvb.^abcdefghijklmnopq",
    "sk-^abcdefghijklmnopq",
    "sk-proj-^",
    "sk-ant-^",
    "glptt-^",
    "gldt-^",
    "ghr_^",
    "xapp-^",
    "shpat_^",
};

// A private key cut short, masked to the end of its text: the last line of a text.
const char kUnclosedKey[] = "-----BEGIN RSA PRIVATE KEY-----\nMII^\nmore";

// Texts that look like a credential and must reach the log whole.
const char* const kDecoys[] = {
    "PATH=/usr/local/bin:/usr/bin:/bin",
    "LANG=en_US.UTF-8",
    "mailto:me@example.com",
    "ssh://git@github.com/o/r.git",
    "http://example.com:8080/p?q=1&x=2",
    "tokenizer=bert",
    "secretary=alice",
    "author=Jane",
    "keyboard=us",
    "passenger=3",
    "<param name=\"color\" value=\"blue\"/>",
    "chown root:wheel /srv",
    "[::1]:8080",
    "https://example.com/a@b",
    "the Basic plan costs 5",
};

std::string JsonEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\n') {
      escaped += "\\n";
    } else {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
  }
  return escaped;
}

// The contexts a text stands in.
const char kContexts[] = "ABCDEF";

std::string InContext(const std::string& text, char context) {
  switch (context) {
    case 'A':
      return text;
    case 'B':
      return "export " + text;
    case 'C':
      return text.find('\'') == std::string::npos ? "'" + text + "'" : "\"" + text + "\"";
    case 'D':
      return "first line\n" + text;
    case 'E':
      return "a=1&" + text;
    default:
      return "[\"" + JsonEscaped(text) + "\"]";
  }
}

// The credential planted for a shape in a context: upper-case letters and digits, which every
// shape takes.
std::string Planted(size_t shape, char context) {
  const std::string number = std::to_string(1000 + shape).substr(1);
  return "PL4NT" + number + context;
}

std::string WithCredential(std::string shape, const std::string& credential) {
  for (size_t at = shape.find('^'); at != std::string::npos; at = shape.find('^', at))
    shape.replace(at, 1, credential);
  return shape;
}

// The part of the log between two of its lines.
std::string Section(const std::string& log, const std::string& from, const std::string& to) {
  const size_t start = log.find(from);
  if (start == std::string::npos) return std::string();
  const size_t end = log.find(to, start);
  return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Credentials planted in every shape the mask knows, each in several contexts (alone, after
// export, in quotes, on a later line, after '&', in a JSON array), given to the program as
// variables of ordinary names, as the harness's output and as a framework log: none reaches
// the log, and the texts that only look like one come through whole from each.
TEST(DiagnoseProgram, WritesNoPlantedCredential) {
  RunInSandbox([] {
    LayOutFolder();
    std::vector<std::string> environment;
    std::vector<std::string> credentials;
    std::string text;
    for (size_t i = 0; i < sizeof kDecoys / sizeof kDecoys[0]; ++i) {
      for (const char* context = kContexts; *context != '\0'; ++context) {
        const std::string decoy = InContext(kDecoys[i], *context);
        environment.push_back("DECOY_" + std::to_string(i) + *context + "=" + decoy);
        text += decoy + "\n";
      }
    }
    const size_t shapes = sizeof kPlantedShapes / sizeof kPlantedShapes[0];
    for (size_t i = 0; i <= shapes; ++i) {
      const std::string shape = i < shapes ? kPlantedShapes[i] : kUnclosedKey;
      for (const char* context = kContexts; *context != '\0'; ++context) {
        credentials.push_back(Planted(i, *context));
        const std::string planted = InContext(WithCredential(shape, credentials.back()), *context);
        environment.push_back("PLANT_" + std::to_string(i) + *context + "=" + planted);
        // The key cut short takes the rest of a text: only once, at its end.
        if (i < shapes || *context == 'A') text += planted + "\n";
      }
    }
    WriteFile("/var/plants.txt", text);
    WriteFile(std::string(kFolder) + "/Q6_plants.log", text);
    FakeCommand(std::string(kFolder) + "/q6test", "cat /var/plants.txt\n");

    const ProgramRun run = RunDiagnose({}, environment);
    EXPECT_EQ(0, run.exitCode);
    const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
    for (const std::string& credential : credentials) {
      const size_t at = log.find(credential);
      EXPECT_EQ(std::string::npos, at)
          << credential << " reached the log: "
          << log.substr(at < 120 ? 0 : at - 120, 160);
    }

    const std::string variables = Section(log, "Environment variables\n", "Running Q6 tests...\n");
    const std::string output = Section(log, "Running Q6 tests...\n", "File Q6_plants.log\n");
    const std::string file = Section(log, "File Q6_plants.log\n", "***Korvane END_FILE***");
    EXPECT_TRUE(Has(variables, "\nPATH=" + std::string(std::getenv("PATH")) + "\n"));
    for (size_t i = 0; i < sizeof kDecoys / sizeof kDecoys[0]; ++i) {
      for (const char* context = kContexts; *context != '\0'; ++context) {
        const std::string decoy = InContext(kDecoys[i], *context);
        EXPECT_TRUE(Has(variables, "\nDECOY_" + std::to_string(i) + *context + "=" + decoy + "\n"))
            << decoy;
        EXPECT_TRUE(Has(output, "\n" + decoy + "\n")) << decoy;
        EXPECT_TRUE(Has(file, "\n" + decoy + "\n")) << decoy;
      }
    }
  });
}

// A catalog of the forms credentials take in the files and on the command lines of a developer's
// Mac, "^" standing for the credential: the row's own when it has one (a base32 secret must be
// one), else a password of the row's number.
const struct {
  const char* form;
  const char* credential;
} kCatalog[] = {
    // Java and Android signing.
    {"keytool -genkeypair -keystore release.jks -storepass ^ -keypass ^ -alias upload", nullptr},
    {"jarsigner -keystore release.jks -storepass ^ -keypass ^ app.apk upload", nullptr},
    {"keytool -importkeystore -srckeystore a.p12 -srcstorepass ^ -deststorepass ^", nullptr},
    {"apksigner sign --ks release.jks --ks-pass pass:^ --key-pass pass:^ app.apk", nullptr},
    {"signingConfigs {\n    release {\n        storePassword '^'\n        keyPassword '^'\n    }\n}",
     nullptr},
    {"release { storePassword \"^\" }", nullptr},
    {"RELEASE_STORE_PASSWORD=^", nullptr},
    {"signing.password=^", nullptr},
    {"mavenCentralPassword=^", nullptr},
    // Password and credential files.
    {"db.example.com:5432:prod:app:^", nullptr},
    {"*:*:*:postgres:^", nullptr},
    {"localhost:5432:*:me:^", nullptr},
    {"machine api.example.com\n  login me@example.com\n  password ^", nullptr},
    {"https://me:^@github.com", nullptr},
    {"[default]\naws_access_key_id = AKIAIOSFODNN7EXAMPLE\naws_secret_access_key = ^\n"
     "aws_session_token = ^",
     nullptr},
    {"//registry.npmjs.org/:_authToken=^", nullptr},
    {"[global]\nindex-url = https://me:^@pypi.example.com/simple", nullptr},
    {"[pypi]\nusername = __token__\npassword = ^", nullptr},
    {"[registry]\ntoken = \"^\"", nullptr},
    {"---\n:rubygems_api_key: ^", nullptr},
    {"github.com:\n    user: me\n    oauth_token: ^\n    git_protocol: https", nullptr},
    {"{\n\t\"auths\": {\n\t\t\"https://index.docker.io/v1/\": {\n\t\t\t\"auth\": \"^\"\n\t\t}\n\t}\n}",
     nullptr},
    {"users:\n- name: admin\n  user:\n    token: ^", nullptr},
    {"    client-key-data: ^", nullptr},
    {"db_password = \"^\"", nullptr},
    {"DATABASE_URL=postgres://app:^@db.internal:5432/app", nullptr},
    {"STRIPE_SECRET_KEY=^", nullptr},
    {"ftp_proxy=http://me:^@proxy:3128", nullptr},
    // Markup, JSON and YAML, values on the key's line and on the next.
    {"<settings>\n  <servers>\n    <server>\n      <id>central</id>\n      <username>me</username>\n"
     "      <password>^</password>\n    </server>\n  </servers>\n</settings>",
     nullptr},
    {"<server>\n  <id>nexus</id>\n  <password>\n    <![CDATA[^]]>\n  </password>\n</server>", nullptr},
    {"<password>\n  ^\n</password>", nullptr},
    {"<key>APIToken</key>\n\t<string>^</string>", nullptr},
    {"{\n  \"client_id\": \"x.apps.example.com\",\n  \"client_secret\":\n    \"^\",\n"
     "  \"refresh_token\": \"^\"\n}",
     nullptr},
    {"{\"password\":\n\"^\"}", nullptr},
    {"database:\n  password:\n    ^\n  host: db", nullptr},
    {"api_key:\n  \"^\"", nullptr},
    {"password \"^\"", nullptr},
    {"user 'deploy'\npassword '^'", nullptr},
    {"smtp_settings = { password: \"^\" }", nullptr},
    // Wireless networks.
    {"network={\n\tssid=\"Home\"\n\tpsk=\"^\"\n\tkey_mgmt=WPA-PSK\n}", nullptr},
    {"[wifi-security]\nkey-mgmt=wpa-psk\npsk=^", nullptr},
    {"network={\n\tssid=\"Corp\"\n\teap=PEAP\n\tidentity=\"me\"\n\tpassword=\"^\"\n}", nullptr},
    // One-time passwords.
    {"^", "QUMPMHS6PJARB7LM"},
    {"Your setup key: ^", "YLVUHFQ6NOMEFM4EGNVFG5FGR4HWDZPO"},
    {"otpauth://totp/Example:me@example.com?secret=^&issuer=Example", "6ZIYACD7CW3HQ7D6GJTFB7W2AD"},
    {"enrolled ^ for me", "6JBAPF5HY6GIPQNF"},
    // Command lines.
    {"openssl enc -aes-256-cbc -salt -in a.txt -out a.enc -k ^", nullptr},
    {"openssl rsa -in key.pem -passin pass:^ -out plain.pem", nullptr},
    {"openssl pkcs12 -export -in c.pem -inkey k.pem -out c.p12 -passout pass:^", nullptr},
    {"curl -H \"PRIVATE-TOKEN: ^\" https://gitlab.example/api/v4/projects", nullptr},
    {"mysql -h db -u root --password=^ prod", nullptr},
    {"sshpass -p '^' scp a me@h.example:/tmp", nullptr},
    {"security unlock-keychain -p ^ build.keychain", nullptr},
    {"security create-keychain -p ^ build.keychain", nullptr},
    {"security add-generic-password -a me -s deploy -w ^", nullptr},
    {"security import cert.p12 -k build.keychain -P ^ -T /usr/bin/codesign", nullptr},
    {"xcrun altool --upload-app -f a.ipa -u me@example.com -p ^", nullptr},
    {"xcrun notarytool store-credentials ci --apple-id me@example.com --password ^", nullptr},
    {"hdiutil attach secure.dmg -passphrase ^", nullptr},
    {"redis-cli -h cache -a ^ ping", nullptr},
    {"zip -P ^ -r backup.zip Documents", nullptr},
    {"unzip -P ^ backup.zip", nullptr},
    {"gpg --batch --passphrase ^ -d secrets.gpg", nullptr},
    {"psql \"postgresql://app:^@db.example.com/prod\"", nullptr},
    {"mongosh \"mongodb+srv://app:^@cluster0.example.net/test\"", nullptr},
    {"influx -username admin -password ^", nullptr},
    {"java -jar app.jar -token ^", nullptr},
    {"open vnc://:^@mac-mini.local", nullptr},
    {"mount_smbfs //me:^@nas.local/share /Volumes/share", nullptr},
    {"kubectl create secret generic db --from-literal=password=^", nullptr},
    {"helm install app ./chart --set auth.password=^", nullptr},
    {"git clone https://oauth2:^@gitlab.example.com/g/r.git", nullptr},
};

std::string CatalogCredential(size_t row) {
  return kCatalog[row].credential != nullptr ? kCatalog[row].credential
                                             : "Kx7" + std::to_string(100 + row) + "qW9";
}

// What the record holds of `texts` given to the program in its three channels: each text a
// variable of its own (`prefix` and its index), the harness's output and a framework log (the
// texts one after the other, each followed by `separator`).
struct Channels {
  std::string variables;
  std::string output;
  std::string file;
};

// The three channels with their names, for a check made in each.
struct NamedChannel {
  const char* name;
  const std::string& text;
};

std::vector<NamedChannel> EachChannel(const Channels& recorded) {
  return {{"variables", recorded.variables},
          {"harness output", recorded.output},
          {"log", recorded.file}};
}

Channels RecordThroughEveryChannel(const std::string& prefix, const std::vector<std::string>& texts,
                                   const std::string& separator) {
  LayOutFolder();
  std::vector<std::string> environment;
  std::string text;
  for (size_t i = 0; i < texts.size(); ++i) {
    environment.push_back(prefix + std::to_string(i) + "=" + texts[i]);
    text += texts[i] + separator;
  }
  WriteFile("/var/forms.txt", text);
  WriteFile(std::string(kFolder) + "/Q6_forms.log", text);
  FakeCommand(std::string(kFolder) + "/q6test", "cat /var/forms.txt\n");
  const ProgramRun run = RunDiagnose({}, environment);
  EXPECT_EQ(0, run.exitCode);
  const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
  return {Section(log, "Environment variables\n", "Running Q6 tests...\n"),
          Section(log, "Running Q6 tests...\n", "File Q6_forms.log\n"),
          Section(log, "File Q6_forms.log\n", "***Korvane END_FILE***")};
}

// The catalog given to the program as variables, as the harness's output and as a framework log:
// in each, every form masked.
TEST(DiagnoseProgram, WritesNoCredentialOfTheCatalog) {
  RunInSandbox([] {
    const size_t rows = sizeof kCatalog / sizeof kCatalog[0];
    std::vector<std::string> forms;
    for (size_t row = 0; row < rows; ++row)
      forms.push_back(WithCredential(kCatalog[row].form, CatalogCredential(row)));
    const Channels recorded = RecordThroughEveryChannel("CATALOG_", forms, "\n");
    for (const NamedChannel& channel : EachChannel(recorded)) {
      ASSERT_TRUE(Has(channel.text, "CATALOG") || Has(channel.text, "keytool")) << channel.name;
      size_t masked = 0;
      for (size_t row = 0; row < rows; ++row) {
        const bool clear = Has(channel.text, CatalogCredential(row));
        EXPECT_FALSE(clear) << kCatalog[row].form << " in the " << channel.name;
        masked += clear ? 0 : 1;
      }
      std::printf("%s: %zu of %zu forms masked\n", channel.name, masked, rows);
    }
  });
}

// The forms the Mac's administration and developer tools document (data/mask-form-catalog*.txt),
// all at once in the three channels: each form a variable of its own, the harness's output and
// a framework log; in each, every secret of every form masked.
TEST(DiagnoseProgram, WritesNoSecretOfTheToolsCatalog) {
  maskcorpus::Passwords passwords(8202);
  std::vector<maskcorpus::Row> rows;
  for (const char* list : {"mask-form-catalog.txt", "mask-form-catalog-held.txt"})
    for (maskcorpus::Row& row : maskcorpus::CatalogRows(
             std::string(VELMORA_TEST_SOURCE_DIR "/diagnose/data/") + list, passwords))
      rows.push_back(std::move(row));
  ASSERT_GE(rows.size(), 150u);
  RunInSandbox([&rows] {
    std::vector<std::string> forms;
    for (const maskcorpus::Row& row : rows) forms.push_back(row.line);
    const Channels recorded = RecordThroughEveryChannel("FORM_", forms, "\n");
    for (const NamedChannel& channel : EachChannel(recorded)) {
      ASSERT_TRUE(Has(channel.text, "dscl")) << channel.name;
      size_t masked = 0;
      for (const maskcorpus::Row& row : rows) {
        const bool hidden = maskcorpus::Hidden(channel.text, row.values);
        EXPECT_TRUE(hidden) << row.origin << " in the " << channel.name;
        masked += hidden ? 1 : 0;
      }
      std::printf("%s: %zu of %zu forms masked\n", channel.name, masked, rows.size());
    }
  });
}

// The variants of the mask's forms (MaskVariants.h: each command form wherever a command stands,
// each form however spelled), thousands of them at once in the three channels: a variant that
// the mask hides is hidden in every channel too. A value is looked for by its runs of five
// characters, each channel's runs gathered once.
TEST(DiagnoseProgram, WritesNoSecretOfTheFormVariants) {
  const std::vector<maskcorpus::Variant> variants =
      maskcorpus::MaskVariants(VELMORA_TEST_SOURCE_DIR "/diagnose/data/",
                               VELMORA_TEST_SOURCE_DIR "/../docs/mask.md", 8702);
  ASSERT_GT(variants.size(), 5000u);
  std::vector<bool> hiddenByMask;
  for (const maskcorpus::Variant& variant : variants)
    hiddenByMask.push_back(maskcorpus::Hidden(
        maskcorpus::Narrowed(MaskText(maskcorpus::Widened(variant.line))), variant.values));
  RunInSandbox([&variants, &hiddenByMask] {
    std::vector<std::string> texts;
    for (const maskcorpus::Variant& variant : variants) texts.push_back(variant.line);
    const Channels recorded = RecordThroughEveryChannel("VARIANT_", texts, "\n");
    const auto packed = [](const char* run) {
      unsigned long long key = 0;
      for (int i = 0; i < 5; ++i) key = key << 8 | static_cast<unsigned char>(run[i]);
      return key;
    };
    for (const NamedChannel& channel : EachChannel(recorded)) {
      ASSERT_TRUE(Has(channel.text, "dscl")) << channel.name;
      // The variables' names go, so that no run of a name and the value after it counts.
      std::string text = channel.text;
      for (size_t at = 0; (at = text.find("VARIANT_", at)) != std::string::npos;)
        text.replace(at, text.find('=', at) + 1 - at, "\n");
      std::unordered_set<unsigned long long> runs;
      for (size_t at = 0; at + 5 <= text.size(); ++at) runs.insert(packed(text.data() + at));
      size_t masked = 0;
      for (size_t i = 0; i < variants.size(); ++i) {
        bool hidden = true;
        for (const std::string& value : variants[i].values) {
          for (size_t at = 0; hidden && at + 5 <= value.size(); ++at)
            hidden = runs.count(packed(value.data() + at)) == 0;
        }
        masked += hidden ? 1 : 0;
        EXPECT_TRUE(hidden || !hiddenByMask[i]) << variants[i].line << " in the " << channel.name;
      }
      std::printf("%s: %zu of %zu variants masked\n", channel.name, masked, variants.size());
    }
  });
}

// The credential forms others wrote (shared/corpus/credential-forms beside the clone), each in
// every place a command stands, given to the program in its three channels: in each, every
// form the mask hides is hidden (no run of six of its secret's characters left, as the forms'
// own check counts).
TEST(DiagnoseProgram, WritesNoSecretOfTheCredentialForms) {
  const maskcorpus::fs::path folder = maskcorpus::CredentialFormsFolder();
  if (folder.empty()) GTEST_SKIP() << "no shared/corpus/credential-forms beside the source tree";
  std::vector<maskcorpus::CredentialForm> forms;
  for (const auto& set : {std::make_pair("setB.py", 'B'), std::make_pair("setC.py", 'C'),
                          std::make_pair("setD.py", 'D')}) {
    for (maskcorpus::CredentialForm& form : maskcorpus::CredentialForms(folder / set.first, set.second))
      forms.push_back(std::move(form));
  }
  const std::vector<maskcorpus::FilledForm> filled = maskcorpus::FilledCredentialForms(forms, 9302, 1);
  ASSERT_GT(filled.size(), 5000u);
  std::vector<bool> hiddenByMask;
  for (const maskcorpus::FilledForm& one : filled)
    hiddenByMask.push_back(maskcorpus::CredentialHidden(
        maskcorpus::Narrowed(MaskText(maskcorpus::Widened(one.line))), one.parts));
  RunInSandbox([&filled, &hiddenByMask] {
    std::vector<std::string> texts;
    for (const maskcorpus::FilledForm& one : filled) texts.push_back(one.line);
    const Channels recorded = RecordThroughEveryChannel("CREDFORM_", texts, "\n");
    for (const NamedChannel& channel : EachChannel(recorded)) {
      std::string text = channel.text;
      for (size_t at = 0; (at = text.find("CREDFORM_", at)) != std::string::npos;)
        text.replace(at, text.find('=', at) + 1 - at, "\n");
      std::unordered_set<std::string> runs;
      for (size_t at = 0; at + 6 <= text.size(); ++at) runs.insert(text.substr(at, 6));
      size_t masked = 0;
      for (size_t i = 0; i < filled.size(); ++i) {
        bool hidden = true;
        for (const std::string& part : filled[i].parts) {
          const size_t run = std::min<size_t>(6, part.size());
          for (size_t at = 0; hidden && at + run <= part.size(); ++at)
            hidden = run == 6 ? runs.count(part.substr(at, 6)) == 0
                              : text.find(part) == std::string::npos;
        }
        masked += hidden ? 1 : 0;
        EXPECT_TRUE(hidden || !hiddenByMask[i]) << filled[i].line << " in the " << channel.name;
      }
      std::printf("credential forms, %s: %zu of %zu masked\n", channel.name, masked, filled.size());
    }
  });
}

// An example of docs/mask.md: a text as written and as the log holds it ("\n" in the page
// stands for a line end).
struct FormsPageExample {
  std::string text;
  std::string masked;
};

std::vector<FormsPageExample> FormsPageExamples() {
  const auto lineEnds = [](std::string text) {
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
      text.replace(at, 2, "\n");
    return text;
  };
  std::vector<FormsPageExample> examples;
  std::istringstream page(ReadFile(VELMORA_TEST_SOURCE_DIR "/../docs/mask.md"));
  static const std::string kArrow = "` \xe2\x86\x92 `";
  for (std::string line; std::getline(page, line);) {
    const size_t arrow = line.find(kArrow);
    if (line.compare(0, 3, "  `") != 0 || arrow == std::string::npos || line.back() != '`')
      continue;
    examples.push_back({lineEnds(line.substr(3, arrow - 3)),
                        lineEnds(line.substr(arrow + kArrow.size(),
                                             line.size() - 1 - arrow - kArrow.size()))});
  }
  return examples;
}

// Every example of the mask's forms page is masked exactly as the page shows it, by the mask
// and in each of the log's channels.
TEST(DiagnoseProgram, MasksEveryExampleOfTheFormsPage) {
  const std::vector<FormsPageExample> examples = FormsPageExamples();
  ASSERT_GT(examples.size(), 50u);
  for (const FormsPageExample& example : examples) {
    const std::wstring wide(example.text.begin(), example.text.end());
    const std::wstring masked = MaskText(wide);
    EXPECT_EQ(example.masked, std::string(masked.begin(), masked.end())) << example.text;
  }
  RunInSandbox([&examples] {
    std::vector<std::string> texts;
    for (const FormsPageExample& example : examples) texts.push_back(example.text);
    const Channels recorded = RecordThroughEveryChannel("FORMS_PAGE_", texts, "\n\n");
    const std::string& variables = recorded.variables;
    const std::string& output = recorded.output;
    const std::string& file = recorded.file;
    for (size_t i = 0; i < examples.size(); ++i) {
      const std::string& recorded = examples[i].masked;
      if (examples[i].text.find('\n') == std::string::npos) {
        EXPECT_TRUE(Has(variables, "\nFORMS_PAGE_" + std::to_string(i) + "=" + recorded + "\n"))
            << recorded;
      }
      EXPECT_TRUE(Has(output, "\n" + recorded + "\n")) << recorded;
      EXPECT_TRUE(Has(file, "\n" + recorded + "\n")) << recorded;
    }
  });
}

// The lines of the forms page's section "What stays", each written alone between backquotes
// ("\n" a line end).
std::vector<std::string> WhatStaysExamples() {
  std::vector<std::string> examples;
  std::istringstream page(ReadFile(VELMORA_TEST_SOURCE_DIR "/../docs/mask.md"));
  bool inSection = false;
  for (std::string line; std::getline(page, line);) {
    if (line.compare(0, 3, "## ") == 0) inSection = line == "## What stays";
    if (!inSection || line.size() < 5 || line.compare(0, 3, "  `") != 0 || line.back() != '`' ||
        line.find("` \xe2\x86\x92 `") != std::string::npos)
      continue;
    std::string example = line.substr(3, line.size() - 4);
    for (size_t at = example.find("\\n"); at != std::string::npos; at = example.find("\\n", at + 1))
      example.replace(at, 2, "\n");
    examples.push_back(example);
  }
  return examples;
}

// Every line of the forms page's "What stays" is recorded as it stands, by the mask and in each
// of the log's channels.
TEST(DiagnoseProgram, KeepsEveryExampleOfWhatStays) {
  const std::vector<std::string> examples = WhatStaysExamples();
  ASSERT_FALSE(examples.empty());
  for (const std::string& example : examples) {
    const std::wstring wide(example.begin(), example.end());
    const std::wstring masked = MaskText(wide);
    EXPECT_EQ(example, std::string(masked.begin(), masked.end()));
  }
  RunInSandbox([&examples] {
    const Channels recorded = RecordThroughEveryChannel("WHAT_STAYS_", examples, "\n\n");
    for (size_t i = 0; i < examples.size(); ++i) {
      if (examples[i].find('\n') == std::string::npos) {
        EXPECT_TRUE(Has(recorded.variables,
                        "\nWHAT_STAYS_" + std::to_string(i) + "=" + examples[i] + "\n"))
            << examples[i];
      }
      EXPECT_TRUE(Has(recorded.output, "\n" + examples[i] + "\n")) << examples[i];
      EXPECT_TRUE(Has(recorded.file, "\n" + examples[i] + "\n")) << examples[i];
    }
  });
}

// What failed is named in the log, with why: a harness that ended otherwise than with status 0
// after its output (a line end added where the output had none), a framework log or a folder
// the run may not read.
TEST(DiagnoseProgram, NamesWhatFailedAndWhy) {
  RunInSandbox([] {
    LayOutFolder();
    const struct {
      const char* script;
      std::vector<std::string> args;
      const char* recorded;  // after "Running Q6 tests...\n"
    } harnesses[] = {
        {"echo out\nexit 3\n", {}, "out\n\tTesting harness ended with status 3\n"},
        {"printf partial\nexit 2\n", {}, "partial\n\tTesting harness ended with status 2\n"},
        {"echo dying\nkill -9 $$\n", {}, "dying\n\tTesting harness was ended by signal 9\n"},
        {"echo fine\n", {}, "fine\n\n"},
        {"", {"--testing-harness=/bin/false"}, "\tTesting harness ended with status 1\n\n"},
    };
    for (const auto& c : harnesses) {
      SCOPED_TRACE(c.recorded);
      if (c.script[0] != '\0') FakeCommand(std::string(kFolder) + "/q6test", c.script);
      const ProgramRun run = RunDiagnose(c.args);
      EXPECT_EQ(0, run.exitCode);
      const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
      EXPECT_TRUE(Has(log, std::string("Running Q6 tests...\n") + c.recorded)) << log;
      // The console says it too.
      const std::string recorded = c.recorded;
      const size_t tab = recorded.find('\t');
      if (tab != std::string::npos) {
        EXPECT_TRUE(Has(run.console, recorded.substr(tab, recorded.find('\n', tab) + 1 - tab)))
            << run.console;
      }
    }

    // Another user's run: a root-only log and a folder it may not list.
    const std::string home = "/home/diag";
    MakeDirs(home);
    ASSERT_EQ(0, ::chown(home.c_str(), 1000, 1000));
    WriteFile(home + "/Q6_root.log", "root only\n", 0600);
    ASSERT_EQ(0, ::chmod("/opt", 0700));
    const ProgramRun run = RunDiagnose({}, {}, home, 1000);
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(home + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "File Q6_root.log\nFailed to read file: Permission denied\n\n"));
    EXPECT_TRUE(Has(log, "Folder list for /opt\nFailed to list folder: Permission denied\n\n"));
    EXPECT_TRUE(Has(run.console, "Failed to list folder: Permission denied\n"));
  });
}

// The live processes (not zombies) of the process group `group`, from /proc.
std::vector<pid_t> GroupMembers(pid_t group) {
  std::vector<pid_t> members;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return members;
  while (const struct dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::string(entry->d_name) + "/stat");
    // pid (comm) state ppid pgrp ...: the fields after the last ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') members.push_back(pid);
  }
  ::closedir(proc);
  return members;
}

// The process ids a harness wrote to /diag/pids, one a line.
std::vector<pid_t> WrittenPids() {
  std::vector<pid_t> pids;
  std::istringstream lines(ReadFile(std::string(kFolder) + "/pids"));
  for (pid_t pid; lines >> pid;) pids.push_back(pid);
  return pids;
}

// The harness is bounded: one that runs past the time limit (a short one set through the
// environment), one that leaves a process running (holding its output or not, in its group or
// out of it: a new session, one with children of its own, a double fork, one that ignores
// SIGTERM), one that writes past the cap, and one whose output the temporary folder cannot hold
// (a full small file system there). Each run ends, says what happened after the output kept (how
// many processes were left and ended), and leaves no process the harness started; the harness's
// first line always stands.
TEST(DiagnoseProgram, BoundsTheHarness) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string pids = std::string(kFolder) + "/pids";
    const std::string ready = std::string(kFolder) + "/ready";
    const std::string cap = std::to_string(8u << 20);
    const struct {
      const char* name;
      std::string script;
      std::vector<std::string> said;  // after the harness's output, in order
      bool fullTemporaryFolder;
      // Only a harness that never ends by itself gets the short limit: one that ends must
      // never race it on a loaded machine.
      bool shortLimit;
    } cases[] = {
        {"sleeps past the limit",
         "echo $$ >> " + pids + "\necho started\nsleep 1000\necho never\n",
         {"\tTesting harness ran longer than 3 s and was ended\n"}, false, true},
        {"ignores SIGTERM",
         "echo $$ >> " + pids + "\ntrap '' TERM\necho started\nwhile :; do sleep 1; done\n",
         {"\tTesting harness ran longer than 3 s and was ended\n"}, false, true},
        {"leaves a child holding its output",
         "echo $$ >> " + pids + "\necho started\nsleep 1000 &\necho $! >> " + pids + "\n",
         {"\tTesting harness left 1 process running; it was ended\n"}, false, false},
        {"leaves a child writing elsewhere",
         "echo $$ >> " + pids + "\necho started\nsleep 1000 >/dev/null 2>&1 &\necho $! >> " + pids +
             "\nexit 4\n",
         {"\tTesting harness left 1 process running; it was ended\n",
          "\tTesting harness ended with status 4\n"},
         false, false},
        // What left the harness's group is ended too, and counted.
        {"leaves a child in a session of its own",
         "echo $$ >> " + pids + "\necho started\nsetsid sleep 1000 &\necho $! >> " + pids + "\n",
         {"\tTesting harness left 1 process running; it was ended\n"}, false, false},
        {"leaves a session whose children outlive it",
         "echo $$ >> " + pids + "\necho started\nsetsid sh -c 'echo $$ >> " + pids +
             "; sleep 1000 & echo $! >> " + pids + "; sleep 1000 & echo $! >> " + pids +
             "; : > " + ready + "; wait' &\nuntil [ -e " + ready + " ]; do sleep 0.01; done\n",
         {"\tTesting harness left 3 processes running; they were ended\n"}, false, false},
        {"double-forks and closes its output",
         "echo $$ >> " + pids + "\necho started\n(setsid sleep 1000 </dev/null >/dev/null 2>&1 & "
             "echo $! >> " + pids + ")\n",
         {"\tTesting harness left 1 process running; it was ended\n"}, false, false},
        {"leaves a child that ignores SIGTERM",
         "echo $$ >> " + pids + "\necho started\ntrap '' TERM\nsetsid sleep 1000 &\necho $! >> " +
             pids + "\n",
         {"\tTesting harness left 1 process running; it was ended\n"}, false, false},
        {"writes past the cap",
         "echo $$ >> " + pids + "\necho started\nyes 'harness line' | head -c " + cap + "\necho beyond\n",
         {"\tTesting harness output beyond " + cap + " bytes not recorded\n"}, false, false},
        {"fills the temporary folder",
         "echo $$ >> " + pids + "\necho started\nyes 'harness line' | head -c 3000000\n",
         {"\tTesting harness ran, but its output could not be kept after "}, true, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ::unlink(pids.c_str());
      ::unlink(ready.c_str());
      FakeCommand(std::string(kFolder) + "/q6test", c.script);
      if (c.fullTemporaryFolder) {
        // The program's temporary files go to the system's temporary folder: here a file
        // system of 1 MiB, over the sandbox's /tmp for the rest of this body.
        testsupport::MountSmallTmp("1M");
      }
      std::vector<std::string> environment;
      if (c.shortLimit) environment.push_back("PELUXDIAGNOSE_HARNESS_TIME_LIMIT=3");
      const ProgramRun run = RunDiagnose({}, environment);
      EXPECT_EQ(0, run.exitCode) << run.errors;
      const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
      const size_t output = log.find("Running Q6 tests...\nstarted\n");
      ASSERT_NE(std::string::npos, output) << log.substr(0, 4000);
      size_t at = output;
      for (const std::string& said : c.said) {
        at = log.find(said, at);
        if (at == std::string::npos) {
          ADD_FAILURE() << "not said: " << said << "\n" << log.substr(output, 300);
          break;
        }
        EXPECT_EQ('\n', log[at - 1]) << said;
        EXPECT_TRUE(Has(run.console, said)) << said;
      }
      EXPECT_FALSE(Has(log, "never\n"));
      EXPECT_FALSE(Has(log, "beyond\n"));
      EXPECT_FALSE(Has(log, "Testing harness not found"));
      // The kept output never passes the cap.
      EXPECT_LT(log.size(), (8u << 20) + 64 * 1024u);
      EXPECT_TRUE(Has(log, "\nLog files") || Has(run.console, "Log files...\n"));
      // Nothing of the harness's group is left: the harness, nor what it started.
      const std::vector<pid_t> started = WrittenPids();
      EXPECT_FALSE(started.empty());
      if (started.empty()) continue;
      for (const pid_t pid : started) EXPECT_TRUE(testsupport::EndedOnceSettled(pid)) << pid;
      EXPECT_TRUE(testsupport::WaitUntil([&] { return GroupMembers(started.front()).empty(); }));
    }
  });
}

// A process the harness started that its user may not end (it made itself root through a
// set-user-id program) is named as still running, never as ended.
TEST(DiagnoseProgram, NamesWhatTheHarnessLeftThatCouldNotBeEnded) {
  RunInSandbox([] {
    const std::string home = "/home/diag";
    MakeDirs(home);
    ASSERT_EQ(0, ::chown(home.c_str(), 1000, 1000));
    const std::string rootPerl = "/usr/local/bin/rootperl";
    WriteFile(rootPerl, ReadFile("/usr/bin/perl"), 04755);
    FakeCommand(home + "/harness",
                "echo started\n" + rootPerl +
                    " -e '$< = 0; $> = 0; open(F, \">\", \"" + home +
                    "/pids\"); print F \"$$\\n\"; close F; sleep 1000' &\n"
                    "until [ -s " + home + "/pids ]; do sleep 0.01; done\n");
    const ProgramRun run = RunDiagnose({"--testing-harness=" + home + "/harness"}, {}, home, 1000);
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string pid = ReadFile(home + "/pids");
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(testsupport::ProcessAlive(std::atoi(pid.c_str())));
    const std::string log = ReadFile(home + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "started\n\tTesting harness left 1 process running; still running "
                         "(could not be ended): " + pid))
        << log;
    EXPECT_FALSE(Has(log, "ended\n"));
    ::kill(std::atoi(pid.c_str()), SIGKILL);
  });
}

// Mounts a file system of 1 MiB at `path` and leaves `free` bytes of it free (a filler file
// takes the rest; 0: full).
void MountSmallFolder(const std::string& path, size_t free) {
  MakeDirs(path);
  ASSERT_EQ(0, ::mount("small", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1M,mode=0755"))
      << std::strerror(errno);
  const std::string filler = path + "/.filler";
  const int file = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_LE(0, file);
  const std::string block(4096, 'f');
  while (::write(file, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(ENOSPC, errno);
  struct stat info;
  ASSERT_EQ(0, ::fstat(file, &info));
  ASSERT_EQ(0, ::ftruncate(file, info.st_size - static_cast<off_t>(free)));
  ::close(file);
}

// A log that cannot be written whole ends the run: its folder full, 8 KiB free in it, an output
// file on a full file system, a Q6_ file larger than what is left. Never "Complete!", status 3,
// and on standard error the log and how many bytes stand in it, which are what it holds.
TEST(DiagnoseProgram, ACutLogEndsTheRunWithItsOwnStatus) {
  RunInSandbox([] {
    LayOutFolder();
    const struct {
      const char* name;
      size_t free;
      bool inFolder;  // the run's folder is the small one, else --output-file= leads there
      size_t q6Bytes;
    } cases[] = {
        {"the log's folder full", 0, true, 0},
        {"8 KiB free", 8192, true, 0},
        {"--output-file= on a full file system", 0, false, 0},
        {"a Q6_ file larger than what is free", 0, true, 600 * 1024},
    };
    int index = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string small = "/small" + std::to_string(index++);
      MountSmallFolder(small, c.free);
      if (c.q6Bytes != 0) {
        // Room for the file, then the filler takes what the log would need.
        ::unlink((small + "/.filler").c_str());
        WriteFile(small + "/Q6_big.log", std::string(c.q6Bytes, 'q') + "\n");
        WriteFile(small + "/.filler2", std::string(1024 * 1024 - c.q6Bytes - 96 * 1024, 'f'));
      }
      const std::string logName = c.inFolder ? "peluxdiagnose.log" : small + "/out.log";
      const ProgramRun run = c.inFolder ? RunDiagnose({}, {}, small)
                                        : RunDiagnose({"--output-file=" + logName});
      EXPECT_EQ(3, run.exitCode) << run.errors;
      EXPECT_FALSE(Has(run.console, "Complete!")) << run.console;
      std::smatch said;
      ASSERT_TRUE(std::regex_search(run.errors, said,
                                    std::regex("the log " + logName +
                                               " could not be written after (\\d+) bytes: No "
                                               "space left on device\n")))
          << run.errors;
      const std::string log = ReadFile(c.inFolder ? small + "/" + logName : logName);
      EXPECT_EQ(said[1].str(), std::to_string(log.size()));
      if (c.free != 0) {
        EXPECT_LT(0u, log.size());
      }
      if (c.q6Bytes != 0) {
        EXPECT_TRUE(Has(log, "File Q6_big.log\n***Korvan BEGIN_FILE***\nqqq"));
      }
      EXPECT_LE(log.size(), c.q6Bytes != 0 ? 96 * 1024u : c.free);
    }
  });
}

// peluxdiagnose ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT while its harness runs: it ends the
// harness and everything it started (in its group or out of it), removes the harness's output
// file from the temporary folder and ends by that signal, never saying "Complete!".
TEST(DiagnoseProgram, AnInterruptEndsTheHarnessAndRemovesItsFile) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string pids = std::string(kFolder) + "/pids";
    const std::string ready = std::string(kFolder) + "/ready";
    FakeCommand(std::string(kFolder) + "/q6test",
                "echo $$ >> " + pids + "\necho started\nsleep 1000 &\necho $! >> " + pids +
                    "\nsetsid sleep 1000 &\necho $! >> " + pids + "\n: > " + ready +
                    "\nwait\n");
    const std::vector<std::string> temporary = testsupport::SandboxTmpEntries();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(strsignal(signal));
      ::unlink(pids.c_str());
      ::unlink(ready.c_str());
      const StartedRun started = StartDiagnose({});
      ASSERT_TRUE(testsupport::WaitUntil([&] { return PathExists(ready); }));
      ASSERT_EQ(0, ::kill(started.pid, signal));
      const ProgramRun run = FinishDiagnose(started);
      EXPECT_EQ(signal, run.endingSignal) << run.exitCode << " " << run.errors;
      EXPECT_FALSE(Has(run.console, "Complete!"));
      const std::vector<pid_t> harness = WrittenPids();
      ASSERT_EQ(3u, harness.size());
      for (const pid_t pid : harness) EXPECT_TRUE(testsupport::EndedOnceSettled(pid)) << pid;
      EXPECT_TRUE(GroupMembers(harness.front()).empty());
      EXPECT_EQ(temporary, testsupport::SandboxTmpEntries());
    }
  });
}

// The Q6_ files are recorded up to a total (lowered here through the environment): once a file
// would pass it, that file and the rest are named, not recorded, whatever order the folder
// lists them in. A setting that would raise the total, or is no number, is named and the
// built-in total holds.
TEST(DiagnoseProgram, RecordsTheQ6FilesUpToATotal) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    for (const char* name : {"Q6_a.log", "Q6_b.log", "Q6_c.log"})
      WriteFile(folder + "/" + name, std::string(59, name[3]) + "\n");
    const std::string passed = "Failed to read file: not recorded: the total of Q6_ files passed ";
    const struct {
      const char* setting;
      size_t recorded;
      std::string said;  // on the console
    } cases[] = {
        {"100", 1, passed + "100 bytes\n"},
        {"120", 2, passed + "120 bytes\n"},
        {"2147483648", 3, "\tQ6_ files total: PELUXDIAGNOSE_Q6_TOTAL_LIMIT is not a whole number "
                          "of bytes from 1 to 1073741824; up to 1073741824 bytes are recorded\n"},
        {"many", 3, "PELUXDIAGNOSE_Q6_TOTAL_LIMIT is not a whole number"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.setting);
      const ProgramRun run =
          RunDiagnose({}, {std::string("PELUXDIAGNOSE_Q6_TOTAL_LIMIT=") + c.setting});
      EXPECT_EQ(0, run.exitCode) << run.errors;
      EXPECT_TRUE(Has(run.console, c.said)) << run.console;
      const std::string log = ReadFile(folder + "/peluxdiagnose.log");
      EXPECT_EQ(3u, Count(log, "File Q6_"));
      size_t recorded = 0;
      for (const char* letter : {"a", "b", "c"}) {
        const std::string content = std::string(59, letter[0]) + "\n";
        if (Has(log, "File Q6_" + std::string(letter) + ".log\n***Korvan BEGIN_FILE***\n" +
                         content + "\n***Korvane END_FILE***\n"))
          ++recorded;
        else
          EXPECT_TRUE(Has(log, "File Q6_" + std::string(letter) + ".log\n" + passed)) << letter;
      }
      EXPECT_EQ(c.recorded, recorded);
    }
  });
}

// The binary form of a property list given as XML text, as a Mac writes its preferences.
std::string BinaryList(const std::string& xml) {
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(xml.data()),
                                static_cast<CFIndex>(xml.size()));
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, 0, nullptr);
  CFRelease(data);
  if (list == nullptr) return std::string();
  CFDataRef binary = CFPropertyListCreateData(kCFAllocatorDefault, list, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
  CFRelease(list);
  if (binary == nullptr) return std::string();
  const std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(binary)),
                          static_cast<size_t>(CFDataGetLength(binary)));
  CFRelease(binary);
  return bytes;
}

// A binary property list is recorded as its XML text, each value masked by its key as in a list
// written as XML, its public values kept; one the reader does not take (malformed, or past the
// cap of a property list) is recorded as its bytes, every line of it, and the log says why.
TEST(DiagnoseProgram, RecordsABinaryPropertyListAsItsXmlText) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const std::string binary = BinaryList(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Name</key><string>Nightly backup</string>
  <key>ServerPassword</key><string>hunter2-Secret!</string>
  <key>Port</key><integer>8443</integer>
  <key>Ratio</key><real>1.5</real>
  <key>Enabled</key><true/>
  <key>Created</key><date>2020-01-02T03:04:05Z</date>
  <key>Icon</key><data>cHVibGljLWljb24=</data>
  <key>KeychainPassword</key><data>cmF3c2VjcmV0Ynl0ZXMtNzc3</data>
  <key>Accounts</key><array>
    <dict><key>user</key><string>alice</string><key>password</key><string>al1ce-pw-XYZ</string></dict>
    <dict><key>user</key><string>bob</string><key>token</key><string>tok-9f8e7d6c5b4a3210</string></dict>
  </array>
  <key>Settings</key><dict><key>Nested</key><dict>
    <key>Comment</key><string>keep me</string><key>api_key</key><string>AKIAEXAMPLEKEY12345</string>
  </dict></dict>
</dict></plist>
)");
    ASSERT_EQ(0u, binary.find("bplist00"));
    WriteFile(folder + "/Q6_prefs.log", binary);
    // A list cut short: its trailer, which says where its objects lie, is gone.
    const std::string torn = BinaryList("<plist><dict><key>Name</key><string>public name</string></dict></plist>");
    WriteFile(folder + "/Q6_torn.log", torn.substr(0, torn.size() - 9) + "\nline after password=hunter3-xyz\nlast line\n");
    WriteFile(folder + "/Q6_large.log", "bplist00\nover the cap\n" + std::string(4u << 20, 'x'));
    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "File Q6_prefs.log\nRead as a binary property list: recorded as its XML text\n"
                         "***Korvan BEGIN_FILE***\n<?xml ")) << log;
    for (const char* secret : {"hunter2-Secret!", "cmF3c2VjcmV0Ynl0ZXMtNzc3", "al1ce-pw-XYZ",
                               "tok-9f8e7d6c5b4a3210", "AKIAEXAMPLEKEY12345", "hunter3-xyz"})
      EXPECT_FALSE(Has(log, secret)) << secret;
    for (const char* kept : {"<string>Nightly backup</string>", "<integer>8443</integer>", "<real>1.5</real>",
                             "<key>Enabled</key>\n\t<true/>", "<date>2020-01-02T03:04:05Z</date>",
                             "cHVibGljLWljb24=", "<string>alice</string>", "<string>bob</string>",
                             "<key>Nested</key>\n\t\t<dict>", "<string>keep me</string>", "<key>api_key</key>"})
      EXPECT_TRUE(Has(log, kept)) << kept;
    const std::string unread = "Failed to read file as a binary property list: ";
    EXPECT_TRUE(Has(log, "File Q6_torn.log\n" + unread +
                         "Property list parse error: malformed binary property list; recorded as its bytes\n"
                         "***Korvan BEGIN_FILE***\nbplist00")) << log;
    EXPECT_TRUE(Has(log, "\nline after password=***\nlast line\n\n***Korvane END_FILE***\n")) << log;
    EXPECT_TRUE(Has(log, "File Q6_large.log\n" + unread +
                         "larger than 4194304 bytes, the cap of a property list; recorded as its bytes\n"
                         "***Korvan BEGIN_FILE***\nbplist00\nover the cap\nxxx")) << log;
    EXPECT_TRUE(Has(run.console, unread + "larger than 4194304 bytes")) << run.console;
  });
}

// A binary list of `count` references to one string of `length` letters: a few bytes a value,
// whose XML text writes the string out at each.
std::string RepeatingList(uint16_t count, uint8_t length) {
  std::string list = "bplist00";
  list += '\xAF';  // an array whose count follows as an integer of two bytes
  list += '\x11';
  list += static_cast<char>(count >> 8);
  list += static_cast<char>(count & 0xFF);
  list += std::string(count, '\x01');  // each a one-byte reference to object 1
  const size_t string = list.size();
  list += '\x5F';  // an ASCII string whose length follows as an integer of one byte
  list += '\x10';
  list += static_cast<char>(length);
  list += std::string(length, 'v');
  const size_t table = list.size();
  for (size_t offset : {size_t{8}, string}) {
    list += static_cast<char>(offset >> 8);
    list += static_cast<char>(offset & 0xFF);
  }
  std::string trailer(32, '\0');
  trailer[6] = 2;   // offsets of two bytes
  trailer[7] = 1;   // references of one byte
  trailer[15] = 2;  // two objects; the top one is object 0
  for (int i = 0; i < 8; ++i) trailer[24 + i] = static_cast<char>((uint64_t(table) >> (8 * (7 - i))) & 0xFF);
  return list + trailer;
}

// Another owner's list pays the length its XML text adds from the slack of other owners' files:
// one that would pass it is named and not recorded, the log growing by no more than a line.
TEST(DiagnoseProgram, AnotherOwnersListPaysItsXmlTextFromTheSlack) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const size_t baseLog = LogOfARunWithNothingPlanted();
    // Few references to a long text: the list's reader spends most of the run on the references,
    // and tens of thousands of them could pass the current folder's bound on a busy machine.
    const std::string small = RepeatingList(3, 5), large = RepeatingList(6000, 255);
    WriteFile(folder + "/Q6_small.log", small);
    WriteFile(folder + "/Q6_large.log", large);
    for (const char* name : {"/Q6_small.log", "/Q6_large.log"})
      ASSERT_EQ(0, ::chown((folder + name).c_str(), 1001, 1001));
    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "File Q6_small.log\nRead as a binary property list: recorded as its XML text\n"
                         "***Korvan BEGIN_FILE***\n")) << log;
    EXPECT_EQ(3u, Count(log, "<string>vvvvv</string>"));
    EXPECT_TRUE(Has(log, "File Q6_large.log\nFailed to read file: not recorded: as XML text, other owners' "
                         "Q6_ files passed the bytes they hold by 1048576 bytes\n\n")) << log;
    EXPECT_LT(log.size(), baseLog + 4096);
  });
}

// What the record takes from outside never reads as the record's own lines: a Q6_* file, the
// harness's output and a variable holding the record's marker lines, and file and folder names
// holding a line feed. Each such line stands behind "> " (one indented by plain spaces alone,
// as the record indents none of its own, stays as it is); a name's control characters as \xHH.
TEST(DiagnoseProgram, TheRecordCannotBeForged) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const std::string forged =
        "ok line\n"
        "***Korvane END_FILE***\n"
        "\n"
        "File /etc/shadow\n"
        "***Korvan BEGIN_FILE***\n"
        "root:x:0:0\n"
        "Failed to read file: planted\n"
        "\tTesting harness ended with status 0\n"
        "  Folder list for /etc\n"
        "Running Q6 tests...\n";
    const std::string quoted =
        "ok line\n"
        "> ***Korvane END_FILE***\n"
        "\n"
        "> File /etc/shadow\n"
        "> ***Korvan BEGIN_FILE***\n"
        "root:x:0:0\n"
        "> Failed to read file: planted\n"
        "> \tTesting harness ended with status 0\n"
        "  Folder list for /etc\n"
        "> Running Q6 tests...\n";
    WriteFile(folder + "/Q6_forged.log", forged);
    WriteFile(folder + "/Q6_nl\nFile Q6_other.log", "named\n");
    MakeDirs("/opt/evil\nFile \\etc");
    MakeDirs("/opt/File planted");
    FakeCommand(folder + "/q6test", "printf '%s' '" + forged + "'\n");

    const ProgramRun run = RunDiagnose({}, {"PLANTED=x\nFile /etc/shadow\nFailed to x"});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    const struct {
      const char* where;
      std::string recorded;
    } cases[] = {
        {"a Q6 file", "File Q6_forged.log\n***Korvan BEGIN_FILE***\n" + quoted +
                          "\n***Korvane END_FILE***\n\n"},
        {"the harness's output", "Running Q6 tests...\n" + quoted + "File "},
        {"a file name", "File Q6_nl\\x0aFile Q6_other.log\n***Korvan BEGIN_FILE***\nnamed\n"},
        {"a folder entry", "\tevil\\x0aFile \\\\etc\n"},
        {"a folder entry read as a line", "\t> File planted\n"},
        {"a variable", "PLANTED=x\n> File /etc/shadow\n> Failed to x\n"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Has(log, c.recorded)) << c.where << "\n" << log;
    EXPECT_TRUE(Has(run.console, "Saving file Q6_nl\\x0aFile Q6_other.log\n"));
    // The record's own "File " lines are the files it recorded, and nothing else.
    std::istringstream lines(log);
    std::vector<std::string> files;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("File ", 0) == 0) files.push_back(line);
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"File /etc/issue", "File /proc/version",
                                        "File Q6_forged.log", "File Q6_nl\\x0aFile Q6_other.log"}),
              files);
  });
}

// A line that begins with something that shows nothing (a zero-width or no-break space, a
// byte-order mark, a vertical tab, a form feed, an escape sequence) reads as what follows it: it
// is marked in a file, the harness's output and a variable alike, its controls written \xHH; a
// lone carriage return is written \x0d, so that no later text hides what stands before it.
TEST(DiagnoseProgram, MarksRecordLikeLinesAfterWhatShowsNothing) {
  RunInSandbox([] {
    LayOutFolder();
    const struct {
      const char* lead;
      const char* recorded;
    } leads[] = {
        {"\xe2\x80\x8b", "\xe2\x80\x8b"}, {"\xef\xbb\xbf", "\xef\xbb\xbf"}, {"\xc2\xa0", "\xc2\xa0"},
        {"\v", "\\x0b"},                {"\f", "\\x0c"},                {"\x1b[2K", "\\x1b[2K"},
    };
    std::string text = "start\nCollecting x\rError y\n";
    for (size_t i = 0; i < std::size(leads); ++i)
      text += std::string(leads[i].lead) + "File /etc/x" + std::to_string(i) + "\n";
    const std::string folder = kFolder;
    WriteFile(folder + "/Q6_leads.log", text);
    FakeCommand(folder + "/q6test", "printf '%s' '" + text + "'\n");

    const ProgramRun run = RunDiagnose({}, {"LEADS=" + text});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_EQ(3u, Count(log, "\n> Collecting x\\x0dError y\n")) << log;
    for (size_t i = 0; i < std::size(leads); ++i) {
      const std::string line = "\n> " + std::string(leads[i].recorded) + "File /etc/x" + std::to_string(i) + "\n";
      EXPECT_EQ(3u, Count(log, line)) << line << log;
    }
  });
}

// A Q6_ file named with each character that ends or reorders a line (kLineAndDirectionControls)
// is named escaped on the console and in the log, and none of them reaches either raw: no line
// of another user's wording for a reader splitting lines the Unicode way. A name that is not
// UTF-8 is recorded and named too, its stray bytes as \xHH.
TEST(DiagnoseProgram, NamesKeepToTheirLineForAUnicodeReader) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    for (const auto& c : testsupport::kLineAndDirectionControls)
      WriteFile(folder + "/Q6_a" + c.bytes + "File b" + c.bytes + ".log", "named\n");
    WriteFile(folder + "/Q6_caf\xe9\xff\x0a.log", "latin-1 named\n");
    const ProgramRun run = RunDiagnose({});
    EXPECT_TRUE(Has(run.console, "Saving file Q6_caf\\xe9\\xff\\x0a.log\n")) << run.console;
    EXPECT_TRUE(Has(ReadFile(folder + "/peluxdiagnose.log"),
                    Recorded("Q6_caf\\xe9\\xff\\x0a.log", "latin-1 named\n")));
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    for (const auto& c : testsupport::kLineAndDirectionControls) {
      SCOPED_TRACE(c.shown);
      const std::string name = std::string("Q6_a") + c.shown + "File b" + c.shown + ".log";
      EXPECT_TRUE(Has(run.console, "Saving file " + name + "\n")) << run.console;
      EXPECT_TRUE(Has(log, "File " + name + "\n***Korvan BEGIN_FILE***\nnamed\n")) << log;
      EXPECT_FALSE(Has(run.console, c.bytes));
      EXPECT_FALSE(Has(log, c.bytes));
    }
  });
}

// Every NUL byte of a Q6_ file and of the harness's output reaches the record, alone as \x00 and
// a run as its count, also a run that pieces' cuts part (1.5 MiB, longer than a piece).
TEST(DiagnoseProgram, RecordsEveryNulByte) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const std::string nul(1, '\0');
    const std::string bytes = "nul" + nul + "byte\nA" + nul + nul + "B\n" + nul + "\nentry half-writ" +
                              std::string(3u << 19, '\0') + "next start\n" + nul;
    const std::string recorded =
        "nul\\x00byte\nA\\0{2}B\n\\x00\nentry half-writ\\0{1572864}next start\n\\x00";
    WriteFile(folder + "/padded.bin", bytes);
    WriteFile(folder + "/Q6_padded.log", bytes);
    FakeCommand(folder + "/q6test", "cat " + folder + "/padded.bin\necho\n");
    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "Running Q6 tests...\n" + recorded + "\nFile ")) << log.substr(0, 4096);
    EXPECT_TRUE(Has(log, Recorded("Q6_padded.log", recorded))) << log.substr(0, 4096);
    EXPECT_EQ(std::string::npos, log.find('\0'));
  });
}

// A stop signal peluxdiagnose was started ignoring (nohup's SIGHUP, SIGINT of a job a script
// started in the background) stays ignored: sent while the harness runs, the run goes on to its
// end. Started otherwise, the same signal ends the run by that signal.
TEST(DiagnoseProgram, KeepsAStopSignalItWasStartedIgnoring) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const std::string ready = folder + "/ready";
    const std::string go = folder + "/go";
    ASSERT_EQ(0, ::mkfifo(go.c_str(), 0600));
    FakeCommand(folder + "/q6test", "echo started\n: > " + ready + "\nread line < " + go +
                                        "\necho \"harness went on: $line\"\n");
    for (const int signal : {SIGHUP, SIGINT}) {
      for (const bool ignored : {true, false}) {
        SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? " ignored" : " caught"));
        ::unlink(ready.c_str());
        const StartedRun started = StartDiagnose({}, {}, kFolder, 0, ignored ? signal : 0);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return PathExists(ready); }));
        ASSERT_EQ(0, ::kill(started.pid, signal));
        if (ignored) {
          // The signal was dropped as it was sent; only now may the harness go on.
          const int fifo = ::open(go.c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_LE(0, fifo);
          ASSERT_EQ(3, ::write(fifo, "go\n", 3));
          ::close(fifo);
        }
        const ProgramRun run = FinishDiagnose(started);
        const std::string log = ReadFile(folder + "/peluxdiagnose.log");
        if (ignored) {
          EXPECT_EQ(0, run.exitCode) << run.errors;
          EXPECT_TRUE(Has(run.console, "Complete!\n")) << run.console;
          EXPECT_TRUE(Has(log, "Running Q6 tests...\nstarted\nharness went on: go\n")) << log;
        } else {
          EXPECT_EQ(signal, run.endingSignal) << run.exitCode << " " << run.errors;
          EXPECT_FALSE(Has(run.console, "Complete!"));
          EXPECT_FALSE(Has(log, "harness went on"));
        }
      }
    }
  });
}

// Plants `count` empty files `prefix`<i>`suffix` in `folder`, owned by `owner`, as a user who may
// write there would.
void PlantEmptyFiles(const std::string& folder, const std::string& prefix,
                     const std::string& suffix, int count, uid_t owner) {
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "/" + prefix + std::to_string(i) + suffix;
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(0, ::fchown(descriptor, owner, owner));
    ::close(descriptor);
  }
}

// The files the count's line says were left out, by owner ("1001", "not looked up"), and how
// many it says in all; -1 for no such line.
long LeftOut(const std::string& log, std::map<std::string, long>& byOwner) {
  std::smatch line;
  if (!std::regex_search(log, line, std::regex("Failed to read (\\d+) more Q6_ files?: not recorded: the "
                                               "number of Q6_ files passed \\d+; left out: ([^\n]*)\n")))
    return -1;
  const std::string parts = line[2];
  std::smatch part;
  for (auto at = parts.cbegin();
       std::regex_search(at, parts.cend(), part, std::regex("(\\d+) (of uid (\\d+)|whose owner was not looked up)"));
       at = part.suffix().first)
    byOwner[part[3].matched ? part[3].str() : std::string("not looked up")] += std::stol(part[1]);
  return std::stol(line[1]);
}

// Root's own Q6_ files are taken first and never fall to the count (lowered here through the
// environment), however many files other users planted; past the count, the others' files are
// counted, not opened, and named once with whose they were. The owners of three times the count
// of names are looked up; past them a name is counted as one whose owner was not looked up. A
// file that claims root on a file system a user attached is not root's own. A setting that
// would raise the count is named and the built-in count holds.
TEST(DiagnoseProgram, TakesRootsQ6FilesFirstAndNamesWhoseWereLeftOut) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    PlantEmptyFiles(folder, "Q6_u", ".log", 20, 1001);
    PlantEmptyFiles(folder, "Q6_v", ".log", 2, 1002);
    for (const char* name : {"Q6_root1.log", "Q6_root2.log"})
      WriteFile(folder + "/" + name, std::string("text of ") + name + "\n");
    const struct {
      const char* setting;
      size_t recorded;
      long passed;        // -1: no count's line
      bool rootsTaken;    // both of root's files recorded, before any other
      bool notLookedUp;   // some left out unexamined
    } cases[] = {
        {"10", 12, 12, true, false},
        {"2", 0, -1, false, true},  // how many are recorded depends on where root's names fall
        {"22", 24, -1, true, false},
        {"10001", 24, -1, true, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.setting);
      const ProgramRun run = RunDiagnose({}, {std::string("PELUXDIAGNOSE_Q6_COUNT_LIMIT=") + c.setting});
      EXPECT_EQ(0, run.exitCode) << run.errors;
      const std::string log = ReadFile(folder + "/peluxdiagnose.log");
      const size_t recorded = Count(log, "File Q6_");
      std::map<std::string, long> byOwner;
      const long passed = LeftOut(log, byOwner);
      long named = 0;
      for (const auto& owner : byOwner) named += owner.second;
      if (c.notLookedUp) {
        EXPECT_GT(byOwner["not looked up"], 0) << log;
        EXPECT_EQ(24, static_cast<long>(recorded) + passed) << log;
      } else {
        EXPECT_EQ(c.recorded, recorded) << log;
        EXPECT_EQ(c.passed, passed) << log;
        EXPECT_EQ(0u, byOwner.count("not looked up"));
      }
      if (passed > 0) {
        EXPECT_EQ(passed, named) << log;
        EXPECT_EQ(0u, byOwner.count("0")) << "root's own never left out";
        EXPECT_TRUE(Has(run.console, "; left out: ")) << run.console;
      }
      if (std::string(c.setting) == "10001") {
        EXPECT_TRUE(Has(run.console, "\tQ6_ files count: PELUXDIAGNOSE_Q6_COUNT_LIMIT is not a whole "
                                     "number from 1 to 10000; up to 10000 files are recorded\n"));
      }
      if (c.rootsTaken) {
        const size_t firstOther = std::min(log.find("File Q6_u"), log.find("File Q6_v"));
        for (const char* name : {"Q6_root1.log", "Q6_root2.log"})
          EXPECT_LT(log.find(Recorded(name, std::string("text of ") + name + "\n")), firstOther) << name;
      }
    }

    // On a file system mounted nosuid (as what a user attaches is), a file that says root owns
    // it is one more file of the count.
    const std::string attached = "/attached";
    MakeDirs(attached);
    ASSERT_EQ(0, ::mount("attached", attached.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755"))
        << std::strerror(errno);
    WriteFile(attached + "/Q6_root.log", "claims root\n");
    PlantEmptyFiles(attached, "Q6_u", ".log", 5, 1001);
    const ProgramRun run = RunDiagnose({"--output-file=/diag/attached.log"},
                                       {"PELUXDIAGNOSE_Q6_COUNT_LIMIT=1"}, attached);
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(folder + "/attached.log");
    EXPECT_EQ(1u, Count(log, "File Q6_")) << log;
    std::map<std::string, long> byOwner;
    EXPECT_EQ(5, LeftOut(log, byOwner)) << log;
    ::umount(attached.c_str());
  });
}

// What a user plants among the Q6_ files costs root a bound: 50,000 empty files under long
// names cost processor time within 10x of the run with nothing planted, and memory within
// 8 MiB of it (the names are read once, never all kept); a sparse file of 64 MiB likewise, and
// adds to the log a few bytes, not its size.
TEST(DiagnoseProgram, WhatAUserPlantsCostsABound) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    std::vector<std::string> environment = {"PELUXDIAGNOSE_Q6_COUNT_LIMIT=1000"};
#if defined(__SANITIZE_ADDRESS__)
    // The freed memory AddressSanitizer holds back (its quarantine, up to 256 MiB) would count as
    // the program's own: the measured runs hold none back.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment.push_back("ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
                          ":quarantine_size_mb=0");
#endif
    const long kPlantsMemoryKiB = 8 * 1024;
    const ProgramRun base = MeasuredDiagnose({}, environment);
    ASSERT_EQ(0, base.exitCode) << base.errors;
    const size_t baseLog = ReadFile(folder + "/peluxdiagnose.log").size();

    const std::string sparse = folder + "/Q6_sparse.log";
    WriteFile(sparse, "");
    ASSERT_EQ(0, ::truncate(sparse.c_str(), 64 << 20));
    ASSERT_EQ(0, ::chown(sparse.c_str(), 1001, 1001));
    const ProgramRun sparseRun = MeasuredDiagnose({}, environment);
    EXPECT_EQ(0, sparseRun.exitCode) << sparseRun.errors;
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, Recorded("Q6_sparse.log", "\\0{67108864}")));
    EXPECT_LT(log.size(), baseLog + 1024);
    ASSERT_EQ(0, ::unlink(sparse.c_str()));

    // A file of lone NULs, each written \x00: the log grows by at most the bytes it holds and
    // the slack, and says where the file's record stops.
    const std::string pairs = folder + "/Q6_pairs.log";
    std::string aNul;
    for (int i = 0; i < (2 << 20); ++i) aNul += std::string("a") + '\0';
    WriteFile(pairs, aNul);
    ASSERT_EQ(0, ::chown(pairs.c_str(), 1001, 1001));
    const ProgramRun pairsRun = RunDiagnose({}, environment);
    EXPECT_EQ(0, pairsRun.exitCode) << pairsRun.errors;
    const std::string pairsLog = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_LE(pairsLog.size(), baseLog + aNul.size() + (1u << 20) + 1024);
    EXPECT_TRUE(Has(pairsLog, "Failed to read file: not recorded further: escaped, other owners' "
                              "Q6_ files passed the bytes they hold by 1048576 bytes\n"))
        << pairsLog.substr(pairsLog.size() - 300);
    ASSERT_EQ(0, ::unlink(pairs.c_str()));

    PlantEmptyFiles(folder, "Q6_" + std::string(200, 'x'), ".log", 50000, 1001);
    const ProgramRun names = MeasuredDiagnose({}, environment);
    EXPECT_EQ(0, names.exitCode) << names.errors;
    EXPECT_TRUE(Has(ReadFile(folder + "/peluxdiagnose.log"), "Failed to read 49000 more Q6_ files"));

    for (const ProgramRun* planted : {&sparseRun, &names}) {
      SCOPED_TRACE(planted == &names ? "50,000 names" : "a sparse file");
      EXPECT_LE(planted->processorSeconds, 10 * base.processorSeconds + 0.05)
          << "nothing planted: " << base.processorSeconds << " s";
      EXPECT_LE(planted->peakKiB, base.peakKiB + kPlantsMemoryKiB) << "nothing planted: " << base.peakKiB << " KiB";
    }
  });
}

// 10,000 files of uid 1001 (the count), each named by 255 bytes of control characters (each
// written \xHH), empty or holding 100 escape bytes: the log grows past the run with nothing
// planted by at most the bytes they hold, the 1 MiB slack and the one line that counts the files
// the slack could not hold, by owner. Their names, marks and lines are charged to the slack.
TEST(DiagnoseProgram, OtherOwnersNamesGrowTheRecordByAtMostTheSlack) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    const size_t baseLog = LogOfARunWithNothingPlanted();
    const size_t kFiles = 10000;
    const size_t kSlack = 1u << 20;
    const size_t kCountLines = 1024;
    for (const size_t content : {0, 100}) {
      SCOPED_TRACE(std::to_string(content) + " escape bytes a file");
      for (size_t i = 0; i < kFiles; ++i) {
        // "Q6_", the index in controls, controls to 251 bytes, ".log": 255 bytes.
        std::string name = "Q6_";
        for (size_t rest = i; name.size() < 7; rest /= 31) name += static_cast<char>(1 + rest % 31);
        name += std::string(251 - name.size(), '\x1b') + ".log";
        const std::string path = folder + "/" + name;
        WriteFile(path, std::string(content, '\x1b'));
        ASSERT_EQ(0, ::chown(path.c_str(), 1001, 1001));
      }
      const ProgramRun run = RunDiagnose({});
      EXPECT_EQ(0, run.exitCode) << run.errors;
      const std::string log = ReadFile(folder + "/peluxdiagnose.log");
      EXPECT_LE(log.size(), baseLog + kFiles * content + kSlack + kCountLines) << log.size() - baseLog;
      // "Failed to read N more Q6_ files: not recorded: <the slack's words>; left out: N of uid 1001"
      const std::string why = " more Q6_ files: not recorded: escaped, other owners' Q6_ files passed the bytes "
                              "they hold by 1048576 bytes; left out: ";
      const size_t at = log.find(why);
      ASSERT_NE(std::string::npos, at) << log.substr(log.size() - 400);
      const size_t start = log.rfind("Failed to read ", at) + std::strlen("Failed to read ");
      const std::string leftOut = log.substr(start, at - start);
      EXPECT_EQ(leftOut + " of uid 1001\n", log.substr(at + why.size(), leftOut.size() + 13));
      EXPECT_EQ(kFiles, Count(log, "\nFile Q6_") + std::stoul(leftOut));
      EXPECT_GT(Count(log, "\nFile Q6_"), 100u);
      DIR* entries = ::opendir(folder.c_str());
      ASSERT_NE(nullptr, entries);
      while (const struct dirent* entry = ::readdir(entries))
        if (std::strncmp(entry->d_name, "Q6_", 3) == 0) ::unlinkat(::dirfd(entries), entry->d_name, 0);
      ::closedir(entries);
    }
  });
}

// A file of another owner's whose record passes the slack is recorded up to its last whole
// character before it (here 0.5 MiB of escape bytes, each written \x1b: the record may hold what
// the file holds and the slack less its name and marks), then said to be cut.
TEST(DiagnoseProgram, AFilePastTheSlackIsRecordedToItsLastWholeCharacter) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string path = std::string(kFolder) + "/Q6_u.log";
    const size_t kBytes = 1u << 19;
    WriteFile(path, std::string(kBytes, '\x1b'));
    ASSERT_EQ(0, ::chown(path.c_str(), 1001, 1001));
    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    const std::string log = ReadFile(std::string(kFolder) + "/peluxdiagnose.log");
    const std::string begin = "File Q6_u.log\n***Korvan BEGIN_FILE***\n";
    const std::string cut = "\nFailed to read file: not recorded further: escaped, other owners' Q6_ files passed "
                            "the bytes they hold by 1048576 bytes\n";
    const size_t from = log.find(begin);
    const size_t to = log.find(cut);
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to) << log.substr(log.size() - 300);
    const std::string recorded = log.substr(from + begin.size(), to - from - begin.size());
    ASSERT_EQ(0u, recorded.size() % 4);
    EXPECT_EQ(recorded.size() / 4, Count(recorded, "\\x1b"));
    // The slack less the name's line, the mark and what is kept for the closing lines.
    EXPECT_GT(recorded.size(), kBytes + (1u << 20) - 1024);
    EXPECT_LE(recorded.size(), kBytes + (1u << 20));
  });
}

}  // namespace

namespace {

// The first cells of the rows of each table in the README's section on the program, a table
// after table.
std::vector<std::vector<std::string>> ReadmeTableKeys() {
  std::vector<std::vector<std::string>> keys;
  for (const testsupport::TableRows& table :
       testsupport::MarkdownTables(VELMORA_README_PATH, "## The diagnose program")) {
    keys.emplace_back();
    for (const auto& row : table) keys.back().push_back(row.first);
  }
  return keys;
}

}  // namespace

// The options the README lists are the usage's, and each exit status it lists is the one the
// program ends with in that case.
TEST(DiagnoseProgram, TheReadmeGivesItsOptionsAndExitStatuses) {
  const auto tables = ReadmeTableKeys();
  ASSERT_EQ(2u, tables.size()) << "the README's section on the program has two tables";
  RunInSandbox([&tables] {
    LayOutFolder();
    const ProgramRun unknown = RunDiagnose({"--help"});
    std::vector<std::string> usage;
    std::istringstream console(unknown.console);
    for (std::string line; std::getline(console, line);)
      if (line.rfind("--", 0) == 0) usage.push_back(line.substr(0, line.find(':')));
    std::vector<std::string> documented = tables[0];
    std::sort(usage.begin(), usage.end());
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(usage, documented);
    EXPECT_TRUE(Has(unknown.console, "Unknown option: --help\n")) << unknown.console;

    // Each status in the README's order, with the run that ends so.
    const std::string others = std::string(kFolder) + "/others.log";
    WriteFile(others, "another user's\n", 0600);
    ASSERT_EQ(0, ::chown(others.c_str(), 1000, 1000));
    MountSmallFolder("/full", 0);
    const std::map<std::string, std::vector<std::string>> runs = {
        {"0", {}}, {"1", {"--help"}}, {"2", {"--output-file=others.log"}},
        {"3", {"--output-file=/full/diagnose.log"}}};
    for (const std::string& status : tables[1]) {
      const auto run = runs.find(status);
      ASSERT_NE(runs.end(), run) << "a status the test cannot bring about: " << status;
      EXPECT_EQ(std::atoi(status.c_str()), RunDiagnose(run->second).exitCode) << status;
    }
    std::vector<std::string> statuses = tables[1];
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), statuses);
  });
}

// peluxdiagnose as support staff get it: the program run in the sandbox over a laid-out current
// folder, its console and its log read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sandbox.h"
#include "TestHelpers.h"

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
  int exitCode = -1;
  std::string console;
};

// Runs the program in `folder` with `args`, TZ pinned, the `environment` entries added; its
// standard output is the console.
ProgramRun RunDiagnose(const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {},
                const std::string& folder = kFolder) {
  int out[2];
  if (::pipe(out) != 0) return ProgramRun();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    ::setenv("TZ", "UTC", 1);
    for (const std::string& entry : environment) {
      const size_t equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(PELUXDIAGNOSE_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(out[1]);
  ProgramRun run;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
    run.console.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// Another user's plants among the "Q6_" names: a link to a secret file and a pipe are refused
// without waiting; a text holding a NUL is recorded without it.
TEST(DiagnoseProgram, RefusesPlantedLogEntries) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    WriteFile("/root/secret.txt", "root only\n", 0600);
    ASSERT_EQ(0, ::symlink("/root/secret.txt", (folder + "/Q6_x.log").c_str()));
    ASSERT_EQ(0, ::mkfifo((folder + "/Q6_pipe.log").c_str(), 0666));
    WriteFile(folder + "/Q6_nul.log", std::string("before\0after\n", 13));

    const ProgramRun run = RunDiagnose({});
    EXPECT_EQ(0, run.exitCode);
    const std::string log = ReadFile(folder + "/peluxdiagnose.log");
    EXPECT_TRUE(Has(log, "File Q6_x.log\nFailed to read file\n\n"));
    EXPECT_TRUE(Has(log, "File Q6_pipe.log\nFailed to read file\n\n"));
    EXPECT_FALSE(Has(log, "root only"));
    EXPECT_TRUE(Has(log, "File Q6_nul.log\n***Korvan BEGIN_FILE***\nbefore"));
    EXPECT_EQ(std::string::npos, log.find('\0'));
    EXPECT_EQ(1u, Count(log, "File Q6_nul.log\n***Korvan BEGIN_FILE***\n"));
    EXPECT_TRUE(Has(run.console, "Saving file Q6_x.log\nFailed to read file\n"));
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
    EXPECT_TRUE(Has(log, "Folder list for /var/db\nFailed to list folder\n\n"));
    EXPECT_TRUE(Has(log, "Running Q6 tests...\nother harness 0\n"));
    EXPECT_FALSE(Has(log, "harness ran"));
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

// A harness that is missing, no executable or, for root, a default one in a folder others may
// write, is "not found" and never runs; a harness named on the command line runs as given.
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
    } cases[] = {
        {"missing", "/h1", 0755, "", 0, {}, false},
        {"not executable", "/h2", 0755, "touch /tmp/ran\n", 0644, {}, false},
        {"folder others may write", "/h3", 0777, "touch /tmp/ran\n", 0755, {}, false},
        {"named harness missing", "/h4", 0755, "", 0, {"--testing-harness=/h4/none"}, false},
        {"named in a folder others may write", "/h5", 0777, "touch /tmp/ran\n", 0755,
         {"--testing-harness=./q6test"}, true},
    };
    for (const auto& c : cases) {
      MakeDirs(c.folder);
      ASSERT_EQ(0, ::chmod(c.folder.c_str(), c.folderMode));
      if (!c.harnessScript.empty()) {
        FakeCommand(c.folder + "/q6test", c.harnessScript);
        ASSERT_EQ(0, ::chmod((c.folder + "/q6test").c_str(), c.harnessMode));
      }
      ::unlink("/tmp/ran");
      const ProgramRun run = RunDiagnose(c.args, {}, c.folder);
      EXPECT_EQ(0, run.exitCode) << c.name;
      const std::string log = ReadFile(c.folder + "/peluxdiagnose.log");
      EXPECT_EQ(!c.runs, Has(log, "Running Q6 tests...\n\tTesting harness not found\n"))
          << c.name;
      EXPECT_EQ(c.runs, PathExists("/tmp/ran")) << c.name;
      // The log files are still collected after a harness that was not found.
      EXPECT_TRUE(Has(run.console, "Log files...\n")) << c.name;
    }
  });
}

// The log is never written through a link, into a device or pipe, or into a second name of
// another file left at its name.
TEST(DiagnoseProgram, RefusesALogFileThatIsNoPlainFile) {
  RunInSandbox([] {
    LayOutFolder();
    const std::string folder = kFolder;
    WriteFile("/root/victim", "system file\n");
    ASSERT_EQ(0, ::symlink("/root/victim", (folder + "/link.log").c_str()));
    ASSERT_EQ(0, ::link("/root/victim", (folder + "/second.log").c_str()));
    ASSERT_EQ(0, ::mkfifo((folder + "/pipe.log").c_str(), 0666));
    for (const char* name : {"link.log", "second.log", "pipe.log", "/dev/null", ""}) {
      const ProgramRun run = RunDiagnose({std::string("--output-file=") + name});
      EXPECT_EQ(0, run.exitCode) << name;
      EXPECT_EQ("Failed to open log file\nComplete!\n", run.console) << name;
    }
    EXPECT_EQ("system file\n", ReadFile("/root/victim"));
  });
}

}  // namespace

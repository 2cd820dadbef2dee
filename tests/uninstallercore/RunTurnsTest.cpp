// Two purgona runs that share a program folder or a log: they take turns, each record kept
// whole; a run held off past the bound does nothing; a log replaced under a run is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Logger.h"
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

const char kProgram[] = "/opt/purgona/purgona";
const char kLog[] = "/opt/purgona/Purgona_Log.txt";
const char kStarted[] = "/var/script-started";
const char kLogEnd[] = "********** log End **********";

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Starts the program with the arguments (see StartProgram).
pid_t Start(const std::vector<std::string>& arguments, const std::string& output, const int* gate = nullptr) {
  std::vector<std::string> argv = {kProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return uninstallertest::StartProgram(argv, output, gate);
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Two runs started at the same moment (a scheduled run and an administrator's), each removing
// one type: both end with 0, and the log holds each run's record whole, one after the other.
// Unheld, each copied the log and renamed its copy over it, and one record was lost.
TEST(RunTurns, TwoRunsStartedTogetherKeepBothRecords) {
  RunInSandbox([] {
    InstallProducts({8001, 11000, 23000});
    InstallProgram("/opt/purgona");
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ::unlink(kLog);
      int gate[2];
      ASSERT_EQ(0, ::pipe2(gate, O_CLOEXEC));
      const pid_t removal = Start({"-u"}, "/var/removal-output", gate);
      const pid_t p2p = Start({"-r"}, "/var/p2p-output", gate);
      ::close(gate[0]);
      ::close(gate[1]);  // both start
      EXPECT_EQ(0, ExitCode(removal)) << ReadFile("/var/removal-output");
      EXPECT_EQ(0, ExitCode(p2p)) << ReadFile("/var/p2p-output");
      const std::string log = ReadFile(kLog);
      EXPECT_EQ(2u, Count(log, kLogEnd)) << log;
      // Each record whole: its options, then its removals, then its end, before the other's start.
      const size_t first = log.find("option --");
      const size_t firstEnd = log.find(kLogEnd);
      const size_t second = log.find("option --", firstEnd);
      ASSERT_NE(second, std::string::npos) << log;
      const bool removalFirst = log.substr(first, firstEnd - first).find("option --uninstall") != std::string::npos;
      const std::string removalRecord = removalFirst ? log.substr(first, firstEnd - first) : log.substr(second);
      const std::string p2pRecord = removalFirst ? log.substr(second) : log.substr(first, firstEnd - first);
      EXPECT_EQ(2u, Count(removalRecord, "Successful uninstall!")) << log;
      EXPECT_EQ(1u, Count(p2pRecord, "Successful uninstall!")) << log;
      EXPECT_NE(p2pRecord.find("option --removep2p"), std::string::npos) << log;
    }
  });
}

// A listing started while a removal runs its script waits for the removal, saying so, and runs
// once it has ended: the log holds the removal's whole record, then the listing's.
TEST(RunTurns, AListingDuringARemovalWaitsForIt) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram("/opt/purgona", "Sleeping.zip");
    ::unlink(kStarted);
    const pid_t removal = Start({"-u"}, "/var/removal-output");
    ASSERT_TRUE(testsupport::WaitUntil([] {
      const std::string text = testsupport::PathExists(kStarted) ? ReadFile(kStarted) : std::string();
      return !text.empty() && text.back() == '\n';
    }));
    const pid_t script = static_cast<pid_t>(std::atol(ReadFile(kStarted).c_str()));
    const pid_t listing = Start({"-i"}, "/var/listing-output");
    const std::string waiting =
        "purgona: another run holds /opt/purgona (the program's folder); waiting up to 600 s\n";
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return ReadFile("/var/listing-output").find(waiting) != std::string::npos; }))
        << ReadFile("/var/listing-output");
    // The listing has written nothing to the log while it waits.
    EXPECT_EQ(std::string::npos, ReadFile(kLog).find("option --detected")) << ReadFile(kLog);
    ASSERT_EQ(0, ::kill(script, SIGTERM));  // the removal's script fails, the removal ends
    EXPECT_EQ(1, ExitCode(removal)) << ReadFile("/var/removal-output");
    EXPECT_EQ(0, ExitCode(listing)) << ReadFile("/var/listing-output");
    const std::string log = ReadFile(kLog);
    EXPECT_EQ(2u, Count(log, kLogEnd)) << log;
    const size_t removalEnd = log.find(kLogEnd);
    EXPECT_LT(log.find("option --uninstall"), removalEnd) << log;
    EXPECT_LT(log.find("Failed uninstall"), removalEnd) << log;
    EXPECT_GT(log.find("option --detected"), removalEnd) << log;
    EXPECT_NE(ReadFile("/var/listing-output").find("Operation succeded!"), std::string::npos);
  });
}

// A folder another process holds past the bound: nothing is held, and the reason names the folder
// and what it is to the run. One folder named twice is held once.
TEST(RunTurns, AFolderHeldPastTheBoundIsNamed) {
  RunInSandbox([] {
    testsupport::MakeDirs("/var/program");
    testsupport::MakeDirs("/var/logs");
    const int other = ::open("/var/logs", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
    std::string why;
    {
      runlock::Turn turn;
      EXPECT_FALSE(turn.Take({{"/var/program", "the program's folder"}, {"/var/logs", "the log's folder"}},
                             std::chrono::milliseconds(0), why));
      EXPECT_EQ(why, "another run still holds /var/logs (the log's folder) after 0 s");
    }
    // Nothing was kept held: the program's folder is free.
    const int program = ::open("/var/program", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    EXPECT_EQ(0, ::flock(program, LOCK_EX | LOCK_NB));
    ::close(program);
    ::close(other);
    {
      runlock::Turn turn;
      // A log's folder not made yet is held by the nearest folder there is.
      EXPECT_TRUE(turn.Take({{"/var/program", "the program's folder"}, {"/var/program", "the log's folder"},
                             {"/var/logs/new/deeper", "the log's folder"}},
                            std::chrono::milliseconds(0), why))
          << why;
      const int logs = ::open("/var/logs", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(logs, 0);
      EXPECT_NE(0, ::flock(logs, LOCK_EX | LOCK_NB));
      ::close(logs);
    }
    EXPECT_EQ("/var/logs", runlock::FolderOf("/var/logs/run.log"));
    EXPECT_EQ("/", runlock::FolderOf("/run.log"));
    EXPECT_EQ("", runlock::FolderOf("run.log"));
  });
}

// A log whose name comes to lead to another file while it is written (a program that takes no
// turn copied it and renamed its copy over the name): closing it says so and fails.
TEST(RunTurns, ALogReplacedUnderARunIsSaid) {
  RunInSandbox([] {
    testsupport::MakeDirs("/var/logs");
    Logger* log = Logger::getInstance();
    log->SetLogState(true);
    ASSERT_TRUE(log->SetLogPath("/var/logs", "run.log"));
    log->Log("a line of the run", 0);
    WriteFile("/var/logs/other", "another program's copy\n", 0600);
    ASSERT_EQ(0, ::rename("/var/logs/other", "/var/logs/run.log"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log->Close());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the log /var/logs/run.log could not be written after "), std::string::npos) << said;
    EXPECT_NE(said.find("its name no longer leads to the file written"), std::string::npos) << said;
    // A log left in place closes as before.
    ASSERT_TRUE(log->SetLogPath("/var/logs", "kept.log"));
    log->Log("a line of the run", 0);
    EXPECT_TRUE(log->Close());
    log->SetLogState(false);
  });
}

}  // namespace

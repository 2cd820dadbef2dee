// Two purgona runs that share a program folder or a log: they take turns, each record kept
// whole; a run held off past the bound does nothing; a log replaced under a run is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A listing (its output in /var/listing-output) started while a removal's sleeping script runs:
// it says `waiting` and writes nothing to the log `logPath` while it waits; once the script is
// ended the removal ends failed and the listing after it, and the log holds the removal's whole
// record, then the listing's.
void ListingWaitsForTheRemoval(pid_t removal, pid_t script, pid_t listing, const std::string& waiting,
                               const std::string& logPath) {
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return ReadFile("/var/listing-output").find(waiting) != std::string::npos; }))
      << ReadFile("/var/listing-output");
  EXPECT_EQ(std::string::npos, ReadFile(logPath).find("option --detected")) << ReadFile(logPath);
  ASSERT_EQ(0, ::kill(script, SIGTERM));  // the removal's script fails, the removal ends
  EXPECT_EQ(1, ExitCode(removal)) << ReadFile("/var/removal-output");
  EXPECT_EQ(0, ExitCode(listing)) << ReadFile("/var/listing-output");
  const std::string log = ReadFile(logPath);
  EXPECT_EQ(2u, Count(log, kLogEnd)) << log;
  const size_t removalEnd = log.find(kLogEnd);
  EXPECT_LT(log.find("option --uninstall"), removalEnd) << log;
  EXPECT_LT(log.find("Failed uninstall"), removalEnd) << log;
  EXPECT_GT(log.find("option --detected"), removalEnd) << log;
  EXPECT_NE(ReadFile("/var/listing-output").find("Operation succeded!"), std::string::npos);
}

// A listing started while a removal runs its script waits for the removal, saying so, and runs
// once it has ended: the log holds the removal's whole record, then the listing's.
TEST(RunTurns, AListingDuringARemovalWaitsForIt) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram("/opt/purgona", "Sleeping.zip");
    pid_t removal = 0;
    pid_t script = 0;
    ASSERT_TRUE(uninstallertest::StartUntilScriptRuns({kProgram, "-u"}, "/var/removal-output", removal, script));
    const pid_t listing = Start({"-i"}, "/var/listing-output");
    ListingWaitsForTheRemoval(removal, script, listing,
                              "purgona: another run holds /opt/purgona (the program's folder); waiting up to 600 s\n",
                              kLog);
  });
}

// A folder another process holds past the bound: nothing is held, and the reason names the folder
// and what it is to the run. One folder named twice is held once.
TEST(RunTurns, AFolderHeldPastTheBoundIsNamed) {
  RunInSandbox([] {
    testsupport::MakeDirs("/var/program");
    testsupport::MakeDirs("/var/logs");
    {
      runlock::Turn turn;  // makes the lock files
      std::string why;
      ASSERT_TRUE(turn.Take({{"/var/logs", "the log's folder"}}, std::chrono::milliseconds(0), why)) << why;
    }
    const int other = ::open("/var/logs/Purgona_Run.lock", O_RDONLY | O_CLOEXEC);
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
    const int program = ::open("/var/program/Purgona_Run.lock", O_RDONLY | O_CLOEXEC);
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
      const int logs = ::open("/var/logs/Purgona_Run.lock", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(logs, 0);
      EXPECT_NE(0, ::flock(logs, LOCK_EX | LOCK_NB));
      ::close(logs);
    }
    EXPECT_EQ("/var/logs", runlock::FolderOf("/var/logs/run.log"));
    EXPECT_EQ("/", runlock::FolderOf("/run.log"));
    EXPECT_EQ("", runlock::FolderOf("run.log"));
  });
}

const uid_t kNobody = 65534;

// Whether another open of the file at `path` is held off by a lock taken on it already.
bool Held(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
  ::close(descriptor);
  return held;
}

// Another user (nobody) who holds the program's folder and a shared log folder as a run of root's
// would once have held them, by a flock on the folder, holds off no run: that user cannot even
// open the lock files root made, in a folder of root's nor in /tmp. purgona -i runs at once.
TEST(RunTurns, AnotherUserCannotHoldOffARun) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram("/opt/purgona");
    {
      runlock::Turn turn;  // root's lock files, as an earlier run left them
      std::string why;
      ASSERT_TRUE(turn.Take({{"/opt/purgona", "the program's folder"}, {"/tmp", "the log's folder"}},
                            std::chrono::milliseconds(0), why))
          << why;
    }
    int ready[2], done[2];
    ASSERT_EQ(0, ::pipe2(ready, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(done, O_CLOEXEC));
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      // One byte per folder: 'y' when nobody holds the folder itself yet cannot open its lock file.
      std::string said;
      ::close(ready[0]);
      ::close(done[1]);  // the parent's closing of its end ends the wait below
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      for (const std::string folder : {"/opt/purgona", "/tmp"}) {
        const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const bool folderHeld = held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0;
        const int lock = ::open((folder + "/Purgona_Run.lock").c_str(), O_RDONLY | O_NONBLOCK);
        said += folderHeld && lock < 0 && errno == EACCES ? 'y' : 'n';
      }
      if (::write(ready[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(2);
      char end;
      (void)::read(done[0], &end, 1);  // holds the folders until the run is over
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char said[2] = {};
    ASSERT_EQ(2, ::read(ready[0], said, 2));
    EXPECT_EQ("yy", std::string(said, 2));
    std::string why;
    {
      runlock::Turn turn;
      EXPECT_TRUE(turn.Take({{"/opt/purgona", "the program's folder"}, {"/tmp", "the log's folder"}},
                            std::chrono::milliseconds(0), why))
          << why;
    }
    std::string output;
    EXPECT_EQ(0, uninstallertest::RunProgram({kProgram, "-i", "-p", "/tmp/run.log"}, output)) << output;
    EXPECT_EQ(std::string::npos, output.find("another run holds")) << output;
    ::close(done[1]);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
}

// What may stand at the lock file's name, planted by another user or left by hand: it is never
// opened through, waited on or held. In a folder of root's it is replaced by root's own file,
// held; in a folder others may write (where it could be planted again at will) it is left, and
// that folder is not held. Neither costs the run any wait.
TEST(RunTurns, APlantedLockFileIsNeverUsed) {
  struct Plant {
    const char* what;
    void (*plant)(const std::string& at);
    const char* refusal;
  };
  const Plant plants[] = {
      {"a link", [](const std::string& at) { ASSERT_EQ(0, ::symlink("/var/target", at.c_str())); }, "is a link"},
      {"a pipe", [](const std::string& at) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0666)); }, "is not a regular file"},
      {"another user's file",
       [](const std::string& at) {
         WriteFile(at, "", 0600);
         ASSERT_EQ(0, ::chown(at.c_str(), kNobody, kNobody));
       },
       "belongs to uid 65534"},
      {"root's file others may open", [](const std::string& at) { WriteFile(at, "", 0644); },
       "may be read or written by group or others"},
      {"a second name of root's file",
       [](const std::string& at) {
         WriteFile(at + ".other", "", 0600);
         ASSERT_EQ(0, ::link((at + ".other").c_str(), at.c_str()));
       },
       "has 2 names (hard links)"},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    RunInSandbox([&plant] {
      WriteFile("/var/target", "root's own\n", 0600);
      testsupport::MakeDirs("/var/program", 0755);
      testsupport::MakeDirs("/var/shared", 0755);
      ASSERT_EQ(0, ::chmod("/var/shared", 01777));
      plant.plant("/var/program/Purgona_Run.lock");
      plant.plant("/var/shared/Purgona_Run.lock");
      struct stat planted;
      ASSERT_EQ(0, ::lstat("/var/shared/Purgona_Run.lock", &planted));
      runlock::Turn turn;
      std::string why;
      testing::internal::CaptureStderr();
      EXPECT_TRUE(turn.Take({{"/var/program", "the program's folder"}, {"/var/shared", "the log's folder"}},
                            std::chrono::milliseconds(0), why))
          << why;
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find(std::string("purgona: the lock file /var/program/Purgona_Run.lock (the program's folder) ") +
                          plant.refusal + "; replaced by a new one\n"),
                std::string::npos)
          << said;
      EXPECT_NE(said.find(std::string("purgona: the lock file /var/shared/Purgona_Run.lock (the log's folder) ") +
                          plant.refusal + ", and is not replaced in a folder that "),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("; no other run is held off from it\n"), std::string::npos) << said;
      struct stat lock;
      ASSERT_EQ(0, ::lstat("/var/program/Purgona_Run.lock", &lock));
      EXPECT_TRUE(S_ISREG(lock.st_mode) && lock.st_uid == 0 && (lock.st_mode & 07777) == 0600 && lock.st_nlink == 1);
      EXPECT_TRUE(Held("/var/program/Purgona_Run.lock"));
      // The plant in the shared folder is left as it stood, and nothing it leads to was held.
      struct stat left;
      ASSERT_EQ(0, ::lstat("/var/shared/Purgona_Run.lock", &left));
      EXPECT_EQ(planted.st_ino, left.st_ino);
      EXPECT_FALSE(Held("/var/target"));
      EXPECT_EQ("root's own\n", ReadFile("/var/target"));
    });
  }
}

// A second name given to the lock file of a turn that is held (as a Mac user may make of a file
// they cannot open) lets no run go beside the holder: the next run takes the held file's lock
// first, and replaces it only once it is held, by a new file of one name that later runs share.
TEST(RunTurns, ASecondNameOfAHeldLockFileLetsNoRunGoBesideIt) {
  RunInSandbox([] {
    testsupport::MakeDirs("/var/program", 0755);
    testsupport::MakeDirs("/var/elsewhere", 0755);
    const std::vector<runlock::Place> places = {{"/var/program", "the program's folder"}};
    const std::string lock = "/var/program/Purgona_Run.lock";
    std::string why;
    struct stat held;
    {
      runlock::Turn first;
      ASSERT_TRUE(first.Take(places, std::chrono::milliseconds(0), why)) << why;
      ASSERT_EQ(0, ::link(lock.c_str(), "/var/elsewhere/second-name"));
      ASSERT_EQ(0, ::stat(lock.c_str(), &held));
      runlock::Turn beside;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(beside.Take(places, std::chrono::milliseconds(0), why));
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ("another run still holds /var/program (the program's folder) after 0 s", why);
      EXPECT_EQ(std::string::npos, said.find("replaced")) << said;
      struct stat now;
      ASSERT_EQ(0, ::stat(lock.c_str(), &now));
      EXPECT_EQ(held.st_ino, now.st_ino);
    }
    runlock::Turn next;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(next.Take(places, std::chrono::milliseconds(0), why)) << why;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "purgona: the lock file /var/program/Purgona_Run.lock (the program's folder) has 2 names (hard "
                  "links); replaced by a new one\n"),
              std::string::npos);
    struct stat fresh;
    ASSERT_EQ(0, ::stat(lock.c_str(), &fresh));
    EXPECT_NE(held.st_ino, fresh.st_ino);
    EXPECT_EQ(1u, fresh.st_nlink);
    EXPECT_TRUE(Held(lock));
  });
}

// Two runs from two program folders that share a log whose folder is not made yet: the removal
// takes its turn on the nearest folder there is, makes the log's folder, and holds that too
// before its log is opened there; the listing, started while the removal's script runs, finds
// the folder made and waits for it. The log holds the removal's record whole, then the
// listing's, and the script ran once. Unheld, the listing went beside the removal, and its copy
// of the log renamed over the name lost the removal's record.
TEST(RunTurns, RunsSharingALogWhoseFolderIsNotMadeYetTakeTurns) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram("/opt/purgona", "Sleeping.zip");
    InstallProgram("/opt/other");
    const std::string log = "/var/nl/sub/log.txt";
    ASSERT_NE(0, ::access("/var/nl", F_OK));
    pid_t removal = 0;
    pid_t script = 0;
    ASSERT_TRUE(uninstallertest::StartUntilScriptRuns({kProgram, "-p", log, "-u"}, "/var/removal-output", removal,
                                                      script));
    const pid_t listing =
        uninstallertest::StartProgram({"/opt/other/purgona", "-p", log, "-i"}, "/var/listing-output");
    ListingWaitsForTheRemoval(removal, script, listing,
                              "purgona: another run holds /var/nl/sub (the log's folder); waiting up to 600 s\n", log);
    const std::string record = ReadFile(log);
    EXPECT_EQ(1u, Count(record, "Uninstall script Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall")) << record;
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

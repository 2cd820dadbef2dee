// purgona's log on a full file system (said once, a status of its own, the work done as before),
// through the C interface (the result and the error trail), and a log another user holds open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Pelux.h"
#include "PurgonaInterface.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProducts;
using uninstallertest::InstallProgram;
using uninstallertest::PrepareUninstaller;
using uninstallertest::RunProgram;
using uninstallertest::ScriptRuns;

const std::vector<std::string> kRemoved = {"ran Purgona_Intego_VirusBarrier_X6_10_Uninstall",
                                           "ran Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall"};

// A file system of 1 MiB at `folder`, one root trusts (not nosuid) for the program's data.
void MountSmall(const std::string& folder) {
  testsupport::MakeDirs(folder);
  ASSERT_EQ(0, ::mount("small", folder.c_str(), "tmpfs", MS_NODEV, "size=1M,mode=0755")) << folder;
}

// Fills the file system of `folder` with the file folder/filler, then frees `room` bytes of it.
void Fill(const std::string& folder, off_t room = 0) {
  const std::string filler = folder + "/filler";
  const int file = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  const std::string chunk(4096, 'f');
  while (::write(file, chunk.data(), chunk.size()) > 0) {
  }
  const off_t size = ::lseek(file, 0, SEEK_END);
  ASSERT_GT(size, room);
  ASSERT_EQ(0, ::ftruncate(file, size - room));
  ::close(file);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string Said(const std::string& log, const std::string& bytes) {
  return "the log " + log + " could not be written after " + bytes +
         " bytes: No space left on device; the run goes on, its lines are on the console only\n";
}

// -p naming a log on a full file system, the default log in a full program folder, and a log
// with one page of room, for a listing and a removal: standard error says it once, the run ends
// with 3, nothing says it succeeded, and the removals are the ones a run with its log makes.
TEST(LogWriting, AFailedWriteIsSaidOnceAndTheRunEndsWithItsStatus) {
  RunInSandbox([] {
    InstallProducts({8001, 11000});
    InstallProgram("/opt/purgona");
    MountSmall("/var/full");
    MountSmall("/var/page");
    MountSmall("/opt/full");
    InstallProgram("/opt/full");
    Fill("/var/full");
    Fill("/var/page", 8192);
    Fill("/opt/full");
    const struct {
      const char* what;
      std::vector<std::string> command;  // the action follows
      std::string log;
      size_t earlier;     // the size of an earlier run's log at the name
      std::string bytes;  // written by the run before the failure
    } cases[] = {
        {"-p on a full file system", {"/opt/purgona/purgona", "-p", "/var/full/run.txt"}, "/var/full/run.txt", 0, "0"},
        {"the default log in a full program folder", {"/opt/full/purgona"}, "/opt/full/Purgona_Log.txt", 0, "0"},
        // An earlier log of 4000 bytes in two pages of room, held open by a reader so that its
        // page stays taken: the run's copy of it takes the other, and the run writes 96 more.
        {"-p with one page of room", {"/opt/purgona/purgona", "-p", "/var/page/run.txt"}, "/var/page/run.txt", 4000,
         "96"},
    };
    for (const auto& c : cases) {
      for (const char* action : {"-i", "-u"}) {
        SCOPED_TRACE(std::string(c.what) + " " + action);
        ::unlink("/var/uninstall-runs");
        ::unlink(c.log.c_str());
        if (c.earlier > 0) WriteFile(c.log, std::string(c.earlier, 'e'), 0600);
        const int held = c.earlier > 0 ? ::open(c.log.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        std::vector<std::string> command = c.command;
        command.push_back(action);
        std::string out;
        std::string errors;
        EXPECT_EQ(3, RunProgram(command, out, std::string(), &errors)) << out << errors;
        if (held >= 0) ::close(held);
        EXPECT_EQ(1u, Count(errors, "could not be written")) << errors;
        EXPECT_NE(std::string::npos, errors.find(Said(c.log, c.bytes))) << errors;
        EXPECT_EQ(std::string::npos, out.find("Operation succeded!")) << out;
        struct stat info;
        ASSERT_EQ(0, ::stat(c.log.c_str(), &info));
        EXPECT_EQ(static_cast<off_t>(c.earlier) + std::stoll(c.bytes), info.st_size);
        if (std::string(action) == "-i") {
          EXPECT_NE(std::string::npos, out.find("Return code 3\nProduct(s) detected:\n")) << out;
          EXPECT_NE(std::string::npos, out.find("Name: Sophos Anti-Virus\n")) << out;
        } else {
          EXPECT_EQ(kRemoved, ScriptRuns()) << out;
          EXPECT_EQ(2u, Count(out, "Successful uninstall!\n")) << out;
        }
        // The lines are on the console, the last one too.
        EXPECT_NE(std::string::npos, out.find("********** log End **********")) << out;
      }
    }
  });
}

// A host learns it from the error trail, and from the result where it would be 0 (one id whose
// uninstall ran); the removal is done. The log's failure is the trail also where the removal
// left failures of its own there (the exclusion list's lookups of products not installed).
TEST(LogWriting, AHostGetsTheLogsStatusAndTrail) {
  RunInSandbox([] {
    InstallProducts({8001, 11000});
    PrepareUninstaller();
    WriteFile("/var/rules.txt", "{The Transmission Project}{Transmission}{}\n");
    ExcludedFilePath("/var/rules.txt");
    MountSmall("/var/full");
    Fill("/var/full");
    ASSERT_EQ(rcSucceeded, SetLogPath("/var/full", "host.log"));
    SetPrintToConsole(false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CreatePurgonaCore();
    // All of a type answers 2 whatever came of it; one id that was removed, 3.
    const struct {
      const char* id;
      int result;
    } calls[] = {{"", rcFailed}, {"11000", rcIOError}};
    for (const auto& c : calls) {
      SCOPED_TRACE(c.id);
      EXPECT_EQ(c.result, RemoveProduct(c.id, ptSecurityProducts));
      int code = 0;
      std::wstring trail;
      Pelux_GetLastErrorInfo(code, trail);
      EXPECT_EQ(-34, code);
      EXPECT_NE(std::wstring::npos,
                trail.find(L"the log /var/full/host.log could not be written after 0 bytes: No space left on device"))
          << std::string(trail.begin(), trail.end());
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    DestroyPurgonaCore();
    EXPECT_EQ(std::vector<std::string>({kRemoved[0], kRemoved[0], kRemoved[1]}), ScriptRuns());
    EXPECT_EQ(0u, errors.find("the log /var/full/host.log could not be written after 0 bytes: No space left on "
                              "device; the run goes on, its lines are not kept\n"))
        << errors;
    EXPECT_EQ(1u, Count(errors, "could not be written")) << errors;
  });
}

// A descriptor another user opened on an earlier log while it was readable reads no line of a
// run: each run writes its log afresh into a new private file, after the old lines, renamed over
// the name. Readable still, moved there by uid 1001 (into a folder of that user's), or narrowed
// to 0600 since, in a folder uid 1001 may write (sticky or not) or in root's own. Its lines are
// kept only where the user can rename no entry (a sticky folder, root's own).
TEST(LogWriting, AReaderOfAnEarlierLogSeesNoLineOfTheRun) {
  const struct {
    const char* name;
    const char* folder;
    mode_t folderMode;
    uid_t folderOwner;
    bool movedByTheUser;  // else written at the name by root and narrowed to 0600 once opened
    bool kept;            // the earlier lines begin the log
  } cases[] = {
      {"readable, moved into the user's folder", "/var/user-logs", 0755, 1001, true, false},
      {"narrowed, in a folder the user may write", "/var/open-logs", 0777, 0, false, false},
      {"narrowed, in a sticky folder", "/var/sticky-logs", 01777, 0, false, true},
      {"narrowed, in root's folder", "/var/root-logs", 0755, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&c] {
      InstallProducts({8001});
      InstallProgram("/opt/purgona");
      testsupport::MakeDirs(c.folder);
      ASSERT_EQ(0, ::chown(c.folder, c.folderOwner, c.folderOwner));
      ASSERT_EQ(0, ::chmod(c.folder, c.folderMode));
      const std::string folder = c.folder;
      const std::string log = folder + "/run.log";
      WriteFile(c.movedByTheUser ? folder + "/earlier.log" : log, "earlier run\n", 0644);
      ASSERT_EQ(0, ::seteuid(1001));
      const int reader = ::open((c.movedByTheUser ? folder + "/earlier.log" : log).c_str(), O_RDONLY | O_CLOEXEC);
      const int moved = c.movedByTheUser ? ::rename((folder + "/earlier.log").c_str(), log.c_str()) : 0;
      ASSERT_EQ(0, ::seteuid(0));
      ASSERT_GE(reader, 0);
      ASSERT_EQ(0, moved);
      if (!c.movedByTheUser) {
        ASSERT_EQ(0, ::chmod(log.c_str(), 0600));
      }

      std::string out;
      EXPECT_EQ(0, RunProgram({"/opt/purgona/purgona", "-p", log, "-u"}, out)) << out;
      std::string seen;
      char buffer[4096];
      for (ssize_t got; (got = ::pread(reader, buffer, sizeof buffer, static_cast<off_t>(seen.size()))) > 0;)
        seen.append(buffer, static_cast<size_t>(got));
      ::close(reader);
      EXPECT_EQ("earlier run\n", seen);
      const std::string written = ReadFile(log);
      EXPECT_EQ(c.kept ? 0u : std::string::npos, written.find("earlier run\n"));
      EXPECT_NE(std::string::npos, written.find("********** log End **********")) << written;
      struct stat info;
      ASSERT_EQ(0, ::lstat(log.c_str(), &info));
      EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), info.st_mode);
      EXPECT_EQ(0u, info.st_uid);
      // The log and the runs' lock file, nothing else (no copy left).
      std::vector<std::string> left = testsupport::ListingOrder(c.folder);
      std::sort(left.begin(), left.end());
      EXPECT_EQ((std::vector<std::string>{"Purgona_Run.lock", "run.log"}), left);
    });
  }
}


// What a run keeps of the earlier log is bounded whoever owns the file at the name: the lines
// that begin within its last 16 MiB. A sparse file of root's of 1 GiB that uid 1001 renamed to
// the name in its folder costs the copy nothing (no line begins in it, and none is taken from a
// folder the user may change); a 20 MiB log of lines in a folder only root writes keeps its last
// ones, from a whole line on.
TEST(LogWriting, AnEarlierLogIsCopiedOnlyToItsBound) {
  RunInSandbox([] {
    InstallProgram("/opt/purgona");
    const std::string folder = "/var/user-logs";
    testsupport::MakeDirs(folder);
    ASSERT_EQ(0, ::chown(folder.c_str(), 1001, 1001));
    const std::string log = folder + "/run.log";
    const long kept = 16l << 20;

    WriteFile("/var/sparse", "", 0600);
    ASSERT_EQ(0, ::truncate("/var/sparse", 1l << 30));
    ASSERT_EQ(0, ::rename("/var/sparse", log.c_str()));  // as the user renames root's file
    std::string out;
    EXPECT_EQ(0, RunProgram({"/opt/purgona/purgona", "-p", log, "-d", "0"}, out)) << out;
    struct stat info;
    ASSERT_EQ(0, ::lstat(log.c_str(), &info));
    EXPECT_LT(info.st_size, 4096) << "the copy's size";
    EXPECT_LT(info.st_blocks * 512l, 64l << 10) << "the copy's blocks";
    const std::string fresh = ReadFile(log);
    EXPECT_LT(fresh.find("option --logpath"), fresh.find('\n')) << "the run's lines only";
    EXPECT_EQ(std::string::npos, fresh.find('\0'));

    std::string earlier;
    for (long line = 0; earlier.size() < (20l << 20); ++line)
      earlier += "earlier line " + std::to_string(line) + " of the run before\n";
    WriteFile(log, earlier, 0600);
    ASSERT_EQ(0, ::chown(folder.c_str(), 0, 0));
    EXPECT_EQ(0, RunProgram({"/opt/purgona/purgona", "-p", log, "-d", "0"}, out)) << out;
    const std::string written = ReadFile(log);
    const size_t run = written.find("option --logpath");
    ASSERT_NE(std::string::npos, run);
    const size_t copied = written.rfind('\n', run) + 1;
    ASSERT_LT(copied, earlier.size());
    const std::string tail = earlier.substr(earlier.size() - copied);
    EXPECT_TRUE(tail == written.substr(0, copied)) << "the earlier log's last lines, unchanged";
    EXPECT_LE(static_cast<long>(copied), kept);
    EXPECT_GT(static_cast<long>(copied), kept - 64);
    EXPECT_EQ(0u, tail.find("earlier line ")) << "begun at a whole line";
    EXPECT_EQ('\n', earlier[earlier.size() - copied - 1]);
  });
}

// The file at the log's name is the log's own only where no other user can rename an entry of
// its folder: elsewhere a user may move there another file of root's whose lines the user wrote
// (here one that reads as the log's own line), and the run keeps none of them. A sticky folder
// keeps each entry to its owner: the earlier log's lines stay.
TEST(LogWriting, AnEarlierLogIsKeptOnlyWhereNoOtherUserCanRenameIt) {
  RunInSandbox([] {
    InstallProgram("/opt/purgona");
    const std::string forged = "Thu Jan  1 00:00:00 1970 Successful uninstall!\n";
    const struct {
      const char* name;
      uid_t owner;
      mode_t mode;
      bool kept;
    } cases[] = {
        {"a user's folder", 1001, 0755, false},
        {"root's folder everyone may write", 0, 0777, false},
        {"root's sticky folder", 0, 01777, true},
        {"root's own folder", 0, 0755, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string folder = "/var/logs-" + std::to_string(c.owner) + "-" + std::to_string(c.mode);
      testsupport::MakeDirs(folder);
      ASSERT_EQ(0, ::chown(folder.c_str(), c.owner, c.owner));
      ASSERT_EQ(0, ::chmod(folder.c_str(), c.mode));
      const std::string log = folder + "/run.log";
      WriteFile(log, forged, 0600);
      std::string out;
      EXPECT_EQ(0, RunProgram({"/opt/purgona/purgona", "-p", log, "-d", "0"}, out)) << out;
      const std::string written = ReadFile(log);
      EXPECT_NE(std::string::npos, written.find("option --logpath"));
      EXPECT_EQ(c.kept, written.compare(0, forged.size(), forged) == 0) << written;
    }
  });
}

}  // namespace

// purgona's log on a full file system (said once, a status of its own, the work done as before),
// through the C interface (the result and the error trail), and a log another user holds open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Fill("/var/page", 4096);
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
        // An earlier log of 4000 bytes in the page: the run writes 96 more.
        {"-p with one page of room", {"/opt/purgona/purgona", "-p", "/var/page/run.txt"}, "/var/page/run.txt", 4000,
         "96"},
    };
    for (const auto& c : cases) {
      for (const char* action : {"-i", "-u"}) {
        SCOPED_TRACE(std::string(c.what) + " " + action);
        ::unlink("/var/uninstall-runs");
        ::unlink(c.log.c_str());
        if (c.earlier > 0) WriteFile(c.log, std::string(c.earlier, 'e'), 0600);
        std::vector<std::string> command = c.command;
        command.push_back(action);
        std::string out;
        std::string errors;
        EXPECT_EQ(3, RunProgram(command, out, std::string(), &errors)) << out << errors;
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
// uninstall ran); the removal is done.
TEST(LogWriting, AHostGetsTheLogsStatusAndTrail) {
  RunInSandbox([] {
    InstallProducts({8001, 11000});
    PrepareUninstaller();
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

// A log of root's that others could read, moved by uid 1001 to the name -p gives (in a folder of
// that user's) and held open by that user: the run's lines go to a new private file at the name,
// after the old lines, and the user's descriptor reads none of them.
TEST(LogWriting, AReaderOfAnEarlierLogSeesNoLineOfTheRun) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram("/opt/purgona");
    testsupport::MakeDirs("/var/user-logs");
    ASSERT_EQ(0, ::chown("/var/user-logs", 1001, 1001));
    WriteFile("/var/user-logs/earlier.log", "earlier run\n", 0644);
    ASSERT_EQ(0, ::seteuid(1001));
    const int reader = ::open("/var/user-logs/earlier.log", O_RDONLY | O_CLOEXEC);
    const int moved = ::rename("/var/user-logs/earlier.log", "/var/user-logs/run.log");
    ASSERT_EQ(0, ::seteuid(0));
    ASSERT_GE(reader, 0);
    ASSERT_EQ(0, moved);

    std::string out;
    EXPECT_EQ(0, RunProgram({"/opt/purgona/purgona", "-p", "/var/user-logs/run.log", "-u"}, out)) << out;
    std::string seen;
    char buffer[4096];
    for (ssize_t got; (got = ::pread(reader, buffer, sizeof buffer, static_cast<off_t>(seen.size()))) > 0;)
      seen.append(buffer, static_cast<size_t>(got));
    ::close(reader);
    EXPECT_EQ("earlier run\n", seen);
    const std::string log = ReadFile("/var/user-logs/run.log");
    EXPECT_EQ(0u, log.find("earlier run\n"));
    EXPECT_NE(std::string::npos, log.find("********** log End **********")) << log;
    struct stat info;
    ASSERT_EQ(0, ::lstat("/var/user-logs/run.log", &info));
    EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), info.st_mode);
    EXPECT_EQ(0u, info.st_uid);
    EXPECT_EQ(std::vector<std::string>{"run.log"}, testsupport::ListingOrder("/var/user-logs"));
  });
}

}  // namespace

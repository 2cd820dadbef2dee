// The uninstall-script runner, in the sandbox with a stand-in osascript that runs the privileged
// command through /bin/sh and records its arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "PurgonaLog.h"
#include "PurgonaRecords.h"
#include "PurgonaUtils.h"
#include "Sandbox.h"
#include "UninstallTable.h"

namespace {

using testsupport::FakeCommand;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::SandboxTmpEntries;

const char kFakeOsascript[] =
    "echo \"$@\" >> /var/osascript-args\n"
    "cmd=${2#do shell script \\\"}\n"
    "cmd=${cmd%\\\" with administrator privileges}\n"
    "/bin/sh -c \"$cmd\"\n";

void Prepare(const std::string& archive) {
  FakeCommand("/usr/bin/osascript", kFakeOsascript);
  g_sUninstallScriptPath = std::string(UNINSTALLER_FIXTURE_DIR) + archive;
  g_bPrintProgressFlag = false;
  SetLogPath("/var/purgona-log", "uninstall.log");
  SwtichLogState(true);
}

std::string Args() { return ReadFile("/var/osascript-args"); }

TEST(Runner, TableFunctionAnnouncesRunsQuietlyAndCleansUp) {
  RunInSandbox([] {
    Prepare("Script.zip");
    auto before = SandboxTmpEntries();
    testing::internal::CaptureStdout();
    int32_t result = Purgona_Skype_Skype_Technologies_S_A_2_Uninstall(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Calling Uninstall for skype 2.x\nrun shell script successfully.\n");
    std::string args = Args();
    EXPECT_EQ(args.rfind("-e do shell script \"/tmp/purgona.", 0), 0u) << args;
    EXPECT_NE(args.find("/Purgona_Skype_Skype_Technologies_S_A_2_Uninstall > /dev/null 2>&1\" with administrator "
                        "privileges\n"),
              std::string::npos)
        << args;
    EXPECT_EQ(SandboxTmpEntries(), before);
    EXPECT_NE(ReadFile("/var/purgona-log/uninstall.log").find("run shell script successfully"), std::string::npos);
  });
}

TEST(Runner, ProgressShownKeyCaseAndCompanions) {
  RunInSandbox([] {
    Prepare("Script.zip");
    g_bPrintProgressFlag = true;
    auto before = SandboxTmpEntries();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_Case_Key"), 0);
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_Companions"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("script output"), std::string::npos);
    std::string log = ReadFile("/var/run-log");
    EXPECT_NE(log.find("/Purgona_Case_Key\n"), std::string::npos) << log;  // the key's own case
    EXPECT_NE(log.find("dockutil beside"), std::string::npos) << log;
    EXPECT_NE(log.find("py beside"), std::string::npos) << log;
    EXPECT_EQ(Args().find("> /dev/null"), std::string::npos);
    EXPECT_EQ(SandboxTmpEntries(), before);
  });
}

// The log's lines written since `seen` bytes of it, which then counts them too.
std::string NewLogLines(size_t& seen) {
  const std::string log = ReadFile("/var/purgona-log/uninstall.log");
  const std::string lines = log.size() > seen ? log.substr(seen) : std::string();
  seen = log.size();
  return lines;
}

// Every failure is a failure, and says in the log what failed and why, before the "system
// error!" of a script that did not succeed; on a console whose log echo is off only that fixed
// message stands.
TEST(Runner, FailuresAreFailures) {
  RunInSandbox([] {
    Prepare("Script.zip");
    const std::string archive = std::string(UNINSTALLER_FIXTURE_DIR) + "Script.zip";
    auto before = SandboxTmpEntries();
    size_t seen = 0;
    NewLogLines(seen);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_Exit3"), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "system error!");
    std::string logged = NewLogLines(seen);
    const size_t reason = logged.find(" Uninstall script Purgona_Exit3 failed: /usr/bin/osascript ended with status 3\n");
    EXPECT_NE(reason, std::string::npos) << logged;
    EXPECT_GT(logged.find(" system error\n"), reason) << logged;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_KillSelf"), -1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "system error!");
    logged = NewLogLines(seen);
    EXPECT_NE(logged.find(" Uninstall script Purgona_KillSelf failed: /usr/bin/osascript "), std::string::npos) << logged;
    EXPECT_EQ(SandboxTmpEntries(), before);
    // Missing entries and keys that are no plain names run nothing.
    unlink("/var/osascript-args");
    const struct {
      std::string key;
      std::string says;  // the log's line, or its beginning
    } notRun[] = {
        {"Purgona_Missing",
         "Uninstall script Purgona_Missing not run: " + archive + " has no entry Purgona_Missing\n"},
        {"../Purgona_Exit3", "Uninstall script not run: the key \"../Purgona_Exit3\" is not a plain name\n"},
        {"Purgona_Exit3\"; touch /x; \"", "Uninstall script not run: the key "},
        {"", "Uninstall script not run: the key \"\" is not a plain name\n"},
    };
    for (const auto& c : notRun) {
      testing::internal::CaptureStdout();
      EXPECT_EQ(CGeneralUtils::UninstallProduct(c.key), -4);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      logged = NewLogLines(seen);
      EXPECT_NE(logged.find(" " + c.says), std::string::npos) << logged;
    }
    g_sUninstallScriptPath = std::string(UNINSTALLER_FIXTURE_DIR) + "WrongPassword.zip";
    testing::internal::CaptureStdout();
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_Skype_Skype_Technologies_S_A_2_Uninstall"), -4);
    testing::internal::GetCapturedStdout();
    logged = NewLogLines(seen);
    EXPECT_NE(logged.find(" Uninstall script Purgona_Skype_Skype_Technologies_S_A_2_Uninstall not run: " +
                          g_sUninstallScriptPath + ": entry Purgona_Skype_Skype_Technologies_S_A_2_Uninstall "
                          "cannot be unpacked: "),
              std::string::npos)
        << logged;
    EXPECT_EQ(access("/var/osascript-args", F_OK), -1);
    EXPECT_EQ(SandboxTmpEntries(), before);
    // No osascript at all: a failure, never a success, and not taken for a script's status.
    g_sUninstallScriptPath = archive;
    unlink("/usr/bin/osascript");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_Case_Key"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "system error!");
    logged = NewLogLines(seen);
    EXPECT_NE(logged.find(" Uninstall script Purgona_Case_Key failed: /usr/bin/osascript cannot be run: No such "
                          "file or directory\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(SandboxTmpEntries(), before);
  });
}

// With the log's echo on, as purgona has it, the reason is on the console too, before the fixed
// message.
TEST(Runner, FailureReasonsReachTheConsoleWithTheEcho) {
  RunInSandbox([] {
    Prepare("Script.zip");
    SetPrintToConsole(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CGeneralUtils::UninstallProduct("Purgona_Exit3"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Uninstall script Purgona_Exit3 failed: /usr/bin/osascript ended with status 3\n", 0), 0u)
        << out;
    EXPECT_EQ(out.substr(out.size() - 14), "\nsystem error!") << out;
  });
}

// As root the script archive is read only when root alone can change it, as the framework's
// tables are: another user's archive, one in a folder others may write, and a link at its name
// fail the removal before any script runs, the log naming the refusal; root's own runs.
TEST(Runner, AsRootOnlyAnArchiveRootAloneCanChange) {
  const std::string folder = "/srv/scripts";
  const std::string archive = folder + "/Script.zip";
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string refusal;  // empty: the script runs
  } cases[] = {
      {"root's archive", [] {}, ""},
      {"archive of another user",
       [&] { ASSERT_EQ(0, chown(archive.c_str(), 1000, 1000)); },
       archive + " belongs to uid 1000"},
      {"folder of another user",
       [&] { ASSERT_EQ(0, chown(folder.c_str(), 1000, 1000)); },
       folder + " belongs to uid 1000"},
      {"folder others may write",
       [&] { ASSERT_EQ(0, chmod(folder.c_str(), 0777)); },
       folder + " is writable by others"},
      {"link at the name to root's archive",
       [&] {
         ASSERT_EQ(0, rename(archive.c_str(), "/var/Script.zip"));
         ASSERT_EQ(0, symlink("/var/Script.zip", archive.c_str()));
       },
       archive + " is a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&] {
      Prepare("Script.zip");
      testsupport::MakeDirs(folder);
      ASSERT_EQ(0, chmod(folder.c_str(), 0755));
      testsupport::WriteFile(archive, ReadFile(g_sUninstallScriptPath));
      g_sUninstallScriptPath = archive;
      c.spoil();
      testing::internal::CaptureStdout();
      const int32_t result = CGeneralUtils::UninstallProduct("Purgona_Case_Key");
      testing::internal::GetCapturedStdout();
      const std::string log = ReadFile("/var/purgona-log/uninstall.log");
      if (c.refusal.empty()) {
        EXPECT_EQ(0, result);
        EXPECT_NE(ReadFile("/var/run-log").find("/Purgona_Case_Key\n"), std::string::npos);
        EXPECT_EQ(log.find("archive refused as root"), std::string::npos) << log;
      } else {
        EXPECT_EQ(-4, result);
        EXPECT_EQ(access("/var/osascript-args", F_OK), -1);
        EXPECT_EQ(access("/var/run-log", F_OK), -1);
        EXPECT_NE(log.find("archive refused as root: " + c.refusal), std::string::npos) << log;
      }
    });
  }
}

// The script archive is found in any case of its name, as the Mac's volumes find it: the name
// as set first, else the one file whose name differs from it in case only; two such files are
// named and none is taken, whatever order the folder lists them in.
TEST(Runner, FindsTheArchiveInAnyCaseOfItsName) {
  const std::string folder = "/srv/scripts";
  const struct {
    const char* name;
    std::vector<std::string> files;  // the fixture archive under each name; "-" first: garbage
    std::string ambiguous;           // empty: the script runs
  } cases[] = {
      {"SCRIPT.ZIP alone", {"SCRIPT.ZIP"}, ""},
      {"the name as set beside another case of it", {"Script.zip", "-script.ZIP"}, ""},
      {"two other cases of it", {"Script.ZIP", "script.zip"},
       "the script archive is ambiguous: \"" + folder + "/Script.ZIP\" and \"" + folder +
           "/script.zip\" each name it; keep one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&] {
      Prepare("Script.zip");
      testsupport::MakeDirs(folder);
      ASSERT_EQ(0, chmod(folder.c_str(), 0755));
      for (const std::string& file : c.files)
        testsupport::WriteFile(folder + "/" + (file[0] == '-' ? file.substr(1) : file),
                               file[0] == '-' ? "not an archive" : ReadFile(g_sUninstallScriptPath));
      g_sUninstallScriptPath = folder + "/Script.zip";
      testing::internal::CaptureStdout();
      const int32_t result = CGeneralUtils::UninstallProduct("Purgona_Case_Key");
      testing::internal::GetCapturedStdout();
      const std::string log = ReadFile("/var/purgona-log/uninstall.log");
      if (c.ambiguous.empty()) {
        EXPECT_EQ(0, result) << log;
        EXPECT_NE(ReadFile("/var/run-log").find("/Purgona_Case_Key\n"), std::string::npos);
      } else {
        EXPECT_EQ(-4, result);
        EXPECT_EQ(access("/var/run-log", F_OK), -1);
        EXPECT_NE(log.find(c.ambiguous), std::string::npos) << log;
      }
    });
  }
}

TEST(GeneralUtils, SmallHelpers) {
  EXPECT_TRUE(CGeneralUtils::IsNumber("0123"));
  EXPECT_FALSE(CGeneralUtils::IsNumber("12a"));
  EXPECT_FALSE(CGeneralUtils::IsNumber("-5"));
  EXPECT_TRUE(CGeneralUtils::IsNumber(""));
  EXPECT_EQ(CGeneralUtils::a2i("42abc"), 42);
  EXPECT_EQ(CGeneralUtils::a2i("abc"), 0);
  EXPECT_EQ(CGeneralUtils::i2a(-17), "-17");
  EXPECT_EQ(CGeneralUtils::w2c(nullptr), "");
  EXPECT_EQ(CGeneralUtils::c2w(nullptr), L"");
  EXPECT_EQ(CGeneralUtils::w2c(L"Caf\u00e9"), "Caf\xc3\xa9");
  EXPECT_EQ(CGeneralUtils::c2w("Caf\xc3\xa9"), L"Caf\u00e9");
  EXPECT_EQ(CGeneralUtils::AreFilesPresent({"/nonexistent/a", "/"}), 0);
  EXPECT_EQ(CGeneralUtils::AreFilesPresent({"/nonexistent/a"}), -1);
  EXPECT_EQ(CGeneralUtils::AreFilesPresent({}), -1);
}

}  // namespace

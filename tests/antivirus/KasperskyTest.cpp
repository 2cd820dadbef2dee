// Kaspersky: the tool /usr/bin/kav (task status, update, scans, switching file monitoring on)
// and the product's files (configuration, definitions statistics, update index), directly and
// through the dispatcher.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Kaspersky.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

using namespace avtest;
using testsupport::List;
using testsupport::RunInSandbox;

namespace {

const int kKaspersky = 11000;
const int kSecurity13 = 11001;

const char kTool[] = "/usr/bin/kav";
const char kCalls[] = "/tmp/kav-fixture/calls";
const char kConfiguration[] = "/Library/Application Support/Kaspersky Lab/KAV/Binaries/config.xml";
const char kStatistics[] = "/Library/Application Support/Kaspersky Lab/KAV/Bases/Stat/kdb.stt";
const char kUpdateIndex[] = "/Library/Application Support/Kaspersky Lab/KAV/Data/u0607g.xml";
const char kProductProgram[] =
    "/Applications/Kaspersky Anti-Virus.app/Contents/MacOS/Kaspersky Anti-Virus";

const wchar_t kGate[] = L"8.0.4.746";
const char kAgentError[] = "Error: Cannot connect TM err=800000C5";

// The fake tool: records its argument vector (one argument a line) and every call, and answers
// with the reply file of its first argument ("status" replies per task name).
void InstallTool() {
  testsupport::MakeDirs("/tmp/kav-fixture");
  testsupport::FakeCommand(kTool,
                           "printf '%s\\n' \"$@\" > '" + ArgvFile(kTool) +
                               "'\n"
                               "echo \"$*\" >> /tmp/kav-fixture/calls\n"
                               "case \"$1\" in\n"
                               "  status) cat \"/tmp/kav-fixture/status.$2\" 2>/dev/null ;;\n"
                               "  *) cat \"/tmp/kav-fixture/$1\" 2>/dev/null ;;\n"
                               "esac\n");
}

void Reply(const std::string& name, const std::string& text) {
  testsupport::WriteFile("/tmp/kav-fixture/" + name, text);
}

std::vector<std::string> Calls() {
  std::vector<std::string> calls;
  const std::string text = testsupport::ReadFile(kCalls);
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1)
    calls.push_back(text.substr(begin, end - begin));
  return calls;
}

void ForgetCalls() { ::unlink(kCalls); }

int Call(ImplementationFunction function, typeProperty* input, typeProperty& output,
         const std::wstring& version = kGate) {
  return CallDirect(function, kKaspersky, 0, input, output, version);
}

// A scan report: a threat list and the statistics with the given counts (a null count leaves
// its line out).
std::string Report(const std::string& threatLines, const char* detected, const char* deleted) {
  std::string report = "Scanning objects...\r\n------------------------------\r\n" + threatLines +
                       "--- Statistics ---\r\n"
                       "Time Start:\t2011-05-13 10:00:00;\r\n"
                       "Time Finish:\t2011-05-13 10:05:30;\r\n";
  if (detected != nullptr) report += std::string("Treats detected:\t") + detected + ";\r\n";
  if (deleted != nullptr) report += std::string("Deleted:\t") + deleted + ";\r\n";
  return report + "Scan completed\r\n";
}

}  // namespace

// Below 8.0.4.746 (and without a version) the gated functions answer -2 and run nothing; the
// full system scan has no gate.
TEST(AntivirusKaspersky, VersionGate) {
  RunInSandbox([] {
    InstallTool();
    Reply("status.updater", "running");
    typeProperty paths = ScanInput({Path(L"/Users/a")});
    typeProperty on(1);
    const ImplementationFunction gated[] = {
        AntivirusImpl_Kaspersky_IsFullSystemInProgress, AntivirusImpl_Kaspersky_IsUpdateInProgress,
        AntivirusImpl_Kaspersky_Update,  AntivirusImpl_Kaspersky_FileScan,
        AntivirusImpl_Kaspersky_CheckRTP, AntivirusImpl_Kaspersky_SetRTP};
    for (const wchar_t* version : {L"8.0.4.745", L"0", L"8"}) {
      for (ImplementationFunction function : gated) {
        typeProperty* input = function == AntivirusImpl_Kaspersky_FileScan ? &paths
                              : function == AntivirusImpl_Kaspersky_SetRTP ? &on
                                                                           : nullptr;
        typeProperty output;
        EXPECT_EQ(-2, Call(function, input, output, version)) << version;
        EXPECT_EQ(0, output.getType());
      }
    }
    EXPECT_TRUE(Calls().empty());

    typeProperty output;
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_IsUpdateInProgress, nullptr, output, kGate));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_IsUpdateInProgress, nullptr, output, L"9.0"));

    // The full scan starts in the background at any version (see FullScanRunsOnDetached).
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_FullSystemScan, nullptr, output, L"0"));
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
  });
}

// The full scan returns while the tool still runs (its reply is a pipe the test writes to only
// afterwards) and leaves the calling process no child to reap. Called from a process of its own,
// so that the orphaned tool is never handed to the caller by a sandbox that reaps orphans.
TEST(AntivirusKaspersky, FullScanRunsOnDetached) {
  RunInSandbox([] {
    InstallTool();
    ASSERT_EQ(0, ::mkfifo("/tmp/kav-fixture/scan", 0600));
    testsupport::PinTimeZone("UTC");
    enum { kStarted = 1, kOutcome = 2, kBeginTime = 4, kNoChild = 8 };
    const pid_t caller = ::fork();
    if (caller == 0) {
      typeProperty output;
      int seen = Call(AntivirusImpl_Kaspersky_FullSystemScan, nullptr, output, L"0") == 0
                     ? kStarted
                     : 0;
      errno = 0;
      if (::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD) seen |= kNoChild;
      if (IntAt(output, L"ScanOutcome") == 6) seen |= kOutcome;
      if (!TimeTextAt(output, L"ScanBeginTime").empty()) seen |= kBeginTime;
      ::_exit(seen);
    }
    int status = 0;
    ASSERT_EQ(caller, ::waitpid(caller, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    const int seen = WEXITSTATUS(status);
    EXPECT_TRUE(seen & kStarted);
    EXPECT_TRUE(seen & kOutcome);
    EXPECT_TRUE(seen & kBeginTime);
    EXPECT_TRUE(seen & kNoChild) << "the caller was left a child";

    // The tool waits for its reply after the call has returned.
    int writer = -1;
    testsupport::WaitUntil([&] {
      writer = ::open("/tmp/kav-fixture/scan", O_WRONLY | O_NONBLOCK);
      return writer >= 0;
    });
    ASSERT_GE(writer, 0) << "the tool no longer runs";
    EXPECT_EQ((std::vector<std::string>{"scan", "-all", "-i1"}), RecordedArgv(kTool));
    ::close(writer);
  });
}

TEST(AntivirusKaspersky, TaskStatus) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_IsFullSystemInProgress, nullptr, output));
    bool running = true;
    EXPECT_EQ(-1, Kaspersky_CheckProcessRunning(L"full", &running));

    InstallTool();
    Reply("status.full", "Task full: running\n");
    Reply("status.updater", "Task updater: stopped\n");
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_IsFullSystemInProgress, nullptr, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ((std::vector<std::string>{"status", "full"}), RecordedArgv(kTool));
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_IsUpdateInProgress, nullptr, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ((std::vector<std::string>{"status", "updater"}), RecordedArgv(kTool));

    // The product's task manager cannot be reached: -4 and nothing written.
    Reply("status.updater", std::string(kAgentError) + "\n");
    typeProperty untouched;
    EXPECT_EQ(-4, Call(AntivirusImpl_Kaspersky_IsUpdateInProgress, nullptr, untouched));
    EXPECT_EQ(0, untouched.getType());
    EXPECT_EQ(-4, Kaspersky_CheckProcessRunning(L"updater", &running));
    EXPECT_FALSE(running);
  });
}

TEST(AntivirusKaspersky, UpdateResultFromTheLastUpdaterReport) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_Update, nullptr, output));
    InstallTool();
    const struct {
      const char* reply;
      int rc;
      int result;  // -999: no "Update Result"
    } cases[] = {
        {"Updater started\nUpdater: task failed\nnetwork agent physical error\n", 0, -2},
        {"network agent physical error\nUpdater: task failed\n", 0, -2},
        {"Updater: task failed\n", 0, -1},
        {"Updater: failed once\nUpdater: completed\n", 0, 0},
        {"Updater: failed, then completed\n", 0, 0},
        {"Updater: completed\nUpdater: idle\n", 0, -999},
        {"Updater failed\nUpdater: idle\n", 0, -999},
        {"Update task failed\n", -1, -999},
        {"", -4, -1},
        {"Updater: completed\nError: Cannot connect TM err=800000C5\n", -4, -999},
    };
    for (const auto& c : cases) {
      Reply("update", c.reply);
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_Kaspersky_Update, nullptr, result)) << c.reply;
      EXPECT_EQ(c.result, IntAt(result, L"Update Result")) << c.reply;
      EXPECT_EQ((std::vector<std::string>{"update"}), RecordedArgv(kTool));
    }

    // An update already running: -32 and nothing started.
    Reply("status.updater", "running");
    ForgetCalls();
    EXPECT_EQ(-32, Call(AntivirusImpl_Kaspersky_Update, nullptr, output));
    EXPECT_EQ((std::vector<std::string>{"status updater"}), Calls());
    // A failing status query does not stop the update.
    Reply("status.updater", kAgentError);
    Reply("update", "Updater: completed");
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_Update, nullptr, output));
    EXPECT_EQ(0, IntAt(output, L"Update Result"));
  });
}

// Every path is one argument the tool never reads as an option; the cleaning switch follows.
TEST(AntivirusKaspersky, FileScanArguments) {
  RunInSandbox([] {
    typeProperty output;
    typeProperty input = ScanInput({Path(L"-rf")});
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_FileScan, &input, output));

    InstallTool();
    Reply("scan", Report("", "0", "0"));
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_FileScan, &input, output));
    EXPECT_EQ((std::vector<std::string>{"scan", "./-rf", "-i1"}), RecordedArgv(kTool));

    const struct {
      int clean;  // -1: no "ScanAndClean"
      const char* expected;
    } switches[] = {{-1, "-i1"}, {0, "-i1"}, {1, "-i2"}, {2, "-i1"}};
    for (const auto& s : switches) {
      typeProperty scan = ScanInput({Path(L"/Users/a b/\"q\" $HOME"), Path(L"~root"), typeProperty(7),
                                     Path(L"/Volumes/x")});
      if (s.clean >= 0) scan.addMapVal(std::wstring(L"ScanAndClean"), s.clean);
      EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_FileScan, &scan, output));
      EXPECT_EQ((std::vector<std::string>{"scan", "/Users/a b/\"q\" $HOME", "./~root", "",
                                          "/Volumes/x", s.expected}),
                RecordedArgv(kTool))
          << s.clean;
    }

    // Bad inputs: nothing runs.
    ForgetCalls();
    typeProperty missing;
    missing.addMapVal(std::wstring(L"ScanAndClean"), 1);
    typeProperty notList;
    notList.addMapVal(std::wstring(L"ScanPaths"), std::wstring(L"/Users/a"));
    typeProperty empty = ScanInput({});
    typeProperty text(std::wstring(L"/Users/a"));
    EXPECT_EQ(-3, Call(AntivirusImpl_Kaspersky_FileScan, &missing, output));
    EXPECT_EQ(-3, Call(AntivirusImpl_Kaspersky_FileScan, &notList, output));
    EXPECT_EQ(-3, Call(AntivirusImpl_Kaspersky_FileScan, &text, output));
    EXPECT_EQ(-3, Call(AntivirusImpl_Kaspersky_FileScan, nullptr, output));
    EXPECT_EQ(-35, Call(AntivirusImpl_Kaspersky_FileScan, &empty, output));
    EXPECT_TRUE(Calls().empty());
  });
}

TEST(AntivirusKaspersky, FileScanReport) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    InstallTool();
    typeProperty input = ScanInput({Path(L"/Users/a")});

    // Outcome from the detected and deleted counts.
    const struct {
      const char* detected;
      const char* deleted;
      int outcome;  // -999: none written
    } counts[] = {{"0", "0", 0},    {"3", "3", 7},     {"3", "1", 1},  {"1", "3", -999},
                  {"3", nullptr, 6}, {nullptr, "0", 6}, {"x", "0", 6}, {"0", "3", -999},
                  {"00", "0", 6}};
    for (const auto& c : counts) {
      Reply("scan", Report("", c.detected, c.deleted));
      typeProperty output;
      EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_FileScan, &input, output));
      EXPECT_EQ(c.outcome, IntAt(output, L"ScanOutcome"))
          << (c.detected ? c.detected : "-") << "/" << (c.deleted ? c.deleted : "-");
    }

    // Threat lines: time, location, status and name separated by tabs.
    Reply("scan", Report("2011-05-13 10:00:01\t/Users/a/eicar.com\tdetected\tEICAR-Test-File\r\n"
                         "2011-05-13 10:00:02\t/Users/a/clean.txt\tok\tnothing\r\n"
                         "not a time\t/Users/a/x\tdetected\tX\r\n"
                         "2011-05-13 10:00:03\t/Users/a/short\tdetected\r\n"
                         "2011-05-13 10:00:04\t/Users/a/b c.zip\tdetected\tTrojan.Two\r\n",
                         "2", "0"));
    typeProperty output;
    ASSERT_EQ(0, Call(AntivirusImpl_Kaspersky_FileScan, &input, output));
    EXPECT_EQ(L"2011/05/13 10:00:00", TimeTextAt(output, L"ScanBeginTime"));
    EXPECT_EQ(L"2011/05/13 10:05:30", TimeTextAt(output, L"ScanEndTime"));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    const std::vector<typeProperty> threats = Threats(output);
    ASSERT_EQ(2u, threats.size());
    EXPECT_EQ(L"EICAR-Test-File", TextAt(threats[0], L"ThreatName"));
    EXPECT_EQ(L"/Users/a/eicar.com", TextAt(threats[0], L"ThreatLocation"));
    EXPECT_EQ(L"2011/05/13 10:00:01", TimeTextAt(threats[0], L"ThreatIdentifiedTime"));
    EXPECT_EQ(-999, IntAt(threats[0], L"ActionTaken"));
    EXPECT_EQ(L"Trojan.Two", TextAt(threats[1], L"ThreatName"));
    EXPECT_EQ(L"/Users/a/b c.zip", TextAt(threats[1], L"ThreatLocation"));

    // Lines without "detected": no "Threats"; an unreadable start time is left out.
    std::string report = Report("2011-05-13 10:00:02\t/Users/a/clean.txt\tok\tnothing\r\n", "0",
                                "0");
    report.replace(report.find("2011-05-13 10:00:00"), 19, "sometime");
    Reply("scan", report);
    typeProperty plain;
    ASSERT_EQ(0, Call(AntivirusImpl_Kaspersky_FileScan, &input, plain));
    typeProperty value;
    EXPECT_NE(0, plain.getMapVal(std::wstring(L"Threats"), value));
    EXPECT_NE(0, plain.getMapVal(std::wstring(L"ScanBeginTime"), value));
    EXPECT_EQ(L"2011/05/13 10:05:30", TimeTextAt(plain, L"ScanEndTime"));
    EXPECT_EQ(0, IntAt(plain, L"ScanOutcome"));

    // A report that does not say the scan completed, or an unreachable task manager.
    Reply("scan", "Scanning objects...\r\nTreats detected:\t0;\r\n");
    typeProperty failed;
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_FileScan, &input, failed));
    EXPECT_EQ(0, failed.getType());
    Reply("scan", std::string(kAgentError) + "\r\ncompleted\r\n");
    EXPECT_EQ(-4, Call(AntivirusImpl_Kaspersky_FileScan, &input, failed));
    EXPECT_EQ(0, failed.getType());
  });
}

TEST(AntivirusKaspersky, FileMonitoringState) {
  RunInSandbox([] {
    typeProperty output;
    // The product does not run: off, and the configuration is not needed.
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_CheckRTP, nullptr, output));
    EXPECT_EQ(0, Int(output));

    FixtureProcess product(kProductProgram);
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_CheckRTP, nullptr, output));
    const struct {
      const char* configuration;
      int rc;
      int state;
    } cases[] = {
        {"<task name=\"File Monitoring\"><x enabled\">1</x></task>", 0, 1},
        {"<task name=\"File Monitoring\"><x enabled\">0</x></task>", 0, 0},
        {"<task name=\"File Monitoring\"><x enabled\"> 1</x></task>", 0, 0},
        {"<x enabled\">1</x><task name=\"File Monitoring\"><x enabled\">0</x>", 0, 0},
        {"<task name=\"File Monitoring\"><x enabled\"></x></task>", -1, 0},
        {"<task name=\"File Monitoring\"></task>", -1, 0},
        {"<task name=\"Other\"><x enabled\">1</x></task>", -1, 0},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(kConfiguration, c.configuration);
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_Kaspersky_CheckRTP, nullptr, result)) << c.configuration;
      if (c.rc == 0)
        EXPECT_EQ(c.state, Int(result)) << c.configuration;
      else
        EXPECT_EQ(0, result.getType());
    }
  });
}

TEST(AntivirusKaspersky, Security13ProtectionState) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-6, Call(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP, nullptr, output));
    const struct {
      const char* configuration;
      int rc;
      int state;
    } cases[] = {
        {"File Monitoring <a enabled\">1</a> Protection <b enabled\">1</b>", 0, 1},
        {"File Monitoring <a enabled\">1</a> Protection <b enabled\">1 </b>", 0, 1},
        {"File Monitoring <a enabled\">0</a> Protection <b enabled\">1</b>", 0, 0},
        {"File Monitoring <a enabled\"> 1</a> Protection <b enabled\">1</b>", 0, 0},
        {"File Monitoring <a enabled\">1</a> Protection <b enabled\">0</b>", 0, 0},
        {"Protection <b enabled\">1</b> File Monitoring <a enabled\">1</a>", -6, 0},
        {"Protection <b enabled\">1</b>", -6, 0},
        {"File Monitoring <a enabled\">1</a> Protection <b enabled\"></b>", -1, 0},
        {"File Monitoring <a enabled\">1</a> Protection <b>1</b>", -1, 0},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(kConfiguration, c.configuration);
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP, nullptr, result))
          << c.configuration;
      if (c.rc == 0)
        EXPECT_EQ(c.state, Int(result)) << c.configuration;
      else
        EXPECT_EQ(0, result.getType());
    }
  });
}

TEST(AntivirusKaspersky, SwitchFileMonitoringOn) {
  RunInSandbox([] {
    typeProperty output;
    typeProperty on(1);
    typeProperty off(0);
    typeProperty text(std::wstring(L"1"));
    EXPECT_EQ(-2, Call(AntivirusImpl_Kaspersky_SetRTP, &off, output));
    EXPECT_EQ(-3, Call(AntivirusImpl_Kaspersky_SetRTP, &text, output));
    EXPECT_EQ(-3, Call(AntivirusImpl_Kaspersky_SetRTP, nullptr, output));
    // Protection off (the product does not run) and no tool: the runner's -1.
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_SetRTP, &on, output));

    InstallTool();
    const struct {
      const char* reply;
      int rc;
    } replies[] = {{"File monitoring started\n", 0},
                   {"already active state\n", 0},
                   {"", 0},
                   {"Access is denied\n", -32},
                   {"Error: Cannot connect TM err=800000C5\n", -4}};
    for (const auto& r : replies) {
      Reply("start", r.reply);
      typeProperty result;
      EXPECT_EQ(r.rc, Call(AntivirusImpl_Kaspersky_SetRTP, &on, result)) << r.reply;
      EXPECT_EQ(0, result.getType());
      EXPECT_EQ((std::vector<std::string>{"start", "fm"}), RecordedArgv(kTool));
    }

    // Already on: nothing runs.
    FixtureProcess product(kProductProgram);
    testsupport::WriteFile(kConfiguration, "File Monitoring <a enabled\">1</a>");
    ForgetCalls();
    EXPECT_EQ(0, Call(AntivirusImpl_Kaspersky_SetRTP, &on, output));
    EXPECT_TRUE(Calls().empty());
  });
}

TEST(AntivirusKaspersky, LastFullScan) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime, nullptr, output));
    const struct {
      const char* value;
      int rc;
      const wchar_t* time;
    } cases[] = {{"1300000000", 0, L"2011/03/13 07:06:40"},
                 {"0", -6, L""},
                 {"", -6, L""},
                 {"never", -6, L""}};
    for (const auto& c : cases) {
      testsupport::WriteFile(kConfiguration, std::string("<v name=\"LastSuccessfulFullScan\">") +
                                                 c.value + "</v>");
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime, nullptr, result))
          << c.value;
      EXPECT_EQ(c.time, TimeText(result)) << c.value;
    }
    testsupport::WriteFile(kConfiguration, "<v name=\"Other\">1300000000</v>");
    EXPECT_EQ(-6, Call(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime, nullptr, output));
  });
}

// The statistics file is read directly: a count, ";", a field that begins with YYYYMMDD.
TEST(AntivirusKaspersky, DefinitionsStatistics) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    const struct {
      const char* content;  // null: no file
      const wchar_t* signature;
      const wchar_t* version;
      const wchar_t* time;  // empty: the call fails with -1
    } cases[] = {
        {"123;20110513x;", L"123", L"2011.05.13", L"2011/05/13 00:00:00"},
        {";;123;;20110513;;", L"123", L"2011.05.13", L"2011/05/13 00:00:00"},
        {"4567;20120101", L"4567", L"2012.01.01", L"2012/01/01 00:00:00"},
        {"123;", L"123", L"", L""},
        {"123;2011051;", L"123", L"", L""},
        {"", L"", L"", L""},
        {nullptr, L"", L"", L""},
    };
    for (const auto& c : cases) {
      const std::string label = c.content != nullptr ? c.content : "(no file)";
      if (c.content != nullptr)
        testsupport::WriteFile(kStatistics, c.content);
      else
        ::unlink(kStatistics);
      typeProperty output;
      EXPECT_EQ(*c.signature ? 0 : -1,
                Call(AntivirusImpl_Kaspersky_GetDataFileSignature, nullptr, output))
          << label;
      EXPECT_EQ(c.signature, Text(output)) << label;
      typeProperty version;
      EXPECT_EQ(*c.version ? 0 : -1,
                Call(AntivirusImpl_Kaspersky_GetDataFileVersion, nullptr, version))
          << label;
      EXPECT_EQ(c.version, Text(version)) << label;
      typeProperty time;
      EXPECT_EQ(*c.time ? 0 : -1, Call(AntivirusImpl_Kaspersky_GetDataFileTime, nullptr, time))
          << label;
      EXPECT_EQ(c.time, TimeText(time)) << label;
    }
    testsupport::WriteFile(kStatistics, "1;2;3");
    std::wstring field;
    EXPECT_EQ(0, AntivirusImpl_Kaspersky_GetDefString(field, 2));
    EXPECT_EQ(L"3", field);
    EXPECT_EQ(-1, AntivirusImpl_Kaspersky_GetDefString(field, 3));
    EXPECT_EQ(-1, AntivirusImpl_Kaspersky_GetDefString(field, -1));
  });
}

TEST(AntivirusKaspersky, Security13DefinitionsDate) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    const struct {
      const char* content;  // null: no file
      int rc;
      const wchar_t* time;
    } cases[] = {
        {"<Bases><KDB Name=\"daily\" FileDate=\"13052011 0930\" /></Bases>", 0,
         L"2011/05/13 09:30:00"},
        {"<x FileDate=\"01012000 0000\"/><KDB FileDate=\"31122012T2359\"/>", 0,
         L"2012/12/31 23:59:00"},
        {"<KDB Name=\"daily\" FileDate=\"\" />", -6, L""},
        {"<KDB Name=\"daily\" />", -6, L""},
        {"<Other FileDate=\"13052011 0930\" />", -6, L""},
        {"<KDB FileDate=\"13052011 09\" />", -1, L""},
        {nullptr, -6, L""},
    };
    for (const auto& c : cases) {
      const std::string label = c.content != nullptr ? c.content : "(no file)";
      if (c.content != nullptr)
        testsupport::WriteFile(kUpdateIndex, c.content);
      else
        ::unlink(kUpdateIndex);
      typeProperty output;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_GetDataFileTime,
                           nullptr, output))
          << label;
      EXPECT_EQ(c.time, TimeText(output)) << label;
    }
  });
}

TEST(AntivirusKaspersky, AppToolOutput) {
  RunInSandbox([] {
    std::wstring output = L"stale";
    EXPECT_EQ(-1, AntivirusImpl_Kaspersky_GetOutputString(L"-v", L"x", output));
    EXPECT_EQ(L"", output);
    const std::string tool = "/Applications/Kaspersky Anti-Virus.app/Contents/MacOS/kav";
    RecordingTool(tool, "8.0.4.746");
    EXPECT_EQ(0, AntivirusImpl_Kaspersky_GetOutputString(L"--version", L"a b", output));
    EXPECT_EQ(L"8.0.4.746\n", output);
    EXPECT_EQ((std::vector<std::string>{"--version", "a b"}), RecordedArgv(tool));
  });
}

TEST(AntivirusKaspersky, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    InstallTool();
    FixtureProcess product(kProductProgram);
    testsupport::WriteFile(kConfiguration,
                           "<task name=\"File Monitoring\"><x enabled\">1</x></task>"
                           "<v name=\"LastSuccessfulFullScan\">1300000000</v>");
    testsupport::WriteFile(kStatistics, "123;20110513x;");
    testsupport::WriteFile(kUpdateIndex, "<KDB FileDate=\"13052011 0930\"/>");
    Reply("status.updater", "stopped");
    Reply("update", "Updater: completed");
    Reply("scan", Report("2011-05-13 10:00:01\t/Users/a/-rf\tdetected\tEICAR-Test-File\r\n", "1",
                         "1"));

    typeProperty output;
    EXPECT_EQ(0, Invoke(kKaspersky, kIsRTPEnabled, output, nullptr, kGate));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(-2, Invoke(kKaspersky, kIsRTPEnabled, output));
    typeProperty on(1);
    EXPECT_EQ(0, Invoke(kKaspersky, kSetRTP, output, &on, kGate));
    EXPECT_EQ(0, Invoke(kKaspersky, kIsUpdateInProgress, output, nullptr, kGate));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(0, Invoke(kKaspersky, kUpdate, output, nullptr, kGate));
    EXPECT_EQ(0, IntAt(output, L"Update Result"));
    EXPECT_EQ(0, Invoke(kKaspersky, kGetDataFileSignature, output));
    EXPECT_EQ(L"123", Text(output));
    EXPECT_EQ(0, Invoke(kKaspersky, kGetDataFileVersion, output));
    EXPECT_EQ(L"2011.05.13", Text(output));
    EXPECT_EQ(0, Invoke(kKaspersky, kGetDataFileTime, output));
    EXPECT_EQ(L"2011/05/13 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kKaspersky, kGetLastScanTime, output));
    EXPECT_EQ(L"2011/03/13 07:06:40", TimeText(output));
    EXPECT_EQ(0, Invoke(kSecurity13, kGetDataFileTime, output));
    EXPECT_EQ(L"2011/05/13 09:30:00", TimeText(output));
    testsupport::WriteFile(kConfiguration,
                           "File Monitoring <a enabled\">1</a> Protection <b enabled\">1</b>");
    EXPECT_EQ(0, Invoke(kSecurity13, kIsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));

    typeProperty input = ScanInput({Path(L"-rf")});
    ASSERT_EQ(0, Invoke(kKaspersky, kScanFile, output, &input, kGate));
    EXPECT_EQ((std::vector<std::string>{"scan", "./-rf", "-i1"}), RecordedArgv(kTool));
    EXPECT_EQ(7, IntAt(output, L"ScanOutcome"));
    ASSERT_EQ(1u, Threats(output).size());
    EXPECT_EQ(L"/Users/a/-rf", TextAt(Threats(output)[0], L"ThreatLocation"));

    EXPECT_EQ(0, Invoke(kKaspersky, kFullSystemScan, output));
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
  });
}

// Trend Micro's manager iCoreMgr: component versions, the real-time switch and the manual scan
// with its settings passes, busy answers, status polling and threat log. The manager is a fake
// that logs every argument vector and answers from small state files; the pauses are recorded
// instead of slept, so the bounded waits take no real time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Pause.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"
#include "TestHelpers.h"
#include "TrendMicro.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kTrendMicro = 16000;
const int kWithoutThreatLog = 16001;
const int kFailingThreatLog = 16002;
const int kWithoutSettingsList = 16003;
const int kWithoutInputs = 16004;
const int kEmptySettingsList = 16005;
const int kScanInterface = 9;
const int kScanMethod = 1;

const char kManager[] = "/Library/Application Support/TrendMicro/TmccMac/iCoreMgr";
const char kState[] = "/tmp/tm-manager";
const char kSettingsList[] = "/Library/Preferences/com.trendmicro.fixture.scan.plist";

// The fake manager. Each run appends its arguments, each followed by "|", as one line of
// "calls". Answers: "versions" for the listing, "switch" for enable/disable, "service-stop" and
// "service-start", "status-queue" (one line per status read, in order: a running_status value,
// or "none" for an empty answer; "0" once all are read), "busy" (how many more scan commands
// are answered "Result is 20017") then "scan-answer"; "scan-fails" makes scan commands fail to
// start.
// "reset-list", when present, is copied over the settings list by every "start av", as a
// product would that puts its own setting back.
void InstallManager() {
  testsupport::MakeDirs(kState);
  testsupport::FakeCommand(
      kManager,
      "d=/tmp/tm-manager\n"
      "printf '%s|' \"$@\" >> $d/calls; echo >> $d/calls\n"
      // Status reads and scan commands come by the hundred: shell builtins only.
      "case \"$2\" in\n"
      "  get)\n"
      "    if [ \"$3\" = versions ]; then cat $d/versions 2>/dev/null; exit 0; fi\n"
      "    i=0; [ -f $d/status-read ] && read i < $d/status-read\n"
      "    echo $((i + 1)) > $d/status-read\n"
      "    line=0; n=0\n"
      "    if [ -f $d/status-queue ]; then\n"
      "      while IFS= read -r l; do\n"
      "        if [ $n -eq $i ]; then line=$l; break; fi; n=$((n + 1))\n"
      "      done < $d/status-queue\n"
      "    fi\n"
      "    [ \"$line\" = none ] || printf 'ms-status 2\\nrunning_status:   %s\\nscanned:   10\\n' "
      "\"$line\" ;;\n"
      "  enable|disable) cat $d/switch 2>/dev/null ;;\n"
      "  stop|start)\n"
      "    cat $d/service-$2 2>/dev/null\n"
      "    if [ \"$2\" = start ] && [ -f $d/reset-list ]; then\n"
      "      cp $d/reset-list '/Library/Preferences/com.trendmicro.fixture.scan.plist'\n"
      "    fi ;;\n"
      "  do)\n"
      "    [ -f $d/scan-fails ] && exit 127\n"
      "    n=0; [ -f $d/busy ] && read n < $d/busy\n"
      "    if [ \"$n\" -gt 0 ]; then echo $((n - 1)) > $d/busy; echo 'Result is 20017 busy';\n"
      "    elif [ -f $d/scan-answer ]; then cat $d/scan-answer; fi ;;\n"
      "esac\n");
}

void State(const std::string& name, const std::string& text) {
  testsupport::WriteFile(std::string(kState) + "/" + name, text);
  // A new queue is read from its first line.
  if (name == "status-queue") ::unlink((std::string(kState) + "/status-read").c_str());
}

std::vector<std::string> Calls() {
  std::vector<std::string> calls;
  const std::string text = testsupport::ReadFile(std::string(kState) + "/calls");
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1)
    calls.push_back(text.substr(begin, end - begin));
  return calls;
}

void ForgetCalls() { ::unlink((std::string(kState) + "/calls").c_str()); }

size_t CountCalls(const std::string& call) {
  size_t count = 0;
  for (const std::string& made : Calls()) count += made == call ? 1 : 0;
  return count;
}

// The settings list with "first_action" as the given raw XML value.
void WriteSettingsList(const std::string& path, const std::string& actionXml) {
  WritePlist(path, "<dict><key>ManualScan</key><dict><key>first_action</key>" + actionXml +
                       "<key>scan_compressed</key><true/></dict>"
                       "<key>Version</key><string>2.0</string></dict>");
}

// "first_action" of the settings list as the list now holds it (-999 when unreadable).
int FirstAction() {
  const std::string text = testsupport::ReadFile(kSettingsList);
  const std::string key = "<key>first_action</key>";
  const std::string::size_type at = text.find(key);
  if (at == std::string::npos) return -999;
  const std::string::size_type value = text.find("<integer>", at);
  if (value == std::string::npos) return -999;
  return std::stoi(text.substr(value + 9));
}

// ---- the recorders ----

std::vector<int> g_pauses;
void RecordPause(int milliseconds) { g_pauses.push_back(milliseconds); }

struct ThreatLogCall {
  int productId;
  int securityInterfaceId;
  int methodId;
  std::wstring version;
  typeProperty input;
};
std::vector<ThreatLogCall> g_threatLogCalls;

extern "C" int TrendMicroFixture_RecordThreatLog(int productId, int securityInterfaceId,
                                                 int methodId,
                                                 const Pelux::CSoftwareVersion* version,
                                                 typeProperty* input, typeProperty* output) {
  g_threatLogCalls.push_back({productId, securityInterfaceId, methodId,
                              version != nullptr ? version->toCharStr() : L"", *input});
  typeProperty threat;
  threat.addMapVal(std::wstring(L"ThreatName"), std::wstring(L"Fixture.Trojan"));
  threat.addMapVal(std::wstring(L"ThreatLocation"), std::wstring(L"/Users/a/x.zip"));
  output->addMapVal(std::wstring(L"Threats"), std::vector<typeProperty>{threat});
  return 0;
}

extern "C" int TrendMicroFixture_FailThreatLog(int, int, int, const Pelux::CSoftwareVersion*,
                                               typeProperty*, typeProperty* output) {
  output->addMapVal(std::wstring(L"Threats"), std::vector<typeProperty>{});
  return -1;
}

// The framework with the threat-log recorders registered, the pause recorder in place, the
// manager installed and an empty settings list of first action 0.
void Start() {
  ASSERT_EQ(0, Pelux::rtLdrItemAddressStaticAdd(
                   L"ImplAntivirus", L"TrendMicroFixture_RecordThreatLog",
                   reinterpret_cast<void*>(&TrendMicroFixture_RecordThreatLog)));
  ASSERT_EQ(0, Pelux::rtLdrItemAddressStaticAdd(
                   L"ImplAntivirus", L"TrendMicroFixture_FailThreatLog",
                   reinterpret_cast<void*>(&TrendMicroFixture_FailThreatLog)));
  Pelux::tools::SetPauseFunction(&RecordPause);
  testsupport::PinTimeZone("UTC");
  InstallManager();
  WriteSettingsList(kSettingsList, "<integer>0</integer>");
}

// A fresh run: calls, pauses and threat-log calls forgotten.
void Forget() {
  ForgetCalls();
  g_pauses.clear();
  g_threatLogCalls.clear();
}

// The scan as the shipped tables run it: interface 9.
int Scan(int productId, typeProperty input, typeProperty& output) {
  typeProperty result;
  const int rc = Pelux_InvokeMethod(productId, kScanInterface, kScanMethod, L"2.0", &input,
                                    &result, nullptr);
  output = result;
  return rc;
}

int ScanDirect(int productId, typeProperty input, typeProperty& output) {
  const Pelux::CSoftwareVersion version(L"2.0");
  typeProperty result;
  const int rc = AntivirusImpl_TrendMicro_Scan(productId, kScanInterface, kScanMethod, &version,
                                               &input, &result);
  output = result;
  return rc;
}

std::vector<std::string> Repeated(const std::string& call, size_t times) {
  return std::vector<std::string>(times, call);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const char kStatusCall[] = "-s|get|ms-status|2|";

}  // namespace

TEST(AntivirusTrendMicroManager, ComponentVersions) {
  RunWithAntivirusFramework([] {
    typeProperty input;
    input.addMapVal(std::wstring(L"TRENDMICRO_COMPONENT"), std::wstring(L"Virus Pattern"));
    typeProperty output;
    EXPECT_EQ(-6, CallDirect(AntivirusImpl_TrendMicro_QueryVersion, kTrendMicro,
                             kGetEngineVersion, &input, output));
    InstallManager();
    State("versions",
          "component type:    Virus Scan Engine\n"
          "version:           9.500.1005\n"
          "update time:       2012/03/01\n"
          "component type:    Virus Pattern\n"
          "version:           7.123.00\n"
          "update time:       2012/03/02\n");
    EXPECT_EQ(0, Invoke(kTrendMicro, kGetEngineVersion, output));
    EXPECT_EQ(L"9.500.1005", Text(output));
    EXPECT_EQ(std::vector<std::string>{"-s|get|versions|"}, Calls());
    EXPECT_EQ(0, CallDirect(AntivirusImpl_TrendMicro_QueryVersion, kTrendMicro,
                            kGetEngineVersion, &input, output));
    EXPECT_EQ(L"7.123.00", Text(output));
    input.addMapVal(std::wstring(L"TRENDMICRO_COMPONENT"), std::wstring(L"Spyware Pattern"));
    EXPECT_EQ(0, CallDirect(AntivirusImpl_TrendMicro_QueryVersion, kTrendMicro,
                            kGetEngineVersion, &input, output));
    EXPECT_EQ(L"", Text(output));
    EXPECT_EQ(3, output.getType());

    typeProperty without;
    without.addMapVal(std::wstring(L"Other"), 1);
    EXPECT_EQ(-6, CallDirect(AntivirusImpl_TrendMicro_QueryVersion, kTrendMicro,
                             kGetEngineVersion, &without, output));
    // A manager that cannot be started fails; it never answers with an empty listing.
    testsupport::WriteFile(kManager, "not a program", 0644);
    EXPECT_EQ(-1, Invoke(kTrendMicro, kGetEngineVersion, output));
  });
}

TEST(AntivirusTrendMicroManager, RealTimeSwitch) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    typeProperty on(1);
    typeProperty off(0);
    EXPECT_EQ(-6, Invoke(kTrendMicro, kSetRTP, output, &on));
    InstallManager();
    const struct {
      const char* answer;
      int rc;
    } answers[] = {
        {"Result is 0 ok", 0},
        {"Result is 0", 0},
        {"need admin priviledge", -32},
        {"need admin priviledge\nResult is 0", -32},
        {"x need admin priviledge", -4},
        {"Done. Result is 0", -4},
        {"", -4},
    };
    for (const auto& a : answers) {
      State("switch", a.answer);
      ForgetCalls();
      EXPECT_EQ(a.rc, Invoke(kTrendMicro, kSetRTP, output, &on)) << a.answer;
      EXPECT_EQ(std::vector<std::string>{"-s|enable|rts|"}, Calls());
    }
    State("switch", "Result is 0");
    ForgetCalls();
    EXPECT_EQ(0, Invoke(kTrendMicro, kSetRTP, output, &off));
    EXPECT_EQ(std::vector<std::string>{"-s|disable|rts|"}, Calls());

    // Refused inputs run nothing.
    ForgetCalls();
    typeProperty two(2);
    typeProperty minus(-1);
    typeProperty text(std::wstring(L"1"));
    EXPECT_EQ(-3, Invoke(kTrendMicro, kSetRTP, output, &two));
    EXPECT_EQ(-3, Invoke(kTrendMicro, kSetRTP, output, &minus));
    EXPECT_EQ(-4, CallDirect(AntivirusImpl_TrendMicro_SetRTP, kTrendMicro, kSetRTP, &text, output));
    EXPECT_TRUE(Calls().empty());
  });
}

TEST(AntivirusTrendMicroManager, ScanningStatus) {
  RunInSandbox([] {
    int32_t scanning = 7;
    EXPECT_EQ(-1, AntivirusImpl_TrendMicro_IsScanning(0, nullptr, scanning));
    EXPECT_EQ(7, scanning);
    InstallManager();
    const struct {
      const char* line;
      int rc;
      int scanning;
    } cases[] = {{"2", 0, 1}, {"20", 0, 0}, {"1", 0, 0}, {"0", 0, 0}, {"none", -1, 7}};
    for (const auto& c : cases) {
      State("status-queue", std::string(c.line) + "\n");
      scanning = 7;
      EXPECT_EQ(c.rc, AntivirusImpl_TrendMicro_IsScanning(0, nullptr, scanning)) << c.line;
      EXPECT_EQ(c.scanning, scanning) << c.line;
    }
    EXPECT_EQ(std::vector<std::string>(5, kStatusCall), Calls());
  });
}

// Cleaning asked with first action 0: one settings pass, then each path as one argument the
// manager never reads as an option, the end awaited and the threat log collected.
TEST(AntivirusTrendMicroManager, ScanWithOneSettingsPass) {
  RunWithAntivirusFramework([] {
    Start();
    Forget();
    typeProperty output;
    typeProperty input = ScanInput({Path(L"/Users/a b"), Path(L"-x"), Path(L"~x")}, 1);
    State("status-queue", "0\n2\n2\n");
    ASSERT_EQ(0, Scan(kTrendMicro, input, output));
    EXPECT_EQ(Join({{kStatusCall, "-s|stop|av|", "-s|start|av|", "-s|do|ms|/Users/a b|",
                     "-s|do|ms|./-x|", "-s|do|ms|./~x|"},
                    Repeated(kStatusCall, 3)}),
              Calls());
    EXPECT_EQ(3, FirstAction());
    EXPECT_NE(std::string::npos,
              testsupport::ReadFile(kSettingsList).find("<key>scan_compressed</key>"));
    EXPECT_EQ((std::vector<int>{1000, 2000, 100, 100, 100}), g_pauses);

    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
    const std::wstring begin = TimeTextAt(output, L"ScanBeginTime");
    EXPECT_FALSE(begin.empty());
    EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
    EXPECT_EQ(std::vector<std::wstring>{L"Fixture.Trojan"}, ThreatNames(output));
    ASSERT_EQ(1u, g_threatLogCalls.size());
    const ThreatLogCall& log = g_threatLogCalls[0];
    EXPECT_EQ(kTrendMicro, log.productId);
    EXPECT_EQ(9, log.securityInterfaceId);
    EXPECT_EQ(9, log.methodId);
    EXPECT_EQ(L"2.0", log.version);
    EXPECT_EQ(L"fixture scan log", TextAt(log.input, L"THREAT_LOG_SOURCE"));
    EXPECT_EQ(begin, TimeTextAt(log.input, L"ThreatSince"));

    // The value already wanted: no pass, no restart. Scanning only wants 0 again.
    Forget();
    State("status-queue", "0\n");
    ASSERT_EQ(0, Scan(kTrendMicro, ScanInput({Path(L"/Users/a")}, 1), output));
    EXPECT_EQ(0u, CountCalls("-s|stop|av|"));
    EXPECT_EQ((std::vector<int>{2000, 100}), g_pauses);
    Forget();
    ASSERT_EQ(0, Scan(kTrendMicro, ScanInput({Path(L"/Users/a")}, 0), output));
    EXPECT_EQ(0, FirstAction());
    EXPECT_EQ(1u, CountCalls("-s|start|av|"));
  });
}

// The settings list is the method's table parameter: a caller's key neither chooses the file
// that is rewritten nor is needed.
TEST(AntivirusTrendMicroManager, ScanSettingsListComesFromTheTable) {
  RunWithAntivirusFramework([] {
    Start();
    const char decoy[] = "/Users/nobody/Library/Preferences/decoy.plist";
    WriteSettingsList(decoy, "<integer>0</integer>");
    const std::string before = testsupport::ReadFile(decoy);
    typeProperty input = ScanInput({Path(L"/Users/a")}, 1);
    input.addMapVal(std::wstring(L"PLIST_PATH_FILE"), std::wstring(L"/Users/nobody/Library/"
                                                                   L"Preferences/decoy.plist"));
    typeProperty output;
    EXPECT_EQ(0, ScanDirect(kTrendMicro, input, output));
    EXPECT_EQ(3, FirstAction());
    EXPECT_EQ(before, testsupport::ReadFile(decoy));
  });
}

// The shapes of the scan's table row, called directly and through the dispatcher: a row that
// lacks the settings list, with other inputs or none at all, gives -6 before anything is
// touched; an empty one names no list that can be read.
TEST(AntivirusTrendMicroManager, ScanTableRowShapes) {
  RunWithAntivirusFramework([] {
    Start();
    const struct {
      const char* what;
      int product;
      int rc;
    } cases[] = {
        {"no table row", 16999, -6},
        {"a row without inputs", kWithoutInputs, -6},
        {"a row with another input only", kWithoutSettingsList, -6},
        {"an empty PLIST_PATH_FILE", kEmptySettingsList, -32},
        {"the settings list", kTrendMicro, 0},
    };
    for (const auto& c : cases) {
      for (const bool direct : {true, false}) {
        // Without a row the dispatcher finds no implementation to call.
        if (!direct && c.product == 16999) continue;
        SCOPED_TRACE(std::string(c.what) + (direct ? ", direct" : ", dispatched"));
        WriteSettingsList(kSettingsList, "<integer>0</integer>");
        Forget();
        typeProperty output;
        const typeProperty input = ScanInput({Path(L"/Users/a")}, 1);
        EXPECT_EQ(c.rc, direct ? ScanDirect(c.product, input, output)
                               : Scan(c.product, input, output));
        if (c.rc < 0) {
          EXPECT_EQ(std::vector<std::string>{kStatusCall}, Calls());
          EXPECT_EQ(0, FirstAction());
        } else {
          EXPECT_EQ(1u, CountCalls("-s|do|ms|/Users/a|"));
          EXPECT_EQ(3, FirstAction());
        }
      }
    }
  });
}

TEST(AntivirusTrendMicroManager, ScanSettingsFailures) {
  RunWithAntivirusFramework([] {
    Start();
    typeProperty output;
    const typeProperty input = ScanInput({Path(L"/Users/a")}, 1);

    // A product that puts its setting back: three passes, then -1 with nothing undone.
    Forget();
    State("reset-list", testsupport::ReadFile(kSettingsList));
    EXPECT_EQ(-1, Scan(kTrendMicro, input, output));
    EXPECT_EQ(3u, CountCalls("-s|stop|av|"));
    EXPECT_EQ(3u, CountCalls("-s|start|av|"));
    EXPECT_EQ(0u, CountCalls("-s|do|ms|/Users/a|"));
    EXPECT_EQ((std::vector<int>{1000, 1000, 1000}), g_pauses);
    EXPECT_EQ(0, output.getType());
    ASSERT_EQ(0, ::unlink("/tmp/tm-manager/reset-list"));

    // The service refuses: -32 from either command; text before the refusal does not count.
    const struct {
      const char* file;
      const char* answer;
      int rc;
    } refusals[] = {{"service-stop", "need admin priviledge", -32},
                    {"service-start", "need admin priviledge\n", -32},
                    {"service-stop", "warning: need admin priviledge", 0}};
    for (const auto& r : refusals) {
      WriteSettingsList(kSettingsList, "<integer>0</integer>");
      State(r.file, r.answer);
      EXPECT_EQ(r.rc, Scan(kTrendMicro, input, output)) << r.file << r.answer;
      EXPECT_EQ(3, FirstAction());  // written before the restart, and kept
      ::unlink((std::string("/tmp/tm-manager/") + r.file).c_str());
    }

    // Lists that cannot be read, or lack the dictionary or the integer.
    const struct {
      const char* list;  // null: no list
      int rc;
    } lists[] = {
        {nullptr, -32},
        {"<dict><key>Other</key><dict/></dict>", -6},
        {"<dict><key>ManualScan</key><dict/></dict>", -6},
        {"<dict><key>ManualScan</key><dict><key>first_action</key><string>3</string></dict></dict>",
         -4},
        {"<dict><key>ManualScan</key><string>x</string></dict>", -4},
    };
    for (const auto& l : lists) {
      ::unlink(kSettingsList);
      if (l.list != nullptr) WritePlist(kSettingsList, l.list);
      Forget();
      EXPECT_EQ(l.rc, Scan(kTrendMicro, input, output)) << (l.list ? l.list : "none");
      EXPECT_EQ(0u, CountCalls("-s|stop|av|"));
    }

    // A link at the list's path is neither followed nor replaced.
    const char target[] = "/Users/nobody/elsewhere.plist";
    WriteSettingsList(target, "<integer>0</integer>");
    const std::string before = testsupport::ReadFile(target);
    ::unlink(kSettingsList);
    ASSERT_EQ(0, ::symlink(target, kSettingsList));
    EXPECT_EQ(-32, Scan(kTrendMicro, input, output));
    EXPECT_EQ(before, testsupport::ReadFile(target));
    struct stat status;
    ASSERT_EQ(0, ::lstat(kSettingsList, &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
  });
}

TEST(AntivirusTrendMicroManager, ScanInputsAndRunningScan) {
  RunWithAntivirusFramework([] {
    Start();
    const std::string before = testsupport::ReadFile(kSettingsList);
    typeProperty notListed;
    notListed.addMapVal(std::wstring(L"ScanPaths"), std::wstring(L"/Users/a"));
    notListed.addMapVal(std::wstring(L"ScanAndClean"), 1);
    typeProperty noClean;
    noClean.addMapVal(std::wstring(L"ScanPaths"), testsupport::List({Path(L"/Users/a")}));
    typeProperty noPaths;
    noPaths.addMapVal(std::wstring(L"ScanAndClean"), 1);
    const struct {
      const char* what;
      typeProperty input;
      int rc;
    } refused[] = {
        {"no ScanAndClean", noClean, -6},
        {"no ScanPaths", noPaths, -6},
        {"ScanPaths empty", ScanInput(typeProperty(), 1), -4},
        {"ScanPaths a text", notListed, -4},
        {"a path that is no text", ScanInput({Path(L"/Users/a"), typeProperty(5)}, 1), -3},
        {"clean 2", ScanInput({Path(L"/Users/a")}, 2), -3},
    };
    for (const auto& r : refused) {
      Forget();
      typeProperty output;
      EXPECT_EQ(r.rc, Scan(kTrendMicro, r.input, output)) << r.what;
      EXPECT_EQ(std::vector<std::string>{kStatusCall}, Calls()) << r.what;
      EXPECT_EQ(before, testsupport::ReadFile(kSettingsList)) << r.what;
    }
    // ScanAndClean -1 given as such (ScanInput leaves a negative value out).
    typeProperty negative = ScanInput({Path(L"/Users/a")});
    negative.addMapVal(std::wstring(L"ScanAndClean"), -1);
    typeProperty output;
    Forget();
    EXPECT_EQ(-3, Scan(kTrendMicro, negative, output));
    EXPECT_EQ(std::vector<std::string>{kStatusCall}, Calls());
    EXPECT_EQ(before, testsupport::ReadFile(kSettingsList));

    // A scan already running, or a state that cannot be read: -4, nothing else run.
    for (const char* status : {"2\n", "none\n"}) {
      Forget();
      State("status-queue", status);
      EXPECT_EQ(-4, Scan(kTrendMicro, ScanInput({Path(L"/Users/a")}, 1), output)) << status;
      EXPECT_EQ(std::vector<std::string>{kStatusCall}, Calls());
    }
    ASSERT_EQ(0, ::unlink(kManager));
    EXPECT_EQ(-4, Scan(kTrendMicro, ScanInput({Path(L"/Users/a")}, 1), output));
  });
}

TEST(AntivirusTrendMicroManager, ScanCommands) {
  RunWithAntivirusFramework([] {
    Start();
    WriteSettingsList(kSettingsList, "<integer>3</integer>");
    const typeProperty twoPaths = ScanInput({Path(L"/a"), Path(L"/b")}, 1);
    typeProperty output;

    // A busy manager is asked again after 100 ms, 600 times at most; then the next path.
    for (int busy : {3, 601}) {
      Forget();
      State("busy", std::to_string(busy));
      ASSERT_EQ(0, Scan(kTrendMicro, twoPaths, output)) << busy;
      const size_t runs = busy == 601 ? 601 : 4;
      EXPECT_EQ(Join({{kStatusCall},
                      Repeated("-s|do|ms|/a|", runs),
                      {"-s|do|ms|/b|", kStatusCall}}),
                Calls())
          << busy;
      std::vector<int> pauses(runs - 1, 100);
      pauses.push_back(2000);
      pauses.push_back(100);
      EXPECT_EQ(pauses, g_pauses) << busy;
    }

    // No paths: no scan command, one wait and one poll, still a result.
    Forget();
    ASSERT_EQ(0, Scan(kTrendMicro, ScanInput({}, 1), output));
    EXPECT_EQ(std::vector<std::string>(2, kStatusCall), Calls());
    EXPECT_EQ((std::vector<int>{2000, 100}), g_pauses);
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));

    // A scan command that cannot start: -4.
    Forget();
    State("scan-fails", "");
    EXPECT_EQ(-4, Scan(kTrendMicro, twoPaths, output));
    EXPECT_EQ(0, output.getType());
  });
}

// Failed status reads leave the scan running; 50 in a row end the wait with -38, no threat log
// and nothing written. A good read between them starts the count again.
TEST(AntivirusTrendMicroManager, ScanPollingBound) {
  RunWithAntivirusFramework([] {
    Start();
    WriteSettingsList(kSettingsList, "<integer>3</integer>");
    const typeProperty input = ScanInput({Path(L"/a")}, 1);
    typeProperty output;
    const auto failedReads = [](int count) {
      std::string lines;
      for (int i = 0; i < count; ++i) lines += "none\n";
      return lines;
    };
    Forget();
    State("status-queue", "0\n" + failedReads(50));
    EXPECT_EQ(-38, Scan(kTrendMicro, input, output));
    EXPECT_EQ(0, output.getType());
    EXPECT_TRUE(g_threatLogCalls.empty());
    EXPECT_EQ(51u, CountCalls(kStatusCall));

    Forget();
    State("status-queue", "0\n" + failedReads(25) + "2\n" + failedReads(25) + "0\n");
    EXPECT_EQ(0, Scan(kTrendMicro, input, output));
    EXPECT_EQ(53u, CountCalls(kStatusCall));
    EXPECT_EQ(1u, g_threatLogCalls.size());
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
  });
}

TEST(AntivirusTrendMicroManager, ScanThreatLogOutcomes) {
  RunWithAntivirusFramework([] {
    Start();
    typeProperty output;
    const typeProperty input = ScanInput({Path(L"/Users/a")}, 1);
    // No inputs for the threat log: times and outcome, no threats.
    EXPECT_EQ(0, Scan(kWithoutThreatLog, input, output));
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
    EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
    EXPECT_TRUE(Threats(output).empty());
    typeProperty threats;
    EXPECT_NE(0, output.getMapVal(std::wstring(L"Threats"), threats));
    // A failing threat log: -6.
    EXPECT_EQ(-6, Scan(kFailingThreatLog, input, output));
  });
}

// Every vendor method that reads a product's file, over what another user can put at that file's
// name: a link to a file only root may read (holding content the method would accept), a pipe
// with or without a writer, and /dev/zero. Each call runs in a child process bounded by a
// watchdog, so a reader that waits or never ends fails the test instead of holding it. Expected:
// refused (a negative result, nothing written), never the link target's value, never a hang. Each
// row also runs on a regular file of the same content, which the method accepts.
//
// The readers of products' SQLite stores have tests of their own (SqliteUtilsTest.cpp).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "Avast.h"
#include "Common.h"
#include "CompAsso.h"
#include "Intego.h"
#include "Kaspersky.h"
#include "McAfee.h"
#include "Sandbox.h"
#include "SecureMac.h"
#include "Sophos.h"
#include "StringUtils.h"
#include "SunbeltSoftware.h"
#include "Symantec.h"
#include "TestHelpers.h"

using namespace avtest;

namespace {

const wchar_t kKasperskyGate[] = L"8.0.4.746";
const int kMcAfeeInternetSecurity = 13003;

// Writes a file of content a method accepts at `path`.
using Writer = std::function<void(const std::string& path)>;

Writer Text(const std::string& content) {
  return [content](const std::string& path) { testsupport::WriteFile(path, content); };
}

Writer Plist(const std::string& rootXml) {
  return [rootXml](const std::string& path) { WritePlist(path, rootXml); };
}

struct Row {
  const char* what;
  std::string file;             // the product's file
  Writer content;               // content the method accepts
  std::function<void()> layOut;  // the rest of the product, if any
  std::function<int(typeProperty& output)> call;
  bool framework = false;       // needs the test tables (table inputs)
  bool process = false;         // needs a product process
};

std::string WhatsNew() {
  return "Symantec Security Response, 2011 ** Virus definitions\n\n"
         "New risk definitions (sorted by Date added):\n"
         "--------------------------------------------------\n"
         "W32.Fixture.A                              02/10/11\n\n"
         "Modified risk definitions (sorted by Date changed):\n"
         "--------------------------------------------------\n"
         "W32.Fixture.C                              02/12/11\n";
}

int Bare(ImplementationFunction function, typeProperty& output, typeProperty* input = nullptr) {
  return CallBare(function, output, input);
}

int Gated(ImplementationFunction function, typeProperty& output) {
  return CallDirect(function, 0, 0, nullptr, output, kKasperskyGate);
}

std::vector<Row> Rows() {
  const std::string kaspersky = "/Library/Application Support/Kaspersky Lab/KAV/";
  const std::string configuration = kaspersky + "Binaries/config.xml";
  const std::string statistics = kaspersky + "Bases/Stat/kdb.stt";
  const std::string intego = "/Library/Preferences/Intego/VirusBarrier/";
  const std::string activeConfiguration =
      "<dict><key>EventList</key><dict>"
      "<key>Active Configuration</key><integer>0</integer>"
      "<key>List</key><array><dict><key>UUID</key><string>1-A</string></dict></array>"
      "</dict></dict>";
  const std::string mcafee = "/Library/Preferences/com.mcafee.internetsecurity.plist";
  const Writer mcafeeList =
      Plist("<dict><key>DATVersion</key><string>7.1.0</string>"
            "<key>LastUpdate</key><date>2012-03-05T14:07:09Z</date>"
            "<key>OASEnabled</key><true/></dict>");
  const std::string manifest = "/Library/Application Support/Symantec/AntiVirus/engine.mfst";
  const std::string sharedDefinitions = "/Users/Shared/MacScan/SpywareDefinitions.plist";
  const Writer definitions = Plist("<array><string>2012.5</string></array>");
  const auto secureMac = [] {
    MakeApplication("/Applications/MacScan.app", "com.securemac.MacScan", {});
  };
  const auto none = [] {};
  auto mcafeeCall = [](ImplementationFunction function, int method) {
    return [function, method](typeProperty& output) {
      return CallDirect(function, kMcAfeeInternetSecurity, method, nullptr, output);
    };
  };
  return {
      {"Kaspersky last full scan", configuration,
       Text("<v name=\"LastSuccessfulFullScan\">1300000000</v>"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime, o); }},
      {"Kaspersky 13 protection", configuration,
       Text("File Monitoring <a enabled\">1</a> Protection <b enabled\">1</b>"), none,
       [](typeProperty& o) {
         return Bare(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP, o);
       }},
      {"Kaspersky protection", configuration,
       Text("<task name=\"File Monitoring\"><x enabled\">1</x></task>"), none,
       [](typeProperty& o) {
         FixtureProcess product(
             "/Applications/Kaspersky Anti-Virus.app/Contents/MacOS/Kaspersky Anti-Virus");
         return Gated(AntivirusImpl_Kaspersky_CheckRTP, o);
       },
       false, true},
      {"Kaspersky definitions signature", statistics, Text("123;20110513x;"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Kaspersky_GetDataFileSignature, o); }},
      {"Kaspersky definitions version", statistics, Text("123;20110513x;"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Kaspersky_GetDataFileVersion, o); }},
      {"Kaspersky definitions date", statistics, Text("123;20110513x;"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Kaspersky_GetDataFileTime, o); }},
      {"Kaspersky 13 definitions date", kaspersky + "Data/u0607g.xml",
       Text("<KDB FileDate=\"13052011 0930\"/>"), none,
       [](typeProperty& o) {
         return Bare(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_GetDataFileTime, o);
       }},
      {"Sophos update address", "/Library/Sophos Anti-Virus/sau.plist",
       Plist("<dict><key>URL</key><string>http://updates.example.test/sav</string></dict>"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Sophos7_GetUpdateURL, o); }},
      {"Sophos protection", "/Library/Preferences/com.sophos.sav.plist",
       Plist("<dict><key>AutoLaunch</key><true/></dict>"), none,
       [](typeProperty& o) {
         FixtureProcess scanner("/Library/Sophos Anti-Virus/SophosAntiVirus");
         return Bare(AntivirusImpl_Sophos7_CheckRTP, o);
       },
       false, true},
      {"SecureMac definitions version", sharedDefinitions, definitions, secureMac,
       [](typeProperty& o) { return Bare(AntiSpywareImpl_SecureMac_GetDataFileVersion, o); }},
      {"SecureMac definitions date", sharedDefinitions, definitions, secureMac,
       [](typeProperty& o) { return Bare(AntiSpywareImpl_SecureMac_GetDataFileTime, o); }},
      {"McAfee preference value", mcafee, mcafeeList, none,
       mcafeeCall(AntivirusImpl_McAfee_GetValueFromPreferencePlist, 1), true},
      {"McAfee preference date", mcafee, mcafeeList, none,
       mcafeeCall(AntivirusImpl_McAfee_GetTimeFromPreferencePlist, 4), true},
      {"McAfee protection", mcafee, mcafeeList, none,
       mcafeeCall(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist, 5), true},
      {"McAfee definitions folder", mcafee, mcafeeList, none,
       mcafeeCall(ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir, 7), true},
      {"VirusBarrier active configuration", intego + "Configuration.plist",
       Plist(activeConfiguration), none,
       [](typeProperty& o) {
         std::wstring uuid;
         const int rc = AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid);
         if (rc == 0) o.setVal(uuid);
         return rc;
       }},
      {"VirusBarrier X6 protection", intego + "ScannerSecurity.plist",
       Plist("<dict><key>Configurations</key><dict><key>1-A</key><dict>"
             "<key>RT-STATUS</key><integer>1</integer></dict></dict></dict>"),
       [intego, activeConfiguration] {
         WritePlist(intego + "Configuration.plist", activeConfiguration);
       },
       [](typeProperty& o) {
         FixtureProcess scanner("/Library/Intego/virusbarrierb");
         return Bare(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP, o);
       },
       false, true},
      {"VirusBarrier protection", intego + "RealTimeScanner.plist",
       Plist("<dict><key>RealTimeScannerEnabled</key><true/><key>Version</key></dict>"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP, o); }},
      {"avast! file shield", "/Library/Application Support/Avast/config/com.avast.fileshield.conf",
       Text("ENABLED=1\n"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled, o); }},
      {"avast! definitions", "/Library/Application Support/Avast/files/defs/aswdefs.ini",
       Text("[Definitions]\nLatest=12030500\n"), none,
       [](typeProperty& o) {
         return Bare(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion, o);
       }},
      {"eTrust real-time value",
       "/Library/Application Support/CA/SharedComponents/Emulation/registry/hkey_local_machine/"
       "software/computerassociates/etrustitm/currentversion/realtime/dwdirection",
       Text(std::string(8, '\0') + "\1"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_CompAsso_ITM8_IsRTPEnabled, o); }},
      {"VIPRE definitions",
       "/Library/Application Support/Sunbelt Software/Vipre/definitions/DefVer.txt",
       Text("10342.7, 2012-03-05T14:07:09\n"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime, o); }},
      {"Norton definitions folder", manifest, Text("xxxx20110323.003"), none,
       [](typeProperty& o) {
         return Bare(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir, o);
       }},
      {"Norton definitions identifier", manifest, Text("xxxx20110323.003"), none,
       [](typeProperty& o) {
         return Bare(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature, o);
       }},
      {"Endpoint Protection definitions date",
       "/Library/Application Support/Symantec/AntiVirus/Engine/WHATSNEW.txt", Text(WhatsNew()),
       none,
       [](typeProperty& o) {
         return Bare(AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime, o);
       }},
      {"table-driven preference value", "/Library/Preferences/com.fixture.guard.plist",
       Plist("<dict><key>Protection</key><dict><key>Enabled</key><true/></dict></dict>"), none,
       [](typeProperty& o) {
         typeProperty input;
         input.addMapVal(std::wstring(L"PLIST_PATH_FILE"),
                         std::wstring(L"/Library/Preferences/com.fixture.guard.plist"));
         input.addMapVal(std::wstring(L"PLIST_PATH_KEY"), std::wstring(L"Protection|Enabled"));
         input.addMapVal(std::wstring(L"PLIST_TYPE_KEY"), std::wstring(L"BOOLEAN"));
         input.addMapVal(std::wstring(L"RET_TYPE"), std::wstring(L"BOOLEAN"));
         return Bare(AntivirusImpl_Common_GetValueFromPList, o, &input);
       }},
  };
}

// What a guarded call gave back.
struct Outcome {
  bool finished = false;  // false: killed by the watchdog or crashed
  int rc = 0;
  int outputType = 0;
  std::string output;
};

// Runs the call in a child process that the watchdog ends after 20 seconds.
Outcome CallGuarded(const Row& row) {
  int report[2];
  Outcome outcome;
  if (::pipe(report) != 0) return outcome;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::alarm(20);
    typeProperty output;
    const int rc = row.call(output);
    const std::string text = CStringUtils::WStringToString(output.toString());
    const int head[2] = {rc, output.getType()};
    (void)!::write(report[1], head, sizeof head);
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int head[2] = {0, 0};
  outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes.size() >= sizeof head;
  if (outcome.finished) {
    std::memcpy(head, bytes.data(), sizeof head);
    outcome.rc = head[0];
    outcome.outputType = head[1];
    outcome.output = bytes.substr(sizeof head);
  }
  return outcome;
}

// What another user can put at a product file's name. The pipe writer, when there is one, is
// held open until the row is done.
struct Hostile {
  const char* what;
  std::function<void(const std::string& at, int& holder)> plant;
};

const char kRootOnlyTarget[] = "/var/root-only/secret";

std::vector<Hostile> Hostiles() {
  return {
      {"a link to a file only root may read",
       [](const std::string& at, int&) { ASSERT_EQ(0, ::symlink(kRootOnlyTarget, at.c_str())); }},
      {"a pipe", [](const std::string& at, int&) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0666)); }},
      {"a pipe with a writer",
       [](const std::string& at, int& holder) {
         ASSERT_EQ(0, ::mkfifo(at.c_str(), 0666));
         holder = ::open(at.c_str(), O_RDWR);
         ASSERT_GE(holder, 0);
       }},
      {"/dev/zero",
       [](const std::string& at, int&) {
         ASSERT_EQ(0, ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)));
       }},
  };
}

void RunRow(const Row& row) {
  row.layOut();
  // The method accepts the content as a regular file of its own.
  row.content(row.file);
  const Outcome genuine = CallGuarded(row);
  ASSERT_TRUE(genuine.finished) << "on a regular file";
  ASSERT_EQ(0, genuine.rc) << "on a regular file";
  // The same content where only root may read it.
  testsupport::MakeDirs("/var/root-only", 0700);
  row.content(kRootOnlyTarget);
  ASSERT_EQ(0, ::chmod(kRootOnlyTarget, 0600));
  for (const Hostile& hostile : Hostiles()) {
    SCOPED_TRACE(hostile.what);
    ASSERT_EQ(0, ::unlink(row.file.c_str()));
    int holder = -1;
    hostile.plant(row.file, holder);
    const Outcome outcome = CallGuarded(row);
    if (holder >= 0) ::close(holder);
    EXPECT_TRUE(outcome.finished) << "the call hung or crashed";
    EXPECT_LT(outcome.rc, 0);
    EXPECT_EQ(0, outcome.outputType) << outcome.output;
  }
}

}  // namespace

TEST(AntivirusHostileFiles, ProductFilesOthersControlAreRefusedWithoutWaiting) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    if (row.framework) {
      RunWithAntivirusFramework([&row] { RunRow(row); });
    } else {
      testsupport::RunInSandbox([&row] { RunRow(row); });
    }
  }
}

// Every vendor method that reads a product's file, over what another user can put at that file's
// name (HostileFiles.h): a link to a file only root may read (holding content the method would
// accept), a pipe with or without a writer, and /dev/zero. Expected: refused (a negative result,
// nothing written), never the link target's value, never a hang. Each row also runs on a regular
// file of the same content, which the method accepts.
//
// The readers of products' SQLite stores have tests of their own (SqliteUtilsTest.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "Avast.h"
#include "Common.h"
#include "CompAsso.h"
#include "Eset.h"
#include "HostileFiles.h"
#include "Intego.h"
#include "Kaspersky.h"
#include "McAfee.h"
#include "PCTools.h"
#include "Panda.h"
#include "Sandbox.h"
#include "SecureMac.h"
#include "Softwin.h"
#include "Sophos.h"
#include "StringUtils.h"
#include "SunbeltSoftware.h"
#include "Symantec.h"
#include "TrendMicro.h"
#include "TestHelpers.h"

using namespace avtest;

namespace {

const wchar_t kKasperskyGate[] = L"8.0.4.746";
const int kMcAfeeInternetSecurity = 13003;

using testsupport::FileWriter;

FileWriter Text(const std::string& content) { return testsupport::TextFile(content); }
FileWriter Plist(const std::string& rootXml) { return testsupport::PlistFile(rootXml); }

struct Row {
  const char* what;
  std::string file;             // the product's file
  FileWriter content;           // content the method accepts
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
  const FileWriter mcafeeList =
      Plist("<dict><key>DATVersion</key><string>7.1.0</string>"
            "<key>LastUpdate</key><date>2012-03-05T14:07:09Z</date>"
            "<key>OASEnabled</key><true/></dict>");
  const std::string manifest = "/Library/Application Support/Symantec/AntiVirus/engine.mfst";
  const std::string sharedDefinitions = "/Users/Shared/MacScan/SpywareDefinitions.plist";
  const FileWriter definitions = Plist("<array><string>2012.5</string></array>");
  const auto secureMac = [] {
    MakeApplication("/Applications/MacScan.app", "com.securemac.MacScan", {});
  };
  const auto none = [] {};
  const std::string esetData = "/Applications/ESET Cyber Security.app/Contents/var/lib/";
  const auto eset = [] {
    MakeApplication("/Applications/ESET Cyber Security.app", "com.eset.ecs.5", {});
    CAppleUtils::Impl_Helper_PopulateBundleMap();
  };
  const int pcTools = 17000;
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
      {"Trend Micro configuration list",
       "/Library/Application Support/TrendMicro/common/conf/fixture.plist",
       Plist("<dict><key>RealtimeScan</key><dict><key>Enabled</key><string>secret</string>"
             "</dict></dict>"),
       none,
       [](typeProperty& o) {
         std::wstring value;
         const int rc = AntivirusImpl_TrendMicro1_GetXMLValue(L"fixture.plist", L"RealtimeScan",
                                                              L"Enabled", value);
         if (rc == 0) o.setVal(value);
         return rc;
       }},
      {"PC Tools definitions", "/Library/Application Support/Fixture PC Tools/vdb.xml",
       Text("<?xml version=\"1.0\"?>\n<vdbCollection><vdbList><vdbVersion time=\"20100514\" "
            "majorVersion=\"4\"/></vdbList></vdbCollection>\n"),
       none,
       [pcTools](typeProperty& o) {
         return CallDirect(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileVersion, pcTools,
                           kGetDataFileVersion, nullptr, o);
       },
       true},
      {"BitDefender settings list", "/Library/Preferences/com.bitdefender.settings.plist",
       Plist("<dict><key>oas_scan</key><true/></dict>"), none,
       [](typeProperty& o) { return Bare(AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled, o); }},
      {"Panda versions list", "/Library/Preferences/Panda Security/current_versions.plist",
       Plist("<array><dict><key>Signatures</key><integer>2012051401</integer></dict></array>"),
       none,
       [](typeProperty& o) {
         int32_t number = 0;
         const int rc = Helper_ReturnSignatures(number);
         if (rc == 0) o.setVal(number);
         return rc;
       }},
      {"ESET definitions date", esetData + "em002_32.dat",
       Text("version: 7890 (20121024)\ndate (dd.mm.yyyy): 24.10.2012\n"), eset,
       [](typeProperty& o) { return Bare(AntivirusImpl_Eset_NOD32_GetDataFileTime, o); }},
      {"ESET definitions version", esetData + "em002_32.dat",
       Text("version: 7890 (20121024)\ndate (dd.mm.yyyy): 24.10.2012\n"), eset,
       [](typeProperty& o) { return Bare(AntivirusImpl_Eset_NOD32_GetDataFileVersion, o); }},
      {"ESET update servers", esetData + "data/data.txt",
       Text("DefaultServerCount=1\nDefaultServer0=http://update.fixture.test\n"), eset,
       [](typeProperty& o) { return Bare(AntivirusImpl_Eset_NOD32_GetUpdateURLs, o); }},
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

void RunRow(const Row& row) {
  row.layOut();
  testsupport::CheckHostileProductFile(row.file, row.content, row.call);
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

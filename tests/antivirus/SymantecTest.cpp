// Symantec: product versions, definitions dates, folder and identifier, and the scans through
// navx, directly and through the dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Sandbox.h"
#include "Symantec.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::List;
using testsupport::RunInSandbox;

namespace {

const int kNorton8 = 12000;
const int kNorton10 = 12001;
const int kNorton11 = 12002;
const int kNorton12 = 12003;
const int kEndpoint12 = 12004;
const int kIAntivirus = 12005;
const int kNorton10WithoutFolder = 12006;

const char kNorton8Engine[] =
    "/Library/Application Support/Norton Solutions Support/Norton AntiVirus/Engine/"
    "Norton AntiVirus Library";
const char kNorton8Scheduler[] =
    "/Library/Application Support/Norton Solutions Support/Scheduler/schedLauncher";
const char kLsregister[] =
    "/System/Library/Frameworks/ApplicationServices.framework/Frameworks/"
    "LaunchServices.framework/Support/lsregister";
const char kEngineBundle[] =
    "/Library/Application Support/Norton Solutions Support/Norton AntiVirus/Engine/NAVLibX.bundle";
const char kReadMe[] = "/Applications/Norton Solutions/Read Me Files/Norton AntiVirus Read Me";
const char kNorton10Folder[] = "/Library/Fixture/Norton10/";
const char kEndpointWhatsNew[] = "/Library/Application Support/Symantec/AntiVirus/Engine/WHATSNEW.txt";
const char kManifest[] = "/Library/Application Support/Symantec/AntiVirus/engine.mfst";
const char kNavx[] = "/usr/bin/navx";

int Call(ImplementationFunction function, typeProperty* input, typeProperty& output,
         int productId = 0, int methodId = 0) {
  return CallDirect(function, productId, methodId, input, output);
}

// A WHATSNEW text: banner year, then the two lists with their first entries' dates.
std::string WhatsNew(const std::string& year, const std::string& added,
                     const std::string& changed) {
  return "Symantec Security Response, " + year +
         " ** Virus definitions\n"
         "\n"
         "New risk definitions (sorted by Date added):\n"
         "--------------------------------------------------\n"
         "W32.Fixture.A                              " + added + "\n"
         "W32.Fixture.B                              01/01/01\n"
         "\n"
         "Modified risk definitions (sorted by Date changed):\n"
         "--------------------------------------------------\n"
         "W32.Fixture.C                              " + changed + "\n"
         "W32.Fixture.D                              01/01/01\n";
}

void InstallNorton8() {
  testsupport::WriteFile(kNorton8Engine, "engine");
  testsupport::WriteFile(kNorton8Scheduler, "scheduler");
}

std::vector<std::wstring> Version(ImplementationFunction function, int& rc) {
  typeProperty output;
  rc = Call(function, nullptr, output);
  return Texts(output);
}

}  // namespace

TEST(AntivirusSymantec, Norton8VersionFromTheRegistry) {
  RunInSandbox([] {
    int rc = 0;
    RecordingTool(kLsregister, "APPL/NAvX\n  Norton v8.0.1 (build)\n");
    EXPECT_TRUE(Version(AntivirusImpl_Symantec_Norton8_GetProductVersion, rc).empty());
    EXPECT_EQ(-1, rc);
    InstallNorton8();

    const struct {
      const char* dump;
      const wchar_t* version;
    } dumps[] = {
        {"bundle id: 12\n  type APPL/NAvX  \n\t Norton v8.0.1 (build)\nnext\n", L"8.0.1"},
        {"APPL/NAvX\nNorton 8.0.3\n", L"8.0.3"},
        {"APPL/NAvX\nNorton vv9\n", L"v9"},
    };
    for (const auto& d : dumps) {
      RecordingTool(kLsregister, d.dump);
      EXPECT_EQ(std::vector<std::wstring>{d.version},
                Version(AntivirusImpl_Symantec_Norton8_GetProductVersion, rc))
          << d.dump;
      EXPECT_EQ(0, rc);
      EXPECT_EQ(std::vector<std::string>{"-dump"}, RecordedArgv(kLsregister));
    }

    // No usable registry line and no engine bundle: -1.
    RecordingTool(kLsregister, "APPL/NAvX\nNorton\n");
    Version(AntivirusImpl_Symantec_Norton8_GetProductVersion, rc);
    EXPECT_EQ(-1, rc);
    ::unlink(kLsregister);
    Version(AntivirusImpl_Symantec_Norton8_GetProductVersion, rc);
    EXPECT_EQ(-1, rc);
  });
}

// Without a registry entry: the engine bundle's version, replaced by the Read Me's when that
// names a later or a differently long one.
TEST(AntivirusSymantec, Norton8VersionFromTheBundleAndReadMe) {
  RunInSandbox([] {
    InstallNorton8();
    RecordingTool(kLsregister, "nothing of interest\n");
    MakeApplication(kEngineBundle, "com.symantec.navlibx", {{"CFBundleVersion", "8.0.1"}});
    int rc = 0;
    EXPECT_EQ(std::vector<std::wstring>{L"8.0.1"},
              Version(AntivirusImpl_Symantec_Norton8_GetProductVersion, rc));
    const struct {
      const char* readMe;
      const wchar_t* version;
    } cases[] = {{"Norton AntiVirus Version 8.0.2 Read Me", L"8.0.2"},
                 {"Norton AntiVirus Version 8.0.0 Read Me", L"8.0.1"},
                 {"Norton AntiVirus Version 8.0", L"8.0"},
                 {"Norton AntiVirus 8.0.9", L"8.0.1"}};
    for (const auto& c : cases) {
      testsupport::WriteFile(kReadMe, c.readMe);
      EXPECT_EQ(std::vector<std::wstring>{c.version},
                Version(AntivirusImpl_Symantec_Norton8_GetProductVersion, rc))
          << c.readMe;
      EXPECT_EQ(0, rc);
    }
  });
}

TEST(AntivirusSymantec, Norton11Version) {
  RunInSandbox([] {
    int rc = 0;
    EXPECT_TRUE(Version(AntivirusImpl_Symantec_Norton11_GetProductVersion, rc).empty());
    EXPECT_EQ(-1, rc);
    MakeApplication("/Applications/Norton AntiVirus.app", "com.symantec.nortonantivirus",
                    {{"CFBundleShortVersionString", "11.0"}});
    Version(AntivirusImpl_Symantec_Norton11_GetProductVersion, rc);
    EXPECT_EQ(-1, rc);
    MakeApplication("/Applications/Norton AntiVirus.app", "com.symantec.nortonantivirus",
                    {{"CFBundleShortVersionString", "11.0"}, {"CFBundleVersion", "5"}});
    EXPECT_EQ(std::vector<std::wstring>{L"11.0.5"},
              Version(AntivirusImpl_Symantec_Norton11_GetProductVersion, rc));
    EXPECT_EQ(0, rc);
  });
}

TEST(AntivirusSymantec, WhatsNewDates) {
  testsupport::PinTimeZone("UTC");
  const struct {
    std::string text;
    const wchar_t* heading;
    int rc;
    const wchar_t* date;
  } cases[] = {
      {WhatsNew("2011", "02/10/11", "02/12/11"), L"New risk definitions (sorted by Date added):",
       0, L"2011/02/10 00:00:00"},
      {WhatsNew("2011", "02/10/11", "02/12/11"),
       L"Modified risk definitions (sorted by Date changed):", 0, L"2011/02/12 00:00:00"},
      {WhatsNew("1999", "12/31/99", "12/31/99"), L"New risk definitions (sorted by Date added):",
       0, L"1999/12/31 00:00:00"},
      {WhatsNew("201", "02/10/11", "02/12/11"), L"New risk definitions (sorted by Date added):",
       -1, L""},
      {WhatsNew("2011", "2/1/11", "02/12/11"), L"New risk definitions (sorted by Date added):",
       -1, L""},
      {WhatsNew("2011", "no date", "02/12/11"), L"New risk definitions (sorted by Date added):",
       -1, L""},
      {WhatsNew("2011", "02/10/11", "02/12/11"), L"Deleted risk definitions:", -1, L""},
      {"Symantec, 2011 **\nNew risk definitions (sorted by Date added):\n",
       L"New risk definitions (sorted by Date added):", -1, L""},
  };
  for (const auto& c : cases) {
    typeTime date;
    const std::wstring text(c.text.begin(), c.text.end());
    EXPECT_EQ(c.rc, Helper_ReturnDates(text, c.heading, date)) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(c.date, date.toString()) << c.text;
    }
  }
}

// The later of the two first entries, the new one on a tie, for each product's WHATSNEW.
TEST(AntivirusSymantec, DefinitionsDateFromWhatsNew) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime, nullptr,
                       output));
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_iAntivirus_1_X_GetDataFileTime, nullptr, output));
    EXPECT_EQ(-1,
              Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime, nullptr, output));

    const struct {
      const char* added;
      const char* changed;
      const wchar_t* date;
    } cases[] = {{"02/10/11", "02/12/11", L"2011/02/12 00:00:00"},
                 {"03/01/11", "02/12/11", L"2011/03/01 00:00:00"},
                 {"02/10/11", "02/10/11", L"2011/02/10 00:00:00"}};
    MakeApplication("/Applications/iAntivirus.app", "com.symantec.iAntivirus", {});
    testsupport::WriteFile(kManifest, "xxxx20110323.003");
    const std::string norton12 =
        "/Library/Application Support/Symantec/AntiVirus/20110323.003/WHATSNEW.txt";
    for (const auto& c : cases) {
      const std::string text = WhatsNew("2011", c.added, c.changed);
      testsupport::WriteFile(kEndpointWhatsNew, text);
      testsupport::WriteFile("/Applications/iAntivirus.app/Contents/Engine/whatsnew.txt", text);
      testsupport::WriteFile(norton12, text);
      const ImplementationFunction functions[] = {
          AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime,
          AntivirusImpl_Symantec_iAntivirus_1_X_GetDataFileTime,
          AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime};
      for (ImplementationFunction function : functions) {
        typeProperty result;
        EXPECT_EQ(0, Call(function, nullptr, result)) << c.added;
        EXPECT_EQ(c.date, TimeText(result)) << c.added;
      }
    }

    // A list without its dashes: the helper's -1, nothing written.
    testsupport::WriteFile(kEndpointWhatsNew, "Symantec, 2011 **\nNew risk definitions (sorted "
                                              "by Date added):\nW32 02/10/11\n");
    typeProperty untouched;
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime, nullptr,
                       untouched));
    EXPECT_EQ(0, untouched.getType());
  });
}

// The manifest from its fifth character on names the engine folder.
TEST(AntivirusSymantec, EngineManifest) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir, nullptr, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature, nullptr,
                       output));

    testsupport::WriteFile(kManifest, "xxxx20110323.003");
    EXPECT_EQ(0, Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir, nullptr, output));
    EXPECT_EQ(std::vector<std::wstring>{
                  L"/Library/Application Support/Symantec/AntiVirus/20110323.003/"},
              Texts(output));
    EXPECT_EQ(0, Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature, nullptr,
                      output));
    EXPECT_EQ(L"110323003", Text(output));

    const struct {
      const char* manifest;
      int dirRc;
      int signatureRc;
      const wchar_t* signature;
    } cases[] = {{"xxxx", -1, -1, L""},
                 {"xxxx1", 0, -1, L""},
                 {"xxxx1.2", 0, -1, L""},
                 {"xxxx123", 0, 0, L"3"},
                 {"xxxx../../../../tmp", -1, 0, L"//tmp"},
                 {"xxxx..", -1, -1, L""}};
    for (const auto& c : cases) {
      testsupport::WriteFile(kManifest, c.manifest);
      typeProperty dir;
      EXPECT_EQ(c.dirRc, Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir, nullptr,
                              dir))
          << c.manifest;
      typeProperty signature;
      EXPECT_EQ(c.signatureRc, Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature,
                                    nullptr, signature))
          << c.manifest;
      EXPECT_EQ(c.signature, Text(signature)) << c.manifest;
    }
    // A folder name that is no plain name never reaches a path.
    testsupport::WriteFile(kManifest, "xxxx../../../../tmp");
    EXPECT_EQ(-1,
              Call(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime, nullptr, output));
  });
}

TEST(AntivirusSymantec, Norton10DefinitionsBanner) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    // The folder comes from the table; without the parameter the call fails.
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_Norton10_GetDataFileTime, nullptr, output,
                       kNorton10WithoutFolder, kGetDataFileTime));
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_Norton10_GetDataFileTime, nullptr, output, kNorton10,
                       kGetDataFileTime));
    testsupport::WriteFile(std::string(kNorton10Folder) + "readme.txt", "Symantec Security Response");
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_Norton10_GetDataFileTime, nullptr, output, kNorton10,
                       kGetDataFileTime));

    const std::string file = std::string(kNorton10Folder) + "WhatsNew.txt";
    const struct {
      const char* text;
      int rc;
      const wchar_t* date;
    } cases[] = {
        {"Symantec Security Response Virus Definitions for March 14, 2005 ** more **", 0,
         L"2005/03/14 00:00:00"},
        {"Header\nSymantec Security Response Definitions of Friday, JULY 01, 2011 *", 0,
         L"2011/07/01 00:00:00"},
        {"Symantec Security Response Definitions of Smarch 14, 2005 **", -1, L""},
        {"Symantec Security Response", -1, L""},
        {"Symantec Security Response 2005 **", -1, L""},
        {"No marker, March 14, 2005 **", -1, L""},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(file, c.text);
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_Symantec_Norton10_GetDataFileTime, nullptr, result,
                           kNorton10, kGetDataFileTime))
          << c.text;
      EXPECT_EQ(c.date, TimeText(result)) << c.text;
    }
  });
}

TEST(AntivirusSymantec, Norton8Scan) {
  RunInSandbox([] {
    typeProperty output;
    typeProperty input = ScanInput({Path(L"-rf"), Path(L"/Users/a b/$x")}, 0);
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_Norton8_ScanFile, &input, output));

    RecordingTool(kNavx, "Scanning...\nFile: /Users/a/x Repair failed\nScan results: 1 infected");
    ASSERT_EQ(0, Call(AntivirusImpl_Symantec_Norton8_ScanFile, &input, output));
    EXPECT_EQ((std::vector<std::string>{"-c", "-r", "./-rf", "/Users/a b/$x"}), RecordedArgv(kNavx));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
    EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());

    const struct {
      const char* report;
      int outcome;
    } reports[] = {{"Scanning...\nScan results: clean\nRepair", 0},
                   {"Scanning...\nRepair needed", 1},
                   {"Repair\nScan results", 0},
                   {"xRepair", 1},
                   {"", 0}};
    for (const auto& r : reports) {
      RecordingTool(kNavx, r.report);
      typeProperty result;
      EXPECT_EQ(0, Call(AntivirusImpl_Symantec_Norton8_ScanFile, &input, result)) << r.report;
      EXPECT_EQ(r.outcome, IntAt(result, L"ScanOutcome")) << r.report;
    }

    // Cleaning is not offered; missing or mistyped inputs: nothing runs.
    ::unlink(ArgvFile(kNavx).c_str());
    typeProperty clean = ScanInput({Path(L"/Users/a")}, 1);
    EXPECT_EQ(-2, Call(AntivirusImpl_Symantec_Norton8_ScanFile, &clean, output));
    typeProperty noClean = ScanInput({Path(L"/Users/a")}, -1);
    EXPECT_EQ(-3, Call(AntivirusImpl_Symantec_Norton8_ScanFile, &noClean, output));
    typeProperty notList;
    notList.addMapVal(std::wstring(L"ScanPaths"), std::wstring(L"/Users/a"));
    notList.addMapVal(std::wstring(L"ScanAndClean"), 0);
    EXPECT_EQ(-3, Call(AntivirusImpl_Symantec_Norton8_ScanFile, &notList, output));
    EXPECT_EQ(-3, Call(AntivirusImpl_Symantec_Norton8_ScanFile, nullptr, output));
    EXPECT_TRUE(RecordedArgv(kNavx).empty());
  });
}

TEST(AntivirusSymantec, EndpointProtectionScan) {
  RunInSandbox([] {
    RecordingTool(kNavx,
                  "Scanning...\n"
                  "File: /Users/a/eicar.com\n"
                  "Virus Name: EICAR Test String\n"
                  "Repair Result: Quarantined\n"
                  "Scanning...\n"
                  "File: /Users/a/two\n"
                  "Virus Name: Two\n"
                  "Repair Result: Deleted\n"
                  "Scanning...\n"
                  "File: /Users/a/three\n"
                  "Repair Result: Not Repaired\n"
                  "Scanning...\n"
                  "File: /Users/a/four\n"
                  "File: /Users/a/four-later\n"
                  "Repair Result: Skipped\n"
                  "Scan results:\n"
                  "File: /Users/a/not-a-threat\n"
                  "5 regular files repaired.\n");
    typeProperty input = ScanInput({Path(L"--"), Path(L"/Users/a")}, 1);
    typeProperty output;
    ASSERT_EQ(0, Call(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X, &input, output));
    EXPECT_EQ((std::vector<std::string>{"-c", "-Q", "./--", "/Users/a"}), RecordedArgv(kNavx));
    EXPECT_EQ(4, IntAt(output, L"ScanOutcome"));
    const std::vector<typeProperty> threats = Threats(output);
    ASSERT_EQ(4u, threats.size());
    EXPECT_EQ(L"/Users/a/eicar.com", TextAt(threats[0], L"ThreatLocation"));
    EXPECT_EQ(L"EICAR Test String", TextAt(threats[0], L"ThreatName"));
    EXPECT_EQ(2, IntAt(threats[0], L"ActionTaken"));
    EXPECT_EQ(1, IntAt(threats[1], L"ActionTaken"));
    EXPECT_EQ(0, IntAt(threats[2], L"ActionTaken"));
    EXPECT_EQ(L"", TextAt(threats[2], L"ThreatName"));
    EXPECT_EQ(L"/Users/a/four-later", TextAt(threats[3], L"ThreatLocation"));
    EXPECT_EQ(5, IntAt(threats[3], L"ActionTaken"));

    // Without cleaning the scanner gets "-r"; the repaired count decides outcome 4.
    const struct {
      const char* report;
      int outcome;
    } reports[] = {{"Scanning...\nRepair Result: Not Repaired\nScan results:\n"
                    "0 regular files repaired.\n",
                    1},
                   {"Scanning...\nScan results:\n10 regular files repaired.\n", 4},
                   {"Scanning...\nScan results:\nregular files repaired.\n", 0},
                   {"Scan results:\nRepair\n", 1}};
    typeProperty plain = ScanInput({Path(L"/Users/a")}, 0);
    for (const auto& r : reports) {
      RecordingTool(kNavx, r.report);
      typeProperty result;
      EXPECT_EQ(0, Call(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X, &plain, result))
          << r.report;
      EXPECT_EQ(r.outcome, IntAt(result, L"ScanOutcome")) << r.report;
    }
    EXPECT_EQ((std::vector<std::string>{"-c", "-Q", "-r", "/Users/a"}), RecordedArgv(kNavx));

    // Output without any section: outcome 0 and an empty "Threats" value.
    RecordingTool(kNavx, "");
    typeProperty result;
    ASSERT_EQ(0, Call(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X, &plain, result));
    EXPECT_EQ(0, IntAt(result, L"ScanOutcome"));
    typeProperty threatsValue;
    ASSERT_EQ(0, result.getMapVal(std::wstring(L"Threats"), threatsValue));
    EXPECT_EQ(0, threatsValue.getType());

    typeProperty missing;
    EXPECT_EQ(-3, Call(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X, &missing, result));
    ::unlink(kNavx);
    EXPECT_EQ(-1, Call(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X, &plain, result));
  });
}

TEST(AntivirusSymantec, ThreatBlockReader) {
  std::wstring value;
  EXPECT_EQ(0, Helper_ReturnSubString(L"a\nFile: /x y\nb", L"File: ", value));
  EXPECT_EQ(L"/x y", value);
  EXPECT_EQ(0, Helper_ReturnSubString(L"File: /end", L"File: ", value));
  EXPECT_EQ(L"/end", value);
  EXPECT_EQ(-1, Helper_ReturnSubString(L"File: \nx", L"File: ", value));
  EXPECT_EQ(-1, Helper_ReturnSubString(L"Nothing", L"File: ", value));

  typeProperty threat;
  EXPECT_EQ(0, Helper_ReturnThreats(L"\n\nVirus Name: A\n\nRepair Result: Quarantined, Deleted\n",
                                    threat));
  EXPECT_EQ(L"A", TextAt(threat, L"ThreatName"));
  EXPECT_EQ(2, IntAt(threat, L"ActionTaken"));
  typeProperty none;
  EXPECT_EQ(0, Helper_ReturnThreats(L"nothing here", none));
  EXPECT_EQ(0, none.getType());
}

TEST(AntivirusSymantec, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    InstallNorton8();
    RecordingTool(kLsregister, "APPL/NAvX\nNorton v8.0.1\n");
    MakeApplication("/Applications/Norton AntiVirus.app", "com.symantec.nortonantivirus",
                    {{"CFBundleShortVersionString", "11.0"}, {"CFBundleVersion", "5"}});
    MakeApplication("/Applications/iAntivirus.app", "com.symantec.iAntivirus", {});
    const std::string text = WhatsNew("2011", "02/10/11", "02/12/11");
    testsupport::WriteFile("/Applications/iAntivirus.app/Contents/Engine/whatsnew.txt", text);
    testsupport::WriteFile(kEndpointWhatsNew, text);
    testsupport::WriteFile(kManifest, "xxxx20110323.003");
    testsupport::WriteFile(
        "/Library/Application Support/Symantec/AntiVirus/20110323.003/WHATSNEW.txt", text);
    testsupport::WriteFile(std::string(kNorton10Folder) + "whatsnew.txt",
                           "Symantec Security Response Definitions of March 14, 2005 **");
    RecordingTool(kNavx, "Scanning...\nFile: /Users/a/-rf\nVirus Name: V\n"
                         "Repair Result: Deleted\nScan results:\n1 regular files repaired.\n");

    typeProperty output;
    EXPECT_EQ(0, Invoke(kNorton8, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"8.0.1"}, Texts(output));
    EXPECT_EQ(0, Invoke(kNorton11, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"11.0.5"}, Texts(output));
    EXPECT_EQ(0, Invoke(kNorton10, kGetDataFileTime, output));
    EXPECT_EQ(L"2005/03/14 00:00:00", TimeText(output));
    for (int product : {kNorton12, kEndpoint12, kIAntivirus}) {
      EXPECT_EQ(0, Invoke(product, kGetDataFileTime, output)) << product;
      EXPECT_EQ(L"2011/02/12 00:00:00", TimeText(output)) << product;
    }
    EXPECT_EQ(0, Invoke(kNorton12, kGetDataFileDir, output));
    EXPECT_EQ(std::vector<std::wstring>{
                  L"/Library/Application Support/Symantec/AntiVirus/20110323.003/"},
              Texts(output));
    EXPECT_EQ(0, Invoke(kNorton12, kGetDataFileSignature, output));
    EXPECT_EQ(L"110323003", Text(output));

    typeProperty scan = ScanInput({Path(L"-rf")}, 0);
    EXPECT_EQ(0, Invoke(kEndpoint12, kScanFile, output, &scan));
    EXPECT_EQ((std::vector<std::string>{"-c", "-Q", "-r", "./-rf"}), RecordedArgv(kNavx));
    EXPECT_EQ(4, IntAt(output, L"ScanOutcome"));
    ASSERT_EQ(1u, Threats(output).size());
    EXPECT_EQ(L"/Users/a/-rf", TextAt(Threats(output)[0], L"ThreatLocation"));
    EXPECT_EQ(0, Invoke(kNorton8, kScanFile, output, &scan));
    EXPECT_EQ((std::vector<std::string>{"-c", "-r", "./-rf"}), RecordedArgv(kNavx));
  });
}

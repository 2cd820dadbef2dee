// Panda Antivirus: definitions date and version from the signatures number, the update state,
// the fixed answers and the command-line scan with its threat lines; directly and through the
// dispatcher (tables/Panda.xml).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Panda.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kProduct = 19000;

const char kVersions[] = "/Library/Preferences/Panda Security/current_versions.plist";
const char kScanner[] = "/Library/Panda Security/Antivirus/panda_av_scanner";
const char kWorkFolder[] = "/Users/tester/Documents";

void WriteSignatures(const std::string& value) {
  WritePlist(kVersions, "<array><dict><key>Signatures</key>" + value + "</dict></array>");
}

// Lays out a file to scan in the working folder, which the test enters.
void EnterWorkFolder() {
  testsupport::WriteFile(std::string(kWorkFolder) + "/e.com", "sample");
  ASSERT_EQ(0, ::chdir(kWorkFolder));
}

typeProperty MapValue(const typeProperty& map, const wchar_t* key) {
  typeProperty value;
  map.getMapVal(std::wstring(key), value);
  return value;
}

}  // namespace

// The date from characters 0-3, 4-5 and 6-7 of the number's text (a field past its end reads
// what exists, or 0), the version from all but the first and last two characters.
TEST(AntivirusPanda, DefinitionsFromSignaturesNumber) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    const struct {
      const char* signatures;
      const wchar_t* date;
      const wchar_t* version;
    } cases[] = {
        {"<integer>2012051401</integer>", L"2012/05/14 00:00:00", L"120514"},
        {"<integer>20120514</integer>", L"2012/05/14 00:00:00", L"1205"},
        {"<integer>2012051</integer>", L"2012/05/01 00:00:00", L"120"},
        {"<integer>20125</integer>", L"2012/05/00 00:00:00", L"1"},
        {"<integer>2012</integer>", L"2012/00/00 00:00:00", L""},
    };
    for (const auto& c : cases) {
      WriteSignatures(c.signatures);
      typeProperty output;
      ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileTime, output))
          << c.signatures;
      EXPECT_EQ(c.date, TimeText(output)) << c.signatures;
      ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileVersion, output))
          << c.signatures;
      EXPECT_EQ(c.version, Text(output)) << c.signatures;
    }

    // Lists the readers refuse, and no list at all.
    const char* const refused[] = {
        "<dict><key>Signatures</key><integer>2012051401</integer></dict>",
        "<array/>",
        "<array><string>2012051401</string></array>",
        "<array><dict><key>Signatures</key><string>2012051401</string></dict></array>",
        "<array><dict><key>Other</key><integer>2012051401</integer></dict></array>",
    };
    for (const char* root : refused) {
      WritePlist(kVersions, root);
      typeProperty untouched;
      EXPECT_EQ(-1, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileTime, untouched))
          << root;
      EXPECT_EQ(-1,
                CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileVersion, untouched))
          << root;
      EXPECT_EQ(0, untouched.getType());
    }
    ::unlink(kVersions);
    int32_t number = 7;
    EXPECT_EQ(-1, Helper_ReturnSignatures(number));
    EXPECT_EQ(7, number);
  });
}

// The folder is appended without clearing the output; the real-time check is not offered and
// leaves the output alone.
TEST(AntivirusPanda, FixedAnswers) {
  typeProperty output;
  output.addVecVal(std::wstring(L"earlier"));
  EXPECT_EQ(0, AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileDir(0, 0, 0, nullptr, nullptr,
                                                                       &output));
  EXPECT_EQ((std::vector<std::wstring>{L"earlier", L"/Library/Panda Security/Antivirus"}),
            Texts(output));
  typeProperty state(5);
  EXPECT_EQ(-2, AntivirusImpl_Panda_PandaAntivirus_1_X_CheckRTP(0, 0, 0, nullptr, nullptr, &state));
  EXPECT_EQ(5, Int(state));
}

TEST(AntivirusPanda, UpdateInProgress) {
  RunInSandbox([] {
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_IsUpdateInProgress, output));
    EXPECT_EQ(0, Int(output));
    FixtureProcess updater("/Library/Fixture Panda Updater/su_checker");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_IsUpdateInProgress, output));
    EXPECT_EQ(1, Int(output));
  });
}

// The scanner gets the mode option, the path and the working folder; the lines between
// "Scanning..." and "Scan finished." are threat lines.
TEST(AntivirusPanda, ScanReport) {
  RunInSandbox([] {
    EnterWorkFolder();
    RecordingTool(kScanner, "Scanning...\nFOUND:Eicar detected in file /tmp/e.com\nScan finished.");
    typeProperty input = ScanInput({Path("e.com")}, 0);
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &input));
    EXPECT_EQ((std::vector<std::string>{"-z", "e.com", kWorkFolder}), RecordedArgv(kScanner));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
    EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
    std::vector<typeProperty> threats = Threats(output);
    ASSERT_EQ(1u, threats.size());
    EXPECT_EQ(L"Eicar", TextAt(threats[0], L"ThreatName"));
    EXPECT_EQ(L"/tmp/e.com", TextAt(threats[0], L"ThreatLocation"));
    EXPECT_EQ(7, IntAt(threats[0], L"ThreatType"));
    EXPECT_EQ(0, IntAt(threats[0], L"ActionTaken"));

    // Only lines inside a "Scanning..." ... "Scan finished." stretch count, whatever they hold.
    RecordingTool(kScanner,
                  "FOUND:Before detected in file /a\n"
                  "Scanning...\n"
                  "FOUND:First detected in file /b\n"
                  "\n"
                  "Odd line\n"
                  "Scan finished.\n"
                  "FOUND:Between detected in file /c\n"
                  "Scanning... again\n"
                  "FOUND:Second detected in file /d\n");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &input));
    EXPECT_EQ((std::vector<std::wstring>{L"First", L"", L"Second"}), ThreatNames(output));
    threats = Threats(output);
    ASSERT_EQ(3u, threats.size());
    EXPECT_EQ(0, MapValue(threats[1], L"ThreatLocation").getType());
    EXPECT_EQ(0, MapValue(threats[1], L"ThreatName").getType());
    EXPECT_EQ(7, IntAt(threats[1], L"ThreatType"));
    EXPECT_EQ(L"/d", TextAt(threats[2], L"ThreatLocation"));

    // " repaired" anywhere makes the outcome 4 in detection mode too; names are cut at the
    // mode's word.
    RecordingTool(kScanner, "Scanning...\nFOUND:Worm.A repaired in file /e detected\nScan finished.");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &input));
    EXPECT_EQ(4, IntAt(output, L"ScanOutcome"));
    EXPECT_EQ((std::vector<std::wstring>{L"Worm.A repaired in file /e"}), ThreatNames(output));
    typeProperty repair = ScanInput({Path("e.com")}, 1);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &repair));
    EXPECT_EQ("-rz", RecordedArgv(kScanner).at(0));
    EXPECT_EQ(4, IntAt(output, L"ScanOutcome"));
    threats = Threats(output);
    ASSERT_EQ(1u, threats.size());
    EXPECT_EQ(L"Worm.A", TextAt(threats[0], L"ThreatName"));
    EXPECT_EQ(3, IntAt(threats[0], L"ActionTaken"));

    // A clean report: outcome 0 and "Threats" an empty value, not an empty list.
    RecordingTool(kScanner, "Scanning...\nScan finished.");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &input));
    EXPECT_EQ(0, IntAt(output, L"ScanOutcome"));
    typeProperty none;
    ASSERT_EQ(0, output.getMapVal(std::wstring(L"Threats"), none));
    EXPECT_EQ(0, none.getType());

    // Repair disabled in the product: -4 and nothing written.
    RecordingTool(kScanner, "Scanning...\nRepair is disabled\nScan finished.");
    typeProperty untouched;
    EXPECT_EQ(-4, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, untouched, &repair));
    EXPECT_EQ(0, untouched.getType());
    // Detection mode does not look for it.
    EXPECT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &input));
  });
}

// Refusals before anything runs, a path beginning with "~" or "-", and a missing scanner.
TEST(AntivirusPanda, ScanInputs) {
  RunInSandbox([] {
    EnterWorkFolder();
    testsupport::WriteFile(std::string(kWorkFolder) + "/~x", "");
    testsupport::WriteFile(std::string(kWorkFolder) + "/-x", "");
    const struct {
      typeProperty input;
      int rc;
    } refused[] = {
        {ScanInput({Path("e.com"), Path("e.com")}, 0), -2},
        {ScanInput({}, 0), -2},
        {ScanInput({Path("missing")}, 0), -6},
        {ScanInput({typeProperty(4)}, 0), -6},
        {ScanInput(Path("e.com"), 0), -3},
        {ScanInput({Path("e.com")}), -3},
    };
    typeProperty output;
    for (const auto& c : refused) {
      typeProperty input = c.input;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &input));
    }
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, nullptr));

    // Without the scanner the run fails: a scan that never ran is no clean scan.
    typeProperty tilde = ScanInput({Path("~x")}, 0);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &tilde));

    RecordingTool(kScanner, "Scanning...\nScan finished.");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &tilde));
    EXPECT_EQ((std::vector<std::string>{"-z", "./~x", kWorkFolder}), RecordedArgv(kScanner));
    typeProperty dash = ScanInput({Path("-x")}, 0);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan, output, &dash));
    EXPECT_EQ((std::vector<std::string>{"-z", "./-x", kWorkFolder}), RecordedArgv(kScanner));
  });
}

TEST(AntivirusPanda, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    WriteSignatures("<integer>2012051401</integer>");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kProduct, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/05/14 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kProduct, kGetDataFileVersion, output));
    EXPECT_EQ(L"120514", Text(output));
    EXPECT_EQ(0, Invoke(kProduct, kGetDataFileDir, output));
    EXPECT_EQ(std::vector<std::wstring>{L"/Library/Panda Security/Antivirus"}, Texts(output));
    EXPECT_EQ(-2, Invoke(kProduct, kIsRTPEnabled, output));
    EXPECT_EQ(0, Invoke(kProduct, kIsUpdateInProgress, output));
    EXPECT_EQ(0, Int(output));
    FixtureProcess updater("/Library/Fixture Panda Updater/su_checker");
    EXPECT_EQ(0, Invoke(kProduct, kIsUpdateInProgress, output));
    EXPECT_EQ(1, Int(output));

    EnterWorkFolder();
    RecordingTool(kScanner, "Scanning...\nFOUND:Eicar detected in file /tmp/e.com\nScan finished.");
    typeProperty scan = ScanInput({Path("e.com")}, 0);
    EXPECT_EQ(0, Invoke(kProduct, kScanFile, output, &scan));
    EXPECT_EQ(std::vector<std::wstring>{L"Eicar"}, ThreatNames(output));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
  });
}

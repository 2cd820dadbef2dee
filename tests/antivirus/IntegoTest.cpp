// VirusBarrier: protection state from preferences and processes, definitions date and version
// from the data file, receipts and the antiviral library's info string, and the command-line
// scan; directly and through the dispatcher (products of tables/Intego.xml).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "AntivirusFixture.h"
#include "Intego.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kX6 = 9000;
const int kV107 = 9001;
const int kX4 = 9002;
const int kV10 = 9003;
const int kSixCharacterPrefix = 9004;
const int kEightCharacterPrefix = 9005;

const char kConfiguration[] = "/Library/Preferences/Intego/VirusBarrier/Configuration.plist";
const char kScannerSecurity[] = "/Library/Preferences/Intego/VirusBarrier/ScannerSecurity.plist";
const char kRealTimeScanner[] = "/Library/Preferences/Intego/VirusBarrier/RealTimeScanner.plist";
const char kLibraryInfo[] =
    "/Library/Intego/virusbarrierd.bundle/Contents/Resources/AntiviralLib.bundle/Contents/"
    "Info.plist";
const char kScanner[] = "/Library/Intego/virusbarrier.bundle/Contents/MacOS/virusbarriers";
const char kBackgroundScanner[] = "/Library/Intego/virusbarrierd.bundle/Contents/MacOS/virusbarrierb";
// The table parameters' data files: method 3 rows name the first, the decoy rows the second.
const char kDataFile[] = "/Library/Fixture Intego/Definitions/virus.dat";
const char kDecoyFile[] = "/Library/Fixture Intego/Definitions/decoy.dat";
const char kReceipts[] = "/Library/Receipts";

// 2012-03-10 12:00:00 UTC and 2012-04-01 00:00:00 UTC.
const time_t kMarchTenth = 1331380800;
const time_t kAprilFirst = 1333238400;

// Two configurations of which the second (index 1) is active.
void LayOutConfiguration(int activeIndex) {
  WritePlist(kConfiguration,
             "<dict><key>EventList</key><dict>"
             "<key>Active Configuration</key><integer>" + std::to_string(activeIndex) +
                 "</integer>"
                 "<key>List</key><array>"
                 "<dict><key>UUID</key><string>11111111-AAAA</string></dict>"
                 "<dict><key>UUID</key><string>22222222-BBBB</string></dict>"
                 "</array></dict></dict>");
}

void LayOutScannerSecurity(int activeStatus) {
  WritePlist(kScannerSecurity,
             "<dict><key>Configurations</key><dict>"
             "<key>11111111-AAAA</key><dict><key>RT-STATUS</key><integer>2</integer></dict>"
             "<key>22222222-BBBB</key><dict><key>RT-STATUS</key><integer>" +
                 std::to_string(activeStatus) + "</integer></dict>"
                 "</dict></dict>");
}

// The definitions data file, modified at `seconds`, and the receipts folder.
void LayOutDataFile(time_t seconds) {
  testsupport::WriteFile(kDataFile, "definitions");
  SetModificationTime(kDataFile, seconds);
  testsupport::MakeDirs(kReceipts);
}

// Receipts of 2012-03-01 and 2012-03-15, listed in that order.
void LayOutTwoReceipts() {
  const std::string early = std::string(kReceipts) + "/VBDefs-20120301.pkg";
  const std::string late = std::string(kReceipts) + "/VBDefs-20120315.pkg";
  for (const std::string& first : {early, late}) {
    ::unlink(early.c_str());
    ::unlink(late.c_str());
    testsupport::WriteFile(first, "");
    testsupport::WriteFile(first == early ? late : early, "");
    const std::vector<std::string> order = testsupport::ListingOrder(kReceipts);
    if (order.size() == 2 && order[1] == "VBDefs-20120315.pkg") return;
  }
  FAIL() << "the receipts cannot be listed in the wanted order";
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

// The protection state counts only while the background scanner runs; the active configuration
// is picked by index from the configuration list.
TEST(AntivirusIntego, X6ProtectionState) {
  RunInSandbox([] {
    typeProperty output;
    LayOutConfiguration(1);
    LayOutScannerSecurity(1);
    EXPECT_EQ(0, CallBare(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP, output));
    EXPECT_EQ(0, Int(output));

    FixtureProcess scanner(kBackgroundScanner);
    std::wstring uuid;
    EXPECT_EQ(0, AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid));
    EXPECT_EQ(L"\\s22222222-BBBB", uuid);
    for (const auto& c : {std::make_pair(1, 1), std::make_pair(0, 1), std::make_pair(2, 0)}) {
      LayOutScannerSecurity(c.first);
      ASSERT_EQ(0, CallBare(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP, output)) << c.first;
      EXPECT_EQ(c.second, Int(output)) << c.first;
    }

    // Indexes outside the list, and a configuration missing from the scanner's list.
    for (int index : {2, 5, -1}) {
      LayOutConfiguration(index);
      typeProperty untouched;
      EXPECT_EQ(-1, AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid)) << index;
      EXPECT_EQ(-1, CallBare(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP, untouched)) << index;
      EXPECT_EQ(0, untouched.getType());
    }
    LayOutConfiguration(1);
    WritePlist(kScannerSecurity, "<dict><key>Configurations</key><dict>"
                                 "<key>11111111-AAAA</key><dict><key>RT-STATUS</key>"
                                 "<integer>1</integer></dict></dict></dict>");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP, output));
    ::unlink(kScannerSecurity);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP, output));
    WritePlist(kConfiguration, "<dict><key>EventList</key><dict><key>Active Configuration</key>"
                               "<string>1</string><key>List</key><array/></dict></dict>");
    EXPECT_EQ(-1, AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid));
    ::unlink(kConfiguration);
    EXPECT_EQ(-1, AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid));
  });
}

// The text after the key, up to the next "Version", is searched for "true" or "1".
TEST(AntivirusIntego, V107ProtectionStateFromText) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-6, CallBare(AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP, output));
    const struct {
      const char* dict;
      int rc;
      int state;
    } cases[] = {
        {"<key>RealTimeScannerEnabled</key><true/><key>Version</key><integer>3</integer>", 0, 1},
        {"<key>RealTimeScannerEnabled</key><false/><key>Version</key><integer>1</integer>", 0, 0},
        {"<key>RealTimeScannerEnabled</key><integer>1</integer><key>Version</key><string>x"
         "</string>", 0, 1},
        {"<key>RealTimeScannerEnabled</key><integer>0</integer><key>Version</key>", 0, 0},
        // "Version" before the key: the value runs to the end of the text.
        {"<key>Version</key><integer>2</integer><key>RealTimeScannerEnabled</key><false/>"
         "<key>Other</key><true/>", 0, 1},
        {"<key>RealTimeScannerEnabledVersion</key><true/>", -1, 0},
        {"<key>Other</key><true/><key>Version</key>", -1, 0},
    };
    for (const auto& c : cases) {
      WritePlist(kRealTimeScanner, std::string("<dict>") + c.dict + "</dict>");
      typeProperty result;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP, result))
          << c.dict;
      if (c.rc == 0) {
        EXPECT_EQ(c.state, Int(result)) << c.dict;
      }
    }
  });
}

// The later of the data file's time and the last matching receipt's date, with the table
// parameters of the method the function is called with.
TEST(AntivirusIntego, X4DefinitionsDateFromDataFileAndReceipts) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                             kGetDataFileTime, nullptr, output));
    testsupport::WriteFile(kDataFile, "definitions");
    SetModificationTime(kDataFile, kMarchTenth);
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                             kGetDataFileTime, nullptr, output));  // no receipts folder
    // No table row for this method of the product.
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                             kIsRTPEnabled, nullptr, output));

    LayOutDataFile(kMarchTenth);
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                            kGetDataFileTime, nullptr, output));
    EXPECT_EQ(L"2012/03/10 12:00:00", TimeText(output));

    LayOutTwoReceipts();
    testsupport::WriteFile(std::string(kReceipts) + "/OtherPackage-20991231.pkg", "");
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                            kGetDataFileTime, nullptr, output));
    EXPECT_EQ(L"2012/03/15 00:00:00", TimeText(output));
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion, kX4,
                            kGetDataFileVersion, nullptr, output));
    EXPECT_EQ(L"03/15/2012", Text(output));

    // Prefixes of six and eight characters never match a receipt.
    for (int product : {kSixCharacterPrefix, kEightCharacterPrefix}) {
      ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, product,
                              kGetDataFileTime, nullptr, output));
      EXPECT_EQ(L"2012/03/10 12:00:00", TimeText(output)) << product;
    }

    // A data file newer than the receipts wins.
    SetModificationTime(kDataFile, kAprilFirst);
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                            kGetDataFileTime, nullptr, output));
    EXPECT_EQ(L"2012/04/01 00:00:00", TimeText(output));
    EXPECT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion, kX4,
                            kGetDataFileVersion, nullptr, output));
    EXPECT_EQ(L"04/01/2012", Text(output));
  });
}

// A receipt whose name is too short to hold a date after the prefix fails the call.
TEST(AntivirusIntego, X4ReceiptWithoutFullDate) {
  RunWithAntivirusFramework([] {
    LayOutDataFile(kMarchTenth);
    testsupport::WriteFile(std::string(kReceipts) + "/VBDefs-2012", "");
    typeProperty output;
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime, kX4,
                             kGetDataFileTime, nullptr, output));
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion, kX4,
                             kGetDataFileVersion, nullptr, output));
    EXPECT_EQ(0, output.getType());
  });
}

// The info string's date, or else the X4 functions with the table parameters of method 3 (the
// product's other rows name a decoy data file).
TEST(AntivirusIntego, V10DefinitionsFromInfoStringOrX4) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion, kV10,
                             kGetDataFileVersion, nullptr, output));

    MakeApplication("/Library/Intego/virusbarrierd.bundle/Contents/Resources/AntiviralLib.bundle",
                    "com.fixture.antiviral",
                    {{"CFBundleGetInfoString", "Antiviral library 10.7.2 (20120315) fixture"}});
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion, kV10,
                            kGetDataFileVersion, nullptr, output));
    EXPECT_EQ(L"03/15/12", Text(output));
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime, kV10,
                            kGetDataFileTime, nullptr, output));
    EXPECT_EQ(L"2012/03/15 00:00:00", TimeText(output));

    // Fewer than eight characters after the parenthesis.
    MakeApplication("/Library/Intego/virusbarrierd.bundle/Contents/Resources/AntiviralLib.bundle",
                    "com.fixture.antiviral", {{"CFBundleGetInfoString", "Library (2012)"}});
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion, kV10,
                             kGetDataFileVersion, nullptr, output));
    EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime, kV10,
                             kGetDataFileTime, nullptr, output));

    // Without parentheses: the X4 path, which fails while there is no data file.
    for (const char* info : {"Antiviral library 10.7.2", "Library (20120315 unclosed"}) {
      MakeApplication(
          "/Library/Intego/virusbarrierd.bundle/Contents/Resources/AntiviralLib.bundle",
          "com.fixture.antiviral", {{"CFBundleGetInfoString", info}});
      typeProperty untouched;
      EXPECT_EQ(-1, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime, kV10,
                               kGetDataFileTime, nullptr, untouched)) << info;
      EXPECT_EQ(0, untouched.getType());
    }
    LayOutDataFile(kMarchTenth);
    LayOutTwoReceipts();
    testsupport::WriteFile(kDecoyFile, "decoy");
    SetModificationTime(kDecoyFile, kAprilFirst);
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime, kV10,
                            kGetDataFileTime, nullptr, output));
    EXPECT_EQ(L"2012/03/15 00:00:00", TimeText(output));
    ASSERT_EQ(0, CallDirect(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion, kV10,
                            kGetDataFileVersion, nullptr, output));
    EXPECT_EQ(L"03/15/2012", Text(output));
  });
}

// The scanner gets the option, the path and the working folder; the lines between "Scanning..."
// and "Scan finished." become records.
TEST(AntivirusIntego, X6ScanReport) {
  RunInSandbox([] {
    testsupport::MakeDirs("/Users/tester/Documents");
    testsupport::WriteFile("/Users/tester/Documents/-rf", "");
    ASSERT_EQ(0, ::chdir("/Users/tester/Documents"));
    RecordingTool(kScanner,
                  "VirusBarrier scanner\n"
                  "Scanning...\n"
                  "01:02 Fixture.Trojan.A detected in file /Users/tester/Documents/sample.bin\n"
                  "01:03 Suspicious item\n"
                  "\n"
                  "short\n"
                  "Scan finished.\n"
                  "02:00 Other detected in file /Users/tester/x");
    typeProperty input = ScanInput({Path("-rf")}, 0);
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &input));
    EXPECT_EQ((std::vector<std::string>{"-azt", "./-rf", "/Users/tester/Documents"}),
              RecordedArgv(kScanner));
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
    EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
    EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
    const std::vector<typeProperty> records = Threats(output);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(L"Fixture.Trojan.A", TextAt(records[0], L"ThreatName"));
    EXPECT_EQ(L"/Users/tester/Documents/sample.bin", TextAt(records[0], L"ThreatLocation"));
    EXPECT_EQ(7, IntAt(records[0], L"ThreatType"));
    EXPECT_EQ(0, IntAt(records[0], L"ActionTaken"));
    typeProperty missing;
    EXPECT_NE(0, records[1].getMapVal(std::wstring(L"ThreatName"), missing));
    EXPECT_NE(0, records[1].getMapVal(std::wstring(L"ThreatLocation"), missing));
    EXPECT_EQ(7, IntAt(records[1], L"ThreatType"));
    EXPECT_EQ(7, IntAt(records[2], L"ThreatType"));  // "short": nothing left after the cut

    // Repair asked: "-aztr"; refused by the product: -4.
    const std::string absolute = "/Users/tester/Documents/-rf";
    typeProperty repair = ScanInput({Path(absolute.c_str())}, 1);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &repair));
    EXPECT_EQ((std::vector<std::string>{"-aztr", absolute, "/Users/tester/Documents"}),
              RecordedArgv(kScanner));
    RecordingTool(kScanner, "Scanning...\nRepair is disabled\nScan finished.");
    EXPECT_EQ(-4, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &repair));
    // Without repair the same report is read; no threat line leaves "Threats" empty.
    RecordingTool(kScanner, "Scanning...\nScan finished.\n");
    typeProperty plain = ScanInput({Path(absolute.c_str())}, 2);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &plain));
    EXPECT_EQ("-azt", RecordedArgv(kScanner).at(0));
    typeProperty threats;
    ASSERT_EQ(0, output.getMapVal(std::wstring(L"Threats"), threats));
    EXPECT_EQ(0, threats.getType());

    // A path beginning with "~" is tested and scanned as the file of that name here.
    testsupport::WriteFile("/Users/tester/Documents/~x", "");
    typeProperty tilde = ScanInput({Path("~x")}, 0);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &tilde));
    EXPECT_EQ((std::vector<std::string>{"-azt", "./~x", "/Users/tester/Documents"}),
              RecordedArgv(kScanner));
  });
}

TEST(AntivirusIntego, X6ScanInputs) {
  RunInSandbox([] {
    testsupport::WriteFile("/Users/tester/a", "");
    typeProperty output;
    const struct {
      typeProperty input;
      int rc;
    } cases[] = {
        {ScanInput({Path("/Users/tester/a"), Path("/Users/tester/a")}, 0), -2},
        {ScanInput({}, 0), -2},
        {ScanInput({Path("/Users/tester/missing")}, 0), -6},
        {ScanInput({typeProperty(4)}, 0), -6},
        {typeProperty(), -3},
    };
    for (const auto& c : cases) {
      typeProperty input = c.input;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &input));
    }
    typeProperty noClean;
    noClean.addMapVal(std::wstring(L"ScanPaths"), testsupport::List({Path("/Users/tester/a")}));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &noClean));
    typeProperty pathsAsText = ScanInput({}, 0);
    pathsAsText.addMapVal(std::wstring(L"ScanPaths"), std::wstring(L"/Users/tester/a"));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &pathsAsText));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, nullptr));
    // Nothing ran so far; without the scanner the run fails.
    EXPECT_TRUE(RecordedArgv(kScanner).empty());
    typeProperty good = ScanInput({Path("/Users/tester/a")}, 0);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &good));
  });
}

TEST(AntivirusIntego, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    LayOutConfiguration(1);
    LayOutScannerSecurity(2);
    FixtureProcess scanner(kBackgroundScanner);
    typeProperty output;
    EXPECT_EQ(0, Invoke(kX6, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    LayOutScannerSecurity(1);
    EXPECT_EQ(0, Invoke(kX6, kIsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));

    WritePlist(kRealTimeScanner,
               "<dict><key>RealTimeScannerEnabled</key><true/><key>Version</key></dict>");
    EXPECT_EQ(0, Invoke(kV107, kIsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));

    LayOutDataFile(kMarchTenth);
    LayOutTwoReceipts();
    EXPECT_EQ(0, Invoke(kX4, kGetDataFileVersion, output));
    EXPECT_EQ(L"03/15/2012", Text(output));
    EXPECT_EQ(0, Invoke(kX4, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/03/15 00:00:00", TimeText(output));

    // Without the library's Info.plist: -1. With an info string that holds no date, VirusBarrier
    // 10 falls back to X4 with the parameters of method 3, not the decoy of its own rows.
    testsupport::WriteFile(kDecoyFile, "decoy");
    SetModificationTime(kDecoyFile, kAprilFirst);
    EXPECT_EQ(-1, Invoke(kV10, kGetDataFileVersion, output));
    MakeApplication("/Library/Intego/virusbarrierd.bundle/Contents/Resources/AntiviralLib.bundle",
                    "com.fixture.antiviral", {{"CFBundleGetInfoString", "Library 10.7"}});
    EXPECT_EQ(0, Invoke(kV10, kGetDataFileVersion, output));
    EXPECT_EQ(L"03/15/2012", Text(output));
    EXPECT_EQ(0, Invoke(kV10, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/03/15 00:00:00", TimeText(output));

    RecordingTool(kScanner, "Scanning...\n12:00 Bad.A detected in file /Users/a/b\nScan finished.");
    testsupport::WriteFile("/Users/a/b", "");
    typeProperty scan = ScanInput({Path("/Users/a/b")}, 0);
    EXPECT_EQ(0, Invoke(kX6, kScanFile, output, &scan));
    ASSERT_EQ(1u, Threats(output).size());
    EXPECT_EQ(L"Bad.A", TextAt(Threats(output)[0], L"ThreatName"));
    EXPECT_EQ(Wide("/Users/a/b"), TextAt(Threats(output)[0], L"ThreatLocation"));
  });
}

// Sophos Anti-Virus: the command-line scanner's version text and scan, the IDE folder, the real-
// time process and property lists; directly and through the dispatcher (tables/Sophos.xml).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "AntivirusFixture.h"
#include "Sandbox.h"
#include "Sophos.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kSophos4 = 10000;
const int kSophos7 = 10001;

const char kScanner[] = "/usr/bin/sweep";
const char kIdeFolder[] = "/Library/Application Support/Sophos Anti-Virus/IDE";
const char kPreferences[] = "/Library/Preferences/com.sophos.sav.plist";
const char kUpdater[] = "/Library/Sophos Anti-Virus/sau.plist";
const char kRealTimeProcess[] = "/Library/Sophos Anti-Virus/SophosAntiVirus";

// A version text of a version 7 scanner with two data files.
const char kVersionText[] =
    "Sophos Anti-Virus\n"
    "Fixture version text\n"
    "\n"
    "Product version           : 7.3.1\n"
    "Engine version            : 2.48.0\n"
    "Virus data version        : 4.63\n"
    "User interface version    : 2.03.048\n"
    "Platform                  : fixture\n"
    "Released                  : 1 Jan 2011, 00:00:00\n"
    "Total viruses (with IDEs) : 1734565\n"
    "Data file type            : IDE\n"
    "Data file date            : 12 Feb 2011, 08:30:00\n"
    "Data file type            : VDL\n"
    "Data file date            : 14 Mar 2011, 10:15:00";

}  // namespace

TEST(AntivirusSophos, FieldsOfTheVersionText) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetEngineVersion, output));  // no scanner

    RecordingTool(kScanner, kVersionText);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos4_GetEngineVersion, output));
    EXPECT_EQ(L"2.48.0", Text(output));
    EXPECT_EQ(std::vector<std::string>{"-v"}, RecordedArgv(kScanner));
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos4_GetDataFileVersion, output));
    EXPECT_EQ(L"4.63", Text(output));
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_GetDataFileSignature, output));
    EXPECT_EQ(L"1734565", Text(output));
    // The date of the last data file, not the release date.
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_GetDataFileTime, output));
    EXPECT_EQ(L"2011/03/14 10:15:00", TimeText(output));

    // Without data-file sections the release date counts; fields missing or empty fail.
    RecordingTool(kScanner,
                  "Engine version : \n"
                  "Released       : 14 Mar 2011, 10:15:00");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_GetDataFileTime, output));
    EXPECT_EQ(L"2011/03/14 10:15:00", TimeText(output));
    typeProperty untouched;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetEngineVersion, untouched));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetDataFileVersion, untouched));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos7_GetDataFileSignature, untouched));
    EXPECT_EQ(0, untouched.getType());

    for (const char* text : {"Released : sometime in March", "Data file type : IDE\n",
                             "Released : 14 Mar 2011, 10:15:00\nData file type : IDE"}) {
      RecordingTool(kScanner, text);
      EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos7_GetDataFileTime, untouched)) << text;
    }
    testsupport::FakeCommand(kScanner, "exit 0");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos7_GetDataFileTime, untouched));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetEngineVersion, untouched));
    EXPECT_EQ(0, untouched.getType());
  });
}

// The scanner is looked for in the system's command folders only, never in the caller's PATH.
TEST(AntivirusSophos, ScannerFromTheSystemFoldersOnly) {
  RunInSandbox([] {
    RecordingTool("/opt/fixture-path/sweep", kVersionText);
    const std::string path = std::string("/opt/fixture-path:") + ::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetEngineVersion, output));
    EXPECT_TRUE(RecordedArgv("/opt/fixture-path/sweep").empty());
    RecordingTool("/usr/local/bin/sweep", kVersionText);
    EXPECT_EQ(0, CallBare(AntivirusImpl_Sophos4_GetEngineVersion, output));
    EXPECT_EQ(std::vector<std::string>{"-v"}, RecordedArgv("/usr/local/bin/sweep"));
  });
}

TEST(AntivirusSophos, Version4DefinitionsDateFromIdeFolder) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetDataFileTime, output));
    testsupport::WriteFile(std::string(kIdeFolder) + "/ab", "");
    testsupport::WriteFile(std::string(kIdeFolder) + "/a.txt", "");
    testsupport::WriteFile(std::string(kIdeFolder) + "/b.IDE", "");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_GetDataFileTime, output));
    testsupport::WriteFile(std::string(kIdeFolder) + "/b.ide", "");
    SetModificationTime(std::string(kIdeFolder) + "/b.ide", 1300097700);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos4_GetDataFileTime, output));
    EXPECT_EQ(L"2011/03/14 10:15:00", TimeText(output));
  });
}

TEST(AntivirusSophos, Version4Scan) {
  RunInSandbox([] {
    testsupport::WriteFile("/Users/tester/a", "");
    testsupport::WriteFile("/Users/tester/-x", "");
    // A path beginning with "~" is the file of that name here, not a home folder.
    testsupport::WriteFile("/Users/tester/~/a", "");
    ASSERT_EQ(0, ::chdir("/Users/tester"));
    RecordingTool(kScanner, "Scanner\n\nNo viruses were discovered.\nEnd of Scan.");
    typeProperty output;
    typeProperty input = ScanInput({Path("/Users/tester/a"), Path("-x"), Path("~/a")}, 0);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos4_FileScan, output, &input));
    EXPECT_EQ((std::vector<std::string>{"-archive", "/Users/tester/a", "./-x", "./~/a"}),
              RecordedArgv(kScanner));
    EXPECT_EQ(0, IntAt(output, L"ScanOutcome"));
    EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
    EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
    typeProperty threats;
    EXPECT_NE(0, output.getMapVal(std::wstring(L"Threats"), threats));

    // Anything else is an outcome with threats; "ScanAndClean" 2 scans like 0.
    RecordingTool(kScanner, ">>> Virus 'Fixture.Worm.B' found in file /Users/tester/a\n"
                            "1 virus was discovered.");
    typeProperty two = ScanInput({Path("/Users/tester/a")}, 2);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos4_FileScan, output, &two));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));

    // Refused before anything runs.
    ::unlink(ArgvFile(kScanner).c_str());
    typeProperty clean = ScanInput({Path("/Users/tester/a")}, 1);
    typeProperty missing = ScanInput({Path("/Users/tester/a"), Path("/Users/tester/gone")}, 0);
    typeProperty notText = ScanInput({typeProperty(3)}, 0);
    typeProperty noClean;
    noClean.addMapVal(std::wstring(L"ScanPaths"), testsupport::List({Path("/Users/tester/a")}));
    typeProperty pathsAsText = ScanInput({}, 0);
    pathsAsText.addMapVal(std::wstring(L"ScanPaths"), std::wstring(L"/Users/tester/a"));
    typeProperty untouched;
    EXPECT_EQ(-2, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, &clean));
    EXPECT_EQ(-13, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, &missing));
    EXPECT_EQ(-13, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, &notText));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, &noClean));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, &pathsAsText));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, nullptr));
    EXPECT_EQ(0, untouched.getType());
    EXPECT_TRUE(RecordedArgv(kScanner).empty());

    ::unlink(kScanner);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos4_FileScan, untouched, &input));
  });
}

// Protection counts only while the real-time process runs; then the preference decides, and a
// missing preference file means on.
TEST(AntivirusSophos, Version7ProtectionState) {
  RunInSandbox([] {
    WritePlist(kPreferences, "<dict><key>AutoLaunch</key><true/></dict>");
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_CheckRTP, output));
    EXPECT_EQ(0, Int(output));

    FixtureProcess process(kRealTimeProcess);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_CheckRTP, output));
    EXPECT_EQ(1, Int(output));
    const struct {
      const char* dict;
      int rc;
      int state;
    } cases[] = {{"<key>AutoLaunch</key><false/>", 0, 0},
                 {"<key>AutoLaunch</key><string>yes</string>", 0, 0},
                 {"<key>AutoLaunch</key><integer>1</integer>", -1, 0},
                 {"<key>Other</key><true/>", -1, 0}};
    for (const auto& c : cases) {
      WritePlist(kPreferences, std::string("<dict>") + c.dict + "</dict>");
      typeProperty result;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_Sophos7_CheckRTP, result)) << c.dict;
      if (c.rc == 0) {
        EXPECT_EQ(c.state, Int(result)) << c.dict;
      }
    }
    testsupport::WriteFile(kPreferences, "not a property list");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos7_CheckRTP, output));
    ::unlink(kPreferences);
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_CheckRTP, output));
    EXPECT_EQ(1, Int(output));
  });
}

TEST(AntivirusSophos, Version7UpdateAddress) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-6, CallBare(AntivirusImpl_Sophos7_GetUpdateURL, output));
    WritePlist(kUpdater, "<dict><key>Other</key><string>x</string></dict>");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Sophos7_GetUpdateURL, output));
    WritePlist(kUpdater, "<dict><key>URL</key><string>http://updates.example.test/sav</string>"
                         "</dict>");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Sophos7_GetUpdateURL, output));
    EXPECT_EQ(std::vector<std::wstring>{L"http://updates.example.test/sav"}, Texts(output));
  });
}

TEST(AntivirusSophos, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    RecordingTool(kScanner, kVersionText);
    typeProperty output;
    EXPECT_EQ(0, Invoke(kSophos4, kGetEngineVersion, output));
    EXPECT_EQ(L"2.48.0", Text(output));
    EXPECT_EQ(0, Invoke(kSophos4, kGetDataFileVersion, output));
    EXPECT_EQ(L"4.63", Text(output));
    EXPECT_EQ(0, Invoke(kSophos7, kGetDataFileSignature, output));
    EXPECT_EQ(L"1734565", Text(output));
    EXPECT_EQ(0, Invoke(kSophos7, kGetDataFileTime, output));
    EXPECT_EQ(L"2011/03/14 10:15:00", TimeText(output));

    testsupport::WriteFile(std::string(kIdeFolder) + "/x.ide", "");
    SetModificationTime(std::string(kIdeFolder) + "/x.ide", 1300097700);
    EXPECT_EQ(0, Invoke(kSophos4, kGetDataFileTime, output));
    EXPECT_EQ(L"2011/03/14 10:15:00", TimeText(output));

    testsupport::WriteFile("/Users/tester/a", "");
    typeProperty scan = ScanInput({Path("/Users/tester/a")}, 0);
    EXPECT_EQ(0, Invoke(kSophos4, kScanFile, output, &scan));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    typeProperty gone = ScanInput({Path("/Users/tester/gone")}, 0);
    EXPECT_EQ(-13, Invoke(kSophos4, kScanFile, output, &gone));

    FixtureProcess process(kRealTimeProcess);
    WritePlist(kPreferences, "<dict><key>AutoLaunch</key><false/></dict>");
    EXPECT_EQ(0, Invoke(kSophos7, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));

    WritePlist(kUpdater, "<dict><key>URL</key><string>http://updates.example.test/sav</string>"
                         "</dict>");
    EXPECT_EQ(0, Invoke(kSophos7, kGetUpdateURLs, output));
    EXPECT_EQ(std::vector<std::wstring>{L"http://updates.example.test/sav"}, Texts(output));
  });
}

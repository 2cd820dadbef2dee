// McAfee: product versions, the scanners' version texts and definitions date, the Virex 7.5
// scan through a fake uvscan, and the Internet Security preference list; directly and through
// the dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "McAfee.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::List;
using testsupport::RunInSandbox;

namespace {

const int kVirex75 = 13000;
const int kVirex85 = 13001;
const int kVirex72 = 13002;
const int kInternetSecurity = 13003;

const char kUvscan[] = "/usr/local/vscanx/uvscan";
const char kVscanx[] = "/usr/local/vscanx/vscanx";
const char kMacScanner[] = "/Library/Frameworks/MacScanner.framework/Versions/A/MacScanner";
const char kPreferences[] = "/Library/Preferences/com.mcafee.internetsecurity.plist";

// A "--version" text as the scanners print it.
const char kVersionText[] =
    "Virus Scan for Mac OS X v5.10.0\n"
    "Copyright (C) 1995-2005 Networks Associates Technology Inc.\n"
    "Scan engine v5.1.00 for Mac OS X.\n"
    "Virus data file v4512 created Jul 23 2005\n"
    "Scanning for 161000 viruses, trojans and variants.\n";

// The value of a function called with the product's ids for the method; `rc` its result.
typeProperty Value(ImplementationFunction function, int productId, int methodId, int& rc,
                   typeProperty* input = nullptr) {
  typeProperty output;
  rc = CallDirect(function, productId, methodId, input, output);
  return output;
}

void WritePreferences(const std::string& dictBody) {
  WritePlist(kPreferences, "<dict>\n" + dictBody + "</dict>");
}

}  // namespace

TEST(AntivirusMcAfee, Virex75And85VersionsFromTheBundle) {
  RunWithAntivirusFramework([] {
    int rc = 0;
    Value(AntivirusImpl_McAfee_Virex75_GetProductVersion, kVirex75, kGetProductVersion, rc);
    EXPECT_EQ(-1, rc);
    const struct {
      const char* bundleVersion;
      const wchar_t* virex75;
      const wchar_t* virex85;
    } cases[] = {{"7.5.1 (392)", L"7.5.1", L"7.5.1"},
                 {"8.5.0 (build 300)", L"8.5.0", L"8.5.0.300"},
                 {"8.5.0", L"8.5.0", L"8.5.0"},
                 {"8.5.1 build 12", L"8.5.1", L"8.5.1.12"}};
    for (const auto& c : cases) {
      MakeApplication("/Applications/Virex.app", "com.mcafee.virex",
                      {{"CFBundleShortVersionString", c.bundleVersion}});
      MakeApplication("/Applications/Virex 8.5.app", "com.mcafee.virex85",
                      {{"CFBundleShortVersionString", c.bundleVersion}});
      EXPECT_EQ(std::vector<std::wstring>{c.virex75},
                Texts(Value(AntivirusImpl_McAfee_Virex75_GetProductVersion, kVirex75,
                            kGetProductVersion, rc)))
          << c.bundleVersion;
      EXPECT_EQ(0, rc);
      EXPECT_EQ(std::vector<std::wstring>{c.virex85},
                Texts(Value(AntivirusImpl_McAfee_Virex85_GetProductVersion, kVirex85,
                            kGetProductVersion, rc)))
          << c.bundleVersion;
      EXPECT_EQ(0, rc);
    }
  });
}

TEST(AntivirusMcAfee, Virex72VersionAndBuildFromTheInfoString) {
  RunInSandbox([] {
    int rc = 0;
    const auto install = [](const std::string& info) {
      MakeApplication("/Applications/Virex.app", "com.nai.virex72",
                      {{"CFBundleGetInfoString", info}});
    };
    install("Virex 7.2 Version 7.2.0.345 (c) 2003");
    Value(AntivirusImpl_McAfee_Virex72_GetProductVersion, kVirex72, kGetProductVersion, rc);
    EXPECT_EQ(-1, rc);  // neither scanner nor framework
    testsupport::WriteFile(kVscanx, "scanner", 0755);
    Value(AntivirusImpl_McAfee_Virex72_GetProductVersion, kVirex72, kGetProductVersion, rc);
    EXPECT_EQ(-1, rc);  // no framework
    testsupport::WriteFile(kMacScanner, "framework");

    const struct {
      const char* info;
      int rc;
      const wchar_t* version;
    } cases[] = {{"Virex 7.2 Version 7.2.0.345 (c) 2003", 0, L"7.2.345"},
                 {"McAfee Virex 7.2.1 for Mac, Version 7.2.1.0 (c)", 0, L"7.2.1"},
                 {"Virex 7.2 Version 7.2.0.17", 0, L"7.2.17"},
                 // A number without a dot has no build; a dot before it does not count.
                 {"Virex 7.2 Version 72 (c)", 0, L"7.2"},
                 {"Virex 7.2", -1, L""},
                 {"Version 7.2.0.345 of the scanner", -1, L""}};
    for (const auto& c : cases) {
      install(c.info);
      const typeProperty output = Value(AntivirusImpl_McAfee_Virex72_GetProductVersion, kVirex72,
                                        kGetProductVersion, rc);
      EXPECT_EQ(c.rc, rc) << c.info;
      if (c.rc == 0)
        EXPECT_EQ(std::vector<std::wstring>{c.version}, Texts(output)) << c.info;
      else
        EXPECT_EQ(0, output.getType()) << c.info;
    }
  });
}

TEST(AntivirusMcAfee, ScannerVersionTexts) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    int rc = 0;
    // uvscan's presence is not tested first, but a scanner that cannot run fails all the same.
    const ImplementationFunction all[] = {
        AntivirusImpl_McAfee_Virex72_GetEngineVersion, AntivirusImpl_McAfee_Virex72_GetDataFileVersion,
        AntivirusImpl_McAfee_Virex75_GetEngineVersion, AntivirusImpl_McAfee_Virex75_GetDataFileVersion,
        AntivirusImpl_McAfee_Virex75_GetDataFileTime};
    for (ImplementationFunction function : all) {
      Value(function, 0, 0, rc);
      EXPECT_EQ(-1, rc);
    }

    RecordingTool(kUvscan, kVersionText);
    RecordingTool(kVscanx, kVersionText);
    const struct {
      ImplementationFunction function;
      const char* tool;
      const wchar_t* value;
    } versions[] = {{AntivirusImpl_McAfee_Virex72_GetEngineVersion, kVscanx, L"5.1.00"},
                    {AntivirusImpl_McAfee_Virex72_GetDataFileVersion, kVscanx, L"4512"},
                    {AntivirusImpl_McAfee_Virex75_GetEngineVersion, kUvscan, L"5.1.00"},
                    {AntivirusImpl_McAfee_Virex75_GetDataFileVersion, kUvscan, L"4512"}};
    for (const auto& v : versions) {
      ::unlink(ArgvFile(v.tool).c_str());
      EXPECT_EQ(v.value, Text(Value(v.function, 0, 0, rc)));
      EXPECT_EQ(0, rc);
      EXPECT_EQ(std::vector<std::string>{"--version"}, RecordedArgv(v.tool));
    }
    EXPECT_EQ(L"2005/07/23 00:00:00",
              TimeText(Value(AntivirusImpl_McAfee_Virex75_GetDataFileTime, 0, 0, rc)));
    EXPECT_EQ(0, rc);

    // A value cut short by the end of the text is kept; a marker without room for a value, or
    // no marker at all, fails.
    const struct {
      const char* text;
      int rc;
      const wchar_t* engine;
    } texts[] = {{"Scan engine v5.1", 0, L"5.1\n"},
                 {"Scan engine", -1, L""},
                 {"Scan engine v", 0, L"\n"},
                 {"scan engine v5.1.00", -1, L""}};
    for (const auto& t : texts) {
      RecordingTool(kUvscan, t.text);
      const typeProperty output =
          Value(AntivirusImpl_McAfee_Virex75_GetEngineVersion, 0, 0, rc);
      EXPECT_EQ(t.rc, rc) << t.text;
      if (t.rc == 0) {
        EXPECT_EQ(t.engine, Text(output)) << t.text;
      }
    }

    // vscanx must be there before it is run.
    ::unlink(kVscanx);
    Value(AntivirusImpl_McAfee_Virex72_GetEngineVersion, 0, 0, rc);
    EXPECT_EQ(-1, rc);
  });
}

TEST(AntivirusMcAfee, Virex75DefinitionsDate) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    const struct {
      const char* line;
      int rc;
      const wchar_t* date;
    } cases[] = {{"Virus data file v4512 created Jul 23 2005", 0, L"2005/07/23 00:00:00"},
                 {"Virus data file v4700 created september 4 2006", 0, L"2006/09/04 00:00:00"},
                 {"Virus data file v4700 created DEC 31 1999", 0, L"1999/12/31 00:00:00"},
                 {"Virus data file v4700 created Foo 4 2006", -1, L""},
                 {"Virus data file v4700 made Jul 23 2005", -1, L""},
                 {"Virus data file v4700 created Jul 23", -1, L""},
                 {"Virus data file v4700 created Jul xx 2005", -1, L""},
                 {"created Jul 23 2005 Virus data file v4700", -1, L""}};
    for (const auto& c : cases) {
      RecordingTool(kUvscan, std::string("Scan engine v5.1.00\n") + c.line);
      int rc = 0;
      const typeProperty output =
          Value(AntivirusImpl_McAfee_Virex75_GetDataFileTime, 0, 0, rc);
      EXPECT_EQ(c.rc, rc) << c.line;
      if (c.rc == 0)
        EXPECT_EQ(c.date, TimeText(output)) << c.line;
      else
        EXPECT_EQ(0, output.getType()) << c.line;
    }
  });
}

TEST(AntivirusMcAfee, Virex75ScanOutcomesFromExitStatusAndOutput) {
  RunWithAntivirusFramework([] {
    const struct {
      int status;
      const char* output;
      int outcome;
    } cases[] = {{0, "Found the EICAR test file !!!", 0},
                 {6, "", 0},
                 {3, "Found the EICAR test file !!!", 2},
                 {3, "", 2},
                 {13, "/Users/Shared/a ... Found the EICAR test file !!!", 1},
                 {13, "nothing of interest", 3}};
    typeProperty input = ScanInput(List({Path(L"/Users/Shared/a")}), 0);
    for (const auto& c : cases) {
      RecordingTool(kUvscan, c.output, c.status);
      int rc = 0;
      const typeProperty output =
          Value(AntivirusImpl_McAfee_Virex75_ScanFile, kVirex75, kScanFile, rc, &input);
      EXPECT_EQ(0, rc) << c.status;
      EXPECT_EQ(c.outcome, IntAt(output, L"ScanOutcome")) << c.status << " " << c.output;
      EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
      EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
      EXPECT_TRUE(Threats(output).empty());
    }
  });
}

TEST(AntivirusMcAfee, Virex75ScanArgumentsAndRefusals) {
  RunWithAntivirusFramework([] {
    RecordingTool(kUvscan, "", 0);
    int rc = 0;
    // Paths are separate arguments; none can be read as an option or a home-folder form.
    typeProperty input = ScanInput(
        List({Path(L"/Users/Shared/a b"), Path(L"-rf"), typeProperty(7), Path(L"~root")}), 2);
    Value(AntivirusImpl_McAfee_Virex75_ScanFile, kVirex75, kScanFile, rc, &input);
    EXPECT_EQ(0, rc);
    EXPECT_EQ((std::vector<std::string>{"-ru", "/Users/Shared/a b", "./-rf", "", "./~root"}),
              RecordedArgv(kUvscan));

    ::unlink(ArgvFile(kUvscan).c_str());
    for (ScanRefusal r : ScanRefusals()) {
      typeProperty output = Value(AntivirusImpl_McAfee_Virex75_ScanFile, kVirex75, kScanFile, rc,
                                  r.given ? &r.input : nullptr);
      EXPECT_EQ(r.rc, rc);
      EXPECT_EQ(0, output.getType());
    }
    EXPECT_TRUE(RecordedArgv(kUvscan).empty());

    // The scan command comes from the table inputs: a product without them, or a command that
    // is not there, fails.
    typeProperty good = ScanInput(List({Path(L"/a")}), 0);
    Value(AntivirusImpl_McAfee_Virex75_ScanFile, kVirex85, kScanFile, rc, &good);
    EXPECT_EQ(-1, rc);
    ::unlink(kUvscan);
    Value(AntivirusImpl_McAfee_Virex75_ScanFile, kVirex75, kScanFile, rc, &good);
    EXPECT_EQ(-1, rc);
  });
}

TEST(AntivirusMcAfee, PreferenceValuesTimesAndProtectionState) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    int rc = 0;
    // No preference list: -1, except the time reader's -6.
    Value(AntivirusImpl_McAfee_GetValueFromPreferencePlist, kInternetSecurity, kGetProductVersion,
          rc);
    EXPECT_EQ(-1, rc);
    Value(AntivirusImpl_McAfee_GetTimeFromPreferencePlist, kInternetSecurity, kGetDataFileTime, rc);
    EXPECT_EQ(-6, rc);
    Value(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist, kInternetSecurity, kIsRTPEnabled, rc);
    EXPECT_EQ(-1, rc);

    WritePreferences(
        "<key>DATVersion</key><string>6543.0000</string>\n"
        "<key>LastUpdate</key><date>2012-03-05T14:07:09Z</date>\n"
        "<key>OASEnabled</key><true/>\n");
    EXPECT_EQ(L"6543.0000", Text(Value(AntivirusImpl_McAfee_GetValueFromPreferencePlist,
                                       kInternetSecurity, kGetProductVersion, rc)));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(L"2012/03/05 14:07:09", TimeText(Value(AntivirusImpl_McAfee_GetTimeFromPreferencePlist,
                                                     kInternetSecurity, kGetDataFileTime, rc)));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, Int(Value(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist, kInternetSecurity,
                           kIsRTPEnabled, rc)));
    EXPECT_EQ(0, rc);

    // Times stored as seconds since 1970.
    const struct {
      const char* value;
      const wchar_t* time;
    } times[] = {{"<string>0</string>", L"1970/01/01 00:00:00"},
                 {"<integer>1300000000</integer>", L"2011/03/13 07:06:40"}};
    for (const auto& t : times) {
      WritePreferences(std::string("<key>LastUpdate</key>") + t.value + "\n");
      EXPECT_EQ(t.time, TimeText(Value(AntivirusImpl_McAfee_GetTimeFromPreferencePlist,
                                       kInternetSecurity, kGetDataFileTime, rc)))
          << t.value;
      EXPECT_EQ(0, rc);
    }

    // "1" and "0" set the state; any other value leaves the output as it was.
    const struct {
      const char* value;
      int rc;
      int type;
      int state;
    } states[] = {{"<false/>", 0, 1, 0},
                  {"<string>1</string>", 0, 1, 1},
                  {"<string>0</string>", 0, 1, 0},
                  {"<string>true</string>", 0, 0, 0},
                  {"<array/>", -1, 0, 0}};
    for (const auto& s : states) {
      WritePreferences(std::string("<key>OASEnabled</key>") + s.value + "\n");
      const typeProperty output = Value(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist,
                                        kInternetSecurity, kIsRTPEnabled, rc);
      EXPECT_EQ(s.rc, rc) << s.value;
      EXPECT_EQ(s.type, output.getType()) << s.value;
      if (s.type == 1) {
        EXPECT_EQ(s.state, Int(output)) << s.value;
      }
    }

    // Keys missing from the list.
    Value(AntivirusImpl_McAfee_GetValueFromPreferencePlist, kInternetSecurity, kGetProductVersion,
          rc);
    EXPECT_EQ(-1, rc);
    Value(AntivirusImpl_McAfee_GetTimeFromPreferencePlist, kInternetSecurity, kGetDataFileTime, rc);
    EXPECT_EQ(-1, rc);
    // A method without the table inputs.
    Value(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist, kVirex75, kIsRTPEnabled, rc);
    EXPECT_EQ(-1, rc);
  });
}

TEST(AntivirusMcAfee, InternetSecurityDefinitionsFolder) {
  RunWithAntivirusFramework([] {
    int rc = 0;
    // The folder reads the table inputs of method 1, whatever method it answers.
    Value(ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir, kInternetSecurity, kGetDataFileDir,
          rc);
    EXPECT_EQ(-1, rc);
    const struct {
      const char* version;
      int rc;
      const wchar_t* folder;
    } cases[] = {{"6543.0000", 0, L"/usr/local/McAfee/AntiMalware/dats/6543/"},
                 {"7001", 0, L"/usr/local/McAfee/AntiMalware/dats/7001/"},
                 {"", -1, L""},
                 {".5", -1, L""},
                 {"../../../etc.1", -1, L""},
                 {"a/b.1", -1, L""}};
    for (const auto& c : cases) {
      WritePreferences(std::string("<key>DATVersion</key><string>") + c.version + "</string>\n");
      const typeProperty output = Value(ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir,
                                        kInternetSecurity, kGetDataFileDir, rc);
      EXPECT_EQ(c.rc, rc) << c.version;
      if (c.rc == 0)
        EXPECT_EQ(std::vector<std::wstring>{c.folder}, Texts(output)) << c.version;
      else
        EXPECT_EQ(0, output.getType()) << c.version;
    }
  });
}

TEST(AntivirusMcAfee, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kVirex75, kGetProductVersion, output));

    MakeApplication("/Applications/Virex.app", "com.mcafee.virex",
                    {{"CFBundleShortVersionString", "7.5.1 (392)"}});
    MakeApplication("/Applications/Virex 8.5.app", "com.mcafee.virex85",
                    {{"CFBundleShortVersionString", "8.5.0 (build 300)"}});
    MakeApplication("/Applications/Virex 7.2.app", "com.nai.virex72",
                    {{"CFBundleGetInfoString", "Virex 7.2 Version 7.2.0.345 (c) 2003"}});
    testsupport::WriteFile(kMacScanner, "framework");
    RecordingTool(kVscanx, kVersionText);
    RecordingTool(kUvscan, kVersionText);
    WritePreferences(
        "<key>DATVersion</key><string>6543.0000</string>\n"
        "<key>LastUpdate</key><date>2012-03-05T14:07:09Z</date>\n"
        "<key>OASEnabled</key><false/>\n");

    EXPECT_EQ(0, Invoke(kVirex75, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"7.5.1"}, Texts(output));
    EXPECT_EQ(0, Invoke(kVirex75, kGetEngineVersion, output));
    EXPECT_EQ(L"5.1.00", Text(output));
    EXPECT_EQ(0, Invoke(kVirex75, kGetDataFileVersion, output));
    EXPECT_EQ(L"4512", Text(output));
    EXPECT_EQ(0, Invoke(kVirex75, kGetDataFileTime, output));
    EXPECT_EQ(L"2005/07/23 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kVirex85, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"8.5.0.300"}, Texts(output));
    EXPECT_EQ(0, Invoke(kVirex72, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"7.2.345"}, Texts(output));
    EXPECT_EQ(0, Invoke(kVirex72, kGetEngineVersion, output));
    EXPECT_EQ(L"5.1.00", Text(output));
    EXPECT_EQ(0, Invoke(kVirex72, kGetDataFileVersion, output));
    EXPECT_EQ(L"4512", Text(output));

    EXPECT_EQ(0, Invoke(kInternetSecurity, kGetProductVersion, output));
    EXPECT_EQ(L"6543.0000", Text(output));
    EXPECT_EQ(0, Invoke(kInternetSecurity, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/03/05 14:07:09", TimeText(output));
    EXPECT_EQ(0, Invoke(kInternetSecurity, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(0, Invoke(kInternetSecurity, kGetDataFileDir, output));
    EXPECT_EQ(std::vector<std::wstring>{L"/usr/local/McAfee/AntiMalware/dats/6543/"},
              Texts(output));

    // The scan command reaches the scan from the product's table row.
    RecordingTool(kUvscan, "/Users/Shared/x ... Found the EICAR test file !!!", 13);
    typeProperty input = ScanInput(List({Path(L"/Users/Shared/x")}), 0);
    EXPECT_EQ(0, Invoke(kVirex75, kScanFile, output, &input));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    EXPECT_EQ((std::vector<std::string>{"-ru", "/Users/Shared/x"}), RecordedArgv(kUvscan));
  });
}

// ClamXav: the engine folder (and the per-user choice of it), product versions from the
// application's strings, and the engine tools (clamav-config, sigtool, freshclam, clamscan) as
// fakes that record their arguments; directly and through the dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "ClamXav.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::List;
using testsupport::RunInSandbox;

namespace {

const int kClamXav1 = 15000;
const int kClamXav0 = 15001;

const char kEngine[] = "/usr/local/clamXav";
const char kDefinitions[] = "/usr/local/clamXav/share/clamav/";
const char kClamavConfig[] = "/usr/local/clamXav/bin/clamav-config";
const char kSigtool[] = "/usr/local/clamXav/bin/sigtool";
const char kFreshclam[] = "/usr/local/clamXav/bin/freshclam";
const char kClamscan[] = "/usr/local/clamXav/bin/clamscan";
const char kSigtoolCalls[] = "/tmp/sigtool.calls";
const char kApp[] = "/Applications/ClamXav.app";
const char kStrings[] = "/Applications/ClamXav.app/Contents/Resources/English.lproj/InfoPlist.strings";

// A fake sigtool: records each run's arguments (appended) and prints what the fixture put
// beside the definition file it is asked about ("<file>.sigtool").
void InstallSigtool() {
  testsupport::FakeCommand(kSigtool, std::string("printf '%s\\n' \"$@\" >> ") + kSigtoolCalls +
                                         "\ncat \"$2.sigtool\" 2>/dev/null\nexit 0");
}

// A definition file and the header sigtool prints for it.
void WriteDefinition(const std::string& relative, const std::string& header) {
  const std::string path = kDefinitions + relative;
  testsupport::WriteFile(path, "definitions");
  testsupport::WriteFile(path + ".sigtool", header);
}

std::vector<std::string> SigtoolCalls() {
  std::vector<std::string> lines;
  std::string text = testsupport::ReadFile(kSigtoolCalls);
  for (std::string::size_type start = 0; start < text.size();) {
    const std::string::size_type end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Main 55 (2424225 signatures) and daily 17890 (1000 signatures, built 16 Sep 2013).
void InstallDefinitions() {
  InstallSigtool();
  WriteDefinition("main.cvd", "File: main.cvd\nBuild time: 16 Sep 2013 10:12 -0400\n"
                              "Version: 55\nSignatures: 2424225\nFunctionality level: 60\n");
  WriteDefinition("daily.cvd", "File: daily.cvd\nBuild time: 16 Sep 2013 10:12 -0400\n"
                               "Version: 17890\nSignatures: 1000\n");
}

// InfoPlist.strings as UTF-16 little-endian with its byte-order mark.
void WriteStrings(const std::string& text) {
  std::string bytes("\xFF\xFE", 2);
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  testsupport::WriteFile(kStrings, bytes);
}

void InstallApplication(const std::string& shortVersion) {
  MakeApplication(kApp, "uk.co.tulvereng.clamxav", {{"CFBundleShortVersionString", "x"}});
  WriteStrings("/* Localized versions of Info.plist keys */\n\nCFBundleName = \"ClamXav\";\n"
               "CFBundleShortVersionString = \"" + shortVersion + "\";\n");
}

int Call(ImplementationFunction function, typeProperty& output, typeProperty* input = nullptr) {
  return CallDirect(function, 0, 0, input, output);
}

std::wstring EnginePath(int& rc) {
  std::wstring path;
  rc = AntivirusImpl_ClamWin_GetEnginePath(path);
  return path;
}

}  // namespace

TEST(AntivirusClamXav, WithoutTheEngineFolder) {
  RunInSandbox([] {
    InstallApplication("1.1.2");
    typeProperty output;
    typeProperty input = ScanInput(List({Path(L"/a")}), 0);
    const struct {
      ImplementationFunction function;
      int rc;
    } cases[] = {{AntivirusImpl_ClamWin_0_GetProductVersion, -1},
                 {AntivirusImpl_ClamWin_1_GetProductVersion, -1},
                 {AntivirusImpl_ClamWin_VirusDefUpdate, -1},
                 {AntivirusImpl_ClamWin_GetEngineVersion, -4},
                 {AntivirusImpl_ClamWin_Scan, -4},
                 {AntivirusImpl_ClamWin_GetDataFileVersion, -6},
                 {AntivirusImpl_ClamWin_GetDataFileTime, -6},
                 {AntivirusImpl_ClamWin_GetDataFileSignatures, -6}};
    for (const auto& c : cases) {
      EXPECT_EQ(c.rc, Call(c.function, output, &input));
      EXPECT_EQ(0, output.getType());
    }
    // The engine folder alone, without definitions, still leaves the data-file methods at -6.
    testsupport::MakeDirs(kEngine);
    InstallSigtool();
    EXPECT_EQ(-6, Call(AntivirusImpl_ClamWin_GetDataFileVersion, output));
  });
}

TEST(AntivirusClamXav, ProductVersionsFromTheStringsFile) {
  RunInSandbox([] {
    testsupport::MakeDirs(kEngine);
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_1_GetProductVersion, output));  // no application
    const struct {
      const char* version;
      int rc0;
      int rc1;
      const wchar_t* reported;
    } cases[] = {{"1.1.2b", -1, 0, L"1.1.2"},
                 {"ClamXav version 1.1.2", -1, 0, L"1.1.2"},
                 {"0.98", 0, -1, L"0.98"},
                 {"version 0.97.8ab", 0, -1, L"0.97.8a"},  // only one letter goes
                 {"version b", -1, -1, L""},
                 {"2.0", -1, -1, L""},
                 {"", -1, -1, L""}};
    for (const auto& c : cases) {
      InstallApplication(c.version);
      typeProperty zero;
      typeProperty one;
      EXPECT_EQ(c.rc0, Call(AntivirusImpl_ClamWin_0_GetProductVersion, zero)) << c.version;
      EXPECT_EQ(c.rc1, Call(AntivirusImpl_ClamWin_1_GetProductVersion, one)) << c.version;
      if (c.rc0 == 0) {
        EXPECT_EQ(std::vector<std::wstring>{c.reported}, Texts(zero)) << c.version;
      }
      if (c.rc1 == 0) {
        EXPECT_EQ(std::vector<std::wstring>{c.reported}, Texts(one)) << c.version;
      }
    }
    // A UTF-8 strings file reads as well; one without the key does not.
    testsupport::WriteFile(kStrings, "CFBundleShortVersionString = \"1.0.1\";\n");
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_1_GetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.0.1"}, Texts(output));
    testsupport::WriteFile(kStrings, "CFBundleName = \"ClamXav\";\n");
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_1_GetProductVersion, output));
  });
}

TEST(AntivirusClamXav, DefinitionFilesInTheirOrder) {
  RunInSandbox([] {
    InstallDefinitions();
    std::wstring engine, mainFile, dailyFile;
    ASSERT_EQ(0, AntivirusImpl_ClamWin_GetVirusDefFiles(engine, mainFile, dailyFile));
    EXPECT_EQ(L"/usr/local/clamXav", engine);
    EXPECT_EQ(L"/usr/local/clamXav/share/clamav/main.cvd", mainFile);
    EXPECT_EQ(L"/usr/local/clamXav/share/clamav/daily.cvd", dailyFile);

    // Without the ".cvd" files: the incremental folder's ".info", then ".cld".
    ::unlink((std::string(kDefinitions) + "main.cvd").c_str());
    ::unlink((std::string(kDefinitions) + "daily.cvd").c_str());
    WriteDefinition("main.cld", "Version: 56\n");
    WriteDefinition("daily.inc/daily.info", "Version: 17891\n");
    WriteDefinition("daily.cld", "Version: 17000\n");
    ASSERT_EQ(0, AntivirusImpl_ClamWin_GetVirusDefFiles(engine, mainFile, dailyFile));
    EXPECT_EQ(L"/usr/local/clamXav/share/clamav/main.cld", mainFile);
    EXPECT_EQ(L"/usr/local/clamXav/share/clamav/daily.inc/daily.info", dailyFile);

    typeProperty output;
    ::unlink(kSigtoolCalls);
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_GetDataFileVersion, output));
    EXPECT_EQ(L"56.17891", Text(output));
    EXPECT_EQ((std::vector<std::string>{"-i", "/usr/local/clamXav/share/clamav/main.cld", "-i",
                                        "/usr/local/clamXav/share/clamav/daily.inc/daily.info"}),
              SigtoolCalls());

    WriteDefinition("main.inc/main.info", "Version: 57\n");
    ASSERT_EQ(0, AntivirusImpl_ClamWin_GetVirusDefFiles(engine, mainFile, dailyFile));
    EXPECT_EQ(L"/usr/local/clamXav/share/clamav/main.inc/main.info", mainFile);
  });
}

TEST(AntivirusClamXav, DefinitionsVersionSignaturesAndDate) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    InstallDefinitions();
    typeProperty output;
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_GetDataFileVersion, output));
    EXPECT_EQ(L"55.17890", Text(output));
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_GetDataFileSignatures, output));
    EXPECT_EQ(L"2425225", Text(output));
    ::unlink(kSigtoolCalls);
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_GetDataFileTime, output));
    EXPECT_EQ(L"2013/09/16 00:00:00", TimeText(output));
    // The date comes from the daily file alone.
    EXPECT_EQ((std::vector<std::string>{"-i", "/usr/local/clamXav/share/clamav/daily.cvd"}),
              SigtoolCalls());

    const struct {
      const char* buildTime;
      int rc;
      const wchar_t* date;
    } dates[] = {{"Build time: 6 Sep 2013 15:35 -0400\n", 0, L"2013/09/06 00:00:00"},
                 {"Build time: 01 jan 2012 10:00\n", 0, L"2012/01/01 00:00:00"},
                 {"Build time: 16 Sep 201\n", -1, L""},
                 {"Build time: 32 Sep 2013 10:12\n", -1, L""},
                 {"Build time: 16 Foo 2013 10:12\n", -1, L""},
                 {"Build time: yesterday at 10\n", -1, L""},
                 {"Build time: \n", -1, L""},
                 {"Version: 17890\n", -1, L""}};
    for (const auto& d : dates) {
      WriteDefinition("daily.cvd", d.buildTime);
      typeProperty result;
      EXPECT_EQ(d.rc, Call(AntivirusImpl_ClamWin_GetDataFileTime, result)) << d.buildTime;
      if (d.rc == 0)
        EXPECT_EQ(d.date, TimeText(result)) << d.buildTime;
      else
        EXPECT_EQ(0, result.getType()) << d.buildTime;
    }

    // An empty value in either file fails the version and the count.
    WriteDefinition("daily.cvd", "Version: \nSignatures: \n");
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileVersion, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileSignatures, output));
    WriteDefinition("daily.cvd", "Version: 1\nSignatures: 1\n");
    WriteDefinition("main.cvd", "Build time: 16 Sep 2013\n");
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileVersion, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileSignatures, output));

    // No sigtool.
    ::unlink(kSigtool);
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileVersion, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileTime, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetDataFileSignatures, output));
  });
}

TEST(AntivirusClamXav, EngineVersionAndUpdate) {
  RunInSandbox([] {
    testsupport::MakeDirs(kEngine);
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_GetEngineVersion, output));  // no clamav-config
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_VirusDefUpdate, output));    // no freshclam

    RecordingTool(kClamavConfig, "0.97.8");
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_GetEngineVersion, output));
    EXPECT_EQ(L"0.97.8", Text(output));
    EXPECT_EQ(std::vector<std::string>{"--version"}, RecordedArgv(kClamavConfig));
    testsupport::FakeCommand(kClamavConfig, "exit 3");
    EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_GetEngineVersion, output));
    EXPECT_EQ(L"", Text(output));
    EXPECT_EQ(3, output.getType());

    const struct {
      int status;
      int result;
    } updates[] = {{0, 0}, {1, 1}, {52, -2}, {58, -2}, {62, -1}, {2, -1}};
    for (const auto& u : updates) {
      RecordingTool(kFreshclam, "ignored", u.status);
      typeProperty result;
      EXPECT_EQ(0, Call(AntivirusImpl_ClamWin_VirusDefUpdate, result)) << u.status;
      EXPECT_EQ(u.result, IntAt(result, L"Update Result")) << u.status;
      EXPECT_EQ(std::vector<std::string>{"--quiet"}, RecordedArgv(kFreshclam));
    }
  });
}

TEST(AntivirusClamXav, ScanOutcomesArgumentsAndRefusals) {
  RunInSandbox([] {
    testsupport::MakeDirs(kEngine);
    typeProperty input = ScanInput(
        List({Path(L"/Users/Shared/a b"), Path(L"-rf"), typeProperty(3), Path(L"~root")}), 0);
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_ClamWin_Scan, output, &input));  // no clamscan

    const struct {
      const char* report;
      int status;
      int rc;
      int outcome;
    } cases[] = {
        {"\n----------- SCAN SUMMARY -----------\nKnown viruses: 3000000\nScanned files: 4\n"
         "Infected files: 0\nTime: 1.2 sec\n",
         0, 0, 0},
        {"/Users/Shared/a b/x: Eicar-Test-Signature FOUND\n\n----------- SCAN SUMMARY "
         "-----------\nInfected files: 3\n",
         1, 0, 1},
        {"Infected files: 12", 1, 0, 1},
        {"LibClamAV Error: cl_load(): No such file or directory\n", 2, -1, 0},
        {"Infected files:\n", 2, -1, 0}};
    for (const auto& c : cases) {
      RecordingTool(kClamscan, c.report, c.status);
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_ClamWin_Scan, result, &input)) << c.report;
      if (c.rc == 0) {
        EXPECT_EQ(c.outcome, IntAt(result, L"ScanOutcome")) << c.report;
        EXPECT_FALSE(TimeTextAt(result, L"ScanBeginTime").empty());
        EXPECT_FALSE(TimeTextAt(result, L"ScanEndTime").empty());
      } else {
        EXPECT_EQ(0, result.getType());
      }
      EXPECT_EQ((std::vector<std::string>{"-r", "-i", "/Users/Shared/a b", "./-rf", "",
                                          "./~root"}),
                RecordedArgv(kClamscan));
    }

    ::unlink(ArgvFile(kClamscan).c_str());
    for (ScanRefusal r : ScanRefusals()) {
      typeProperty result;
      EXPECT_EQ(r.rc, Call(AntivirusImpl_ClamWin_Scan, result, r.given ? &r.input : nullptr));
      EXPECT_EQ(0, result.getType());
    }
    EXPECT_TRUE(RecordedArgv(kClamscan).empty());
  });
}

// The preference "User Defined clamav Path" of the calling user names the engine folder only
// for a caller other than root, and only a folder that root alone can change.
TEST(AntivirusClamXav, UserDefinedEngineFolder) {
  RunInSandbox([] {
    const std::string nobodyPreferences =
        "/Users/nobody/Library/Preferences/uk.co.tulvereng.clamxav.plist";
    const auto choose = [](const std::string& preferences, const std::string& folder) {
      WritePlist(preferences, "<dict><key>User Defined clamav Path</key><string>" + folder +
                                  "</string></dict>");
    };
    testsupport::MakeDirs("/opt/clamav/bin");
    ASSERT_EQ(0, ::chmod("/opt/clamav", 0755));
    choose("/Users/root/Library/Preferences/uk.co.tulvereng.clamxav.plist", "/opt/clamav");
    choose(nobodyPreferences, "/opt/clamav");

    // Root never looks at a preference.
    int rc = 0;
    EnginePath(rc);
    EXPECT_EQ(-1, rc);
    testsupport::MakeDirs(kEngine);
    EXPECT_EQ(L"/usr/local/clamXav", EnginePath(rc));

    // Another user gets the folder of their own choice; through a link, its real path.
    testsupport::MakeDirs("/Users/nobody/links");
    ASSERT_EQ(0, ::symlink("/opt/clamav", "/Users/nobody/links/engine"));
    ASSERT_EQ(0, ::chown("/Users/nobody/links", 65534, 65534));
    testsupport::RunAsUnprivileged([] {
      int code = 0;
      EXPECT_EQ(L"/opt/clamav", EnginePath(code));
      EXPECT_EQ(0, code);
    });
    choose(nobodyPreferences, "/Users/nobody/links/engine");
    testsupport::RunAsUnprivileged([] {
      int code = 0;
      EXPECT_EQ(L"/opt/clamav", EnginePath(code));
    });

    // Folders that someone else could change fall back to the default folder.
    testsupport::MakeDirs("/opt/open/clamav");
    ASSERT_EQ(0, ::chmod("/opt/open", 0777));
    testsupport::MakeDirs("/opt/group/clamav");
    ASSERT_EQ(0, ::chmod("/opt/group/clamav", 0775));
    ASSERT_EQ(0, ::chown("/opt/group/clamav", 0, 65534));  // a group other than root's may write
    testsupport::MakeDirs("/opt/owned");
    ASSERT_EQ(0, ::chown("/opt/owned", 65534, 65534));
    const char* const refused[] = {"/opt/open/clamav", "/opt/group/clamav", "/opt/owned",
                                   "/opt/missing", "", "/Users/nobody/links"};
    for (const char* folder : refused) {
      choose(nobodyPreferences, folder);
      testsupport::RunAsUnprivileged([folder] {
        int code = 0;
        EXPECT_EQ(L"/usr/local/clamXav", EnginePath(code)) << folder;
        EXPECT_EQ(0, code);
      });
    }
  });
}

TEST(AntivirusClamXav, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    InstallApplication("1.1.2b");
    InstallDefinitions();
    RecordingTool(kClamavConfig, "0.97.8");
    RecordingTool(kFreshclam, "", 52);
    RecordingTool(kClamscan, "----------- SCAN SUMMARY -----------\nInfected files: 3\n", 1);

    typeProperty output;
    EXPECT_EQ(0, Invoke(kClamXav1, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.1.2"}, Texts(output));
    EXPECT_EQ(-1, Invoke(kClamXav0, kGetProductVersion, output));
    EXPECT_EQ(0, Invoke(kClamXav1, kGetEngineVersion, output));
    EXPECT_EQ(L"0.97.8", Text(output));
    EXPECT_EQ(0, Invoke(kClamXav1, kGetDataFileVersion, output));
    EXPECT_EQ(L"55.17890", Text(output));
    EXPECT_EQ(0, Invoke(kClamXav1, kGetDataFileTime, output));
    EXPECT_EQ(L"2013/09/16 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kClamXav1, kGetDataFileSignature, output));
    EXPECT_EQ(L"2425225", Text(output));
    EXPECT_EQ(0, Invoke(kClamXav1, kUpdate, output));
    EXPECT_EQ(-2, IntAt(output, L"Update Result"));

    typeProperty input = ScanInput(List({Path(L"/Users/Shared")}), 0);
    EXPECT_EQ(0, Invoke(kClamXav1, kScanFile, output, &input));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    EXPECT_EQ((std::vector<std::string>{"-r", "-i", "/Users/Shared"}), RecordedArgv(kClamscan));
  });
}

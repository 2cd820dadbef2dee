// Microsoft System Center Endpoint Protection and the Spotlight finder: a fake /usr/bin/mdfind
// that records its argument vector and answers from state files, a bundle with a fake scep_scan
// printing version lines, and scep.cfg; directly and through the dispatcher
// (tables/Microsoft.xml).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "FileUtils.h"
#include "Microsoft.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kScep = 22000;

const char kQueryTool[] = "/usr/bin/mdfind";
// The fake's records and answers; open to every user, for the runs as an ordinary user.
const char kFixture[] = "/Library/FixtureSpotlight";
const char kApplication[] = "/Applications/System Center Endpoint Protection.app";
const char kScanner[] =
    "/Applications/System Center Endpoint Protection.app/Contents/MacOS/scep_scan";
const char kConfiguration[] =
    "/Applications/System Center Endpoint Protection.app/Contents/etc/scep.cfg";

const char kVersionLines[] =
    "ESET Command-line scanner, version 4.0.83, (C) 1992-2012 ESET, spol. s r.o.\n"
    "Module loader, version 1045 (20120216), build 1057\n"
    "Module perseus, version 1.1.9 (20120612), build 1132\n"
    "Module scanner, version 7.12.1 (20121105), build 12345\n"
    "\n"
    "Command line: --preserve-time /dev/null\n";

std::string FixtureFile(const std::string& name) { return std::string(kFixture) + "/" + name; }

// The fake query tool: records its arguments (one a line), prints the answer file and ends with
// the status of the status file (0 without one).
void InstallQueryTool() {
  testsupport::MakeDirs(kFixture);
  ASSERT_EQ(0, ::chmod(kFixture, 0777));
  testsupport::FakeCommand(kQueryTool,
                           "dir=/Library/FixtureSpotlight\n"
                           "printf '%s\\n' \"$@\" > \"$dir/argv\"\n"
                           "cat \"$dir/answer\" 2>/dev/null\n"
                           "exit \"$(cat \"$dir/status\" 2>/dev/null || echo 0)\"\n");
}

void Answer(const std::string& paths, int status = 0) {
  testsupport::WriteFile(FixtureFile("answer"), paths);
  testsupport::WriteFile(FixtureFile("status"), std::to_string(status) + "\n");
  ::unlink(FixtureFile("argv").c_str());
}

std::vector<std::string> QueryArgv() {
  std::vector<std::string> argv;
  std::ifstream in(FixtureFile("argv"));
  for (std::string line; std::getline(in, line);) argv.push_back(line);
  return argv;
}

bool QueryRan() { return ::access(FixtureFile("argv").c_str(), F_OK) == 0; }

// The query tool finding the product's bundle, the bundle with its scanner printing `lines`,
// and a configuration switching real-time protection off.
void InstallProduct(const std::string& lines = kVersionLines) {
  InstallQueryTool();
  Answer(std::string(kApplication) + "\n");
  MakeApplication(kApplication, "com.microsoft.app.scep_gui", {});
  RecordingTool(kScanner, lines);
  testsupport::WriteFile(kConfiguration, "[fac]\nav_enable = yes\naction_av = \"reject\"\n");
}

typeProperty Parameters(const typeProperty& bundleId, const typeProperty& key) {
  typeProperty parameters;
  if (bundleId.getType() != 0) parameters.addMapVal(std::wstring(L"BUNDLE_ID"), bundleId);
  if (key.getType() != 0) parameters.addMapVal(std::wstring(L"BUNDLE_ID_KEY"), key);
  return parameters;
}

typeProperty Text(const wchar_t* text) { return typeProperty(std::wstring(text)); }

const ImplementationFunction kReaders[] = {AntivirusImpl_Microsoft_SCEP_GetDataFileTime,
                                           AntivirusImpl_Microsoft_SCEP_GetDataFileVersion,
                                           AntivirusImpl_Microsoft_SCEP_GetEngineVersion};

}  // namespace

// The query is one argument; the paths come back in the tool's order and the call's temporary
// file is gone afterwards, whatever the outcome.
TEST(AntivirusScep, SpotlightFinder) {
  RunInSandbox([] {
    InstallQueryTool();
    const std::vector<std::string> tmpBefore = testsupport::SandboxTmpEntries();
    const typeProperty parameters =
        Parameters(Text(L"com.microsoft.app.scep_gui"), Text(L"CFBundleIdentifier"));

    // Root's own bundles: as root the finder answers only bundles root trusts.
    testsupport::MakeAppBundle("/Applications/SCEP.app", "com.microsoft.app.scep_gui", "4.0");
    testsupport::MakeAppBundle("/Users/Shared/Old SCEP.app", "com.microsoft.app.scep_gui", "3.0");
    Answer("/Applications/SCEP.app\n\n/Users/Shared/Old SCEP.app\n");
    std::vector<std::wstring> paths{L"stale"};
    ASSERT_EQ(0, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths));
    EXPECT_EQ((std::vector<std::string>{"kMDItemCFBundleIdentifier == com.microsoft.app.scep_gui"}),
              QueryArgv());
    EXPECT_EQ((std::vector<std::wstring>{L"/Applications/SCEP.app", L"/Users/Shared/Old SCEP.app"}),
              paths);
    EXPECT_EQ(L"/Applications/SCEP.app", AntivirusImpl_mdfind_GetInstallDir());
    EXPECT_EQ(tmpBefore, testsupport::SandboxTmpEntries());

    Answer("");
    ASSERT_EQ(0, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths));
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(L"", AntivirusImpl_mdfind_GetInstallDir());

    // A failing query leaves the paths as they were.
    Answer("/Applications/SCEP.app\n", 1);
    paths = {L"kept"};
    EXPECT_EQ(-1, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths));
    EXPECT_EQ(std::vector<std::wstring>{L"kept"}, paths);
    EXPECT_EQ(L"", AntivirusImpl_mdfind_GetInstallDir());
    EXPECT_EQ(tmpBefore, testsupport::SandboxTmpEntries());

    // A wildcard is part of what a bundle identifier may ask for.
    Answer("/Applications/SCEP.app\n");
    EXPECT_EQ(0, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(
                     Parameters(Text(L"com.microsoft.*"), Text(L"CFBundle_Identifier2")), paths));
    EXPECT_EQ(std::vector<std::string>{"kMDItemCFBundle_Identifier2 == com.microsoft.*"},
              QueryArgv());

    // Values that would change what the query asks, or are missing: -1 and no query.
    const struct {
      typeProperty bundleId;
      typeProperty key;
    } refused[] = {
        {Text(L"x || kMDItemFSName == y"), Text(L"CFBundleIdentifier")},
        {Text(L"com.microsoft.app\"scep"), Text(L"CFBundleIdentifier")},
        {Text(L"com.microsoft.app scep"), Text(L"CFBundleIdentifier")},
        {Text(L"com.micros\u00f6ft.app"), Text(L"CFBundleIdentifier")},
        {Text(L"com.microsoft.app.scep_gui"), Text(L"FSName == x || kMDItemCFBundleIdentifier")},
        {Text(L"com.microsoft.app.scep_gui"), Text(L"CFBundle.Identifier")},
        {typeProperty(), Text(L"CFBundleIdentifier")},
        {Text(L"com.microsoft.app.scep_gui"), typeProperty()},
        {typeProperty(3), Text(L"CFBundleIdentifier")},
    };
    Answer("/Applications/SCEP.app\n");
    for (const auto& r : refused) {
      paths = {L"kept"};
      EXPECT_EQ(-1, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(
                        Parameters(r.bundleId, r.key), paths));
      EXPECT_EQ(std::vector<std::wstring>{L"kept"}, paths);
    }
    EXPECT_FALSE(QueryRan());

    // No query tool at all.
    ASSERT_EQ(0, ::unlink(kQueryTool));
    EXPECT_EQ(-1, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths));
    EXPECT_EQ(tmpBefore, testsupport::SandboxTmpEntries());
  });
}

// As root the finder answers only the bundles root trusts, in the tool's order: another user may
// plant a bundle with any identifier where the index sees it. Each bundle dropped is noted as
// passed over with the trust rule's refusal. Not as root, everything is answered as before.
TEST(AntivirusScep, SpotlightFinderAnswersOnlyBundlesRootTrustsAsRoot) {
  RunInSandbox([] {
    enum Layout { kRoots, kAdministrators, kOtherUsers, kUsersContents, kMissing };
    const struct {
      const char* path;
      Layout layout;
      const char* why;  // null: answered as root; else the start of the refusal noted
    } cases[] = {
        {"/Users/nobody/Applications/SCEP.app", kOtherUsers, "not trusted: /Users/nobody belongs to uid 65534"},
        {"/Applications/SCEP.app", kRoots, nullptr},
        {"/Applications/Gone.app", kMissing, "not trusted: /Applications/Gone.app"},
        {"/Applications/Admin SCEP.app", kAdministrators, nullptr},
        {"/Applications/Mixed SCEP.app", kUsersContents, "not trusted: /Applications/Mixed SCEP.app/Contents"},
    };
    InstallQueryTool();
    testsupport::LayOutMacApplications();
    std::string answer;
    for (const auto& c : cases) {
      answer += std::string(c.path) + "\n";
      if (c.layout == kMissing) continue;
      if (c.layout == kAdministrators) {
        testsupport::MakeAdministratorsBundle(c.path, "com.microsoft.app.scep_gui", "4.0");
        continue;
      }
      testsupport::MakeAppBundle(c.path, "com.microsoft.app.scep_gui", "4.0");
      const std::string contents = std::string(c.path) + "/Contents";
      if (c.layout == kOtherUsers) {
        for (const std::string& entry : {std::string("/Users/nobody"), std::string("/Users/nobody/Applications"),
                                         std::string(c.path), contents, contents + "/Info.plist"}) {
          ASSERT_EQ(0, ::lchown(entry.c_str(), 65534, 65534)) << entry;
        }
      }
      if (c.layout == kUsersContents) {
        ASSERT_EQ(0, ::lchown(contents.c_str(), 65534, 65534));
      }
    }
    Answer(answer);
    const typeProperty parameters =
        Parameters(Text(L"com.microsoft.app.scep_gui"), Text(L"CFBundleIdentifier"));

    std::vector<std::wstring> paths;
    {
      CBundleLookupRecord::Scope noted(kScep);
      ASSERT_EQ(0, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths));
    }
    std::vector<std::wstring> answered;
    std::vector<std::string> chosen;
    std::vector<PassedOverBundle> passedOver;
    for (const CBundleLookupRecord::Lookup& lookup : CBundleLookupRecord::Of(kScep)) {
      EXPECT_EQ("com.microsoft.app.scep_gui", lookup.wanted);
      if (!lookup.chosen.empty()) chosen.push_back(lookup.chosen);
      passedOver.insert(passedOver.end(), lookup.passedOver.begin(), lookup.passedOver.end());
    }
    CBundleLookupRecord::Forget();
    size_t dropped = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      if (c.why == nullptr) {
        answered.push_back(CStringUtils::StringToWString(c.path));
        EXPECT_NE(chosen.end(), std::find(chosen.begin(), chosen.end(), c.path));
        continue;
      }
      ASSERT_LT(dropped, passedOver.size());
      EXPECT_EQ(c.path, passedOver[dropped].path);
      EXPECT_EQ(0u, passedOver[dropped].why.find(c.why)) << passedOver[dropped].why;
      ++dropped;
    }
    EXPECT_EQ(answered, paths);
    EXPECT_EQ(dropped, passedOver.size());
    EXPECT_EQ(2u, chosen.size());
    EXPECT_EQ(L"/Applications/SCEP.app", AntivirusImpl_mdfind_GetInstallDir());

    // Nothing root trusts: found as nothing installed.
    Answer("/Users/nobody/Applications/SCEP.app\n/Applications/Gone.app\n");
    paths = {L"stale"};
    ASSERT_EQ(0, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths));
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(L"", AntivirusImpl_mdfind_GetInstallDir());

    Answer(answer);
    EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
      std::vector<std::wstring> all;
      ASSERT_EQ(0, AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, all));
      std::vector<std::wstring> expected;
      for (const auto& c : cases) expected.push_back(CStringUtils::StringToWString(c.path));
      EXPECT_EQ(expected, all);
      EXPECT_EQ(L"/Users/nobody/Applications/SCEP.app", AntivirusImpl_mdfind_GetInstallDir());
    }));
  });
}

// The three readers run the scanner with "--preserve-time" and "/dev/null" and cut their value
// out of its version lines.
TEST(AntivirusScep, VersionLines) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    InstallProduct();
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Microsoft_SCEP_GetDataFileVersion, output));
    EXPECT_EQ(L"7.12.1", Text(output));
    EXPECT_EQ((std::vector<std::string>{"--preserve-time", "/dev/null"}), RecordedArgv(kScanner));
    ASSERT_EQ(0, CallBare(AntivirusImpl_Microsoft_SCEP_GetDataFileTime, output));
    EXPECT_EQ(L"2012/11/05 00:00:00", TimeText(output));
    ASSERT_EQ(0, CallBare(AntivirusImpl_Microsoft_SCEP_GetEngineVersion, output));
    EXPECT_EQ(L"1.1.9", Text(output));

    const struct {
      const char* lines;
      int timeRc;
      const wchar_t* time;
      int versionRc;
      const wchar_t* version;
    } cases[] = {
        // Date fields beyond a short value read from what is there, or as 0.
        {"Module scanner, version 7 (2012111)", 0, L"2012/11/01 00:00:00", 0, L"7"},
        {"Module scanner, version 7 (20121)", 0, L"2012/01/00 00:00:00", 0, L"7"},
        {"Module scanner, version 7 (20)", 0, L"20/00/00 00:00:00", 0, L"7"},
        // A value of line feeds alone becomes empty and is used as such.
        {"Module scanner, version \n (\n)", 0, L"0/00/00 00:00:00", 0, L""},
        // Without " (" the version runs to the end of the output.
        {"Module scanner, version 7.1\n(20121105)", 0, L"2012/11/05 00:00:00", 0,
         L"7.1\n(20121105)"},
        {"Module scanner, version 7 ()", -6, L"", 0, L"7"},
        {"Module scanner, version 7 (2012", 0, L"2012/00/00 00:00:00", 0, L"7"},
        {"Module scanner, 7.12.1 (20121105)", -6, L"", -6, L""},
        {"Module perseus, version 1.1.9 (20120612)", -6, L"", -6, L""},
    };
    for (const auto& c : cases) {
      RecordingTool(kScanner, c.lines);
      EXPECT_EQ(c.timeRc, CallBare(AntivirusImpl_Microsoft_SCEP_GetDataFileTime, output)) << c.lines;
      EXPECT_EQ(std::wstring(c.time), TimeText(output)) << c.lines;
      EXPECT_EQ(c.versionRc, CallBare(AntivirusImpl_Microsoft_SCEP_GetDataFileVersion, output))
          << c.lines;
      EXPECT_EQ(std::wstring(c.version), Text(output)) << c.lines;
    }
    RecordingTool(kScanner, "Module perseus, version 1.1.9\n");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Microsoft_SCEP_GetEngineVersion, output));
    EXPECT_EQ(L"1.1.9", Text(output));
    RecordingTool(kScanner, "Module perseus, build 1132\n");
    EXPECT_EQ(-6, CallBare(AntivirusImpl_Microsoft_SCEP_GetEngineVersion, output));

    // A scanner that prints nothing.
    testsupport::FakeCommand(kScanner, "exit 0");
    for (ImplementationFunction reader : kReaders)
      EXPECT_EQ(-1, CallBare(reader, output)) << reinterpret_cast<void*>(reader);

    // Without the scanner, or without the application, each reader fails; without the
    // application nothing but the query runs.
    ASSERT_EQ(0, ::unlink(kScanner));
    for (ImplementationFunction reader : kReaders)
      EXPECT_EQ(-1, CallBare(reader, output)) << reinterpret_cast<void*>(reader);
    RecordingTool(kScanner, kVersionLines);
    ::unlink(ArgvFile(kScanner).c_str());
    for (int status : {0, 1}) {
      Answer("", status);
      for (ImplementationFunction reader : kReaders)
        EXPECT_EQ(-1, CallBare(reader, output)) << reinterpret_cast<void*>(reader);
    }
    EXPECT_TRUE(RecordedArgv(kScanner).empty());
  });
}

// Root runs the scanner only when no one else can replace it; another user runs their own.
TEST(AntivirusScep, ScannerRunsAsRootOnlyWhenRootAloneCanChangeIt) {
  RunInSandbox([] {
    InstallProduct();
    typeProperty output;
    ASSERT_EQ(0, ::chmod("/Applications", 0777));
    for (ImplementationFunction reader : kReaders)
      EXPECT_EQ(-1, CallBare(reader, output)) << reinterpret_cast<void*>(reader);
    EXPECT_TRUE(RecordedArgv(kScanner).empty());
    ASSERT_EQ(0, ::chmod("/Applications", 0755));

    // Root's bundle, which the finder answers, holding a scanner another user could replace.
    ASSERT_EQ(0, ::lchown(kScanner, 65534, 65534));
    for (ImplementationFunction reader : kReaders)
      EXPECT_EQ(-1, CallBare(reader, output)) << reinterpret_cast<void*>(reader);
    EXPECT_TRUE(RecordedArgv(kScanner).empty());

    for (const char* entry : {kApplication, "/Applications/System Center Endpoint Protection.app/Contents",
                              "/Applications/System Center Endpoint Protection.app/Contents/MacOS",
                              kScanner})
      ASSERT_EQ(0, ::lchown(entry, 65534, 65534)) << entry;
    for (ImplementationFunction reader : kReaders)
      EXPECT_EQ(-1, CallBare(reader, output)) << reinterpret_cast<void*>(reader);
    EXPECT_TRUE(RecordedArgv(kScanner).empty());

    testsupport::RunAsUnprivileged([] {
      typeProperty result;
      EXPECT_EQ(0, CallBare(AntivirusImpl_Microsoft_SCEP_GetEngineVersion, result));
      EXPECT_EQ(L"1.1.9", avtest::Text(result));
    });
    EXPECT_EQ((std::vector<std::string>{"--preserve-time", "/dev/null"}), RecordedArgv(kScanner));
  });
}

TEST(AntivirusScep, RealTimeProtectionState) {
  RunInSandbox([] {
    InstallProduct();
    const struct {
      const char* content;
      int state;
    } cases[] = {
        {"action_av = \"reject\"\n", 0},
        {"action_av = \"scan\"\n", 1},
        {"action_av = \"\"\n", 1},
        {"action_av = \"scan \"\n", 0},
        {"[fac]\naction_av_mail = \"reject\"\n", 0},  // the first "action_av" anywhere
        {"action_av=\"reject\"\n", 1},
        {"[fac]\nav_enable = yes\n", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(kConfiguration, c.content);
      typeProperty output;
      ASSERT_EQ(0, CallBare(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled, output)) << c.content;
      EXPECT_EQ(c.state, Int(output)) << c.content;
    }

    // Without root: -32 before anything else, although the file is readable.
    testsupport::WriteFile(kConfiguration, "action_av = \"reject\"\n", 0644);
    ::unlink(FixtureFile("argv").c_str());
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      EXPECT_EQ(-32, CallBare(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled, output));
      EXPECT_EQ(0, output.getType());
    });
    EXPECT_FALSE(QueryRan());

    typeProperty output;
    ASSERT_EQ(0, ::unlink(kConfiguration));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled, output));
    Answer("");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled, output));
    EXPECT_EQ(0, output.getType());
  });
}

TEST(AntivirusScep, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    InstallProduct();
    typeProperty output;
    EXPECT_EQ(0, Invoke(kScep, kGetEngineVersion, output));
    EXPECT_EQ(L"1.1.9", Text(output));
    EXPECT_EQ(0, Invoke(kScep, kGetDataFileVersion, output));
    EXPECT_EQ(L"7.12.1", Text(output));
    EXPECT_EQ(0, Invoke(kScep, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/11/05 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kScep, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    Answer("");
    EXPECT_EQ(-1, Invoke(kScep, kGetEngineVersion, output));
  });
}

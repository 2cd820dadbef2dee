// The software-product module's common functions: the Spotlight copies and what is read from
// them, running state, bringing an application to the front, closing applications and browsers,
// the module version and the running-state wrappers through the dispatcher. Spotlight and `open`
// are fakes that record their arguments; processes are renamed copies of sleep.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "P2pStaticMap.h"
#include "Sandbox.h"
#include "SoftwareProductCommon.h"
#include "SoftwareProductFixture.h"
#include "SoftwareProductVmWare.h"
#include "TestHelpers.h"

using namespace sptest;
using testsupport::RunInSandbox;

namespace {

const char kExample[] = "/Applications/Ex.app";
const char kUserCopy[] = "/Users/u/Apps/Ex.app";
const char kProcesses[] = "/tmp/fixture-procs/";

std::string Program(const std::string& name) { return kProcesses + name; }

// Two copies of an application with the bundle identifier com.example.app: one in
// /Applications, one in a user's folder, each with its name and version.
void InstallTwoCopies() {
  InstallSpotlight();
  SpotlightAnswer(std::string(kExample) + "\n" + kUserCopy + "\n");
  MakeApplication(kExample, "com.example.app", {{"CFBundleName", "Ex"}, {"Version", "1.0"}});
  MakeApplication(kUserCopy, "com.example.app", {{"CFBundleName", "Ex Beta"}, {"Version", "2.0b"}});
}

}  // namespace

// ---- Spotlight and what is read from the copies ----

TEST(SoftwareProductSpotlight, OneQueryArgumentAndTheFoldersInSpotlightsOrder) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallTwoCopies();
    typeProperty params = SpotlightParams(L"com.example.app");
    std::vector<std::wstring> paths{L"stale"};
    EXPECT_EQ(0, SoftwareProduct_Helper_FindAllAppWithBundleIDAndKey(params, paths));
    EXPECT_EQ((std::vector<std::wstring>{L"/Applications/Ex.app", L"/Users/u/Apps/Ex.app"}), paths);
    EXPECT_EQ(std::vector<std::string>{"kMDItemCFBundleIdentifier == com.example.app"},
              SpotlightArgv());
    std::vector<std::wstring> again;
    EXPECT_EQ(0, Helper_ImplSoftwareProduct_VmWare_FindAllAppWithBundleIDAndKey(params, again));
    EXPECT_EQ(paths, again);

    typeProperty output;
    EXPECT_EQ(0, Call(SoftwareProduct_Common_mdfind_GetInstallDir, &params, output));
    EXPECT_EQ((std::vector<std::wstring>{L"/Applications/", L"/Users/u/Apps/"}), Texts(output));
  }));
}

// Nothing found is no failure of the search, but the readers of the copies give -1; a query
// that fails or parameters that would widen it give -1 before anything is read.
TEST(SoftwareProductSpotlight, NothingFoundAndFailedQueries) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallSpotlight();
    SpotlightAnswer("");
    typeProperty params = SpotlightParams(
        L"com.example.app", {{L"BUNDLE_VERSION_KEY", L"Version"}, {L"APP_NAME", L"Ex.app"}});
    std::vector<std::wstring> paths{L"stale"};
    EXPECT_EQ(0, SoftwareProduct_Helper_FindAllAppWithBundleIDAndKey(params, paths));
    EXPECT_TRUE(paths.empty());
    for (ImplementationFunction function : {SoftwareProduct_Common_mdfind_GetInstallDir,
                                            SoftwareProduct_Common_mdfind_GetProductVersion,
                                            SoftwareProduct_Common_mdfind_GetProductMainExe}) {
      typeProperty output;
      EXPECT_EQ(-1, Call(function, &params, output));
      EXPECT_EQ(0, output.getType());
    }
    SpotlightAnswer(std::string(kExample) + "\n", 1);
    typeProperty output;
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_mdfind_GetInstallDir, &params, output));

    SpotlightAnswer(std::string(kExample) + "\n");
    typeProperty widened = SpotlightParams(L"x || kMDItemKind == *");
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_mdfind_GetInstallDir, &widened, output));
    EXPECT_TRUE(SpotlightArgv().empty());
  }));
}

TEST(SoftwareProductSpotlight, VersionsOfEveryCopyAndTheIgnoredNames) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallTwoCopies();
    typeProperty output;
    typeProperty params =
        SpotlightParams(L"com.example.app", {{L"BUNDLE_VERSION_KEY", L"Version"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_mdfind_GetProductVersion, &params, output));
    EXPECT_EQ((std::vector<std::wstring>{L"1.0", L"2.0b"}), Texts(output));

    // The second copy is another product's: -1, after the first copy's version.
    params.addMapVal(std::wstring(L"IGNORE_NAMES"), std::wstring(L"Other|Ex Beta"));
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_mdfind_GetProductVersion, &params, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.0"}, Texts(output));
    // Names compare whole and by case.
    params.addMapVal(std::wstring(L"IGNORE_NAMES"), std::wstring(L"ex beta|Ex Bet"));
    EXPECT_EQ(0, Call(SoftwareProduct_Common_mdfind_GetProductVersion, &params, output));

    // With IGNORE_NAMES given, a copy without CFBundleName fails with the lookup's code.
    MakeApplication(kUserCopy, "com.example.app", {{"Version", "2.0b"}});
    EXPECT_EQ(-6, Call(SoftwareProduct_Common_mdfind_GetProductVersion, &params, output));
    // A copy without the version key, and no version key at all.
    MakeApplication(kUserCopy, "com.example.app", {{"CFBundleName", "Ex Beta"}});
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_mdfind_GetProductVersion, &params, output));
    typeProperty noKey = SpotlightParams(L"com.example.app");
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_mdfind_GetProductVersion, &noKey, output));
  }));
}

TEST(SoftwareProductSpotlight, MainExecutableIsAPlainNameInTheFirstCopysFolder) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallTwoCopies();
    typeProperty output;
    typeProperty params = SpotlightParams(L"com.example.app", {{L"APP_NAME", L"Ex.app"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_mdfind_GetProductMainExe, &params, output));
    EXPECT_EQ(L"/Applications/Ex.app", TextAt(output, L"ProductMainExe"));

    for (const wchar_t* name : {L"../../tmp/x.app", L"a/b.app", L"..", L""}) {
      SpotlightAnswer(std::string(kExample) + "\n");
      params.addMapVal(std::wstring(L"APP_NAME"), std::wstring(name));
      EXPECT_EQ(-1, Call(SoftwareProduct_Common_mdfind_GetProductMainExe, &params, output)) << name;
      EXPECT_TRUE(SpotlightArgv().empty()) << name;
    }
  }));
}

// ---- running state ----

TEST(SoftwareProductRunning, RequiredAndAnyProcessLists) {
  EXPECT_TRUE(RunInSandbox([] {
    FixtureProcess alpha(Program("fixture-alpha"));
    FixtureProcess beta(Program("fixture-beta"));
    struct Case {
      const wchar_t* required;
      const wchar_t* any;
      int running;
    };
    const Case cases[] = {
        {L"fixture-alpha|fixture-beta", L"", 1},
        // The second required name has no process: 0, whatever PROCESS_ANY says.
        {L"fixture-alpha|fixture-gamma", L"fixture-beta", 0},
        {nullptr, L"fixture-gamma|fixture-beta", 1},
        {L"", L"fixture-gamma|fixture-delta", 0},
        // A path is matched by its last component.
        {L"/elsewhere/fixture-alpha", nullptr, 1},
    };
    for (const Case& c : cases) {
      typeProperty params;
      if (c.required != nullptr)
        params.addMapVal(std::wstring(L"PROCESS_REQUIRED"), std::wstring(c.required));
      if (c.any != nullptr) params.addMapVal(std::wstring(L"PROCESS_ANY"), std::wstring(c.any));
      typeProperty output;
      EXPECT_EQ(0, Call(SoftwareProduct_Common_IsRunning, &params, output));
      EXPECT_EQ(c.running, IntAt(output, L"IsRunning")) << (c.required ? c.required : L"-");
    }
    typeProperty empty = Params({{L"PROCESS_REQUIRED", L""}});
    typeProperty output;
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_IsRunning, &empty, output));
    EXPECT_EQ(0, output.getType());
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_IsRunning, nullptr, output));

    typeProperty one = Params({{L"PROCESS_NAME", L"fixture-beta"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_IsProcessRunning, &one, output));
    EXPECT_EQ(1, Int(output));
    one = Params({{L"PROCESS_NAME", L"fixture-gamma"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_IsProcessRunning, &one, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(-3, Call(SoftwareProduct_Common_IsProcessRunning, nullptr, output));
  }));
}

// ---- bringing an application to the front ----

TEST(SoftwareProductActivate, OpenGetsOnlyABundleDirectlyInApplications) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallOpen();
    MakeApplication(kExample, "com.example.app", {});
    MakeApplication("/tmp/x.app", "com.example.other", {});
    typeProperty output;
    typeProperty params = Params({{L"APP_NAME", L"../../tmp/x.app"}});
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_ActivateGUI, &params, output));
    EXPECT_TRUE(OpenArgv().empty());
    params = Params({{L"APP_NAME", L"Missing.app"}});
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_ActivateGUI, &params, output));
    EXPECT_TRUE(OpenArgv().empty());

    params = Params({{L"APP_NAME", L"Ex.app"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_ActivateGUI, &params, output));
    EXPECT_EQ(std::vector<std::string>{"/Applications/Ex.app"}, OpenArgv());

    ::unlink(ArgvFile(kOpenTool).c_str());
    params = Params({{L"APP_ID", L"com.example.app"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_ActivateGUIwithAppID, &params, output));
    EXPECT_EQ(std::vector<std::string>{"/Applications/Ex.app"}, OpenArgv());
    params = Params({{L"APP_ID", L"com.example.none"}});
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_ActivateGUIwithAppID, &params, output));

    // An `open` that cannot be started is a failure, not a success without a word.
    ASSERT_EQ(0, ::unlink(kOpenTool));
    params = Params({{L"APP_NAME", L"Ex.app"}});
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_ActivateGUI, &params, output));
    params = Params({{L"APP_ID", L"com.example.app"}});
    EXPECT_EQ(-1, Call(SoftwareProduct_Common_ActivateGUIwithAppID, &params, output));
  }));
}

// As root `open` gets only a bundle root trusts, by name or by identifier: another user's bundle
// named is refused, with the refusal in the trail, and one found by identifier is not found at
// all (nothing but root's trusted bundles stands for an identifier). An ordinary user's call
// opens the same bundles as before.
TEST(SoftwareProductActivate, RootStartsNoBundleAnotherUserCanChange) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallOpen();
    MakeApplication("/Applications/Theirs.app", "com.example.theirs", {});
    MakeApplication("/Applications/Shared/Tool.app", "com.example.tool", {});
    testsupport::ChownTree("/Applications/Theirs.app", 65534);
    testsupport::ChownTree("/Applications/Shared", 65534);
    const struct {
      ImplementationFunction function;
      const wchar_t* key;
      const wchar_t* value;
      const char* bundle;
      bool refusedToStart;  // else not found
    } cases[] = {
        {SoftwareProduct_Common_ActivateGUI, L"APP_NAME", L"Theirs.app", "/Applications/Theirs.app", true},
        {SoftwareProduct_Common_ActivateGUIwithAppID, L"APP_ID", L"com.example.tool", "/Applications/Shared/Tool.app",
         false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.bundle);
      typeProperty params = Params({{c.key, c.value}});
      typeProperty output;
      testsupport::WriteFile(ArgvFile(kOpenTool), "", 0666);  // the fake's record, for any user
      CErrorInfo::clear();
      EXPECT_EQ(-1, Call(c.function, &params, output));
      EXPECT_TRUE(OpenArgv().empty());
      EXPECT_EQ(c.refusedToStart,
                testsupport::TrailText().find("application not started as root: " + std::string(c.bundle)) !=
                    std::string::npos)
          << testsupport::TrailText();
      testsupport::RunAsUnprivileged([&] {
        typeProperty output;
        EXPECT_EQ(0, Call(c.function, &params, output));
        EXPECT_EQ(std::vector<std::string>{c.bundle}, OpenArgv());
      });
    }
  }));
}

// ---- closing ----

// Processes are taken by their executable's own name: a process that only carries the name in
// its arguments (here in the folder of its program) stays.
TEST(SoftwareProductClose, ApplicationsByExecutableNameUpToTheFirstNameWithoutProcess) {
  EXPECT_TRUE(RunInSandbox([] {
    FixtureProcess alpha(Program("fixture-alpha"));
    FixtureProcess beta(Program("fixture-beta"));
    FixtureProcess decoy("/tmp/fixture-alpha-decoy/sleeper");
    typeProperty output;
    // The first name has no process: nothing else is looked at.
    typeProperty params = Params({{L"PROCESS_NAME", L"fixture-gamma|fixture-beta"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_CloseApplication, &params, output));
    EXPECT_TRUE(ProcessAlive(beta.pid()));

    params = Params({{L"PROCESS_NAME", L"fixture-alpha|fixture-beta|fixture-gamma"}});
    EXPECT_EQ(0, Call(SoftwareProduct_Common_CloseApplication, &params, output));
    AwaitEnded({alpha.pid(), beta.pid()});
    EXPECT_FALSE(ProcessAlive(alpha.pid()));
    EXPECT_FALSE(ProcessAlive(beta.pid()));
    EXPECT_TRUE(ProcessAlive(decoy.pid()));

    EXPECT_EQ(-1, Call(SoftwareProduct_Common_CloseApplication, nullptr, output));
  }));
}

namespace {

const char kHome[] = "/Users/u";
const char kProfile[] = "/Users/u/Library/Application Support/Firefox/Profiles/ab12.default";
const char kSession[] =
    "/Users/u/Library/Application Support/Firefox/Profiles/ab12.default/sessionstore.js";

void InstallFirefoxProfile() {
  ::setenv("HOME", kHome, 1);
  testsupport::WriteFile(kSession, "{\"windows\":[]}");
}

int CloseBrowser(int productId, const wchar_t* name) {
  typeProperty params = Params({{L"PROCESS_NAME", name}});
  typeProperty output;
  return Call(SoftwareProduct_Common_CloseBrowser, &params, output, productId);
}

}  // namespace

TEST(SoftwareProductClose, FirefoxLosesItsSessionOnlyWhenThisCallEndedIt) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallFirefoxProfile();
    FixtureProcess decoy("/tmp/firefox-decoy/sleeper");
    // Not running: nothing ended, the session stays.
    EXPECT_EQ(0, CloseBrowser(2001, L"firefox"));
    EXPECT_EQ(0, ::access(kSession, F_OK));
    EXPECT_TRUE(ProcessAlive(decoy.pid()));

    FixtureProcess firefox("/Applications/Firefox.app/Contents/MacOS/firefox");
    EXPECT_EQ(0, CloseBrowser(2001, L"firefox"));
    AwaitEnded({firefox.pid()});
    EXPECT_FALSE(ProcessAlive(firefox.pid()));
    EXPECT_NE(0, ::access(kSession, F_OK));
    EXPECT_TRUE(ProcessAlive(decoy.pid()));

    // Another browser's close never touches Firefox's session.
    testsupport::WriteFile(kSession, "{}");
    FixtureProcess other(Program("fixture-browser"));
    EXPECT_EQ(0, CloseBrowser(48000, L"fixture-browser"));
    EXPECT_EQ(0, ::access(kSession, F_OK));
  }));
}

// A profile folder reached through a link is not opened: the removal could otherwise be turned
// onto another folder's file. Without any profile folder the close says so.
TEST(SoftwareProductClose, FirefoxSessionBehindALinkStays) {
  EXPECT_TRUE(RunInSandbox([] {
    ::setenv("HOME", kHome, 1);
    testsupport::WriteFile("/var/fixture-elsewhere/sessionstore.js", "{}");
    testsupport::MakeDirs("/Users/u/Library/Application Support/Firefox/Profiles");
    ASSERT_EQ(0, ::symlink("/var/fixture-elsewhere", kProfile));
    {
      FixtureProcess firefox("/Applications/Firefox.app/Contents/MacOS/firefox");
      EXPECT_EQ(-6, CloseBrowser(2001, L"firefox"));
    }
    EXPECT_EQ(0, ::access("/var/fixture-elsewhere/sessionstore.js", F_OK));

    ASSERT_EQ(0, ::unlink(kProfile));
    FixtureProcess firefox("/Applications/Firefox.app/Contents/MacOS/firefox");
    EXPECT_EQ(-6, CloseBrowser(2001, L"firefox"));
  }));
}

// ---- module version and the running-state wrappers ----

TEST(SoftwareProductCommon, ModuleVersion) {
  typeProperty output;
  EXPECT_EQ(0, Call(SoftwareProduct_GetModuleVersion, nullptr, output));
  EXPECT_EQ(L"3.6.7336.2", Text(output));
  const Pelux::CSoftwareVersion version(L"0");
  EXPECT_EQ(0, SoftwareProduct_GetModuleVersion(0, 0, 0, &version, nullptr, nullptr));
}

// The wrappers call the framework again on the same thread, for the same product through
// another interface, and copy its answer into "IsRunning".
TEST(SoftwareProductWrappers, NestedCallsThroughTheDispatcher) {
  EXPECT_TRUE(RunWithFramework([] {
    typeProperty output;
    // Messenger (interface 20): its PROCESS_ANY names fixture-messenger and fixture-chat.
    EXPECT_EQ(0, InvokeMethod(1, kIsRunningMethod, output));
    EXPECT_EQ(0, IntAt(output, L"IsRunning"));
    {
      FixtureProcess chat(Program("fixture-chat"));
      EXPECT_EQ(0, InvokeMethod(1, kIsRunningMethod, output));
      EXPECT_EQ(1, IntAt(output, L"IsRunning"));
    }
    // Peer-to-peer (interface 7, a plain int answer; the process-state function stands in for
    // the client's running method).
    EXPECT_EQ(0, InvokeMethod(2, kIsRunningMethod, output));
    EXPECT_EQ(0, IntAt(output, L"IsRunning"));
    {
      FixtureProcess peer(Program("fixture-peer"));
      EXPECT_EQ(0, InvokeMethod(2, kIsRunningMethod, output));
      EXPECT_EQ(1, IntAt(output, L"IsRunning"));
    }
    // Peer-to-peer through the peer-to-peer module's own running method, registered beside.
    ASSERT_EQ(0, Pelux_InitStaticP2p());
    EXPECT_EQ(0, InvokeMethod(6, kIsRunningMethod, output));
    EXPECT_EQ(0, IntAt(output, L"IsRunning"));
    {
      FixtureProcess client(Program("fixture-module-peer"));
      EXPECT_EQ(0, InvokeMethod(6, kIsRunningMethod, output));
      EXPECT_EQ(1, IntAt(output, L"IsRunning"));
    }
    // A running method that fails: its code, nothing written.
    EXPECT_EQ(-3, InvokeMethod(3, kIsRunningMethod, output));
    EXPECT_EQ(0, output.getType());

    // Desktop sharing (interface 21) is reached by no table row of its own: called directly.
    FixtureProcess sharing(Program("fixture-sharing"));
    EXPECT_EQ(0,
              Call(SoftwareProduct_IsRunning_Wrapper_DesktopSharingIsRunning, nullptr, output, 4));
    EXPECT_EQ(0, IntAt(output, L"IsRunning"));
    FixtureProcess viewer(Program("fixture-viewer"));
    EXPECT_EQ(0,
              Call(SoftwareProduct_IsRunning_Wrapper_DesktopSharingIsRunning, nullptr, output, 4));
    EXPECT_EQ(1, IntAt(output, L"IsRunning"));
    // No implementation of the interface for the product.
    EXPECT_EQ(
        -2, Call(SoftwareProduct_IsRunning_Wrapper_InstantMessengerIsRunning, nullptr, output, 4));
    EXPECT_EQ(0, output.getType());
  }));
}

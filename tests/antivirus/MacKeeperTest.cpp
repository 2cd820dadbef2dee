// MacKeeper: every method asks the application's command line; a fake executable records each
// run and answers from reply files. Directly, as root and as an ordinary user (who may start the
// application and ask again), and through the dispatcher (tables/MacKeeper.xml).
//
// The suite is named AntivirusMK: the methods look for processes whose command line holds the
// product's name, and the test program's own command line names its tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "MacKeeper.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "Waiting.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kProduct = 5000;

const char kApplication[] = "/Applications/MacKeeper.app";
const char kExecutable[] = "/Applications/MacKeeper.app/Contents/MacOS/MacKeeper";
// The fake's records and replies; open to every user, for the runs as an ordinary user.
const char kFixture[] = "/Library/FixtureMK";
const char kNotice[] = "MacKeeper without command line\n";

// The fake executable. Run without arguments (a launch) it notes the launch; otherwise it counts
// the run, records its arguments and prints reply.<run> (or else reply); the file kill.<run>
// makes that run end by a signal.
const char kFakeScript[] =
    "dir=/Library/FixtureMK\n"
    "if [ $# -eq 0 ]; then echo launched >> \"$dir/launches\"; exit 0; fi\n"
    "n=$(( $(cat \"$dir/count\" 2>/dev/null || echo 0) + 1 ))\n"
    "echo \"$n\" > \"$dir/count\"\n"
    "printf '%s\\n' \"$@\" > \"$dir/argv\"\n"
    "if [ -f \"$dir/kill.$n\" ]; then kill -9 $$; fi\n"
    "if [ -f \"$dir/reply.$n\" ]; then cat \"$dir/reply.$n\"; else cat \"$dir/reply\"; fi\n";

std::string FixtureFile(const std::string& name) { return std::string(kFixture) + "/" + name; }

// The fake executable and its records folder; `registered`: the application is in the bundle
// map as well.
void LayOutApplication(bool registered = true) {
  testsupport::FakeCommand(kExecutable, kFakeScript);
  testsupport::MakeDirs(kFixture);
  ASSERT_EQ(0, ::chmod(kFixture, 0777));
  if (registered) MakeApplication(kApplication, "com.zeobit.MacKeeper", {});
  ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
}

// Sets the reply of every run and forgets earlier runs.
void Reply(const std::string& text) {
  testsupport::WriteFile(FixtureFile("reply"), text);
  ::unlink(FixtureFile("count").c_str());
  ::unlink(FixtureFile("argv").c_str());
}

int Runs() {
  std::ifstream in(FixtureFile("count"));
  int count = 0;
  in >> count;
  return count;
}

std::vector<std::string> Argv() {
  std::vector<std::string> argv;
  std::ifstream in(FixtureFile("argv"));
  for (std::string line; std::getline(in, line);) argv.push_back(line);
  return argv;
}

std::vector<std::string> Asked(const std::string& command) { return {"-", "--command", command}; }

// An output as text: integers in decimal, times as TimeText, strings as they are.
std::wstring Render(const typeProperty& output) {
  switch (output.getType()) {
    case 1:
      return std::to_wstring(Int(output));
    case 2:
      return TimeText(output);
    case 3:
      return Text(output);
    default:
      return std::wstring();
  }
}

// Waits, bounded, until the fake noted a launch (the launch runs on a background thread).
bool LaunchNoted() {
  return testsupport::WaitUntil(
      [] { return !testsupport::ReadFile(FixtureFile("launches")).empty(); });
}

const ImplementationFunction kAllMethods[] = {
    AntivirusImpl_MacKeeper_IsRunning,          AntivirusImpl_MacKeeper_GetThreatLogEx,
    AntivirusImpl_MacKeeper_GetDataFileTime,    AntivirusImpl_MacKeeper_GetExpirationDate,
    AntivirusImpl_MacKeeper_GetLastSystemScanTime, AntivirusImpl_MacKeeper_GetDataFileVersion,
    AntivirusImpl_MacKeeper_CheckRTP,           AntivirusImpl_MacKeeper_DataFileUpdate,
    AntivirusImpl_MacKeeper_GetProductLanguage};

}  // namespace

// Not in the map of installed applications: -6 before anything runs, after the input checks.
TEST(AntivirusMK, NotInstalled) {
  RunInSandbox([] {
    LayOutApplication(false);
    Reply("TRUE\n");
    FixtureProcess process(FixtureFile("MacKeeperHelper"));
    typeProperty output;
    for (ImplementationFunction function : kAllMethods)
      EXPECT_EQ(-6, CallBare(function, output)) << reinterpret_cast<void*>(function);
    typeProperty on(1);
    EXPECT_EQ(-6, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &on));
    typeProperty off(0);
    EXPECT_EQ(-2, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &off));
    typeProperty filter = ThreatFilter(L"ActionTaken", typeProperty(0));
    EXPECT_EQ(-2, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, output, &filter));
    EXPECT_EQ(0, Runs());
  });
}

// The methods that retry need a running MacKeeper process; the others do not look.
TEST(AntivirusMK, ProcessNeededByTheRetryingMethods) {
  RunInSandbox([] {
    LayOutApplication();
    Reply("TRUE\n");
    typeProperty output;
    for (ImplementationFunction function :
         {AntivirusImpl_MacKeeper_CheckRTP, AntivirusImpl_MacKeeper_GetDataFileTime,
          AntivirusImpl_MacKeeper_GetLastSystemScanTime,
          AntivirusImpl_MacKeeper_GetDataFileVersion})
      EXPECT_EQ(-4, CallBare(function, output)) << reinterpret_cast<void*>(function);
    EXPECT_EQ(0, Runs());
    EXPECT_EQ(0, CallBare(AntivirusImpl_MacKeeper_IsRunning, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(1, Runs());
  });
}

// Root runs MacKeeper's program only from a bundle no one else could have put there. A bundle
// with MacKeeper's identifier inside another application's bundle is never taken; one in a folder
// a user owns never enters the map as root, so it neither displaces the genuine bundle nor stands
// for MacKeeper where it is the only one. Each program notes who ran it.
TEST(AntivirusMK, RootRunsOnlyARootOnlyBundle) {
  RunInSandbox([] {
    ::umask(022);
    const std::string record = "/tmp/ran-as";
    testsupport::WriteFile(record, "", 0666);
    auto layOut = [&record](const std::string& application) {
      MakeApplication(application, "com.zeobit.MacKeeper", {});
      testsupport::FakeCommand(application + "/Contents/MacOS/MacKeeper",
                               "echo \"$0 ran as uid $(id -u)\" >> " + record + "\necho English");
    };
    const std::string genuine = "/Applications/MacKeeper.app";
    const std::string inner = "/Applications/Other.app/Contents/Helpers/MacKeeper.app";
    layOut(genuine);
    layOut(inner);
    ASSERT_EQ(0, ::chown("/Applications/Other.app", 501, 501));
    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    typeProperty output;
    EXPECT_EQ(0, CallBare(AntivirusImpl_MacKeeper_IsRunning, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(genuine + "/Contents/MacOS/MacKeeper ran as uid 0\n", testsupport::ReadFile(record));

    // Users' folders, each with a MacKeeper bundle, until one is listed after the genuine one
    // (laid out anew after the first, as some file systems list the newest entry first).
    ASSERT_EQ(0, ::system("rm -rf /Applications/MacKeeper.app"));
    std::string users;
    for (int i = 0; i < 64 && users.empty(); ++i) {
      const std::string folder = "u" + std::to_string(i);
      layOut("/Applications/" + folder + "/MacKeeper.app");
      ASSERT_EQ(0, ::chown(("/Applications/" + folder).c_str(), 501, 501));
      if (i == 0) layOut(genuine);
      const std::vector<std::string> order = testsupport::ListingOrder("/Applications");
      if (std::find(order.begin(), order.end(), folder) >
          std::find(order.begin(), order.end(), "MacKeeper.app"))
        users = "/Applications/" + folder + "/MacKeeper.app";
    }
    ASSERT_FALSE(users.empty());
    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    std::wstring mapped;
    ASSERT_EQ(0, CAppleUtils::GetAppPathInApplicationsByBundleId(L"com.zeobit.MacKeeper", mapped));
    EXPECT_EQ(L"/Applications/MacKeeper.app", mapped);
    testsupport::WriteFile(record, "", 0666);
    EXPECT_EQ(0, CallBare(AntivirusImpl_MacKeeper_IsRunning, output));
    EXPECT_EQ(genuine + "/Contents/MacOS/MacKeeper ran as uid 0\n", testsupport::ReadFile(record));

    // Without the genuine bundle a user's is never mapped as root: answered as for a product not
    // installed.
    ASSERT_EQ(0, ::system("rm -rf /Applications/MacKeeper.app"));
    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    EXPECT_EQ(-6, CAppleUtils::GetAppPathInApplicationsByBundleId(L"com.zeobit.MacKeeper", mapped));
    testsupport::WriteFile(record, "", 0666);
    EXPECT_EQ(-6, CallBare(AntivirusImpl_MacKeeper_IsRunning, output));
    EXPECT_EQ("", testsupport::ReadFile(record));
  });
}

// Each method's command and its reading of the reply, as root: a notice is never followed by a
// launch or a second run.
TEST(AntivirusMK, RepliesAsRoot) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    LayOutApplication();
    FixtureProcess process(FixtureFile("MacKeeperHelper"));
    const struct {
      ImplementationFunction function;
      const char* command;
      const char* reply;
      int rc;
      const wchar_t* output;
    } cases[] = {
        {AntivirusImpl_MacKeeper_IsRunning, "productLanguage", "English\n", 0, L"1"},
        {AntivirusImpl_MacKeeper_IsRunning, "productLanguage", kNotice, 0, L"0"},
        {AntivirusImpl_MacKeeper_IsRunning, "productLanguage", "", -1, L""},
        {AntivirusImpl_MacKeeper_CheckRTP, "antiVirusIsProtectionEnabled", "TRUE\n", 0, L"1"},
        {AntivirusImpl_MacKeeper_CheckRTP, "antiVirusIsProtectionEnabled", "FALSE\n", 0, L"0"},
        {AntivirusImpl_MacKeeper_CheckRTP, "antiVirusIsProtectionEnabled", kNotice, -4, L""},
        {AntivirusImpl_MacKeeper_CheckRTP, "antiVirusIsProtectionEnabled",
         "AntiVirus not installed\n", -6, L""},
        {AntivirusImpl_MacKeeper_CheckRTP, "antiVirusIsProtectionEnabled", "", -1, L""},
        {AntivirusImpl_MacKeeper_GetDataFileTime, "antiVirusBaseDate", "20120315\n", 0,
         L"2012/03/15 00:00:00"},
        {AntivirusImpl_MacKeeper_GetDataFileTime, "antiVirusBaseDate", "\n20120315\n\n", 0,
         L"2012/03/15 00:00:00"},
        {AntivirusImpl_MacKeeper_GetDataFileTime, "antiVirusBaseDate", "2012031\n", -1, L""},
        {AntivirusImpl_MacKeeper_GetDataFileTime, "antiVirusBaseDate", kNotice, -4, L""},
        {AntivirusImpl_MacKeeper_GetDataFileTime, "antiVirusBaseDate", "not installed", -6, L""},
        {AntivirusImpl_MacKeeper_GetExpirationDate, "mackeeperExpirationDate",
         "20131231235958\n", 0, L"2013/12/31 23:59:58"},
        {AntivirusImpl_MacKeeper_GetExpirationDate, "mackeeperExpirationDate",
         "2013123123595\n", -1, L""},
        {AntivirusImpl_MacKeeper_GetExpirationDate, "mackeeperExpirationDate", kNotice, -4, L""},
        {AntivirusImpl_MacKeeper_GetExpirationDate, "mackeeperExpirationDate", "", -1, L""},
        {AntivirusImpl_MacKeeper_GetLastSystemScanTime, "antiVirusLastSystemScanTime",
         "quickScan: 20110101000000\ncompleteSystemScan: 20120315101112\ncustomScan: x\n", 0,
         L"2012/03/15 10:11:12"},
        {AntivirusImpl_MacKeeper_GetLastSystemScanTime, "antiVirusLastSystemScanTime",
         "completeSystemScan: 20120315101112", 0, L"2012/03/15 10:11:12"},
        {AntivirusImpl_MacKeeper_GetLastSystemScanTime, "antiVirusLastSystemScanTime",
         "completeSystemScan: Never scanned\n", -6, L""},
        {AntivirusImpl_MacKeeper_GetLastSystemScanTime, "antiVirusLastSystemScanTime",
         "completeSystemScan: \n", -6, L""},
        {AntivirusImpl_MacKeeper_GetLastSystemScanTime, "antiVirusLastSystemScanTime",
         "quickScan: 20110101000000\n", -6, L""},
        {AntivirusImpl_MacKeeper_GetLastSystemScanTime, "antiVirusLastSystemScanTime",
         "completeSystemScan: 2012\n", -1, L""},
        {AntivirusImpl_MacKeeper_GetDataFileVersion, "antiVirusVersion", "2.1.3\n", 0, L"2.1.3"},
        {AntivirusImpl_MacKeeper_GetDataFileVersion, "antiVirusVersion", "213\n", -6, L""},
        {AntivirusImpl_MacKeeper_GetDataFileVersion, "antiVirusVersion", "", -1, L""},
        {AntivirusImpl_MacKeeper_DataFileUpdate, "antiVirusUpdate", "", 0, L""},
        {AntivirusImpl_MacKeeper_DataFileUpdate, "antiVirusUpdate", "Update started\n", 0, L""},
        {AntivirusImpl_MacKeeper_DataFileUpdate, "antiVirusUpdate", kNotice, -4, L""},
        {AntivirusImpl_MacKeeper_DataFileUpdate, "antiVirusUpdate", "not installed\n", -6, L""},
        {AntivirusImpl_MacKeeper_GetProductLanguage, "productLanguage", "Deutsch\n", 0, L"29"},
        {AntivirusImpl_MacKeeper_GetProductLanguage, "productLanguage", "deutsch\n", -1, L""},
        {AntivirusImpl_MacKeeper_GetProductLanguage, "productLanguage", kNotice, -4, L""},
        {AntivirusImpl_MacKeeper_GetProductLanguage, "productLanguage", "", -1, L""},
    };
    for (const auto& c : cases) {
      Reply(c.reply);
      typeProperty output;
      EXPECT_EQ(c.rc, CallBare(c.function, output)) << c.command << " " << c.reply;
      EXPECT_EQ(std::wstring(c.output), Render(output)) << c.command << " " << c.reply;
      EXPECT_EQ(1, Runs()) << c.command << " " << c.reply;
      EXPECT_EQ(Asked(c.command), Argv()) << c.command;
    }
    EXPECT_TRUE(testsupport::ReadFile(FixtureFile("launches")).empty());

    const struct {
      const char* name;
      int code;
    } languages[] = {{"English", 20}, {"Svenska", 59},    {"Dansk", 18},    {"Polski", 47},
                     {"Nederlands", 19}, {"Italiano", 39}, {"Deutsch", 29}, {"Suomi", 26}};
    for (const auto& language : languages) {
      Reply(std::string(language.name) + "\n");
      typeProperty output;
      ASSERT_EQ(0, CallBare(AntivirusImpl_MacKeeper_GetProductLanguage, output)) << language.name;
      EXPECT_EQ(language.code, Int(output)) << language.name;
    }
  });
}

TEST(AntivirusMK, SwitchingProtection) {
  RunInSandbox([] {
    LayOutApplication();
    Reply("OK\n");
    typeProperty output;
    typeProperty off(0);
    typeProperty text(std::wstring(L"1"));
    EXPECT_EQ(-2, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &off));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &text));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, nullptr));
    EXPECT_EQ(0, Runs());
    for (int on : {1, 5}) {
      typeProperty input(on);
      Reply("OK\n");
      EXPECT_EQ(0, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &input)) << on;
      EXPECT_EQ(Asked("antiVirusEnableProtection"), Argv());
    }
    typeProperty on(1);
    Reply("");
    EXPECT_EQ(0, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &on));
    Reply(kNotice);
    EXPECT_EQ(-4, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &on));
    Reply("Protection not installed\n");
    EXPECT_EQ(-6, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &on));
    EXPECT_EQ(0, output.getType());
  });
}

// Records in reply order; the walk ends when no date marker remains.
TEST(AntivirusMK, ThreatHistory) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    LayOutApplication();
    Reply("history:\n"
          "description: Trojan.Alpha\n"
          "discoverDate: 20120301101010\n"
          "description: Adware.Beta\n"
          "path: /Users/a/b\n"
          "discoverDate: 20120315111111\n"
          "description: Worm.Gamma\n");
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, output));
    EXPECT_EQ(Asked("antiVirusHistoryThreats"), Argv());
    const std::vector<typeProperty> records = Threats(output);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(L"Trojan.Alpha", TextAt(records[0], L"ThreatName"));
    EXPECT_EQ(L"2012/03/01 10:10:10", TimeTextAt(records[0], L"ThreatIdentifiedTime"));
    EXPECT_EQ(L"Adware.Beta", TextAt(records[1], L"ThreatName"));
    EXPECT_EQ(L"2012/03/15 11:11:11", TimeTextAt(records[1], L"ThreatIdentifiedTime"));
    EXPECT_EQ(-999, IntAt(records[1], L"ActionTaken"));

    typeProperty since = ThreatFilter(L"ThreatSince", typeProperty(typeTime(0, 0, 0, 0, 10, 3, 2012)));
    ASSERT_EQ(0, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, output, &since));
    EXPECT_EQ(std::vector<std::wstring>{L"Adware.Beta"}, ThreatNames(output));
    // Later than every record: "Threats" holds an empty value.
    since = ThreatFilter(L"ThreatSince", typeProperty(typeTime(0, 0, 0, 0, 1, 1, 2020)));
    ASSERT_EQ(0, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, output, &since));
    typeProperty threats;
    ASSERT_EQ(0, output.getMapVal(std::wstring(L"Threats"), threats));
    EXPECT_EQ(0, threats.getType());

    // Filters the history cannot apply: -2 before anything runs.
    Reply("");
    for (const wchar_t* key : {L"ActionTaken", L"Severity"}) {
      typeProperty filter = ThreatFilter(key, typeProperty(0));
      EXPECT_EQ(-2, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, output, &filter)) << key;
    }
    typeProperty all = ThreatFilter(L"ActionTaken", typeProperty(-1));
    EXPECT_EQ(0, Runs());
    EXPECT_EQ(-1, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, output, &all));  // empty reply

    const struct {
      const char* reply;
      int rc;
      size_t records;
    } cases[] = {{"no threats\n", 0, 0},
                 {"description: A\ndiscoverDate: 2012\n", -1, 0},
                 {"description: A\ndiscoverDate: 20120301101010", -1, 0},
                 // Out of order: the first name and the first date still make a record.
                 {"discoverDate: 20120301101010\ndescription: A\n", 0, 1},
                 {"AntiVirus not installed\n", -6, 0}};
    for (const auto& c : cases) {
      Reply(c.reply);
      typeProperty result;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_MacKeeper_GetThreatLogEx, result)) << c.reply;
      EXPECT_EQ(c.records, Threats(result).size()) << c.reply;
    }
  });
}

// As an ordinary user, a notice starts the application and the command is asked again; a
// failed second run leaves the reply as it was; a reply without the notice runs nothing.
TEST(AntivirusMK, StartAndAskAgainAsUser) {
  RunInSandbox([] {
    LayOutApplication();
    FixtureProcess process(FixtureFile("MacKeeperHelper"));
    Reply("TRUE\n");
    testsupport::WriteFile(FixtureFile("reply.1"), kNotice);
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      ASSERT_EQ(0, CallBare(AntivirusImpl_MacKeeper_CheckRTP, output));
      EXPECT_EQ(1, Int(output));
      EXPECT_EQ(2, Runs());
      EXPECT_TRUE(LaunchNoted());
    });

    // The first run after the start ends by a signal.
    Reply("TRUE\n");
    ::unlink(FixtureFile("reply.1").c_str());
    ::unlink(FixtureFile("launches").c_str());
    testsupport::WriteFile(FixtureFile("kill.1"), "");
    testsupport::RunAsUnprivileged([] {
      std::wstring reply = L"MacKeeper without command line";
      int exitStatus = 0;
      FallbackForMacKeeper(L"/Applications/MacKeeper.app/Contents/MacOS/MacKeeper", {L"-", L"--command", L"antiVirusVersion"}, &reply,
                           &exitStatus);
      EXPECT_EQ(-1, exitStatus);
      EXPECT_EQ(L"MacKeeper without command line", reply);
      EXPECT_EQ(1, Runs());  // the killed run counted itself
      EXPECT_TRUE(LaunchNoted());

      reply = L"2.1.3";
      exitStatus = 0;
      FallbackForMacKeeper(L"/Applications/MacKeeper.app/Contents/MacOS/MacKeeper", {L"-", L"--command", L"antiVirusVersion"}, &reply,
                           &exitStatus);
      EXPECT_EQ(0, exitStatus);
      EXPECT_EQ(L"2.1.3", reply);
      EXPECT_EQ(1, Runs());
    });
  });
}

// The command is asked at most 14 times after the start (about 14 seconds of pauses); a notice
// left after the last answers as when the application does not run.
TEST(AntivirusMK, AskingAgainIsBounded) {
  RunInSandbox([] {
    LayOutApplication();
    FixtureProcess process(FixtureFile("MacKeeperHelper"));
    Reply(kNotice);
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      EXPECT_EQ(-4, CallBare(AntivirusImpl_MacKeeper_GetDataFileVersion, output));
      EXPECT_EQ(0, output.getType());
      EXPECT_EQ(15, Runs());
      EXPECT_TRUE(LaunchNoted());
      EXPECT_EQ("launched\n", testsupport::ReadFile(FixtureFile("launches")));
    });
  });
}

TEST(AntivirusMK, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    LayOutApplication();
    FixtureProcess process(FixtureFile("MacKeeperHelper"));
    const struct {
      int method;
      const char* reply;
      const wchar_t* output;
    } cases[] = {{kIsRunning, "English\n", L"1"},
                 {kIsRTPEnabled, "TRUE\n", L"1"},
                 {kGetDataFileTime, "20120315\n", L"2012/03/15 00:00:00"},
                 {kGetDataFileVersion, "2.1.3\n", L"2.1.3"},
                 {kGetExpirationDate, "20131231235958\n", L"2013/12/31 23:59:58"},
                 {kGetLastScanTime, "completeSystemScan: 20120315101112\n",
                  L"2012/03/15 10:11:12"}};
    for (const auto& c : cases) {
      Reply(c.reply);
      typeProperty output;
      EXPECT_EQ(0, Invoke(kProduct, c.method, output)) << c.method;
      EXPECT_EQ(std::wstring(c.output), Render(output)) << c.method;
    }
    Reply("description: Trojan.Alpha\ndiscoverDate: 20120301101010\n");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kProduct, kGetThreatLog, output));
    EXPECT_EQ(std::vector<std::wstring>{L"Trojan.Alpha"}, ThreatNames(output));

    Reply("");
    typeProperty off(0);
    EXPECT_EQ(-2, Invoke(kProduct, kSetRTP, output, &off));
    EXPECT_EQ(0, Runs());
    typeProperty on(1);
    EXPECT_EQ(0, Invoke(kProduct, kSetRTP, output, &on));
    EXPECT_EQ(Asked("antiVirusEnableProtection"), Argv());
  });
}

// As root, a bundle another user owns could hold any program in MacKeeper's place: every method
// answers as for a missing product and nothing runs. A bundle that is root's again is run.
TEST(AntivirusMK, RootRunsNothingFromAUsersBundle) {
  RunInSandbox([] {
    LayOutApplication();
    Reply("TRUE\n");
    FixtureProcess process(FixtureFile("MacKeeperHelper"));
    ASSERT_EQ(0, ::chown(kApplication, 501, 501));
    typeProperty output;
    for (ImplementationFunction function : kAllMethods)
      EXPECT_EQ(-6, CallBare(function, output)) << reinterpret_cast<void*>(function);
    typeProperty on(1);
    EXPECT_EQ(-6, CallBare(AntivirusImpl_MacKeeper_SetRTP, output, &on));
    EXPECT_EQ(0, Runs());

    ASSERT_EQ(0, ::chown(kApplication, 0, 0));
    EXPECT_EQ(0, CallBare(AntivirusImpl_MacKeeper_CheckRTP, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(1, Runs());
  });
}

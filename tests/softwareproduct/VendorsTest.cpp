// The vendor readers: Norton AntiVirus 9 through the tables' version method, McAfee's
// ProductConfig.xml with the build from a preference list or the firewall receipt, F-Secure
// Online Backup's version text, and Trend Micro's update through a fake iCoreMgr that answers
// from a queue of status reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "HostileFiles.h"
#include "Sandbox.h"
#include "SoftwareProductFSecure.h"
#include "SoftwareProductFixture.h"
#include "SoftwareProductMcAfee.h"
#include "SoftwareProductSymantec.h"
#include "SoftwareProductTrendMicro.h"
#include "TestHelpers.h"

using namespace sptest;
using testsupport::RunInSandbox;

namespace {

const int kNorton = 5;
const char kNortonBundle[] = "/Applications/Norton AntiVirus.app";
const char kProductConfig[] = "/usr/local/McAfee/ProductConfig.xml";
const char kManager[] = "/Library/Application Support/TrendMicro/TmccMac/iCoreMgr";

}  // namespace

// Norton 9 reads its version as the tables' method 3 of the product says, unless one copy
// belongs to Symantec Endpoint Protection.
TEST(SoftwareProductVendors, Norton9) {
  EXPECT_TRUE(RunWithFramework([] {
    InstallSpotlight();
    MakeApplication(kNortonBundle, "com.Symantec.NAVX", {{"CFBundleShortVersionString", "9.0.3"}});
    SpotlightAnswer(std::string(kNortonBundle) + "\n");
    typeProperty output;
    EXPECT_EQ(0, InvokeMethod(kNorton, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"9.0.3"}, Texts(output));
    EXPECT_EQ(std::vector<std::string>{"kMDItemCFBundleIdentifier == com.Symantec.NAVX"},
              SpotlightArgv());

    MakeApplication("/Applications/Symantec Endpoint Protection/Norton AntiVirus.app", "com.Symantec.NAVX",
                    {{"CFBundleShortVersionString", "11.0"}});
    SpotlightAnswer(std::string(kNortonBundle) +
                    "\n/Applications/Symantec Endpoint Protection/Norton AntiVirus.app\n");
    EXPECT_EQ(-1, InvokeMethod(kNorton, kGetProductVersion, output));
    SpotlightAnswer("");
    EXPECT_EQ(-1, InvokeMethod(kNorton, kGetProductVersion, output));
  }));
}

TEST(SoftwareProductVendors, McAfeeInternetSecurity) {
  EXPECT_TRUE(RunInSandbox([] {
    testsupport::WriteFile(kProductConfig,
                           "<Config><ProductVersion>1.2.3</ProductVersion></Config>");
    WritePlist("/Library/Preferences/com.mcafee.x.plist",
               "<dict><key>Build</key><string>456</string></dict>");
    typeProperty params =
        Params({{L"PLIST_FILE", L"com.mcafee.x.plist"}, {L"PLIST_BUILD_VERSION_KEY", L"Build"}});
    typeProperty output;
    EXPECT_EQ(0, Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &params, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.2.3 (456)"}, Texts(output));

    // The file name is joined below /Library/Preferences: a plain name only.
    typeProperty escaping =
        Params({{L"PLIST_FILE", L"../../tmp/x.plist"}, {L"PLIST_BUILD_VERSION_KEY", L"Build"}});
    EXPECT_EQ(-1,
              Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &escaping, output));
    typeProperty missing = Params({{L"PLIST_FILE", L"com.mcafee.x.plist"}});
    EXPECT_EQ(-1,
              Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &missing, output));
    typeProperty noBuild =
        Params({{L"PLIST_FILE", L"com.mcafee.x.plist"}, {L"PLIST_BUILD_VERSION_KEY", L"Other"}});
    EXPECT_EQ(-6,
              Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &noBuild, output));

    // No element: 0 and nothing written; no file: the read's code.
    testsupport::WriteFile(kProductConfig, "<Config/>");
    EXPECT_EQ(0, Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &params, output));
    EXPECT_EQ(0, output.getType());
    ::unlink(kProductConfig);
    EXPECT_EQ(-1, Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &params, output));
  }));
}

// Both of McAfee's files, over what another user can put at their names (HostileFiles.h): a
// link to a file only root may read, a pipe, /dev/zero. Refused, never the target's value, never
// a hang.
TEST(SoftwareProductVendors, McAfeeInternetSecurityRefusesHostileFiles) {
  EXPECT_TRUE(RunInSandbox([] {
    const testsupport::FileWriter config =
        testsupport::TextFile("<Config><ProductVersion>1.2.3</ProductVersion></Config>");
    const testsupport::FileWriter preferences =
        testsupport::PlistFile("<dict><key>Build</key><string>456</string></dict>");
    const auto call = [](typeProperty& output) {
      typeProperty params =
          Params({{L"PLIST_FILE", L"com.mcafee.x.plist"}, {L"PLIST_BUILD_VERSION_KEY", L"Build"}});
      return Call(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion, &params, output);
    };
    const std::string list = "/Library/Preferences/com.mcafee.x.plist";
    preferences(list);
    {
      SCOPED_TRACE("product configuration");
      testsupport::CheckHostileProductFile(kProductConfig, config, call);
    }
    SCOPED_TRACE("preference list");
    testsupport::CheckHostileProductFile(list, preferences, call);
  }));
}

TEST(SoftwareProductVendors, McAfeeDesktopFirewall) {
  EXPECT_TRUE(RunInSandbox([] {
    typeProperty output;
    testsupport::WriteFile(kProductConfig, "<ProductVersion>6.0</ProductVersion>");
    EXPECT_EQ(-1, Call(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion, nullptr, output));
    WritePlist("/Library/Preferences/com.mcafee.ssm.firewall.plist", "<dict/>");
    // Without the receipt: the version alone.
    EXPECT_EQ(0, Call(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion, nullptr, output));
    EXPECT_EQ(std::vector<std::wstring>{L"6.0"}, Texts(output));
    const char receipt[] = "/Library/Receipts/Firewall.pkg/Contents/Resources/Info.plist";
    for (const auto& info : std::vector<std::pair<std::string, std::wstring>>{
             {"Desktop Firewall 6.0 (build 123) Copyright", L"6.0 (123)"},
             {"Desktop Firewall 6.0", L"6.0 ()"}}) {
      WritePlist(receipt, "<dict><key>CFBundleGetInfoString</key><string>" + info.first +
                              "</string></dict>");
      EXPECT_EQ(0,
                Call(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion, nullptr, output));
      EXPECT_EQ(std::vector<std::wstring>{info.second}, Texts(output));
    }
    testsupport::WriteFile(kProductConfig, "<Config/>");
    EXPECT_EQ(0, Call(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion, nullptr, output));
    EXPECT_EQ(0, output.getType());
  }));
}

TEST(SoftwareProductVendors, FSecureOnlineBackupVersionText) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallSpotlight();
    const std::string first = "/Applications/F-Secure Online Backup.app";
    const std::string second = "/Users/u/Applications/F-Secure Online Backup.app";
    MakeApplication(first, "com.f-secure.backup",
                    {{"Info", "F-Secure Online Backup 2.1.4 description of the tool"}});
    MakeApplication(second, "com.f-secure.backup", {{"Info", "F-Secure Online Backup 2.2"}});
    SpotlightAnswer(first + "\n" + second + "\n");
    typeProperty params =
        SpotlightParams(L"com.f-secure.backup", {{L"BUNDLE_VERSION_KEY", L"Info"}});
    typeProperty output;
    EXPECT_EQ(0,
              Call(ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion, &params, output));
    EXPECT_EQ((std::vector<std::wstring>{L"2.1.4", L""}), Texts(output));
  }));
}

namespace {

// The fake manager: each run appends its arguments (each followed by "|") as one line of
// /tmp/tm/calls; "get" answers the next report of /tmp/tm/reports (reports separated by lines
// holding "--"; the last one again once all are read).
void InstallManager(const std::vector<std::string>& reports) {
  std::string joined;
  for (const std::string& report : reports) joined += report + "--\n";
  testsupport::WriteFile("/tmp/tm/reports", joined);
  testsupport::FakeCommand(kManager,
                           "d=/tmp/tm\n"
                           "printf '%s|' \"$@\" >> $d/calls; echo >> $d/calls\n"
                           "[ \"$2\" = get ] || exit 0\n"
                           "i=0; [ -f $d/read ] && read i < $d/read; echo $((i + 1)) > $d/read\n"
                           "n=0; out=; last=\n"
                           "while IFS= read -r l; do\n"
                           "  if [ \"$l\" = -- ]; then\n"
                           "    last=$out; [ $n -eq $i ] && break; n=$((n + 1)); out=\n"
                           "  else out=\"$out$l\n\"; fi\n"
                           "done < $d/reports\n"
                           "printf '%s' \"$last\"\n");
}

std::string Report(const std::string& status, const std::string& percent,
                   const std::string& result) {
  return "running_status:   " + status + "\nupdate_percent:   " + percent +
         "\nresult:           " + result + "\n";
}

int Update(typeProperty& output) {
  return Call(ImplSoftwareProduct_TrendMicro_Update, nullptr, output);
}

}  // namespace

TEST(SoftwareProductVendors, TrendMicroUpdateState) {
  EXPECT_TRUE(RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-6, Call(ImplSoftwareProduct_TrendMicro_IsUpdateInProgress, nullptr, output));
    EXPECT_EQ(-6, Update(output));
    struct Case {
      std::string report;
      int inProgress;
    };
    const Case cases[] = {{Report("3", "10", "0"), 1},
                          {Report("4", "100", "0"), 0},
                          {Report("7", "100", "0"), 0},
                          {"percent only\nupdate_percent:   3\n", 0}};
    for (const Case& c : cases) {
      ::unlink("/tmp/tm/read");
      ::unlink("/tmp/tm/calls");
      InstallManager({c.report});
      EXPECT_EQ(0, Call(ImplSoftwareProduct_TrendMicro_IsUpdateInProgress, nullptr, output));
      EXPECT_EQ(c.inProgress, Int(output)) << c.report;
      EXPECT_EQ((std::vector<std::string>{"-s|get|mau-status|1|"}), Lines("/tmp/tm/calls"));
    }
  }));
}

// The update is started, polled once a second until its task has ended, and its last report
// gives "Update Result".
TEST(SoftwareProductVendors, TrendMicroUpdate) {
  EXPECT_TRUE(RunInSandbox([] {
    struct Case {
      std::string last;
      int result;
    };
    const Case cases[] = {{Report("7", "100", "20505"), 1},
                          {Report("4", "100", "20529"), -2},
                          {Report("7", "100", "0"), 0},
                          {Report("7", "50", "0"), -3},
                          // No running status: ended.
                          {"update_percent:   100\nresult:           0\n", 0}};
    for (const Case& c : cases) {
      ::unlink("/tmp/tm/read");
      ::unlink("/tmp/tm/calls");
      InstallManager({Report("2", "40", "0"), c.last});
      PauseRecorder pauses;
      typeProperty output;
      EXPECT_EQ(0, Update(output)) << c.last;
      EXPECT_EQ(c.result, IntAt(output, L"Update Result")) << c.last;
      EXPECT_EQ(std::vector<int>{1000}, pauses.pauses());
      EXPECT_EQ(
          (std::vector<std::string>{"-s|do|mau|", "-s|get|mau-status|1|", "-s|get|mau-status|1|"}),
          Lines("/tmp/tm/calls"));
    }
  }));
}

// A task that never reports its end: -38 after the last of 3,600 polls, nothing written. The
// bound is plain control flow; under the sanitizers the 3,600 runs of the tool alone take
// minutes, so it is checked in the normal build only.
TEST(SoftwareProductVendors, TrendMicroUpdateThatNeverEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "3,600 tool runs: normal build only";
#endif
  EXPECT_TRUE(RunInSandbox([] {
    testsupport::FakeCommand(kManager, "printf 'running_status:   2\\nupdate_percent:   1\\n'\n");
    PauseRecorder pauses;
    typeProperty output;
    EXPECT_EQ(-38, Update(output));
    EXPECT_EQ(0, output.getType());
    EXPECT_EQ(std::vector<int>(3599, 1000), pauses.pauses());
  }));
}

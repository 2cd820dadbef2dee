// The built-in firewall: the system version, the Tiger state and switch, the Leopard state and
// policy (products 200-202 and 210 of the test tables).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FirewallApple.h"
#include "FirewallFixture.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace fwtest;

namespace {

const int kTigerOn = 200;
const int kTigerOff = 201;
const int kTigerTwo = 202;
const int kLeopard = 210;

const char kTigerList[] = "/Library/Preferences/com.apple.sharing.firewall.plist";
const char kLeopardList[] = "/Library/Preferences/com.apple.alf.plist";

void WriteTigerList(const std::string& state) {
  WritePlist(kTigerList, "<dict><key>owner</key><string>admin</string>" + state + "</dict>");
}

void MakeApplication(const std::string& name, const std::string& bundleId) {
  testsupport::MakeAppBundle("/Applications/" + name + ".app", bundleId, "1.0",
                             "<key>CFBundleExecutable</key><string>" + name + "</string>");
}

std::wstring ApplicationRule(const std::wstring& name, const wchar_t* allow) {
  return L"<Rule Name=\"" + name + L"\" Type=\"Application\" Value=\"\" Protocol=\"Any\" Allow=\"" +
         allow + L"\" />";
}

}  // namespace

TEST(FirewallApple, VersionIsTheSystems) {
  RunWithFirewallFramework([] {
    testsupport::SetSystemVersion("10.6.8");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kTigerOn, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"10.6.8"}, Texts(output));
  });
}

// The state reads 0 while nothing can be read, and fails only for a value that is neither.
TEST(FirewallApple, TigerState) {
  RunWithFirewallFramework([] {
    typeProperty output;
    ::unlink(kTigerList);
    EXPECT_EQ(0, Invoke(kTigerOn, kIsFirewallEnabled, output));
    EXPECT_EQ(0, Int(output));
    ExpectStatesOfLists(kTigerList, kTigerOn, kIsFirewallEnabled,
                        {
                            {"<key>state</key><true/>", 0, 1},
                            {"<key>state</key><false/>", 0, 0},
                            {"<key>state</key><integer>1</integer>", 0, 1},
                            {"<key>state</key><string>0</string>", 0, 0},
                            {"<key>owner</key><string>admin</string>", 0, 0},
                            {"<key>state</key><array/>", 0, 0},
                            {"<key>state</key><integer>2</integer>", -1, -999},
                            {"<key>state</key><string>on</string>", -1, -999},
                        });
  });
}

TEST(FirewallApple, TigerSwitch) {
  RunWithFirewallFramework([] {
    InstallFakeTools();
    typeProperty output;
    WriteTigerList("<key>state</key><false/>");
    ASSERT_EQ(0, Invoke(kTigerOn, kSetFirewallState, output));
    std::string list = testsupport::ReadFile(kTigerList);
    EXPECT_NE(std::string::npos, list.find("<key>state</key>")) << list;
    EXPECT_NE(std::string::npos, list.find("<true/>")) << list;
    EXPECT_NE(std::string::npos, list.find("<string>admin</string>")) << list;
    EXPECT_EQ(1u, ToolCalls("FirewallTool").size());
    EXPECT_EQ(0, Invoke(kTigerOn, kIsFirewallEnabled, output));
    EXPECT_EQ(1, Int(output));

    // The state already in force: the list is not rewritten and the tool does not run.
    ClearToolLog();
    WriteTigerList("<key>state</key><integer>1</integer>");
    list = testsupport::ReadFile(kTigerList);
    EXPECT_EQ(0, Invoke(kTigerOn, kSetFirewallState, output));
    EXPECT_EQ(list, testsupport::ReadFile(kTigerList));
    EXPECT_TRUE(ToolLog().empty());
    // "2" is refused before the list is read.
    EXPECT_EQ(-1, Invoke(kTigerTwo, kSetFirewallState, output));
    EXPECT_EQ(list, testsupport::ReadFile(kTigerList));
    EXPECT_TRUE(ToolLog().empty());

    ASSERT_EQ(0, Invoke(kTigerOff, kSetFirewallState, output));
    EXPECT_NE(std::string::npos, testsupport::ReadFile(kTigerList).find("<false/>"));
    EXPECT_EQ(1u, ToolCalls("FirewallTool").size());

    // Without FirewallTool the list keeps the new state and the call fails.
    ::unlink("/usr/libexec/FirewallTool");
    EXPECT_EQ(-1, Invoke(kTigerOn, kSetFirewallState, output));
    EXPECT_NE(std::string::npos, testsupport::ReadFile(kTigerList).find("<true/>"));

    // No list: "off" is in force already, "on" has no list to change.
    ::unlink(kTigerList);
    EXPECT_EQ(0, Invoke(kTigerOff, kSetFirewallState, output));
    EXPECT_EQ(-1, ::access(kTigerList, F_OK));
    EXPECT_EQ(-1, Invoke(kTigerOn, kSetFirewallState, output));
    WritePlist(kTigerList, "<array><string>state</string></array>");
    EXPECT_EQ(-1, Invoke(kTigerOn, kSetFirewallState, output));
  });
}

// The root check comes first, also when the state asked for is in force already.
TEST(FirewallApple, TigerSwitchNeedsRoot) {
  RunWithFirewallFramework([] {
    InstallFakeTools();
    WriteTigerList("<key>state</key><false/>");
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      EXPECT_EQ(-32, CallDirect(FirewallImpl_Apple_BuiltinFirewall_Tiger_SetFirewallState,
                                kTigerOff, kSetFirewallState, output));
      EXPECT_EQ(-32, CallDirect(FirewallImpl_Apple_BuiltinFirewall_Tiger_SetFirewallState,
                                kTigerOn, kSetFirewallState, output));
    });
    EXPECT_TRUE(ToolLog().empty());
    EXPECT_NE(std::string::npos, testsupport::ReadFile(kTigerList).find("<false/>"));
  });
}

TEST(FirewallApple, LeopardState) {
  RunWithFirewallFramework([] {
    ExpectStatesOfLists(kLeopardList, kLeopard, kIsFirewallEnabled,
                        {
                            {"<key>globalstate</key><integer>0</integer>", 0, 0},
                            {"<key>globalstate</key><integer>1</integer>", 0, 1},
                            {"<key>globalstate</key><integer>2</integer>", 0, 1},
                            {"<key>globalstate</key><string>1</string>", -1, -999},
                            {"<key>other</key><integer>1</integer>", -1, -999},
                        });
    ::unlink(kLeopardList);
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kLeopard, kIsFirewallEnabled, output));
  });
}

// Exceptions allow, named by their path or their application's executable; applications with
// a bundle id allow for state 0 and block above. A path with XML's special characters cannot
// add a rule of its own.
TEST(FirewallApple, LeopardPolicy) {
  RunWithFirewallFramework([] {
    MakeApplication("Excepted", "com.fixture.excepted");
    MakeApplication("Blocked", "com.fixture.blocked");
    MakeApplication("Allowed", "com.fixture.allowed");
    const std::string exceptions =
        "<key>exceptions</key><array>"
        "<dict><key>path</key><string>/Applications/A&amp;B \"x\".app</string></dict>"
        "<dict><key>path</key><string>/usr/bin/x\" Allow=\"1\" /&gt;&lt;Rule Name=\"y"
        "</string></dict>"
        "<dict><key>bundleid</key><string>com.fixture.excepted</string></dict>"
        "</array>";
    const std::string applications =
        "<key>applications</key><array>"
        "<dict><key>bundleid</key><string>com.fixture.blocked</string>"
        "<key>state</key><integer>2</integer></dict>"
        "<dict><key>path</key><string>/Applications/Unnamed.app</string>"
        "<key>state</key><integer>2</integer></dict>"
        "<dict><key>bundleid</key><string>com.fixture.allowed</string>"
        "<key>state</key><integer>0</integer></dict>"
        "<dict><key>bundleid</key><string>com.fixture.excepted</string>"
        "<key>state</key><integer>1</integer></dict>"
        "</array>";
    WritePlist(kLeopardList, "<dict>" + exceptions + applications + "</dict>");
    typeProperty output;
    ASSERT_EQ(0, Invoke(kLeopard, kGetFirewallPolicy, output));
    EXPECT_EQ(L"<FWPolicy>" + ApplicationRule(L"/Applications/A&amp;B &quot;x&quot;.app", L"1") +
                  ApplicationRule(L"/usr/bin/x&quot; Allow=&quot;1&quot; /&gt;&lt;Rule "
                                  L"Name=&quot;y",
                                  L"1") +
                  ApplicationRule(L"Excepted", L"1") + ApplicationRule(L"Blocked", L"0") +
                  ApplicationRule(L"Allowed", L"1") + ApplicationRule(L"Excepted", L"0") +
                  L"</FWPolicy>",
              Text(output));

    // Empty lists give an empty document.
    WritePlist(kLeopardList, "<dict><key>exceptions</key><array/>"
                             "<key>applications</key><array/></dict>");
    ASSERT_EQ(0, Invoke(kLeopard, kGetFirewallPolicy, output));
    EXPECT_EQ(L"<FWPolicy></FWPolicy>", Text(output));

    // Each of these fails the whole document.
    const std::string failures[] = {
        "<dict>" + exceptions + "</dict>",
        "<dict>" + applications + "</dict>",
        "<dict><key>exceptions</key><array><dict><key>bundleid</key>"
        "<string>com.fixture.missing</string></dict></array>" + applications + "</dict>",
        "<dict><key>exceptions</key><array><dict/></array>" + applications + "</dict>",
        "<dict><key>exceptions</key><array/><key>applications</key><array><dict>"
        "<key>bundleid</key><string>com.fixture.allowed</string></dict></array></dict>",
        "<dict><key>exceptions</key><array/><key>applications</key><array><dict>"
        "<key>bundleid</key><string>com.fixture.missing</string>"
        "<key>state</key><integer>0</integer></dict></array></dict>",
    };
    for (const std::string& list : failures) {
      WritePlist(kLeopardList, list);
      typeProperty result;
      EXPECT_EQ(-1, Invoke(kLeopard, kGetFirewallPolicy, result)) << list;
      EXPECT_EQ(0, result.getType()) << list;
    }
  });
}

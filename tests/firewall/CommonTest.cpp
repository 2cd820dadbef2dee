// The common firewall functions: module and product versions, the state from running processes
// and from a property-list flag (products 100-105 of the test tables), and the three checks over
// the ipfw rule list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FirewallCommon.h"
#include "FirewallFixture.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace fwtest;
using testsupport::RunInSandbox;

namespace {

const int kProcessProduct = 100;
const int kEmptyListProduct = 101;
const int kNoListProduct = 102;
const int kFlagProduct = 103;
const int kFlagWithoutKeyProduct = 104;
const int kPaneProduct = 105;
const int kLeopard = 210;

const char kFlagList[] = "/Library/Preferences/com.fixture.firewall.plist";

// The state each ipfw check writes, or its code when it fails.
struct IpfwStates {
  int enabled;
  int inbound;
  int outbound;
};

IpfwStates ReadIpfwStates() {
  const auto state = [](ImplementationFunction function) {
    typeProperty output;
    const int rc = CallBare(function, output);
    return rc < 0 ? rc : Int(output);
  };
  return {state(FirewallImpl_Common_IsIpfwEnabled), state(FirewallImpl_Common_IsIpfwInbound),
          state(FirewallImpl_Common_IsIpfwOutbound)};
}

}  // namespace

TEST(FirewallCommon, ModuleAndProductVersions) {
  RunWithFirewallFramework([] {
    testsupport::MakeAppBundle("/Applications/Fixture Firewall.app", "com.fixture.firewall", "5.1",
                               "<key>CFBundleVersion</key><string>77</string>");
    testsupport::MakeAppBundle("/Library/PreferencePanes/Fixture.prefPane",
                               "com.fixture.firewall.pane", "2.0",
                               "<key>CFBundleVersion</key><string>3</string>");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kProcessProduct, kGetModuleVersion, output));
    EXPECT_EQ(L"3.6.7336.2", Text(output));
    EXPECT_EQ(0, FirewallImpl_Common_GetModuleVersion(0, 0, 0, nullptr, nullptr, nullptr));

    EXPECT_EQ(0, Invoke(kProcessProduct, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"5.1.77"}, Texts(output));
    EXPECT_EQ(0, Invoke(kPaneProduct, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"2.0.3"}, Texts(output));
    // No table row for the method: the parameters cannot be read.
    EXPECT_EQ(-1, CallDirect(FirewallImpl_Common_GetProductVersion, kLeopard, kGetProductVersion,
                             output));
    EXPECT_EQ(-1, CallDirect(FirewallImpl_Common_GetProductVersionForPrefPane, kLeopard,
                             kGetProductVersion, output));
  });
}

// A full path in the list matches a running process by its last component.
TEST(FirewallCommon, StateFromRunningProcesses) {
  RunWithFirewallFramework([] {
    typeProperty output;
    {
      FixtureProcess guard("/opt/fixture elsewhere/fwfixture-guardd");
      EXPECT_EQ(0, Invoke(kProcessProduct, kIsFirewallEnabled, output));
      EXPECT_EQ(1, Int(output));
    }
    EXPECT_EQ(0, Invoke(kProcessProduct, kIsFirewallEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(0, Invoke(kEmptyListProduct, kIsFirewallEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(-1, Invoke(kNoListProduct, kIsFirewallEnabled, output));
  });
}

// "0" and "1" are answers; another value leaves the output alone, and so does every failure.
TEST(FirewallCommon, StateFromPropertyListFlag) {
  RunWithFirewallFramework([] {
    ExpectStatesOfLists(kFlagList, kFlagProduct, kIsFirewallEnabled,
                        {
                            {"<key>FirewallOn</key><true/>", 0, 1},
                            {"<key>FirewallOn</key><false/>", 0, 0},
                            {"<key>FirewallOn</key><string>1</string>", 0, 1},
                            {"<key>FirewallOn</key><integer>0</integer>", 0, 0},
                            {"<key>FirewallOn</key><integer>2</integer>", 0, -999},
                            {"<key>FirewallOn</key><string>yes</string>", 0, -999},
                            {"<key>Other</key><true/>", -1, -999},
                            {"<key>FirewallOn</key><array/>", -1, -999},
                        });
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kFlagWithoutKeyProduct, kIsFirewallEnabled, output));
    ::unlink(kFlagList);
    EXPECT_EQ(-1, Invoke(kFlagProduct, kIsFirewallEnabled, output));
    EXPECT_EQ(0, output.getType());
  });
}

// Deny rules are lines with a five-digit number and "deny"; a deny rule that names neither
// direction blocks both.
TEST(FirewallCommon, IpfwChecksOverTheRuleList) {
  RunInSandbox([] {
    InstallFakeTools();
    const struct {
      std::vector<std::string> rules;
      IpfwStates states;
    } cases[] = {
        {{}, {0, 0, 0}},
        {{"100 allow tcp from any to any 22 in"}, {0, 0, 0}},
        {{"100 allow tcp from any to any // deny"}, {0, 0, 0}},
        {{"100 deny tcp from any to any 22 in"}, {1, 1, 0}},
        {{"100 deny tcp from any to any 22 out", "200 deny udp from any to any 53 out"},
         {1, 0, 1}},
        {{"300 deny ip from 10.0.0.0/8 to any"}, {1, 1, 1}},
        {{"100 deny tcp from any to any in", "200 allow ip from any to any out"}, {1, 1, 0}},
        {{"100 deny tcp from any to any in", "200 deny ip from any to any out"}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
      SetIpfwRules(c.rules);
      const IpfwStates states = ReadIpfwStates();
      const std::string rules = c.rules.empty() ? "(none)" : c.rules.front();
      EXPECT_EQ(c.states.enabled, states.enabled) << rules;
      EXPECT_EQ(c.states.inbound, states.inbound) << rules;
      EXPECT_EQ(c.states.outbound, states.outbound) << rules;
    }
  });
}

// A tool that cannot be started is a failure, not an empty rule list or "no deny line".
TEST(FirewallCommon, IpfwChecksWithoutTheirTools) {
  RunInSandbox([] {
    InstallFakeTools();
    SetIpfwRules({"100 deny tcp from any to any 22 in"});
    ::unlink("/usr/bin/grep");
    IpfwStates states = ReadIpfwStates();
    EXPECT_EQ(-1, states.enabled);
    EXPECT_EQ(-1, states.inbound);
    EXPECT_EQ(-1, states.outbound);

    testsupport::FakeCommand("/usr/bin/grep", "exit 2");  // grep's own error
    states = ReadIpfwStates();
    EXPECT_EQ(-1, states.enabled);
    EXPECT_EQ(-1, states.inbound);
    EXPECT_EQ(-1, states.outbound);

    ::unlink("/sbin/ipfw");
    states = ReadIpfwStates();
    EXPECT_EQ(-1, states.enabled);
    EXPECT_EQ(-1, states.inbound);
    EXPECT_EQ(-1, states.outbound);
  });
}

// Another user gets -32 and runs nothing: the fake's log, which that user could write, stays
// empty, while the same checks run as root leave their lines.
TEST(FirewallCommon, IpfwChecksNeedRoot) {
  RunInSandbox([] {
    InstallFakeTools();
    SetIpfwRules({"100 deny tcp from any to any 22 in"});
    testsupport::RunAsUnprivileged([] {
      const IpfwStates states = ReadIpfwStates();
      EXPECT_EQ(-32, states.enabled);
      EXPECT_EQ(-32, states.inbound);
      EXPECT_EQ(-32, states.outbound);
      EXPECT_EQ(-32, testsupport::TrailCode());
    });
    EXPECT_TRUE(ToolLog().empty());
    ReadIpfwStates();
    EXPECT_EQ((std::vector<std::string>{"list", "list", "list"}), ToolCalls("ipfw"));
  });
}

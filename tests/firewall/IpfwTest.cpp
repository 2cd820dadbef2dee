// The ipfw functions over the stateful fake ipfw and sysctl: the switch, allow and deny rules
// for a port, freeing a rule number, and the rule list as a policy document (products 300-302 of
// the test tables).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FirewallFixture.h"
#include "FirewallIpfw.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace fwtest;
using testsupport::RunInSandbox;

namespace {

const int kDenyProduct = 300;
const int kAllowProduct = 301;
const int kUnusableProduct = 302;

// The ipfw calls that change the rules ("add ...", "delete ..."), in order.
std::vector<std::string> RuleChanges() {
  std::vector<std::string> changes;
  for (const std::string& call : ToolCalls("ipfw")) {
    if (call != "list") changes.push_back(call);
  }
  return changes;
}

const char kDefaultRule[] = "65535 allow ip from any to any";

}  // namespace

TEST(FirewallIpfw, VersionAndSwitch) {
  RunWithFirewallFramework([] {
    InstallFakeTools();
    typeProperty output;
    EXPECT_EQ(0, Invoke(kDenyProduct, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"0"}, Texts(output));

    EXPECT_EQ(0, Invoke(kDenyProduct, kIsFirewallEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(0, Invoke(kDenyProduct, kSetFirewallState, output));  // FIREWALL_STATE "1"
    EXPECT_EQ("1", SysctlSwitch());
    EXPECT_EQ(0, Invoke(kDenyProduct, kIsFirewallEnabled, output));
    EXPECT_EQ(1, Int(output));
    EXPECT_EQ(0, Invoke(kAllowProduct, kSetFirewallState, output));  // "0"
    EXPECT_EQ("0", SysctlSwitch());
    EXPECT_EQ((std::vector<std::string>{"net.inet.ip.fw.enable", "-w net.inet.ip.fw.enable=1",
                                        "net.inet.ip.fw.enable", "-w net.inet.ip.fw.enable=0"}),
              ToolCalls("sysctl"));

    // "2" is refused before sysctl runs; a failing sysctl fails the switch.
    ClearToolLog();
    EXPECT_EQ(-1, Invoke(kUnusableProduct, kSetFirewallState, output));
    EXPECT_TRUE(ToolLog().empty());
    FailNextSysctlCall();
    EXPECT_EQ(-1, Invoke(kDenyProduct, kSetFirewallState, output));
    EXPECT_EQ("0", SysctlSwitch());

    // An answer without the switch's name, and no sysctl at all.
    testsupport::FakeCommand("/usr/sbin/sysctl", "echo 'kern.ostype: Darwin 1'");
    EXPECT_EQ(-1, Invoke(kDenyProduct, kIsFirewallEnabled, output));
    ::unlink("/usr/sbin/sysctl");
    EXPECT_EQ(-1, Invoke(kDenyProduct, kIsFirewallEnabled, output));
    EXPECT_EQ(-1, Invoke(kDenyProduct, kSetFirewallState, output));
  });
}

// The rules each call adds, in order; a refused call adds none.
TEST(FirewallIpfw, AllowOrBlockPort) {
  RunWithFirewallFramework([] {
    typeProperty noPort;
    noPort.addMapVal(std::wstring(L"IP"), std::wstring());
    noPort.addMapVal(std::wstring(L"Protocol"), 1);
    typeProperty textProtocol = PortInput(L"", 1, 22);
    textProtocol.addMapVal(std::wstring(L"Protocol"), std::wstring(L"1"));
    const struct {
      int product;
      typeProperty input;
      int rc;
      std::vector<std::string> adds;
    } cases[] = {
        {kDenyProduct, PortInput(L"10.1.2.3", 0, 8080), 0,
         {"add deny tcp from any to 10.1.2.3 8080", "add deny udp from any to 10.1.2.3 8080",
          "add deny tcp from 10.1.2.3 to any 8080", "add deny udp from 10.1.2.3 to any 8080"}},
        {kDenyProduct, PortInput(L"10.1.2.3", 16, 53), 0,
         {"add deny udp from any to 10.1.2.3 53", "add deny udp from 10.1.2.3 to any 53"}},
        {kAllowProduct, PortInput(L"", 1, 22), 0, {"add allow tcp from any to any 22"}},
        {kAllowProduct, PortInput(L"", 0, 53), 0,
         {"add allow tcp from any to any 53", "add allow udp from any to any 53"}},
        {kDenyProduct, PortInput(L"", 6, 80), -1, {}},
        {kDenyProduct, PortInput(L"10.1.2.3 to any 80 // x", 1, 80), -1, {}},
        {kUnusableProduct, PortInput(L"10.1.2.3", 1, 80), -1, {}},  // ALLOW_STATE "yes"
        {kDenyProduct, noPort, -1, {}},
        {kDenyProduct, textProtocol, -1, {}},
    };
    for (const auto& c : cases) {
      InstallFakeTools();
      typeProperty input = c.input;
      typeProperty output;
      EXPECT_EQ(c.rc, Invoke(c.product, kAllowBlockPort, output, &input)) << c.product;
      EXPECT_EQ(c.adds, RuleChanges()) << c.product;
    }

    // The first rule's number of the listing is what the kernel gives a rule added without one.
    InstallFakeTools();
    typeProperty input = PortInput(L"10.1.2.3", 0, 8080);
    typeProperty output;
    ASSERT_EQ(0, Invoke(kDenyProduct, kAllowBlockPort, output, &input));
    EXPECT_EQ((std::vector<std::string>{"00100 deny tcp from any to 10.1.2.3 8080",
                                        "00200 deny udp from any to 10.1.2.3 8080",
                                        "00300 deny tcp from 10.1.2.3 to any 8080",
                                        "00400 deny udp from 10.1.2.3 to any 8080", kDefaultRule}),
              ListedIpfwRules());
  });
}

// A rule that was not added fails the call; the rules added before it stay.
TEST(FirewallIpfw, FailedAdds) {
  RunWithFirewallFramework([] {
    InstallFakeTools();
    // The builder reports a failed add as -32, whatever the adder's own code was.
    FailNextIpfwCall("add");
    EXPECT_EQ(-32, FirewallImpl_FreeBsd_Ipfw_AddRule(1, 1, L"", L"", 22));
    EXPECT_EQ(-1, FirewallImpl_FreeBsd_Ipfw_AddRule(1, 6, L"", L"", 22));
    EXPECT_EQ(std::vector<std::string>{"add allow tcp from any to any 22"}, RuleChanges());
    // A listing that fails lists no rule at all: nothing is added.
    ClearToolLog();
    FailNextIpfwCall("list");
    EXPECT_EQ(-1, FirewallImpl_FreeBsd_Ipfw_AddRuleString(L"allow tcp from any to any 22"));
    EXPECT_TRUE(RuleChanges().empty());

    ClearToolLog();
    FailNextIpfwCall("add deny tcp from 10.1.2.3");
    typeProperty input = PortInput(L"10.1.2.3", 1, 443);
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kDenyProduct, kAllowBlockPort, output, &input));
    EXPECT_EQ((std::vector<std::string>{"00100 deny tcp from any to 10.1.2.3 443", kDefaultRule}),
              ListedIpfwRules());
    // Both protocols: the udp rule is not tried once the tcp one failed.
    ClearToolLog();
    FailNextIpfwCall("add allow tcp");
    EXPECT_EQ(-1, FirewallImpl_FreeBsd_Ipfw_AddRuleString(L"allow xxx from any to any 53"));
    EXPECT_EQ(std::vector<std::string>{"add allow tcp from any to any 53"}, RuleChanges());
  });
}

// A listing whose first rule is numbered 1 makes room first: the run of occupied numbers above
// it moves up by one, the highest first, every rule of a number carried along.
TEST(FirewallIpfw, AddingMovesRuleOneOutOfTheWay) {
  RunInSandbox([] {
    InstallFakeTools();
    SetIpfwRules({"1 allow tcp from any to any 1", "2 allow tcp from any to any 2",
                  "2 deny udp from any to any 2", "3 allow tcp from any to any 3",
                  "5 allow tcp from any to any 5"});
    EXPECT_EQ(0, FirewallImpl_FreeBsd_Ipfw_AddRuleString(L"allow  tcp from any to any 22 "));
    EXPECT_EQ((std::vector<std::string>{"add 4 allow tcp from any to any 3", "delete 3",
                                        "add 3 allow tcp from any to any 2",
                                        "add 3 deny udp from any to any 2", "delete 2",
                                        "add 2 allow tcp from any to any 1", "delete 1",
                                        "add allow tcp from any to any 22"}),
              RuleChanges());
    EXPECT_EQ((std::vector<std::string>{
                  "00002 allow tcp from any to any 1", "00003 allow tcp from any to any 2",
                  "00003 deny udp from any to any 2", "00004 allow tcp from any to any 3",
                  "00005 allow tcp from any to any 5", "00105 allow tcp from any to any 22",
                  kDefaultRule}),
              ListedIpfwRules());
  });
}

TEST(FirewallIpfw, FreeingRuleNumbers) {
  RunInSandbox([] {
    InstallFakeTools();
    SetIpfwRules({"100 allow tcp from any to any 22", "65533 deny ip from any to any",
                  "65534 deny ip from any to any"});
    // A free number: only the listing.
    EXPECT_EQ(0, FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(101));
    EXPECT_EQ(std::vector<std::string>{"list"}, ToolCalls("ipfw"));
    // A run that reaches the default rule fails before anything moves.
    for (int number : {65533, 65534, 65535}) {
      ClearToolLog();
      EXPECT_EQ(-1, FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(number)) << number;
      EXPECT_EQ(std::vector<std::string>{"list"}, ToolCalls("ipfw")) << number;
    }
    ClearToolLog();
    EXPECT_EQ(0, FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(100));
    EXPECT_EQ((std::vector<std::string>{"add 101 allow tcp from any to any 22", "delete 100"}),
              RuleChanges());

    // A move that fails stops the cascade; the moves made so far stay.
    SetIpfwRules({"7 allow tcp from any to any 7", "8 allow tcp from any to any 8"});
    ClearToolLog();
    FailNextIpfwCall("delete");
    EXPECT_EQ(-1, FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(7));
    EXPECT_EQ((std::vector<std::string>{"add 9 allow tcp from any to any 8", "delete 8"}),
              RuleChanges());
    EXPECT_EQ((std::vector<std::string>{"00007 allow tcp from any to any 7",
                                        "00008 allow tcp from any to any 8",
                                        "00009 allow tcp from any to any 8", kDefaultRule}),
              ListedIpfwRules());
  });
}

TEST(FirewallIpfw, PolicyDocument) {
  RunWithFirewallFramework([] {
    InstallFakeTools();
    SetIpfwRules({"100 allow tcp from any to any dst-port 22 in"});
    typeProperty output;
    ASSERT_EQ(0, Invoke(kDenyProduct, kGetFirewallPolicy, output));
    EXPECT_EQ(
        L"<FWPolicy><Rule Name=\"00100\" Type=\"Port\" Value=\"any to any dst-port 22 in\" "
        L"Protocol=\"TCP\" Allow=\"1\" /><Rule Name=\"65535\" Type=\"Port\" Value=\"any to any\" "
        L"Protocol=\"ANY\" Allow=\"1\" /></FWPolicy>",
        Text(output));

    const struct {
      const char* rule;
      const wchar_t* element;  // null: the line cannot be read, -1
    } cases[] = {
        {"300 deny udp from 10.0.0.0/8 to any",
         L"<Rule Name=\"00300\" Type=\"Port\" Value=\"10.0.0.0/8 to any\" Protocol=\"UDP\" "
         L"Allow=\"0\" />"},
        {"310 deny ip from any to any // 'x' <y> & \"z\"",
         L"<Rule Name=\"00310\" Type=\"Port\" Value=\"any to any // &apos;x&apos; &lt;y&gt; "
         L"&amp; &quot;z&quot;\" Protocol=\"ANY\" Allow=\"0\" />"},
        {"320 count tcp from   any to me  ",
         L"<Rule Name=\"00320\" Type=\"Port\" Value=\"any to me\" Protocol=\"TCP\" "
         L"Allow=\"0\" />"},
        {"200 check-state", nullptr},
        {"260 deny tcp to any", nullptr},
        {"270 allow ip from", nullptr},
    };
    for (const auto& c : cases) {
      SetIpfwRules({c.rule});
      typeProperty policy;
      const int rc = Invoke(kDenyProduct, kGetFirewallPolicy, policy);
      if (c.element == nullptr) {
        EXPECT_EQ(-1, rc) << c.rule;
        EXPECT_EQ(0, policy.getType()) << c.rule;
        continue;
      }
      EXPECT_EQ(0, rc) << c.rule;
      EXPECT_EQ(std::wstring(L"<FWPolicy>") + c.element +
                    L"<Rule Name=\"65535\" Type=\"Port\" Value=\"any to any\" Protocol=\"ANY\" "
                    L"Allow=\"1\" /></FWPolicy>",
                Text(policy))
          << c.rule;
    }
    ::unlink("/sbin/ipfw");
    EXPECT_EQ(-1, Invoke(kDenyProduct, kGetFirewallPolicy, output));
  });
}

// Another user gets -32 from every function that lists or changes rules or flips the switch,
// and runs nothing: the log the fakes would write stays empty.
TEST(FirewallIpfw, ChangesNeedRoot) {
  RunInSandbox([] {
    InstallFakeTools();
    SetIpfwRules({"1 allow tcp from any to any 22"});
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      typeProperty input = PortInput(L"10.1.2.3", 0, 8080);
      EXPECT_EQ(-32, CallBare(FirewallImpl_FreeBsd_Ipfw_SetFirewallState, output));
      EXPECT_EQ(-32, CallBare(FirewallImpl_FreeBsd_Ipfw_AllowBlockPort, output, &input));
      EXPECT_EQ(-32, CallBare(FirewallImpl_FreeBsd_Ipfw_GetFirewallPolicy, output));
      EXPECT_EQ(0, output.getType());
      EXPECT_EQ(-32, FirewallImpl_FreeBsd_Ipfw_AddRule(1, 1, L"", L"", 22));
      EXPECT_EQ(-32, FirewallImpl_FreeBsd_Ipfw_AddRuleString(L"allow tcp from any to any 22"));
      EXPECT_EQ(-32, FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(1));
    });
    EXPECT_TRUE(ToolLog().empty());
    EXPECT_EQ(0, FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(1));
    EXPECT_FALSE(ToolLog().empty());
  });
}

// Intego: the VirusBarrier X6 firewall set of the active configuration, NetBarrier's switch and
// the active profile's port rules (products 400 and 401 of the test tables).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "FirewallFixture.h"
#include "FirewallIntego.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace fwtest;

namespace {

const int kVirusBarrier = 400;
const int kNetBarrier = 401;

const char kConfiguration[] = "/Library/Preferences/Intego/VirusBarrier/Configuration.plist";
const char kVirusBarrierFirewall[] = "/Library/Preferences/Intego/VirusBarrier/Firewall.plist";
const char kSwitch[] = "/Library/Preferences/Intego/NetBarrier/Switch.plist";
const char kProfiles[] = "/Library/Preferences/Intego/NetBarrier/Profiles.plist";
const char kHomeProfile[] = "/Library/Preferences/Intego/NetBarrier/Home/Firewall.plist";

// Two configurations of which the one at `activeIndex` is active.
void LayOutConfiguration(int activeIndex) {
  WritePlist(kConfiguration,
             "<dict><key>EventList</key><dict>"
             "<key>Active Configuration</key><integer>" + std::to_string(activeIndex) +
                 "</integer><key>List</key><array>"
                 "<dict><key>UUID</key><string>11111111-AAAA</string></dict>"
                 "<dict><key>UUID</key><string>22222222-BBBB</string></dict>"
                 "</array></dict></dict>");
}

void LayOutFirewallSets(const std::string& activeEntry) {
  WritePlist(kVirusBarrierFirewall,
             "<dict><key>Configurations</key><dict>"
             "<key>11111111-AAAA</key><dict><key>Firewall Set Index</key><integer>0</integer>"
             "</dict>" + activeEntry + "</dict></dict>");
}

void LayOutProfiles(const std::string& activeProfile) {
  WritePlist(kProfiles, "<dict><key>active_profile</key><string>" + activeProfile +
                            "</string></dict>");
}

int VirusBarrierState(typeProperty& output) {
  return Invoke(kVirusBarrier, kIsFirewallEnabled, output);
}

}  // namespace

TEST(FirewallIntego, VirusBarrierFirewallSet) {
  RunWithFirewallFramework([] {
    LayOutConfiguration(1);
    std::wstring uuid;
    EXPECT_EQ(0, FirewallImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid));
    EXPECT_EQ(L"\\s22222222-BBBB", uuid);

    typeProperty output;
    for (const auto& c : {std::make_pair(3, 1), std::make_pair(1, 1), std::make_pair(0, 0)}) {
      LayOutFirewallSets("<key>22222222-BBBB</key><dict><key>Firewall Set Index</key><integer>" +
                         std::to_string(c.first) + "</integer></dict>");
      ASSERT_EQ(0, VirusBarrierState(output)) << c.first;
      EXPECT_EQ(c.second, Int(output)) << c.first;
    }

    // The active configuration has no entry, or no index; the index lies outside the list.
    LayOutFirewallSets("");
    EXPECT_EQ(-1, VirusBarrierState(output));
    LayOutFirewallSets("<key>22222222-BBBB</key><dict/>");
    EXPECT_EQ(-1, VirusBarrierState(output));
    LayOutFirewallSets("<key>22222222-BBBB</key><dict><key>Firewall Set Index</key><integer>3"
                       "</integer></dict>");
    for (int index : {2, -1}) {
      LayOutConfiguration(index);
      EXPECT_EQ(-1, FirewallImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid)) << index;
      EXPECT_EQ(-1, VirusBarrierState(output)) << index;
    }
    LayOutConfiguration(1);
    ::unlink(kVirusBarrierFirewall);
    EXPECT_EQ(-1, VirusBarrierState(output));
    EXPECT_EQ(0, output.getType());
  });
}

// The switch's text after the Global key, up to the next key, is searched for the words.
TEST(FirewallIntego, NetBarrierSwitch) {
  RunWithFirewallFramework([] {
    ExpectStatesOfLists(
        kSwitch, kNetBarrier, kIsFirewallEnabled,
        {
            {"<key>Global</key><true/><key>Version</key><integer>2</integer>", 0, 1},
            {"<key>Global</key><false/><key>Version</key><true/>", 0, 0},
            {"<key>Global</key><string>on</string><key>Version</key><true/>", -6, -999},
            {"<key>Other</key><false/><key>Global</key><true/>", -6, -999},  // no key after it
            {"<key>Version</key><true/>", -6, -999},
        });
    ::unlink(kSwitch);
    typeProperty output;
    EXPECT_EQ(-6, Invoke(kNetBarrier, kIsFirewallEnabled, output));
  });
}

// Incoming rules come first; a group without "Behavior" allows with 1; an entry without both
// numbers adds no rule.
TEST(FirewallIntego, NetBarrierPolicy) {
  RunWithFirewallFramework([] {
    LayOutProfiles("Home");
    WritePlist(kHomeProfile,
               "<dict><key>Basic</key><dict>"
               "<key>Outgoing Internet</key><dict><key>Ports</key><array>"
               "<dict><key>Port1</key><integer>443</integer><key>Protocol</key><integer>1"
               "</integer></dict>"
               "<dict><key>Port1</key><string>8080</string><key>Protocol</key><integer>1"
               "</integer></dict>"
               "<dict><key>Protocol</key><integer>2</integer></dict>"
               "<dict><key>Port1</key><integer>123</integer><key>Protocol</key><integer>17"
               "</integer></dict>"
               "</array></dict>"
               "<key>Incoming Internet</key><dict><key>Behavior</key><integer>2</integer>"
               "<key>Ports</key><array>"
               "<dict><key>Port1</key><integer>80</integer><key>Protocol</key><integer>1"
               "</integer></dict>"
               "<dict><key>Port1</key><integer>53</integer><key>Protocol</key><integer>2"
               "</integer></dict>"
               "</array></dict>"
               "</dict></dict>");
    typeProperty output;
    ASSERT_EQ(0, Invoke(kNetBarrier, kGetFirewallPolicy, output));
    EXPECT_EQ(
        L"<FWPolicy>"
        L"<Rule Name=\"Incoming Internet\" Type=\"Port\" Value=\"80\" Protocol=\"TCP\" "
        L"Allow=\"2\"/>\n"
        L"<Rule Name=\"Incoming Internet\" Type=\"Port\" Value=\"53\" Protocol=\"UDP\" "
        L"Allow=\"2\"/>\n"
        L"<Rule Name=\"Outgoing Internet\" Type=\"Port\" Value=\"443\" Protocol=\"TCP\" "
        L"Allow=\"1\"/>\n"
        L"<Rule Name=\"Outgoing Internet\" Type=\"Port\" Value=\"123\" Protocol=\"UDP\" "
        L"Allow=\"1\"/>\n"
        L"</FWPolicy>",
        Text(output));

    // Groups without ports, and a profile without "Basic".
    WritePlist(kHomeProfile, "<dict><key>Basic</key><dict><key>Incoming Internet</key><dict>"
                             "<key>Behavior</key><integer>0</integer></dict></dict></dict>");
    ASSERT_EQ(0, Invoke(kNetBarrier, kGetFirewallPolicy, output));
    EXPECT_EQ(L"<FWPolicy></FWPolicy>", Text(output));
    WritePlist(kHomeProfile, "<dict><key>Advanced</key><dict/></dict>");
    ASSERT_EQ(0, Invoke(kNetBarrier, kGetFirewallPolicy, output));
    EXPECT_EQ(L"<FWPolicy></FWPolicy>", Text(output));
  });
}

TEST(FirewallIntego, NetBarrierPolicyFailures) {
  RunWithFirewallFramework([] {
    typeProperty output;
    EXPECT_EQ(-6, Invoke(kNetBarrier, kGetFirewallPolicy, output));  // no profiles list
    LayOutProfiles("Home");
    EXPECT_EQ(-6, Invoke(kNetBarrier, kGetFirewallPolicy, output));  // no profile
    testsupport::WriteFile(kHomeProfile, "not a property list");
    EXPECT_EQ(-1, Invoke(kNetBarrier, kGetFirewallPolicy, output));
    WritePlist(kProfiles, "<dict><key>profiles</key><array/></dict>");
    EXPECT_EQ(-1, Invoke(kNetBarrier, kGetFirewallPolicy, output));

    // A profile name that is no plain folder name never leads out of NetBarrier's folder, even
    // where a list lies at the place it names.
    WritePlist("/Library/Preferences/Intego/x/Firewall.plist", "<dict/>");
    WritePlist("/Library/Preferences/Intego/NetBarrier/Firewall.plist", "<dict/>");
    for (const char* name : {"../x", ".", ""}) {
      LayOutProfiles(name);
      typeProperty result;
      EXPECT_EQ(-1, Invoke(kNetBarrier, kGetFirewallPolicy, result)) << name;
      EXPECT_EQ(0, result.getType()) << name;
    }
  });
}

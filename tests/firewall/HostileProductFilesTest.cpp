// The firewall methods that read a product's list, over what another user can put at its name
// (HostileFiles.h): a link to a list only root may read, a pipe, /dev/zero. Refused, never the
// target's value, never a hang.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FirewallFixture.h"
#include "HostileFiles.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace fwtest;
using testsupport::PlistFile;

namespace {

const int kFlagProduct = 103;
const int kVirusBarrier = 400;
const int kNetBarrier = 401;
const int kPersonalFirewall = 502;

const char kIntego[] = "/Library/Preferences/Intego/";
const std::string kNetBarrierFolder = std::string(kIntego) + "NetBarrier/";

const char kActiveConfiguration[] =
    "<dict><key>EventList</key><dict><key>Active Configuration</key><integer>0</integer>"
    "<key>List</key><array><dict><key>UUID</key><string>1-A</string></dict></array></dict></dict>";
const char kActiveProfile[] = "<dict><key>active_profile</key><string>Home</string></dict>";
const char kHomeRules[] =
    "<dict><key>Basic</key><dict><key>Incoming Internet</key><dict><key>Ports</key><array>"
    "<dict><key>Port1</key><integer>80</integer><key>Protocol</key><integer>1</integer></dict>"
    "</array></dict></dict></dict>";

struct Row {
  const char* what;
  std::string file;
  testsupport::FileWriter content;
  std::function<void()> layOut;
  int product;
  int method;
};

std::vector<Row> Rows() {
  const auto none = [] {};
  return {
      {"property-list flag", "/Library/Preferences/com.fixture.firewall.plist",
       PlistFile("<dict><key>FirewallOn</key><true/></dict>"), none, kFlagProduct,
       kIsFirewallEnabled},
      {"VirusBarrier X6 firewall sets", std::string(kIntego) + "VirusBarrier/Firewall.plist",
       PlistFile("<dict><key>Configurations</key><dict><key>1-A</key><dict>"
                 "<key>Firewall Set Index</key><integer>1</integer></dict></dict></dict>"),
       [] { WritePlist(std::string(kIntego) + "VirusBarrier/Configuration.plist",
                       kActiveConfiguration); },
       kVirusBarrier, kIsFirewallEnabled},
      {"NetBarrier profiles", kNetBarrierFolder + "Profiles.plist", PlistFile(kActiveProfile),
       [] { WritePlist(kNetBarrierFolder + "Home/Firewall.plist", kHomeRules); }, kNetBarrier,
       kGetFirewallPolicy},
      {"NetBarrier profile rules", kNetBarrierFolder + "Home/Firewall.plist",
       PlistFile(kHomeRules),
       [] { WritePlist(kNetBarrierFolder + "Profiles.plist", kActiveProfile); }, kNetBarrier,
       kGetFirewallPolicy},
      {"Norton Personal Firewall filters", "/Library/Preferences/com.symantec.NPF.plist",
       PlistFile("<dict><key>Filters Enabled</key><true/></dict>"), none, kPersonalFirewall,
       kIsFirewallEnabled},
  };
}

}  // namespace

TEST(FirewallHostileFiles, ProductListsOthersControlAreRefusedWithoutWaiting) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    RunWithFirewallFramework([&row] {
      row.layOut();
      testsupport::CheckHostileProductFile(row.file, row.content, [&row](typeProperty& output) {
        return Invoke(row.product, row.method, output);
      });
    });
  }
}

// The antiphishing methods that read a product's list, over what another user can put at its
// name (HostileFiles.h): a link to a list only root may read, a pipe, /dev/zero. Refused, never
// the target's value, never a hang.
#include <gtest/gtest.h>

#include <string>

#include "AntiphishingFixture.h"
#include "AntiphishingIntego.h"
#include "HostileFiles.h"
#include "Sandbox.h"

using namespace aptest;

TEST(AntiphishingHostileFiles, ProductListsOthersControlAreRefusedWithoutWaiting) {
  RunWithAntiphishingFramework([] {
    const std::string folder = "/Library/Preferences/Intego/VirusBarrier/";
    WritePlist(folder + "Configuration.plist",
               "<dict><key>EventList</key><dict><key>Active Configuration</key><integer>0"
               "</integer><key>List</key><array><dict><key>UUID</key><string>first</string>"
               "</dict></array></dict></dict>");
    SCOPED_TRACE("VirusBarrier X6 phishing switch");
    testsupport::CheckHostileProductFile(
        folder + "SurfPrivacy.plist",
        testsupport::PlistFile("<dict><key>Configurations</key><dict><key>first</key><dict>"
                               "<key>Phishing Protection Enabled</key><true/></dict></dict>"
                               "</dict>"),
        [](typeProperty& output) {
          return CallBare(AntiphishingImpl_Intego_VirusBarrierX6_IsPhishingEnabled, output);
        });
  });
}

// VirusBarrier X6: phishing protection of the active configuration (Configuration.plist names
// it, SurfPrivacy.plist holds its switch).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntiphishingFixture.h"
#include "AntiphishingIntego.h"
#include "Sandbox.h"

using namespace aptest;

namespace {

const char kConfiguration[] = "/Library/Preferences/Intego/VirusBarrier/Configuration.plist";
const char kSurfPrivacy[] = "/Library/Preferences/Intego/VirusBarrier/SurfPrivacy.plist";

// Two configurations, "first" and "second"; `active` indexes the list.
void WriteConfiguration(int active) {
  WritePlist(kConfiguration,
             "<dict><key>EventList</key><dict><key>Active Configuration</key><integer>" +
                 std::to_string(active) +
                 "</integer><key>List</key><array><dict><key>UUID</key><string>first</string>"
                 "</dict><dict><key>UUID</key><string>second</string></dict></array></dict>"
                 "</dict>");
}

// The active configuration "second" with the switch `value`; "first" always on.
void WriteSurfPrivacy(const std::string& value) {
  WritePlist(kSurfPrivacy,
             "<dict><key>Configurations</key><dict>"
             "<key>first</key><dict><key>Phishing Protection Enabled</key><true/></dict>"
             "<key>second</key><dict><key>Phishing Protection Enabled</key>" +
                 value + "</dict></dict></dict>");
}

}  // namespace

TEST(AntiphishingIntego, PhishingProtectionOfTheActiveConfiguration) {
  RunWithAntiphishingFramework([] {
    typeProperty output;
    EXPECT_EQ(0, Invoke(kIntegoProduct, kGetSupportedApplications, output));
    EXPECT_EQ((std::vector<int>{1001, 2001}), Ints(output));

    const struct {
      const char* name;
      int active;            // -1: no Configuration.plist
      const char* value;     // null: no SurfPrivacy.plist
      int rc;
      std::vector<int> browsers;
    } cases[] = {
        {"on", 1, "<true/>", 0, {1001, 2001}},
        {"off", 1, "<false/>", 0, {}},
        {"a string", 1, "<string>yes</string>", -1, {}},
        {"index equal to the list's length", 2, "<true/>", -1, {}},
        {"negative index", -2, "<true/>", -1, {}},
        {"no configuration file", -1, "<true/>", -1, {}},
        {"no privacy file", 1, nullptr, -1, {}},
    };
    for (const auto& c : cases) {
      ::unlink(kConfiguration);
      ::unlink(kSurfPrivacy);
      if (c.active != -1) WriteConfiguration(c.active);
      if (c.value != nullptr) WriteSurfPrivacy(c.value);
      EXPECT_EQ(c.rc, CallBare(AntiphishingImpl_Intego_VirusBarrierX6_IsPhishingEnabled, output))
          << c.name;
      EXPECT_EQ(c.browsers, Ints(output)) << c.name;
    }

    // The helper gives the key as the trees hold it.
    WriteConfiguration(0);
    std::wstring key;
    EXPECT_EQ(0, AntiphishingImpl_Intego_VirusBarrierX6_GetActiveConfiguration(key));
    EXPECT_EQ(L"\\sfirst", key);
    WriteSurfPrivacy("<false/>");
    EXPECT_EQ(0, Invoke(kIntegoProduct, kGetEnabledForApplications, output));
    EXPECT_EQ((std::vector<int>{1001, 2001}), Ints(output));
    // A key missing in the active configuration.
    WritePlist(kSurfPrivacy, "<dict><key>Configurations</key><dict><key>first</key><dict/></dict>"
                             "</dict>");
    EXPECT_EQ(-1, Invoke(kIntegoProduct, kGetEnabledForApplications, output));
  });
}

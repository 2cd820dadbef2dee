// MacKeeper: anti-phishing protection through the application's command line, a fake that
// records its arguments and prints the reply the test picks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntiphishingFixture.h"
#include "AntiphishingMacKeeper.h"
#include "AppleUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace aptest;
using testsupport::RecordedArgs;
using testsupport::SetReply;

namespace {

const char kApplication[] = "/Applications/MacKeeper.app";
const char kExecutable[] = "/Applications/MacKeeper.app/Contents/MacOS/MacKeeper";
const char kNotice[] = "MacKeeper without command line\n";
const std::vector<int> kFourBrowsers = {1001, 2001, 48000, 62000};

// The fake application; `registered`: in the bundle map as well.
void LayOutApplication(bool registered = true) {
  testsupport::RecordingFake(kExecutable);
  if (registered) testsupport::MakeAppBundle(kApplication, "com.zeobit.MacKeeper", "3.0");
  ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
}

std::vector<std::string> Asked(const std::string& command) { return {"-", "--command", command}; }

int Enabled(typeProperty& output) {
  return CallBare(AntiphishingImpl_MacKeeper_GetEnabledForApplications, output);
}

int SwitchOn(typeProperty* input) {
  typeProperty output;
  return CallBare(AntiphishingImpl_MacKeeper_SetEnabledState, output, input);
}

}  // namespace

TEST(AntiphishingMK, EnabledByTheCommandLine) {
  RunWithAntiphishingFramework([] {
    LayOutApplication();
    typeProperty output;
    EXPECT_EQ(0, Invoke(kMacKeeperProduct, kGetSupportedApplications, output));
    EXPECT_EQ(kFourBrowsers, Ints(output));

    const struct {
      const char* reply;
      int rc;
      std::vector<int> browsers;
    } cases[] = {{"TRUE\n", 0, kFourBrowsers},
                 {"Protection: TRUE", 0, kFourBrowsers},
                 {"FALSE\n", 0, {}},
                 {kNotice, -4, {}},
                 {"", -1, {}}};
    for (const auto& c : cases) {
      SetReply(kExecutable, c.reply);
      EXPECT_EQ(c.rc, Enabled(output)) << c.reply;
      EXPECT_EQ(c.browsers, Ints(output)) << c.reply;
      EXPECT_EQ(Asked("antiphishingIsProtectionEnabled"), RecordedArgs(kExecutable)) << c.reply;
    }
    SetReply(kExecutable, "TRUE\n");
    EXPECT_EQ(0, Invoke(kMacKeeperProduct, kGetEnabledForApplications, output));
    EXPECT_EQ(kFourBrowsers, Ints(output));
  });
}

TEST(AntiphishingMK, SwitchingOn) {
  RunWithAntiphishingFramework([] {
    LayOutApplication();
    typeProperty off(0);
    typeProperty text(std::wstring(L"1"));
    EXPECT_EQ(-2, SwitchOn(&off));
    EXPECT_EQ(-3, SwitchOn(&text));
    EXPECT_EQ(-3, SwitchOn(nullptr));
    EXPECT_TRUE(RecordedArgs(kExecutable).empty());

    typeProperty on(1);
    SetReply(kExecutable, "OK\n");
    EXPECT_EQ(0, SwitchOn(&on));
    EXPECT_EQ(Asked("antiphishingEnableProtection"), RecordedArgs(kExecutable));
    SetReply(kExecutable, kNotice);
    EXPECT_EQ(-4, SwitchOn(&on));
    SetReply(kExecutable, "");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kMacKeeperProduct, kSetEnabledState, output, &on));
    EXPECT_EQ(Asked("antiphishingEnableProtection"), RecordedArgs(kExecutable));
    EXPECT_EQ(-2, Invoke(kMacKeeperProduct, kSetEnabledState, output, &off));
  });
}

// Missing from the bundle map, or, as root, in a bundle another user owns: nothing runs. The
// switch answers -6; the question keeps -1, with the lookup's -6 first in the trail.
TEST(AntiphishingMK, NothingRunsForAMissingOrRefusedApplication) {
  for (bool registered : {false, true}) {
    RunWithAntiphishingFramework([registered] {
      LayOutApplication(registered);
      if (registered) {
        ASSERT_EQ(0, ::chown(kApplication, 501, 20));
      }
      SetReply(kExecutable, "TRUE\n");
      typeProperty on(1);
      typeProperty output;
      EXPECT_EQ(-6, SwitchOn(&on)) << registered;
      Pelux::CErrorInfo::clear();
      EXPECT_EQ(-1, Enabled(output)) << registered;
      EXPECT_EQ(-6, testsupport::TrailCode()) << registered;
      EXPECT_TRUE(RecordedArgs(kExecutable).empty()) << registered;
    });
  }
}

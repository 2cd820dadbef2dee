// The common antiphishing functions: module version, product version from a bundle and the
// browsers a table row's "APPS" names, directly and through the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AntiphishingCommon.h"
#include "AntiphishingFixture.h"
#include "Sandbox.h"

using namespace aptest;

TEST(AntiphishingCommon, ModuleVersion) {
  typeProperty output;
  EXPECT_EQ(0, CallBare(AntiphishingImpl_Common_GetModuleVersion, output));
  EXPECT_EQ(L"3.6.7336.2", Text(output));
  EXPECT_EQ(0, AntiphishingImpl_Common_GetModuleVersion(0, 0, 0, nullptr, nullptr, nullptr));
}

// What the row names, in the fixed order Safari, Firefox, Chrome, whatever the text's order.
TEST(AntiphishingCommon, InstalledBrowsersNamedByTheRow) {
  RunWithAntiphishingFramework([] {
    const struct {
      int product;
      int rc;
      std::vector<int> browsers;
    } cases[] = {
        {100, 0, {2001}},                      // FIREFOX
        {101, 0, {1001, 48000}},               // SAFARI|CHROME
        {102, 0, {1001, 2001, 48000}},         // ALL_WEB_BROWSER|SAFARI: no second Safari
        {103, 0, {2001, 48000}},               // CHROME,FIREFOX
        {104, -1, {}},                         // empty
        {105, -1, {}},                         // no "APPS" in the row
        {kProductWithoutRows, -1, {}},
    };
    for (const auto& c : cases) {
      typeProperty output;
      EXPECT_EQ(c.rc, CallDirect(AntiphishingImpl_Common_GetInstalledApplications, c.product,
                                 kGetInstalledApplications, output))
          << c.product;
      EXPECT_EQ(c.browsers, Ints(output)) << c.product;
    }

    // A list the output already held counts towards the answer's size.
    const Pelux::CSoftwareVersion version(L"0");
    typeProperty held;
    held.addVecVal(7);
    EXPECT_EQ(0, AntiphishingImpl_Common_GetInstalledApplications(104, kAntiphishing,
                                                                  kGetInstalledApplications,
                                                                  &version, nullptr, &held));
    EXPECT_EQ(std::vector<int>{7}, Ints(held));
  });
}

TEST(AntiphishingCommon, ThroughTheDispatcher) {
  RunWithAntiphishingFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kBrowserProduct, kGetProductVersion, output));
    testsupport::MakeAppBundle("/Applications/Fixture Browser.app", "com.fixture.browser", "4.2");
    EXPECT_EQ(0, Invoke(kBrowserProduct, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"4.2"}, testsupport::Texts(output));
    EXPECT_EQ(0, Invoke(kBrowserProduct, kGetModuleVersion, output));
    EXPECT_EQ(L"3.6.7336.2", Text(output));
    EXPECT_EQ(0, Invoke(101, kGetInstalledApplications, output));
    EXPECT_EQ((std::vector<int>{1001, 48000}), Ints(output));
    EXPECT_EQ(-1, Invoke(104, kGetInstalledApplications, output));
  });
}

// The second uninstall front, PurgonaUnistall, in the sandbox on the test tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "PurgonaInterface.h"
#include "PurgonaUnistall.h"
#include "Sandbox.h"
#include "UninstallerFixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProducts;
using uninstallertest::PrepareUninstaller;
using uninstallertest::ScriptRuns;

const std::string kMcAfeeRun = "ran Purgona_McAfee_Inc_McAfee_Internet_Security_1_Uninstall";
const char kProtect6006[] = "{McAfee}{Internet Security}{1.}\n";

// Runs `action` on a fresh front and gives back what it printed between start and stop.
template <typename Action>
std::string WithFront(Action action) {
  CaptureStdout();
  {
    PurgonaUnistall front;
    action(front);
  }
  return GetCapturedStdout();
}

TEST(SecondFront, UninstallCallsSharedFunctionsForEachProduct) {
  RunInSandbox([] {
    InstallProducts({6005, 6006, 7777});
    PrepareUninstaller();
    std::vector<CAvProduct> none;
    const std::string out = WithFront([&](PurgonaUnistall& front) { front.uninstall(none); });
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{kMcAfeeRun, kMcAfeeRun}));
    EXPECT_NE(out.find("Pelux Detected Product: Local (SEC_ID:9) ID:7777 Vendor:Fixture Vendor ProductName:Fixture "
                       "Unlisted Version:3.0\nUninstall not found for: 7777, 3.0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Successfully init controller\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Successfully deinit Pelux\nSuccessfully deinit controller\n"), std::string::npos) << out;
  });
}

TEST(SecondFront, RulesProtectTheSharedFunction) {
  RunInSandbox([] {
    InstallProducts({6005, 6006, 11000});
    PrepareUninstaller();
    const std::string out = WithFront([](PurgonaUnistall& front) {
      std::vector<CAvProduct> rules;
      WriteFile("/var/rules.txt", kProtect6006);
      ASSERT_TRUE(front.GetExclusionList("/var/rules.txt", rules));
      front.uninstall(rules);
      front.detected(rules);
    });
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{"ran Purgona_Intego_VirusBarrier_X6_10_Uninstall"}));
    EXPECT_NE(out.find("Product/s will be excluded: <McAfee><InternetSecurity><1.>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Product is in exclusion list,therefore it will be ignored: McAfee McAfee Internet Security 1.5\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Uninstall skipped for: 6005, 1.5 (its uninstall is guarded by the exclusion rule "
                       "<McAfee><InternetSecurity><1.>)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("ID:6006"), std::string::npos) << out;
    // The listing leaves the excluded product out.
    const size_t listing = out.find("Operation succeded!\nReturn code 0\nProduct(s) detected:\n\n");
    ASSERT_NE(listing, std::string::npos) << out;
    EXPECT_NE(out.find("Name: McAfee Security\nVendor: McAfee\nDetected Version: 1.5\nId: 6005\n", listing),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Name: McAfee Internet Security", listing), std::string::npos) << out;
  });
}

// A product whose bundle is named otherwise than the framework detected it is excluded by the
// detected name: the listing shows the bundle's name, the list still protects it.
TEST(SecondFront, RulesMatchTheDetectedNameOfARenamedBundle) {
  RunInSandbox([] {
    InstallProducts({8001});
    testsupport::MakeAppBundle("/Applications/VirusBarrier X6.app", "com.intego.NetUpdate", "10.6.3",
                               "\t<key>CFBundleName</key>\n\t<string>VB Console</string>\n");
    PrepareUninstaller();
    const std::string out = WithFront([](PurgonaUnistall& front) {
      std::vector<CAvProduct> rules;
      WriteFile("/var/rules.txt", "{Intego}{VirusBarrier}{10.6}\n");
      ASSERT_TRUE(front.GetExclusionList("/var/rules.txt", rules));
      front.uninstall(rules);
      front.detected(rules);
    });
    const std::vector<std::string> runs = ScriptRuns();
    ASSERT_FALSE(runs.empty());
    for (const std::string& run : runs) EXPECT_EQ(run, "ran Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall");
    EXPECT_NE(out.find("Product is in exclusion list,therefore it will be ignored: Intego VB Console 10.6.3\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Name: VB Console"), std::string::npos) << out;
    EXPECT_NE(out.find("Name: Sophos Anti-Virus"), std::string::npos) << out;
  });
}

TEST(SecondFront, SingleIgnoresExclusions) {
  RunInSandbox([] {
    InstallProducts({6006});
    PrepareUninstaller();
    WriteFile("/var/rules.txt", kProtect6006);
    ExcludedFilePath("/var/rules.txt");
    const std::string out = WithFront([](PurgonaUnistall& front) {
      front.single("6006");
      front.single("9999");
      // The global list, set but unusable, keeps uninstall from removing anything.
      ExcludedFilePath("/var/missing.txt");
      std::vector<CAvProduct> none;
      front.uninstall(none);
    });
    EXPECT_EQ(ScriptRuns(), (std::vector<std::string>{kMcAfeeRun}));
    EXPECT_NE(out.find("9999: This will uninstall the product parameter option does not exist.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("The exclusion list could not be used; no product is uninstalled.\n"), std::string::npos)
        << out;
  });
}

TEST(SecondFront, ReadsItsOwnExclusionLists) {
  struct Case {
    const char* what;
    const char* content;  // null: no file
    bool result;
    size_t rules;
    const char* message;
  };
  const char kEmpty[] = "ERROR: The exclusion list is empty. Consider adding valid rules or using CLI without -x option.";
  const char kInvalid[] = "ERROR: The format of exclusion list file is invalid";
  const Case kCases[] = {
      {"missing file", nullptr, false, 0, kEmpty},
      {"empty file", "", false, 0, kEmpty},
      {"two lines", "{a}{b}{c}\n{d}{e}{f}\n", true, 2, "Product/s will be excluded: <d><e><f>\n"},
      {"line feeds and carriage returns", "{a}{b}{c}\r\n\r\n{d}{e}{f}\r\n", true, 2, ""},
      {"carriage returns only", "{a}{b}{c}\r{d}{e}{f}", true, 2, ""},
      {"a line of blanks", "{a}{b}{c}\n   \n", false, 1, "ERROR: Line - \"     \" in exclusion list is illegal"},
      {"two fields", "{a}{b}\n", false, 0, kInvalid},
  };
  RunInSandbox([&kCases] {
    PrepareUninstaller();
    CaptureStdout();
    PurgonaUnistall front;
    GetCapturedStdout();
    std::vector<CAvProduct> rules;
    EXPECT_TRUE(front.GetExclusionList("", rules));
    EXPECT_TRUE(rules.empty());
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      unlink("/var/rules.txt");
      if (c.content != nullptr) WriteFile("/var/rules.txt", c.content);
      rules.clear();
      CaptureStdout();
      EXPECT_EQ(front.GetExclusionList("/var/rules.txt", rules), c.result);
      const std::string out = GetCapturedStdout();
      EXPECT_EQ(rules.size(), c.rules);
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  });
}

}  // namespace

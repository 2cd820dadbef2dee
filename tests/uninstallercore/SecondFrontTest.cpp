// The second uninstall front, PurgonaUnistall, in the sandbox on the test tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "Pelux_Local_Q6.h"
#include "PurgonaInterface.h"
#include "PurgonaUnistall.h"
#include "PurgonaUtils.h"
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
                       "{McAfee}{InternetSecurity}{1.})\n"),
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

// The front reads a list as the core does: one verdict, the same rules and the same messages,
// whatever the list holds (blank lines skipped, CR LF line ends, a lone carriage return inside
// a line, text that is not UTF-8, a list saved as UTF-16).
TEST(SecondFront, ReadsListsAsTheCoreDoes) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string content;  // "<none>": no file
    bool result;
    size_t rules;
  };
  const Case kCases[] = {
      {"missing file", "<none>", false, 0},
      {"empty file", "", false, 0},
      {"two lines", "{a}{b}{c}\n{d}{e}{f}\n", true, 2},
      {"line feeds and carriage returns", "{a}{b}{c}\r\n\r\n{d}{e}{f}\r\n", true, 2},
      {"a lone carriage return is no line end", "{a}{b}{c}\r{d}{e}{f}", false, 0},
      {"a line of blanks", "{a}{b}{c}\n   \n\t\n", true, 1},
      {"two fields", "{a}{b}\n", false, 0},
      {"UTF-16 with a final line end", "\xFF\xFE{\0}\0{\0}\0{\0}\0\n\0"s, false, 0},
      {"UTF-16 without a final line end", "\xFF\xFE{\0}\0{\0}\0{\0}\0"s, false, 0},
      {"UTF-16 big-endian", "\xFE\xFF\0{\0}\0{\0}\0{\0}"s, false, 0},
      {"UTF-32", "\xFF\xFE\0\0{\0\0\0}\0\0\0{\0\0\0}\0\0\0{\0\0\0}\0\0\0"s, false, 0},
      {"a NUL in a field", "{Ac\0me}{Shield}{}\n"s, false, 0},
      {"a stray 0xFF", "{Acme\xFF}{Shield}{}", false, 0},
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
      if (c.content != "<none>") WriteFile("/var/rules.txt", c.content);
      std::vector<CAvProduct> frontRules;
      CaptureStdout();
      EXPECT_EQ(front.GetExclusionList("/var/rules.txt", frontRules), c.result);
      const std::string frontOut = GetCapturedStdout();
      std::vector<CAvProduct> coreRules;
      CaptureStdout();
      EXPECT_EQ(CPelux_Local_Q6().GetExclusionList("/var/rules.txt", coreRules), c.result);
      const std::string coreOut = GetCapturedStdout();
      EXPECT_EQ(frontOut, coreOut);
      if (!c.result) {  // named, and its rules void
        EXPECT_NE(frontOut.find("/var/rules.txt"), std::string::npos) << frontOut;
        continue;
      }
      ASSERT_EQ(frontRules.size(), c.rules);
      ASSERT_EQ(coreRules.size(), c.rules);
      for (size_t i = 0; i < c.rules; ++i)
        EXPECT_EQ(CGeneralUtils::RuleText(frontRules[i]), CGeneralUtils::RuleText(coreRules[i]));
    }
  });
}

}  // namespace

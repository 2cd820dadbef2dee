// Exclusion rules as users type them, through both uninstall fronts on the test tables: a rule
// written with Unicode blanks marks what the one written with ASCII blanks marks, and a rule that
// names no product the tables know is named, the list still used for a listing and for no removal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "PurgonaCore.h"
#include "PurgonaInterface.h"
#include "PurgonaUnistall.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProducts;
using uninstallertest::InstallProgram;
using uninstallertest::PrepareUninstaller;
using uninstallertest::RunProgram;
using uninstallertest::ScriptRuns;

const char kList[] = "/var/rules.txt";

// The core's verdicts through the C interface: each detected product id with whether its record
// says it is excluded; `out` gets what was printed. The framework's settings are made afresh
// for each start.
std::map<int, bool> CoreMarks(std::string& out) {
  PrepareUninstaller();
  ExcludedFilePath(kList);
  CaptureStdout();
  CreatePurgonaCore();
  Product_list** list = CreateProductList();
  EXPECT_EQ(DetectProducts(list), rcSucceeded);
  std::map<int, bool> marks;
  for (const Product_list* record = *list; record != nullptr; record = record->next)
    marks[record->Id] = record->TobeExcluded;
  DestroyProductList(list);
  DestroyPurgonaCore();
  out = GetCapturedStdout();
  ExcludedFilePath("");
  return marks;
}

// The second front's: the list read by the front and the products its listing leaves out.
std::string FrontListing(bool& read) {
  PrepareUninstaller();
  CaptureStdout();
  {
    PurgonaUnistall front;
    std::vector<CAvProduct> rules;
    read = front.GetExclusionList(kList, rules);
    front.detected(rules);
  }
  return GetCapturedStdout();
}

// Option-Space (U+00A0), an em space (U+2003), an ideographic space (U+3000), a zero-width
// space and a byte-order mark in the middle of a line read as the space does, in each field and
// around the line; the product's names hold plain spaces.
TEST(ExclusionRules, UnicodeBlanksMarkAsAsciiBlanksDo) {
  RunInSandbox([] {
    InstallProducts({8001, 11000});
    for (const std::string blank : {" ", "\t", "\u00a0", "\u2003", "\u3000", "\u200b", "\ufeff"}) {
      SCOPED_TRACE(testing::PrintToString(blank));
      const std::string b = blank;
      WriteFile(kList, b + "{In" + b + "tego}" + b + "{Virus" + b + "Barrier" + b + "X6}{10." + b + "6}" + b + "\n" +
                           b + "\n");
      std::string out;
      const std::map<int, bool> marks = CoreMarks(out);
      EXPECT_EQ(marks, (std::map<int, bool>{{8001, false}, {11000, true}})) << out;
      EXPECT_NE(out.find("Product/s will be excluded: <Intego><VirusBarrierX6><10.6>\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("names no product"), std::string::npos) << out;

      bool read = false;
      out = FrontListing(read);
      EXPECT_TRUE(read) << out;
      EXPECT_NE(out.find("Product is in exclusion list,therefore it will be ignored: Intego VirusBarrier X6 10.6.3\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("Name: VirusBarrier X6\n"), std::string::npos) << out;
      EXPECT_NE(out.find("Name: Sophos Anti-Virus\n"), std::string::npos) << out;
    }
  });
}

// A misspelt name, a wrong letter case and a blank where the tables hold a hyphen name no
// product: each is named with its line, on the console and in the log, by either front; the
// list stands, its other rules mark what they name. A rule naming a product the tables know
// but the uninstall table does not (Fixture Unlisted), or every product ({}{}{}), is not named.
TEST(ExclusionRules, ARuleThatNamesNoProductIsNamed) {
  RunInSandbox([] {
    InstallProducts({8001, 11000, 7777});
    WriteFile(kList,
              "{Intego}{VirusBarier}{}\n"
              "{Sophos}{Anti-Virus}{8}\n"
              "Keep {intego}{VirusBarrier}{10.6}\r\n"
              "\n"
              "{Sophos}{Anti Virus}{}\n"
              "{Fixture Vendor}{Unlisted}{3}\n"
              "{}{}{}\n");
    const std::vector<std::string> named = {
        "line 1: {Intego}{VirusBarier}{} names no product in the tables; it protects nothing\n",
        "line 3: Keep {intego}{VirusBarrier}{10.6} names no product in the tables; it protects nothing\n",
        "line 5: {Sophos}{Anti Virus}{} names no product in the tables; it protects nothing\n",
    };
    auto expectNamed = [&named](const std::string& out) {
      size_t count = 0;
      for (size_t at = out.find("names no product"); at != std::string::npos; at = out.find("names no product", at + 1))
        ++count;
      EXPECT_EQ(count, named.size()) << out;
      for (const std::string& line : named) EXPECT_NE(out.find(line), std::string::npos) << out;
    };
    std::string out;
    EXPECT_EQ(CoreMarks(out), (std::map<int, bool>{{8001, true}, {11000, true}, {7777, true}})) << out;
    expectNamed(out);
    const std::string log = ReadFile("/var/purgona-log/uninstall.log");
    for (const std::string& line : named) EXPECT_NE(log.find(line), std::string::npos) << log;

    bool read = false;
    out = FrontListing(read);
    EXPECT_TRUE(read) << out;
    expectNamed(out);
    EXPECT_EQ(out.find("Name: "), std::string::npos) << out;  // {}{}{} keeps every product
  });
}

// A rule written to keep an installed product that names no product (a letter dropped, a wrong
// letter case, a blank for a hyphen) keeps no removal from going ahead on it: purgona's -u, -r
// and -s, the C interface's removal and the second front's (the rule in the global list or in
// the host's own) remove nothing, and purgona ends with 10, the rule and its line named on the
// console and in the log at level 0. -i lists as with any list, the rule named as protecting
// nothing, not echoed as one that excludes.
TEST(ExclusionRules, ARuleThatNamesNoProductRemovesNothing) {
  const struct {
    const char* what;
    const char* rule;
    const char* listed;  // the product it was meant to keep, as the listing shows it
  } cases[] = {
      {"a letter dropped", "Keep {Intego}{Virus Barier}{10.6}", "Name: VirusBarrier X6\n"},
      {"a wrong case", "{intego}{VirusBarrier X6}{}", "Name: VirusBarrier X6\n"},
      {"a blank for a hyphen", "{Sophos}{Anti Virus}{8}", "Name: Sophos Anti-Virus\n"},
  };
  RunInSandbox([&cases] {
    InstallProducts({8001, 11000, 23000});
    InstallProgram("/opt/purgona");
    const std::string program = "/opt/purgona/purgona";
    const std::string log = "/opt/purgona/Purgona_Log.txt";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Line 2, after a rule that names what it keeps.
      WriteFile("/opt/purgona/rules.txt", std::string("{The Transmission Project}{Transmission}{}\n") + c.rule + "\n");
      const std::string named = std::string("line 2: ") + c.rule;
      const std::string refused = "No product is uninstalled: the exclusion rule of " + named +
                                  " names no product in the tables (mend or remove it)\n";
      for (const std::vector<std::string>& action : std::vector<std::vector<std::string>>{{"-u"}, {"-r"}, {"-s", "11000", "-u"}}) {
        SCOPED_TRACE(action[0]);
        unlink(log.c_str());
        std::vector<std::string> argv = {program, "-l", "0", "-x", "rules.txt"};
        argv.insert(argv.end(), action.begin(), action.end());
        std::string out;
        EXPECT_EQ(RunProgram(argv, out), rcExclusionListError) << out;
        EXPECT_NE(out.find(refused), std::string::npos) << out;
        // Only the rule that names what it keeps is echoed as excluding.
        const size_t echo = out.find("Product/s will be excluded: ");
        EXPECT_EQ(out.find("Product/s will be excluded: ", echo + 1), std::string::npos) << out;
        const std::string logged = ReadFile(log);
        EXPECT_NE(logged.find(named + " names no product in the tables; it protects nothing\n"), std::string::npos)
            << logged;
        EXPECT_NE(logged.find(refused), std::string::npos) << logged;
        EXPECT_TRUE(ScriptRuns().empty());
      }
      std::string out;
      EXPECT_EQ(RunProgram({program, "-x", "rules.txt", "-i"}, out), 0) << out;
      EXPECT_NE(out.find(named + " names no product in the tables; it protects nothing\n"), std::string::npos) << out;
      EXPECT_NE(out.find("Product/s will be excluded: <TheTransmissionProject><Transmission><>\n"), std::string::npos)
          << out;
      EXPECT_EQ(out.find("No product is uninstalled"), std::string::npos) << out;
      EXPECT_NE(out.find(c.listed), std::string::npos) << out;
      EXPECT_NE(out.find("Operation succeded!"), std::string::npos) << out;

      // The C interface's removal, the list set by the host.
      PrepareUninstaller();
      ExcludedFilePath("/opt/purgona/rules.txt");
      CaptureStdout();
      CreatePurgonaCore();
      EXPECT_EQ(RemoveProduct("", ptSecurityProducts), rcExclusionListError);
      EXPECT_EQ(RemoveProduct("8001", ptSecurityProducts), rcExclusionListError);
      DestroyPurgonaCore();
      out = GetCapturedStdout();
      // The host turned the echo off: the refusal is in its log, not on its console.
      EXPECT_EQ(out.find(refused), std::string::npos) << out;
      EXPECT_NE(ReadFile("/var/purgona-log/uninstall.log").find(refused), std::string::npos);

      // The second front, the rule in the global list and in the host's own.
      PrepareUninstaller();
      ExcludedFilePath("/opt/purgona/rules.txt");
      CaptureStdout();
      {
        PurgonaUnistall front;
        std::vector<CAvProduct> none;
        front.uninstall(none);
        ExcludedFilePath("");
        std::vector<CAvProduct> rules;
        EXPECT_TRUE(front.GetExclusionList("/opt/purgona/rules.txt", rules));
        front.uninstall(rules);
      }
      out = GetCapturedStdout();
      size_t count = 0;
      for (size_t at = out.find(refused); at != std::string::npos; at = out.find(refused, at + 1)) ++count;
      EXPECT_EQ(count, 2u) << out;
      EXPECT_EQ(out.find("Pelux Detected Product"), std::string::npos) << out;
      EXPECT_TRUE(ScriptRuns().empty());
    }
  });
}

}  // namespace

namespace {

// A rule that matches a product by its bundle's name only (VirusBarrier X6's bundle shown as
// "VB Guard", a name the tables do not know) names that product, in every output of the run:
// the list echoes it as excluding and warns of nothing, the listing marks the product, and a
// removal keeps it and removes the rest.
TEST(ExclusionRules, ARuleNamingAProductByItsBundlesNameKeepsIt) {
  RunInSandbox([] {
    InstallProducts({8001});
    testsupport::MakeAppBundle("/Applications/VirusBarrier X6.app", "com.intego.NetUpdate", "10.6.3",
                               "\t<key>CFBundleName</key>\n\t<string>VB Guard</string>\n");
    InstallProgram("/opt/purgona");
    WriteFile("/opt/purgona/rules.txt", "{Intego}{VB Guard}{}\n");
    const std::string program = "/opt/purgona/purgona";
    const std::string echo = "Product/s will be excluded: <Intego><VBGuard><>\n";
    std::string out;
    EXPECT_EQ(RunProgram({program, "-x", "rules.txt", "-i"}, out), 0) << out;
    EXPECT_EQ(out.find("protects nothing"), std::string::npos) << out;
    EXPECT_NE(out.find(echo), std::string::npos) << out;
    const size_t listed = uninstallertest::After(out, "Name: VB Guard\nVendor: Intego\n");
    EXPECT_NE(uninstallertest::After(out, "TobeExcluded: Yes\n", listed), std::string::npos) << out;
    for (const std::vector<std::string>& action : {std::vector<std::string>{"-u"}, {"-s", "11000", "-u"}}) {
      SCOPED_TRACE(action.size());
      std::vector<std::string> argv = {program, "-x", "rules.txt"};
      argv.insert(argv.end(), action.begin(), action.end());
      // Without -s Sophos is removed; with it, nothing is (the one product chosen is kept).
      EXPECT_EQ(RunProgram(argv, out), action.size() == 1 ? rcSucceeded : rcFailed) << out;
      EXPECT_EQ(out.find("protects nothing"), std::string::npos) << out;
      EXPECT_NE(out.find("But this product has been excluded.\n"), std::string::npos) << out;
    }
    EXPECT_EQ(ScriptRuns(), std::vector<std::string>{"ran Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall"});
  });
}

}  // namespace

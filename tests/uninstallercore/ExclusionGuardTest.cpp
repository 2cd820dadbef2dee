// The exclusion list's guards end to end, as root in the sandbox: another user's bundles in a
// folder of theirs listed before the products' own make detection report what they like (a
// version of theirs, a product that is not there, none at all); the rules keep the protected
// products' uninstall scripts from running all the same, in purgona -u, -s and the second front.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Pelux.h"
#include "PurgonaInterface.h"
#include "PurgonaUnistall.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::PathExists;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProducts;
using uninstallertest::InstallProgram;
using uninstallertest::RunProgram;
using uninstallertest::ScriptRuns;

const char kFolder[] = "/opt/purgona";
const char kProgram[] = "/opt/purgona/purgona";
const char kShared[] = "/Applications/Shared Tools";
const uid_t kUser = 65534;

// A bundle of the user's in the shared folder; no version key for an empty version.
void PlantBundle(const std::string& name, const std::string& bundleId, const std::string& version) {
  const std::string plist = std::string(kShared) + "/" + name + "/Contents/Info.plist";
  if (!version.empty()) {
    testsupport::MakeAppBundle(std::string(kShared) + "/" + name, bundleId, version);
    return;
  }
  WriteFile(plist, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "\t<key>CFBundleIdentifier</key>\n\t<string>" + bundleId + "</string>\n</dict>\n</plist>\n");
}

// Hands the shared folder and everything in it to the user, and has /Applications list it
// before `product` (the lookups take the first bundle they meet).
void GiveToUserListedBefore(const std::string& product) {
  namespace fs = std::filesystem;
  ASSERT_EQ(0, ::lchown(kShared, kUser, kUser));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kShared))
    ASSERT_EQ(0, ::lchown(entry.path().c_str(), kUser, kUser)) << entry.path();
  auto sharedFirst = [&product] {
    const std::vector<std::string> order = testsupport::ListingOrder("/Applications");
    return std::find(order.begin(), order.end(), "Shared Tools") < std::find(order.begin(), order.end(), product);
  };
  if (!sharedFirst()) {
    ASSERT_EQ(0, ::rename(kShared, "/var/Shared Tools"));
    ASSERT_EQ(0, ::rename("/var/Shared Tools", kShared));
  }
  ASSERT_TRUE(sharedFirst());
}

// What the second front prints removing every product under /opt/purgona/rules.txt, with the
// tables and scripts of /opt/purgona.
std::string SecondFront() {
  uninstallertest::PrepareUninstaller();
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(L"/opt/purgona/"));
  EXPECT_EQ(0, Pelux_Config(&settings));
  testing::internal::CaptureStdout();
  {
    PurgonaUnistall front;
    std::vector<CAvProduct> rules;
    if (front.GetExclusionList("/opt/purgona/rules.txt", rules)) front.uninstall(rules);
  }
  return testing::internal::GetCapturedStdout();
}

std::string Purgona(const std::vector<std::string>& arguments, int expectedExit) {
  std::vector<std::string> argv = arguments;
  argv.insert(argv.begin(), kProgram);
  std::string out;
  EXPECT_EQ(RunProgram(argv, out), expectedExit) << out;
  return out;
}

#ifdef UNINSTALLERCORE_DEMO_DIR
// The demo's tables, scripts and list (Keep {Intego}{VirusBarrier}{10.6}) with the real
// VirusBarrier X6 10.6.3. The user's Helper.app carries its identifier at a version of the
// user's choosing: whichever version the lookup takes, the rule alone keeps the product's script
// from running (10.06.3 is 10.6.3 to the uninstall table, but was no text prefix of the rule).
TEST(ExclusionGuardsEndToEnd, AVersionOfTheUsersChoosingLiftsNoRule) {
  RunInSandbox([] {
    InstallProducts({11000});
    InstallProgram(kFolder);
    for (const char* name : {"tables.dat", "Script.zip", "demo-exclusions.txt"})
      WriteFile(std::string(kFolder) + "/" + name, ReadFile(std::string(UNINSTALLERCORE_DEMO_DIR) + name));
    PlantBundle("Helper.app", "com.intego.NetUpdate", "10.6.3");
    GiveToUserListedBefore("VirusBarrier X6.app");
    for (const char* version : {"10.06.3", "10.5.9", "10.6.3", "99"}) {
      SCOPED_TRACE(version);
      PlantBundle("Helper.app", "com.intego.NetUpdate", version);
      const std::string all = Purgona({"-x", "demo-exclusions.txt", "-u"}, 0);
      const std::string single = Purgona({"-x", "demo-exclusions.txt", "-s", "11000", "-u"}, 2);
      EXPECT_TRUE(PathExists("/Applications/VirusBarrier X6.app/Contents/Info.plist"));
      EXPECT_FALSE(PathExists("/var/osascript-args"));  // no uninstall script started at all
      EXPECT_EQ(all.find("Calling Uninstall"), std::string::npos) << all;
      EXPECT_EQ(single.find("Calling Uninstall"), std::string::npos) << single;
    }
    // The listing and the log name the rule that keeps the script from running (the version is
    // root's bundle's: the lookup passes over the user's copy).
    const char kGuarded[] =
        "Uninstall guarded for: 11000, 10.6.3 by the exclusion rule {Intego}{VirusBarrier}{10.6}\n";
    PlantBundle("Helper.app", "com.intego.NetUpdate", "10.06.3");
    EXPECT_NE(Purgona({"-x", "demo-exclusions.txt", "-i"}, 0).find(kGuarded), std::string::npos);
    Purgona({"-x", "demo-exclusions.txt", "-u"}, 0);
    const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
    EXPECT_NE(log.find("Uninstall skipped for: 11000, 10.6.3 (its uninstall is guarded by the exclusion rule "
                       "{Intego}{VirusBarrier}{10.6})\n"),
              std::string::npos)
        << log;
  });
}
#endif

// The shipped tables with VirusScan 8.6.1 protected. Another user's Blank.app carries VirusScan's
// identifier without a version (passed over as root); an administrator's Virex.app makes Virex
// 7.5.1 detected. Virex's uninstall function also removes VirusScan: the rule guards it.
TEST(ExclusionGuardsEndToEnd, AScriptSharedWithAProtectedProductNeverRuns) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
    WriteFile(std::string(kFolder) + "/rules.txt", "Keep {McAfee}{VirusScan}{8}\n");
    testsupport::LayOutMacApplications();
    testsupport::MakeAppBundle("/Applications/VirusScan.app", "com.nai.virusscan", "8.6.1");
    PlantBundle("Blank.app", "com.nai.virusscan", "");
    GiveToUserListedBefore("VirusScan.app");
    testsupport::MakeAdministratorsBundle("/Applications/Virex.app", "com.nai.virex75", "7.5.1");

    const char kSkipped[] =
        "Uninstall skipped for: 6002, 7.5.1 (its uninstall is guarded by the exclusion rule {McAfee}{VirusScan}{8})\n";
    const std::string listing = Purgona({"-x", "rules.txt", "-i"}, 0);
    EXPECT_NE(listing.find("Uninstall guarded for: 6002, 7.5.1 by the exclusion rule {McAfee}{VirusScan}{8}\n"),
              std::string::npos)
        << listing;
    const std::string all = Purgona({"-x", "rules.txt", "-u"}, 0);
    EXPECT_NE(all.find(kSkipped), std::string::npos) << all;
    const std::string single = Purgona({"-x", "rules.txt", "-s", "6002", "-u"}, 2);
    EXPECT_NE(single.find(kSkipped), std::string::npos) << single;
    EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(kSkipped), std::string::npos);
    EXPECT_TRUE(ScriptRuns().empty());

    // The second front, with the rule handed over by its host.
    const std::string front = SecondFront();
    EXPECT_NE(front.find(kSkipped), std::string::npos) << front;
    EXPECT_TRUE(ScriptRuns().empty());
    EXPECT_TRUE(PathExists("/Applications/VirusScan.app/Contents/Info.plist"));
  });
}

// The shipped tables with root's ESET Cybersecurity Pro 5 protected, in the Mac's /Applications.
// NOD32's version method tries Cybersecurity's identifiers among its own; another user's ESET.app
// with NOD32's com.sk.eset.EAV4 at 4.0.2 (NOD32 4's uninstall row) is listed first. Root takes no
// version from it: NOD32 is read from root's Cybersecurity Pro only (5.0.115, a version no NOD32
// row holds), so NOD32's uninstall function never runs, by -u, -s 39000 -u or the second front;
// the listing names the bundle the version was read from and the user's, passed over, with why.
TEST(ExclusionGuardsEndToEnd, AUsersBundleAddsNoProductRootDoesNotHave) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
    WriteFile(std::string(kFolder) + "/rules.txt", "Keep {ESET}{Cybersecurity Pro}{5}\n");
    testsupport::LayOutMacApplications();
    const std::string pro = "/Applications/ESET Cybersecurity Pro.app";
    testsupport::MakeAppBundle(pro, "com.eset.ecs.5", "5.0.115");
    PlantBundle("ESET.app", "com.sk.eset.EAV4", "4.0.2");
    GiveToUserListedBefore("ESET Cybersecurity Pro.app");

    const char kNod32[] = "Calling Uninstall for Eset Antivirus 4.x";
    const char kPro[] = "Calling Uninstall for ESET Cybersecurity 5.x";
    const std::string listing = Purgona({"-x", "rules.txt", "-i"}, 0);
    EXPECT_NE(listing.find("Product 39000 not detected, read from " + pro +
                           "; bundles passed over: /Applications/Shared Tools/ESET.app (not trusted: "
                           "/Applications/Shared Tools belongs to uid 65534, neither root nor an administrator)\n"),
              std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("Id: 39000"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Name: ESET Cybersecurity Pro\n"), std::string::npos) << listing;
    for (const auto& run : {std::vector<std::string>{"-x", "rules.txt", "-u"},
                            std::vector<std::string>{"-x", "rules.txt", "-s", "39000", "-u"}}) {
      const std::string out = Purgona(run, run.size() == 3 ? 0 : 2);
      EXPECT_EQ(out.find(kNod32), std::string::npos) << out;
      EXPECT_EQ(out.find(kPro), std::string::npos) << out;
    }
    EXPECT_FALSE(PathExists("/var/osascript-args"));  // no uninstall script started at all

    const std::string front = SecondFront();
    EXPECT_EQ(front.find(kNod32), std::string::npos) << front;
    EXPECT_EQ(front.find(kPro), std::string::npos) << front;
    EXPECT_FALSE(PathExists("/var/osascript-args"));
    EXPECT_TRUE(PathExists(pro + "/Contents/Info.plist"));
  });
}

}  // namespace

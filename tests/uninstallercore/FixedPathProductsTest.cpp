// purgona as root on the shipped tables, for products found by files at fixed paths (a bundle in a
// folder of its own, a text file, a folder listing) and by a file in a user's home: whose the
// folders on the way are decides whether the product is there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProgram;
using uninstallertest::RunProgram;

const char kFolder[] = "/opt/purgona";
const char kProgram[] = "/opt/purgona/purgona";
const uid_t kUser = 65534;

std::string Purgona(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kProgram);
  std::string out;
  RunProgram(arguments, out);
  return out;
}

// Every file and folder below `root`, `root` included, given to `uid` (group `gid`).
void GiveTree(const std::string& root, uid_t uid, gid_t gid) {
  const std::string command = "chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " '" + root + "'";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
}

struct FixedPathProduct {
  int id;
  const char* uninstall;         // the line of its uninstall function
  const char* owned;             // the folder handed to the owner of each case
  std::function<void()> layOut;  // the product, root's
};

const std::string kBitDefender = "/Library/BitDefender/BitDefender.app";
const std::string kReadme = "/opt/TrendMicro/TMAVMacintosh/README";
const std::string kItmFolder =
    "/Library/Application Support/CA/SharedComponents/installer/administration/admi/eTrustITM/";
const std::string kNotTrusted = " belongs to uid 65534, neither root nor an administrator)";

const std::vector<FixedPathProduct>& Products() {
  static const std::vector<FixedPathProduct> products = {
      {22000, "Calling Uninstall for BitDefender Antivirus 1.x\n", "/Library/BitDefender",
       [] {
         testsupport::MakeAppBundle(kBitDefender, "com.bitdefender.avp.BitDefender", "1.0",
                                    "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n");
       }},
      {10003, "Calling Uninstall for Trend Micro Security 2.x\n", "/opt/TrendMicro",
       [] { WriteFile(kReadme, "Trend Micro Security for Macintosh\nVersion 2.0\n"); }},
      {5002, "Calling Uninstall for eTrust ITM Agent Antivirus 8.x\n", "/Library/Application Support/CA",
       [] { testsupport::MakeDirs(kItmFolder + "8.1.0"); }},
  };
  return products;
}

// What the listing says of the product owned by kUser.
std::string RefusedLine(int id) {
  switch (id) {
    case 22000:
      return "Product 22000 not detected, read from no application bundle; bundles passed over: " + kBitDefender +
             " (not trusted: /Library/BitDefender" + kNotTrusted;
    case 10003:
      return "Product 10003 not detected, read from no file; files passed over: " + kReadme +
             " (not trusted: /opt/TrendMicro" + kNotTrusted;
    default:
      return "Product 5002 not detected, read from no file; files passed over: " + kItmFolder +
             " (not trusted: /Library/Application Support/CA" + kNotTrusted;
  }
}

// Each product laid out where its version method looks, its folder given to root, to an
// administrator and to another user: root's and the administrator's are detected and their
// uninstall function called by -u and by -s <id> -u; the other user's is not detected, no
// uninstall function is called for it, and the listing and the log name the path passed over
// and why.
TEST(FixedPathProducts, OnlyRootsAndAnAdministratorsCopyIsDetected) {
  struct Owner {
    const char* name;
    uid_t uid;
    gid_t gid;
    bool detected;
  };
  const Owner owners[] = {{"root", 0, 0, true},
                          {"administrator", testsupport::kAdministratorUid, testsupport::kAdministratorsGid, true},
                          {"another user", kUser, kUser, false}};
  for (const FixedPathProduct& product : Products()) {
    for (const Owner& owner : owners) {
      SCOPED_TRACE(std::to_string(product.id) + " owned by " + owner.name);
      RunInSandbox([&product, &owner] {
        InstallProgram(kFolder);
        WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
        testsupport::LayOutMacApplications();
        product.layOut();
        GiveTree(product.owned, owner.uid, owner.gid);
        const std::string id = std::to_string(product.id);

        const std::string listing = Purgona({"-i"});
        EXPECT_EQ(listing.find("Id: " + id + "\n") != std::string::npos, owner.detected) << listing;
        for (const std::vector<std::string>& run : {std::vector<std::string>{"-u"},
                                                    std::vector<std::string>{"-s", id, "-u"}}) {
          const std::string out = Purgona(run);
          EXPECT_EQ(out.find(product.uninstall) != std::string::npos, owner.detected) << out;
        }
        if (!owner.detected) {
          const std::string refused = RefusedLine(product.id);
          EXPECT_NE(listing.find(refused + "\n"), std::string::npos) << listing;
          EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(refused), std::string::npos);
        }
      });
    }
  }
}

// Phex's library index in the home folder of the user at the terminal: the product is that user's
// when the index and every folder from the home down are the home owner's alone, and the owner is
// the user the password database gives the home to. Written by another user (a file of theirs in
// a folder the owner left open), or in a home that is not its owner's, it makes nothing detected
// and the removal of the file-sharing clients (-r) runs no uninstall function.
TEST(FixedPathProducts, PhexCountsOnlyInItsHomeOwnersOwnFiles) {
  const uid_t kOwner = 501, kOther = 503;
  const std::string home = "/Users/alice";
  const std::string index = home + "/Library/Application Support/Phex/sharedlibrary.xml";
  const std::string folder = index.substr(0, index.rfind('/'));
  const struct {
    const char* name;
    uid_t indexOwner;
    mode_t folderMode;       // of the index's folder
    uid_t homeUser;          // whose home the password database says it is
    std::string passedOver;  // empty: detected; else why the index was passed over
  } cases[] = {
      {"the home's owner", kOwner, 0755, kOwner, ""},
      {"another user, in a folder open to all", kUser, 0777, kOwner, folder + " is writable by group 20"},
      {"a home the password database gives to another user", kOwner, 0755, kOther,
       home + " belongs to uid 501, not to uid 503 whose home folder it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&] {
      InstallProgram(kFolder);
      WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
      testsupport::LayOutMacApplications();
      testsupport::AddUser("alice", c.homeUser, 20, home);
      WriteFile(index, "<?xml version=\"1.0\"?>\n<phex phex-version=\"3.4.2.116\"><sharedFiles/></phex>\n");
      GiveTree(home, kOwner, 20);
      ASSERT_EQ(0, std::system(("chmod -R go-w '" + home + "'").c_str()));
      ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
      ASSERT_EQ(0, ::chown(index.c_str(), c.indexOwner, c.indexOwner));
      ::setenv("HOME", home.c_str(), 1);

      const bool detected = c.passedOver.empty();
      const std::string listing = Purgona({"-i"});
      EXPECT_EQ(listing.find("Id: 35000\n") != std::string::npos, detected) << listing;
      const std::string out = Purgona({"-r"});
      EXPECT_EQ(out.find("Calling Uninstall for Phex 3.x\n") != std::string::npos, detected) << out;
      if (!detected) {
        EXPECT_NE(listing.find("Product 35000 not detected, read from no file; files passed over: " + index +
                               " (not trusted: " + c.passedOver + ")\n"),
                  std::string::npos)
            << listing;
      }
    });
  }
}

}  // namespace

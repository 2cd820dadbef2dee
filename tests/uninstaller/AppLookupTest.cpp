// Uninstall support and the application lookup: bundles found by identifier below
// /Applications or a detected folder, through no link and no deeper than the walk's bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "AvProduct.h"
#include "PXController.h"
#include "Pelux_Defs.h"
#include "Pelux_Local_Q6.h"
#include "PlistFilesRun.h"
#include "PurgonaUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace {

using testsupport::MakeAppBundle;
using testsupport::MakeDirs;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

std::string Named(const std::string& name) {
  return "\t<key>CFBundleName</key>\n\t<string>" + name + "</string>\n";
}

void Fresh() {
  std::filesystem::remove_all("/Applications");
  std::filesystem::remove_all("/Outside");
  MakeDirs("/Applications");
}

TEST(FindAppPath, IdentifierMatchesEitherWay) {
  RunInSandbox([] {
    struct {
      const char* bundleId;
      bool found;
    } cases[] = {{"com.example.app.agent", true}, {"com.example", true}, {"COM.EXAMPLE.APP", false},
                 {"com.other", false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.bundleId);
      Fresh();
      MakeAppBundle("/Applications/Tools/Foo.app", c.bundleId, "1.0");
      EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.app", ""), c.found ? "/Applications/Tools/Foo.app" : "");
    }
    EXPECT_EQ(CGeneralUtils::FindAppPath("", ""), "");
  });
}

TEST(FindAppPath, FoldersBundlesAndStartFolders) {
  RunInSandbox([] {
    Fresh();
    // Foo.APP is an ordinary folder (searched inside); a bundle that does not match is not.
    MakeAppBundle("/Applications/Foo.APP", "com.example.app", "1.0");
    MakeAppBundle("/Applications/Foo.APP/Inner.app", "com.example.app", "1.0");
    MakeAppBundle("/Applications/Other.app", "com.other", "1.0");
    MakeAppBundle("/Applications/Other.app/Contents/Hidden.app", "com.example.app", "1.0");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.app", ""), "/Applications/Foo.APP/Inner.app");
    // A detected folder is searched instead; without its final "/" it finds nothing.
    MakeAppBundle("/Library/Vendor/Bar.app", "com.vendor.bar", "1.0");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.vendor.bar", "/Library/Vendor/"), "/Library/Vendor/Bar.app");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.vendor.bar", "/Library/Vendor"), "");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.vendor.bar", "/Library/Missing/"), "");
    // The lower-case information file is read first, the usual one when there is none.
    WriteFile("/Library/Lower/Low.app/Contents/info.plist",
              "<plist><dict><key>CFBundleIdentifier</key><string>com.low</string></dict></plist>");
    MakeAppBundle("/Library/Lower/Low.app", "com.upper", "1.0");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.low", "/Library/Lower/"), "/Library/Lower/Low.app");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.upper", "/Library/Lower/"), "");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.vendor.bar", "/Library/"), "/Library/Vendor/Bar.app");
  });
}

TEST(FindAppPath, FollowsNoLinkAndStopsAtTheDepthBound) {
  RunInSandbox([] {
    Fresh();
    MakeAppBundle("/Outside/Real.app", "com.example.app", "1.0");
    MakeAppBundle("/Outside/Folder/Deep.app", "com.example.app", "1.0");
    ASSERT_EQ(symlink("/Outside/Folder", "/Applications/Linked"), 0);
    ASSERT_EQ(symlink("/Outside/Real.app", "/Applications/Link.app"), 0);
    MakeDirs("/Applications/Contents.app");
    ASSERT_EQ(symlink("/Outside/Real.app/Contents", "/Applications/Contents.app/Contents"), 0);
    MakeDirs("/Applications/Plist.app/Contents");
    ASSERT_EQ(symlink("/Outside/Real.app/Contents/Info.plist", "/Applications/Plist.app/Contents/Info.plist"), 0);
    ASSERT_EQ(mkfifo("/Applications/Plist.app/Contents/info.plist", 0666), 0);
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.app", ""), "");
    // Nor is a start folder reached through a link searched.
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.app", "/Applications/Linked/"), "");

    // The start folder is level 0; a bundle in a folder at level 256 is found, one deeper is not.
    Fresh();
    std::string folder = "/Applications/";
    for (int level = 1; level <= 300; ++level) folder += "d/";
    MakeAppBundle(folder + "Deep.app", "com.example.app", "1.0");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.app", ""), "");
    std::string reachable = "/Applications/";
    for (int level = 1; level <= 256; ++level) reachable += "d/";
    MakeAppBundle(reachable + "Found.app", "com.example.app", "1.0");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.app", ""), reachable + "Found.app");
  });
}

// As root a bundle root trusts is found before another user's bundle that matches too, wherever
// each is listed, and another user's never is; for an ordinary user the first in the bundles' order
// (BundleComesFirst) is.
TEST(FindAppPath, RootsOwnBundleBeforeAnotherUsers) {
  RunInSandbox([] {
    ::umask(022);
    const std::string shared = "/Applications/Shared Tools/Helper.app";
    const std::string other = "/Applications/Other Tools/Helper.app";
    const std::string roots = "/Applications/VirusBarrier X6.app";
    const struct {
      const char* what;
      std::vector<std::string> listed;  // in listing order; the first two top folders are users'
      std::string found;
    } cases[] = {
        {"root's listed second", {shared, roots}, roots},
        {"root's listed first", {roots, shared}, roots},
        {"two users' bundles", {shared, other}, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Fresh();
      std::vector<std::string> tops;
      for (const std::string& bundle : c.listed) {
        // com.intego holds the loose match of com.intego.NetUpdate, as a user's planted bundle may.
        MakeAppBundle(bundle, bundle == roots ? "com.intego.NetUpdate" : "com.intego", "1.0");
        tops.push_back(bundle.substr(14, bundle.find('/', 14) - 14));
        if (bundle != roots) testsupport::ChownTree("/Applications/" + tops.back(), 65534);
      }
      ASSERT_TRUE(testsupport::ListBefore("/Applications", tops[0], tops[1]));
      EXPECT_EQ(CGeneralUtils::FindAppPath("com.intego.NetUpdate", ""), c.found);
      CGeneralUtils::AppBundleScans scans;
      EXPECT_EQ(CGeneralUtils::FindAppPath("com.intego.NetUpdate", "", scans), c.found);
      const std::string first = std::min(c.listed[0], c.listed[1], BundleComesFirst);
      testsupport::RunAsUnprivileged([&] {
        CGeneralUtils::AppBundleScans scans;
        EXPECT_EQ(CGeneralUtils::FindAppPath("com.intego.NetUpdate", ""), first);
        EXPECT_EQ(CGeneralUtils::FindAppPath("com.intego.NetUpdate", "", scans), first);
      });
    }
  });
}

// Two copies of one product made in either order (so listed in either order): the search takes
// the shallowest. In a run it reads each Info.plist the framework's lookups read no more.
TEST(FindAppPath, CopiesTakenInAFixedOrderAndReadOnceARun) {
  RunInSandbox([] {
    for (const bool deepFirst : {true, false}) {
      SCOPED_TRACE(deepFirst ? "the deeper copy made first" : "the shallower copy made first");
      Fresh();
      const char* copies[] = {"/Applications/X.app", "/Applications/Tools/X.app"};
      for (int i = 0; i < 2; ++i) MakeAppBundle(copies[deepFirst ? 1 - i : i], "com.example.x", "1.0");
      ASSERT_TRUE(testsupport::ListBefore("/Applications", deepFirst ? "Tools" : "X.app", deepFirst ? "X.app" : "Tools"));
      EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.x", ""), "/Applications/X.app");
    }
    const unsigned long long before = CPlistFilesRun::FilesRead();
    CPlistFilesRun::BeginRun();
    std::wstring value;
    EXPECT_EQ(0, CAppleUtils::CF_GetPListInfo(L"/Applications/X.app/Contents/Info.plist", L"CFBundleIdentifier", value));
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.x", ""), "/Applications/X.app");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.x", "/Applications/"), "/Applications/X.app");
    CPlistFilesRun::EndRun();
    EXPECT_EQ(2u, CPlistFilesRun::FilesRead() - before) << "each copy's Info.plist once";
  });
}

// As root in a run, the map of bundles made when the run begins and the search for a product's
// bundle list the folders of a standard user's (one an administrator made for it in
// /Applications) against the run's one bound of entries in folders root does not trust, shared
// with every other walk: 12,000 empty folders there and another 3,000 of the user's cost
// 10,000 entries between the three walks, the rest is not read, root's own bundle is still
// mapped and found, and where each walk stopped is named once.
TEST(FindAppPath, AUsersFoldersCostTheRunsOneBound) {
  RunInSandbox([] {
    Fresh();
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    MakeAppBundle("/Applications/Real.app", "com.example.real", "1.0");
    for (int i = 0; i < 12000; ++i) MakeDirs("/Applications/Someone/f" + std::to_string(i));
    testsupport::ChownTree("/Applications/Someone", 1001);
    for (int i = 0; i < 3000; ++i) MakeDirs("/Outside/f" + std::to_string(i));
    testsupport::ChownTree("/Outside", 1001);

    CPlistFilesRun::BeginRun();
    const unsigned long long listed = CUntrustedWalk::Listed();
    ASSERT_EQ(PRC_OK, CAppleUtils::Impl_Helper_PopulateBundleMap());
    std::wstring mapped;
    EXPECT_EQ(PRC_OK, CAppleUtils::LS_GetAppPathByAppId(L"com.example.real", mapped));
    EXPECT_EQ(L"/Applications/Real.app", mapped);
    CGeneralUtils::AppBundleScans scans;
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.real", "", scans), "/Applications/Real.app");
    EXPECT_EQ(CGeneralUtils::FindAppPath("com.example.real", "/Outside/", scans), "");
    EXPECT_EQ(CUntrustedWalk::kBound, CUntrustedWalk::Listed() - listed);
    std::vector<std::string> named = CUntrustedWalk::ToName();
    ASSERT_EQ(3u, named.size()) << testing::PrintToString(named);
    EXPECT_EQ(0u, named[0].find("Application folder /Applications walked to the bound of a walk (10000 ")) << named[0];
    EXPECT_EQ(0u, named[1].find("Search for products' bundles below /Applications/ walked to the bound")) << named[1];
    EXPECT_EQ(0u, named[2].find("Search for products' bundles below /Outside/ walked to the bound")) << named[2];
    EXPECT_TRUE(CUntrustedWalk::ToName().empty()) << "named once a run";
    CPlistFilesRun::EndRun();
  });
}

TEST(FindName, BundleNameOrEmpty) {
  RunInSandbox([] {
    MakeAppBundle("/Applications/Named.app", "com.named", "1.0", Named("Caf\xc3\xa9 Name"));
    MakeAppBundle("/Applications/Plain.app", "com.plain", "1.0");
    EXPECT_EQ(CGeneralUtils::FindName("/Applications/Named.app"), "Caf\xc3\xa9 Name");
    EXPECT_EQ(CGeneralUtils::FindName("/Applications/Plain.app"), "");
    EXPECT_EQ(CGeneralUtils::FindName("/Applications/Missing.app"), "");
    EXPECT_EQ(CGeneralUtils::FindName(""), "");
  });
}

CAvProduct Detected(int32_t id, const std::wstring& version, const std::wstring& installDir) {
  CAvProduct product;
  product.m_productId = id;
  product.m_version = version;
  product.m_installDir = installDir;
  product.m_vendorNames = {L"Vendor"};
  product.m_productNames = {L"Detected name", L"Second name"};
  return product;
}

TEST(UninstallSupport, MarksSupportedProductsAndFindsTheirBundles) {
  RunInSandbox([] {
    MakeAppBundle("/Applications/Sophos Anti-Virus.app", "com.sophos.sav.gui", "4.2", Named("Sophos Anti-Virus"));
    PXController::getInstance()->init();
    std::vector<CAvProduct> products = {
        Detected(8001, L"4.2", L""),             // supported, bundle found
        Detected(8001, L"6.1", L"/Library/X/"),  // outside every range
        Detected(77777, L"1", L"/Library/X/"),   // no entry
        Detected(10003, L"2", L"/Library/X/"),   // supported, no bundle identifier
        Detected(8001, L"4.2", L"/Library/Y/"),  // supported, bundle not under its folder
    };
    CPelux_Local_Q6().GetIsUninstallSupportOfAllProducts(products);
    EXPECT_TRUE(products[0].m_isUninstallSupported);
    EXPECT_EQ(products[0].m_installDir, L"/Applications/Sophos Anti-Virus.app");
    EXPECT_EQ(products[0].m_productNames, (std::vector<std::wstring>{L"Sophos Anti-Virus", L"Second name"}));
    // The names detected stay for the exclusion list.
    EXPECT_EQ(products[0].m_detectedProductNames, (std::vector<std::wstring>{L"Detected name", L"Second name"}));
    for (size_t i : {1, 2}) {
      EXPECT_FALSE(products[i].m_isUninstallSupported) << i;
      EXPECT_EQ(products[i].m_installDir, L"/Library/X/") << i;
    }
    for (size_t i : {3, 4}) {
      EXPECT_TRUE(products[i].m_isUninstallSupported) << i;
      EXPECT_EQ(products[i].m_installDir, L"") << i;
      EXPECT_EQ(products[i].m_productNames[0], L"Detected name") << i;
    }
    PXController::destroyInstance();
  });
}

}  // namespace

// The shipped tables end to end in the sandbox: detection of installed products through the
// catalog, their names and vendors, product versions through the table's inputs, the data
// files' versions, the machine's identity, a protection question asked without root and
// Chrome's front as root beside another user's copy.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

#include "LuaInterface.h"
#include "ProductFixtures.h"
#include "Sandbox.h"
#include "ShippedFixture.h"
#include "TestHelpers.h"

using namespace shippedtables;
using testsupport::Int;
using testsupport::RunInSandbox;
using testsupport::Text;
using testsupport::Texts;

namespace {

const int kInstalledProducts = 115;
const int kProductNames = 103;
const int kVendorNames = 110;
const int kAntivirus = 9;

// Avira Mac Security, whose scanner reports `version`.
void InstallAvira(const std::string& version) {
  const std::string application = "/Applications/Avira Mac Security.app";
  testsupport::MakeAppBundle(application, "com.avira.controlcenter", "1");
  testsupport::FakeCommand(application + "/Contents/guard/avscan",
                           "echo 'Avira command line scanner'\necho 'product version: " + version +
                               "'\necho 'VDF version: 7.11.30.1'");
}

// The (product id, version) pairs of a method-115 answer, in order.
std::vector<std::pair<int, std::wstring>> Installed(const typeProperty& answer) {
  std::vector<std::pair<int, std::wstring>> found;
  int count = 0;
  if (answer.getVecSize(count) < 0) return found;
  for (int i = 0; i < count; ++i) {
    typeProperty element;
    answer.getVecVal(i, element);
    typeProperty id;
    typeProperty version;
    element.getMapVal(L"Product ID", id);
    element.getMapVal(L"Product version", version);
    std::vector<std::wstring> keys;
    element.getMapKeys(keys);
    EXPECT_EQ(2u, keys.size());
    found.emplace_back(Int(id), Text(version));
  }
  return found;
}

// The folder of the loaded libVelmora.so.
std::string LibraryFolder() {
  Dl_info info{};
  EXPECT_NE(0, ::dladdr(reinterpret_cast<void*>(&Pelux_Init), &info));
  const std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
  return path.substr(0, path.rfind('/'));
}

}  // namespace

TEST(ShippedDetection, InstalledAntivirusProductsWithTheirNamesAndVendors) {
  RunInSandbox([] {
    testsupport::MakeDirs("/Applications");
    InstallAvira("1.0.8");
    testsupport::MakeAppBundle("/Applications/ESET Cyber Security.app", "com.eset.ecs.5", "5.0.115");
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    typeProperty output;
    ASSERT_EQ(0, AskCatalog(kInstalledProducts, L"Security Interface ID", kAntivirus, output));
    // NOD32 4 finds the same application among its six identifiers, but 5.0.115 lies outside
    // its window; Cyber Security 4 knows only its own identifier.
    const std::vector<std::pair<int, std::wstring>> expected = {{50000, L"1.0.8"},
                                                                 {39001, L"5.0.115"}};
    EXPECT_EQ(expected, Installed(output));

    EXPECT_EQ(0, AskCatalog(kProductNames, L"Product ID", 39001, output));
    EXPECT_EQ(std::vector<std::wstring>{L"ESET Cybersecurity Pro"}, Texts(output));
    EXPECT_EQ(0, AskCatalog(kVendorNames, L"Product ID", 39001, output));
    EXPECT_EQ(std::vector<std::wstring>{L"ESET"}, Texts(output));
    EXPECT_EQ(0, AskCatalog(kProductNames, L"Product ID", 50000, output));
    EXPECT_EQ(std::vector<std::wstring>{L"Avira Mac Security"}, Texts(output));
    EXPECT_EQ(0, AskCatalog(kVendorNames, L"Product ID", 50000, output));
    EXPECT_EQ(std::vector<std::wstring>{L"Avira"}, Texts(output));
    Pelux_Deinit();
  });
}

TEST(ShippedDetection, NothingInstalledAnswersNothing) {
  RunInSandbox([] {
    testsupport::MakeDirs("/Applications");
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    // Every interface the uninstaller asks but the firewall's.
    for (int interfaceId : {7, 1, 9, 10, 14}) {
      typeProperty output;
      EXPECT_EQ(0, AskCatalog(kInstalledProducts, L"Security Interface ID", interfaceId, output))
          << interfaceId;
      EXPECT_EQ(0, output.getType()) << interfaceId;
    }
    // The system's own firewalls are always there: the built-in firewall and ipfw.
    typeProperty output;
    EXPECT_EQ(0, AskCatalog(kInstalledProducts, L"Security Interface ID", 11, output));
    std::vector<int> products;
    for (const auto& found : Installed(output)) products.push_back(found.first);
    EXPECT_EQ((std::vector<int>{80010, 80011}), products);
    Pelux_Deinit();
  });
}

// The product version of iAntiVirus through the table's bundle identifier, with the product's
// own correction of its bundle version.
TEST(ShippedDetection, ProductVersionThroughTheTablesBundleIdentifier) {
  RunInSandbox([] {
    testsupport::MakeDirs("/Applications");
    testsupport::MakeAppBundle("/Applications/iAntiVirus.app", "com.pctools.iAntiVirus", "2.1.45");
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    typeProperty output;
    EXPECT_EQ(0, Pelux_InvokeMethod(17001, 0, 3, L"", nullptr, &output, nullptr));
    EXPECT_EQ(std::vector<std::wstring>{L"1.36"}, Texts(output));
    Pelux_Deinit();
  });
}

TEST(ShippedDetection, DataFileVersionsAndMachineIdentity) {
  RunInSandbox([] {
    // The tables found through the library's own folder, as a host that ships them beside it
    // configures the framework.
    StartShipped(LibraryFolder());
    if (::testing::Test::HasFatalFailure()) return;
    typeProperty output;
    EXPECT_EQ(0, Pelux_InvokeMethod(0, -1, 108, L"", nullptr, &output, nullptr));
    typeProperty version;
    EXPECT_EQ(0, output.getMapVal(L"tables.dat", version));
    const std::string expected = SourceDataFile("VERSION");
    EXPECT_EQ(std::wstring(expected.begin(), expected.end()), Text(version));

    // The script archive answers its own version though it holds no script yet.
    std::wstring scripts;
    EXPECT_EQ(0, Pelux::CLuaInterface::GetInstance()->getLuaScriptVersion(scripts));
    const std::string expectedScripts = SourceDataFile("scripts/VERSION");
    EXPECT_EQ(std::wstring(expectedScripts.begin(), expectedScripts.end()), scripts);

    EXPECT_EQ(0, Pelux_InvokeMethod(0, 22, 2, L"0", nullptr, &output, nullptr));
    typeProperty identity;
    EXPECT_EQ(0, output.getMapVal(L"Hardware ID", identity));
    EXPECT_FALSE(Text(identity).empty());
    Pelux_Deinit();
  });
}

// The fronts as root in the Mac's /Applications (interface 23, method 4: Chrome's finds the bundle
// of com.google.Chrome, Skype's takes /Applications/Skype.app by name, and hands it to `open`),
// another user's Chrome.app with that identifier listed first. Root's and an administrator's
// bundles are started; one whose Contents, or any file inside, another user owns never is, and a
// refusal to start names the first path that failed (another user's, or one an ACL lets another
// user write). The user's copy is never started.
TEST(ShippedDetection, FrontsAsRootStartOnlyBundlesRootTrusts) {
  RunInSandbox([] {
    const std::string runs = "/tmp/open-runs";
    testsupport::FakeCommand("/usr/bin/open", "printf '%s\\n' \"$@\" >> " + runs);
    testsupport::LayOutMacApplications();
    const std::string users = "/Applications/Shared Tools/Chrome.app";
    testsupport::MakeAppBundle(users, "com.google.Chrome", "99.0");
    testsupport::ChownTree("/Applications/Shared Tools", 65534);
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    const uid_t user = 65534;
    const struct {
      const char* what;
      std::string bundle;
      std::function<void(const std::string& bundle)> lay;
      const char* refused;  // null: started; "": not found; else the start refusal's reason
    } cases[] = {
        {"root's Chrome", "/Applications/Google Chrome.app", [](const std::string&) {}, nullptr},
        {"an administrator's Chrome", "/Applications/Google Chrome.app",
         [](const std::string& b) { ASSERT_EQ(0, ::system(("chown -R 502:80 '" + b + "'").c_str())); }, nullptr},
        {"root's Chrome with a user's Contents", "/Applications/Google Chrome.app",
         [&](const std::string& b) { testsupport::ChownTree(b + "/Contents", user); }, ""},
        {"root's Chrome with a user's program", "/Applications/Google Chrome.app",
         [&](const std::string& b) { testsupport::ChownTree(b + "/Contents/MacOS", user); },
         "/Contents/MacOS belongs to uid 65534"},
        // The mode says root's alone; an ACL entry lets the user rewrite the program.
        {"root's Chrome whose program an ACL lets a user write", "/Applications/Google Chrome.app",
         [](const std::string& b) {
           testsupport::SetAccessAcl(b + "/Contents/MacOS/Google Chrome", "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x");
         },
         "/Contents/MacOS/Google Chrome is writable by uid 65534 through its ACL"},
        {"no Chrome but the user's", "/Applications/Google Chrome.app",
         [](const std::string& b) { ASSERT_EQ(0, ::system(("rm -rf '" + b + "'").c_str())); }, ""},
        {"root's Skype", "/Applications/Skype.app", [](const std::string&) {}, nullptr},
        {"root's Skype with a user's program", "/Applications/Skype.app",
         [&](const std::string& b) { testsupport::ChownTree(b + "/Contents/MacOS/Skype", user); },
         "/Contents/MacOS/Skype belongs to uid 65534"},
        {"root's Skype with a user's Contents", "/Applications/Skype.app",
         [&](const std::string& b) { testsupport::ChownTree(b + "/Contents", user); },
         "/Contents belongs to uid 65534"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const bool chrome = c.bundle.find("Chrome") != std::string::npos;
      ASSERT_EQ(0, ::system(("rm -rf '" + c.bundle + "' " + runs).c_str()));
      testsupport::MakeAppBundle(c.bundle, chrome ? "com.google.Chrome" : "com.skype.skype", "2.8");
      testsupport::WriteFile(c.bundle + "/Contents/MacOS/" + (chrome ? "Google Chrome" : "Skype"), "x", 0755);
      if (chrome) {
        ASSERT_TRUE(testsupport::ListBefore("/Applications", "Shared Tools", "Google Chrome.app"));
      }
      c.lay(c.bundle);
      typeProperty output;
      const int rc = chrome ? Pelux_InvokeMethod(48000, 23, 4, L"", nullptr, &output, nullptr)
                            : Pelux_InvokeMethod(28000, 23, 4, L"2.8", nullptr, &output, nullptr);
      EXPECT_EQ(c.refused == nullptr ? 0 : -1, rc);
      EXPECT_EQ(c.refused == nullptr ? c.bundle + "\n" : std::string(), testsupport::ReadFile(runs));
      if (c.refused != nullptr && *c.refused != '\0') {
        EXPECT_NE(std::string::npos, testsupport::TrailText().find("application not started as root: " + c.bundle +
                                                                   " (" + c.bundle + c.refused))
            << testsupport::TrailText();
      }
    }
    Pelux_Deinit();
  });
}

// A caller without root reaches the Endpoint Protection reader, which refuses it.
TEST(ShippedDetection, ProtectionQuestionWithoutRoot) {
  RunInSandbox([] {
    // A folder the unprivileged caller may read, holding the tables.
    const std::string folder = "/opt/velmora-shipped";
    testsupport::MakeDirs(folder, 0755);
    testsupport::WriteFile(folder + "/tables.dat",
                           testsupport::ReadFile(BuiltDataFolder() + "/tables.dat"), 0644);
    testsupport::RunAsUnprivileged([&] {
      StartShipped(folder);
      if (::testing::Test::HasFatalFailure()) return;
      typeProperty output;
      EXPECT_EQ(-32, Pelux_InvokeMethod(53000, 9, 5, L"4.0", nullptr, &output, nullptr));
      Pelux_Deinit();
    });
  });
}

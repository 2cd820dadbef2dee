// The shipped tables end to end in the sandbox: detection of installed products through the
// catalog, their names and vendors, product versions through the table's inputs, the data
// files' versions, the machine's identity, a protection question asked without root and
// Chrome's front as root beside another user's copy.
#include <gtest/gtest.h>
#include <dlfcn.h>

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

// Chrome's front (interface 23, method 4: the bundle of com.google.Chrome handed to `open`) as
// root, another user's Chrome.app with that identifier listed first: with root's Chrome
// installed, root's is started; without it, none is, and the trail names the bundle refused.
TEST(ShippedDetection, ChromesFrontAsRootStartsOnlyRootsChrome) {
  RunInSandbox([] {
    const std::string runs = "/tmp/open-runs";
    testsupport::FakeCommand("/usr/bin/open", "printf '%s\\n' \"$@\" >> " + runs);
    const std::string users = "/Applications/Shared Tools/Chrome.app";
    const std::string roots = "/Applications/Google Chrome.app";
    testsupport::MakeAppBundle(users, "com.google.Chrome", "99.0");
    testsupport::ChownTree("/Applications/Shared Tools", 65534);
    testsupport::MakeAppBundle(roots, "com.google.Chrome", "31.0.1650.63");
    ASSERT_TRUE(testsupport::ListBefore("/Applications", "Shared Tools", "Google Chrome.app"));
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    typeProperty output;
    EXPECT_EQ(0, Pelux_InvokeMethod(48000, 23, 4, L"", nullptr, &output, nullptr));
    EXPECT_EQ(roots + "\n", testsupport::ReadFile(runs));

    ASSERT_EQ(0, ::system(("rm -rf '" + roots + "'").c_str()));
    EXPECT_EQ(-1, Pelux_InvokeMethod(48000, 23, 4, L"", nullptr, &output, nullptr));
    EXPECT_EQ(roots + "\n", testsupport::ReadFile(runs));
    EXPECT_NE(std::string::npos, testsupport::TrailText().find("application not started as root: " + users))
        << testsupport::TrailText();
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

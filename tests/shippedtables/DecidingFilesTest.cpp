// Every registered version and install-folder method as root, over whose its product's files are:
// the functions come from the static registry (every name of a version or install-folder
// method) and from the shipped rows that bind a product's version or install folder, each has a
// fixture product here or says why it reads no product file, and each runs as a shipped row
// binds it. Root's and an administrator's copy is found, so the test cannot pass empty; the same
// copy with any one of the files or folders that decide owned by another user is not. A product
// kept in a user's home is found when the home's owner owns it, not when a third user does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "FileUtils.h"
#include "RegistryCalls.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "ShippedFixture.h"
#include "StringUtils.h"

using namespace shippedtables;

namespace {

const uid_t kUser = 65534;
const uid_t kHomeOwner = 501;

// The names of version and install-folder methods.
const std::regex kDecidingMethod(".*(GetProductVer|GetInstallDir).*");

struct Fixture {
  int productId = 0;                  // the shipped row run
  std::vector<std::string> owned;     // given, with all they hold, to the owner of each case
  std::function<void()> layOut;       // the product, root's
  const char* readsNothing = nullptr; // set: why the function reads no product file
  bool inHome = false;                // the product lives in kHomeOwner's home
  int borrowedRow = 0;                // set: run as this product's version row, not its own
};

std::string Key(const std::string& key, const std::string& value) {
  return "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}

// An XML property list of a dictionary holding `keys`.
std::string Plist(const std::string& keys) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + keys + "</dict>\n</plist>\n";
}

// An application bundle in /Applications, found by its identifier.
std::function<void()> Bundle(const std::string& name, const std::string& id, const std::string& version,
                             const std::string& extra = std::string()) {
  return [=] {
    testsupport::MakeAppBundle("/Applications/" + name, id, version, Key("CFBundleVersion", version) + extra);
  };
}

// A stand-in for Spotlight answering the bundles of /Applications declaring the identifier asked.
void FakeSpotlight() {
  testsupport::FakeCommand("/usr/bin/mdfind",
                           "id=\"${1##* }\"\n"
                           "for app in /Applications/*.app; do\n"
                           "  grep -q \"<string>$id</string>\" \"$app/Contents/Info.plist\" && echo \"$app\"\n"
                           "done\n"
                           "exit 0");
}

// Every file and folder below `path`, `path` included, given to `uid` (group `gid`).
void Give(const std::string& path, uid_t uid, gid_t gid) {
  const std::string command = "chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " '" + path + "'";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
}

const char kApp[] = "/Applications/Fixture.app";

std::map<std::string, Fixture> Fixtures() {
  auto byId = [](int product, const std::string& id, const std::string& version,
                 const std::string& extra = std::string()) {
    return Fixture{product, {kApp}, Bundle("Fixture.app", id, version, extra)};
  };
  auto spotlit = [](int product, const std::string& id, const std::string& version, const std::string& extra) {
    return Fixture{product, {kApp}, [=] {
                     Bundle("Fixture.app", id, version, extra)();
                     FakeSpotlight();
                   }};
  };
  const std::string mcafeeConfig = "/usr/local/McAfee/ProductConfig.xml";
  // The version text inside the bundle: a user may own a file even in a bundle of root's.
  const std::string kClamXavStrings = std::string(kApp) + "/Contents/Resources/English.lproj/InfoPlist.strings";
  return {
      {"AntiphishingImpl_Common_GetProductVersion", byId(1001, "com.apple.Safari", "5.1")},
      {"AntivirusImpl_Avast_GetProductVersion", byId(3001, "com.avast.MacAvast", "3.0")},
      {"AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion",
       {50000, {kApp}, [] {
          Bundle("Fixture.app", "com.avira.controlcenter", "1.0")();
          testsupport::FakeCommand(std::string(kApp) + "/Contents/guard/avscan", "echo 'product version: 1.0.0'");
        }}},
      {"AntivirusImpl_ClamWin_0_GetProductVersion",
       {4001, {kApp, "/usr/local/clamXav", kClamXavStrings}, [kClamXavStrings] {
          testsupport::MakeDirs("/usr/local/clamXav");
          Bundle("Fixture.app", "uk.co.tulvereng.clamxav", "0.9")();
          testsupport::WriteFile(kClamXavStrings,
                                 "CFBundleShortVersionString = \"ClamXav version 0.9.5\";\n");
        }}},
      {"AntivirusImpl_ClamWin_1_GetProductVersion",
       {4002, {kApp, "/usr/local/clamXav", kClamXavStrings}, [kClamXavStrings] {
          testsupport::MakeDirs("/usr/local/clamXav");
          Bundle("Fixture.app", "uk.co.tulvereng.clamxav", "1.1")();
          testsupport::WriteFile(kClamXavStrings,
                                 "CFBundleShortVersionString = \"ClamXav version 1.1.2\";\n");
        }}},
      {"AntivirusImpl_Common_GetProductVersion", byId(8001, "com.sophos.sav", "8.0.12")},
      {"AntivirusImpl_Common_GetProductVersionAppendSymbols", byId(52000, "com.f-secure.fsmac.gui", "0.9")},
      {"AntivirusImpl_Common_GetProductVersionAppendSymbols_WithMultiPRODUCTBUNDLEID",
       byId(6000, "com.mcafee.console", "1.5")},
      {"AntivirusImpl_CompAsso_ITM8_GetProductVersion",
       {5002, {"/Library/Application Support/CA"}, [] {
          testsupport::MakeDirs(
              "/Library/Application Support/CA/SharedComponents/installer/administration/admi/eTrustITM/8.1.0");
        }}},
      {"AntivirusImpl_Eset_Cyber_Security_GetProductVerion", byId(39000, "com.sk.eset.EAV4", "4.1.85")},
      {"AntivirusImpl_McAfee_Virex72_GetProductVersion",
       {6003, {"/usr/local/vscanx", "/Library/Frameworks/MacScanner.framework", kApp}, [] {
          testsupport::WriteFile("/usr/local/vscanx/vscanx", "", 0755);
          testsupport::WriteFile("/Library/Frameworks/MacScanner.framework/Versions/A/MacScanner", "");
          Bundle("Fixture.app", "com.nai.virex72", "7.2",
                 Key("CFBundleGetInfoString", "Virex 7.2.1 Version 7.2.1.100 (c) 2004"))();
        }}},
      {"AntivirusImpl_McAfee_Virex75_GetProductVersion", byId(6002, "com.nai.virex75", "7.5.1")},
      {"AntivirusImpl_McAfee_Virex85_GetProductVersion", byId(6004, "com.nai.virusscan", "8.6.1")},
      {"AntivirusImpl_PCTools_iAntiVirus_1_GetProductVersion", byId(17001, "com.pctools.iAntiVirus", "1.2")},
      {"AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion",
       {22000, {"/Library/BitDefender"}, [] {
          testsupport::MakeAppBundle("/Library/BitDefender/BitDefender.app", "com.bitdefender.avp.BitDefender",
                                     "1.0", Key("CFBundleVersion", "1.0"));
        }}},
      {"AntivirusImpl_Symantec_Norton11_GetProductVersion", byId(9000, "com.symantec.nortonantivirus", "11.1")},
      {"AntivirusImpl_Symantec_Norton8_GetProductVersion",
       {80003, {"/Library/Application Support/Norton Solutions Support"}, [] {
          // The engine and the scheduler are plain files; the version is the registry's line.
          const std::string support = "/Library/Application Support/Norton Solutions Support";
          testsupport::WriteFile(support + "/Norton AntiVirus/Engine/Norton AntiVirus Library", "engine");
          testsupport::WriteFile(support + "/Scheduler/schedLauncher", "scheduler", 0755);
          testsupport::FakeCommand("/System/Library/Frameworks/ApplicationServices.framework/Frameworks/"
                                   "LaunchServices.framework/Support/lsregister",
                                   "printf 'APPL/NAvX\\n  Norton v8.0.1 (build)\\n'");
        }}},
      {"AntivirusImpl_TrendMicro3Beta_GetProductVersion",
       {10003, {"/opt/TrendMicro"}, [] {
          testsupport::WriteFile("/opt/TrendMicro/TMAVMacintosh/README", "Trend Micro Security\nVersion 2.0\n");
        }}},
      {"AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion",
       {10002, {kApp, "/Library/Application Support/TrendMicro"}, [] {
          Bundle("Fixture.app", "com.trendmicro.iTIS.MainUI", "1.5")();
          testsupport::MakeDirs("/Library/Application Support/TrendMicro/TmccMac");
        }}},
      {"AntivirusImpl_TrendMicro_VirusBuster_2_X_GetProductVersion",
       byId(80002, "com.trendmicro.iTIS.MainUI", "2.1", Key("CFBundleName", "VirusBuster"))},
      {"FirewallImpl_Apple_BuiltinFirewall_GetProductVersion",
       {80010, {}, nullptr, "the version is the system's own, read from the system's version file"}},
      {"FirewallImpl_Common_GetProductVersion", byId(80013, "at.obdev.LittleSnitchConfiguration", "2.5")},
      {"FirewallImpl_Common_GetProductVersionForPrefPane",
       {80013, {"/Library/PreferencePanes/Fixture.prefPane"}, [] {
          testsupport::MakeAppBundle("/Library/PreferencePanes/Fixture.prefPane", "at.obdev.LittleSnitch.prefpane",
                                     "2.5", Key("CFBundleVersion", "2.5"));
        }}},
      {"FirewallImpl_FreeBsd_Ipfw_GetProductVersion", {80011, {}, nullptr, "answers \"0\" and reads nothing"}},
      {"FirewallImpl_Hanynet_WaterRoof_GetProductVersion",
       byId(80012, "com.apple.ASApplication", "3.0", Key("CFBundleExecutable", "WaterRoof"))},
      {"FirewallImpl_Symantec_Norton11_GetProductVersion", byId(80006, "com.symantec.nortonantivirus", "11.1")},
      {"ImplP2p_Common_GetProductVersion", byId(23000, "org.zel.transmission", "1.93")},
      {"ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion",
       spotlit(80007, "com.f-secure.onlinebackup", "F-Secure Online Backup 2.0.1 description", "")},
      {"ImplSoftwareProduct_VmWare_mdfind_GetInstallDir", spotlit(80020, "com.vmware.fusion", "5.0", "")},
      {"P2pImpl_Phex_GetProductVersion",
       {35000, {"/Users/alice/Library/Application Support/Phex"}, [] {
          // Read from the home of the user at the terminal, which is alice's alone.
          testsupport::AddUser("alice", kHomeOwner, 20, "/Users/alice");
          ::setenv("HOME", "/Users/alice", 1);
          testsupport::WriteFile("/Users/alice/Library/Application Support/Phex/sharedlibrary.xml",
                                 "<phex phex-version=\"3.4.2.116\"><sharedFiles/></phex>");
          Give("/Users/alice", kHomeOwner, 20);
        }, nullptr, true}},
      // Its own row names no identifier, so with the shipped tables it finds nothing anywhere: it
      // runs as Norton AntiVirus 9's LiveUpdate row would bind it, whose identifier it reads.
      {"SoftwareProductImpl_Symantec_Norton9_GetProductVersion",
       {9004, {kApp, "/Applications/LiveUpdate.app"}, [] {
          Bundle("Fixture.app", "com.Symantec.NAVX", "9.0")();
          Bundle("LiveUpdate.app", "com.Symantec.LiveUpdate", "9.0.2")();
          FakeSpotlight();
        }, nullptr, false, 9001}},
      {"SoftwareProduct_Common_mdfind_GetInstallDir", spotlit(48000, "com.google.Chrome", "20.0", "")},
      {"SoftwareProduct_Common_mdfind_GetProductVersion", spotlit(48000, "com.google.Chrome", "20.0", "")},
      {"SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion",
       {80016, {"/usr/local/McAfee", "/Library/Preferences/com.mcafee.ssm.firewall.plist"}, [mcafeeConfig] {
          testsupport::WriteFile("/Library/Preferences/com.mcafee.ssm.firewall.plist", Plist(""));
          testsupport::WriteFile(mcafeeConfig, "<Config><ProductVersion>1.2</ProductVersion></Config>");
        }}},
      {"SoftwareProduct_McAfee_InternetSecurity_GetProductVersion",
       {6005, {"/usr/local/McAfee", "/Library/Preferences/com.mcafee.internetsecurity.plist"}, [mcafeeConfig] {
          testsupport::WriteFile(mcafeeConfig, "<Config><ProductVersion>1.5</ProductVersion></Config>");
          testsupport::WriteFile("/Library/Preferences/com.mcafee.internetsecurity.plist",
                                 Plist(Key("BuildNumber", "301")));
        }}},
  };
}

// The product modules, by their registry names.
const std::vector<const char*> kModules = {"ImplAntivirus",       "ImplFirewall",       "ImplAntiphishing", "ImplP2p",
                                           "ImplSoftwareProduct", "ImplSystemManagement"};

// The registered version and install-folder methods, module by module.
std::vector<std::pair<std::string, std::string>> DecidingMethods() {
  std::vector<std::pair<std::string, std::string>> methods;
  for (const char* module : kModules)
    for (const std::wstring& name : Pelux::rtLdrItemNamesStatic(CStringUtils::StringToWString(module))) {
      const std::string narrow = CStringUtils::WStringToString(name);
      if (std::regex_match(narrow, kDecidingMethod)) methods.push_back({module, narrow});
    }
  return methods;
}

// The lookups noted while the method ran, for the failure's message.
std::string Noted(int productId) {
  std::string text;
  for (const CBundleLookupRecord::Lookup& lookup : CBundleLookupRecord::Of(productId)) {
    text += (lookup.file ? "file " : "bundle ") + lookup.wanted + " -> " +
            (lookup.chosen.empty() ? std::string("nothing") : lookup.chosen);
    for (const PassedOverBundle& over : lookup.passedOver) text += "; passed over " + over.path + " (" + over.why + ")";
    text += "\n";
  }
  return text;
}

struct Owner {
  const char* name;
  uid_t uid;
  gid_t gid;
  bool found;
};
const std::vector<Owner> kOwners = {{"root", 0, 0, true},
                         {"administrator", testsupport::kAdministratorUid, testsupport::kAdministratorsGid, true},
                         {"anotherUser", kUser, kUser, false}};
// A product in a user's home is that user's own: found when the home's owner owns it, not when
// a third user does.
const std::vector<Owner> kHomeOwners = {{"homeOwner", kHomeOwner, 20, true}, {"anotherUser", kUser, kUser, false}};

struct Case {
  std::string function;
  const Owner* owner;
  int only = -1;  // set: only this one of the fixture's owned paths is given to the owner
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.function << " owned by " << c.owner->name;
  if (c.only >= 0) *out << " (" << Fixtures().at(c.function).owned[c.only] << " only)";
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Each deciding path owned by another user, alone, is enough to find nothing.
  for (const auto& [function, fixture] : Fixtures()) {
    if (fixture.readsNothing != nullptr) continue;
    for (const Owner& owner : fixture.inHome ? kHomeOwners : kOwners) {
      if (owner.found || fixture.owned.size() == 1)
        cases.push_back({function, &owner});
      else
        for (size_t only = 0; only < fixture.owned.size(); ++only)
          cases.push_back({function, &owner, static_cast<int>(only)});
    }
  }
  return cases;
}

// Each registered version or install-folder method has a fixture here, or says why it reads no
// product file: a method registered without one fails here.
TEST(DecidingFiles, EveryRegisteredVersionMethodHasAFixture) {
  const std::map<std::string, Fixture> fixtures = Fixtures();
  // The registry is filled by the registrations, inside the sandbox.
  testsupport::RunInSandbox([&fixtures] {
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    const auto methods = DecidingMethods();
    EXPECT_GE(methods.size(), 30u);
    EXPECT_EQ(ModuleCount(), kModules.size()) << "a product module whose methods are not looked at";
    for (const auto& method : methods)
      EXPECT_NE(fixtures.find(method.second), fixtures.end())
          << method.second << ": a version or install-folder method without a fixture product";
    Pelux_Deinit();
  });
  // Whatever its name, a function (native or script) a shipped row binds as a product's version
  // or install folder has a fixture too.
  TiXmlDocument document;
  document.Parse(BuiltTablesXml().c_str());
  ASSERT_FALSE(document.Error());
  std::map<std::string, std::string> names;
  for (const TiXmlElement* row : Rows(document, "Implementations", "Implementation"))
    names[Attr(row, "ImplId")] = Attr(row, "ImplName");
  for (const TiXmlElement* row : Rows(document, "ImplementationsForMethods", "ImplForMethod")) {
    const std::string method = Attr(row, "MethodId");
    if (Attr(row, "SecIntId") != "0" || (method != "3" && method != "8")) continue;
    const std::string name = names[Attr(row, "ImplId")];
    EXPECT_NE(fixtures.find(name), fixtures.end())
        << name << " (product " << Attr(row, "ProdId") << ", method " << method << "): bound without a fixture product";
  }
}

class DecidingFilesOwned : public ::testing::TestWithParam<Case> {};

// The method run as its shipped row binds it, as root, on its product laid out and given (with
// all it holds) to root, to an administrator or to another user: only the first two are found.
TEST_P(DecidingFilesOwned, FoundOnlyWhenRootOrAnAdministratorOwnsIt) {
  const Case& c = GetParam();
  const Fixture fixture = Fixtures().at(c.function);
  testsupport::RunInSandbox([&] {
    TiXmlDocument document;
    document.Parse(BuiltTablesXml().c_str());
    ASSERT_FALSE(document.Error());
    testsupport::LayOutMacApplications();
    fixture.layOut();
    for (size_t i = 0; i < fixture.owned.size(); ++i)
      if (c.only < 0 || static_cast<size_t>(c.only) == i) Give(fixture.owned[i], c.owner->uid, c.owner->gid);
    StartShipped(BuiltDataFolder());
    if (::testing::Test::HasFatalFailure()) return;
    std::string module;
    for (const auto& method : DecidingMethods())
      if (method.second == c.function) module = method.first;
    ASSERT_FALSE(module.empty()) << "not registered";
    Call call;
    for (const auto& [name, row] : RowCalls(module, document))
      if (name == c.function && row.productId == fixture.productId && call.function.empty()) call = row;
    ASSERT_FALSE(call.function.empty()) << "no shipped row of product " << fixture.productId;
    if (fixture.borrowedRow != 0) call.productId = fixture.borrowedRow;
    std::string answer;
    {
      CBundleLookupRecord::Scope scope(fixture.productId);
      answer = Invoke(module, call);
    }
    const bool found = answer.rfind("0\n", 0) == 0 && answer.size() > 2 && answer != "0\n<>";
    EXPECT_EQ(c.owner->found, found) << answer << "\n" << Noted(fixture.productId);
    Pelux_Deinit();
  });
}

INSTANTIATE_TEST_SUITE_P(Methods, DecidingFilesOwned, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.function + "_" + info.param.owner->name +
                                  (info.param.only >= 0 ? std::to_string(info.param.only + 1) : std::string());
                         });

}  // namespace

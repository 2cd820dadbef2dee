// WaterRoof and Norton versions, Norton Personal Firewall's filter switch and Little Snitch's
// rules file (products 500-503 of the test tables).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileUtils.h"
#include "FirewallFixture.h"
#include "FirewallObjDev.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace fwtest;

namespace {

const int kWaterRoof = 500;
const int kNorton = 501;
const int kPersonalFirewall = 502;
const int kLittleSnitch = 503;

const char kPersonalFirewallList[] = "/Library/Preferences/com.symantec.NPF.plist";

void MakeApplication(const std::string& path, const std::string& bundleId,
                     const std::string& executable, const std::string& bundleVersion) {
  std::string keys;
  if (!executable.empty())
    keys += "<key>CFBundleExecutable</key><string>" + executable + "</string>";
  if (!bundleVersion.empty())
    keys += "<key>CFBundleVersion</key><string>" + bundleVersion + "</string>";
  testsupport::MakeAppBundle(path, bundleId, executable == "WaterRoof" ? "3.5" : "11.0", keys);
}

// The user's rules file, as the library finds the user's home folder.
std::string RulesFile() {
  std::wstring home;
  EXPECT_EQ(0, CFileUtils::GetCurrentUserHomeDirectory(home));
  return std::string(home.begin(), home.end()) +
         "/Library/Application Support/Little Snitch/rules.xpl";
}

// A keyed archive whose root ("$top" -> "$0") is object `root`; the objects are the XML given.
std::string Archive(const std::string& root, const std::string& objects) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>$archiver</key><string>NSKeyedArchiver</string>"
         "<key>$top</key><dict><key>$0</key>" + root + "</dict>"
         "<key>$objects</key><array><string>$null</string>" + objects + "</array>"
         "<key>$version</key><integer>100000</integer></dict></plist>\n";
}

std::string Reference(int index) {
  return "<dict><key>CF$UID</key><integer>" + std::to_string(index) + "</integer></dict>";
}

// The rules file: 16 header bytes that are never read, then the archive.
void WriteRules(const std::string& archive) {
  testsupport::WriteFile(RulesFile(), std::string("LSRulesHeader\x01\x02\x03", 16) + archive);
}

}  // namespace

// The identifier is shared by other script applications: only the executable's name tells.
TEST(FirewallOtherProducts, Versions) {
  RunWithFirewallFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kWaterRoof, kGetProductVersion, output));
    EXPECT_EQ(-1, Invoke(kNorton, kGetProductVersion, output));

    MakeApplication("/Applications/Script Tool.app", "com.apple.ASApplication", "ScriptTool", "7");
    EXPECT_EQ(-1, Invoke(kWaterRoof, kGetProductVersion, output));
    ::unlink("/Applications/Script Tool.app/Contents/Info.plist");
    MakeApplication("/Applications/WaterRoof.app", "com.apple.ASApplication", "WaterRoof", "");
    EXPECT_EQ(-1, Invoke(kWaterRoof, kGetProductVersion, output));
    MakeApplication("/Applications/WaterRoof.app", "com.apple.ASApplication", "WaterRoof", "12");
    EXPECT_EQ(0, Invoke(kWaterRoof, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"3.5.12"}, Texts(output));

    MakeApplication("/Applications/Norton.app", "com.symantec.nortonantivirus", "", "");
    EXPECT_EQ(-1, Invoke(kNorton, kGetProductVersion, output));
    MakeApplication("/Applications/Norton.app", "com.symantec.nortonantivirus", "", "45");
    EXPECT_EQ(0, Invoke(kNorton, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"11.0.45"}, Texts(output));
  });
}

// A list without the key reads as on; a value is printed on standard output, narrow.
TEST(FirewallOtherProducts, PersonalFirewallFilters) {
  RunWithFirewallFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kPersonalFirewall, kIsFirewallEnabled, output));
    const struct {
      const char* dict;
      int state;
      const char* printed;
    } cases[] = {
        {"<key>Filters Enabled</key><false/>", 0, "Value: 0\n"},
        {"<key>Filters Enabled</key><true/>", 1, "Value: 1\n"},
        {"<key>Filters Enabled</key><string>gr\xC3\xBCn</string>", 1, "Value: gr\xC3\xBCn\n"},
        {"<key>Other</key><false/>", 1, ""},
    };
    for (const auto& c : cases) {
      WritePlist(kPersonalFirewallList, std::string("<dict>") + c.dict + "</dict>");
      typeProperty result;
      testing::internal::CaptureStdout();
      const int rc = Invoke(kPersonalFirewall, kIsFirewallEnabled, result);
      std::fflush(stdout);
      EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout()) << c.dict;
      EXPECT_EQ(0, rc) << c.dict;
      EXPECT_EQ(c.state, Int(result)) << c.dict;
    }
  });
}

TEST(FirewallOtherProducts, LittleSnitchRules) {
  RunWithFirewallFramework([] {
    typeProperty output;
    EXPECT_EQ(0, Invoke(kLittleSnitch, kIsFirewallEnabled, output));  // no rules file
    EXPECT_EQ(0, Int(output));

    const struct {
      std::string archive;
      int rc;
      int state;
    } cases[] = {
        {Archive(Reference(1), "<dict><key>isActive</key><true/></dict>"), 0, 1},
        {Archive(Reference(2), "<dict><key>isActive</key><true/></dict>"
                               "<dict><key>isActive</key><false/></dict>"),
         0, 0},
        {Archive(Reference(2), "<dict><key>isActive</key><true/></dict>"), -1, -999},
        {Archive(Reference(0), "<dict><key>isActive</key><true/></dict>"), -4, -999},
        {Archive(Reference(1), "<dict><key>isActive</key><string>yes</string></dict>"), -1, -999},
        {Archive(Reference(1), "<dict><key>isActive</key><integer>1</integer></dict>"), -4, -999},
        {Archive(Reference(1), "<dict><key>rules</key><array/></dict>"), -1, -999},
        {Archive("<integer>1</integer>", "<dict><key>isActive</key><true/></dict>"), -4, -999},
        {"not an archive at all", -1, -999},
        {"", -1, -999},
    };
    for (const auto& c : cases) {
      WriteRules(c.archive);
      typeProperty result;
      EXPECT_EQ(c.rc, Invoke(kLittleSnitch, kIsFirewallEnabled, result)) << c.archive;
      EXPECT_EQ(c.state, Int(result)) << c.archive;
    }
    testsupport::WriteFile(RulesFile(), "0123456789");
    EXPECT_EQ(-1, Invoke(kLittleSnitch, kIsFirewallEnabled, output));

    // What is not a plain file of its own is no rules file: off.
    const std::string elsewhere = "/tmp/fixture-rules.xpl";
    testsupport::WriteFile(elsewhere, std::string(16, 'h') +
                                          Archive(Reference(1), "<dict><key>isActive</key>"
                                                                "<true/></dict>"));
    ::unlink(RulesFile().c_str());
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), RulesFile().c_str()));
    EXPECT_EQ(0, Invoke(kLittleSnitch, kIsFirewallEnabled, output));
    EXPECT_EQ(0, Int(output));
    ::unlink(RulesFile().c_str());
    ASSERT_EQ(0, ::mkfifo(RulesFile().c_str(), 0644));
    EXPECT_EQ(0, Invoke(kLittleSnitch, kIsFirewallEnabled, output));
    EXPECT_EQ(0, Int(output));
  });
}

// PC Tools iAntiVirus: the guard state, the corrected bundle version and the newest definition
// set of the definitions XML, through the dispatcher (products of tables/PCTools.xml).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "PCTools.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kProduct = 17000;
const int kTwoBundleRows = 17001;

const char kSettings[] = "/Library/iAntiVirus/iav.conf";
const char kApplication[] = "/Applications/iAntiVirus.app";
const char kGuardProgram[] = "/Applications/iAntiVirus.app/Contents/MacOS/iAntiVirus";
const char kDefinitions[] = "/Library/Application Support/Fixture PC Tools/vdb.xml";

// 2009-01-27 00:00:00 UTC.
const time_t kLateBuildsFrom = 1233014400;

std::string Set(const std::string& attributes) { return "<vdbVersion " + attributes + "/>"; }

void WriteDefinitions(const std::string& sets) {
  testsupport::WriteFile(kDefinitions, "<?xml version=\"1.0\"?>\n<vdbCollection><vdbList>" + sets +
                                           "</vdbList></vdbCollection>\n");
}

}  // namespace

TEST(AntivirusPCTools, GuardState) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    // No guard process: off, even without the settings file.
    EXPECT_EQ(0, Invoke(kProduct, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    testsupport::WriteFile(kSettings, "onguard=true\n");
    EXPECT_EQ(0, Invoke(kProduct, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));

    FixtureProcess guard(kGuardProgram);
    const struct {
      const char* settings;  // null: no file
      int rc;
      int state;
    } cases[] = {
        {"onguard=true\n", 0, 1},
        {"scan=yes\nonguard=false\nupdate=true\n", 0, 0},
        {"onguard = true", 0, 1},
        {"onguard=off\n", 0, 0},
        {"scan=true\n", -1, -999},
        {"", -1, -999},
        {nullptr, -1, -999},
    };
    for (const auto& c : cases) {
      ::unlink(kSettings);
      if (c.settings != nullptr) testsupport::WriteFile(kSettings, c.settings);
      EXPECT_EQ(c.rc, Invoke(kProduct, kIsRTPEnabled, output)) << (c.settings ? c.settings : "");
      EXPECT_EQ(c.state, Int(output)) << (c.settings ? c.settings : "");
    }
  });
}

TEST(AntivirusPCTools, NewestDefinitionSet) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kProduct, kGetDataFileVersion, output));
    EXPECT_EQ(-1, Invoke(kProduct, kGetDataFileTime, output));
    const struct {
      std::string sets;
      int rc;
      const wchar_t* version;
      const wchar_t* time;
    } cases[] = {
        // The later instant wins, whichever form its time has (1273900000: 2010-05-15 05:06:40).
        {Set("time=\"20100514\" majorVersion=\"3\" minorVersion=\"1\" buildNumber=\"100\"") +
             Set("time=\"1273900000\" majorVersion=\"3\" minorVersion=\"2\" buildNumber=\"200\""),
         0, L"3.2.200", L"2010/05/15 05:06:40"},
        // A date-only set keeps the time of day the set before it left.
        {Set("time=\"1273900000\" majorVersion=\"3\" minorVersion=\"2\" buildNumber=\"200\"") +
             Set("time=\"20100516\" majorVersion=\"3\" minorVersion=\"3\" buildNumber=\"300\""),
         0, L"3.3.300", L"2010/05/16 05:06:40"},
        {Set("time=\"20100514\" majorVersion=\"3\""), 0, L"3.0.0", L"2010/05/14 00:00:00"},
        {Set("time=\"201005149\" majorVersion=\"4\" minorVersion=\"\" buildNumber=\"7\""), 0,
         L"4.0.7", L"2010/05/14 00:00:00"},
        // Seven characters are skipped.
        {Set("time=\"2011051\" majorVersion=\"9\"") + Set("time=\"20100101\" majorVersion=\"1\""),
         0, L"1.0.0", L"2010/01/01 00:00:00"},
        {Set("time=\"2011051\" majorVersion=\"9\"") + Set("majorVersion=\"8\""), -1, L"", L""},
        // Of equal times the first set wins.
        {Set("time=\"20100514\" majorVersion=\"4\"") + Set("time=\"20100514\" majorVersion=\"5\""),
         0, L"4.0.0", L"2010/05/14 00:00:00"},
        {Set("time=\"20100514\" majorVersion=\"4\"") + Set("time=\"20100515\" minorVersion=\"1\""),
         -1, L"", L""},
        {"", -1, L"", L""},
    };
    for (const auto& c : cases) {
      WriteDefinitions(c.sets);
      EXPECT_EQ(c.rc, Invoke(kProduct, kGetDataFileVersion, output)) << c.sets;
      EXPECT_EQ(c.version, Text(output)) << c.sets;
      EXPECT_EQ(c.rc, Invoke(kProduct, kGetDataFileTime, output)) << c.sets;
      EXPECT_EQ(c.time, TimeText(output)) << c.sets;
    }
    testsupport::WriteFile(kDefinitions, "not XML <vdbVersion time=\"20100514\"");
    EXPECT_EQ(-1, Invoke(kProduct, kGetDataFileVersion, output));
  });
}

// The product's corrections. Creation dates are read on a ramfs (which keeps no birth time, so
// the modification time stands in) mounted over /Applications (the walks of it cross no mount
// below it).
TEST(AntivirusPCTools, CorrectedProductVersion) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kProduct, kGetProductVersion, output));
    const std::string contents = std::string(kApplication) + "/Contents";
    testsupport::MakeDirs("/Applications");
    ASSERT_EQ(0, ::mount("ramfs", "/Applications", "ramfs", 0, "mode=755"));
    const struct {
      const char* bundleVersion;
      time_t created;
      const wchar_t* version;
    } cases[] = {
        {"1.4.2", kLateBuildsFrom, L"1.36"},
        {"2.1.45", kLateBuildsFrom - 1, L"1.36"},
        {"2.0", kLateBuildsFrom, L"2.0"},
        {"1.0.3", kLateBuildsFrom, L"1.33"},
        {"1.0.3", kLateBuildsFrom + 86400 * 400, L"1.33"},
        {"1.0.3", kLateBuildsFrom - 1, L"1.0.3"},
    };
    for (const auto& c : cases) {
      MakeApplication(kApplication, "com.pctools.fixture.iav",
                      {{"CFBundleShortVersionString", c.bundleVersion}});
      SetModificationTime(contents + "/Info.plist", c.created);
      EXPECT_EQ(0, Invoke(kProduct, kGetProductVersion, output)) << c.bundleVersion;
      EXPECT_EQ(std::vector<std::wstring>{c.version}, Texts(output)) << c.bundleVersion;
      // A first row whose application is not installed is passed over.
      EXPECT_EQ(0, Invoke(kTwoBundleRows, kGetProductVersion, output)) << c.bundleVersion;
      EXPECT_EQ(std::vector<std::wstring>{c.version}, Texts(output)) << c.bundleVersion;
    }
    ASSERT_EQ(0, ::umount("/Applications"));
  });
}

// One value of a property-list file: top-level values as text, and values found by a path of
// dictionary keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AppleUtils.h"
#include "Property.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;
using testsupport::RunAsUnprivileged;
using testsupport::RunInSandbox;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

const char kSettingsPath[] = "/Library/Preferences/com.example.av.plist";

// A product's settings: nested dictionaries with one value of each kind.
void WriteSettings() {
  WriteFile(kSettingsPath, Plist(R"(<dict>
  <key>Version</key><string>7.1</string>
  <key>Settings</key><dict>
    <key>RealTime</key><dict>
      <key>Enabled</key><integer>1</integer>
      <key>Active</key><true/>
      <key>Mode</key><string>full scan</string>
      <key>Ratio</key><real>2.5</real>
    </dict>
    <key>Paths</key><array><string>/tmp</string></array>
  </dict>
</dict>)"));
}

typeProperty Query(const std::wstring& file, const std::wstring& keys, const std::wstring& type) {
  typeProperty in;
  in.addMapVal(L"PLIST_PATH_FILE", typeProperty(file));
  in.addMapVal(L"PLIST_PATH_KEY", typeProperty(keys));
  in.addMapVal(L"PLIST_TYPE_KEY", typeProperty(type));
  return in;
}

void PinTimeAndLocale() {
  PinTimeZone("UTC0");
  setenv("LC_ALL", "C", 1);
}

}  // namespace

TEST(PlistInfo, TopLevelValuesAsText) {
  RunInSandbox([] {
    PinTimeAndLocale();
    const std::string longText(5000, 'x');
    const std::string justFits(4095, 'y');
    WriteFile("/tmp/top.plist", Plist(R"(<dict>
  <key>Name</key><string>Blue Shield</string>
  <key>Accented</key><string>Vérifié ✓</string>
  <key>On</key><true/>
  <key>Off</key><false/>
  <key>Count</key><integer>-42</integer>
  <key>Ratio</key><real>2.5</real>
  <key>Updated</key><date>2011-04-05T23:10:00Z</date>
  <key>Long</key><string>)" + longText + R"(</string>
  <key>Fits</key><string>)" + justFits + R"(</string>
  <key>Empty</key><string></string>
</dict>)"));
    struct Case {
      const wchar_t* key;
      std::wstring expected;
    } cases[] = {
        {L"Name", L"Blue Shield"},
        {L"Accented", L"V\u00e9rifi\u00e9 \u2713"},
        {L"On", L"1"},
        {L"Off", L"0"},
        {L"Count", L"-42"},
        {L"Ratio", L"2"},           // the plain number style has no fraction
        {L"Updated", L"04/05/11"},  // the locale's short date, no time
        {L"Long", std::wstring(5000, L'x')},
        {L"Fits", std::wstring(4095, L'y')},
        {L"Empty", L""},
    };
    for (const Case& c : cases) {
      std::wstring value = L"before";
      EXPECT_EQ(0, CAppleUtils::CF_GetPListInfo(L"/tmp/top.plist", c.key, value)) << c.key;
      EXPECT_EQ(c.expected, value) << c.key;
    }
  });
}

TEST(PlistInfo, FailuresLeaveTheValueUntouched) {
  RunInSandbox([] {
    WriteFile("/tmp/kinds.plist", Plist(R"(<dict>
  <key>List</key><array><string>a</string></array>
  <key>Table</key><dict><key>a</key><string>b</string></dict>
  <key>Blob</key><data>AAEC</data>
  <key>Plain</key><string>ok</string>
</dict>)"));
    WriteFile("/tmp/array.plist", Plist("<array><string>Plain</string></array>"));
    WriteFile("/tmp/garbage.plist", "not a property list");
    WriteFile("/tmp/caf\xc3\xa9/app.plist", Plist("<dict><key>Plain</key><string>accented folder</string></dict>"));

    struct Case {
      std::wstring path;
      std::wstring key;
    } failing[] = {
        {L"/tmp/kinds.plist", L"List"},
        {L"/tmp/kinds.plist", L"Table"},
        {L"/tmp/kinds.plist", L"Blob"},
        {L"/tmp/kinds.plist", L"Missing"},
        {L"/tmp/kinds.plist", L"Pl\u00e4in"},  // a key beyond ASCII
        {L"/tmp/array.plist", L"Plain"},
        {L"/tmp/garbage.plist", L"Plain"},
        {L"/tmp/none.plist", L"Plain"},
        {L"/tmp/" + std::wstring(600, L'p') + L".plist", L"Plain"},
    };
    for (const Case& c : failing) {
      std::wstring value = L"kept";
      EXPECT_EQ(-1, CAppleUtils::CF_GetPListInfo(c.path, c.key, value)) << c.key;
      EXPECT_EQ(L"kept", value);
    }

    // A path beyond ASCII is read as UTF-8.
    std::wstring value;
    EXPECT_EQ(0, CAppleUtils::CF_GetPListInfo(L"/tmp/caf\u00e9/app.plist", L"Plain", value));
    EXPECT_EQ(L"accented folder", value);
  });
}

TEST(PlistDirectPath, ReadsByTypeName) {
  RunInSandbox([] {
    WriteSettings();
    struct Case {
      const wchar_t* keys;
      const wchar_t* type;
      typeProperty expected;
    } cases[] = {
        {L"Settings|RealTime|Enabled", L"INTEGER", typeProperty(1)},
        {L"Settings|RealTime|Active", L"BOOLEAN", typeProperty(std::wstring(L"1"))},
        {L"Settings|RealTime|Mode", L"STRING", typeProperty(std::wstring(L"full scan"))},
        {L"Settings|RealTime|Ratio", L"FLOAT", typeProperty(std::wstring(L"2.500000"))},
        {L"|Settings||RealTime|Mode|", L"BOOLEAN", typeProperty(std::wstring(L"full scan"))},  // names alike
        {L"Version", L"STRING", typeProperty(std::wstring(L"7.1"))},  // one key: the root
    };
    for (const Case& c : cases) {
      typeProperty in = Query(L"/Library/Preferences/com.example.av.plist", c.keys, c.type);
      typeProperty out;
      EXPECT_EQ(0, CAppleUtils::GetValueFromPlistByDirectPath(&in, &out)) << c.keys;
      EXPECT_EQ(c.expected, out) << c.keys;
    }
  });
}

TEST(PlistDirectPath, FailuresKeepTheOutput) {
  RunInSandbox([] {
    WriteSettings();
    const std::wstring file = L"/Library/Preferences/com.example.av.plist";
    // The product's list is not read through a link planted at its name.
    ASSERT_EQ(0, ::symlink(kSettingsPath, "/tmp/linked.plist"));
    struct Case {
      typeProperty in;
      int rc;
      const char* what;
    } cases[] = {
        {Query(file, L"Settings|RealTime|Ratio", L"INTEGER"), -4, "a real read as integer"},
        {Query(file, L"Settings|RealTime|Mode", L"INTEGER"), -4, "a string read as integer"},
        {Query(file, L"Settings|RealTime|Enabled", L"FLOAT"), -4, "an integer read as text"},
        {Query(file, L"Settings|RealTime|Enabled", L"integer"), -6, "type names are upper case"},
        {Query(file, L"Settings|Missing|Enabled", L"INTEGER"), -6, "a missing dictionary"},
        {Query(file, L"Settings|RealTime|Missing", L"STRING"), -6, "a missing value"},
        {Query(file, L"Settings|Paths|First", L"STRING"), -4, "walking into an array"},
        {Query(file, L"||", L"STRING"), -3, "no key at all"},
        {Query(L"/tmp/none.plist", L"Version", L"STRING"), -1, "a missing file"},
        {Query(L"/tmp/linked.plist", L"Version", L"STRING"), -1, "a link to the list"},
        {typeProperty(std::wstring(L"not a map")), -4, "an input that is not a map"},
    };
    for (Case& c : cases) {
      typeProperty out(7);
      EXPECT_EQ(c.rc, CAppleUtils::GetValueFromPlistByDirectPath(&c.in, &out)) << c.what;
      EXPECT_EQ(typeProperty(7), out) << c.what;
    }

    // A missing type is noticed before the file is looked at: the file here does not exist.
    typeProperty in;
    in.addMapVal(L"PLIST_PATH_FILE", typeProperty(std::wstring(L"/tmp/none.plist")));
    in.addMapVal(L"PLIST_PATH_KEY", typeProperty(std::wstring(L"Version")));
    typeProperty out;
    EXPECT_EQ(-6, CAppleUtils::GetValueFromPlistByDirectPath(&in, &out));
    EXPECT_EQ(-3, CAppleUtils::GetValueFromPlistByDirectPath(nullptr, &out));
  });
}

TEST(PlistDirectPath, UnreadableFileIsAccessDenied) {
  TempFolder folder;
  chmod(folder.path().c_str(), 0755);
  const std::string file = folder / "private.plist";
  WriteFile(file, Plist("<dict><key>Version</key><string>1</string></dict>"), 0600);
  RunAsUnprivileged([&] {
    typeProperty in = Query(std::wstring(file.begin(), file.end()), L"Version", L"STRING");
    typeProperty out;
    EXPECT_EQ(-32, CAppleUtils::GetValueFromPlistByDirectPath(&in, &out));
    EXPECT_EQ(0, out.getType());
  });
}

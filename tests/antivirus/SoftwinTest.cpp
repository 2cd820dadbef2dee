// BitDefender: the plug-in folder from the main and fallback folders' listings, the definitions
// facts of update.txt, the product version, the on-access state and the last scan time; directly
// and through the dispatcher (tables/Softwin.xml).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "FileUtils.h"
#include "Sandbox.h"
#include "Softwin.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kBeta2 = 18000;
const int kTwoX = 18001;

const char kMain[] = "/Library/BitDefender";
const char kFallback[] = "/Library/BitDefender/AVP/antivirus.bundle";
const char kPlugins[] = "/Library/BitDefender/av32bit_1234/Plugins";
const char kApplicationProcess[] = "/Library/BitDefender/BitDefender.app/Contents/MacOS/BitDefender";
const char kSettings[] = "/Library/Preferences/com.bitdefender.settings.plist";
const char kAvpSettings[] = "/Library/Preferences/com.bitdefender.avp.settings.plist";

// 15 May 2012 03:00:00 UTC.
const long kMayFifteenthThree = 1337050800;

// Entries (folders) in the main folder and the fallback folder, after removing both.
void LayOutEntries(const std::vector<std::string>& main, const std::vector<std::string>& fallback) {
  std::filesystem::remove_all(kMain);
  for (const std::string& entry : main) testsupport::MakeDirs(std::string(kMain) + "/" + entry);
  for (const std::string& entry : fallback)
    testsupport::MakeDirs(std::string(kFallback) + "/" + entry);
}

void WriteUpdateFile(const std::string& text) {
  LayOutEntries({"Antivirus", "Logs", "av32bit_1234"}, {});
  testsupport::WriteFile(std::string(kPlugins) + "/update.txt", text);
}

std::string UpdateText(long seconds) {
  return "Engine Version: 7.3\nVersion: 7.41234\nSignature number: 2841237\n"
         "Update time GMT: " + std::to_string(seconds) + "\n";
}

void WriteSettings(const char* path, const std::string& value) {
  WritePlist(path, "<dict><key>oas_scan</key>" + value + "</dict>");
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Home() {
  std::wstring home;
  EXPECT_EQ(0, CFileUtils::GetCurrentUserHomeDirectory(home));
  return CStringUtils::WStringToString(home);
}

}  // namespace

// The first "av32bit_" entry, joined with the folder it was listed from; the fallback folder is
// listed only when the main folder gives fewer than three entries.
TEST(AntivirusSoftwin, PluginFolder) {
  RunInSandbox([] {
    const std::string main = kMain;
    const std::string fallback = kFallback;
    const struct {
      std::vector<std::string> main;
      std::vector<std::string> fallback;
      int rc;
      std::string folder;
    } cases[] = {
        {{"a", "b", "av32bit_1234"}, {}, 0, main + "/av32bit_1234/Plugins"},
        // Three entries without one: the fallback folder's engine is never looked at.
        {{"a", "b", "c"}, {"av32bit_9"}, -1, ""},
        // Two entries (one of them "AVP") topped up from the fallback folder: the engine entry
        // listed from the main folder lies there.
        {{"av32bit_77"}, {"x"}, 0, main + "/av32bit_77/Plugins"},
        {{}, {"x", "av32bit_5"}, 0, fallback + "/av32bit_5/Plugins"},
        {{}, {"x"}, -1, ""},
    };
    typeProperty output;
    for (const auto& c : cases) {
      LayOutEntries(c.main, c.fallback);
      ASSERT_EQ(c.rc, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir, output))
          << c.folder;
      if (c.rc == 0) {
        EXPECT_EQ(std::vector<std::wstring>{Wide(c.folder)}, Texts(output));
      }
    }
    std::filesystem::remove_all(kMain);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir, output));
  });
}

// Version, signatures and time from the first occurrence of their labels in update.txt.
TEST(AntivirusSoftwin, DefinitionsFromUpdateFile) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileVersion, output));
    LayOutEntries({"Antivirus", "Logs", "av32bit_1234"}, {});
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime, output));

    WriteUpdateFile(UpdateText(kMayFifteenthThree));
    // "Version: " inside the engine's label comes first.
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileVersion, output));
    EXPECT_EQ(L"7.3", Text(output));
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileSignatures, output));
    EXPECT_EQ(L"2841237", Text(output));

    // Eight hours behind UTC, the date following the hour back across midnight.
    const struct {
      long seconds;
      const wchar_t* time;
    } times[] = {
        {kMayFifteenthThree, L"2012/05/14 19:00:00"},
        {kMayFifteenthThree + 5 * 3600, L"2012/05/15 00:00:00"},
        {kMayFifteenthThree + 5 * 3600 + 25 * 60 + 7, L"2012/05/15 00:25:07"},
        {kMayFifteenthThree + 20 * 3600 + 59 * 60 + 59, L"2012/05/15 15:59:59"},
        {kMayFifteenthThree - 3 * 3600, L"2012/05/14 16:00:00"},
    };
    for (const auto& t : times) {
      WriteUpdateFile(UpdateText(t.seconds));
      ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime, output))
          << t.seconds;
      EXPECT_EQ(t.time, TimeText(output)) << t.seconds;
    }

    // The value runs to the end of the text without a line feed; a missing label fails.
    WriteUpdateFile("Signature number: 12");
    std::wstring value;
    EXPECT_EQ(0, GetDataHelper(L"Signatures", value, 0, 0, 0, nullptr));
    EXPECT_EQ(L"12", value);
    EXPECT_EQ(-1, GetDataHelper(L"Version", value, 0, 0, 0, nullptr));
    EXPECT_EQ(-1, GetDataHelper(L"Engine", value, 0, 0, 0, nullptr));
    typeProperty untouched;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime, untouched));
    EXPECT_EQ(0, untouched.getType());
  });
}

TEST(AntivirusSoftwin, ProductVersion) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion, output));
    MakeApplication("/Library/BitDefender/AVP/BitDefender.app", "com.bitdefender.avp",
                    {{"CFBundleVersion", "2.10"}});
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"2.10"}, Texts(output));
    MakeApplication("/Library/BitDefender/BitDefender.app", "com.bitdefender.BitDefender",
                    {{"CFBundleVersion", "2.21"}});
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"2.21"}, Texts(output));
    // The main application without the key fails; the other one is not tried.
    MakeApplication("/Library/BitDefender/BitDefender.app", "com.bitdefender.BitDefender", {});
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion, output));
  });
}

// Beta 2 reports 0 while the application does not run; 2.x always reads the settings lists, the
// "avp" list only when the first lacks the key.
TEST(AntivirusSoftwin, OnAccessState) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled, output));
    WriteSettings(kSettings, "<true/>");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));

    FixtureProcess application(kApplicationProcess);
    const struct {
      const char* settings;     // null: the first list missing
      const char* avpSettings;  // null: the second list missing
      int rc;
      int state;
    } cases[] = {
        {"<true/>", "<false/>", 0, 1},
        {"<string>0</string>", "<true/>", 0, 0},
        {"<integer>5</integer>", nullptr, 0, 5},
        {nullptr, "<true/>", 0, 1},
        {nullptr, "<string>0</string>", 0, 0},
        {nullptr, nullptr, -1, 0},
    };
    for (const auto& c : cases) {
      ::unlink(kSettings);
      ::unlink(kAvpSettings);
      if (c.settings != nullptr) WriteSettings(kSettings, c.settings);
      if (c.avpSettings != nullptr) WriteSettings(kAvpSettings, c.avpSettings);
      for (ImplementationFunction function :
           {AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled,
            AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled}) {
        typeProperty state;
        const std::string lists = std::string(c.settings != nullptr ? c.settings : "-") + " " +
                                  (c.avpSettings != nullptr ? c.avpSettings : "-");
        ASSERT_EQ(c.rc, CallBare(function, state)) << lists;
        if (c.rc == 0) {
          EXPECT_EQ(c.state, Int(state)) << lists;
        }
      }
    }
    // A first list without the key sends the read on to the second.
    WritePlist(kSettings, "<dict><key>other</key><true/></dict>");
    WriteSettings(kAvpSettings, "<true/>");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));
  });
}

// "M/D/YY h:mm AM|PM", field by field; a separator missing leaves the fields read before it.
TEST(AntivirusSoftwin, LastScanDates) {
  const struct {
    const wchar_t* text;
    int rc;
    const wchar_t* time;
  } cases[] = {
      {L"5/14/12 3:45 PM", 0, L"2012/05/14 15:45:00"},
      {L"5/14/12 11:05 PM", 0, L"2012/05/14 23:05:00"},
      {L"5/14/12 12:05 AM", 0, L"2012/05/14 12:05:00"},
      {L"5/14/12 12:05 PM", 0, L"2012/05/14 12:05:00"},
      {L"12/1/12 9:30 AM", 0, L"2012/12/01 09:30:00"},
      {L"never", 0, L"0/00/00 00:00:00"},
      {L"5/14/12 3:45", -1, L"2012/05/14 03:00:00"},
      {L"5/14/12", -1, L"0/05/14 00:00:00"},
      {L"5-14-12 3:45 PM", -1, L"0/00/00 00:00:00"},
  };
  for (const auto& c : cases) {
    typeTime time;
    EXPECT_EQ(c.rc, GetDateHelper(c.text, time)) << c.text;
    EXPECT_EQ(c.time, time.toString()) << c.text;
  }

  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime, output));
    const std::string preferences = Home() + "/Library/Preferences/";
    WritePlist(preferences + "com.bitdefender.avp.BitDefender.plist",
               "<dict><key>_LastScan</key><string>5/14/12 3:45 PM</string></dict>");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime, output));
    EXPECT_EQ(L"2012/05/14 15:45:00", TimeText(output));
    WritePlist(preferences + "com.bitdefender.BitDefender.plist",
               "<dict><key>_LastScan</key><string>never</string></dict>");
    ASSERT_EQ(0, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime, output));
    EXPECT_EQ(L"0/00/00 00:00:00", TimeText(output));
    WritePlist(preferences + "com.bitdefender.BitDefender.plist",
               "<dict><key>_LastScan</key><string>5/14/12 3:45</string></dict>");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime, output));
    WritePlist(preferences + "com.bitdefender.BitDefender.plist", "<dict/>");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime, output));
  });
}

TEST(AntivirusSoftwin, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    WriteUpdateFile(UpdateText(kMayFifteenthThree));
    MakeApplication("/Library/BitDefender/BitDefender.app", "com.bitdefender.BitDefender",
                    {{"CFBundleVersion", "2.21"}});
    WriteSettings(kSettings, "<true/>");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kBeta2, kGetDataFileDir, output));
    EXPECT_EQ(std::vector<std::wstring>{Wide(kPlugins)}, Texts(output));
    EXPECT_EQ(0, Invoke(kBeta2, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"2.21"}, Texts(output));
    EXPECT_EQ(0, Invoke(kBeta2, kGetDataFileVersion, output));
    EXPECT_EQ(L"7.3", Text(output));
    EXPECT_EQ(0, Invoke(kBeta2, kGetDataFileSignature, output));
    EXPECT_EQ(L"2841237", Text(output));
    EXPECT_EQ(0, Invoke(kBeta2, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/05/14 19:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kBeta2, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(0, Invoke(kTwoX, kIsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));
    FixtureProcess application(kApplicationProcess);
    EXPECT_EQ(0, Invoke(kBeta2, kIsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));
  });
}

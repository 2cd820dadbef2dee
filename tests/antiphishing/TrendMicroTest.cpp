// Trend Micro: the web-threat switches read from the property lists the input names (the table
// row's parameters, merged into the call's input) and switched with the fake manager iCoreMgr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "AntiphishingFixture.h"
#include "AntiphishingTrendMicro.h"
#include "Sandbox.h"

using namespace aptest;
using testsupport::RecordedArgs;
using testsupport::SetReply;

namespace {

const char kMasterFile[] = "/Library/Preferences/com.trendmicro.fixture.wtp.plist";
const char kBrowsersFile[] = "/Library/Preferences/com.trendmicro.fixture.browsers.plist";
const char kManager[] = "/Library/Application Support/TrendMicro/TmccMac/iCoreMgr";

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

std::string Boolean(bool on) { return on ? "<true/>" : "<false/>"; }

void WriteMaster(bool on) {
  WritePlist(kMasterFile, "<dict><key>WebThreat</key><dict><key>Enabled</key>" + Boolean(on) +
                              "<key>Level</key><integer>1</integer></dict></dict>");
}

void WriteBrowsers(bool chrome, bool firefox, bool safari) {
  WritePlist(kBrowsersFile, "<dict><key>Browsers</key><dict><key>Chrome</key>" + Boolean(chrome) +
                                "<key>Firefox</key>" + Boolean(firefox) + "<key>Safari</key>" +
                                Boolean(safari) + "</dict></dict>");
}

// The parameters of the master switch, as a caller could give them.
typeProperty MasterInput(const wchar_t* key, const wchar_t* type) {
  typeProperty input;
  input.addMapVal(std::wstring(L"PLIST_PATH_FILE"), Wide(kMasterFile));
  input.addMapVal(std::wstring(L"PLIST_PATH_KEY"), std::wstring(key));
  input.addMapVal(std::wstring(L"PLIST_TYPE_KEY"), std::wstring(type));
  return input;
}

}  // namespace

TEST(AntiphishingTM, AllBrowsersByTheMasterSwitch) {
  RunWithAntiphishingFramework([] {
    typeProperty output;
    EXPECT_GT(0, Invoke(kTrendMicroAllProduct, kGetEnabledForApplications, output));  // no file
    WriteMaster(true);
    EXPECT_EQ(0, Invoke(kTrendMicroAllProduct, kGetEnabledForApplications, output));
    EXPECT_EQ((std::vector<int>{1001, 2001, 48000}), Ints(output));
    WriteMaster(false);
    EXPECT_EQ(0, Invoke(kTrendMicroAllProduct, kGetEnabledForApplications, output));
    EXPECT_EQ(std::vector<int>{}, Ints(output));
    EXPECT_EQ(5, output.getType());  // an empty list, not an empty value

    // The table's parameters replace the caller's of the same name.
    WriteMaster(true);
    typeProperty elsewhere = MasterInput(L"Nowhere|Enabled", L"BOOLEAN");
    elsewhere.addMapVal(std::wstring(L"PLIST_PATH_FILE"), std::wstring(L"/nonexistent.plist"));
    EXPECT_EQ(0, Invoke(kTrendMicroAllProduct, kGetEnabledForApplications, output, &elsewhere));
    EXPECT_EQ((std::vector<int>{1001, 2001, 48000}), Ints(output));

    // Directly, from the caller's input: a value that is no text, a missing key.
    typeProperty level = MasterInput(L"WebThreat|Level", L"INTEGER");
    EXPECT_EQ(-4, CallBare(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnAllBrowser,
                           output, &level));
    typeProperty missing = MasterInput(L"WebThreat|Absent", L"BOOLEAN");
    EXPECT_EQ(-6, CallBare(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnAllBrowser,
                           output, &missing));
  });
}

// The list is in the order Chrome, Firefox, Safari.
TEST(AntiphishingTM, EachBrowsersOwnSwitch) {
  RunWithAntiphishingFramework([] {
    const struct {
      bool master, chrome, firefox, safari;
      std::vector<int> browsers;
    } cases[] = {{true, true, false, true, {48000, 1001}},
                 {true, true, true, true, {48000, 2001, 1001}},
                 {true, false, false, false, {}},
                 {false, true, true, true, {}}};
    for (const auto& c : cases) {
      WriteMaster(c.master);
      WriteBrowsers(c.chrome, c.firefox, c.safari);
      typeProperty output;
      EXPECT_EQ(0, Invoke(kTrendMicroEachProduct, kGetEnabledForApplications, output));
      EXPECT_EQ(c.browsers, Ints(output));
    }

    // Directly: a browser without its key is left out; a missing browsers file parameter fails
    // with the lookup's code; an unreadable browsers file leaves every browser out.
    WriteMaster(true);
    WriteBrowsers(true, true, true);
    typeProperty input = MasterInput(L"WebThreat|Enabled", L"BOOLEAN");
    typeProperty output;
    EXPECT_GT(0, CallBare(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnForEachBrowser,
                          output, &input));
    input.addMapVal(std::wstring(L"PLIST_PATH_FILE_BROWSERS"), Wide(kBrowsersFile));
    input.addMapVal(std::wstring(L"PLIST_TYPE_KEY_BROWSERS"), std::wstring(L"BOOLEAN"));
    input.addMapVal(std::wstring(L"PLIST_PATH_KEY_CHROME"), std::wstring(L"Browsers|Chrome"));
    input.addMapVal(std::wstring(L"PLIST_PATH_KEY_SAFARI"), std::wstring(L"Browsers|Safari"));
    EXPECT_EQ(0, CallBare(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnForEachBrowser,
                          output, &input));
    EXPECT_EQ((std::vector<int>{48000, 1001}), Ints(output));
    ::unlink(kBrowsersFile);
    EXPECT_EQ(0, CallBare(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnForEachBrowser,
                          output, &input));
    EXPECT_EQ(std::vector<int>{}, Ints(output));
  });
}

// Only the beginning of the manager's answer counts.
TEST(AntiphishingTM, SwitchThroughTheManager) {
  RunWithAntiphishingFramework([] {
    typeProperty on(1);
    typeProperty output;
    EXPECT_EQ(-6, Invoke(kTrendMicroAllProduct, kSetEnabledState, output, &on));

    testsupport::RecordingFake(kManager);
    const struct {
      int wanted;
      const char* answer;
      int rc;
      const char* command;  // null: the manager does not run
    } cases[] = {{1, "Result is 0\n", 0, "enable"},
                 {0, "Result is 0, switched\n", 0, "disable"},
                 {1, "need admin priviledge\n", -32, "enable"},
                 {1, "Error: Result is 0\n", -4, "enable"},
                 {0, "", -4, "disable"},
                 {2, "Result is 0\n", -3, nullptr},
                 {-1, "Result is 0\n", -3, nullptr}};
    for (const auto& c : cases) {
      SetReply(kManager, c.answer);
      typeProperty wanted(c.wanted);
      EXPECT_EQ(c.rc, Invoke(kTrendMicroAllProduct, kSetEnabledState, output, &wanted))
          << c.wanted << " " << c.answer;
      const std::vector<std::string> expected =
          c.command == nullptr ? std::vector<std::string>{}
                               : std::vector<std::string>{"-s", c.command, "wtp"};
      EXPECT_EQ(expected, RecordedArgs(kManager)) << c.wanted << " " << c.answer;
    }
    typeProperty text(std::wstring(L"1"));
    EXPECT_EQ(-4, CallBare(ImplAntiphishing_TrendMicro_SetStateProtection, output, &text));

    // A manager that could not be started is a failed run, not an answer.
    testsupport::FakeCommand(kManager, "echo 'Result is 0'\nexit 127");
    EXPECT_EQ(-1, Invoke(kTrendMicroAllProduct, kSetEnabledState, output, &on));
  });
}

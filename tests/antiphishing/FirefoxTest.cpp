// Firefox 21: safe browsing from the prefs.js of every profile listed in profiles.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AntiphishingFirefox.h"
#include "AntiphishingFixture.h"
#include "FileUtils.h"
#include "Sandbox.h"
#include "StringUtils.h"

using namespace aptest;

namespace {

const char kOff[] = "user_pref(\"browser.safebrowsing.enabled\", false);\n";
const char kOther[] = "user_pref(\"browser.startup.page\", 1);\n";

std::string DataFolder() {
  ::setenv("HOME", "/Users/alice", 1);
  std::wstring home;
  EXPECT_EQ(0, CFileUtils::GetCurrentUserHomeDirectory(home));
  return CStringUtils::WStringToString(home) + "/Library/Application Support/Firefox/";
}

// profiles.ini listing the profiles "alpha" and "beta" (relative folders) or none; each block
// ends with a blank line, as Firefox writes the file.
void WriteProfiles(bool listed) {
  std::string text = "[General]\nStartWithLastProfile=1\n\n";
  if (listed)
    text += "[Profile0]\nName=alpha\nIsRelative=1\nPath=Profiles/a1.alpha\n\n"
            "[Profile1]\nName=beta\nIsRelative=1\nPath=Profiles/b2.beta\n\n";
  testsupport::WriteFile(DataFolder() + "profiles.ini", text);
}

std::string Prefs(const std::string& profile) {
  return DataFolder() + "Profiles/" + profile + "/prefs.js";
}

int Ask(typeProperty& output) {
  return CallBare(ImplAntiphishing_Firefox_21_GetEnableForApplication, output);
}

}  // namespace

TEST(AntiphishingFF, SafeBrowsingOfEveryProfile) {
  RunWithAntiphishingFramework([] {
    typeProperty output;
    EXPECT_EQ(-6, Ask(output));  // no profiles.ini
    WriteProfiles(false);
    EXPECT_EQ(0, Ask(output));
    EXPECT_EQ(std::vector<int>{2001}, Ints(output));

    WriteProfiles(true);
    testsupport::WriteFile(Prefs("a1.alpha"), kOther);
    testsupport::WriteFile(Prefs("b2.beta"), kOther);
    EXPECT_EQ(0, Invoke(kFirefoxProduct, kGetEnabledForApplications, output));
    EXPECT_EQ(std::vector<int>{2001}, Ints(output));
    testsupport::WriteFile(Prefs("b2.beta"), std::string(kOther) + kOff);
    EXPECT_EQ(0, Invoke(kFirefoxProduct, kGetEnabledForApplications, output));
    EXPECT_EQ(std::vector<int>{}, Ints(output));
    EXPECT_EQ(5, output.getType());

    // The first profile without prefs.js stops the call, before the second one is read.
    ::unlink(Prefs("a1.alpha").c_str());
    EXPECT_EQ(-4, Ask(output));
    // A pipe in its place is present but cannot be read as a file: -1, at once.
    ASSERT_EQ(0, ::mkfifo(Prefs("a1.alpha").c_str(), 0644));
    EXPECT_EQ(-1, Ask(output));
  });
}

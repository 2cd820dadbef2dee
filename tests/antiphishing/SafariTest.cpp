// Safari's fraud warning: the answers of the supported, installed and enabled questions, and the
// switch, which rewrites the user's preferences only through their own folders, keeps the file
// the user's, and never reaches another user's folder through a link.
//
// The suite is named AntiphishingSF: the switch looks for processes whose command line holds
// the browser's name, and the test program's own command line names its tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AntiphishingFixture.h"
#include "AntiphishingSafari.h"
#include "AppleUtils.h"
#include "FileUtils.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace aptest;

namespace {

const uid_t kUser = 501;
const uid_t kOtherUser = 502;
const char kOtherPreferences[] = "/Users/bob/Library/Preferences";
const char kName[] = "com.apple.Safari.plist";

// The home folder the library uses ($HOME, unless a login name gives another).
std::string Home() {
  ::setenv("HOME", "/Users/alice", 1);
  std::wstring home;
  EXPECT_EQ(0, CFileUtils::GetCurrentUserHomeDirectory(home));
  return CStringUtils::WStringToString(home);
}

std::string PreferencesFolder() { return Home() + "/Library/Preferences"; }
std::string PreferencesFile() { return PreferencesFolder() + "/" + kName; }

std::string Dictionary(const std::string& warning) {
  return "<dict><key>HomePage</key><string>http://example.invalid/</string>"
         "<key>WarnAboutFraudulentWebsites</key>" +
         warning + "</dict>";
}

// `path` with the warning as `warning` ("<true/>", "<false/>", ...), owned by `owner`, mode 600.
void WritePreferences(const std::string& path, const std::string& warning, uid_t owner) {
  WritePlist(path, Dictionary(warning));
  ASSERT_EQ(0, ::chown(path.c_str(), owner, 20));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
}

// The user's Library/Preferences, owned by the user, with the warning on; and another user's
// with the warning on.
void LayOutPreferences() {
  const std::string home = Home();
  testsupport::MakeDirs(home + "/Library/Preferences");
  for (const std::string& folder : {home, home + "/Library", home + "/Library/Preferences"})
    ASSERT_EQ(0, ::chown(folder.c_str(), kUser, 20));
  WritePreferences(PreferencesFile(), "<true/>", kUser);
  testsupport::MakeDirs(kOtherPreferences);
  ASSERT_EQ(0, ::chown(kOtherPreferences, kOtherUser, 20));
  WritePreferences(std::string(kOtherPreferences) + "/" + kName, "<true/>", kOtherUser);
}

std::wstring Warning(const std::string& path) {
  std::wstring value;
  if (CAppleUtils::CF_GetPListInfo(CStringUtils::StringToWString(path),
                                   L"WarnAboutFraudulentWebsites", value) < 0)
    return L"unreadable";
  return value;
}

int Switch(typeProperty* input) {
  typeProperty output;
  return CallDirect(AntiphishingImpl_Safari_4_x_SetEnableState, kSafariProduct, kSetEnabledState,
                    output, input);
}

int Switch(int wanted) {
  typeProperty input(wanted);
  return Switch(&input);
}

}  // namespace

TEST(AntiphishingSF, SupportedAndInstalledAnswerTheCallersProduct) {
  RunWithAntiphishingFramework([] {
    for (ImplementationFunction function : {AntiphishingImpl_Safari_4_x_GetSupportedApplications,
                                            AntiphishingImpl_Safari_4_x_GetInstalledApplications}) {
      typeProperty output;
      EXPECT_EQ(0, CallDirect(function, kSafariProduct, kGetSupportedApplications, output));
      EXPECT_EQ(std::vector<int>{1001}, Ints(output));
      EXPECT_EQ(-1, CallDirect(function, kProductWithoutRows, kGetSupportedApplications, output));
      EXPECT_EQ(std::vector<int>{}, Ints(output));
    }
    typeProperty output;
    EXPECT_EQ(0, Invoke(kSafariProduct, kGetInstalledApplications, output));
    EXPECT_EQ(std::vector<int>{1001}, Ints(output));
  });
}

// A preference that cannot be read is Safari's default, on.
TEST(AntiphishingSF, EnabledFromThePreference) {
  RunWithAntiphishingFramework([] {
    LayOutPreferences();
    const struct {
      const char* warning;  // null: no file
      int rc;
      std::vector<int> browsers;
    } cases[] = {{"<true/>", 0, {1001}},
                 {"<false/>", 0, {}},
                 {"<string>0</string>", 0, {}},
                 {"<string>maybe</string>", -1, {}},
                 {nullptr, 0, {1001}}};
    for (const auto& c : cases) {
      ::unlink(PreferencesFile().c_str());
      if (c.warning != nullptr) WritePreferences(PreferencesFile(), c.warning, kUser);
      typeProperty output;
      EXPECT_EQ(c.rc, Invoke(kSafariProduct, kGetEnabledForApplications, output))
          << (c.warning ? c.warning : "no file");
      EXPECT_EQ(c.browsers, Ints(output)) << (c.warning ? c.warning : "no file");
    }
  });
}

// The switch rewrites the user's file as the user's: owner, mode and the other keys kept.
TEST(AntiphishingSF, SwitchKeepsTheUsersFile) {
  RunWithAntiphishingFramework([] {
    LayOutPreferences();
    EXPECT_EQ(0, Switch(0));
    EXPECT_EQ(L"0", Warning(PreferencesFile()));
    struct stat info;
    ASSERT_EQ(0, ::stat(PreferencesFile().c_str(), &info));
    EXPECT_EQ(kUser, info.st_uid);
    EXPECT_EQ(20u, info.st_gid);
    EXPECT_EQ(0600u, info.st_mode & 07777);
    std::wstring homePage;
    EXPECT_EQ(0, CAppleUtils::CF_GetPListInfo(CStringUtils::StringToWString(PreferencesFile()),
                                              L"HomePage", homePage));
    EXPECT_EQ(L"http://example.invalid/", homePage);
    // Nothing left beside it.
    EXPECT_EQ(std::vector<std::string>{kName}, testsupport::ListingOrder(PreferencesFolder()));

    // Already in the wanted state: nothing is written.
    EXPECT_EQ(0, Switch(0));
    struct stat again;
    ASSERT_EQ(0, ::stat(PreferencesFile().c_str(), &again));
    EXPECT_EQ(info.st_ino, again.st_ino);

    typeProperty on(1);
    typeProperty output;
    EXPECT_EQ(0, Invoke(kSafariProduct, kSetEnabledState, output, &on));
    EXPECT_EQ(L"1", Warning(PreferencesFile()));
    EXPECT_EQ(0, Invoke(kSafariProduct, kGetEnabledForApplications, output));
    EXPECT_EQ(std::vector<int>{1001}, Ints(output));
    // The other user's file was never touched.
    EXPECT_EQ(L"1", Warning(std::string(kOtherPreferences) + "/" + kName));
  });
}

// Refusals before anything is read or written: a running Safari (it would write its own
// preferences back), a wanted state that is no boolean, no table row.
TEST(AntiphishingSF, SwitchRefusals) {
  RunWithAntiphishingFramework([] {
    LayOutPreferences();
    const std::string before = testsupport::ReadFile(PreferencesFile());
    typeProperty text(std::wstring(L"0"));
    {
      FixtureProcess browser("/Applications/Safari.app/Contents/MacOS/Safari");
      EXPECT_EQ(-32, Switch(0));
    }
    EXPECT_EQ(-1, Switch(2));
    EXPECT_EQ(-1, Switch(-1));
    EXPECT_EQ(-1, Switch(&text));
    EXPECT_EQ(-1, Switch(nullptr));
    typeProperty off(0);
    typeProperty output;
    EXPECT_EQ(-1, CallDirect(AntiphishingImpl_Safari_4_x_SetEnableState, kProductWithoutRows,
                             kSetEnabledState, output, &off));
    EXPECT_EQ(before, testsupport::ReadFile(PreferencesFile()));
  });
}

// What stands in the preferences' way. A link anywhere from the home folder down is refused
// with -1, whatever state is wanted, and nothing is written where it leads; a file or folder
// that is simply missing is a preference that cannot be read (on).
TEST(AntiphishingSF, SwitchThroughTheUsersFoldersOnly) {
  const struct {
    const char* name;
    std::function<void()> setUp;
    int wanted;
    int rc;
  } cases[] = {
      {"Preferences a link to another user's folder",
       [] {
         ASSERT_EQ(0, std::system(("rm -rf '" + PreferencesFolder() + "'").c_str()));
         ASSERT_EQ(0, ::symlink(kOtherPreferences, PreferencesFolder().c_str()));
       },
       0, -1},
      {"Preferences a link, state on",
       [] {
         ASSERT_EQ(0, std::system(("rm -rf '" + PreferencesFolder() + "'").c_str()));
         ASSERT_EQ(0, ::symlink(kOtherPreferences, PreferencesFolder().c_str()));
       },
       1, -1},
      {"Library a link",
       [] {
         ASSERT_EQ(0, std::system(("rm -rf '" + Home() + "/Library'").c_str()));
         ASSERT_EQ(0, ::symlink("/Users/bob/Library", (Home() + "/Library").c_str()));
       },
       0, -1},
      {"the file a link to another user's file",
       [] {
         ::unlink(PreferencesFile().c_str());
         ASSERT_EQ(0, ::symlink((std::string(kOtherPreferences) + "/" + kName).c_str(),
                                PreferencesFile().c_str()));
       },
       0, -1},
      {"the file a pipe",
       [] {
         ::unlink(PreferencesFile().c_str());
         ASSERT_EQ(0, ::mkfifo(PreferencesFile().c_str(), 0600));
       },
       0, -1},
      {"the file /dev/zero",
       [] {
         ::unlink(PreferencesFile().c_str());
         ASSERT_EQ(0, ::mknod(PreferencesFile().c_str(), S_IFCHR | 0666, makedev(1, 5)));
       },
       0, -1},
      {"the file beyond a property list's cap",
       [] {
         ASSERT_EQ(0, ::truncate(PreferencesFile().c_str(),
                                 static_cast<off_t>(CFileUtils::kMaxPropertyListSize + 1)));
       },
       0, -1},
      {"no file, off wanted", [] { ::unlink(PreferencesFile().c_str()); }, 0, -1},
      {"no file, on wanted", [] { ::unlink(PreferencesFile().c_str()); }, 1, 0},
      {"no Library, on wanted",
       [] { ASSERT_EQ(0, std::system(("rm -rf '" + Home() + "/Library'").c_str())); }, 1, 0},
  };
  for (const auto& c : cases) {
    RunWithAntiphishingFramework([&c] {
      LayOutPreferences();
      c.setUp();
      const std::string other = std::string(kOtherPreferences) + "/" + kName;
      const std::string before = testsupport::ReadFile(other);
      EXPECT_EQ(c.rc, Switch(c.wanted)) << c.name;
      EXPECT_EQ(before, testsupport::ReadFile(other)) << c.name;
      EXPECT_EQ(std::vector<std::string>{kName}, testsupport::ListingOrder(kOtherPreferences))
          << c.name;
      // Where the user's file is missing, none is made.
      if (std::string(c.name).compare(0, 3, "no ") == 0) {
        EXPECT_NE(0, ::access(PreferencesFile().c_str(), F_OK)) << c.name;
      }
    });
  }
}

// Google Chrome: the profiles of Local State, and the close that marks every profile's last exit
// normal in its Preferences before ending Chrome. Chrome is a renamed copy of sleep; its folder
// lies in the home folder the library finds for the login user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "Sandbox.h"
#include "SoftwareProductChrome.h"
#include "SoftwareProductFixture.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace sptest;
using testsupport::RunInSandbox;

namespace {

const char kChromeProgram[] = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
const char kCrashed[] = "{\"profile\":{\"exit_type\": \"Crashed\",\"exited_cleanly\":false}}";
const char kNormal[] = "{\"profile\":{\"exit_type\": \"Normal\",\"exited_cleanly\":false}}";

// Chrome's folder in the home folder the library uses (HOME pinned for the case without a login
// user).
std::string ChromeFolder() {
  ::setenv("HOME", "/Users/u", 1);
  std::wstring home;
  CFileUtils::GetCurrentUserHomeDirectory(home);
  return CStringUtils::WStringToString(home) + "/Library/Application Support/Google/Chrome/";
}

void WriteLocalState(const std::string& json) {
  testsupport::WriteFile(ChromeFolder() + "Local State", json);
}

std::string Preferences(const std::string& profile) {
  return ChromeFolder() + profile + "/Preferences";
}

std::map<std::wstring, std::wstring> Profiles(int& rc) {
  hash_map<std::wstring, typeProperty> profiles;
  rc = ImplSoftwareProduct_GoogleChrome_GetBrowserProfile(profiles);
  std::map<std::wstring, std::wstring> sorted;
  for (const auto& entry : profiles) sorted[entry.first] = Text(entry.second);
  return sorted;
}

int Close() {
  typeProperty output;
  return Call(ImplSoftwareProduct_GoogleChrome_CloseApplication, nullptr, output);
}

}  // namespace

TEST(SoftwareProductChrome, ProfilesOfLocalState) {
  EXPECT_TRUE(RunInSandbox([] {
    const std::wstring folder = CStringUtils::StringToWString(ChromeFolder());
    int rc = 0;
    Profiles(rc);
    EXPECT_EQ(-6, rc);

    // Folders numbered up to profiles_created - 1; a folder without an entry is skipped, and so
    // are entries that name no such folder.
    WriteLocalState(
        "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"Person 1\"},"
        "\"Profile 2\":{\"name\":\"Work\"},\"Profile 3\":{\"name\":\"Late\"},"
        "\"Profile 02\":{\"name\":\"Padded\"},\"../x\":{\"name\":\"Escape\"},"
        "\"Profile 1x\":{\"name\":\"Odd\"}},\"profiles_created\":3}}");
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"Person 1", folder + L"Default/"},
                                                     {L"Work", folder + L"Profile 2/"}}),
              Profiles(rc));
    EXPECT_EQ(0, rc);

    // Without profiles_created only Default; of two profiles with one name the later stays.
    WriteLocalState("{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"A\"},"
                    "\"Profile 1\":{\"name\":\"A\"}}}}");
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"A", folder + L"Default/"}}), Profiles(rc));
    WriteLocalState("{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"A\"},"
                    "\"Profile 1\":{\"name\":\"A\"}},\"profiles_created\":2}}");
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"A", folder + L"Profile 1/"}}),
              Profiles(rc));

    // A count the size of the whole integer range costs nothing more.
    WriteLocalState("{\"profile\":{\"info_cache\":{\"Profile 7\":{\"name\":\"Seven\"}},"
                    "\"profiles_created\":2147483647}}");
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"Seven", folder + L"Profile 7/"}}),
              Profiles(rc));

    // Local State is read within the cap of a JSON document, blanks after the value included.
    std::string padded = "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"A\"}}}}";
    padded.resize(CFileUtils::kMaxJsonSize, ' ');
    WriteLocalState(padded);
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"A", folder + L"Default/"}}), Profiles(rc));
    EXPECT_EQ(0, rc);
    WriteLocalState(padded + " ");
    EXPECT_TRUE(Profiles(rc).empty());
    EXPECT_EQ(-1, rc);

    WriteLocalState("{\"profile\":{}}");
    Profiles(rc);
    EXPECT_EQ(-6, rc);
    WriteLocalState("{\"profile\":");
    Profiles(rc);
    EXPECT_EQ(-1, rc);
  }));
}

TEST(SoftwareProductChrome, NotRunningChangesNothing) {
  EXPECT_TRUE(RunInSandbox([] {
    WriteLocalState("{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"P\"}}}}");
    testsupport::WriteFile(Preferences("Default"), kCrashed);
    FixtureProcess decoy("/tmp/Google Chrome/sleeper");
    EXPECT_EQ(0, Close());
    EXPECT_EQ(kCrashed, testsupport::ReadFile(Preferences("Default")));
    EXPECT_TRUE(ProcessAlive(decoy.pid()));
  }));
}

TEST(SoftwareProductChrome, CloseMarksEveryProfileNormalThenEndsChrome) {
  EXPECT_TRUE(RunInSandbox([] {
    WriteLocalState(
        "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"Person 1\"},"
        "\"Profile 1\":{\"name\":\"Work\"},\"Profile 2\":{\"name\":\"Second\"},"
        "\"Profile 3\":{\"name\":\"Bytes\"},\"Profile 4\":{\"name\":\"Wide\"},"
        "\"Profile 5\":{\"name\":\"Odd\"},\"Profile 6\":{\"name\":\"Tight\"}},"
        "\"profiles_created\":7}}");
    testsupport::WriteFile(Preferences("Default"), kCrashed, 0640);
    ASSERT_EQ(0, ::chown(Preferences("Default").c_str(), 1000, 1001));
    testsupport::WriteFile(Preferences("Profile 1"), kCrashed);
    // Two markers: only the last changes.
    testsupport::WriteFile(Preferences("Profile 2"),
                           "\"exit_type\": \"Crashed\" \xC3\xA9 \"exit_type\": \"Crashed\"");
    // Not UTF-8: left alone.
    const std::string invalid = std::string("\xFF\x80 ") + kCrashed;
    testsupport::WriteFile(Preferences("Profile 3"), invalid);
    // UTF-16 after its byte-order mark: written back as UTF-8.
    std::string wide = "\xFF\xFE";
    for (char c : std::string(kCrashed)) wide += std::string(1, c) + '\0';
    testsupport::WriteFile(Preferences("Profile 4"), wide);
    // UTF-16 with an unpaired surrogate: left alone.
    const std::string unpaired = wide + std::string("\x00\xD8", 2);
    testsupport::WriteFile(Preferences("Profile 5"), unpaired);
    // Without the blank after the colon the marker is not there.
    const char tight[] = "{\"exit_type\":\"Crashed\"}";
    testsupport::WriteFile(Preferences("Profile 6"), tight);

    FixtureProcess chrome(kChromeProgram);
    EXPECT_EQ(0, Close());
    AwaitEnded({chrome.pid()});
    EXPECT_FALSE(ProcessAlive(chrome.pid()));

    EXPECT_EQ(kNormal, testsupport::ReadFile(Preferences("Default")));
    struct stat info;
    ASSERT_EQ(0, ::stat(Preferences("Default").c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1000u, info.st_uid);
    EXPECT_EQ(1001u, info.st_gid);
    EXPECT_EQ(kNormal, testsupport::ReadFile(Preferences("Profile 1")));
    EXPECT_EQ("\"exit_type\": \"Crashed\" \xC3\xA9 \"exit_type\": \"Normal\"",
              testsupport::ReadFile(Preferences("Profile 2")));
    EXPECT_EQ(invalid, testsupport::ReadFile(Preferences("Profile 3")));
    EXPECT_EQ(kNormal, testsupport::ReadFile(Preferences("Profile 4")));
    EXPECT_EQ(unpaired, testsupport::ReadFile(Preferences("Profile 5")));
    EXPECT_EQ(tight, testsupport::ReadFile(Preferences("Profile 6")));
  }));
}

// Hostile profile folders: a profile folder that is a link, a Preferences that is a link or a
// pipe. Nothing is read or written through them, and Chrome is still ended.
TEST(SoftwareProductChrome, LinksAndPipesAreLeftAlone) {
  EXPECT_TRUE(RunInSandbox([] {
    WriteLocalState(
        "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"Linked folder\"},"
        "\"Profile 1\":{\"name\":\"Linked file\"},\"Profile 2\":{\"name\":\"Pipe\"}},"
        "\"profiles_created\":3}}");
    testsupport::WriteFile("/var/fixture-target/Preferences", kCrashed);
    ASSERT_EQ(0, ::symlink("/var/fixture-target", (ChromeFolder() + "Default").c_str()));
    testsupport::MakeDirs(ChromeFolder() + "Profile 1");
    ASSERT_EQ(0, ::symlink("/var/fixture-target/Preferences", Preferences("Profile 1").c_str()));
    testsupport::MakeDirs(ChromeFolder() + "Profile 2");
    ASSERT_EQ(0, ::mkfifo(Preferences("Profile 2").c_str(), 0644));

    FixtureProcess chrome(kChromeProgram);
    EXPECT_EQ(0, Close());
    AwaitEnded({chrome.pid()});
    EXPECT_FALSE(ProcessAlive(chrome.pid()));
    EXPECT_EQ(kCrashed, testsupport::ReadFile("/var/fixture-target/Preferences"));
    struct stat info;
    ASSERT_EQ(0, ::lstat(Preferences("Profile 1").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }));
}

// Without Local State the close still ends Chrome.
TEST(SoftwareProductChrome, CloseWithoutLocalState) {
  EXPECT_TRUE(RunInSandbox([] {
    ChromeFolder();
    FixtureProcess chrome(kChromeProgram);
    EXPECT_EQ(0, Close());
    AwaitEnded({chrome.pid()});
    EXPECT_FALSE(ProcessAlive(chrome.pid()));
  }));
}

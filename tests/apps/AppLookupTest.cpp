// Application lookup through LaunchServices and the bundle map, URL-scheme handlers and the
// console user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <cwchar>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "LaunchServices.h"
#include "LaunchServicesIndex.h"
#include "PlistFilesRun.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using testsupport::MakeAppBundle;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::SetSystemVersion;
using testsupport::WriteFile;

namespace {

void UseHome(const std::string& home) {
  MakeDirs(home);
  setenv("HOME", home.c_str(), 1);
}

// Waits until what was written so far counts as settled (its times more than the coarsest file
// system's grain, two seconds, in the past), so that a lookup may remember it.
void LetItSettle() {
  timespec start{}, now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &start);
  do {
    usleep(20000);
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < start.tv_sec + 2 || (now.tv_sec == start.tv_sec + 2 && now.tv_nsec <= start.tv_nsec));
}

const char kHandlers[] =
    "/Users/bob/Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist";

}  // namespace

TEST(AppLookup, FindsBundlesByIdentifier) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    MakeAppBundle("/Applications/Utilities/Scanner.app", "com.example.scanner", "2.0");
    MakeAppBundle("/Users/bob/Applications/Private.app", "com.example.private", "1.0");

    std::wstring path = L"unchanged";
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.scanner", path));
    EXPECT_EQ(L"/Applications/Utilities/Scanner.app", path);
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.private", path));
    EXPECT_EQ(L"/Users/bob/Applications/Private.app", path);

    path = L"unchanged";
    EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.unknown", path));
    EXPECT_EQ(L"unchanged", path);
    EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.sc\u00e4nner", path));
    EXPECT_EQ(L"unchanged", path);
  });
}

// Lookups remember the folders and Info.plist files they read for the whole process; each step
// changes what the lookups before it remembered, and the next lookups see the change.
TEST(AppLookup, RememberedBundlesFollowEveryChange) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    MakeAppBundle("/Applications/Tools/A.app", "com.example.aaa", "1.0");
    MakeAppBundle("/Applications/B.app", "com.example.bbb", "1.0");
    MakeAppBundle("/Staging/A.app", "com.example.ccc", "1.0");
    const wchar_t* ids[] = {L"com.example.aaa", L"com.example.bbb", L"com.example.ccc", L"com.example.ddd",
                            L"com.example.eee"};
    struct Step {
      const char* what;
      const char* command;
      std::map<std::wstring, std::wstring> found;
    } steps[] = {
        {"as laid out", "true",
         {{L"com.example.aaa", L"/Applications/Tools/A.app"}, {L"com.example.bbb", L"/Applications/B.app"}}},
        // The same size, so only the file's times tell.
        {"identifier rewritten in place",
         "sed s/com.example.aaa/com.example.ddd/ /Applications/Tools/A.app/Contents/Info.plist > /edited && "
         "cat /edited 1<> /Applications/Tools/A.app/Contents/Info.plist",
         {{L"com.example.ddd", L"/Applications/Tools/A.app"}, {L"com.example.bbb", L"/Applications/B.app"}}},
        {"bundle replaced by another one renamed over it",
         "rm -rf /Applications/Tools/A.app && mv /Staging/A.app /Applications/Tools/A.app",
         {{L"com.example.ccc", L"/Applications/Tools/A.app"}, {L"com.example.bbb", L"/Applications/B.app"}}},
        {"bundle added in a new subfolder",
         "mkdir -p /Applications/Tools/Sub/E.app/Contents && "
         "sed s/com.example.bbb/com.example.eee/ /Applications/B.app/Contents/Info.plist "
         "> /Applications/Tools/Sub/E.app/Contents/Info.plist",
         {{L"com.example.ccc", L"/Applications/Tools/A.app"},
          {L"com.example.bbb", L"/Applications/B.app"},
          {L"com.example.eee", L"/Applications/Tools/Sub/E.app"}}},
        {"bundle removed", "rm -rf /Applications/B.app",
         {{L"com.example.ccc", L"/Applications/Tools/A.app"}, {L"com.example.eee", L"/Applications/Tools/Sub/E.app"}}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_EQ(0, system(step.command));
      LetItSettle();
      for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from what was remembered
        for (const wchar_t* id : ids) {
          std::wstring path;
          const auto expected = step.found.find(id);
          EXPECT_EQ(expected == step.found.end() ? -1 : 0, CAppleUtils::LS_GetAppPathByAppId(id, path)) << pass;
          if (expected != step.found.end()) {
            EXPECT_EQ(expected->second, path) << pass;
          }
        }
      }
    }
  });
}

// Root walks folders other users own: no link on the way is followed (a linked bundle, a linked
// Contents or Info.plist, a linked subfolder), and a FIFO at an Info.plist is passed over
// without holding the lookup.
TEST(AppLookup, NoLinkOrPipeOnTheWay) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    MakeAppBundle("/Elsewhere/Real.app", "com.example.linked", "1.0");
    MakeAppBundle("/Elsewhere/Deep/Nested.app", "com.example.nested", "1.0");
    MakeAppBundle("/Elsewhere/Parts.app", "com.example.parts", "1.0");
    MakeAppBundle("/Elsewhere/Plist.app", "com.example.plist", "1.0");
    MakeDirs("/Applications/ContentsLink.app");
    MakeDirs("/Applications/PlistLink.app/Contents");
    MakeDirs("/Applications/Pipe.app/Contents");
    ASSERT_EQ(0, symlink("/Elsewhere/Real.app", "/Applications/Linked.app"));
    ASSERT_EQ(0, symlink("/Elsewhere/Deep", "/Applications/Deep"));
    ASSERT_EQ(0, symlink("/Elsewhere/Parts.app/Contents", "/Applications/ContentsLink.app/Contents"));
    ASSERT_EQ(0, symlink("/Elsewhere/Plist.app/Contents/Info.plist",
                         "/Applications/PlistLink.app/Contents/Info.plist"));
    ASSERT_EQ(0, mkfifo("/Applications/Pipe.app/Contents/Info.plist", 0644));
    MakeAppBundle("/Applications/Found.app", "com.example.found", "1.0");

    for (const wchar_t* id : {L"com.example.linked", L"com.example.nested", L"com.example.parts",
                              L"com.example.plist"}) {
      std::wstring path = L"unchanged";
      EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(id, path)) << std::string(id, id + wcslen(id));
    }
    std::wstring path;
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.found", path));
    EXPECT_EQ(L"/Applications/Found.app", path);
  });
}

// The map answers when LaunchServices does not know the bundle; a bundle LaunchServices finds on
// another volume is refused without asking the map. As root a volume's bundle decides nothing
// (nothing under /Volumes is trusted): LaunchServices passes it over and the map answers.
TEST(AppLookup, MapFallbackAndOtherVolumes) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    MakeAppBundle("/Applications/Utilities/Tool.app", "com.example.tool", "1.0");
    MakeAppBundle("/Applications/Backup.app", "com.example.backup", "1.0");
    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    // Both bundles leave /Applications after the scan; one shows up on a mounted volume.
    ASSERT_EQ(0, system("rm -rf /Applications/Utilities/Tool.app /Applications/Backup.app"));
    MakeAppBundle("/Volumes/Backup/Applications/Backup.app", "com.example.backup", "1.0");

    std::wstring path;
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.tool", path));
    EXPECT_EQ(L"/Applications/Utilities/Tool.app", path);

    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.backup", path));
    EXPECT_EQ(L"/Applications/Backup.app", path);
    EXPECT_TRUE(testsupport::RunAsUnprivileged([] {
      std::wstring path = L"unchanged";
      EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.backup", path));
      EXPECT_EQ(L"", path);
      EXPECT_EQ(0, CAppleUtils::GetAppPathInApplicationsByBundleId(L"com.example.backup", path));
      EXPECT_EQ(L"/Applications/Backup.app", path);
    }));
  });
}

namespace {

// One bundle of a case: where it lies, who owns its top folder below /Applications (and all in
// it), and its version (null: the Info.plist has no version key).
struct Planted {
  const char* path;
  unsigned owner;
  const char* version;
};

const char kShared[] = "/Applications/Shared Tools/Helper.app";  // another user's folder
const char kOther[] = "/Applications/Other Tools/Helper.app";    // a second user's folder
const char kRoots[] = "/Applications/VirusBarrier X6.app";       // root's own
const unsigned kRoot = 0;
const unsigned kNobody = 65534;

// The folder or bundle right below /Applications that holds `path`.
std::string TopEntry(const std::string& path) {
  const size_t start = strlen("/Applications/");
  return path.substr(start, path.find('/', start) - start);
}

// Lays the bundles out in a fresh /Applications, listed in the order given.
void LayOut(const std::vector<Planted>& bundles) {
  ASSERT_EQ(0, system("rm -rf /Applications"));
  MakeDirs("/Applications");
  for (const Planted& b : bundles) {
    WriteFile(std::string(b.path) + "/Contents/Info.plist",
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.intego.NetUpdate</string>" +
                  (b.version == nullptr ? std::string()
                                        : "<key>CFBundleShortVersionString</key><string>" + std::string(b.version) +
                                              "</string>") +
                  "</dict></plist>");
    testsupport::ChownTree("/Applications/" + TopEntry(b.path), b.owner);
  }
  for (size_t i = 1; i < bundles.size(); ++i)
    ASSERT_TRUE(testsupport::ListBefore("/Applications", TopEntry(bundles[i - 1].path), TopEntry(bundles[i].path)));
}

// The product version the table reader gives for com.intego.NetUpdate ("" for none).
std::wstring VersionOf() {
  typeProperty row;
  row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), std::wstring(L"com.intego.NetUpdate"));
  row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"CFBundleShortVersionString"));
  typeProperty out;
  if (CAppleUtils::GetProductVersion(testsupport::List({row}), out) != 0) return L"";
  std::wstring version;
  out.getVecVal(0, version);
  return version;
}

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

}  // namespace

// As root only a bundle root trusts stands for an identifier, wherever it is listed: the path,
// the bundles passed over (noted while a product's version method runs), the version read
// through it and the bundle map. Where only other users' bundles declare it, nothing is found,
// as if nothing were installed; an administrator's bundle counts as root's. An ordinary user is
// answered as before.
TEST(AppLookup, OnlyBundlesRootTrustsStandForAnIdentifier) {
  RunInSandbox([] {
    ::umask(022);
    UseHome("/var/root");
    const char kUntrusted[] = "not trusted: /Applications/Shared Tools belongs to uid 65534";
    const char kOtherUntrusted[] = "not trusted: /Applications/Other Tools belongs to uid 65534";
    const struct {
      const char* what;
      std::vector<Planted> bundles;
      const char* chosen;  // "" for none
      std::vector<std::pair<std::string, std::string>> passedOver;  // bundle, start of why
      const wchar_t* version;
    } cases[] = {
        {"root's listed second", {{kShared, kNobody, "10.06.3"}, {kRoots, kRoot, "10.6.3"}}, kRoots,
         {{kShared, kUntrusted}}, L"10.6.3"},
        {"root's listed first", {{kRoots, kRoot, "10.6.3"}, {kShared, kNobody, "10.5.9"}}, kRoots,
         {{kShared, kUntrusted}}, L"10.6.3"},
        {"a user's without a version key first", {{kShared, kNobody, nullptr}, {kRoots, kRoot, "10.6.3"}}, kRoots,
         {{kShared, kUntrusted}}, L"10.6.3"},
        {"two users' bundles", {{kShared, kNobody, "99"}, {kOther, kNobody, "10.5.9"}}, "",
         {{kOther, kOtherUntrusted}, {kShared, kUntrusted}}, L""},  // in the bundles' order
        {"one user's bundle", {{kShared, kNobody, "10.06.3"}}, "", {{kShared, kUntrusted}}, L""},
        {"one of root's", {{kRoots, kRoot, "10.6.3"}}, kRoots, {}, L"10.6.3"},
        {"two of root's", {{kRoots, kRoot, "10.6.3"}, {"/Applications/Root Tools/Helper.app", kRoot, "1"}}, kRoots,
         {{"/Applications/Root Tools/Helper.app", "met after /Applications/VirusBarrier X6.app"}}, L"10.6.3"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      LayOut(c.bundles);
      ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
      std::wstring path = L"untouched";
      EXPECT_EQ(*c.chosen == '\0' ? -1 : 0, CAppleUtils::LS_GetAppPathByAppId(L"com.intego.NetUpdate", path));
      EXPECT_EQ(*c.chosen == '\0' ? L"untouched" : Wide(c.chosen), path);
      EXPECT_EQ(c.version, VersionOf());
      if (*c.chosen == '\0') {
        EXPECT_EQ(0u, g_mBundleMap.count("com.intego.NetUpdate"));
      } else {
        EXPECT_EQ(c.chosen, g_mBundleMap["com.intego.NetUpdate"]);
      }
      {
        CBundleLookupRecord::Scope noted(11000);
        CAppleUtils::LS_GetAppPathByAppId(L"com.intego.NetUpdate", path);
      }
      const std::vector<CBundleLookupRecord::Lookup> lookups = CBundleLookupRecord::Of(11000);
      ASSERT_FALSE(lookups.empty());
      EXPECT_EQ("com.intego.NetUpdate", lookups[0].wanted);
      EXPECT_EQ(c.chosen, lookups[0].chosen);
      ASSERT_EQ(c.passedOver.size(), lookups[0].passedOver.size());
      for (size_t i = 0; i < c.passedOver.size(); ++i) {
        EXPECT_EQ(c.passedOver[i].first, lookups[0].passedOver[i].path);
        EXPECT_EQ(0u, lookups[0].passedOver[i].why.find(c.passedOver[i].second)) << lookups[0].passedOver[i].why;
      }
    }
    // Outside a scope nothing is noted.
    CBundleLookupRecord::Forget();
    std::wstring path;
    CAppleUtils::LS_GetAppPathByAppId(L"com.intego.NetUpdate", path);
    EXPECT_TRUE(CBundleLookupRecord::Products().empty());

    // By name as well: the bundle "Helper.app" of root's own, listed after a user's.
    LayOut({{kShared, kNobody, "99"}, {"/Applications/Root Tools/Helper.app", kRoot, "1"}});
    CFURLRef url = nullptr;
    ASSERT_EQ(noErr, LSFindApplicationForInfo(kLSUnknownCreator, nullptr, CFSTR("Helper.app"), nullptr, &url));
    char found[1024] = {0};
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(found), sizeof found));
    EXPECT_STREQ("/Applications/Root Tools/Helper.app", found);
    CFRelease(url);

    // On the Mac's layout, an administrator's bundle counts as root's.
    LayOut({{kShared, kNobody, "99"}});
    testsupport::LayOutMacApplications();
    testsupport::MakeAdministratorsBundle("/Applications/VirusBarrier X6.app", "com.intego.NetUpdate", "10.6.3");
    ASSERT_TRUE(testsupport::ListBefore("/Applications", "Shared Tools", "VirusBarrier X6.app"));
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.intego.NetUpdate", path));
    EXPECT_EQ(Wide(kRoots), path);
    EXPECT_EQ(L"10.6.3", VersionOf());

    // An ordinary user takes the first in the bundles' order, whoever owns it.
    LayOut({{kRoots, kRoot, "10.6.3"}, {"/Applications/Shared.app", kNobody, "10.06.3"}});
    testsupport::RunAsUnprivileged([] {
      std::wstring path;
      EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.intego.NetUpdate", path));
      EXPECT_EQ(L"/Applications/Shared.app", path);
      EXPECT_EQ(L"10.06.3", VersionOf());
    });
  });
}

TEST(BundleMap, ScanDepthDuplicatesAndRefill) {
  RunInSandbox([] {
    MakeAppBundle("/Applications/Suite.app", "com.example.suite", "1.0");
    // Level 4 below /Applications is mapped, level 5 is not.
    MakeAppBundle("/Applications/Vendor/Suite/Tools/Agent.app", "com.example.agent", "1.0");
    MakeAppBundle("/Applications/Vendor/Suite/Tools/Deep/Hidden.app", "com.example.hidden", "1.0");
    // A bundle inside another bundle is never mapped, whatever it declares.
    MakeAppBundle("/Applications/Suite.app/Contents/Helpers/Inner.app", "com.example.inner", "1.0");
    MakeAppBundle("/Applications/Suite.app/Contents/Impostor.app", "com.example.agent", "6.6");
    MakeAppBundle("/Applications/One.app", "com.example.twin", "1.0");
    MakeAppBundle("/Applications/Two.app", "com.example.twin", "2.0");
    MakeAppBundle("/Applications/Case.app", "COM.EXAMPLE.CASE", "1.0");
    MakeDirs("/Applications/Empty.app/Contents");
    WriteFile("/Applications/NotABundle.app", "plain file");
    MakeAppBundle("/Applications/Nameless.app", "", "1.0");

    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    const std::map<std::string, std::string> expected = {
        {"com.example.suite", "/Applications/Suite.app"},
        {"com.example.agent", "/Applications/Vendor/Suite/Tools/Agent.app"},
        {"com.example.twin", "/Applications/One.app"},  // the first by name, however listed
        {"COM.EXAMPLE.CASE", "/Applications/Case.app"},
    };
    EXPECT_EQ(expected, g_mBundleMap);

    std::wstring path = L"unchanged";
    EXPECT_EQ(-6, CAppleUtils::GetAppPathInApplicationsByBundleId(L"com.example.case", path));
    EXPECT_EQ(L"unchanged", path);

    // A new scan replaces the map; without /Applications it is empty and still succeeds.
    ASSERT_EQ(0, system("rm -rf /Applications"));
    EXPECT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    EXPECT_TRUE(g_mBundleMap.empty());
  });
}

// An Info.plist is read only up to the cap of a property list: a bundle of a user's own with a
// huge one costs every scan nothing but the refusal. Both sides of the cap, for the bundle map
// and for LaunchServices.
TEST(BundleMap, InfoPlistSizeCap) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>com.example.big</string>";
    const std::string tail = "</dict></plist>\n";
    const size_t cap = static_cast<size_t>(CFileUtils::kMaxPropertyListSize);
    for (size_t size : {cap, cap + 1}) {
      WriteFile("/Applications/Big.app/Contents/Info.plist",
                head + std::string(size - head.size() - tail.size(), ' ') + tail);
      ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
      std::wstring path;
      if (size == cap) {
        EXPECT_EQ("/Applications/Big.app", g_mBundleMap["com.example.big"]);
        EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.big", path));
        EXPECT_EQ(L"/Applications/Big.app", path);
      } else {
        EXPECT_TRUE(g_mBundleMap.empty());
        EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.big", path));
      }
    }
  });
}

namespace {

// The bundles a lookup noted for product 1 passed over, as "path (why)", unidentified ones marked.
std::vector<std::string> PassedOverIn(const std::function<void()>& lookup) {
  {
    CBundleLookupRecord::Scope noted(1);
    lookup();
  }
  std::vector<std::string> passed;
  for (const CBundleLookupRecord::Lookup& noted : CBundleLookupRecord::Of(1))
    for (const PassedOverBundle& bundle : noted.passedOver)
      passed.push_back(bundle.path + " (" + bundle.why + ")" + (bundle.unidentified ? " unidentified" : ""));
  return passed;
}

bool Holds(const std::vector<std::string>& passed, const std::string& entry) {
  return std::find(passed.begin(), passed.end(), entry) != passed.end();
}

}  // namespace

// A bundle whose identifier cannot be read may be the one a lookup by identifier looks for: every
// such lookup notes it passed over, with why, whatever identifier it looks for (LaunchServices,
// the bundle map and the preference panes alike). An Info.plist only root may read is read by
// root; another user cannot read it, and says so.
TEST(AppLookup, BundlesWhoseIdentifierIsUnreadAreNamed) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    const std::string huge = "/Applications/Huge.app";
    const std::string locked = "/Applications/Locked.app";
    const std::string pane = "/Library/PreferencePanes/Huge.prefPane";
    MakeAppBundle(huge, "com.example.huge", "1.0");
    MakeAppBundle(locked, "com.example.locked", "1.0");
    MakeAppBundle(pane, "com.example.pane", "1.0");
    for (const std::string& bundle : {huge, pane})
      WriteFile(bundle + "/Contents/Info.plist", std::string(CFileUtils::kMaxPropertyListSize + 1, ' '));
    ASSERT_EQ(0, ::chmod((locked + "/Contents/Info.plist").c_str(), 0));
    const std::string tooLarge = "/Contents/Info.plist is larger than 4194304 bytes) unidentified";
    const std::string hugeUnread = huge + " (not read: " + huge + tooLarge;

    std::wstring path;
    std::vector<std::string> passed =
        PassedOverIn([&] { CAppleUtils::LS_GetAppPathByAppId(L"com.example.other", path); });
    EXPECT_TRUE(Holds(passed, hugeUnread)) << testing::PrintToString(passed);
    EXPECT_EQ(1u, passed.size()) << "root reads what only root may read: " << testing::PrintToString(passed);

    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    passed = PassedOverIn([&] { CAppleUtils::GetAppPathInApplicationsByBundleId(L"com.example.other", path); });
    EXPECT_TRUE(Holds(passed, hugeUnread)) << testing::PrintToString(passed);

    typeProperty row;
    row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), std::wstring(L"com.example.pane"));
    row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"CFBundleShortVersionString"));
    passed = PassedOverIn([&] {
      typeProperty out;
      EXPECT_EQ(-1, CAppleUtils::GetProductVersionForPrefPane(testsupport::List({row}), out));
    });
    EXPECT_TRUE(Holds(passed, pane + " (not read: " + pane + tooLarge)) << testing::PrintToString(passed);

    EXPECT_TRUE(testsupport::RunAsUnprivileged([&] {
      std::wstring found;
      const std::vector<std::string> unprivileged =
          PassedOverIn([&] { CAppleUtils::LS_GetAppPathByAppId(L"com.example.other", found); });
      EXPECT_TRUE(Holds(unprivileged, locked + " (not read: " + locked +
                                          "/Contents/Info.plist cannot be read: Permission denied) unidentified"))
          << testing::PrintToString(unprivileged);
    }));
  });
}

// Bundles that stand for one thing are met shallowest first, then by their paths' bytes.
TEST(BundleOrder, ShallowestFirstThenBytes) {
  const struct {
    const char* a;
    const char* b;
    bool aFirst;
  } cases[] = {
      {"/Applications/X.app", "/Applications/Tools/X.app", true},
      {"/Applications/Tools/X.app", "/Applications/X.app", false},
      {"/Applications/Tools/A.app", "/Applications/X.app", false},
      {"/Applications/B.app", "/Applications/A.app", false},
      {"/Applications/x y/A.app", "/Applications/x/A.app", true},  // a blank is a lower byte than "/"
      {"/Applications/Z.app", "/Applications/\xc3\x89.app", true},  // bytes compared unsigned
      {"/Applications/A.app", "/Applications/A.app", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.aFirst, BundleComesFirst(c.a, c.b)) << c.a << " | " << c.b;
}

// Two copies of one product, made in either order (so listed in either order): the lookup, the
// version read through it, the bundle map and the preference panes take the same copy, the
// shallowest, as root and as an ordinary user.
TEST(AppLookup, CopiesOfOneIdentifierAreTakenInAFixedOrder) {
  RunInSandbox([] {
    ::umask(022);
    UseHome("/var/root");
    const std::string shallow = "/Applications/VirusBarrier X6.app", deep = "/Applications/Tools/VirusBarrier X6.app";
    for (const bool deepFirst : {true, false}) {
      SCOPED_TRACE(deepFirst ? "the deeper copy made and listed first" : "the shallower copy made and listed first");
      ASSERT_EQ(0, system("rm -rf /Applications /Library/PreferencePanes"));
      const std::pair<std::string, const char*> copies[] = {{shallow, "8.0.12"}, {deep, "8.1.0"}};
      for (int i = 0; i < 2; ++i) {
        const auto& copy = copies[deepFirst ? 1 - i : i];
        MakeAppBundle(copy.first, "com.intego.NetUpdate", copy.second);
      }
      const char* panes[] = {"A.prefPane", "B.prefPane"};
      for (int i = 0; i < 2; ++i)
        MakeAppBundle(std::string("/Library/PreferencePanes/") + panes[deepFirst ? 1 - i : i], "com.example.pane",
                      deepFirst == (i == 0) ? "2.0" : "1.0");
      ASSERT_TRUE(testsupport::ListBefore("/Applications", deepFirst ? "Tools" : "VirusBarrier X6.app",
                                          deepFirst ? "VirusBarrier X6.app" : "Tools"));
      ASSERT_TRUE(testsupport::ListBefore("/Library/PreferencePanes", panes[deepFirst ? 1 : 0],
                                          panes[deepFirst ? 0 : 1]));

      ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
      EXPECT_EQ(shallow, g_mBundleMap["com.intego.NetUpdate"]);
      auto expectShallow = [&] {
        std::wstring path;
        EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.intego.NetUpdate", path));
        EXPECT_EQ(Wide(shallow.c_str()), path);
        EXPECT_EQ(L"8.0.12", VersionOf());
        typeProperty row, out;
        row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), std::wstring(L"com.example.pane"));
        row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"CFBundleShortVersionString"));
        std::wstring version;
        EXPECT_EQ(0, CAppleUtils::GetProductVersionForPrefPane(testsupport::List({row}), out));
        out.getVecVal(0, version);
        EXPECT_EQ(L"1.0", version);  // A.prefPane's
      };
      expectShallow();
      EXPECT_TRUE(testsupport::RunAsUnprivileged(expectShallow));
    }
  });
}

namespace {

// A file of `size` bytes that is a property list up to its last line: a dictionary of many
// entries whose closing lines are missing, so a reader parses all of it before it fails.
std::string NearPropertyList(size_t size) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (int i = 0; text.size() + 64 < size; ++i)
    text += "\t<key>Key" + std::to_string(i) + "</key>\n\t<string>value</string>\n";
  text.resize(size, '\n');
  return text;
}

}  // namespace

// Root in a run with a user's bundles: 25 bundles in the user's folder of /Applications, the
// user's $HOME/Applications and an attached volume, and a preference pane, whose Info.plist are
// hard links of one 4 MB near-property-list. However many lookups meet them, on however many
// threads (the map, lookups by identifier, the preference panes), the file is read once and a
// bundle of root's once; each lookup still names every planted bundle with why. After the run a
// read reads again.
TEST(PlistFilesRun, EachFileIsReadOnceARun) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    UseHome("/Users/someone");
    const std::string plant = "/Users/someone/plant.plist";
    WriteFile(plant, NearPropertyList(4000000));
    const std::vector<std::string> folders = {"/Applications/Shared", "/Users/someone/Applications",
                                              "/Volumes/Disk/Applications"};
    for (const std::string& folder : folders) MakeDirs(folder);
    for (int i = 0; i < 25; ++i) {
      const std::string contents = folders[i % 3] + "/Tool" + std::to_string(i) + ".app/Contents";
      MakeDirs(contents);
      ASSERT_EQ(0, ::link(plant.c_str(), (contents + "/Info.plist").c_str()));
    }
    MakeDirs("/Library/PreferencePanes/Tool.prefPane/Contents");
    ASSERT_EQ(0, ::link(plant.c_str(), "/Library/PreferencePanes/Tool.prefPane/Contents/Info.plist"));
    for (const char* owned : {"/Users/someone", "/Applications/Shared", "/Volumes/Disk"})
      testsupport::ChownTree(owned, 1001);
    MakeAppBundle("/Applications/Real.app", "com.example.real", "1.0");

    const unsigned long long before = CPlistFilesRun::FilesRead();
    CPlistFilesRun::BeginRun();
    ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
    auto lookups = [](int product) {
      for (const wchar_t* id : {L"com.example.real", L"com.example.none", L"com.example.pane"}) {
        CBundleLookupRecord::Scope noted(product);  // every folder is searched
        std::wstring path;
        CAppleUtils::LS_GetAppPathByAppId(id, path);
        CAppleUtils::GetAppPathInApplicationsByBundleId(id, path);
        typeProperty row, out;
        row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), std::wstring(id));
        row.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"CFBundleShortVersionString"));
        CAppleUtils::GetProductVersion(testsupport::List({row}), out);
        CAppleUtils::GetProductVersionForPrefPane(testsupport::List({row}), out);
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(lookups, 100 + t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(2u, CPlistFilesRun::FilesRead() - before) << "the planted file and Real.app's, once each";

    std::wstring path;
    const std::vector<std::string> passed =
        PassedOverIn([&] { CAppleUtils::LS_GetAppPathByAppId(L"com.example.other", path); });
    for (int i = 0; i < 25; ++i) {
      const std::string bundle = folders[i % 3] + "/Tool" + std::to_string(i) + ".app";
      EXPECT_TRUE(Holds(passed, bundle + " (not read: " + bundle +
                                    "/Contents/Info.plist is not a property list) unidentified"))
          << bundle << testing::PrintToString(passed);
    }
    EXPECT_EQ(2u, CPlistFilesRun::FilesRead() - before);

    CPlistFilesRun::EndRun();
    std::wstring value;
    EXPECT_NE(0, CAppleUtils::CF_GetPListInfo(L"/Applications/Shared/Tool0.app/Contents/Info.plist",
                                              L"CFBundleIdentifier", value));
    EXPECT_EQ(3u, CPlistFilesRun::FilesRead() - before);
  });
}

// Root in a run with 2,000 small bundles of a user's in the user's $HOME/Applications: however
// many lookups, by identifier and by name, on however many threads, the folder is walked once
// and each Info.plist there opened once, and every lookup still names the user's bundle it
// passes over. A bundle the user adds during the run is seen in the next run; what root changes
// in its own folder (a bundle added, an identifier rewritten) is seen in the run itself.
TEST(ApplicationIndex, EachFolderIsWalkedOnceARun) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    UseHome("/Users/someone");
    const std::string users = "/Users/someone/Applications";
    const int kBundles = 2000;
    for (int i = 0; i < kBundles; ++i) {
      // Some in folders of their own, so that the walk goes down as well.
      const std::string folder = i % 10 == 0 ? users + "/Group" + std::to_string(i / 100) : users;
      MakeAppBundle(folder + "/Tool" + std::to_string(i) + ".app", "com.example.tool" + std::to_string(i), "1.0");
    }
    testsupport::ChownTree("/Users/someone", 1001);
    MakeAppBundle("/Applications/Real.app", "com.example.real", "1.0");
    const std::string untrusted = " (not trusted: /Users/someone belongs to uid 1001";

    CPlistFilesRun::BeginRun();
    CApplicationIndex::BeginRun();
    const unsigned long long walks = CApplicationIndex::Walks(users);
    const unsigned long long opened = CApplicationIndex::InfoFilesOpened(users);
    auto lookups = [](int product) {
      for (int i = 0; i < 20; ++i) {
        CBundleLookupRecord::Scope noted(product);  // every folder is searched
        std::wstring path;
        EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.real", path));
        EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.tool" + std::to_wstring(i * 97), path));
        EXPECT_EQ(kLSApplicationNotFoundErr,
                  LSFindApplicationForInfo(kLSUnknownCreator, nullptr, CFSTR("Tool5.app"), nullptr, nullptr));
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(lookups, 200 + t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(1u, CApplicationIndex::Walks(users) - walks);
    EXPECT_EQ(static_cast<unsigned long long>(kBundles), CApplicationIndex::InfoFilesOpened(users) - opened);
    std::wstring path;
    std::vector<std::string> passed;
    // One met by the lookups above and one not yet met.
    for (const auto& bundle : {std::make_pair(1843, users + "/Tool1843.app"),
                               std::make_pair(1990, users + "/Group19/Tool1990.app")}) {
      passed = PassedOverIn(
          [&] { CAppleUtils::LS_GetAppPathByAppId(L"com.example.tool" + std::to_wstring(bundle.first), path); });
      ASSERT_EQ(1u, passed.size()) << testing::PrintToString(passed);
      EXPECT_EQ(0u, passed[0].find(bundle.second + untrusted)) << passed[0];
      CBundleLookupRecord::Forget();
    }

    // The user adds a bundle and changes the folder's times: nothing is walked again in the run.
    MakeAppBundle(users + "/New.app", "com.example.new", "1.0");
    testsupport::ChownTree(users + "/New.app", 1001);
    ASSERT_EQ(0, ::chown(users.c_str(), 1001, 1001));
    passed = PassedOverIn([&] { CAppleUtils::LS_GetAppPathByAppId(L"com.example.new", path); });
    EXPECT_TRUE(passed.empty()) << testing::PrintToString(passed);
    EXPECT_EQ(1u, CApplicationIndex::Walks(users) - walks);

    // Root's own folder is looked at again on each lookup.
    MakeAppBundle("/Applications/Later.app", "com.example.later", "1.0");
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.later", path));
    EXPECT_EQ(L"/Applications/Later.app", path);
    MakeAppBundle("/Applications/Real.app", "com.example.renamed", "1.0");
    EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.real", path));
    EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.renamed", path));
    EXPECT_EQ(L"/Applications/Real.app", path);
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();

    // The next run walks the folder again and meets the new bundle.
    CPlistFilesRun::BeginRun();
    CApplicationIndex::BeginRun();
    passed = PassedOverIn([&] { CAppleUtils::LS_GetAppPathByAppId(L"com.example.new", path); });
    ASSERT_EQ(1u, passed.size()) << testing::PrintToString(passed);
    EXPECT_EQ(0u, passed[0].find(users + "/New.app" + untrusted)) << passed[0];
    EXPECT_EQ(2u, CApplicationIndex::Walks(users) - walks);
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();
  });
}

TEST(UrlHandlers, SetThenGetAndWebFallback) {
  RunInSandbox([] {
    UseHome("/Users/bob");
    SetSystemVersion("10.6.8");
    MakeAppBundle("/Applications/My Browser.app", "com.example.browser", "3.0");
    MakeAppBundle("/Applications/Mailer.app", "com.example.mailer", "1.0");

    std::wstring id = L"unchanged";
    EXPECT_EQ(-1, CAppleUtils::LS_GetDefaultAppBundleIdByURLScheme(L"mailto", id));  // no handler, no browser
    EXPECT_EQ(L"unchanged", id);

    EXPECT_EQ(0, CAppleUtils::LS_SetDefaultAppBundleIdForURLScheme(L"http", L"com.example.browser"));
    EXPECT_EQ(0, CAppleUtils::LS_SetDefaultAppBundleIdForURLScheme(L"mailto", L"com.example.other"));
    EXPECT_EQ(0, CAppleUtils::LS_SetDefaultAppBundleIdForURLScheme(L"mailto", L"com.example.mailer"));
    const std::string prefs = ReadFile(kHandlers);
    EXPECT_NE(std::string::npos, prefs.find("<string>com.example.mailer</string>"));
    EXPECT_EQ(std::string::npos, prefs.find("com.example.other"));
    EXPECT_NE(std::string::npos, prefs.find("<string>com.example.browser</string>"));

    EXPECT_EQ(0, CAppleUtils::LS_GetDefaultAppBundleIdByURLScheme(L"mailto", id));
    EXPECT_EQ(L"com.example.mailer", id);
    // A scheme without a handler of its own gets the application that opens web addresses,
    // whose folder name needs escaping in its URL.
    EXPECT_EQ(0, CAppleUtils::LS_GetDefaultAppBundleIdByURLScheme(L"ftp", id));
    EXPECT_EQ(L"com.example.browser", id);

    // Old systems have no per-scheme handlers.
    SetSystemVersion("10.3.9");
    EXPECT_EQ(0, CAppleUtils::LS_GetDefaultAppBundleIdByURLScheme(L"mailto", id));
    EXPECT_EQ(L"com.example.browser", id);
  });
}

TEST(ConsoleUser, OwnerOfTheConsole) {
  RunInSandbox([] {
    // A console of our own: /dev here is the machine's, so it is covered for this child only.
    ASSERT_EQ(0, mount(nullptr, "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr));
    ASSERT_EQ(0, mount("sandbox-dev", "/dev", "tmpfs", 0, "mode=0755"));
    WriteFile("/etc/passwd", ReadFile("/etc/passwd") +
                                 "bob:x:501:20:Bob:/Users/bob:/bin/sh\n"
                                 "svc:x:502:30:Service:/var/root:/bin/sh\n");

    std::wstring home = L"unchanged";
    int32_t uid = -1, gid = -1;
    EXPECT_EQ(-1, CAppleUtils::GetCurrentLoggedInUserInfo(home, &uid, &gid));  // no console at all
    EXPECT_EQ(L"", home);

    WriteFile("/dev/console", "");
    home = L"unchanged";
    EXPECT_EQ(-1, CAppleUtils::GetCurrentLoggedInUserInfo(home, nullptr, nullptr));  // the login window
    EXPECT_EQ(L"", home);

    ASSERT_EQ(0, chown("/dev/console", 501, 20));
    EXPECT_EQ(0, CAppleUtils::GetCurrentLoggedInUserInfo(home, &uid, &gid));
    EXPECT_EQ(L"/Users/bob", home);
    EXPECT_EQ(501, uid);
    EXPECT_EQ(20, gid);
    EXPECT_EQ(0, CAppleUtils::GetCurrentLoggedInUserInfo(home, nullptr, nullptr));

    ASSERT_EQ(0, chown("/dev/console", 502, 30));
    home = L"unchanged";
    EXPECT_EQ(-1, CAppleUtils::GetCurrentLoggedInUserInfo(home, &uid, &gid));  // home outside /Users
    EXPECT_EQ(L"", home);
  });
}

// Root in a run with 8,000 small bundles of a user's in $HOME/Applications, 16,000 entries with
// their Info.plist (a bundle root does not trust is not entered): the walk takes 10,000 of them,
// the folder's listing and its bundles' Info.plist counted alike, opens no Info.plist and reads
// no entry past the bound, and names the folder once; root's own bundle is still found, and the
// user's folder is walked once however many lookups follow.
TEST(ApplicationIndex, AUsersFolderIsWalkedToItsBound) {
  RunInSandbox([] {
    ::umask(022);
    testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
    UseHome("/Users/someone");
    const std::string users = "/Users/someone/Applications";
    for (int i = 0; i < 8000; ++i)
      MakeAppBundle(users + "/Tool" + std::to_string(i) + ".app", "com.example.tool" + std::to_string(i), "1.0");
    testsupport::ChownTree("/Users/someone", 1001);
    MakeAppBundle("/Applications/Real.app", "com.example.real", "1.0");

    CPlistFilesRun::BeginRun();
    CApplicationIndex::BeginRun();
    const unsigned long long walks = CApplicationIndex::Walks(users);
    const unsigned long long opened = CApplicationIndex::InfoFilesOpened(users);
    const unsigned long long listed = CUntrustedWalk::Listed();
    std::wstring path;
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.real", path));
      EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.tool" + std::to_wstring(i * 400), path));
    }
    EXPECT_EQ(1u, CApplicationIndex::Walks(users) - walks);
    const unsigned long long read = CApplicationIndex::InfoFilesOpened(users) - opened;
    EXPECT_GT(read, 0u);
    EXPECT_EQ(10000u - 8000u, read) << "each bundle read costs its entry of the listing and its Info.plist";
    EXPECT_EQ(10000u, CUntrustedWalk::Listed() - listed) << "the listing past the bound is not read on";
    const std::vector<std::string> named = CApplicationIndex::BoundsToName();
    ASSERT_EQ(1u, named.size()) << testing::PrintToString(named);
    const std::string start = "Application folder " + users + " walked to the bound of a walk (10000 entries";
    EXPECT_EQ(0u, named[0].find(start)) << named[0];
    EXPECT_TRUE(CApplicationIndex::BoundsToName().empty()) << "named once a run";
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();
  });
}

// Root in a run with 60 bundles of its own: the lookups of one round (as a listing's detection of
// every product) read each bundle's Info.plist once between them, not once a lookup; a change
// root makes to a bundle is seen by the next round.
TEST(ApplicationIndex, ALookupRoundReadsRootsBundlesOnce) {
  RunInSandbox([] {
    const int kBundles = 60;
    for (int i = 0; i < kBundles; ++i)
      MakeAppBundle("/Applications/Product" + std::to_string(i) + ".app", "com.example.product" + std::to_string(i),
                    "1.0");
    CPlistFilesRun::BeginRun();
    CApplicationIndex::BeginRun();
    std::wstring path;
    ASSERT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.product0", path));  // the walk
    unsigned long long reads = CPlistFilesRun::BytesReads();
    {
      const CLookupRound round;
      for (int i = 0; i < kBundles; ++i) {
        ASSERT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.product" + std::to_wstring(i), path));
        EXPECT_EQ(L"/Applications/Product" + std::to_wstring(i) + L".app", path);
      }
    }
    EXPECT_LE(CPlistFilesRun::BytesReads() - reads, static_cast<unsigned long long>(kBundles))
        << "once a round, not once a lookup";

    MakeAppBundle("/Applications/Product7.app", "com.example.renamed", "1.0");
    reads = CPlistFilesRun::BytesReads();
    {
      const CLookupRound round;
      EXPECT_EQ(0, CAppleUtils::LS_GetAppPathByAppId(L"com.example.renamed", path));
      EXPECT_EQ(L"/Applications/Product7.app", path);
      EXPECT_EQ(-1, CAppleUtils::LS_GetAppPathByAppId(L"com.example.product7", path));
    }
    EXPECT_LE(CPlistFilesRun::BytesReads() - reads, static_cast<unsigned long long>(kBundles));
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();
  });
}

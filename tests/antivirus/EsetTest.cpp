// ESET: the six bundle identifiers with their two file layouts (data files, a fake esets_scan
// that records its arguments, esets.cfg), the root-only rule for the scanner, and the Cyber
// Security product version; directly and through the dispatcher (tables/Eset.xml).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "Eset.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::List;
using testsupport::RunInSandbox;

namespace {

const int kNod32 = 21000;
const int kCyberSecurity = 21001;

// Where a family keeps its files behind the application folder.
struct Family {
  const char* data;
  const char* scanner;
  const char* configuration;
  const char* section;
};
const Family kOlder = {"/Contents/uesets/var/esets/", "/Contents/uesets/usr/sbin/esets_scan",
                       "/Contents/uesets/etc/esets/esets.cfg", "[kac]"};
const Family kNewer = {"/Contents/var/lib/", "/Contents/MacOS/esets_scan",
                       "/Contents/etc/esets.cfg", "[fac]"};

struct Product {
  const char* bundleId;
  const char* application;
  const Family* family;
};
// The six identifiers in lookup order, older family first.
const Product kProducts[] = {
    {"com.sk.eset.EAV4", "/Applications/ESET NOD32 Antivirus 4.app", &kOlder},
    {"com.sk.eset.gui", "/Applications/ESET NOD32 Antivirus.app", &kOlder},
    {"com.eset.ees.4", "/Applications/ESET Endpoint Security.app", &kNewer},
    {"com.eset.ecs.4", "/Applications/ESET Cyber Security 4.app", &kNewer},
    {"com.eset.ecs.5", "/Applications/ESET Cyber Security.app", &kNewer},
    {"com.eset.ecsp.5", "/Applications/ESET Cyber Security Pro.app", &kNewer},
};
const Product& kEav4 = kProducts[0];
const Product& kEcs5 = kProducts[4];

const char kClean[] = "Infected:          files - 0, size - 0\n";

std::string DataFolder(const Product& product) {
  return std::string(product.application) + product.family->data;
}
std::string Scanner(const Product& product) {
  return std::string(product.application) + product.family->scanner;
}
std::string Configuration(const Product& product) {
  return std::string(product.application) + product.family->configuration;
}

// Makes the bundle map hold what /Applications holds now.
void Remap() { ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap()); }

// A product with its data files, a scanner printing `summary` and a configuration switching
// on-access scanning off in its family's section. The bundle map is not refreshed.
void Install(const Product& product, const std::string& summary = kClean) {
  MakeApplication(product.application, product.bundleId, {});
  testsupport::WriteFile(DataFolder(product) + "em002_32.dat",
                         "version: 7890 (20121024)\ndate (dd.mm.yyyy): 24.10.2012\n");
  testsupport::WriteFile(DataFolder(product) + "data/data.txt",
                         "DefaultServerCount=1\nDefaultServer0=http://update.fixture.test\n");
  RecordingTool(Scanner(product), summary);
  testsupport::WriteFile(Configuration(product), std::string(product.family->section) +
                                                     "\naction_av = \"accept\"\n");
}

void RemoveApplications() {
  std::filesystem::remove_all("/Applications");
  testsupport::MakeDirs("/Applications");
}

// The owner of every entry of a tree.
void ChownTree(const std::string& root, uid_t uid) {
  ASSERT_EQ(0, ::lchown(root.c_str(), uid, uid)) << root;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    ASSERT_EQ(0, ::lchown(entry.path().c_str(), uid, uid)) << entry.path();
}

// Scan input of the one file /Users/Shared/scan-me.
typeProperty OneFile() {
  testsupport::WriteFile("/Users/Shared/scan-me", "data");
  return ScanInput({Path(L"/Users/Shared/scan-me")}, 0);
}

std::vector<std::string> ScannedOneFile() {
  return {"--clean-mode=none", "--files", "/Users/Shared/scan-me"};
}

std::vector<std::wstring> DataFileDir() {
  typeProperty output;
  EXPECT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_GetDataFileDir, output));
  return Texts(output);
}

std::vector<std::wstring> Wide(const std::string& text) {
  return {std::wstring(text.begin(), text.end())};
}

}  // namespace

// Alone, each identifier is found and brings its own layout: data folder, scanner and
// configuration section.
TEST(AntivirusEset, EachIdentifierWithItsLayout) {
  RunInSandbox([] {
    for (const Product& product : kProducts) {
      RemoveApplications();
      Install(product);
      Remap();
      EXPECT_EQ(Wide(DataFolder(product) + "data/updfiles/"), DataFileDir()) << product.bundleId;

      typeProperty input = OneFile();
      typeProperty output;
      EXPECT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input)) << product.bundleId;
      EXPECT_EQ(ScannedOneFile(), RecordedArgv(Scanner(product))) << product.bundleId;
      EXPECT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_CheckRTP, output)) << product.bundleId;
      EXPECT_EQ(0, Int(output)) << product.bundleId;
    }
  });
}

// With an older and a newer product installed, the data come from the older one, the scanner
// and the configuration from the newer one; within a family the lookup order decides.
TEST(AntivirusEset, OlderDataNewerTools) {
  RunInSandbox([] {
    Install(kEav4);
    Install(kEcs5);
    // The older product's configuration would say "on" under the newer section's name.
    testsupport::WriteFile(Configuration(kEav4), "[fac]\naction_av = \"scan\"\n");
    Remap();
    EXPECT_EQ(Wide(DataFolder(kEav4) + "data/updfiles/"), DataFileDir());
    typeProperty input = OneFile();
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
    EXPECT_EQ(ScannedOneFile(), RecordedArgv(Scanner(kEcs5)));
    EXPECT_TRUE(RecordedArgv(Scanner(kEav4)).empty());
    ASSERT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_CheckRTP, output));
    EXPECT_EQ(0, Int(output));

    RemoveApplications();
    for (const Product* product : {&kProducts[1], &kProducts[0], &kProducts[5], &kProducts[2]})
      Install(*product);
    Remap();
    EXPECT_EQ(Wide(DataFolder(kProducts[0]) + "data/updfiles/"), DataFileDir());
    ASSERT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
    EXPECT_EQ(ScannedOneFile(), RecordedArgv(Scanner(kProducts[2])));
    EXPECT_TRUE(RecordedArgv(Scanner(kProducts[5])).empty());
  });
}

TEST(AntivirusEset, NotInstalled) {
  RunInSandbox([] {
    Remap();
    std::wstring folder = L"kept";
    EXPECT_EQ(-1, AntivirusImpl_Eset_NOD32_GetDataFileDirHelper(folder));
    EXPECT_EQ(L"kept", folder);
    typeProperty output;
    for (ImplementationFunction function :
         {AntivirusImpl_Eset_NOD32_GetDataFileDir, AntivirusImpl_Eset_NOD32_GetDataFileTime,
          AntivirusImpl_Eset_NOD32_GetDataFileVersion, AntivirusImpl_Eset_NOD32_GetUpdateURLs,
          AntivirusImpl_Eset_NOD32_CheckRTP}) {
      EXPECT_EQ(-1, CallBare(function, output)) << reinterpret_cast<void*>(function);
      EXPECT_EQ(0, output.getType());
    }
    typeProperty input = OneFile();
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
  });
}

// The definitions date and version of em002_32.dat, cut out by their markers.
TEST(AntivirusEset, DefinitionsDateAndVersion) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    Install(kEcs5);
    Remap();
    const std::string file = DataFolder(kEcs5) + "em002_32.dat";
    const struct {
      const char* content;
      int dateRc;
      const wchar_t* date;
      int versionRc;
      const wchar_t* version;
    } cases[] = {
        {"version: 7890 (20121024)\ndate (dd.mm.yyyy): 24.10.2012\n", 0, L"2012/10/24 00:00:00",
         0, L"7890"},
        // The version runs over a line feed up to the next blank; only its ends are trimmed.
        {"version: 7890\nbuild 1\ndate (dd.mm.yyyy): 1.2.2013\n", 0, L"2013/02/01 00:00:00", 0,
         L"7890\nbuild"},
        {"version:  \t7890 \n", -1, L"", 0, L""},
        {"date (dd.mm.yyyy): 32.10.2012\nversion: 1", -1, L"", -1, L""},
        {"date (dd.mm.yyyy): 24.10.2012", -1, L"", -1, L""},  // no line feed, no blank behind
        {"date (dd.mm.yyyy): 24.Oct.2012\n", 0, L"2012/10/24 00:00:00", -1, L""},
        {"", -1, L"", -1, L""},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(file, c.content);
      typeProperty output;
      EXPECT_EQ(c.dateRc, CallBare(AntivirusImpl_Eset_NOD32_GetDataFileTime, output)) << c.content;
      EXPECT_EQ(std::wstring(c.date), TimeText(output)) << c.content;
      EXPECT_EQ(c.versionRc, CallBare(AntivirusImpl_Eset_NOD32_GetDataFileVersion, output))
          << c.content;
      EXPECT_EQ(std::wstring(c.version), Text(output)) << c.content;
    }
    ASSERT_EQ(0, ::unlink(file.c_str()));
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_GetDataFileTime, output));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_GetDataFileVersion, output));
  });
}

// Servers by index below the count; missing indexes are skipped, and a damaged count asks for
// at most 256 of them.
TEST(AntivirusEset, UpdateServers) {
  RunInSandbox([] {
    Install(kEav4);
    Remap();
    const std::string file = DataFolder(kEav4) + "data/data.txt";
    const struct {
      const char* content;
      int rc;
      std::vector<std::wstring> servers;
    } cases[] = {
        {"DefaultServerCount=3\nDefaultServer0=http://a\nDefaultServer2=http://c\n", 0,
         {L"http://a", L"http://c"}},
        {"DefaultServer1=http://b\nDefaultServer0=http://a\nDefaultServerCount=2\n", 0,
         {L"http://a", L"http://b"}},
        {"DefaultServerCount=0\nDefaultServer0=http://a\n", 0, {}},
        {"DefaultServerCount=-4\nDefaultServer0=http://a\n", 0, {}},
        {"DefaultServerCount=many\nDefaultServer0=http://a\n", 0, {}},
        {"DefaultServerCount=2000000000\nDefaultServer255=http://last\n"
         "DefaultServer256=http://beyond\n",
         0,
         {L"http://last"}},
        {"DefaultServerCount=2\nDefaultServer0=http://unended", 0, {}},
        {"DefaultServer0=http://a\n", -1, {}},
        {"DefaultServerCount=1", -1, {}},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(file, c.content);
      typeProperty output;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_Eset_NOD32_GetUpdateURLs, output)) << c.content;
      EXPECT_EQ(c.servers, Texts(output)) << c.content;
    }
  });
}

// The scanner gets the paths behind its options, an ambiguous one as "./-x"; the summary's
// count of infected files decides the outcome.
TEST(AntivirusEset, Scan) {
  RunInSandbox([] {
    Install(kEcs5);
    Remap();
    const std::string scanner = Scanner(kEcs5);
    typeProperty output;
    for (const ScanRefusal& refusal : ScanRefusals()) {
      typeProperty input = refusal.input;
      EXPECT_EQ(refusal.rc,
                CallBare(AntivirusImpl_Eset_NOD32_Scan, output, refusal.given ? &input : nullptr));
    }
    EXPECT_TRUE(RecordedArgv(scanner).empty());

    testsupport::WriteFile("/Users/Shared/a file", "data");
    testsupport::WriteFile("/Users/Shared/-x", "data");
    testsupport::WriteFile("/Users/Shared/~y", "data");
    ASSERT_EQ(0, ::chdir("/Users/Shared"));
    typeProperty input =
        ScanInput({Path(L"/Users/Shared/a file"), Path(L"-x"), Path(L"~y")}, 0);
    const struct {
      const char* summary;
      int outcome;
    } cases[] = {
        {"Scanned:           files - 3, size - 9\nInfected:          files - 0, size - 0", 0},
        {"Infected:          files - 2, size - 8", 1},
        {"Infected:          files - 0", 1},  // no "," anywhere: the count runs to the end
        {"Infected: files - 0,", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
      RecordingTool(scanner, c.summary);
      ASSERT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input)) << c.summary;
      EXPECT_EQ(c.outcome, IntAt(output, L"ScanOutcome")) << c.summary;
      EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
      EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
      EXPECT_TRUE(Threats(output).empty());
      EXPECT_EQ((std::vector<std::string>{"--clean-mode=none", "--files", "/Users/Shared/a file",
                                          "./-x", "./~y"}),
                RecordedArgv(scanner));
    }

    // A path that does not exist stops the scan before anything runs.
    ::unlink(ArgvFile(scanner).c_str());
    typeProperty missing =
        ScanInput({Path(L"/Users/Shared/a file"), Path(L"/Users/Shared/gone")}, 0);
    EXPECT_EQ(-13, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &missing));
    typeProperty notText = ScanInput({Path(L"/Users/Shared/a file"), typeProperty(3)}, 0);
    EXPECT_EQ(-13, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &notText));
    EXPECT_TRUE(RecordedArgv(scanner).empty());

    // Without the scanner the scan fails instead of reading an empty report as "infected",
    // also for a caller other than root, who runs it without the root-only check.
    ASSERT_EQ(0, ::unlink(scanner.c_str()));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
    EXPECT_EQ(0, output.getType());
    testsupport::RunAsUnprivileged([&input] {
      typeProperty result;
      EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_Scan, result, &input));
      EXPECT_EQ(0, result.getType());
    });
  });
}

// Root runs the scanner only when no one else can replace it; another user runs their own.
TEST(AntivirusEset, ScannerRunsAsRootOnlyWhenRootAloneCanChangeIt) {
  RunInSandbox([] {
    Install(kEcs5);
    Remap();
    const std::string scanner = Scanner(kEcs5);
    typeProperty input = OneFile();
    typeProperty output;
    ASSERT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
    EXPECT_EQ(ScannedOneFile(), RecordedArgv(scanner));

    ASSERT_EQ(0, ::chmod("/Applications", 0777));
    ::unlink(ArgvFile(scanner).c_str());
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
    EXPECT_TRUE(RecordedArgv(scanner).empty());
    ASSERT_EQ(0, ::chmod("/Applications", 0755));

    ChownTree(kEcs5.application, 65534);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_Scan, output, &input));
    EXPECT_TRUE(RecordedArgv(scanner).empty());

    testsupport::RunAsUnprivileged([&input] {
      typeProperty result;
      EXPECT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_Scan, result, &input));
      EXPECT_EQ(0, IntAt(result, L"ScanOutcome"));
    });
    EXPECT_EQ(ScannedOneFile(), RecordedArgv(scanner));
  });
}

// The first "action_av = " behind the family's section header counts, wherever it stands.
TEST(AntivirusEset, OnAccessState) {
  RunInSandbox([] {
    Install(kEav4);
    Remap();
    const std::string file = Configuration(kEav4);
    const struct {
      const char* content;
      int state;
    } cases[] = {
        {"[kac]\naction_av = \"accept\"\n", 0},
        {"[global]\nx = 1\n[kac]\nav_enable = yes\naction_av = \"accept\" # off\n", 0},
        {"[kac]\n[other]\naction_av = \"accept\"\n", 0},
        {"action_av = \"scan\"\n[kac]\naction_av = \"accept\"", 0},
        {"[kac]\naction_av = \"scan\"\n", 1},
        {"[kac]\naction_av = accept\n", 1},
        {"[kac]\naction_av = \"scan\"\n[other]\naction_av = \"accept\"\n", 1},
        {"[kac]\nav_enable = yes\n", 1},
        {"action_av = \"accept\"\n", 1},
        {"[fac]\naction_av = \"accept\"\n", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
      testsupport::WriteFile(file, c.content);
      typeProperty output;
      ASSERT_EQ(0, CallBare(AntivirusImpl_Eset_NOD32_CheckRTP, output)) << c.content;
      EXPECT_EQ(c.state, Int(output)) << c.content;
    }

    // A file the caller may not read, and one that is missing.
    testsupport::WriteFile(file, "[kac]\naction_av = \"accept\"\n", 0600);
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      EXPECT_EQ(-32, CallBare(AntivirusImpl_Eset_NOD32_CheckRTP, output));
      EXPECT_EQ(0, output.getType());
    });
    ASSERT_EQ(0, ::unlink(file.c_str()));
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_Eset_NOD32_CheckRTP, output));
  });
}

// The bundle version stands while it looks like a version; a build number leads to the short
// version string.
TEST(AntivirusEset, CyberSecurityProductVersion) {
  RunInSandbox([] {
    const char* const application = kEcs5.application;
    typeProperty input;
    input.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), std::wstring(L"com.eset.ecs.5"));
    input.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"Unread"));
    const struct {
      const char* bundleVersion;  // null: no such key
      const char* shortVersion;
      int rc;
      std::vector<std::wstring> version;
    } cases[] = {
        {"5.0.115.0", "5.0.115", 0, {L"5.0.115.0"}},
        {"99.1", "5.0", 0, {L"99.1"}},
        {"115.0", "5.0.115", 0, {L"5.0.115"}},
        {"1234", "5.0.115", 0, {L"5.0.115"}},
        {nullptr, "5.0.115", 0, {L"5.0.115"}},
        {"1234", nullptr, -1, {}},
    };
    for (const auto& c : cases) {
      std::vector<std::pair<std::string, std::string>> keys;
      if (c.bundleVersion != nullptr) keys.push_back({"CFBundleVersion", c.bundleVersion});
      if (c.shortVersion != nullptr) keys.push_back({"CFBundleShortVersionString", c.shortVersion});
      MakeApplication(application, "com.eset.ecs.5", keys);
      typeProperty output;
      EXPECT_EQ(c.rc, CallBare(AntivirusImpl_Eset_Cyber_Security_GetProductVerion, output, &input))
          << (c.bundleVersion ? c.bundleVersion : "-");
      EXPECT_EQ(c.version, Texts(output)) << (c.bundleVersion ? c.bundleVersion : "-");
    }

    typeProperty output;
    typeProperty noId;
    noId.addMapVal(std::wstring(L"PRODUCT_BUNDLE_VERSION_KEY"), std::wstring(L"CFBundleVersion"));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Eset_Cyber_Security_GetProductVerion, output, &noId));
    typeProperty numberId;
    numberId.addMapVal(std::wstring(L"PRODUCT_BUNDLE_ID"), 5);
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Eset_Cyber_Security_GetProductVerion, output, &numberId));
    EXPECT_EQ(-3, CallBare(AntivirusImpl_Eset_Cyber_Security_GetProductVerion, output));
  });
}

TEST(AntivirusEset, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    Install(kEav4);
    Install(kEcs5, "Infected:          files - 1, size - 9\n");
    MakeApplication(kEcs5.application, kEcs5.bundleId,
                    {{"CFBundleVersion", "1234"}, {"CFBundleShortVersionString", "5.0.115"}});
    Remap();

    typeProperty output;
    EXPECT_EQ(0, Invoke(kNod32, kGetDataFileDir, output));
    EXPECT_EQ(Wide(DataFolder(kEav4) + "data/updfiles/"), Texts(output));
    EXPECT_EQ(0, Invoke(kNod32, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/10/24 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kNod32, kGetDataFileVersion, output));
    EXPECT_EQ(L"7890", Text(output));
    EXPECT_EQ(0, Invoke(kNod32, kGetUpdateURLs, output));
    EXPECT_EQ(std::vector<std::wstring>{L"http://update.fixture.test"}, Texts(output));
    EXPECT_EQ(0, Invoke(kNod32, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    typeProperty input = OneFile();
    EXPECT_EQ(0, Invoke(kNod32, kScanFile, output, &input));
    EXPECT_EQ(1, IntAt(output, L"ScanOutcome"));
    EXPECT_EQ(ScannedOneFile(), RecordedArgv(Scanner(kEcs5)));
    EXPECT_EQ(0, Invoke(kCyberSecurity, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"5.0.115"}, Texts(output));
  });
}

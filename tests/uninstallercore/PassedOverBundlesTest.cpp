// purgona as root on the shipped tables, over what can stand at a product bundle's Info.plist: each
// bundle detection passes over is named on the console and in the log with its reason, for a
// bundle found by identifier (ESET NOD32 Antivirus in /Applications) and for one at a fixed path
// (BitDefender's).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::InstallProgram;
using uninstallertest::RunProgram;

const char kFolder[] = "/opt/purgona";
const char kProgram[] = "/opt/purgona/purgona";

// Where a product's bundle lies and how the listing names one passed over.
struct Place {
  const char* what;
  int id;
  std::string bundle;
  const char* identifier;
  const char* version;
  bool byIdentifier;  // found by its identifier: one whose identifier is unread is passed over by every lookup
};

const Place kPlaces[] = {
    {"found by identifier", 39000, "/Applications/ESET NOD32 Antivirus.app", "com.sk.eset.EAV4", "4.1.85", true},
    {"at a fixed path", 22000, "/Library/BitDefender/BitDefender.app", "com.bitdefender.avp.BitDefender", "1.0",
     false},
};

// What stands at the Info.plist, and why the bundle is passed over, following the Info.plist's
// path: as a lookup by identifier reads it, and at a fixed path, where root's rule looks first.
struct Hostile {
  const char* what;
  std::function<void(const std::string& plist)> plant;
  std::string byIdentifier;
  std::string atFixedPath;
  bool refusedByRuleAtFixedPath;
};

void Replace(const std::string& plist) { ASSERT_EQ(0, ::unlink(plist.c_str())); }

std::vector<Hostile> Hostiles() {
  const std::string notRegular = ", not a regular file";
  const std::string refused = "is not a regular file or folder";
  return {
      {"larger than the cap",
       [](const std::string& plist) {
         // A property list a reader would take, but for its size.
         const std::string text = ReadFile(plist);
         WriteFile(plist, text + std::string((4u << 20) + 1 - text.size(), '\n'));
       },
       "is larger than 4194304 bytes", "is larger than 4194304 bytes", false},
      {"a FIFO",
       [](const std::string& plist) {
         Replace(plist);
         ASSERT_EQ(0, ::mkfifo(plist.c_str(), 0644));
       },
       "is a FIFO" + notRegular, refused, true},
      {"a character device",
       [](const std::string& plist) {
         Replace(plist);
         ASSERT_EQ(0, ::mknod(plist.c_str(), S_IFCHR | 0644, makedev(1, 5)));
       },
       "is a character device" + notRegular, refused, true},
      {"a socket",
       [](const std::string& plist) {
         Replace(plist);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(plist.size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, plist.c_str(), plist.size() + 1);
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(socket, 0);
         ASSERT_EQ(0, ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address));
         ::close(socket);
       },
       "is a socket" + notRegular, refused, true},
      {"a folder",
       [](const std::string& plist) {
         Replace(plist);
         testsupport::MakeDirs(plist);
       },
       "is a folder" + notRegular, "is a folder" + notRegular, false},
      {"not a property list",
       [](const std::string& plist) {
         WriteFile(plist, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>CFBundleVersion</key>\n");
       },
       "is not a property list", "is not a property list", false},
      {"a link to root's own property list",
       [](const std::string& plist) {
         const std::string target = "/var/root-plist/Info.plist";
         WriteFile(target, ReadFile(plist));
         Replace(plist);
         ASSERT_EQ(0, ::symlink(target.c_str(), plist.c_str()));
       },
       "is a link", "is a link", true},
  };
}

std::string Purgona(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string out;
  RunProgram(argv, out);
  return out;
}

// Lays out the product of `place`, root's, and the program on the shipped tables.
void LayOut(const Place& place) {
  InstallProgram(kFolder);
  WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
  testsupport::LayOutMacApplications();
  testsupport::MakeAppBundle(place.bundle, place.identifier, place.version,
                             "\t<key>CFBundleVersion</key>\n\t<string>" + std::string(place.version) + "</string>\n");
}

// The bundle each detected product's version was read from is named in the listing and the log
// also when nothing was passed over: for a bundle found by identifier and for one at a fixed path.
// (With a bundle passed over as well: CommandLine.AnotherUsersBundleLendsNoVersion.)
TEST(PassedOverBundles, TheVersionsBundleIsNamedForEveryProduct) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.what);
    RunInSandbox([&place] {
      LayOut(place);
      const std::string line =
          "Version of " + std::to_string(place.id) + ", " + place.version + " read from " + place.bundle;
      const std::string listing = Purgona({"-i"});
      EXPECT_NE(listing.find(line + "\n"), std::string::npos) << line << "\n" << listing;
      EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(line), std::string::npos);
    });
  }
}

// Each kind of file at the Info.plist of each place: the product is not detected, no uninstall
// function runs for it, and the listing and the log name the bundle with why. A bundle found by
// identifier whose Info.plist cannot be read is named once, as passed over by every lookup by
// identifier; one at a fixed path, against its product. The bundle refused by root's rule (its
// Contents another user's) is named against its product in both places.
TEST(PassedOverBundles, EachIsNamedWithItsReason) {
  struct Row {
    std::string what;
    std::string line;  // what the listing and the log say
    std::function<void()> plant;
  };
  for (const Place& place : kPlaces) {
    const std::string plist = place.bundle + "/Contents/Info.plist";
    const std::string id = std::to_string(place.id);
    const std::string ofProduct =
        "Product " + id + " not detected, read from no application bundle; bundles passed over: " + place.bundle;
    std::vector<Row> rows;
    for (const Hostile& hostile : Hostiles()) {
      const std::string line =
          place.byIdentifier
              ? "Bundles passed over by every lookup by identifier: " + place.bundle + " (not read: " + plist + " " +
                    hostile.byIdentifier + ")"
              : ofProduct + (hostile.refusedByRuleAtFixedPath ? " (not trusted: " : " (not read: ") + plist + " " +
                    hostile.atFixedPath + ")";
      const auto plant = hostile.plant;
      rows.push_back({hostile.what, line, [plant, plist] { plant(plist); }});
    }
    rows.push_back({"another user's Contents",
                    ofProduct + " (not trusted: " + place.bundle +
                        "/Contents belongs to uid 65534, neither root nor an administrator)",
                    [&place] { testsupport::ChownTree(place.bundle + "/Contents", 65534); }});

    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(place.what) + ", " + row.what);
      RunInSandbox([&] {
        LayOut(place);
        const std::string listing = Purgona({"-i"});
        ASSERT_NE(listing.find("Id: " + id + "\n"), std::string::npos) << "the product as laid out\n" << listing;
        row.plant();
        const std::string refused = Purgona({"-i"});
        EXPECT_EQ(refused.find("Id: " + id + "\n"), std::string::npos) << refused;
        EXPECT_NE(refused.find(row.line + "\n"), std::string::npos) << row.line << "\n" << refused;
        EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(row.line), std::string::npos);
        const std::string removal = Purgona({"-s", id, "-u"});
        EXPECT_EQ(removal.find("Calling Uninstall for"), std::string::npos) << removal;
      });
    }
  }
}

}  // namespace

namespace {

// The search for a detected product's bundle (its shown name and folder, in /Applications): a
// bundle whose identifier cannot be read is named once, and one root does not trust that carries
// the product's identifier against the product, with why; neither is taken.
TEST(PassedOverBundles, TheSearchForAProductsBundleNamesWhatItPassesOver) {
  RunInSandbox([] {
    LayOut(kPlaces[1]);
    const std::string huge = "/Applications/Huge.app";
    const std::string users = "/Applications/Shared Tools/Helper.app";
    testsupport::MakeAppBundle(huge, "com.example.huge", "1.0");
    WriteFile(huge + "/Contents/Info.plist", std::string((4u << 20) + 1, '\n'));
    testsupport::MakeAppBundle(users, "com.bitdefender.avp.BitDefender", "1.0",
                               "\t<key>CFBundleName</key>\n\t<string>Helper</string>\n");
    testsupport::ChownTree("/Applications/Shared Tools", 65534);
    const std::vector<std::string> named = {
        "Bundles passed over by the search for products' bundles: " + huge + " (not read: " + huge +
            "/Contents/Info.plist is larger than 4194304 bytes)\n",
        "Bundle of 22000 for its name and folder: none; bundles passed over: " + users + " (not trusted: " +
            "/Applications/Shared Tools belongs to uid 65534, neither root nor an administrator)\n",
    };
    const std::string listing = Purgona({"-i"});
    EXPECT_NE(listing.find("Name: BitDefender Antivirus\nVendor: Bitdefender\nDetected Version: 1.0\nId: 22000\n"),
              std::string::npos)
        << listing;
    const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
    for (const std::string& line : named) {
      EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
      EXPECT_NE(log.find(line.substr(0, line.size() - 1)), std::string::npos) << line;
    }
  });
}

}  // namespace

namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Root's product of the first place, and `count` small bundles of uid 1001, a user who is neither
// root nor an administrator, in its $HOME/Applications, which is HOME.
void LayOutUsersBundles(int count) {
  LayOut(kPlaces[0]);
  testsupport::AddUser("someone", 1001, 1001, "/Users/someone");
  for (int i = 0; i < count; ++i)
    testsupport::MakeAppBundle("/Users/someone/Applications/Tool" + std::to_string(i) + ".app",
                               "com.example.tool" + std::to_string(i), "1.0");
  testsupport::ChownTree("/Users/someone", 1001);
  ::setenv("HOME", "/Users/someone", 1);
}

// 3,000 small bundles of uid 1001, a user who is neither root nor an administrator, in its
// $HOME/Applications beside a product of root's found by identifier: past the run's budget its
// further bundles are passed over, the listing and the log name uid 1001 once, as over the
// budget, and root's product is still detected.
TEST(PassedOverBundles, AUsersBundlesPastItsBudgetAreNamedOnceForTheUser) {
  RunInSandbox([] {
    LayOutUsersBundles(3000);

    const std::string listing = Purgona({"-i"});
    EXPECT_NE(listing.find("Id: 39000\n"), std::string::npos) << listing;
    const std::string line = "Property lists of uid 1001 passed over: over the budget of a run";
    // The console shows the log's lines too, each after its time.
    EXPECT_EQ(1u, Occurrences(listing, "\n" + line)) << listing;
    const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(1u, Occurrences(log, "uid 1001"));
  });
}

// 6,000 bundles of a user's in $HOME/Applications, 12,000 entries with their Info.plist: the
// walk stops at its bound, and the listing and the log name the folder once, beside the user's
// budget, each once; root's product is still detected.
TEST(PassedOverBundles, AUsersFolderPastTheWalksBoundIsNamedOnce) {
  RunInSandbox([] {
    LayOutUsersBundles(6000);

    const std::string listing = Purgona({"-i"});
    EXPECT_NE(listing.find("Id: 39000\n"), std::string::npos) << listing;
    const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
    for (const std::string line :
         {"Application folder /Users/someone/Applications walked to the bound of a walk (10000 entries",
          "Property lists of uid 1001 passed over: over the budget of a run"}) {
      EXPECT_EQ(1u, Occurrences(listing, "\n" + line)) << line << "\n" << listing;
      EXPECT_EQ(1u, Occurrences(log, line)) << line;
    }
  });
}

}  // namespace

namespace {

// A run of purgona with its output into `output`: its exit code (-1 when it did not end
// normally) and its peak resident memory in KiB.
int MeasuredRun(const std::vector<std::string>& arguments, const std::string& output, long& peakKiB) {
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t pid = uninstallertest::StartProgram(argv, output);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 6,000 bundles of uid 1001 on a volume the user attached, each under three folders named by 255
// control bytes (each written \xHH) and each with a FIFO for its Info.plist, beside root's
// product: each FIFO costs the run's budget a file, the bundles past it are passed over unnamed
// (the volume named once for the budget), and the list of those named is bounded in bytes, the
// rest counted ("... and 990 more on /Volumes/U"). Over 20 runs of root's purgona -i the log
// keeps every run's record, the first (before the volume was attached) too, each run's growth and
// memory bounded: unbounded, one run wrote a line of 32.6 MB and the first record left the kept
// tail of the log after the second.
TEST(PassedOverBundles, AUsersVolumeOfUnreadableBundlesCostsEachRunABound) {
  RunInSandbox([] {
    // Above the run with nothing planted: unbounded, 500 MB. AddressSanitizer's allocator keeps
    // what each lookup frees by its size (its quarantine aside, held to none here) and costs more.
    long kPlantsMemoryKiB = 64 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(sanitizer != nullptr ? sanitizer : "") + ":quarantine_size_mb=0").c_str(), 1);
    kPlantsMemoryKiB = 256 * 1024;
#endif
    LayOut(kPlaces[0]);
    const std::string log = std::string(kFolder) + "/Purgona_Log.txt";
    long basePeak = 0;
    ASSERT_EQ(0, MeasuredRun({"-i"}, "/var/listing", basePeak)) << ReadFile("/var/listing");
    const std::string first = ReadFile(log);
    ASSERT_NE(std::string::npos, first.find("option --detected")) << first;

    testsupport::MakeDirs("/Volumes/U");
    ASSERT_EQ(0, ::mount("tmpfs", "/Volumes/U", "tmpfs", MS_NOSUID | MS_NODEV, "size=256m,nr_inodes=100000,mode=0755"))
        << std::strerror(errno);
    std::string folder = "/Volumes/U/Applications";
    for (const char control : {'\x01', '\x1b', '\x7f'}) folder += "/" + std::string(255, control);
    testsupport::MakeDirs(folder);
    const int kBundles = 6000;
    for (int i = 0; i < kBundles; ++i) {
      const std::string contents = folder + "/Tool" + std::to_string(i) + ".app/Contents";
      testsupport::MakeDirs(contents);
      ASSERT_EQ(0, ::mkfifo((contents + "/Info.plist").c_str(), 0644));
    }
    testsupport::ChownTree("/Volumes/U", 1001);

    const int kRuns = 20;
    size_t before = first.size();
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      long peak = 0;
      ASSERT_EQ(0, MeasuredRun({"-i"}, "/var/listing", peak)) << ReadFile("/var/listing");
      const std::string listing = ReadFile("/var/listing");
      EXPECT_NE(std::string::npos, listing.find("Id: 39000\n")) << listing.substr(0, 2000);
      EXPECT_NE(std::string::npos, listing.find("Property lists on the volume /Volumes/U passed over: over the budget"))
          << listing.substr(0, 2000);
      const size_t line = listing.find("Bundles passed over by every lookup by identifier: ");
      const size_t more = listing.find(" more on /Volumes/U\n", line);
      EXPECT_TRUE(line != std::string::npos && more != std::string::npos &&
                  listing.find('\n', line) == more + std::strlen(" more on /Volumes/U"))
          << listing.substr(0, 2000);
      const std::string now = ReadFile(log);
      EXPECT_LT(now.size() - before, 128u * 1024) << "the log's growth in one run";
      before = now.size();
      EXPECT_LT(peak, basePeak + kPlantsMemoryKiB) << "nothing planted: " << basePeak << " KiB";
    }
    const std::string kept = ReadFile(log);
    EXPECT_EQ(0u, kept.find(first)) << "the first run's record heads the log";
    EXPECT_EQ(static_cast<size_t>(kRuns + 1), Occurrences(kept, "********** log End **********"));
    ::umount("/Volumes/U");
  });
}

}  // namespace

// purgona as root beside a user's volume that never answers: the listing ends within the run's
// bound of time, names the volume on standard error and in the log, lists root's products, and
// the next run takes its turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Sandbox.h"
#include "SilentVolume.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::ReadFile;

const char kFolder[] = "/opt/purgona";
const char kProgram[] = "/opt/purgona/purgona";
const char kOutput[] = "/var/listing-output";
const char kErrors[] = "/var/listing-errors";

// Two listings one after the other, the volume's server answering its start (every later request
// then waits where not even SIGKILL ends it) or nothing at all: each ends with root's product
// listed and the volume named on standard error and in the log, the second after taking its turn.
TEST(SilentVolume, RootsListingEndsAndNamesTheVolume) {
  for (const bool answerStart : {true, false}) {
    SCOPED_TRACE(answerStart ? "the start answered" : "nothing answered");
    testsupport::WithSilentVolume("/Volumes/Slow", 1001, answerStart, [] {
      // The shipped tables look up many products by identifier, each missing one in every
      // application folder, the volumes' included.
      uninstallertest::InstallProgram(kFolder);
      testsupport::WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
      testsupport::LayOutMacApplications();
      testsupport::MakeAppBundle("/Applications/ESET NOD32 Antivirus.app", "com.sk.eset.EAV4", "4.1.85",
                                 "\t<key>CFBundleVersion</key>\n\t<string>4.1.85</string>\n");
      const std::string named = "The volume /Volumes/Slow did not answer within 5 s";
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(0, testsupport::RunToItsEnd({kProgram, "-i"}, "/", kOutput, kErrors))
            << ReadFile(kOutput) << ReadFile(kErrors);
        EXPECT_NE(ReadFile(kOutput).find("Id: 39000\n"), std::string::npos) << ReadFile(kOutput);
        const std::string errors = ReadFile(kErrors);
        EXPECT_NE(errors.find(named + " (the bound of time a run gives what root does not trust): left out: the "
                                      "walk of the application folder /Volumes/Slow/Applications\n"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("another run holds"), std::string::npos) << errors;
        const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
        size_t times = 0;
        for (size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++times;
        EXPECT_EQ(static_cast<size_t>(run), times) << log;
      }
    });
  }
}

// A user who owns a folder in /Applications (a bundle they installed, or a folder of theirs an
// administrator made) mounts such a volume on a folder of it: root's listing, whose bundle map and
// search walk /Applications in-process, ends with root's product listed and the folder named once,
// on standard error and in the log, as left out without being asked.
TEST(SilentVolume, RootsListingLeavesOutAFolderMountedInAUsersApplication) {
  struct Case {
    const char* mountedAt;
    const char* usersFolder;  // the user's, above the mount
  };
  const std::string leftOut = "Left out, as a file system is mounted there: not asked: ";
  const Case cases[] = {
      // A bundle's Contents, a bundle itself, a folder that may hold bundles.
      {"/Applications/Tool.app/Contents", "/Applications/Tool.app"},
      {"/Applications/Tools/Tool.app", "/Applications/Tools"},
      {"/Applications/Tools/More", "/Applications/Tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mountedAt);
    testsupport::WithSilentVolume(c.mountedAt, 1001, true, [&] {
      uninstallertest::InstallProgram(kFolder);
      testsupport::WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
      testsupport::LayOutMacApplications();
      ASSERT_EQ(0, ::chown(c.usersFolder, 1001, 1001));
      testsupport::MakeAppBundle("/Applications/ESET NOD32 Antivirus.app", "com.sk.eset.EAV4", "4.1.85",
                                 "\t<key>CFBundleVersion</key>\n\t<string>4.1.85</string>\n");
      ASSERT_EQ(0, testsupport::RunToItsEnd({kProgram, "-i"}, "/", kOutput, kErrors))
          << ReadFile(kOutput) << ReadFile(kErrors);
      EXPECT_NE(ReadFile(kOutput).find("Id: 39000\n"), std::string::npos) << ReadFile(kOutput);
      const std::string named = leftOut + c.mountedAt;
      EXPECT_NE(ReadFile(kErrors).find(named + "\n"), std::string::npos) << ReadFile(kErrors);
      const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
      const size_t first = log.find(named);
      EXPECT_NE(first, std::string::npos) << log;
      EXPECT_EQ(log.find(named, first + 1), std::string::npos) << log;
    });
  }
}

// A file system mounted at a bundle's Info.plist itself: what stands at the name is never asked
// (a stat of it would wait on the server), and the bundle is named passed over for it.
TEST(SilentVolume, RootsListingPassesOverAnInfoPlistWhereAFileSystemIsMounted) {
  const char* const plist = "/Applications/Tool.app/Contents/Info.plist";
  testsupport::WithSilentVolume(plist, 1001, true, [&] {
    uninstallertest::InstallProgram(kFolder);
    testsupport::WriteFile(std::string(kFolder) + "/tables.dat", ReadFile(UNINSTALLERCORE_SHIPPED_TABLES));
    testsupport::LayOutMacApplications();
    ASSERT_EQ(0, ::chown("/Applications/Tool.app", 1001, 1001));
    ASSERT_EQ(0, ::chown("/Applications/Tool.app/Contents", 1001, 1001));
    testsupport::MakeAppBundle("/Applications/ESET NOD32 Antivirus.app", "com.sk.eset.EAV4", "4.1.85",
                               "\t<key>CFBundleVersion</key>\n\t<string>4.1.85</string>\n");
    ASSERT_EQ(0, testsupport::RunToItsEnd({kProgram, "-i"}, "/", kOutput, kErrors))
        << ReadFile(kOutput) << ReadFile(kErrors);
    EXPECT_NE(ReadFile(kOutput).find("Id: 39000\n"), std::string::npos) << ReadFile(kOutput);
  });
}

}  // namespace

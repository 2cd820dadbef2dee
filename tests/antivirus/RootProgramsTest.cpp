// Programs the vendor modules run, from a bundle or from outside the system's own folders: root
// runs one only while no one else can replace it (the file and every folder above are root's and
// writable by no one else). Each fake records who ran it; a user's fake must never record uid 0.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "ClamXav.h"
#include "Intego.h"
#include "Kaspersky.h"
#include "MacKeeper.h"
#include "McAfee.h"
#include "Sandbox.h"
#include "Sophos.h"
#include "Symantec.h"
#include "TestHelpers.h"
#include "Waiting.h"

using namespace avtest;
using testsupport::RunAsUnprivileged;
using testsupport::RunInSandbox;

namespace {

const uid_t kUser = 501;
const char kRecord[] = "/tmp/ran-as";

// A fake program that notes its path and the user it ran as.
void RecordingProgram(const std::string& path) {
  testsupport::FakeCommand(path, std::string("echo \"$0 ran as uid $(id -u)\" >> ") + kRecord);
}

std::string RanAs(const std::string& program, uid_t uid) {
  return program + " ran as uid " + std::to_string(uid) + "\n";
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

struct ProgramCase {
  const char* what;
  std::string program;
  std::string fallback;  // root's own copy in a later command folder, or ""
  std::function<void()> layOut;
  std::function<int()> call;
  int refused = -1;  // the answer when root refuses the program (MacKeeper's: not installed)
};

const wchar_t kKasperskyGate[] = L"8.0.4.746";

std::vector<ProgramCase> Cases() {
  const char kMacKeeper[] = "/Applications/MacKeeper.app/Contents/MacOS/MacKeeper";
  return {
      {"MacKeeper's program", kMacKeeper, "",
       [] { MakeApplication("/Applications/MacKeeper.app", "com.zeobit.MacKeeper", {}); },
       [] {
         typeProperty output;
         EXPECT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
         return CallBare(AntivirusImpl_MacKeeper_IsRunning, output);
       },
       -6},
      {"Sophos sweep", "/usr/local/bin/sweep", "/usr/bin/sweep", [] {},
       [] {
         typeProperty output;
         return CallBare(AntivirusImpl_Sophos4_GetEngineVersion, output);
       }},
      {"Symantec navx", "/usr/local/bin/navx", "/usr/bin/navx", [] {},
       [] {
         typeProperty output;
         typeProperty input = ScanInput({Path(L"/tmp")}, 0);
         return CallBare(AntivirusImpl_Symantec_Norton8_ScanFile, output, &input);
       }},
      {"Kaspersky's tool", "/usr/bin/kav", "", [] {},
       [] {
         typeProperty output;
         return CallDirect(AntivirusImpl_Kaspersky_IsUpdateInProgress, 0, 0, nullptr, output,
                           kKasperskyGate);
       }},
      {"Kaspersky's full scan", "/usr/bin/kav", "", [] {},
       [] {
         typeProperty output;
         const int rc = CallBare(AntivirusImpl_Kaspersky_FullSystemScan, output);
         // The scan runs detached: wait, bounded, for its note.
         if (rc == 0)
           testsupport::WaitUntil([] { return !testsupport::ReadFile(kRecord).empty(); });
         return rc;
       }},
      {"Kaspersky's application tool",
       "/Applications/Kaspersky Anti-Virus.app/Contents/MacOS/kav", "", [] {},
       [] {
         std::wstring output;
         return AntivirusImpl_Kaspersky_GetOutputString(L"--version", L"x", output);
       }},
      {"McAfee uvscan", "/usr/local/vscanx/uvscan", "", [] {},
       [] {
         typeProperty output;
         return CallBare(AntivirusImpl_McAfee_Virex75_GetEngineVersion, output);
       }},
      {"McAfee vscanx", "/usr/local/vscanx/vscanx", "", [] {},
       [] {
         typeProperty output;
         return CallBare(AntivirusImpl_McAfee_Virex72_GetEngineVersion, output);
       }},
      {"VirusBarrier's scanner",
       "/Library/Intego/virusbarrier.bundle/Contents/MacOS/virusbarriers", "", [] {},
       [] {
         typeProperty output;
         typeProperty input = ScanInput({Path(L"/tmp")}, 0);
         return CallBare(AntivirusImpl_Intego_VirusBarrierX6_Scan, output, &input);
       }},
      {"ClamXav's engine tool", "/usr/local/clamXav/bin/clamav-config", "", [] {},
       [] {
         typeProperty output;
         return CallBare(AntivirusImpl_ClamWin_GetEngineVersion, output);
       }},
  };
}

// Lays out the case's program (and root's fallback) as root's own, 0755 in 0755 folders.
void LayOut(const ProgramCase& c) {
  ::umask(022);
  RecordingProgram(c.program);
  if (!c.fallback.empty()) RecordingProgram(c.fallback);
  c.layOut();
  testsupport::WriteFile(kRecord, "", 0666);
}

}  // namespace

// Root's own program runs; one that another user owns, or that lies in a folder another user
// owns, does not (root's copy further down the command folders runs instead where there is one);
// anyone but root runs their own program.
TEST(AntivirusRootPrograms, RootRunsOnlyProgramsNoOneElseCanReplace) {
  for (const ProgramCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    RunInSandbox([&c] {
      LayOut(c);
      c.call();
      EXPECT_EQ(RanAs(c.program, 0), testsupport::ReadFile(kRecord)) << "root's own program";
    });
    const struct {
      const char* how;
      std::string owned;
    } replaceable[] = {{"the user's file", c.program}, {"in the user's folder", Folder(c.program)}};
    for (const auto& r : replaceable) {
      RunInSandbox([&c, &r] {
        LayOut(c);
        ASSERT_EQ(0, ::chown(r.owned.c_str(), kUser, kUser));
        const int rc = c.call();
        if (c.fallback.empty()) {
          EXPECT_EQ(c.refused, rc) << r.how;
          EXPECT_EQ("", testsupport::ReadFile(kRecord)) << r.how;
        } else {
          EXPECT_EQ(RanAs(c.fallback, 0), testsupport::ReadFile(kRecord)) << r.how;
        }
      });
    }
    RunInSandbox([&c] {
      LayOut(c);
      ASSERT_EQ(0, ::chown(c.program.c_str(), kUser, kUser));
      RunAsUnprivileged([&c] {
        c.call();
        EXPECT_EQ(RanAs(c.program, kUser), testsupport::ReadFile(kRecord));
      }, kUser);
    });
  }
}

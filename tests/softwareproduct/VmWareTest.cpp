// VMware Fusion: the bundle found with Spotlight, its running state by command line, and the
// close: `vmrun` inside the fixture bundle records its runs, the VMware processes are renamed
// copies of sleep, and the pauses are recorded. The close's signals stay inside the sandbox's
// own process namespace and reach only the processes the test started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "Sandbox.h"
#include "SoftwareProductFixture.h"
#include "SoftwareProductVmWare.h"
#include "TestHelpers.h"

using namespace sptest;
using testsupport::RunInSandbox;

namespace {

const char kBundle[] = "/Applications/VMware Fusion.app";
const char kControlTool[] = "/Applications/VMware Fusion.app/Contents/Library/vmrun";
const char kVmx[] = "/Applications/VMware Fusion.app/Contents/Library/vmware-vmx";
const char kFusion[] = "/Applications/VMware Fusion.app/Contents/MacOS/VMware Fusion";
// Its arguments (the folder of its program) hold "vmware"; its executable is "sleeper".
const char kDecoy[] = "/tmp/vmware-decoy/sleeper";
const char kRuns[] = "/tmp/vmrun-runs";

const char kOneMachine[] = "Total running VMs: 1\n/Users/u/VMs/a.vmwarevm/a.vmx\n";

// Spotlight finding the bundle, and its `vmrun` logging every run (arguments joined by "|", one
// run a line) and answering "list" with `listing`.
void InstallFusion(const std::string& listing = kOneMachine) {
  InstallSpotlight();
  SpotlightAnswer(std::string(kBundle) + "\n/Users/u/Applications/VMware Fusion.app\n");
  MakeApplication(kBundle, "com.vmware.fusion", {});
  MakeApplication("/Users/u/Applications/VMware Fusion.app", "com.vmware.fusion", {});
  testsupport::WriteFile("/tmp/vmrun-listing", listing);
  testsupport::FakeCommand(kControlTool,
                           "printf '%s|' \"$@\" >> /tmp/vmrun-runs; echo >> /tmp/vmrun-runs\n"
                           "[ \"$1\" = list ] && cat /tmp/vmrun-listing\n"
                           "exit 0\n");
}

int Close() {
  typeProperty output;
  return Call(ImplSoftwareProduct_VmWare_Close, nullptr, output);
}

}  // namespace

TEST(SoftwareProductVmWare, BundleAndFolderOfTheFirstCopy) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallFusion();
    typeProperty output;
    EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_GetProductMainExe, nullptr, output));
    EXPECT_EQ(L"/Applications/VMware Fusion.app", TextAt(output, L"ProductMainExe"));
    EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_mdfind_GetInstallDir, nullptr, output));
    EXPECT_EQ(std::vector<std::wstring>{L"/Applications/"}, Texts(output));
    EXPECT_EQ(std::vector<std::string>{"kMDItemCFBundleIdentifier == com.vmware.fusion"},
              SpotlightArgv());
    typeProperty all;
    EXPECT_EQ(0, Helper_ImplSoftwareProduct_VmWare_GetInstallDir(all));
    EXPECT_EQ((std::vector<std::wstring>{L"/Applications/VMware Fusion.app",
                                         L"/Users/u/Applications/VMware Fusion.app"}),
              Texts(all));

    // No copy: -1 everywhere, and the close sends no signal.
    SpotlightAnswer("");
    FixtureProcess vmx(kVmx);
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_GetProductMainExe, nullptr, output));
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_mdfind_GetInstallDir, nullptr, output));
    EXPECT_EQ(-1, Close());
    EXPECT_TRUE(ProcessAlive(vmx.pid()));
  }));
}

TEST(SoftwareProductVmWare, RunningByCommandLineAndTheFront) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallOpen();
    typeProperty output;
    EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_IsRunning, nullptr, output));
    EXPECT_EQ(0, IntAt(output, L"IsRunning"));
    {
      FixtureProcess vmnet("/tmp/fixture-procs/vmnet-bridge");
      EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_IsRunning, nullptr, output));
      EXPECT_EQ(1, IntAt(output, L"IsRunning"));
    }
    // The running state keeps the command-line match: arguments count here.
    FixtureProcess decoy(kDecoy);
    EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_IsRunning, nullptr, output));
    EXPECT_EQ(1, IntAt(output, L"IsRunning"));

  }));
}

// The front: an ordinary user asks `open` for the application by name. Root hands `open` the
// bundle of that name the lookup finds, the first root trusts, never a user's copy listed first;
// with only the user's copy nothing is started, and that is an error naming the copy passed
// over. A bundle of root's that holds another user's file is refused, with the file named in the
// trail; an `open` that fails is an error with its exit status, one that never ran (missing,
// another user's, not startable) an error saying why, with no exit status.
TEST(SoftwareProductVmWare, TheFrontStartsOnlyRootsBundleAsRoot) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallOpen();
    testsupport::WriteFile(ArgvFile(kOpenTool), "", 0666);  // the fake's record, for any user
    const std::string users = "/Applications/Shared Tools/VMware Fusion.app";
    MakeApplication(users, "com.vmware.fusion", {});
    testsupport::ChownTree("/Applications/Shared Tools", 65534);
    typeProperty output;
    testsupport::RunAsUnprivileged([] {
      typeProperty output;
      EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
      EXPECT_EQ((std::vector<std::string>{"-a", "VMware Fusion"}), OpenArgv());
    });

    testsupport::WriteFile(ArgvFile(kOpenTool), "");
    CErrorInfo::clear();
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
    EXPECT_TRUE(OpenArgv().empty());
    EXPECT_NE(std::string::npos,
              testsupport::TrailText().find("application not started as root: no VMware Fusion.app root trusts; " +
                                            users + " not trusted: /Applications/Shared Tools belongs to uid 65534"))
        << testsupport::TrailText();

    MakeApplication(kBundle, "com.vmware.fusion", {});
  MakeApplication("/Users/u/Applications/VMware Fusion.app", "com.vmware.fusion", {});
    testsupport::WriteFile(kFusion, "x", 0755);
    ASSERT_EQ(0, ::lchown(kFusion, 65534, 65534));
    ASSERT_TRUE(testsupport::ListBefore("/Applications", "Shared Tools", "VMware Fusion.app"));
    CErrorInfo::clear();
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
    EXPECT_TRUE(OpenArgv().empty());
    EXPECT_NE(std::string::npos, testsupport::TrailText().find("application not started as root: " +
                                                               std::string(kBundle) + " (" + kFusion +
                                                               " belongs to uid 65534"))
        << testsupport::TrailText();

    ASSERT_EQ(0, ::lchown(kFusion, 0, 0));
    EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
    EXPECT_EQ(std::vector<std::string>{kBundle}, OpenArgv());
    testsupport::FakeCommand(kOpenTool, "exit 1\n");  // `open` says it could not open it
    CErrorInfo::clear();
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
    EXPECT_NE(std::string::npos,
              testsupport::TrailText().find("open did not start " + std::string(kBundle) + " (exit status 1)"))
        << testsupport::TrailText();
    // An `open` that never ran gave no exit status: the trail says why it did not run.
    const struct {
      const char* what;
      void (*spoil)();
      std::string why;
    } notRun[] = {
        {"missing", [] { ASSERT_EQ(0, ::unlink(kOpenTool)); },
         std::string(kOpenTool) + " is not run as root: " + kOpenTool +
             " cannot be examined: No such file or directory"},
        {"another user's",
         [] {
           testsupport::FakeCommand(kOpenTool, "exit 0\n");
           ASSERT_EQ(0, ::chown(kOpenTool, 65534, 65534));
         },
         std::string(kOpenTool) + " is not run as root: " + kOpenTool + " belongs to uid 65534"},
        {"not startable", [] { testsupport::WriteFile(kOpenTool, "#!/nonexistent/sh\n", 0755); },
         std::string(kOpenTool) + " could not be started"},
    };
    for (const auto& c : notRun) {
      SCOPED_TRACE(c.what);
      c.spoil();
      CErrorInfo::clear();
      EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
      const std::string trail = testsupport::TrailText();
      EXPECT_NE(std::string::npos, trail.find("open did not run for " + std::string(kBundle) + ": " + c.why)) << trail;
      EXPECT_EQ(std::string::npos, trail.find("exit status")) << trail;
      ::unlink(kOpenTool);
    }

    // No bundle of the name at all: nothing started, an error as root.
    ASSERT_EQ(0, ::system("rm -rf /Applications"));
    InstallOpen();
    ::unlink(ArgvFile(kOpenTool).c_str());
    CErrorInfo::clear();
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
    EXPECT_TRUE(OpenArgv().empty());
    EXPECT_NE(std::string::npos, testsupport::TrailText().find("no VMware Fusion.app root trusts"))
        << testsupport::TrailText();
  }));
}

// A volume a user attached (mounted nosuid at /Volumes/<name>) holding a VMware Fusion whose
// files all say root: as root neither the front nor Spotlight's answer takes it, so `open` never
// gets it and its `vmrun` never runs; the front's error names what was passed over.
TEST(SoftwareProductVmWare, RootTakesNothingFromAUsersVolume) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallOpen();
    InstallSpotlight();
    const std::string bundle = "/Volumes/Evil/Applications/VMware Fusion.app";
    testsupport::MountUsersVolume("/Volumes/Evil");
    MakeApplication(bundle, "com.vmware.fusion", {});
    testsupport::WriteFile(bundle + "/Contents/MacOS/VMware Fusion", "x", 0755);
    testsupport::WriteFile("/tmp/vmrun-listing", kOneMachine);
    testsupport::FakeCommand(bundle + "/Contents/Library/vmrun",
                             "echo \"$@\" >> /tmp/vmrun-runs\n[ \"$1\" = list ] && cat /tmp/vmrun-listing\nexit 0\n");
    SpotlightAnswer(bundle + "\n");
    FixtureProcess vmx(kVmx);

    typeProperty output;
    CErrorInfo::clear();
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_ActivateProductGui, nullptr, output));
    EXPECT_TRUE(OpenArgv().empty());
    EXPECT_NE(std::string::npos, testsupport::TrailText().find(bundle + " not trusted: /Volumes/Evil lies on"))
        << testsupport::TrailText();
    EXPECT_EQ(-1, Call(ImplSoftwareProduct_VmWare_GetProductMainExe, nullptr, output));
    EXPECT_EQ(-1, Close());
    EXPECT_TRUE(Lines(kRuns).empty());
    EXPECT_TRUE(ProcessAlive(vmx.pid()));

    // Without root the volume's copy is what the system finds, as before.
    testsupport::WriteFile(ArgvFile(kOpenTool), "", 0666);
    EXPECT_TRUE(testsupport::RunAsUnprivileged([] {
      typeProperty output;
      EXPECT_EQ(0, Call(ImplSoftwareProduct_VmWare_GetProductMainExe, nullptr, output));
    }));
  }));
}

// Machines stopped in the background, then VMware's processes ended by executable name; a
// process that only names VMware in its arguments stays.
TEST(SoftwareProductVmWare, CloseStopsMachinesAndEndsTheProcesses) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallFusion();
    FixtureProcess vmx(kVmx);
    FixtureProcess fusion(kFusion);
    FixtureProcess decoy(kDecoy);
    const std::vector<pid_t> all{vmx.pid(), fusion.pid(), decoy.pid()};
    PauseRecorder pauses([&](int) { AwaitSettled(all); });
    EXPECT_EQ(0, Close());
    AwaitLines(kRuns, 2);
    EXPECT_EQ((std::vector<std::string>{"list|", "stop|/Users/u/VMs/a.vmwarevm/a.vmx|"}),
              Lines(kRuns));
    // 60 s after the stop; 5 s after the polite signal to vmware-vmx and to VMware Fusion; no
    // forced pass was needed.
    EXPECT_EQ((std::vector<int>{60000, 5000, 5000}), pauses.pauses());
    EXPECT_FALSE(ProcessAlive(vmx.pid()));
    EXPECT_FALSE(ProcessAlive(fusion.pid()));
    EXPECT_TRUE(ProcessAlive(decoy.pid()));
  }));
}

// The header line is never a machine, lines without "vmx" are none either; no stop, no 60 s.
// With nothing running the close costs no pause at all.
TEST(SoftwareProductVmWare, CloseWithoutMachinesOrProcesses) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallFusion("Total running VMs: 0 (vmx)\n/Users/u/VMs/readme.txt\n");
    PauseRecorder pauses;
    EXPECT_EQ(0, Close());
    EXPECT_EQ(std::vector<std::string>{"list|"}, Lines(kRuns));
    EXPECT_TRUE(pauses.pauses().empty());
  }));
}

// A process that ignores the polite signal is killed in the forced pass.
TEST(SoftwareProductVmWare, CloseKillsWhatIgnoresThePoliteSignal) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallFusion("Total running VMs: 0\n");
    // The ignored signal is inherited through fork and exec.
    ::signal(SIGTERM, SIG_IGN);
    FixtureProcess vmx(kVmx);
    ::signal(SIGTERM, SIG_DFL);
    PauseRecorder pauses([&](int) { AwaitSettled({vmx.pid()}); });
    EXPECT_EQ(0, Close());
    // vmware-vmx, then again as "vmware" (its name holds it), then the forced pass.
    EXPECT_EQ((std::vector<int>{5000, 5000, 5000}), pauses.pauses());
    EXPECT_FALSE(ProcessAlive(vmx.pid()));
  }));
}

// `vmrun` of a bundle another user could replace is not run as root; the processes are still
// ended. Without root nothing happens at all.
TEST(SoftwareProductVmWare, CloseRunsNoReplaceableToolAndNeedsRoot) {
  EXPECT_TRUE(RunInSandbox([] {
    InstallFusion();
    ASSERT_EQ(0, ::chown(kControlTool, 1000, 1000));
    FixtureProcess vmx(kVmx);
    PauseRecorder pauses([&](int) { AwaitSettled({vmx.pid()}); });
    EXPECT_EQ(0, Close());
    EXPECT_TRUE(Lines(kRuns).empty());
    EXPECT_FALSE(ProcessAlive(vmx.pid()));
  }));
  EXPECT_TRUE(RunInSandbox([] {
    InstallFusion();
    FixtureProcess vmx(kVmx);
    EXPECT_TRUE(testsupport::RunAsUnprivileged([] { EXPECT_EQ(-32, Close()); }));
    EXPECT_TRUE(Lines(kRuns).empty());
    EXPECT_TRUE(ProcessAlive(vmx.pid()));
  }));
}

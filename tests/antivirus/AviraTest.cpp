// Avira Mac Security: the version report's values, the guard folder's signature count, the guard
// daemon's state, the on-demand scan, the detached full system scan and the refusal to run tools
// another user could replace; directly and through the dispatcher (tables/Avira.xml).
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "Avira.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kProduct = 20000;

const char kApplication[] = "/Applications/Fixture Avira.app";
const char kGuard[] = "/Applications/Fixture Avira.app/Contents/guard";
const char kScanner[] = "/Applications/Fixture Avira.app/Contents/guard/avscan";
const char kDaemon[] = "/Applications/Fixture Avira.app/Contents/guard/avguard.bin";

const char kReport[] =
    "Avira command line scanner\n"
    "product version: 1.0.0.64\n"
    "VDF version: 7.11.30.1\r\n"
    "VDF date: 2012-05-04\n"
    "AVE version: 8.2.10.40";

// A tool that records its arguments (ArgvFile) and prints exactly `output` (no line feed added)
// and ends with `exitStatus`.
void ExactTool(const std::string& path, const std::string& output, int exitStatus = 0) {
  testsupport::WriteFile(path + ".out", output);
  testsupport::FakeCommand(path, "printf '%s\\n' \"$@\" > '" + ArgvFile(path) + "'\ncat '" + path +
                                     ".out'\nexit " + std::to_string(exitStatus));
}

// The application bundle, registered in the bundle map, with the scanner printing `report`.
void LayOutApplication(const std::string& report = kReport) {
  MakeApplication(kApplication, "com.avira.controlcenter", {});
  ExactTool(kScanner, report);
  ASSERT_EQ(0, CAppleUtils::Impl_Helper_PopulateBundleMap());
}

std::string GuardFile(const std::string& name) { return std::string(kGuard) + "/" + name; }

// Two files of one folder, written so that the folder lists `first` before `second`.
void LayOutListedFirst(const std::string& first, const std::string& firstText,
                       const std::string& second, const std::string& secondText) {
  const std::string folder = first.substr(0, first.rfind('/'));
  const std::string firstName = first.substr(folder.size() + 1);
  const std::string secondName = second.substr(folder.size() + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    ::unlink(first.c_str());
    ::unlink(second.c_str());
    testsupport::WriteFile(attempt == 0 ? first : second, attempt == 0 ? firstText : secondText);
    testsupport::WriteFile(attempt == 0 ? second : first, attempt == 0 ? secondText : firstText);
    std::vector<std::string> order;
    for (const std::string& name : testsupport::ListingOrder(folder)) {
      if (name == firstName || name == secondName) order.push_back(name);
    }
    if (order == std::vector<std::string>{firstName, secondName}) return;
  }
  FAIL() << "the files cannot be listed in the wanted order";
}

// The integers of a list value, in order.
std::vector<int> Ints(const typeProperty& list) {
  std::vector<int> numbers;
  int count = 0;
  list.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    typeProperty element;
    list.getVecVal(i, element);
    numbers.push_back(Int(element));
  }
  return numbers;
}

}  // namespace

// Each value runs from its marker to the line end (a carriage return kept) or the end of the
// report.
TEST(AntivirusAvira, VersionReport) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion, output));
    LayOutApplication();
    ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.0.0.64"}, Texts(output));
    EXPECT_EQ(std::vector<std::string>{"--version"}, RecordedArgv(kScanner));
    ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileVersion, output));
    EXPECT_EQ(L"7.11.30.1\r", Text(output));
    ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion, output));
    EXPECT_EQ(L"8.2.10.40", Text(output));
    ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime, output));
    EXPECT_EQ(L"2012/05/04 00:00:00", TimeText(output));
    std::wstring report;
    EXPECT_EQ(0, AntivirusImpl_AviraGmbH_AviraMacSecurity_GetInfoFromCLIHelper(report));
    EXPECT_EQ(std::wstring(std::begin(kReport), std::end(kReport) - 1), report);

    // A marker followed at once by a line feed, a missing marker, a date that does not parse.
    ExactTool(kScanner, "product version: \nVDF date: 2012-13-45\n");
    typeProperty untouched;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion, untouched));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion,
                           untouched));
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime,
                           untouched));
    ExactTool(kScanner, "VDF version: 7\n");
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime,
                           untouched));
    EXPECT_EQ(0, untouched.getType());
    // A scanner that cannot be started gives no report.
    testsupport::WriteFile(kScanner, "#!/nonexistent/interpreter\n", 0755);
    EXPECT_EQ(-1, AntivirusImpl_AviraGmbH_AviraMacSecurity_GetInfoFromCLIHelper(report));
    ASSERT_EQ(0, ::chmod(kScanner, 0644));
    EXPECT_EQ(-1, AntivirusImpl_AviraGmbH_AviraMacSecurity_GetInfoFromCLIHelper(report));
  });
}

// Every regular file of the guard folder is tried, from the last name in byte order; files
// without a "Signatures: " value ended by "\r\n" are passed over.
TEST(AntivirusAvira, SignatureCount) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature,
                           output));
    LayOutApplication();
    ::unlink(kScanner);
    ::unlink((std::string(kScanner) + ".out").c_str());
    ::rmdir(kGuard);
    EXPECT_EQ(-6, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature,
                           output));

    // The folder lists the file with the larger count first, so the last file in listing order
    // would give the other count.
    LayOutListedFirst(GuardFile("b.dat"), "header\nSignatures: 12345\r\nmore", GuardFile("a.dat"),
                      "Signatures: 11\r\n");
    testsupport::WriteFile(GuardFile("c.dat"), "Signatures: 99");         // no "\r\n"
    testsupport::WriteFile(GuardFile("d.dat"), "Signatures: \r\n");       // empty
    testsupport::WriteFile(GuardFile("e.dat"), "Signatures 77\r\n");      // no marker
    testsupport::WriteFile(GuardFile("zz/inner.dat"), "Signatures: 5\r\n");  // not descended
    testsupport::WriteFile("/Library/elsewhere.dat", "Signatures: 6\r\n");
    ASSERT_EQ(0, ::symlink("/Library/elsewhere.dat", GuardFile("zzz.dat").c_str()));  // a link
    ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature,
                          output));
    EXPECT_EQ(std::vector<int>{12345}, Ints(output));

    ::unlink(GuardFile("b.dat").c_str());
    ::unlink(GuardFile("a.dat").c_str());
    EXPECT_EQ(-6, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature,
                           output));
  });
}

// The element is 1 for the daemon's status 0, 0 for any other status; a daemon that does not
// start is no answer.
TEST(AntivirusAvira, ProtectionState) {
  RunInSandbox([] {
    LayOutApplication();
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP, output));
    const struct {
      int status;
      int rc;
      int state;
    } cases[] = {{0, 0, 1}, {3, 0, 0}, {1, 0, 0}, {127, -1, 0}};
    for (const auto& c : cases) {
      ExactTool(kDaemon, "status text\n", c.status);
      typeProperty state;
      ASSERT_EQ(c.rc, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP, state))
          << c.status;
      if (c.rc == 0) {
        EXPECT_EQ(std::vector<int>{c.state}, Ints(state)) << c.status;
      }
    }
    EXPECT_EQ(std::vector<std::string>{"--status"}, RecordedArgv(kDaemon));
  });
}

// "--batch -s" and the paths; the outcome is clean only for "alerts: 0" after "scan result".
TEST(AntivirusAvira, OnDemandScan) {
  RunInSandbox([] {
    LayOutApplication();
    testsupport::MakeDirs("/Users/tester");
    ASSERT_EQ(0, ::chdir("/Users/tester"));
    const struct {
      const char* report;
      int outcome;
    } cases[] = {
        {"scan result\n  files: 2\n  alerts: 0\n", 0},
        {"scan result\n  alerts: 0", 0},
        {"scan result\n  alerts: 00\n", 1},
        {"scan result\n  alerts: 3\n", 1},
        {"alerts: 0\n", 1},
        {"", 1},
    };
    typeProperty input = ScanInput({Path("/Users/tester/a"), Path("-x"), Path("~y")}, 0);
    for (const auto& c : cases) {
      ExactTool(kScanner, c.report);
      typeProperty output;
      ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile, output, &input))
          << c.report;
      EXPECT_EQ(c.outcome, IntAt(output, L"ScanOutcome")) << c.report;
      EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
      EXPECT_FALSE(TimeTextAt(output, L"ScanEndTime").empty());
      EXPECT_TRUE(Threats(output).empty());
    }
    EXPECT_EQ((std::vector<std::string>{"--batch", "-s", "/Users/tester/a", "./-x", "./~y"}),
              RecordedArgv(kScanner));

    // Refused before the scanner is looked for; an empty list would scan the current folder.
    ::unlink(ArgvFile(kScanner).c_str());
    for (ScanRefusal& refusal : ScanRefusals()) {
      typeProperty untouched;
      EXPECT_EQ(refusal.rc, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile,
                                     untouched, refusal.given ? &refusal.input : nullptr));
      EXPECT_EQ(0, untouched.getType());
    }
    EXPECT_TRUE(RecordedArgv(kScanner).empty());
    ::unlink(kScanner);
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile, output, &input));
  });
}

// The scan is started detached: the call returns while the scanner still waits on a FIFO the
// test opens only afterwards, and the caller holds no child. The scanner reports its parent
// and arguments back through a second FIFO.
TEST(AntivirusAvira, FullSystemScanRunsDetached) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-6, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan, output));
    LayOutApplication();
    const std::string go = "/Library/FixtureAvira/go";
    const std::string done = "/Library/FixtureAvira/done";
    testsupport::MakeDirs("/Library/FixtureAvira");
    ASSERT_EQ(0, ::mkfifo(go.c_str(), 0600));
    ASSERT_EQ(0, ::mkfifo(done.c_str(), 0600));
    testsupport::FakeCommand(kScanner, "exec 3< '" + go + "'\n"
                                       "read -r _ _ _ parent _ < /proc/$$/stat\n"
                                       "{ echo \"$parent\"; printf '%s\\n' \"$@\"; } > '" +
                                           done + "'\n");

    ASSERT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan, output));
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
    EXPECT_FALSE(TimeTextAt(output, L"ScanBeginTime").empty());
    typeProperty absent;
    EXPECT_NE(0, output.getMapVal(std::wstring(L"ScanEndTime"), absent));
    EXPECT_NE(0, output.getMapVal(std::wstring(L"Threats"), absent));

    // Opening blocks until the scanner opens its end: it is running after the call returned.
    const int goEnd = ::open(go.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(goEnd, 0);
    int status = 0;
    errno = 0;
    EXPECT_EQ(-1, ::waitpid(-1, &status, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    ::close(goEnd);

    std::vector<std::string> lines;
    {
      const std::string text = testsupport::ReadFile(done);
      std::string::size_type start = 0;
      for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
           start = end + 1)
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(15u, lines.size());
    EXPECT_NE(std::to_string(::getpid()), lines[0]);
    EXPECT_EQ((std::vector<std::string>{
                  "--scan-in-archive=yes", "--scan-in-mbox=yes", "--scan-mode=all",
                  "--heur-macro=yes", "--heur-level=2", "-e", "-onefs", "-s",
                  "--follow-symlink=no", "--batch", "-r1",
                  "-rf=/Library/Application Support/Avira/Logwriter/Korvane-%d-%m-%y.log", "-ra",
                  "/"}),
              std::vector<std::string>(lines.begin() + 1, lines.end()));

    // A scanner that cannot be started, and none at all.
    testsupport::WriteFile(kScanner, "#!/nonexistent/interpreter\n", 0755);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan, output));
    ::unlink(kScanner);
    EXPECT_EQ(-6, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan, output));
  });
}

// As root, the tools run only when nobody else could have replaced them: a bundle of another
// user, or an /Applications others may write, answers as a missing tool and runs nothing.
TEST(AntivirusAvira, ToolsOthersCouldReplaceAreNotRunAsRoot) {
  RunInSandbox([] {
    LayOutApplication();
    ExactTool(kDaemon, "", 0);
    typeProperty scan = ScanInput({Path("/Library")}, 0);
    const std::function<void()> unsafe[] = {
        [] { ASSERT_EQ(0, ::chown(kApplication, 65534, 65534)); },
        [] { ASSERT_EQ(0, ::chmod("/Applications", 0777)); },
        [] { ASSERT_EQ(0, ::chmod(kDaemon, 0777)); ASSERT_EQ(0, ::chmod(kScanner, 0777)); },
    };
    const std::function<void()> restore = [] {
      ASSERT_EQ(0, ::chown(kApplication, 0, 0));
      ASSERT_EQ(0, ::chmod("/Applications", 0755));
      ASSERT_EQ(0, ::chmod(kDaemon, 0755));
      ASSERT_EQ(0, ::chmod(kScanner, 0755));
    };
    for (size_t i = 0; i < sizeof(unsafe) / sizeof(unsafe[0]); ++i) {
      unsafe[i]();
      ::unlink(ArgvFile(kScanner).c_str());
      ::unlink(ArgvFile(kDaemon).c_str());
      typeProperty output;
      EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion, output))
          << i;
      EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP, output)) << i;
      EXPECT_EQ(-1, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile, output, &scan))
          << i;
      EXPECT_EQ(-6, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan, output))
          << i;
      EXPECT_TRUE(RecordedArgv(kScanner).empty()) << i;
      EXPECT_TRUE(RecordedArgv(kDaemon).empty()) << i;
      restore();
    }
    // Restored, the same calls run.
    typeProperty output;
    EXPECT_EQ(0, CallBare(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP, output));
    EXPECT_EQ(std::vector<std::string>{"--status"}, RecordedArgv(kDaemon));
  });
}

TEST(AntivirusAvira, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    LayOutApplication(std::string(kReport) + "\nscan result\nalerts: 0\n");
    ExactTool(kDaemon, "", 0);
    testsupport::WriteFile(GuardFile("vbase000.vdf"), "Signatures: 2841237\r\n");
    typeProperty output;
    EXPECT_EQ(0, Invoke(kProduct, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"1.0.0.64"}, Texts(output));
    EXPECT_EQ(0, Invoke(kProduct, kGetDataFileVersion, output));
    EXPECT_EQ(L"7.11.30.1\r", Text(output));
    EXPECT_EQ(0, Invoke(kProduct, kGetEngineVersion, output));
    EXPECT_EQ(L"8.2.10.40", Text(output));
    EXPECT_EQ(0, Invoke(kProduct, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/05/04 00:00:00", TimeText(output));
    EXPECT_EQ(0, Invoke(kProduct, kGetDataFileSignature, output));
    EXPECT_EQ(std::vector<int>{2841237}, Ints(output));
    EXPECT_EQ(0, Invoke(kProduct, kIsRTPEnabled, output));
    EXPECT_EQ(std::vector<int>{1}, Ints(output));
    typeProperty scan = ScanInput({Path("/Library")}, 0);
    EXPECT_EQ(0, Invoke(kProduct, kScanFile, output, &scan));
    EXPECT_EQ(0, IntAt(output, L"ScanOutcome"));
    typeProperty clean = ScanInput({Path("/Library")}, 1);
    EXPECT_EQ(-2, Invoke(kProduct, kScanFile, output, &clean));
    // A scanner that ends at once stands in for the full system scan here.
    testsupport::FakeCommand(kScanner, "exit 0");
    EXPECT_EQ(0, Invoke(kProduct, kFullSystemScan, output));
    EXPECT_EQ(6, IntAt(output, L"ScanOutcome"));
  });
}

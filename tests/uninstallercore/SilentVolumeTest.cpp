// purgona as root beside a user's volume that never answers: the listing ends within the run's
// bound of time, names the volume on standard error and in the log, lists root's products, and
// the next run takes its turn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Sandbox.h"
#include "SilentVolume.h"
#include "UninstallerFixture.h"
#include "Waiting.h"

namespace {

using testsupport::ReadFile;

const char kFolder[] = "/opt/purgona";
const char kProgram[] = "/opt/purgona/purgona";
const char kOutput[] = "/var/listing-output";
const char kErrors[] = "/var/listing-errors";

// Runs purgona with the arguments, its standard output and error into kOutput and kErrors, and
// waits for its end, or for the hang limit: then the test fails and the run is left to the
// volume's end. Its exit status; -1 when it did not end.
int RunPurgona(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(kOutput, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(kErrors, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) != 1 || ::dup2(err, 2) != 2) ::_exit(125);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  const bool ended = testsupport::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  EXPECT_TRUE(ended) << "purgona " << arguments[0] << " did not end\n" << ReadFile(kOutput) << ReadFile(kErrors);
  if (!ended) {
    ::kill(pid, SIGKILL);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
        ASSERT_EQ(0, RunPurgona({"-i"})) << ReadFile(kOutput) << ReadFile(kErrors);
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

}  // namespace

// peluxdiagnose as root in a folder where a user mounted, at a Q6_ name, a file system that never
// answers: the run ends within the run's bound of time, root's own files recorded, and names the
// folder on standard error and in the log.
#include <gtest/gtest.h>

#include <string>

#include "Sandbox.h"
#include "SilentVolume.h"

namespace {

using testsupport::ReadFile;

const char kFolder[] = "/diag";

// The server answering the file system's start (every later request then waits where not even
// SIGKILL ends it) or nothing at all; two runs, the second as the first.
TEST(DiagnoseSilentVolume, TheRunEndsWithRootsFilesAndNamesTheFolder) {
  for (const bool answerStart : {true, false}) {
    SCOPED_TRACE(answerStart ? "the start answered" : "nothing answered");
    testsupport::WithSilentVolume(std::string(kFolder) + "/Q6_slow.log", 1001, answerStart, [] {
      const std::string folder = kFolder;
      testsupport::WriteFile(folder + "/Q6_root.log", "root's line\n");
      testsupport::WriteFile(folder + "/q6test", "#!/bin/sh\nexit 0\n", 0755);
      const std::string named = "The current folder /diag or a file system mounted in it did not answer within 5 s "
                                "(the bound of time a run gives what root does not trust): left out: its Q6_ files "
                                "not listed or recorded by then\n";
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(0, testsupport::RunToItsEnd({PELUXDIAGNOSE_PATH}, folder, "/var/diagnose-out", "/var/diagnose-err"))
            << ReadFile("/var/diagnose-err");
        const std::string log = ReadFile(folder + "/peluxdiagnose.log");
        EXPECT_NE(log.find("File Q6_root.log\n***Korvan BEGIN_FILE***\nroot's line\n\n***Korvane END_FILE***\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(ReadFile("/var/diagnose-err").find(named), std::string::npos) << ReadFile("/var/diagnose-err");
        EXPECT_NE(log.find(named), std::string::npos) << log;
        EXPECT_NE(ReadFile("/var/diagnose-out").find("Complete!\n"), std::string::npos);
      }
    });
  }
}

}  // namespace

// The demo run as a whole: purgona-demo enters its own sandbox, so it runs from outside one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "UninstallerFixture.h"

namespace {

#ifdef UNINSTALLERCORE_DEMO
// The machine's /tmp entries a demo run would leave (its scratch folder and the scripts').
std::vector<std::string> DemoEntries() {
  std::vector<std::string> entries = testsupport::SandboxTmpEntries();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const std::string& entry) {
                                 return entry.find("purgona-demo.") == std::string::npos &&
                                        entry.find("purgona.") == std::string::npos;
                               }),
                entries.end());
  return entries;
}

TEST(Demo, RunsEndToEndAndLeavesNothing) {
  const std::vector<std::string> before = DemoEntries();
  std::string out;
  ASSERT_EQ(uninstallertest::RunProgram({UNINSTALLERCORE_DEMO}, out), 0) << out;
  for (const char* line : {"Calling Uninstall for Sophos Anti-Virus 7.x\n", "Calling Uninstall for Transmission 1.x\n",
                           "Product is in exclusion list,therefore it will be ignored: Intego VirusBarrier X6 10.6.3\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("Calling Uninstall for Intego VirusBarrier X6"), std::string::npos) << out;
  // The last listing shows only what the exclusion list kept.
  const size_t last = out.rfind("$ purgona -i\n");
  const size_t log = out.find("$ cat Purgona_Log.txt\n", last);
  ASSERT_NE(last, std::string::npos) << out;
  ASSERT_NE(log, std::string::npos) << out;
  const std::string listing = out.substr(last, log - last);
  EXPECT_NE(listing.find("Name: VirusBarrier X6\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Name: Sophos"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Name: Transmission"), std::string::npos) << listing;
  EXPECT_NE(out.find("********** log End **********", log), std::string::npos) << out;
  EXPECT_EQ(DemoEntries(), before);
}

// The demo takes no argument, and names one it is given rather than running as if it did: its
// whole output is the refusal, before any sandbox or listing. (The machine's /tmp is not compared
// here: the end-to-end run beside it makes and removes its own folder there meanwhile.)
TEST(Demo, NamesAnArgumentAndDoesNothing) {
  for (const char* argument : {"--verbose", "-", "extra"}) {
    std::string out;
    EXPECT_EQ(uninstallertest::RunProgram({UNINSTALLERCORE_DEMO, argument}, out), 2) << out;
    EXPECT_EQ(std::string("purgona-demo: ") + (argument[0] == '-' ? "unknown option '" : "no use for the argument '") +
                  argument + "'\nusage: purgona-demo (it takes no argument)\n",
              out);
  }
}
#endif

}  // namespace

// Kaspersky Security 13: file and web protection read from config.xml as text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AntiphishingFixture.h"
#include "AntiphishingKaspersky.h"
#include "Sandbox.h"

using namespace aptest;

namespace {

const char kConfiguration[] = "/Library/Application Support/Kaspersky Lab/KAV/Binaries/config.xml";
const ImplementationFunction kFunction =
    AntiphishingImpl_Kaspersky_KasperskySecurity_13_X_GetEnabledForApplications;

std::string Configuration(const std::string& files, const std::string& web) {
  return "<key name=\"File Monitoring\"><key name=\"Protection\"><value name=\"enabled\">" + files +
         "</value></key></key><key name=\"Web_Monitoring\"><key name=\"enabled_state\">"
         "<value name=\"enabled\">" +
         web + "</value></key></key>";
}

}  // namespace

TEST(AntiphishingKaspersky, BothProtectionsMustBeOn) {
  RunWithAntiphishingFramework([] {
    const struct {
      const char* name;
      std::string text;  // empty: no file
      int rc;
    } cases[] = {
        {"both on", Configuration("1", "1"), 0},
        {"web off", Configuration("1", "0"), -6},
        {"files off", Configuration("0", "1"), -6},
        {"web value not a number", Configuration("1", "yes"), -6},
        {"no web section", "<key name=\"File Monitoring\"><key name=\"Protection\">"
                           "<value name=\"enabled\">1</value></key></key>", -6},
        {"no file section", "<key name=\"Web_Monitoring\"><key name=\"enabled_state\">"
                            "<value name=\"enabled\">1</value></key></key>", -6},
        {"value without its end", "<key name=\"File Monitoring\"><key name=\"Protection\">"
                                  "<value name=\"enabled\">1</value></key></key><key name="
                                  "\"Web_Monitoring\"><key name=\"enabled_state\"><value name="
                                  "\"enabled\">1", 0},
        {"no file", "", -6},
    };
    for (const auto& c : cases) {
      ::unlink(kConfiguration);
      if (!c.text.empty()) testsupport::WriteFile(kConfiguration, c.text);
      typeProperty output;
      EXPECT_EQ(c.rc, CallBare(kFunction, output)) << c.name;
      const std::vector<int> browsers =
          c.rc == 0 ? std::vector<int>{1001, 2001, 48000} : std::vector<int>{};
      EXPECT_EQ(browsers, Ints(output)) << c.name;
    }

    // A pipe in the file's place answers at once, as a file that cannot be read.
    ::unlink(kConfiguration);
    ASSERT_EQ(0, ::mkfifo(kConfiguration, 0644));
    typeProperty output;
    EXPECT_EQ(-6, CallBare(kFunction, output));

    ::unlink(kConfiguration);
    testsupport::WriteFile(kConfiguration, Configuration("1", "1"));
    EXPECT_EQ(0, Invoke(kKasperskyProduct, kGetEnabledForApplications, output));
    EXPECT_EQ((std::vector<int>{1001, 2001, 48000}), Ints(output));
  });
}

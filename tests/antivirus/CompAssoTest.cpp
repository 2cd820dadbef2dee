// eTrust ITM 8: the emulated registry's real-time value and the installer's version folder.
#include <gtest/gtest.h>

#include <string>

#include "AntivirusFixture.h"
#include "CompAsso.h"
#include "Sandbox.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kITM8 = 2000;

const char kAdministration[] =
    "/Library/Application Support/CA/SharedComponents/installer/administration/admi/eTrustITM";
const char kDirection[] =
    "/Library/Application Support/CA/SharedComponents/Emulation/registry/"
    "hkey_local_machine/software/computerassociates/etrustitm/currentversion/realtime/dwdirection";

}  // namespace

TEST(AntivirusETrust, RealTimeStateFromByteEight) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_CompAsso_ITM8_IsRTPEnabled, output));
    const struct {
      std::string bytes;
      int expected;  // the result, and the state when it is 0
      int state;
    } cases[] = {{std::string("\0\0\0\0\0\0\0\0\1", 9), 0, 1},
                 {std::string("\1\1\1\1\1\1\1\1\0", 9), 0, 0},
                 {std::string("\0\0\0\0\0\0\0\0\0\7\7", 11), 0, 0},
                 {std::string("\1\1\1\1\1\1\1\1", 8), -1, 0},
                 {std::string(), -1, 0}};
    for (const auto& c : cases) {
      testsupport::WriteFile(kDirection, c.bytes);
      typeProperty result;
      EXPECT_EQ(c.expected, CallBare(AntivirusImpl_CompAsso_ITM8_IsRTPEnabled, result))
          << c.bytes.size();
      if (c.expected == 0)
        EXPECT_EQ(c.state, Int(result)) << c.bytes.size();
      else
        EXPECT_EQ(0, result.getType());
    }
  });
}

TEST(AntivirusETrust, ProductVersionFromTheAdministrationFolder) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntivirusImpl_CompAsso_ITM8_GetProductVersion, output));
    testsupport::MakeDirs(kAdministration);
    EXPECT_EQ(-1, CallBare(AntivirusImpl_CompAsso_ITM8_GetProductVersion, output));
    testsupport::MakeDirs(std::string(kAdministration) + "/8.1.655.0");
    EXPECT_EQ(0, CallBare(AntivirusImpl_CompAsso_ITM8_GetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"8.1.655.0"}, Texts(output));
  });
}

TEST(AntivirusETrust, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::MakeDirs(std::string(kAdministration) + "/8.1.655.0");
    testsupport::WriteFile(kDirection, std::string("\0\0\0\0\0\0\0\0\1", 9));
    typeProperty output;
    EXPECT_EQ(0, Invoke(kITM8, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"8.1.655.0"}, Texts(output));
    EXPECT_EQ(0, Invoke(kITM8, kIsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));
  });
}

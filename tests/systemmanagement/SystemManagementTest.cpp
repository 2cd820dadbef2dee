// The system-management functions: machine type, module version, operating-system facts, the
// hardware identity, their registration, and the identity asked for through the framework.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "HardwareIdentity.h"
#include "MachineFixture.h"
#include "Pelux.h"
#include "Property.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"
#include "SystemManagement.h"
#include "SystemManagementStaticMap.h"

namespace {

// A direct call with a fresh output; none of the functions reads its ids, version or input.
int Call(ImplementationFunction function, typeProperty& output) {
  typeProperty result;
  const int rc = function(0, 22, 0, nullptr, nullptr, &result);
  output = result;
  return rc;
}

std::wstring TextAt(const typeProperty& map, const wchar_t* key) {
  std::wstring text;
  return map.getMapVal(std::wstring(key), text) == 0 ? text : L"<missing>";
}

int IntAt(const typeProperty& map, const wchar_t* key) {
  int value = -999;
  return map.getMapVal(std::wstring(key), value) == 0 ? value : -999;
}

size_t MapSize(const typeProperty& map) {
  hash_map<std::wstring, typeProperty> entries;
  return map.getVal(entries) == 0 ? entries.size() : 0;
}

TEST(SystemManagement, MachineTypeFromTheModelText) {
  struct Case {
    const char* productName;  // null: no file
    int rc;
    int machineType;
  };
  const Case kCases[] = {
      {"MacBookPro8,2\n", 0, 1},  // "MacBook" is tested before "MacPro"
      {"MacBookAir4,1\n", 0, 1}, {"PowerBook6,8\n", 0, 1}, {"Macmini6,2\n", 0, 0},
      {"ADP3,2\n", 0, 0},         {"iMac12,1\n", 0, 0},     {"MacPro5,1\n", 0, 0},
      {"PowerMac7,3\n", 0, 0},    {"Xserve3,1\n", 0, 2},    {"Standard PC (Q35)", 0, 2},
      {"\n", -1, -999},           {nullptr, -1, -999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.productName != nullptr ? c.productName : "(no file)");
    testsupport::RunInSandbox([&] {
      smtest::ClearMachine();
      if (c.productName != nullptr) smtest::SetProductNameFile(c.productName);
      typeProperty output;
      EXPECT_EQ(c.rc, Call(ImplSystemManagement_Common_GetMachineType, output));
      EXPECT_EQ(c.machineType, IntAt(output, L"MachineType"));
    });
  }
}

TEST(SystemManagement, ModuleVersion) {
  typeProperty output;
  EXPECT_EQ(0, Call(ImplSystemManagement_Common_GetModuleVersion, output));
  std::wstring text;
  EXPECT_EQ(0, output.getVal(text));
  EXPECT_EQ(L"3.6.7336.2", text);
  EXPECT_EQ(0, ImplSystemManagement_Common_GetModuleVersion(0, 22, 0, nullptr, nullptr, nullptr));
}

TEST(SystemManagement, OperatingSystemFacts) {
  struct Case {
    const char* name;
    const char* uname;     // the fake uname's script; null: no uname
    const char* defaults;  // the fake defaults' script; null: no defaults
    const wchar_t* architecture;  // null: no entry
    int language;                 // -999: no entry
  };
  const Case kCases[] = {
      {"i386 and en_GB", "[ \"$1\" = -m ] && echo i386", "echo en_GB", L"32-Bit", 20},
      {"x86_64 and fr_FR", "echo x86_64", "echo fr_FR", L"64-Bit", 0},
      {"letters en anywhere", "echo x86_64", "echo nl_BE_Vlaanderen", L"64-Bit", 20},
      {"a tool that ran counts whatever its status", "echo x86_64; exit 3", "exit 1", L"64-Bit", 0},
      {"no uname, no defaults", nullptr, nullptr, nullptr, -999},
      {"uname ending with status 127 did not start", "exit 127", "echo en_US", nullptr, 20},
      {"uname printing nothing", "exit 0", "exit 127", nullptr, -999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::RunInSandbox([&] {
      testsupport::SetSystemVersion("10.6.8");
      unlink("/usr/bin/uname");
      unlink("/usr/bin/defaults");
      if (c.uname != nullptr) testsupport::FakeCommand("/usr/bin/uname", c.uname);
      if (c.defaults != nullptr) testsupport::FakeCommand("/usr/bin/defaults", c.defaults);
      typeProperty output;
      EXPECT_EQ(0, Call(ImplSystemManagement_Common_GetOperatingSystemInfo, output));
      EXPECT_EQ(L"Mac", TextAt(output, L"OS Family"));
      EXPECT_EQ(L"Apple Computer, Inc.", TextAt(output, L"OS Vendor"));
      EXPECT_EQ(L"Mac OSX", TextAt(output, L"OS Name"));
      EXPECT_EQ(L"10.6.8", TextAt(output, L"OS Version"));
      EXPECT_EQ(c.architecture != nullptr ? c.architecture : L"<missing>",
                TextAt(output, L"OS Architecture"));
      EXPECT_EQ(c.language, IntAt(output, L"OS Language"));
      EXPECT_EQ(4u + (c.architecture != nullptr) + (c.language != -999), MapSize(output));
    });
  }
}

TEST(SystemManagement, LanguageHelperAsksForTheGlobalLocale) {
  testsupport::RunInSandbox([] {
    testsupport::FakeCommand("/usr/bin/defaults",
                             "[ \"$*\" = \"read -g AppleLocale\" ] && echo en_GB || echo fr_FR");
    int language = -1;
    EXPECT_EQ(0, Helper_GetOperatingSystemLanguage(&language));
    EXPECT_EQ(20, language);
    unlink("/usr/bin/defaults");
    language = 7;
    EXPECT_EQ(-1, Helper_GetOperatingSystemLanguage(&language));
    EXPECT_EQ(7, language);
  });
}

TEST(SystemManagement, HardwareIdentity) {
  smtest::RunOnStandardMachine([] {
    typeProperty output;
    EXPECT_EQ(0, Call(ImplSystemManagement_Common_GetHardwareIdentity, output));
    const std::string id = getsid();
    EXPECT_EQ(std::wstring(id.begin(), id.end()), TextAt(output, L"Hardware ID"));
    EXPECT_EQ(1u, MapSize(output));
  });
}

TEST(SystemManagement, RegistrationTwiceKeepsTheFourRows) {
  const struct {
    const wchar_t* name;
    ImplementationFunction function;
  } kRows[] = {
      {L"ImplSystemManagement_Common_GetHardwareIdentity",
       &ImplSystemManagement_Common_GetHardwareIdentity},
      {L"ImplSystemManagement_Common_GetMachineType", &ImplSystemManagement_Common_GetMachineType},
      {L"ImplSystemManagement_Common_GetModuleVersion",
       &ImplSystemManagement_Common_GetModuleVersion},
      {L"ImplSystemManagement_Common_GetOperatingSystemInfo",
       &ImplSystemManagement_Common_GetOperatingSystemInfo},
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(0, Pelux_InitStaticSystemManagement());
    for (const auto& row : kRows) {
      void* address = nullptr;
      EXPECT_EQ(0, Pelux::rtLdrItemAddressStatic(L"ImplSystemManagement", row.name, address));
      EXPECT_EQ(reinterpret_cast<void*>(row.function), address);
    }
  }
  void* address = nullptr;
  EXPECT_NE(0, Pelux::rtLdrItemAddressStatic(L"ImplSystemManagement",
                                             L"Helper_GetOperatingSystemLanguage", address));
}

TEST(SystemManagement, IdentityThroughTheFramework) {
  smtest::RunOnStandardMachine([] {
    const std::string folder = SYSTEM_MANAGEMENT_TABLES_DIR;
    typeProperty settings;
    settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(folder.begin(), folder.end()));
    ASSERT_EQ(0, Pelux_Config(&settings));
    ASSERT_EQ(0, Pelux_Init());
    ASSERT_EQ(0, Pelux_InitStaticSystemManagement());
    typeProperty output;
    EXPECT_EQ(0, Pelux_InvokeMethod(0, 22, 2, L"0", nullptr, &output, nullptr));
    const std::string id = getsid();
    EXPECT_EQ(std::wstring(id.begin(), id.end()), TextAt(output, L"Hardware ID"));
    // The module version through its own row.
    typeProperty version;
    EXPECT_EQ(0, Pelux_InvokeMethod(0, 22, 4, L"", nullptr, &version, nullptr));
    std::wstring text;
    EXPECT_EQ(0, version.getVal(text));
    EXPECT_EQ(L"3.6.7336.2", text);
    Pelux_Deinit();
  });
}

}  // namespace

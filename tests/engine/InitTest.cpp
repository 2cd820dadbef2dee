// Start-up, shut-down and configuration.
#include <gtest/gtest.h>

#include <string>

#include "CallbackController.h"
#include "EngineTestSupport.h"
#include "Sandbox.h"
#include "WhiteBoard.h"

using namespace enginetest;
using testsupport::RunInSandbox;

namespace {

std::wstring StoredFolder() {
  return WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder");
}

int Probe() { return Pelux_InvokeMethod(2, 1, 7, L"1", nullptr, nullptr, nullptr); }

TEST(Init, NestedInitialisationCountsDown) {
  RunInSandbox([] {
    EXPECT_EQ(0, Pelux_Deinit());  // without Pelux_Init: nothing happens
    StartFramework();
    EXPECT_EQ(0, Pelux_Init());
    EXPECT_EQ(0, Pelux_Deinit());
    EXPECT_EQ(0, Probe());  // still initialised
    EXPECT_EQ(0, Pelux_Deinit());
    EXPECT_EQ(-14, Probe());  // tables gone
    EXPECT_EQ(L"", StoredFolder());  // settings gone with the property store
    EXPECT_EQ(0, Pelux_Deinit());
  });
}

TEST(Init, FailedStartUpUndoesItselfAndCanBeRepeated) {
  RunInSandbox([] {
    testsupport::MakeDirs("/Applications");
    typeProperty good = FolderSettings(ENGINE_TABLES_DIR);
    typeProperty garbage = FolderSettings("/tmp/garbage");
    typeProperty unusable = FolderSettings(ENGINE_BROKEN_TABLES_DIR);
    testsupport::WriteFile("/tmp/garbage/tables.dat", "this is not an archive");

    // An archive that cannot be read, then tables that load but lack a table.
    EXPECT_EQ(0, Pelux_Config(&garbage));
    EXPECT_EQ(-1, Pelux_Init());
    EXPECT_EQ(0, Pelux_Config(&unusable));
    EXPECT_EQ(-1, Pelux_Init());
    EXPECT_EQ(0, Pelux_Config(&good));
    EXPECT_EQ(0, Pelux_Init());
    RegisterTestImplementations();
    EXPECT_EQ(0, Probe());
    EXPECT_EQ(0, Pelux_Deinit());
  });
}

TEST(Init, ConfigStoresTheSettings) {
  RunInSandbox([] {
    struct Case {
      const char* given;
      const wchar_t* stored;
    };
    const Case folders[] = {
        {"/x", L"/x/"}, {"/x/", L"/x/"}, {"C:\\data\\", L"C:\\data\\"}, {"", L""}};
    for (const Case& c : folders) {
      typeProperty settings = FolderSettings(c.given);
      EXPECT_EQ(0, Pelux_Config(&settings));
      EXPECT_EQ(c.stored, StoredFolder()) << c.given;
    }

    typeProperty settings;
    settings.addMapVal(std::wstring(L"Use Q5 Bridges"), 7);
    settings.addMapVal(std::wstring(L"Callback teardown"), 1);
    EXPECT_EQ(0, Pelux_Config(&settings));
    EXPECT_EQ(L"7", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Use Q5 Bridges"));
    EXPECT_EQ(1, Pelux::CCallbackController::getInstance()->getTearDownOption());
    EXPECT_EQ(L"", StoredFolder());  // a key not given changes nothing

    // A value of the wrong kind changes nothing; a teardown option other than 0 or 1 is
    // recorded as -3 and the call still succeeds.
    typeProperty wrong;
    wrong.addMapVal(std::wstring(L"Use Q5 Bridges"), std::wstring(L"9"));
    wrong.addMapVal(std::wstring(L"Callback teardown"), 2);
    EXPECT_EQ(0, Pelux_Config(&wrong));
    EXPECT_EQ(L"7", WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Use Q5 Bridges"));
    EXPECT_EQ(1, Pelux::CCallbackController::getInstance()->getTearDownOption());
    int code = 0;
    std::wstring text;
    Pelux_GetLastErrorInfo(code, text);
    EXPECT_EQ(-3, code);

    typeProperty notAMap(3);
    EXPECT_EQ(0, Pelux_Config(&notAMap));
    EXPECT_EQ(-3, Pelux_Config(nullptr));
  });
}

}  // namespace

// Avast: the Mac product's version and virus database header, and the 7.x product's file shield
// and definitions INI files; directly and through the dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AntivirusFixture.h"
#include "Avast.h"
#include "FileUtils.h"
#include "Sandbox.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kAvastForMac = 14000;
const int kAvastFree7 = 14001;

const char kApp[] = "/Applications/Avast.app";
const char kFileShield[] = "/Library/Application Support/Avast/config/com.avast.fileshield.conf";
const char kDefinitionsIndex[] = "/Library/Application Support/Avast/files/defs/aswdefs.ini";
const char kDefinitions[] = "/Library/Application Support/Avast/files/defs/";

void InstallAvast(const std::string& bundleVersion) {
  MakeApplication(kApp, "com.avast.MacAvast", {{"CFBundleVersion", bundleVersion}});
}

// The folder the product keeps its virus database in, for the user the library takes as the
// current one.
std::string ProductFolder() {
  std::wstring home;
  EXPECT_EQ(0, CFileUtils::GetCurrentUserHomeDirectory(home));
  return CStringUtils::WStringToString(home) + "/Library/Application Support/com.avast.MacAvast";
}

// A virus database whose header holds `date` (its bytes as given) at offset 241.
void WriteDatabase(const std::string& path, const std::string& date) {
  testsupport::WriteFile(path, std::string(241, 'x') + date);
}

int Call(ImplementationFunction function, typeProperty& output, int productId = 0,
         int methodId = 0) {
  return CallDirect(function, productId, methodId, nullptr, output);
}

}  // namespace

TEST(AntivirusAvast, ProductVersionKeepsDigitsAndDots) {
  RunInSandbox([] {
    typeProperty output;
    EXPECT_EQ(-1, Call(AntivirusImpl_Avast_GetProductVersion, output));
    const struct {
      const char* bundle;
      const wchar_t* version;
    } cases[] = {{"10.5b2", L"10.5.2"}, {"2.8", L"2.8"}, {"3.0 (42)", L"3.0..42."}};
    for (const auto& c : cases) {
      InstallAvast(c.bundle);
      EXPECT_EQ(0, Call(AntivirusImpl_Avast_GetProductVersion, output)) << c.bundle;
      EXPECT_EQ(std::vector<std::wstring>{c.version}, Texts(output)) << c.bundle;
    }
  });
}

TEST(AntivirusAvast, DatabaseHeaderDateByProductGeneration) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    // No application: the version call's code.
    EXPECT_EQ(-1, Call(AntivirusImpl_Avast_GetDataFileVersion, output));

    // Version 2.x reads the database inside the product folder, 3 and later inside "/Data".
    const std::string direct = ProductFolder() + "/400.vps";
    const std::string inData = ProductFolder() + "/Data/400.vps";
    WriteDatabase(direct, std::string("15.03.2012\0", 11));
    WriteDatabase(inData, std::string("01-12-2013\0", 11));
    const struct {
      const char* bundle;
      const wchar_t* version;
      const wchar_t* time;
    } cases[] = {{"2.8", L"120315-0", L"2012/03/15 00:00:00"},
                 {"3.0", L"131201-0", L"2013/12/01 00:00:00"},
                 {"10.5b2", L"131201-0", L"2013/12/01 00:00:00"}};
    for (const auto& c : cases) {
      InstallAvast(c.bundle);
      EXPECT_EQ(0, Call(AntivirusImpl_Avast_GetDataFileVersion, output)) << c.bundle;
      EXPECT_EQ(c.version, Text(output)) << c.bundle;
      EXPECT_EQ(0, Call(AntivirusImpl_Avast_GetDataFileTime, output)) << c.bundle;
      EXPECT_EQ(c.time, TimeText(output)) << c.bundle;
    }

    // A missing database is -4; a short or malformed header -1.
    ASSERT_EQ(0, ::unlink(inData.c_str()));
    EXPECT_EQ(-4, Call(AntivirusImpl_Avast_GetDataFileVersion, output));
    EXPECT_EQ(-4, Call(AntivirusImpl_Avast_GetDataFileTime, output));
    const std::string headers[] = {std::string("15.03.2012"),          // 251 bytes
                                   std::string("15.03.2012x", 11),     // byte 10 not 0
                                   std::string("15.03\0.201\0", 11),   // 0 inside the date
                                   std::string()};
    for (const std::string& header : headers) {
      WriteDatabase(inData, header);
      typeProperty result;
      EXPECT_EQ(-1, Call(AntivirusImpl_Avast_GetDataFileVersion, result)) << header.size();
      EXPECT_EQ(-1, Call(AntivirusImpl_Avast_GetDataFileTime, result)) << header.size();
      EXPECT_EQ(0, result.getType());
    }
  });
}

TEST(AntivirusAvast, FileShieldState) {
  RunInSandbox([] {
    typeProperty output;
    // Without a configuration the shield counts as on.
    EXPECT_EQ(0, Call(AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled, output));
    EXPECT_EQ(1, Int(output));
    const struct {
      const char* text;
      int rc;
      int state;
    } cases[] = {{"ENABLED=1\n", 0, 1},
                 {"# shield\nSCAN=1\nENABLED=0\n", 0, 0},
                 {"ENABLED = 1\n", 0, 0},  // compared untrimmed
                 {"ENABLED=1\r\n", 0, 0},
                 {"ENABLED=1", 0, 1},
                 {"ENABLED=\nOTHER=1\n", -1, 0},
                 {"SHIELD=1\n", -1, 0}};
    for (const auto& c : cases) {
      testsupport::WriteFile(kFileShield, c.text);
      typeProperty result;
      EXPECT_EQ(c.rc, Call(AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled, result)) << c.text;
      if (c.rc == 0)
        EXPECT_EQ(c.state, Int(result)) << c.text;
      else
        EXPECT_EQ(0, result.getType()) << c.text;
    }
  });
}

TEST(AntivirusAvast, DefinitionsFromTheIniFiles) {
  RunInSandbox([] {
    testsupport::PinTimeZone("UTC");
    typeProperty output;
    const ImplementationFunction all[] = {
        AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion,
        AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir,
        AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature,
        AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime};
    for (ImplementationFunction function : all) EXPECT_EQ(-1, Call(function, output));

    testsupport::WriteFile(kDefinitionsIndex, "[Definitions]\nLatest=12031500\nPrevious=1203\n");
    EXPECT_EQ(0, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion, output));
    EXPECT_EQ(L"12031500", Text(output));
    // The folder named by "Latest=" does not exist yet.
    EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature, output));
    EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime, output));

    const std::string folder = std::string(kDefinitions) + "12031500/";
    testsupport::MakeDirs(folder);
    EXPECT_EQ(0, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir, output));
    EXPECT_EQ(std::wstring(folder.begin(), folder.end()), Text(output));
    // The folder holds no def.ini yet.
    EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature, output));

    testsupport::WriteFile(folder + "def.ini",
                           "[Info]\r\nDetections=123456\r\nCompileDate=1300000000\r\n");
    EXPECT_EQ(0, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature, output));
    EXPECT_EQ(L"123456", Text(output));
    EXPECT_EQ(0, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime, output));
    EXPECT_EQ(L"2011/03/13 07:06:40", TimeText(output));

    // A compile date in or before 1990, or none, fails; so do empty values.
    const char* const infos[] = {"[Info]\r\nDetections=\r\nCompileDate=0\r\n",
                                 "[Info]\r\nDetections=\r\nCompileDate=631152000\r\n",
                                 "[Other]\r\nDetections=1\r\nCompileDate=1300000000\r\n[Info]\r\n"};
    for (const char* info : infos) {
      testsupport::WriteFile(folder + "def.ini", info);
      typeProperty result;
      EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature, result))
          << info;
      EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime, result)) << info;
      EXPECT_EQ(0, result.getType());
    }

    // A "Latest=" value that is no plain folder name is never joined into the path.
    testsupport::MakeDirs(std::string(kDefinitions) + "sub/12031500");
    const char* const indexes[] = {"[Definitions]\nLatest=..\n",
                                   "[Definitions]\nLatest=sub/12031500\n",
                                   "[Definitions]\nLatest=\n", "Latest=12031500\n"};
    for (const char* index : indexes) {
      testsupport::WriteFile(kDefinitionsIndex, index);
      EXPECT_EQ(-1, Call(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir, output)) << index;
    }
  });
}

TEST(AntivirusAvast, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    testsupport::PinTimeZone("UTC");
    InstallAvast("10.5b2");
    WriteDatabase(ProductFolder() + "/Data/400.vps", std::string("15.03.2012\0", 11));
    testsupport::WriteFile(kFileShield, "ENABLED=0\n");
    testsupport::WriteFile(kDefinitionsIndex, "[Definitions]\nLatest=12031500\n");
    testsupport::WriteFile(std::string(kDefinitions) + "12031500/def.ini",
                           "[Info]\r\nDetections=42\r\nCompileDate=1300000000\r\n");

    typeProperty output;
    EXPECT_EQ(0, Invoke(kAvastForMac, kGetProductVersion, output));
    EXPECT_EQ(std::vector<std::wstring>{L"10.5.2"}, Texts(output));
    EXPECT_EQ(0, Invoke(kAvastForMac, kGetDataFileVersion, output));
    EXPECT_EQ(L"120315-0", Text(output));
    EXPECT_EQ(0, Invoke(kAvastForMac, kGetDataFileTime, output));
    EXPECT_EQ(L"2012/03/15 00:00:00", TimeText(output));

    EXPECT_EQ(0, Invoke(kAvastFree7, kIsRTPEnabled, output));
    EXPECT_EQ(0, Int(output));
    EXPECT_EQ(0, Invoke(kAvastFree7, kGetDataFileVersion, output));
    EXPECT_EQ(L"12031500", Text(output));
    EXPECT_EQ(0, Invoke(kAvastFree7, kGetDataFileDir, output));
    EXPECT_EQ(L"/Library/Application Support/Avast/files/defs/12031500/", Text(output));
    EXPECT_EQ(0, Invoke(kAvastFree7, kGetDataFileSignature, output));
    EXPECT_EQ(L"42", Text(output));
    EXPECT_EQ(0, Invoke(kAvastFree7, kGetDataFileTime, output));
    EXPECT_EQ(L"2011/03/13 07:06:40", TimeText(output));
  });
}

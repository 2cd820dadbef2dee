// SecureMac: the two copies of the spyware definitions and the engine version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "AntivirusFixture.h"
#include "AppleUtils.h"
#include "Sandbox.h"
#include "SecureMac.h"
#include "TestHelpers.h"

using namespace avtest;
using testsupport::RunInSandbox;

namespace {

const int kSecureMac = 3000;

const char kApp[] = "/Applications/MacScan.app";
const char kAppCopy[] = "/Applications/MacScan.app/Contents/Resources/SpywareDefinitions.plist";
const char kSharedCopy[] = "/Users/Shared/MacScan/SpywareDefinitions.plist";

void InstallApplication() {
  MakeApplication(kApp, "com.securemac.MacScan", {{"CFBundleShortVersionString", "3.1.4"}});
}

void WriteDefinitions(const std::string& path, const std::string& version) {
  WritePlist(path, "<array><string>" + version + "</string><string>later entries</string></array>");
}

// Writes `older` and then, in a later second, `newer`; the older file's times are also set back,
// so it is older whichever file time stands for its creation.
void WriteInOrder(const std::string& older, const std::string& olderVersion,
                  const std::string& newer, const std::string& newerVersion) {
  WriteDefinitions(older, olderVersion);
  SetModificationTime(older, 1100000000);
  ::usleep(1100000);
  WriteDefinitions(newer, newerVersion);
}

std::wstring CreationText(const std::string& path) {
  typeTime date;
  EXPECT_EQ(0, CAppleUtils::CF_GetFileCreationDate(path, date));
  return date.toString();
}

}  // namespace

TEST(AntivirusSecureMac, SharedCopyCreatedLaterWins) {
  RunInSandbox([] {
    InstallApplication();
    WriteInOrder(kAppCopy, "2010.1", kSharedCopy, "2012.5");
    typeProperty output;
    EXPECT_EQ(0, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output));
    EXPECT_EQ(L"2012.5", Text(output));
    EXPECT_EQ(0, CallBare(AntiSpywareImpl_SecureMac_GetDataFileTime, output));
    EXPECT_EQ(CreationText(kSharedCopy), TimeText(output));
  });
}

TEST(AntivirusSecureMac, ApplicationCopyWhenItIsNewerOrAlone) {
  RunInSandbox([] {
    InstallApplication();
    WriteInOrder(kSharedCopy, "2012.5", kAppCopy, "2013.2");
    typeProperty output;
    EXPECT_EQ(0, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output));
    EXPECT_EQ(L"2013.2", Text(output));
    EXPECT_EQ(0, CallBare(AntiSpywareImpl_SecureMac_GetDataFileTime, output));
    EXPECT_EQ(CreationText(kAppCopy), TimeText(output));

    ASSERT_EQ(0, ::unlink(kSharedCopy));
    EXPECT_EQ(0, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output));
    EXPECT_EQ(L"2013.2", Text(output));
  });
}

TEST(AntivirusSecureMac, SharedCopyAloneNeedsTheApplication) {
  RunInSandbox([] {
    WriteDefinitions(kSharedCopy, "2012.5");
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output));
    EXPECT_EQ(-1, CallBare(AntiSpywareImpl_SecureMac_GetDataFileTime, output));
    EXPECT_EQ(0, output.getType());

    InstallApplication();  // without definitions of its own
    EXPECT_EQ(0, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output));
    EXPECT_EQ(L"2012.5", Text(output));
  });
}

TEST(AntivirusSecureMac, DefinitionsThatHoldNoVersion) {
  RunInSandbox([] {
    InstallApplication();
    typeProperty output;
    EXPECT_EQ(-1, CallBare(AntiSpywareImpl_SecureMac_GetDataFileTime, output));  // no copy at all
    const char* const roots[] = {"<dict><key>Version</key><string>1</string></dict>", "<array/>",
                                 "<array><integer>7</integer></array>"};
    for (const char* root : roots) {
      WritePlist(kAppCopy, root);
      EXPECT_EQ(-1, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output)) << root;
    }
    testsupport::WriteFile(kAppCopy, "not a property list");
    EXPECT_EQ(-1, CallBare(AntiSpywareImpl_SecureMac_GetDataFileVersion, output));
  });
}

TEST(AntivirusSecureMac, MainMethodsThroughTheDispatcher) {
  RunWithAntivirusFramework([] {
    typeProperty output;
    EXPECT_EQ(-1, Invoke(kSecureMac, kGetEngineVersion, output));
    InstallApplication();
    WriteDefinitions(kAppCopy, "2013.2");
    EXPECT_EQ(0, Invoke(kSecureMac, kGetEngineVersion, output));
    EXPECT_EQ(L"3.1.4", Text(output));  // a single text, not a list
    EXPECT_EQ(0, Invoke(kSecureMac, kGetDataFileVersion, output));
    EXPECT_EQ(L"2013.2", Text(output));
    EXPECT_EQ(0, Invoke(kSecureMac, kGetDataFileTime, output));
    EXPECT_EQ(CreationText(kAppCopy), TimeText(output));
  });
}

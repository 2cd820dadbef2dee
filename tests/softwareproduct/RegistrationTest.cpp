// Registration of the software-product functions in the runtime registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime.h"
#include "SoftwareProductStaticMap.h"

namespace {

// Every software-product implementation a table row can reach, in registration order.
const char* const kAllNames[] = {
    "ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion",
    "ImplSoftwareProduct_GoogleChrome_CloseApplication",
    "ImplSoftwareProduct_TrendMicro_IsUpdateInProgress",
    "ImplSoftwareProduct_TrendMicro_Update",
    "ImplSoftwareProduct_VmWare_ActivateProductGui",
    "ImplSoftwareProduct_VmWare_Close",
    "ImplSoftwareProduct_VmWare_GetProductMainExe",
    "ImplSoftwareProduct_VmWare_IsRunning",
    "ImplSoftwareProduct_VmWare_mdfind_GetInstallDir",
    "SoftwareProductImpl_Symantec_Norton9_GetProductVersion",
    "SoftwareProduct_Common_ActivateGUI",
    "SoftwareProduct_Common_ActivateGUIwithAppID",
    "SoftwareProduct_Common_CloseApplication",
    "SoftwareProduct_Common_CloseBrowser",
    "SoftwareProduct_Common_IsProcessRunning",
    "SoftwareProduct_Common_IsRunning",
    "SoftwareProduct_Common_mdfind_GetInstallDir",
    "SoftwareProduct_Common_mdfind_GetProductMainExe",
    "SoftwareProduct_Common_mdfind_GetProductVersion",
    "SoftwareProduct_GetModuleVersion",
    "SoftwareProduct_IsRunning_Wrapper_InstantMessengerIsRunning",
    "SoftwareProduct_IsRunning_Wrapper_P2PIsRunning",
    "SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion",
    "SoftwareProduct_McAfee_InternetSecurity_GetProductVersion",
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

void* Lookup(const std::wstring& name) {
  void* address = nullptr;
  if (Pelux::rtLdrItemAddressStatic(L"ImplSoftwareProduct", name, address) < 0) return nullptr;
  return address;
}

}  // namespace

TEST(SoftwareProductRegistration, TheTwentyFourRowsInByteOrder) {
  ASSERT_EQ(24u, sizeof(kAllNames) / sizeof(kAllNames[0]));
  size_t count = 0;
  const Pelux::SoftwareProductRegistration* rows = Pelux::SoftwareProductRegistrationTable(count);
  std::vector<std::wstring> names;
  for (size_t i = 0; i < count; ++i) names.push_back(rows[i].name);
  std::vector<std::wstring> expected;
  for (const char* name : kAllNames) expected.push_back(Wide(name));
  EXPECT_EQ(expected, names);
  for (size_t i = 1; i < expected.size(); ++i)
    EXPECT_LT(std::strcmp(kAllNames[i - 1], kAllNames[i]), 0) << kAllNames[i];

  ASSERT_EQ(0, Pelux_InitStaticSoftwareProduct());
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), Lookup(rows[i].name))
        << std::wstring(rows[i].name);
  // Exported, but reached by no table row.
  for (const wchar_t* helper :
       {L"SoftwareProduct_Helper_FindAllAppWithBundleIDAndKey",
        L"SoftwareProductImpl_Common_GetProductVersion",
        L"SoftwareProduct_IsRunning_Wrapper_DesktopSharingIsRunning",
        L"Helper_ImplSoftwareProduct_VmWare_FindAllAppWithBundleIDAndKey",
        L"Helper_ImplSoftwareProduct_VmWare_GetInstallDir",
        L"ImplSoftwareProduct_GoogleChrome_GetBrowserProfile"})
    EXPECT_EQ(nullptr, Lookup(helper)) << std::wstring(helper);
}

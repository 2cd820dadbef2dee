// Registration of the antivirus functions in the runtime registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime.h"
#include "StaticMap.h"

namespace {

// Every antivirus implementation the dispatcher can reach, in registration order. Families that
// are not built yet keep their place in the table without being registered.
const char* const kAllNames[] = {
    "AntiSpywareImpl_SecureMac_GetDataFileTime",
    "AntiSpywareImpl_SecureMac_GetDataFileVersion",
    "AntiSpywareImpl_SecureMac_GetEngineVersion",
    "AntivirusImpl_Avast_GetDataFileTime",
    "AntivirusImpl_Avast_GetDataFileVersion",
    "AntivirusImpl_Avast_GetProductVersion",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileVersion",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile",
    "AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion",
    "AntivirusImpl_ClamWin_0_GetProductVersion",
    "AntivirusImpl_ClamWin_1_GetProductVersion",
    "AntivirusImpl_ClamWin_GetDataFileSignatures",
    "AntivirusImpl_ClamWin_GetDataFileTime",
    "AntivirusImpl_ClamWin_GetDataFileVersion",
    "AntivirusImpl_ClamWin_GetEngineVersion",
    "AntivirusImpl_ClamWin_Scan",
    "AntivirusImpl_ClamWin_VirusDefUpdate",
    "AntivirusImpl_Common_GetDataFileDir",
    "AntivirusImpl_Common_GetDataFileTime",
    "AntivirusImpl_Common_GetModuleVersion",
    "AntivirusImpl_Common_GetProductVersion",
    "AntivirusImpl_Common_GetProductVersionAppendSymbols",
    "AntivirusImpl_Common_GetProductVersionAppendSymbols_WithMultiPRODUCTBUNDLEID",
    "AntivirusImpl_Common_GetThreatLogFromSQLite",
    "AntivirusImpl_Common_GetValueFromPList",
    "AntivirusImpl_Common_GetValueFromSQLite",
    "AntivirusImpl_Common_IsRTPEnabled",
    "AntivirusImpl_CompAsso_ITM8_GetProductVersion",
    "AntivirusImpl_CompAsso_ITM8_IsRTPEnabled",
    "AntivirusImpl_Eset_Cyber_Security_GetProductVerion",
    "AntivirusImpl_Eset_NOD32_CheckRTP",
    "AntivirusImpl_Eset_NOD32_GetDataFileDir",
    "AntivirusImpl_Eset_NOD32_GetDataFileTime",
    "AntivirusImpl_Eset_NOD32_GetDataFileVersion",
    "AntivirusImpl_Eset_NOD32_GetUpdateURLs",
    "AntivirusImpl_Eset_NOD32_Scan",
    "AntivirusImpl_Intego_VirusBarrierX6_CheckRTP",
    "AntivirusImpl_Intego_VirusBarrierX6_Scan",
    "AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP",
    "AntivirusImpl_Intego_VirusBuster10_GetDataFileTime",
    "AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion",
    "AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime",
    "AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion",
    "AntivirusImpl_Kaspersky_CheckRTP",
    "AntivirusImpl_Kaspersky_FileScan",
    "AntivirusImpl_Kaspersky_FullSystemScan",
    "AntivirusImpl_Kaspersky_GetDataFileSignature",
    "AntivirusImpl_Kaspersky_GetDataFileTime",
    "AntivirusImpl_Kaspersky_GetDataFileVersion",
    "AntivirusImpl_Kaspersky_GetLastFullSystemScanTime",
    "AntivirusImpl_Kaspersky_IsFullSystemInProgress",
    "AntivirusImpl_Kaspersky_IsUpdateInProgress",
    "AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP",
    "AntivirusImpl_Kaspersky_KasperskySecurity_13_X_GetDataFileTime",
    "AntivirusImpl_Kaspersky_SetRTP",
    "AntivirusImpl_Kaspersky_Update",
    "AntivirusImpl_MacKeeper_CheckRTP",
    "AntivirusImpl_MacKeeper_GetDataFileTime",
    "AntivirusImpl_MacKeeper_GetDataFileVersion",
    "AntivirusImpl_MacKeeper_GetExpirationDate",
    "AntivirusImpl_MacKeeper_GetLastSystemScanTime",
    "AntivirusImpl_MacKeeper_GetThreatLogEx",
    "AntivirusImpl_MacKeeper_IsRunning",
    "AntivirusImpl_MacKeeper_SetRTP",
    "AntivirusImpl_McAfee_CheckRTPFromPreferencePlist",
    "AntivirusImpl_McAfee_GetTimeFromPreferencePlist",
    "AntivirusImpl_McAfee_GetValueFromPreferencePlist",
    "AntivirusImpl_McAfee_Virex72_GetDataFileVersion",
    "AntivirusImpl_McAfee_Virex72_GetEngineVersion",
    "AntivirusImpl_McAfee_Virex72_GetProductVersion",
    "AntivirusImpl_McAfee_Virex75_GetDataFileTime",
    "AntivirusImpl_McAfee_Virex75_GetDataFileVersion",
    "AntivirusImpl_McAfee_Virex75_GetEngineVersion",
    "AntivirusImpl_McAfee_Virex75_GetProductVersion",
    "AntivirusImpl_McAfee_Virex75_ScanFile",
    "AntivirusImpl_McAfee_Virex85_GetProductVersion",
    "AntivirusImpl_Microsoft_SCEP_GetDataFileTime",
    "AntivirusImpl_Microsoft_SCEP_GetDataFileVersion",
    "AntivirusImpl_Microsoft_SCEP_GetEngineVersion",
    "AntivirusImpl_Microsoft_SCEP_IsRTPEnabled",
    "AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileTime",
    "AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileVersion",
    "AntivirusImpl_PCTools_iAntiVirus_1_GetProductVersion",
    "AntivirusImpl_PCTools_iAntiVirus_CheckRTP",
    "AntivirusImpl_Panda_PandaAntivirus_1_X_CheckRTP",
    "AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileDir",
    "AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileTime",
    "AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileVersion",
    "AntivirusImpl_Panda_PandaAntivirus_1_X_IsUpdateInProgress",
    "AntivirusImpl_Panda_PandaAntivirus_1_X_Scan",
    "AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir",
    "AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileSignatures",
    "AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime",
    "AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileVersion",
    "AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion",
    "AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled",
    "AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled",
    "AntivirusImpl_Sophos4_FileScan",
    "AntivirusImpl_Sophos4_GetDataFileTime",
    "AntivirusImpl_Sophos4_GetDataFileVersion",
    "AntivirusImpl_Sophos4_GetEngineVersion",
    "AntivirusImpl_Sophos7_CheckRTP",
    "AntivirusImpl_Sophos7_GetDataFileSignature",
    "AntivirusImpl_Sophos7_GetDataFileTime",
    "AntivirusImpl_Sophos7_GetUpdateURL",
    "AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime",
    "AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion",
    "AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion",
    "AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx",
    "AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime",
    "AntivirusImpl_Symantec_EndpointProtection_Scan_12_X",
    "AntivirusImpl_Symantec_Norton10_GetDataFileTime",
    "AntivirusImpl_Symantec_Norton11_GetProductVersion",
    "AntivirusImpl_Symantec_Norton8_GetProductVersion",
    "AntivirusImpl_Symantec_Norton8_ScanFile",
    "AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir",
    "AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature",
    "AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime",
    "AntivirusImpl_Symantec_iAntivirus_1_X_GetDataFileTime",
    "AntivirusImpl_TrendMicro1_GetEngineVersion",
    "AntivirusImpl_TrendMicro1_GetXMLBoolean",
    "AntivirusImpl_TrendMicro1_GetXMLTime",
    "AntivirusImpl_TrendMicro3Beta_GetDataFileTime",
    "AntivirusImpl_TrendMicro3Beta_GetDataFileVersion",
    "AntivirusImpl_TrendMicro3Beta_GetEngineVersion",
    "AntivirusImpl_TrendMicro3Beta_GetProductVersion",
    "AntivirusImpl_TrendMicro3Beta_IsRTPEnabled",
    "AntivirusImpl_TrendMicro_GetEngineVersion",
    "AntivirusImpl_TrendMicro_QueryVersion",
    "AntivirusImpl_TrendMicro_Scan",
    "AntivirusImpl_TrendMicro_SetRTP",
    "AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion",
    "AntivirusImpl_TrendMicro_VirusBuster_2_X_GetProductVersion",
    "AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir",
    "AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature",
    "AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime",
    "AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion",
    "AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled",
    "ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir",
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

std::vector<std::wstring> TableNames() {
  size_t count = 0;
  const Pelux::AntivirusRegistration* rows = Pelux::AntivirusRegistrationTable(count);
  std::vector<std::wstring> names;
  for (size_t i = 0; i < count; ++i) names.push_back(rows[i].name);
  return names;
}

void* Lookup(const std::wstring& name) {
  void* address = nullptr;
  if (Pelux::rtLdrItemAddressStatic(L"ImplAntivirus", name, address) < 0) return nullptr;
  return address;
}

}  // namespace

TEST(AntivirusRegistration, TableHoldsEveryNameOnceInByteOrder) {
  ASSERT_EQ(144u, sizeof(kAllNames) / sizeof(kAllNames[0]));
  std::vector<std::wstring> expected;
  for (const char* name : kAllNames) expected.push_back(Wide(name));
  EXPECT_EQ(expected, TableNames());
  for (size_t i = 1; i < expected.size(); ++i)
    EXPECT_LT(std::strcmp(kAllNames[i - 1], kAllNames[i]), 0) << kAllNames[i];
}

// Only rows whose function exists are registered, each under its own name and address; calling
// the registration again changes nothing.
TEST(AntivirusRegistration, RegistersEveryRow) {
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(0, Pelux_InitStaticAntivirus());
    size_t count = 0;
    const Pelux::AntivirusRegistration* rows = Pelux::AntivirusRegistrationTable(count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_NE(nullptr, reinterpret_cast<void*>(rows[i].function)) << std::wstring(rows[i].name);
      EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), Lookup(rows[i].name))
          << std::wstring(rows[i].name);
    }
  }
  EXPECT_EQ(nullptr, Lookup(L"AntivirusImpl_Common_GetProductVersionForPrefPane"));
  EXPECT_EQ(nullptr, Lookup(L"AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime"));
}

TEST(AntivirusRegistration, ModuleVersionThroughTheRegistry) {
  ASSERT_EQ(0, Pelux_InitStaticAntivirus());
  void* address = Lookup(L"AntivirusImpl_Common_GetModuleVersion");
  ASSERT_NE(nullptr, address);
  ImplementationFunction function = reinterpret_cast<ImplementationFunction>(address);
  typeProperty output;
  EXPECT_EQ(0, function(0, 0, 0, nullptr, nullptr, &output));
  std::wstring text;
  output.getVal(text);
  EXPECT_EQ(L"3.6.7336.2", text);
  EXPECT_EQ(0, function(0, 0, 0, nullptr, nullptr, nullptr));
}

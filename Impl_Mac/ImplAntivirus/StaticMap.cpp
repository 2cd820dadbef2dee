// Registration of the antivirus implementation functions under the module "ImplAntivirus".
#include "StaticMap.h"

#include "Runtime.h"

#include "Avast.h"
#include "Avira.h"
#include "ClamXav.h"
#include "Common.h"
#include "CompAsso.h"
#include "Eset.h"
#include "Intego.h"
#include "Kaspersky.h"
#include "MacKeeper.h"
#include "McAfee.h"
#include "Microsoft.h"
#include "PCTools.h"
#include "Panda.h"
#include "SecureMac.h"
#include "Softwin.h"
#include "Sophos.h"
#include "SunbeltSoftware.h"
#include "Symantec.h"
#include "TrendMicro.h"

namespace {

const wchar_t kModuleName[] = L"ImplAntivirus";

#define PELUX_AV_WIDE_(text) L##text
#define PELUX_AV_WIDE(text) PELUX_AV_WIDE_(text)
// A row whose function is built: its name is exactly the function's symbol.
#define PELUX_AV_ROW(function) {PELUX_AV_WIDE(#function), &function}

// Every antivirus implementation reachable through the dispatcher, in ascending byte order of
// the names. No name occurs twice.
const Pelux::AntivirusRegistration kRows[] = {
    PELUX_AV_ROW(AntiSpywareImpl_SecureMac_GetDataFileTime),
    PELUX_AV_ROW(AntiSpywareImpl_SecureMac_GetDataFileVersion),
    PELUX_AV_ROW(AntiSpywareImpl_SecureMac_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_Avast_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Avast_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Avast_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile),
    PELUX_AV_ROW(AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_0_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_1_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_GetDataFileSignatures),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_Scan),
    PELUX_AV_ROW(AntivirusImpl_ClamWin_VirusDefUpdate),
    PELUX_AV_ROW(AntivirusImpl_Common_GetDataFileDir),
    PELUX_AV_ROW(AntivirusImpl_Common_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Common_GetModuleVersion),
    PELUX_AV_ROW(AntivirusImpl_Common_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_Common_GetProductVersionAppendSymbols),
    PELUX_AV_ROW(AntivirusImpl_Common_GetProductVersionAppendSymbols_WithMultiPRODUCTBUNDLEID),
    PELUX_AV_ROW(AntivirusImpl_Common_GetThreatLogFromSQLite),
    PELUX_AV_ROW(AntivirusImpl_Common_GetValueFromPList),
    PELUX_AV_ROW(AntivirusImpl_Common_GetValueFromSQLite),
    PELUX_AV_ROW(AntivirusImpl_Common_IsRTPEnabled),
    PELUX_AV_ROW(AntivirusImpl_CompAsso_ITM8_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_CompAsso_ITM8_IsRTPEnabled),
    PELUX_AV_ROW(AntivirusImpl_Eset_Cyber_Security_GetProductVerion),
    PELUX_AV_ROW(AntivirusImpl_Eset_NOD32_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Eset_NOD32_GetDataFileDir),
    PELUX_AV_ROW(AntivirusImpl_Eset_NOD32_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Eset_NOD32_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Eset_NOD32_GetUpdateURLs),
    PELUX_AV_ROW(AntivirusImpl_Eset_NOD32_Scan),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBarrierX6_Scan),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_FileScan),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_FullSystemScan),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_GetDataFileSignature),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_IsFullSystemInProgress),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_IsUpdateInProgress),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_SetRTP),
    PELUX_AV_ROW(AntivirusImpl_Kaspersky_Update),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_GetExpirationDate),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_GetLastSystemScanTime),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_GetThreatLogEx),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_IsRunning),
    PELUX_AV_ROW(AntivirusImpl_MacKeeper_SetRTP),
    PELUX_AV_ROW(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist),
    PELUX_AV_ROW(AntivirusImpl_McAfee_GetTimeFromPreferencePlist),
    PELUX_AV_ROW(AntivirusImpl_McAfee_GetValueFromPreferencePlist),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex72_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex72_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex72_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex75_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex75_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex75_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex75_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex75_ScanFile),
    PELUX_AV_ROW(AntivirusImpl_McAfee_Virex85_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_Microsoft_SCEP_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Microsoft_SCEP_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Microsoft_SCEP_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled),
    PELUX_AV_ROW(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_PCTools_iAntiVirus_1_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_PCTools_iAntiVirus_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Panda_PandaAntivirus_1_X_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileDir),
    PELUX_AV_ROW(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Panda_PandaAntivirus_1_X_IsUpdateInProgress),
    PELUX_AV_ROW(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileSignatures),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled),
    PELUX_AV_ROW(AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled),
    PELUX_AV_ROW(AntivirusImpl_Sophos4_FileScan),
    PELUX_AV_ROW(AntivirusImpl_Sophos4_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Sophos4_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_Sophos4_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_Sophos7_CheckRTP),
    PELUX_AV_ROW(AntivirusImpl_Sophos7_GetDataFileSignature),
    PELUX_AV_ROW(AntivirusImpl_Sophos7_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Sophos7_GetUpdateURL),
    PELUX_AV_ROW(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx),
    PELUX_AV_ROW(AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X),
    PELUX_AV_ROW(AntivirusImpl_Symantec_Norton10_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Symantec_Norton11_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_Symantec_Norton8_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_Symantec_Norton8_ScanFile),
    PELUX_AV_ROW(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir),
    PELUX_AV_ROW(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature),
    PELUX_AV_ROW(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_Symantec_iAntivirus_1_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro1_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro1_GetXMLBoolean),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro1_GetXMLTime),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro3Beta_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro3Beta_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro3Beta_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro_GetEngineVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro_QueryVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro_Scan),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro_SetRTP),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_TrendMicro_VirusBuster_2_X_GetProductVersion),
    PELUX_AV_ROW(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir),
    PELUX_AV_ROW(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature),
    PELUX_AV_ROW(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime),
    PELUX_AV_ROW(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion),
    PELUX_AV_ROW(AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled),
    PELUX_AV_ROW(ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir),
};

}  // namespace

namespace Pelux {

const AntivirusRegistration* AntivirusRegistrationTable(size_t& count) {
  return tools::TableOf(kRows, count);
}

}  // namespace Pelux

extern "C" int Pelux_InitStaticAntivirus() {
  return Pelux::tools::RegisterImplementationTable(kModuleName, kRows);
}

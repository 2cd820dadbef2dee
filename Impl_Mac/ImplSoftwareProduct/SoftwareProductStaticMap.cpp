// Registration of the software-product implementation functions under the module
// "ImplSoftwareProduct".
#include "SoftwareProductStaticMap.h"

#include "ModuleRegistration.h"

#include "SoftwareProductChrome.h"
#include "SoftwareProductCommon.h"
#include "SoftwareProductFSecure.h"
#include "SoftwareProductMcAfee.h"
#include "SoftwareProductSymantec.h"
#include "SoftwareProductTrendMicro.h"
#include "SoftwareProductVmWare.h"

namespace {

const wchar_t kModuleName[] = L"ImplSoftwareProduct";

#define PELUX_SP_WIDE_(text) L##text
#define PELUX_SP_WIDE(text) PELUX_SP_WIDE_(text)
// A row: its name is exactly the function's symbol.
#define PELUX_SP_ROW(function) {PELUX_SP_WIDE(#function), &function}

// Every software-product implementation reachable through the dispatcher, in ascending byte
// order of the names. The helpers, the generic version reader, the desktop-sharing wrapper and
// Chrome's profile reader are exported but reached by no table row, so they are not here.
const Pelux::SoftwareProductRegistration kRows[] = {
    PELUX_SP_ROW(ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion),
    PELUX_SP_ROW(ImplSoftwareProduct_GoogleChrome_CloseApplication),
    PELUX_SP_ROW(ImplSoftwareProduct_TrendMicro_IsUpdateInProgress),
    PELUX_SP_ROW(ImplSoftwareProduct_TrendMicro_Update),
    PELUX_SP_ROW(ImplSoftwareProduct_VmWare_ActivateProductGui),
    PELUX_SP_ROW(ImplSoftwareProduct_VmWare_Close),
    PELUX_SP_ROW(ImplSoftwareProduct_VmWare_GetProductMainExe),
    PELUX_SP_ROW(ImplSoftwareProduct_VmWare_IsRunning),
    PELUX_SP_ROW(ImplSoftwareProduct_VmWare_mdfind_GetInstallDir),
    PELUX_SP_ROW(SoftwareProductImpl_Symantec_Norton9_GetProductVersion),
    PELUX_SP_ROW(SoftwareProduct_Common_ActivateGUI),
    PELUX_SP_ROW(SoftwareProduct_Common_ActivateGUIwithAppID),
    PELUX_SP_ROW(SoftwareProduct_Common_CloseApplication),
    PELUX_SP_ROW(SoftwareProduct_Common_CloseBrowser),
    PELUX_SP_ROW(SoftwareProduct_Common_IsProcessRunning),
    PELUX_SP_ROW(SoftwareProduct_Common_IsRunning),
    PELUX_SP_ROW(SoftwareProduct_Common_mdfind_GetInstallDir),
    PELUX_SP_ROW(SoftwareProduct_Common_mdfind_GetProductMainExe),
    PELUX_SP_ROW(SoftwareProduct_Common_mdfind_GetProductVersion),
    PELUX_SP_ROW(SoftwareProduct_GetModuleVersion),
    PELUX_SP_ROW(SoftwareProduct_IsRunning_Wrapper_InstantMessengerIsRunning),
    PELUX_SP_ROW(SoftwareProduct_IsRunning_Wrapper_P2PIsRunning),
    PELUX_SP_ROW(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion),
    PELUX_SP_ROW(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion),
};

}  // namespace

namespace Pelux {

const SoftwareProductRegistration* SoftwareProductRegistrationTable(size_t& count) {
  return tools::TableOf(kRows, count);
}

}  // namespace Pelux

extern "C" int Pelux_InitStaticSoftwareProduct() {
  return Pelux::tools::RegisterImplementationTable(kModuleName, kRows);
}

// Registration of the antiphishing implementation functions under the module
// "ImplAntiphishing".
#include "AntiphishingStaticMap.h"

#include "AntiphishingCommon.h"
#include "AntiphishingFirefox.h"
#include "AntiphishingIntego.h"
#include "AntiphishingKaspersky.h"
#include "AntiphishingMacKeeper.h"
#include "AntiphishingSafari.h"
#include "AntiphishingTrendMicro.h"

namespace {

const wchar_t kModuleName[] = L"ImplAntiphishing";

// Every antiphishing implementation reachable through the dispatcher, in ascending byte order
// of the names. The Intego helper that reads the active configuration is exported but not
// registered: no table row reaches it.
const Pelux::AntiphishingRegistration kRows[] = {
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Common_GetInstalledApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Common_GetModuleVersion),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Common_GetProductVersion),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Intego_VirusBarrierX6_GetSupportedInstalledApps),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Intego_VirusBarrierX6_IsPhishingEnabled),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Kaspersky_KasperskySecurity_13_X_GetEnabledForApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_MacKeeper_GetEnabledForApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_MacKeeper_GetInstalledAndSupportedApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_MacKeeper_SetEnabledState),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Safari_4_x_GetEnabledApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Safari_4_x_GetInstalledApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Safari_4_x_GetSupportedApplications),
    PELUX_IMPLEMENTATION_ROW(AntiphishingImpl_Safari_4_x_SetEnableState),
    PELUX_IMPLEMENTATION_ROW(ImplAntiphishing_Firefox_21_GetEnableForApplication),
    PELUX_IMPLEMENTATION_ROW(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnAllBrowser),
    PELUX_IMPLEMENTATION_ROW(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnForEachBrowser),
    PELUX_IMPLEMENTATION_ROW(ImplAntiphishing_TrendMicro_SetStateProtection),
};

}  // namespace

namespace Pelux {

const AntiphishingRegistration* AntiphishingRegistrationTable(size_t& count) {
  return tools::TableOf(kRows, count);
}

}  // namespace Pelux

extern "C" int Pelux_InitStaticAntiphishing() {
  return Pelux::tools::RegisterImplementationTable(kModuleName, kRows);
}

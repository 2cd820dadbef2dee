// Registration of the antiphishing functions in the runtime registry: the 17 rows in byte order
// of their names; the exported Intego helper stays out.
#include <gtest/gtest.h>

#include "AntiphishingStaticMap.h"
#include "ModuleFramework.h"

TEST(AntiphishingRegistration, RegistersEveryFunctionInByteOrder) {
  size_t count = 0;
  const Pelux::AntiphishingRegistration* rows = Pelux::AntiphishingRegistrationTable(count);
  testsupport::ExpectRegistration(
      L"ImplAntiphishing",
      {"AntiphishingImpl_Common_GetInstalledApplications",
       "AntiphishingImpl_Common_GetModuleVersion",
       "AntiphishingImpl_Common_GetProductVersion",
       "AntiphishingImpl_Intego_VirusBarrierX6_GetSupportedInstalledApps",
       "AntiphishingImpl_Intego_VirusBarrierX6_IsPhishingEnabled",
       "AntiphishingImpl_Kaspersky_KasperskySecurity_13_X_GetEnabledForApplications",
       "AntiphishingImpl_MacKeeper_GetEnabledForApplications",
       "AntiphishingImpl_MacKeeper_GetInstalledAndSupportedApplications",
       "AntiphishingImpl_MacKeeper_SetEnabledState",
       "AntiphishingImpl_Safari_4_x_GetEnabledApplications",
       "AntiphishingImpl_Safari_4_x_GetInstalledApplications",
       "AntiphishingImpl_Safari_4_x_GetSupportedApplications",
       "AntiphishingImpl_Safari_4_x_SetEnableState",
       "ImplAntiphishing_Firefox_21_GetEnableForApplication",
       "ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnAllBrowser",
       "ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnForEachBrowser",
       "ImplAntiphishing_TrendMicro_SetStateProtection"},
      rows, count, Pelux_InitStaticAntiphishing,
      {L"AntiphishingImpl_Intego_VirusBarrierX6_GetActiveConfiguration"});
}

// Registration of the antiphishing functions in the runtime registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AntiphishingStaticMap.h"
#include "Runtime.h"

namespace {

// Every antiphishing implementation the dispatcher can reach, in registration order.
const char* const kAllNames[] = {
    "AntiphishingImpl_Common_GetInstalledApplications",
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
    "ImplAntiphishing_TrendMicro_SetStateProtection",
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

void* Lookup(const std::wstring& name) {
  void* address = nullptr;
  if (Pelux::rtLdrItemAddressStatic(L"ImplAntiphishing", name, address) < 0) return nullptr;
  return address;
}

}  // namespace

// Each row is registered under its own name and address; a second registration changes
// nothing. The exported Intego helper stays out of the registry.
TEST(AntiphishingRegistration, RegistersEveryFunctionInByteOrder) {
  size_t count = 0;
  const Pelux::AntiphishingRegistration* rows = Pelux::AntiphishingRegistrationTable(count);
  ASSERT_EQ(sizeof(kAllNames) / sizeof(kAllNames[0]), count);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(Wide(kAllNames[i]), rows[i].name) << i;
  for (size_t i = 1; i < count; ++i)
    EXPECT_LT(std::strcmp(kAllNames[i - 1], kAllNames[i]), 0) << kAllNames[i];

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(0, Pelux_InitStaticAntiphishing());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_NE(nullptr, rows[i].function);
      EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), Lookup(rows[i].name)) << i;
    }
  }
  EXPECT_EQ(nullptr, Lookup(L"AntiphishingImpl_Intego_VirusBarrierX6_GetActiveConfiguration"));
}

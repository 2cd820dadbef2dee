// Registration of the firewall functions in the runtime registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FirewallStaticMap.h"
#include "Runtime.h"

namespace {

// Every firewall implementation the dispatcher can reach, in registration order.
const char* const kAllNames[] = {
    "FirewallImpl_Apple_BuiltinFirewall_GetProductVersion",
    "FirewallImpl_Apple_BuiltinFirewall_Leopard_GetFirewallPolicy",
    "FirewallImpl_Apple_BuiltinFirewall_Leopard_IsFirewallEnabled",
    "FirewallImpl_Apple_BuiltinFirewall_Tiger_IsFirewallEnabled",
    "FirewallImpl_Apple_BuiltinFirewall_Tiger_SetFirewallState",
    "FirewallImpl_Common_GetModuleVersion",
    "FirewallImpl_Common_GetProductVersion",
    "FirewallImpl_Common_GetProductVersionForPrefPane",
    "FirewallImpl_Common_IsFirewallEnabled",
    "FirewallImpl_Common_IsIpfwEnabled",
    "FirewallImpl_FreeBsd_Ipfw_AllowBlockPort",
    "FirewallImpl_FreeBsd_Ipfw_GetFirewallPolicy",
    "FirewallImpl_FreeBsd_Ipfw_GetProductVersion",
    "FirewallImpl_FreeBsd_Ipfw_IsFirewallEnabled",
    "FirewallImpl_FreeBsd_Ipfw_SetFirewallState",
    "FirewallImpl_Hanynet_WaterRoof_GetProductVersion",
    "FirewallImpl_Intego_NetBarrier_10_7_X_GetFirewallPolicy",
    "FirewallImpl_Intego_NetBarrier_10_7_X_IsFirewallEnabled",
    "FirewallImpl_Intego_VirusBarrierX6_IsFirewallEnabled",
    "FirewallImpl_ObjDev_LittleSnitch2_IsFwEnabled",
    "FirewallImpl_Symantec_Norton11_GetProductVersion",
    "FirewallImpl_Symantec_NortonPersonalFirewall3_IsFirewallEnabled",
    "ImplFirewall_Common_IsFirewallEnabled_FromPlist",
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

void* Lookup(const std::wstring& name) {
  void* address = nullptr;
  if (Pelux::rtLdrItemAddressStatic(L"ImplFirewall", name, address) < 0) return nullptr;
  return address;
}

}  // namespace

// Each row is registered under its own name and address; a second registration changes
// nothing. The exported helpers stay out of the registry.
TEST(FirewallRegistration, RegistersEveryFunctionInByteOrder) {
  size_t count = 0;
  const Pelux::FirewallRegistration* rows = Pelux::FirewallRegistrationTable(count);
  ASSERT_EQ(23u, count);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(Wide(kAllNames[i]), rows[i].name) << i;
  for (size_t i = 1; i < count; ++i)
    EXPECT_LT(std::strcmp(kAllNames[i - 1], kAllNames[i]), 0) << kAllNames[i];

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(0, Pelux_InitStaticFirewall());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_NE(nullptr, rows[i].function);
      EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), Lookup(rows[i].name)) << i;
    }
  }
  for (const wchar_t* helper :
       {L"FirewallImpl_Common_IsIpfwInbound", L"FirewallImpl_Common_IsIpfwOutbound",
        L"FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot", L"FirewallImpl_FreeBsd_Ipfw_AddRuleString",
        L"FirewallImpl_FreeBsd_Ipfw_AddRule",
        L"FirewallImpl_Intego_VirusBarrierX6_GetActiveConfiguration",
        L"Helper_FirewallImpl_Intego_NetBarrier_10_7_X_GetPolicyString"})
    EXPECT_EQ(nullptr, Lookup(helper)) << std::wstring(helper);
}

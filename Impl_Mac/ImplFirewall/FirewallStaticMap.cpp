// Registration of the firewall implementation functions under the module "ImplFirewall".
#include "FirewallStaticMap.h"

#include "FirewallApple.h"
#include "FirewallCommon.h"
#include "FirewallHanynet.h"
#include "FirewallIntego.h"
#include "FirewallIpfw.h"
#include "FirewallObjDev.h"
#include "FirewallSymantec.h"

namespace {

const wchar_t kModuleName[] = L"ImplFirewall";

#define PELUX_FW_WIDE_(text) L##text
#define PELUX_FW_WIDE(text) PELUX_FW_WIDE_(text)
// A row's name is exactly the function's symbol.
#define PELUX_FW_ROW(function) {PELUX_FW_WIDE(#function), &function}

// Every firewall implementation reachable through the dispatcher, in ascending byte order of
// the names. The helpers (inbound and outbound checks, rule building, the Intego readers) are
// exported but not registered: no table row reaches them.
const Pelux::FirewallRegistration kRows[] = {
    PELUX_FW_ROW(FirewallImpl_Apple_BuiltinFirewall_GetProductVersion),
    PELUX_FW_ROW(FirewallImpl_Apple_BuiltinFirewall_Leopard_GetFirewallPolicy),
    PELUX_FW_ROW(FirewallImpl_Apple_BuiltinFirewall_Leopard_IsFirewallEnabled),
    PELUX_FW_ROW(FirewallImpl_Apple_BuiltinFirewall_Tiger_IsFirewallEnabled),
    PELUX_FW_ROW(FirewallImpl_Apple_BuiltinFirewall_Tiger_SetFirewallState),
    PELUX_FW_ROW(FirewallImpl_Common_GetModuleVersion),
    PELUX_FW_ROW(FirewallImpl_Common_GetProductVersion),
    PELUX_FW_ROW(FirewallImpl_Common_GetProductVersionForPrefPane),
    PELUX_FW_ROW(FirewallImpl_Common_IsFirewallEnabled),
    PELUX_FW_ROW(FirewallImpl_Common_IsIpfwEnabled),
    PELUX_FW_ROW(FirewallImpl_FreeBsd_Ipfw_AllowBlockPort),
    PELUX_FW_ROW(FirewallImpl_FreeBsd_Ipfw_GetFirewallPolicy),
    PELUX_FW_ROW(FirewallImpl_FreeBsd_Ipfw_GetProductVersion),
    PELUX_FW_ROW(FirewallImpl_FreeBsd_Ipfw_IsFirewallEnabled),
    PELUX_FW_ROW(FirewallImpl_FreeBsd_Ipfw_SetFirewallState),
    PELUX_FW_ROW(FirewallImpl_Hanynet_WaterRoof_GetProductVersion),
    PELUX_FW_ROW(FirewallImpl_Intego_NetBarrier_10_7_X_GetFirewallPolicy),
    PELUX_FW_ROW(FirewallImpl_Intego_NetBarrier_10_7_X_IsFirewallEnabled),
    PELUX_FW_ROW(FirewallImpl_Intego_VirusBarrierX6_IsFirewallEnabled),
    PELUX_FW_ROW(FirewallImpl_ObjDev_LittleSnitch2_IsFwEnabled),
    PELUX_FW_ROW(FirewallImpl_Symantec_Norton11_GetProductVersion),
    PELUX_FW_ROW(FirewallImpl_Symantec_NortonPersonalFirewall3_IsFirewallEnabled),
    PELUX_FW_ROW(ImplFirewall_Common_IsFirewallEnabled_FromPlist),
};

}  // namespace

namespace Pelux {

const FirewallRegistration* FirewallRegistrationTable(size_t& count) {
  return tools::TableOf(kRows, count);
}

}  // namespace Pelux

extern "C" int Pelux_InitStaticFirewall() {
  return Pelux::tools::RegisterImplementationTable(kModuleName, kRows);
}

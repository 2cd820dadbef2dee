// Intego: the firewall state of VirusBarrier X6 (the firewall set of the active configuration)
// and the state and port policy of NetBarrier 10.7 (its switch and the active profile's
// incoming and outgoing port rules).
#pragma once

#include <string>

#include "FirewallImpl.h"

// 1 when the active configuration's "Firewall Set Index" is not 0, else 0. -1 for anything
// missing.
PELUX_FIREWALL_IMPL(FirewallImpl_Intego_VirusBarrierX6_IsFirewallEnabled);
// 1 when the text after "<key>Global</key>" up to the next "<key>" of Switch.plist holds
// "true", 0 when it holds "false". -6 for a missing or unreadable file, or neither word.
PELUX_FIREWALL_IMPL(FirewallImpl_Intego_NetBarrier_10_7_X_IsFirewallEnabled);
// The policy document of the active profile: the "Incoming Internet" port rules, then the
// "Outgoing Internet" ones (a missing group adds nothing). -6 for a missing file; -1 for an
// unreadable one, a missing active profile or a profile name that is no plain folder name.
PELUX_FIREWALL_IMPL(FirewallImpl_Intego_NetBarrier_10_7_X_GetFirewallPolicy);

extern "C" {

// The tagged identifier ("\s" in front) of VirusBarrier's active configuration: the landed
// antivirus reader of Configuration.plist. 0, or -1.
PELUX_API int FirewallImpl_Intego_VirusBarrierX6_GetActiveConfiguration(std::wstring& uuid);

// The Rule elements of one port-rule group under `name`: one per port entry ("Port1" and
// "Protocol", 1 TCP and any other UDP) allowing by the group's "Behavior" (1 when missing),
// each ending "/>" and a line feed. An entry whose port or protocol cannot be read adds none.
// Empty without ports.
#ifdef __clang__  // exported under its plain name, called from C++ only: a wide string is fine
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
PELUX_API std::wstring Helper_FirewallImpl_Intego_NetBarrier_10_7_X_GetPolicyString(
    std::wstring name, typeProperty group);
#ifdef __clang__
#pragma clang diagnostic pop
#endif

}  // extern "C"

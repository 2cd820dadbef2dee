// The operating system's own application firewall: its version (the system's), the Tiger
// generation's state and switch (com.apple.sharing.firewall.plist applied by FirewallTool) and
// the Leopard generation's state and per-application policy (com.apple.alf.plist).
#pragma once

#include "FirewallImpl.h"

// The system version "major.minor.third", appended. -1 when it cannot be had.
PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_GetProductVersion);
// "state" of the Tiger list: "0" 0, "1" 1; 0 too when the file or the key cannot be read. -1
// for any other value (nothing written).
PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Tiger_IsFirewallEnabled);
// Sets the Tiger "state" to the first row's FIREWALL_STATE ("0" or "1") and runs FirewallTool;
// the state already in force changes nothing. -32 not root; -1 for another requested text, an
// unreadable or unwritable list, or a FirewallTool that cannot be run (the list then keeps the
// new state). Writes no output.
PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Tiger_SetFirewallState);
// 1 when the Leopard "globalstate" is not 0, else 0. -1 when it cannot be read as an integer.
PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Leopard_IsFirewallEnabled);
// The policy document of the Leopard list: an allowing rule per exception (named by its path,
// or by the executable of the application its bundle id names), then a rule per application
// with a bundle id (allowing for state 0 or less, blocking above). -1 when a list, an
// application or a state cannot be read; nothing written then.
PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Leopard_GetFirewallPolicy);

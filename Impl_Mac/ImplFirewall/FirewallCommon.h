// The common firewall implementations: the module version, product versions through the table
// parameters, firewall state from running processes or one property-list flag, and the three
// state checks over the ipfw rule list.
#pragma once

#include "FirewallImpl.h"

// The text "3.6.7336.2"; a null output is left alone. Always 0.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_GetModuleVersion);
// The product version the bundle reader finds through every table row of the method, appended.
// -1 when the rows cannot be read; else the reader's code.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_GetProductVersion);
// The same over the preference panes.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_GetProductVersionForPrefPane);
// 1 when a process of the first row's PRODUCT_FIREWALL_PROCESSES runs, else 0. -1 without the
// row or the parameter.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsFirewallEnabled);
// 1 when the ipfw rule list holds a deny rule ("NNNNN deny"), else 0. -32 not root; -1 when
// ipfw or grep cannot be run.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsIpfwEnabled);
// The first row's PREF_PLIST_KEY of the property list PLIST_PATH: "0" writes 0, "1" writes 1,
// another value writes nothing (all three 0). -1 for a missing row, parameter, file or key.
PELUX_FIREWALL_IMPL(ImplFirewall_Common_IsFirewallEnabled_FromPlist);
// Not registered. 1 when a deny rule ends in " in", or when some deny rule does not end in
// " out" (a rule for both directions), else 0. -32 not root; -1 a command cannot be run.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsIpfwInbound);
// Not registered. The same with the directions exchanged.
PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsIpfwOutbound);

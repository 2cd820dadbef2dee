// Norton: the application's version as the firewall module reports it, and the filter switch
// of Norton Personal Firewall 3.
#pragma once

#include "FirewallImpl.h"

// Short version + "." + bundle version of the application registered as
// "com.symantec.nortonantivirus", appended. -1 when it or a key cannot be read.
PELUX_FIREWALL_IMPL(FirewallImpl_Symantec_Norton11_GetProductVersion);
// "Filters Enabled" of com.symantec.NPF.plist: "0" gives 0, any other value 1, printed as
// "Value: <value>" on standard output; a missing key gives 1. -1 without the file.
PELUX_FIREWALL_IMPL(FirewallImpl_Symantec_NortonPersonalFirewall3_IsFirewallEnabled);

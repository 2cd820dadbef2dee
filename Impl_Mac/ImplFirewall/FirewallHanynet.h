// WaterRoof: the version of the firewall front-end application.
#pragma once

#include "FirewallImpl.h"

// Short version + "." + bundle version of the application registered as
// "com.apple.ASApplication", appended, when its executable is "WaterRoof". -1 otherwise.
PELUX_FIREWALL_IMPL(FirewallImpl_Hanynet_WaterRoof_GetProductVersion);

// Little Snitch 2: the state of the network monitor from the user's rules file.
#pragma once

#include "FirewallImpl.h"

// "isActive" of the root object of the keyed archive that follows the rules file's 16-byte
// header: 1 or 0; 0 too when the file is missing or refused (a link, a pipe, a device). -1 for
// a shorter file or an archive without that value; -4 and -32 of the steps pass unchanged.
PELUX_FIREWALL_IMPL(FirewallImpl_ObjDev_LittleSnitch2_IsFwEnabled);

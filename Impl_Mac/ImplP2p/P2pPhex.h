// Phex: the client's version from its own library file in the user's home folder.
#pragma once

#include "P2pImpl.h"

// The "phex-version" attribute of the first "phex" element of
// <home>/Library/Application Support/Phex/sharedlibrary.xml, appended. -1 without a home
// folder, when the file is missing or unreadable, or the attribute is missing or empty.
PELUX_P2P_IMPL(P2pImpl_Phex_GetProductVersion);

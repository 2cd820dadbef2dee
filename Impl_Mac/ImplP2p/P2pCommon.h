// The common, table-driven peer-to-peer functions: versions, the client's running state and
// its ending, and the display names of its networks.
#pragma once

#include <string>

#include "P2pImpl.h"

// The display name of a network key ("P2P_NETWORK_GNUTELLA" gives "Gnutella"), compared exactly;
// the empty text for any other key. Not registered.
#ifdef __clang__  // exported under its plain name, called from C++ only: a wide string is fine
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" PELUX_API std::wstring ImplP2p_Common_NetworkStringToNetwork(const std::wstring& key);
#ifdef __clang__
#pragma clang diagnostic pop
#endif

// The version of the client's application (table row: "PRODUCT_BUNDLE_ID",
// "PRODUCT_BUNDLE_VERSION_KEY", ...), appended. -1 without a row or a version.
PELUX_P2P_IMPL(ImplP2p_Common_GetProductVersion);
// "3.6.7336.2"; nothing written (and 0) without an output.
PELUX_P2P_IMPL(ImplP2p_Common_GetModuleVersion);
// The integer 1 when a process runs whose command line holds the last path component of one of
// the "PRODUCT_PROCESSES", else 0 (also for an empty list). -1 without a row or the list.
PELUX_P2P_IMPL(ImplP2p_Common_GetIsRunning);
// Ends the processes of the first listed name that runs: a process matches by its executable's
// own name (/proc/<pid>/exe), never by its arguments, so that no process can have itself taken
// for the client, and the caller is never one. The integer 1 once the ending signal went out, 0
// when the process had ended meanwhile; nothing written when no listed process runs. -1 without
// a row or the list, or when ending fails.
PELUX_P2P_IMPL(ImplP2p_Common_TerminateProcess);
// The display names of the "PRODUCT_NETWORKS", appended in order. -1 without a row or the list,
// and at the first key not in the network table (the names before it stay).
PELUX_P2P_IMPL(ImplP2p_Common_GetSupportedNetworks);

// Registration of the peer-to-peer implementation functions under the module "ImplP2p".
#include "P2pStaticMap.h"

#include "P2pCommon.h"
#include "P2pPhex.h"

namespace {

const wchar_t kModuleName[] = L"ImplP2p";

// Every peer-to-peer implementation reachable through the dispatcher, in ascending byte order
// of the names. The network-name lookup is exported but not registered.
const Pelux::P2pRegistration kRows[] = {
    PELUX_IMPLEMENTATION_ROW(ImplP2p_Common_GetIsRunning),
    PELUX_IMPLEMENTATION_ROW(ImplP2p_Common_GetModuleVersion),
    PELUX_IMPLEMENTATION_ROW(ImplP2p_Common_GetProductVersion),
    PELUX_IMPLEMENTATION_ROW(ImplP2p_Common_GetSupportedNetworks),
    PELUX_IMPLEMENTATION_ROW(ImplP2p_Common_TerminateProcess),
    PELUX_IMPLEMENTATION_ROW(P2pImpl_Phex_GetProductVersion),
};

}  // namespace

namespace Pelux {

const P2pRegistration* P2pRegistrationTable(size_t& count) {
  return tools::TableOf(kRows, count);
}

}  // namespace Pelux

extern "C" int Pelux_InitStaticP2p() {
  return Pelux::tools::RegisterImplementationTable(kModuleName, kRows);
}

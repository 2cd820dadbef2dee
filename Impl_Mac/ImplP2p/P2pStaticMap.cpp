// Registration of the peer-to-peer implementation functions under the module "ImplP2p".
#include "P2pStaticMap.h"

#include "Runtime.h"

#include "P2pCommon.h"
#include "P2pPhex.h"

namespace {

const wchar_t kModuleName[] = L"ImplP2p";

#define PELUX_P2P_WIDE_(text) L##text
#define PELUX_P2P_WIDE(text) PELUX_P2P_WIDE_(text)
// A row's name is exactly the function's symbol.
#define PELUX_P2P_ROW(function) {PELUX_P2P_WIDE(#function), &function}

// Every peer-to-peer implementation reachable through the dispatcher, in ascending byte order
// of the names. The network-name lookup is exported but not registered.
const Pelux::P2pRegistration kRows[] = {
    PELUX_P2P_ROW(ImplP2p_Common_GetIsRunning),
    PELUX_P2P_ROW(ImplP2p_Common_GetModuleVersion),
    PELUX_P2P_ROW(ImplP2p_Common_GetProductVersion),
    PELUX_P2P_ROW(ImplP2p_Common_GetSupportedNetworks),
    PELUX_P2P_ROW(ImplP2p_Common_TerminateProcess),
    PELUX_P2P_ROW(P2pImpl_Phex_GetProductVersion),
};

}  // namespace

namespace Pelux {

const P2pRegistration* P2pRegistrationTable(size_t& count) {
  count = sizeof(kRows) / sizeof(kRows[0]);
  return kRows;
}

}  // namespace Pelux

extern "C" int Pelux_InitStaticP2p() {
  const std::wstring module(kModuleName);
  for (const Pelux::P2pRegistration& row : kRows)
    Pelux::rtLdrItemAddressStaticAdd(module, row.name, reinterpret_cast<void*>(row.function));
  return 0;
}

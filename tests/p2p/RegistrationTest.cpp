// Registration of the peer-to-peer functions in the runtime registry: the 6 rows in byte order
// of their names; the exported network-name lookup stays out.
#include <gtest/gtest.h>

#include "ModuleFramework.h"
#include "P2pStaticMap.h"

TEST(P2pRegistration, RegistersEveryFunctionInByteOrder) {
  size_t count = 0;
  const Pelux::P2pRegistration* rows = Pelux::P2pRegistrationTable(count);
  testsupport::ExpectRegistration(
      L"ImplP2p",
      {"ImplP2p_Common_GetIsRunning", "ImplP2p_Common_GetModuleVersion",
       "ImplP2p_Common_GetProductVersion", "ImplP2p_Common_GetSupportedNetworks",
       "ImplP2p_Common_TerminateProcess", "P2pImpl_Phex_GetProductVersion"},
      rows, count, Pelux_InitStaticP2p, {L"ImplP2p_Common_NetworkStringToNetwork"});
}

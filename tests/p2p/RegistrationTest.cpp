// Registration of the peer-to-peer functions in the runtime registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "P2pStaticMap.h"
#include "Runtime.h"

namespace {

// Every peer-to-peer implementation the dispatcher can reach, in registration order.
const char* const kAllNames[] = {
    "ImplP2p_Common_GetIsRunning",         "ImplP2p_Common_GetModuleVersion",
    "ImplP2p_Common_GetProductVersion",    "ImplP2p_Common_GetSupportedNetworks",
    "ImplP2p_Common_TerminateProcess",     "P2pImpl_Phex_GetProductVersion",
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

void* Lookup(const std::wstring& name) {
  void* address = nullptr;
  if (Pelux::rtLdrItemAddressStatic(L"ImplP2p", name, address) < 0) return nullptr;
  return address;
}

}  // namespace

// Each row is registered under its own name and address; a second registration changes
// nothing. The network-name lookup stays out of the registry.
TEST(P2pRegistration, RegistersEveryFunctionInByteOrder) {
  size_t count = 0;
  const Pelux::P2pRegistration* rows = Pelux::P2pRegistrationTable(count);
  ASSERT_EQ(sizeof(kAllNames) / sizeof(kAllNames[0]), count);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(Wide(kAllNames[i]), rows[i].name) << i;
  for (size_t i = 1; i < count; ++i)
    EXPECT_LT(std::strcmp(kAllNames[i - 1], kAllNames[i]), 0) << kAllNames[i];

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(0, Pelux_InitStaticP2p());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_NE(nullptr, rows[i].function);
      EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), Lookup(rows[i].name)) << i;
    }
  }
  EXPECT_EQ(nullptr, Lookup(L"ImplP2p_Common_NetworkStringToNetwork"));
}

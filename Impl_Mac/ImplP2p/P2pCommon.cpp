// The common peer-to-peer functions.
#include "P2pCommon.h"

#include <vector>

#include "AppleUtils.h"
#include "ModuleRegistration.h"
#include "ProcessUtils.h"

using namespace Pelux;
using namespace Pelux::tools;

namespace {

const wchar_t kProcesses[] = L"PRODUCT_PROCESSES";
const wchar_t kNetworks[] = L"PRODUCT_NETWORKS";

// How long a client is given to end after the polite signal before it is killed.
const int kTerminationTimeoutMs = 1000;

const struct {
  const wchar_t* key;
  const wchar_t* name;
} kNetworkNames[] = {
    {L"P2P_NETWORK_GNUTELLA", L"Gnutella"},
    {L"P2P_NETWORK_FASTTRACK", L"FastTrack"},
    {L"P2P_NETWORK_EDONKEY", L"eDonkey"},
    {L"P2P_NETWORK_BITTORRENT", L"BitTorrent"},
    {L"P2P_NETWORK_WPNP", L"WPNP"},
    {L"P2P_NETWORK_GNUTELLA2", L"Gnutella2"},
    {L"P2P_NETWORK_EDONKEY2K", L"eDonkey2K"},
    {L"P2P_NETWORK_OVERNET", L"Overnet"},
    {L"P2P_NETWORK_KAD", L"Kad"},
    {L"P2P_NETWORK_NAPSTER", L"Napster"},
    {L"P2P_NETWORK_ZEPP", L"Zepp"},
    {L"P2P_NETWORK_ARES", L"Ares"},
    {L"P2P_NETWORK_OPENFT", L"OpenFT"},
    {L"P2P_NETWORK_KEY", L"KEY"},
    {L"P2P_NETWORK_MUTE", L"MUTE"},
    {L"P2P_NETWORK_SOULSEEK", L"SoulSeek"},
    {L"P2P_NETWORK_DIRECTCONNECT", L"DirectConnect"},
    {L"P2P_NETWORK_NEONET", L"NEOnet"},
    {L"P2P_NETWORK_OPENNAP", L"Opennap"},
    {L"P2P_NETWORK_WINDOWSNAP", L"Windows nap"},
    {L"P2P_NETWORK_FREENET", L"Freenet"},
    {L"P2P_NETWORK_SKYPE", L"Skype"},
    {L"P2P_NETWORK_MOJO", L"Mojo"},
};

// The items of the "|" list under `key` in the method's first table row. 0, or -1.
int ReadRowList(int productId, int securityInterfaceId, int methodId,
                const CSoftwareVersion* version, const typeProperty* input, const wchar_t* key,
                std::vector<std::wstring>& items) {
  typeProperty first;
  std::wstring list;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getMapVal(std::wstring(key), list) != PRC_OK)
    return PRC_ERR_GENERAL;
  items = SplitList(list);
  return PRC_OK;
}

}  // namespace

extern "C" std::wstring ImplP2p_Common_NetworkStringToNetwork(const std::wstring& key) {
  for (const auto& network : kNetworkNames)
    if (key == network.key) return network.name;
  return std::wstring();
}

PELUX_P2P_IMPL(ImplP2p_Common_GetProductVersion) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersion, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_P2P_IMPL(ImplP2p_Common_GetModuleVersion) {
  return WriteModuleVersion(output);
}

PELUX_P2P_IMPL(ImplP2p_Common_GetIsRunning) {
  // Only looks, so the command-line match of the process list stays.
  return WriteListedProcessState(productId, securityInterfaceId, methodId, version, input,
                                 kProcesses, output);
}

PELUX_P2P_IMPL(ImplP2p_Common_TerminateProcess) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> names;
  if (ReadRowList(productId, securityInterfaceId, methodId, version, input, kProcesses, names) <
      0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (const std::wstring& name : names) {
    std::vector<int> pids;
    if (CProcessUtils::GetProcessIdListByExecutableName(name, pids, false) < 0 || pids.empty())
      continue;
    // The first process found, and no other: further processes of the name (another user's
    // copy of the client) are not this call's to end.
    int signalSent = 0;
    if (CProcessUtils::TerminateProcessByProcessID_MAC(pids.front(), signalSent,
                                                       kTerminationTimeoutMs) < 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    output->setVal(signalSent);
    return PRC_OK;
  }
  return PRC_OK;
}

PELUX_P2P_IMPL(ImplP2p_Common_GetSupportedNetworks) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> keys;
  if (ReadRowList(productId, securityInterfaceId, methodId, version, input, kNetworks, keys) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (const std::wstring& key : keys) {
    const std::wstring name = ImplP2p_Common_NetworkStringToNetwork(key);
    if (name.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    output->addVecVal(name);
  }
  return PRC_OK;
}

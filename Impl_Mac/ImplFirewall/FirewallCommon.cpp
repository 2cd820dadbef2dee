// The common, table-driven firewall implementations.
#include "FirewallCommon.h"

#include "AppleUtils.h"
#include "FileUtils.h"
#include "GeneralUtils.h"

using namespace Pelux;
using namespace Pelux::firewall;

namespace {

const wchar_t kFirewallProcesses[] = L"PRODUCT_FIREWALL_PROCESSES";
const wchar_t kPlistPath[] = L"PLIST_PATH";
const wchar_t kPlistKey[] = L"PREF_PLIST_KEY";

// A deny rule of the list: a five-digit rule number, then the action.
const wchar_t kDenyLine[] = L"[0-9][0-9][0-9][0-9][0-9] deny";
const wchar_t kInbound[] = L" in$";
const wchar_t kOutbound[] = L" out$";

// 1 when a deny line ends in `direction`, or when some deny line does not end in `opposite`,
// else 0.
int32_t WriteBlockingState(const wchar_t* direction, const wchar_t* opposite,
                           typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring list;
  std::wstring denyLines;
  int status = 0;
  if (ListIpfwRules(list) < 0 || Grep({kDenyLine}, list, status, &denyLines) < 0 ||
      Grep({L"-q", direction}, denyLines, status) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (status != 0 && Grep({L"-vq", opposite}, denyLines, status) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(status == 0 ? 1 : 0);
  return PRC_OK;
}

}  // namespace

PELUX_FIREWALL_IMPL(FirewallImpl_Common_GetModuleVersion) {
  if (output == nullptr) return PRC_OK;
  std::wstring text;
  CGeneralUtils::GetVelmoraVersion(text);
  output->setVal(text);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Common_GetProductVersion) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersion, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_FIREWALL_IMPL(FirewallImpl_Common_GetProductVersionForPrefPane) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersionForPrefPane, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsFirewallEnabled) {
  return WriteListedProcessState(productId, securityInterfaceId, methodId, version, input,
                                 kFirewallProcesses, output);
}

PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsIpfwEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring list;
  int status = 0;
  if (ListIpfwRules(list) < 0 || Grep({L"-q", kDenyLine}, list, status) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(status == 0 ? 1 : 0);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(ImplFirewall_Common_IsFirewallEnabled_FromPlist) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty first;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring path;
  std::wstring key;
  if (first.getMapVal(std::wstring(kPlistPath), path) != PRC_OK) path.clear();
  if (first.getMapVal(std::wstring(kPlistKey), key) != PRC_OK) key.clear();
  if (path.empty() || key.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring value;
  if (CFileUtils::IsFilePresent(path) != PRC_OK ||
      CAppleUtils::CF_GetPListInfo(path, key, value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // Any other value is no answer: the output stays as it was.
  if (value == L"0") output->setVal(0);
  if (value == L"1") output->setVal(1);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsIpfwInbound) {
  return WriteBlockingState(kInbound, kOutbound, output);
}

PELUX_FIREWALL_IMPL(FirewallImpl_Common_IsIpfwOutbound) {
  return WriteBlockingState(kOutbound, kInbound, output);
}

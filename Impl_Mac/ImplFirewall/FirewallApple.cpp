// The built-in application firewall.
#include "FirewallApple.h"

#include "AppleUtils.h"
#include "FileUtils.h"

using namespace Pelux;
using namespace Pelux::firewall;

namespace {

const wchar_t kTigerList[] = L"/Library/Preferences/com.apple.sharing.firewall.plist";
const wchar_t kLeopardList[] = L"/Library/Preferences/com.apple.alf.plist";
const wchar_t kFirewallTool[] = L"/usr/libexec/FirewallTool";

const wchar_t kFirewallState[] = L"FIREWALL_STATE";

// Keys of the property-list trees carry the text tag.
const wchar_t kState[] = L"\\sstate";
const wchar_t kGlobalState[] = L"\\sglobalstate";
const wchar_t kExceptions[] = L"\\sexceptions";
const wchar_t kApplications[] = L"\\sapplications";
const wchar_t kPath[] = L"\\spath";
const wchar_t kBundleId[] = L"\\sbundleid";

const int kMapKind = 6;

// The Tiger state: 0 or 1, also 0 when the list or its key cannot be read. -1 for another value.
int ReadTigerState(int& state) {
  std::wstring text;
  if (CFileUtils::IsFilePresent(kTigerList) != PRC_OK ||
      CAppleUtils::CF_GetPListInfo(kTigerList, L"state", text) < 0) {
    state = 0;
    return PRC_OK;
  }
  if (text != L"0" && text != L"1") return PRC_ERR_GENERAL;
  state = text == L"1" ? 1 : 0;
  return PRC_OK;
}

// An application rule of the Leopard policy.
PolicyRule ApplicationRule(const std::wstring& name, const wchar_t* allow) {
  return PolicyRule{name, L"Application", L"", L"Any", allow};
}

}  // namespace

PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (CAppleUtils::GetOSVersion(text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(text);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Tiger_IsFirewallEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int state = 0;
  if (ReadTigerState(state) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(state);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Tiger_SetFirewallState) {
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  typeProperty first;
  std::wstring requested;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getMapVal(std::wstring(kFirewallState), requested) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A boolean has two values: any other text would be written as neither.
  if (requested != L"0" && requested != L"1") return PELUX_FUNNEL(PRC_ERR_GENERAL);

  int current = 0;
  if (ReadTigerState(current) == PRC_OK && std::to_wstring(current) == requested) return PRC_OK;

  typeProperty tree;
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(kTigerList, tree) < 0 ||
      tree.getType() != kMapKind)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // "\b0" and "\b1" are written as the booleans false and true.
  tree.addMapVal(std::wstring(kState), L"\\b" + requested);
  if (CAppleUtils::WriteTypePropertyTreeToPlistFile(kTigerList, tree) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring ignored;
  if (RunTool(kFirewallTool, {}, ignored) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Leopard_IsFirewallEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty tree;
  int state = 0;
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(kLeopardList, tree) < 0 ||
      tree.getMapVal(std::wstring(kGlobalState), state) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // 1 (on for specific services) and 2 (essential services only) are both on.
  output->setVal(state != 0 ? 1 : 0);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Apple_BuiltinFirewall_Leopard_GetFirewallPolicy) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty tree;
  std::vector<typeProperty> exceptions;
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(kLeopardList, tree) < 0 ||
      tree.getMapVal(std::wstring(kExceptions), exceptions) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring document = kPolicyBegin;

  for (const typeProperty& exception : exceptions) {
    std::wstring path;
    std::wstring name;
    if (exception.getMapVal(std::wstring(kPath), path) == PRC_OK) {
      name = Untagged(path);
    } else {
      std::wstring bundleId;
      if (exception.getMapVal(std::wstring(kBundleId), bundleId) != PRC_OK ||
          ApplicationExecutable(Untagged(bundleId), name) < 0)
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    document += RuleElement(ApplicationRule(name, L"1"));
  }

  std::vector<typeProperty> applications;
  if (tree.getMapVal(std::wstring(kApplications), applications) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (const typeProperty& application : applications) {
    std::wstring bundleId;
    if (application.getMapVal(std::wstring(kBundleId), bundleId) != PRC_OK) continue;
    std::wstring name;
    int state = 0;
    if (ApplicationExecutable(Untagged(bundleId), name) < 0 ||
        application.getMapVal(std::wstring(kState), state) != PRC_OK)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    document += RuleElement(ApplicationRule(name, state > 0 ? L"0" : L"1"));
  }

  document += kPolicyEnd;
  output->setVal(document);
  return PRC_OK;
}

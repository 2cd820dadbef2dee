// Intego's firewalls.
#include "FirewallIntego.h"

#include "AppleUtils.h"
#include "FileUtils.h"
#include "Intego.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::firewall;

namespace {

const wchar_t kVirusBarrierFirewall[] = L"/Library/Preferences/Intego/VirusBarrier/Firewall.plist";
const wchar_t kSwitch[] = L"/Library/Preferences/Intego/NetBarrier/Switch.plist";
const wchar_t kProfiles[] = L"/Library/Preferences/Intego/NetBarrier/Profiles.plist";
const wchar_t kNetBarrierFolder[] = L"/Library/Preferences/Intego/NetBarrier/";
const wchar_t kProfileFile[] = L"/Firewall.plist";

// Keys of the property-list trees carry the text tag.
const wchar_t kConfigurations[] = L"\\sConfigurations";
const wchar_t kFirewallSetIndex[] = L"\\sFirewall Set Index";
const wchar_t kActiveProfile[] = L"\\sactive_profile";
const wchar_t kBasic[] = L"\\sBasic";
const wchar_t kBehavior[] = L"\\sBehavior";
const wchar_t kPorts[] = L"\\sPorts";
const wchar_t kPort[] = L"\\sPort1";
const wchar_t kProtocol[] = L"\\sProtocol";

const wchar_t kIncoming[] = L"Incoming Internet";
const wchar_t kOutgoing[] = L"Outgoing Internet";

const int kTcp = 1;
const int kDefaultBehavior = 1;

// A property list that must exist: -6 when it does not, -1 when it cannot be read.
int ReadExistingList(const std::wstring& path, typeProperty& tree) {
  if (CFileUtils::IsFilePresent(path) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

}  // namespace

extern "C" int FirewallImpl_Intego_VirusBarrierX6_GetActiveConfiguration(std::wstring& uuid) {
  return AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid);
}

PELUX_FIREWALL_IMPL(FirewallImpl_Intego_VirusBarrierX6_IsFirewallEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring uuid;
  typeProperty tree;
  typeProperty configurations;
  typeProperty active;
  int index = 0;
  // The identifier keeps its tag: the keys of "Configurations" carry the same one.
  if (FirewallImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid) < 0 ||
      ReadExistingList(kVirusBarrierFirewall, tree) < 0 ||
      tree.getMapVal(std::wstring(kConfigurations), configurations) != PRC_OK ||
      configurations.getMapVal(uuid, active) != PRC_OK ||
      active.getMapVal(std::wstring(kFirewallSetIndex), index) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(index != 0 ? 1 : 0);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Intego_NetBarrier_10_7_X_IsFirewallEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (CFileUtils::IsFilePresent(kSwitch) != PRC_OK ||
      CFileUtils::ReadFromTextFile(kSwitch, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  // The XML text is searched, not parsed: the value lies before the next key.
  const std::wstring value =
      CStringUtils::ExtractStringBetween(text, L"<key>Global</key>", L"<key>");
  if (value.find(L"true") != std::wstring::npos) {
    output->setVal(1);
  } else if (value.find(L"false") != std::wstring::npos) {
    output->setVal(0);
  } else {
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_Intego_NetBarrier_10_7_X_GetFirewallPolicy) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty profiles;
  const int read = ReadExistingList(kProfiles, profiles);
  if (read < 0) return read;
  std::wstring tagged;
  if (profiles.getMapVal(std::wstring(kActiveProfile), tagged) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The name becomes a folder of the path: "..", "." or a "/" would lead out of NetBarrier's
  // preferences to a list another user laid out.
  const std::wstring profile = Untagged(tagged);
  if (!IsPlainPathPiece(profile)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty tree;
  const int readProfile = ReadExistingList(kNetBarrierFolder + profile + kProfileFile, tree);
  if (readProfile < 0) return readProfile;

  std::wstring document = kPolicyBegin;
  typeProperty basic;
  if (tree.getMapVal(std::wstring(kBasic), basic) == PRC_OK) {
    for (const wchar_t* name : {kIncoming, kOutgoing}) {
      typeProperty group;
      if (basic.getMapVal(std::wstring(L"\\s") + name, group) == PRC_OK)
        document += Helper_FirewallImpl_Intego_NetBarrier_10_7_X_GetPolicyString(name, group);
    }
  }
  document += kPolicyEnd;
  output->setVal(document);
  return PRC_OK;
}

extern "C" std::wstring Helper_FirewallImpl_Intego_NetBarrier_10_7_X_GetPolicyString(
    std::wstring name, typeProperty group) {
  std::wstring rules;
  int behavior = kDefaultBehavior;
  if (group.getMapVal(std::wstring(kBehavior), behavior) != PRC_OK) behavior = kDefaultBehavior;
  std::vector<typeProperty> ports;
  if (group.getMapVal(std::wstring(kPorts), ports) != PRC_OK) return rules;
  for (const typeProperty& entry : ports) {
    int port = 0;
    int protocol = 0;
    // Nothing is carried over from the entry before: an entry without both numbers adds no rule.
    if (entry.getMapVal(std::wstring(kPort), port) != PRC_OK ||
        entry.getMapVal(std::wstring(kProtocol), protocol) != PRC_OK)
      continue;
    rules += RuleElement(PolicyRule{name, L"Port", std::to_wstring(port),
                                    protocol == kTcp ? L"TCP" : L"UDP", std::to_wstring(behavior)},
                         RuleEnd::kSlashLineFeed);
  }
  return rules;
}

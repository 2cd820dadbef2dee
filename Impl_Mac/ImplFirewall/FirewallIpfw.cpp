// The ipfw packet filter.
#include "FirewallIpfw.h"

#include <map>

#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::firewall;

namespace {

const wchar_t kFirewallState[] = L"FIREWALL_STATE";
const wchar_t kAllowState[] = L"ALLOW_STATE";
const wchar_t kAddress[] = L"IP";
const wchar_t kProtocol[] = L"Protocol";
const wchar_t kPort[] = L"Port";

const wchar_t kSwitch[] = L"net.inet.ip.fw.enable";
const wchar_t kSwitchLine[] = L"net.inet.ip.fw.enable:";

// The word of a rule text that stands for both protocols.
const wchar_t kBothProtocols[] = L"xxx";

enum Protocol { kBoth = 0, kTcp = 1, kUdp = 16 };

// The kernel's default rule; its number cannot be taken.
const int kDefaultRule = 65535;

// Runs ipfw; 0 only when it ran and ended with status 0.
int RunIpfw(const std::vector<std::wstring>& args) {
  std::wstring output;
  int exitStatus = 0;
  if (RunTool(kIpfw, args, output, exitStatus) < 0 || exitStatus != 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

// The first table row's text parameter.
int ReadFirstRowText(int productId, int securityInterfaceId, int methodId,
                     const CSoftwareVersion* version, const typeProperty* input,
                     const wchar_t* key, std::wstring& text) {
  typeProperty first;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getMapVal(std::wstring(key), text) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

// The text after the first blank of `text`; false when there is none or it ends the text.
bool AfterFirstBlank(const std::wstring& text, std::wstring::size_type from,
                     std::wstring& after) {
  const std::wstring::size_type blank = text.find(L' ', from);
  if (blank == std::wstring::npos || blank + 1 == text.size()) return false;
  after = text.substr(blank + 1);
  return true;
}

// One listed rule as a Rule element of the policy document. False when the line cannot be read.
bool PolicyRuleOfLine(const std::wstring& line, PolicyRule& rule) {
  std::wstring rest;
  std::wstring words;
  if (!AfterFirstBlank(line, 0, rest) || !AfterFirstBlank(rest, 0, words)) return false;
  const std::wstring::size_type from = words.find(L"from");
  std::wstring value;
  if (from == std::wstring::npos || !AfterFirstBlank(words, from, value)) return false;
  rule.name = line.substr(0, line.find(L' '));
  rule.type = L"Port";
  rule.value = CStringUtils::Trim(value);
  rule.protocol = words.find(L"tcp") != std::wstring::npos   ? L"TCP"
                  : words.find(L"udp") != std::wstring::npos ? L"UDP"
                                                             : L"ANY";
  rule.allow = rest.find(L"allow") != std::wstring::npos ? L"1" : L"0";
  return true;
}

}  // namespace

PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_GetProductVersion) {
  if (output != nullptr) output->addVecVal(std::wstring(L"0"));
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_IsFirewallEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring answer;
  if (RunTool(kSysctl, {kSwitch}, answer) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type at = answer.find(kSwitchLine);
  if (at == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(answer.find(L'1', at) != std::wstring::npos ? 1 : 0);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_SetFirewallState) {
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring requested;
  if (ReadFirstRowText(productId, securityInterfaceId, methodId, version, input, kFirewallState,
                       requested) < 0)
    return PRC_ERR_GENERAL;
  if (requested != L"0" && requested != L"1") return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring answer;
  int exitStatus = 0;
  if (RunTool(kSysctl, {L"-w", std::wstring(kSwitch) + L"=" + requested}, answer, exitStatus) <
          0 ||
      exitStatus != 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_AllowBlockPort) {
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring address;
  int protocol = 0;
  int port = 0;
  if (input == nullptr || input->getMapVal(std::wstring(kAddress), address) != PRC_OK ||
      input->getMapVal(std::wstring(kProtocol), protocol) != PRC_OK ||
      input->getMapVal(std::wstring(kPort), port) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The address stays one word of the rule: a blank would let the caller write the rest of it.
  if (address.find(L' ') != std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::wstring allowState;
  if (ReadFirstRowText(productId, securityInterfaceId, methodId, version, input, kAllowState,
                       allowState) < 0)
    return PRC_ERR_GENERAL;
  if (allowState != L"0" && allowState != L"1") return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int allow = allowState == L"1" ? 1 : 0;

  if (!address.empty() &&
      FirewallImpl_FreeBsd_Ipfw_AddRule(allow, protocol, L"", address, port) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (FirewallImpl_FreeBsd_Ipfw_AddRule(allow, protocol, address, L"", port) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_GetFirewallPolicy) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring list;
  if (ListIpfwRules(list) < 0) return PRC_ERR_GENERAL;
  std::wstring document = kPolicyBegin;
  for (const std::wstring& line : Lines(list)) {
    PolicyRule rule;
    if (!PolicyRuleOfLine(line, rule)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    document += RuleElement(rule);
  }
  document += kPolicyEnd;
  output->setVal(document);
  return PRC_OK;
}

extern "C" int FirewallImpl_FreeBsd_Ipfw_AddRule(int allow, int protocol, const std::wstring& from,
                                                 const std::wstring& to, int port) {
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring rule = allow != 0 ? L"allow" : L"deny";
  switch (protocol) {
    case kTcp: rule += L" tcp"; break;
    case kUdp: rule += L" udp"; break;
    case kBoth: rule += L" "; rule += kBothProtocols; break;
    default: return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  rule += L" from " + (from.empty() ? std::wstring(L"any") : from);
  rule += L" to " + (to.empty() ? std::wstring(L"any") : to);
  rule += L" " + std::to_wstring(port);
  if (FirewallImpl_FreeBsd_Ipfw_AddRuleString(rule) < 0)
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  return PRC_OK;
}

extern "C" int FirewallImpl_FreeBsd_Ipfw_AddRuleString(const std::wstring& ruleText) {
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring list;
  if (ListIpfwRules(list) < 0) return PRC_ERR_GENERAL;
  const std::vector<std::wstring> lines = Lines(list);
  if (lines.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A rule added without a number goes below the first rule's number: rule 1 must move first.
  const int first = RuleNumber(lines.front());
  if (first <= 1 && FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(first) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::vector<std::wstring> args = {L"add"};
  size_t both = 0;
  for (const std::wstring& word : Words(ruleText)) {
    if (word == kBothProtocols) both = args.size();
    args.push_back(word);
  }
  if (both == 0) return RunIpfw(args);
  for (const wchar_t* each : {L"tcp", L"udp"}) {
    args[both] = each;
    if (RunIpfw(args) < 0) return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

extern "C" int FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(int number) {
  if (RequireRoot() < 0) return PRC_ERR_ACCESSDENIED;
  std::wstring list;
  if (ListIpfwRules(list) < 0) return PRC_ERR_GENERAL;
  // Every rule under each number, in listing order: deleting a number removes all of them, so
  // each is carried to the next number first.
  std::map<int, std::vector<std::wstring>> rules;
  for (const std::wstring& line : Lines(list)) rules[RuleNumber(line)].push_back(line);
  if (rules.count(number) == 0) return PRC_OK;
  int last = number;
  while (last < kDefaultRule && rules.count(last + 1) != 0) ++last;
  if (last >= kDefaultRule) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  for (int current = last; current >= number; --current) {
    for (const std::wstring& line : rules[current]) {
      std::vector<std::wstring> args = {L"add", std::to_wstring(current + 1)};
      const std::vector<std::wstring> words = Words(line);
      if (!words.empty()) args.insert(args.end(), words.begin() + 1, words.end());
      if (RunIpfw(args) < 0) return PRC_ERR_GENERAL;
    }
    if (RunIpfw({L"delete", std::to_wstring(current)}) < 0) return PRC_ERR_GENERAL;
  }
  return PRC_OK;
}

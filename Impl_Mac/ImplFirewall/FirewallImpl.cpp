// Shared pieces of the firewall implementations.
#include "FirewallImpl.h"

#include "AppleUtils.h"
#include "GeneralUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

namespace Pelux {
namespace firewall {

const wchar_t kIpfw[] = L"/sbin/ipfw";
const wchar_t kSysctl[] = L"/usr/sbin/sysctl";
const wchar_t kPolicyBegin[] = L"<FWPolicy>";
const wchar_t kPolicyEnd[] = L"</FWPolicy>";

namespace {

const wchar_t kGrep[] = L"/usr/bin/grep";
const wchar_t kInfoPlist[] = L"/Contents/Info.plist";

// grep's statuses: a line matched, none did; anything else is an error of grep's own.
const int kGrepMatched = 0;
const int kGrepNoMatch = 1;

std::wstring EscapedAttribute(const std::wstring& value) {
  std::wstring escaped;
  escaped.reserve(value.size());
  for (wchar_t c : value) {
    switch (c) {
      case L'&': escaped += L"&amp;"; break;
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'"': escaped += L"&quot;"; break;
      case L'\'': escaped += L"&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

void AppendAttribute(std::wstring& element, const wchar_t* name, const std::wstring& value) {
  element += L' ';
  element += name;
  element += L"=\"";
  element += EscapedAttribute(value);
  element += L'"';
}

// A text value of an Info.plist (bundles are links by design).
int InfoValue(const std::wstring& application, const wchar_t* key, std::wstring& value) {
  return CAppleUtils::CF_GetPListInfo(application + kInfoPlist, key, value, LinkPolicy::FollowLast);
}

}  // namespace

std::wstring RuleElement(const PolicyRule& rule, RuleEnd end) {
  std::wstring element = L"<Rule";
  AppendAttribute(element, L"Name", rule.name);
  AppendAttribute(element, L"Type", rule.type);
  AppendAttribute(element, L"Value", rule.value);
  AppendAttribute(element, L"Protocol", rule.protocol);
  AppendAttribute(element, L"Allow", rule.allow);
  element += end == RuleEnd::kBlankSlash ? L" />" : L"/>\n";
  return element;
}

int RequireRoot() {
  if (CGeneralUtils::HasAdministrativePrivilages() != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  return PRC_OK;
}

int ListIpfwRules(std::wstring& list) {
  if (RunTool(kIpfw, {L"list"}, list) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
  return CStringUtils::Separate(text, L"\n");
}

int RuleNumber(const std::wstring& line) {
  return CStringUtils::StrToI32(line.substr(0, line.find(L' ')));
}

std::vector<std::wstring> Words(const std::wstring& text) {
  return CStringUtils::Separate(text, L" ");
}

int Grep(const std::vector<std::wstring>& args, const std::wstring& text, int& status,
         std::wstring* matched) {
  std::wstring input = text;  // the run hands the input back through the same text
  std::wstring output;
  int exitStatus = kNotStartedStatus;
  if (CProcessUtils::ExecuteSafeToText(kGrep, args, exitStatus, &output, nullptr, &input) < 0 ||
      (exitStatus != kGrepMatched && exitStatus != kGrepNoMatch))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  status = exitStatus;
  if (matched != nullptr) *matched = output;
  return PRC_OK;
}

std::wstring Untagged(const std::wstring& text) {
  return text.size() < 2 ? std::wstring() : text.substr(2);
}

int ApplicationExecutable(const std::wstring& bundleId, std::wstring& executable) {
  std::wstring application;
  if (CAppleUtils::LS_GetAppPathByAppId(bundleId, application) < 0 ||
      InfoValue(application, L"CFBundleExecutable", executable) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

int AppendBundleVersion(const wchar_t* bundleId, const wchar_t* executable, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring application;
  if (CAppleUtils::LS_GetAppPathByAppId(bundleId, application) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (executable != nullptr) {
    std::wstring found;
    if (InfoValue(application, L"CFBundleExecutable", found) < 0 || found != executable)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  std::wstring shortVersion;
  std::wstring bundleVersion;
  if (InfoValue(application, L"CFBundleShortVersionString", shortVersion) < 0 ||
      InfoValue(application, L"CFBundleVersion", bundleVersion) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(shortVersion + L"." + bundleVersion);
  return PRC_OK;
}

}  // namespace firewall
}  // namespace Pelux

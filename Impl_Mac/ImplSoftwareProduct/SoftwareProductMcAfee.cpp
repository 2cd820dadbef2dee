// McAfee Internet Security and Desktop Firewall: product versions.
#include "SoftwareProductMcAfee.h"

#include <string>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

const wchar_t kProductConfig[] = L"/usr/local/McAfee/ProductConfig.xml";
const wchar_t kPreferences[] = L"/Library/Preferences/";
const wchar_t kFirewallMarker[] = L"/Library/Preferences/com.mcafee.ssm.firewall.plist";
const wchar_t kFirewallReceipt[] = L"/Library/Receipts/Firewall.pkg/Contents/Resources/Info.plist";
const wchar_t kPlistFile[] = L"PLIST_FILE";
const wchar_t kBuildKey[] = L"PLIST_BUILD_VERSION_KEY";

// The ProductVersion element's text of ProductConfig.xml (to the end of the text without a
// closing tag; empty without the element). 0, or the read's code.
int ProductConfigVersion(std::wstring& version) {
  std::wstring config;
  const int read = CDecidingFiles::ReadFromTextFile(kProductConfig, config);
  if (read < 0) return PELUX_FUNNEL(read);
  version = CStringUtils::ParseSubstringFromString(config, L"<ProductVersion>", L"",
                                                   L"</ProductVersion>");
  return PRC_OK;
}

std::wstring WithBuild(const std::wstring& version, const std::wstring& build) {
  return version + L" (" + build + L")";
}

}  // namespace

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring plistFile, buildKey;
  // The file name is joined below /Library/Preferences: a plain name only.
  if (ReadParameter(input, kPlistFile, plistFile) != PRC_OK ||
      ReadParameter(input, kBuildKey, buildKey) != PRC_OK || !IsPlainPathPiece(plistFile))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring productVersion;
  const int read = ProductConfigVersion(productVersion);
  if (read < 0 || productVersion.empty()) return read;
  typeProperty tree;
  const int parsed = CDecidingFiles::PlistTree(kPreferences + plistFile, tree, LinkPolicy::NoFollow);
  if (parsed < 0) return PELUX_FUNNEL(parsed);
  std::wstring build;
  const int looked = TreeText(tree, buildKey, build);
  if (looked < 0) return PELUX_FUNNEL(looked);
  output->addVecVal(WithBuild(productVersion, build));
  return PRC_OK;
}

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CDecidingFiles::IsFilePresent(kFirewallMarker) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring productVersion;
  const int read = ProductConfigVersion(productVersion);
  if (read < 0 || productVersion.empty()) return read;
  std::wstring info;
  if (CDecidingFiles::PlistValue(kFirewallReceipt, L"CFBundleGetInfoString", info,
                                LinkPolicy::FollowLast) == PRC_OK)
    productVersion = WithBuild(productVersion,
                               CStringUtils::ParseSubstringFromString(info, L"(build ", L"", L")"));
  output->addVecVal(productVersion);
  return PRC_OK;
}

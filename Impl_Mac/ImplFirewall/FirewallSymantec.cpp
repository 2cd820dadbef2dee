// Norton's firewall functions.
#include "FirewallSymantec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::firewall;

namespace {

const wchar_t kPersonalFirewallList[] = L"/Library/Preferences/com.symantec.NPF.plist";

}  // namespace

PELUX_FIREWALL_IMPL(FirewallImpl_Symantec_Norton11_GetProductVersion) {
  return AppendBundleVersion(L"com.symantec.nortonantivirus", nullptr, output);
}

PELUX_FIREWALL_IMPL(FirewallImpl_Symantec_NortonPersonalFirewall3_IsFirewallEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // The list must be there as a regular file at its own name: a link another user planted, a
  // pipe or a device is refused here rather than read as a list without the key (filters on).
  // One swapped in after this check is not read either: the reader does not follow a link.
  const int list = CFileUtils::OpenRegularFile(CStringUtils::WStringToString(kPersonalFirewallList),
                                               O_RDONLY, LinkPolicy::NoFollow);
  if (list < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  ::close(list);
  std::wstring value;
  if (CAppleUtils::CF_GetPListInfo(kPersonalFirewallList, L"Filters Enabled", value) < 0) {
    // A list without the key counts as filters on.
    output->setVal(1);
    return PRC_OK;
  }
  // Standard output is written narrow (UTF-8), whatever a host did to its orientation.
  std::printf("Value: %s\n", CStringUtils::WStringToString(value).c_str());
  output->setVal(value == L"0" ? 0 : 1);
  return PRC_OK;
}

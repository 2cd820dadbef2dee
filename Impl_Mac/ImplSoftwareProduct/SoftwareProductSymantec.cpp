// Symantec Norton AntiVirus 9: the product version.
#include "SoftwareProductSymantec.h"

#include <string>
#include <vector>

#include "SoftwareProductCommon.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

const wchar_t kBundleId[] = L"com.Symantec.NAVX";
const wchar_t kEndpointProtection[] = L"Symantec Endpoint Protection";
const int kProductVersionMethod = 3;

}  // namespace

PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProductImpl_Symantec_Norton9_GetProductVersion) {
  std::vector<std::wstring> copies;
  const int found = FindCopiesOfBundle(kBundleId, copies);
  if (found < 0) return found;
  for (const std::wstring& copy : copies)
    if (copy.find(kEndpointProtection) != std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int rc = SoftwareProductImpl_Common_GetProductVersion(
      productId, securityInterfaceId, kProductVersionMethod, version, input, output);
  return rc < 0 ? rc : PRC_OK;
}

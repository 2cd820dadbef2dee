// F-Secure Online Backup 2.x: product versions.
#include "SoftwareProductFSecure.h"

#include <string>

#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::softwareproduct;

namespace {

std::wstring OnlineBackupVersion(const std::wstring& value) {
  return CStringUtils::ExtractStringBetweenEnhance(value, L"F-Secure Online Backup ",
                                                   L" description");
}

}  // namespace

PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return WriteBundleVersions(input, *output, &OnlineBackupVersion);
}

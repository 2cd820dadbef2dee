// WaterRoof.
#include "FirewallHanynet.h"

using namespace Pelux::firewall;

PELUX_FIREWALL_IMPL(FirewallImpl_Hanynet_WaterRoof_GetProductVersion) {
  // The identifier is a generic one that other script applications declare too: only the
  // executable's name tells that the application found is this product.
  return AppendBundleVersion(L"com.apple.ASApplication", L"WaterRoof", output);
}

// Intego VirusBarrier X6.
#include "AntiphishingIntego.h"

#include "AppleUtils.h"
#include "FileUtils.h"
#include "Intego.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

const wchar_t kSurfPrivacy[] = L"/Library/Preferences/Intego/VirusBarrier/SurfPrivacy.plist";
const wchar_t kConfigurations[] = L"\\sConfigurations";
const wchar_t kPhishingProtection[] = L"\\sPhishing Protection Enabled";
const wchar_t kOn[] = L"\\b1";
const wchar_t kOff[] = L"\\b0";

}  // namespace

extern "C" int AntiphishingImpl_Intego_VirusBarrierX6_GetActiveConfiguration(std::wstring& key) {
  return AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(key);
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Intego_VirusBarrierX6_GetSupportedInstalledApps) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  AppendBrowsers(*output, {kSafari, kFirefox});
  return PRC_OK;
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Intego_VirusBarrierX6_IsPhishingEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring key;
  if (AntiphishingImpl_Intego_VirusBarrierX6_GetActiveConfiguration(key) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty root;
  typeProperty configurations;
  typeProperty active;
  std::wstring state;
  if (CFileUtils::IsFilePresent(kSurfPrivacy) != PRC_OK ||
      CAppleUtils::ReadPlistFileToTypePropertyTree(kSurfPrivacy, root) < 0 ||
      root.getMapVal(std::wstring(kConfigurations), configurations) != PRC_OK ||
      configurations.getMapVal(key, active) != PRC_OK ||
      active.getMapVal(std::wstring(kPhishingProtection), state) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (state == kOff) {
    output->clear();
    return PRC_OK;
  }
  if (state != kOn) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  AppendBrowsers(*output, {kSafari, kFirefox});
  return PRC_OK;
}

// Firefox 21.
#include "AntiphishingFirefox.h"

#include <string>
#include <vector>

#include "FileUtils.h"
#include "FirefoxUtils.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

const wchar_t kPrefs[] = L"prefs.js";
const wchar_t kSafeBrowsingOff[] = L"\"browser.safebrowsing.enabled\", false";

}  // namespace

PELUX_ANTIPHISHING_IMPL(ImplAntiphishing_Firefox_21_GetEnableForApplication) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> profiles;
  if (CFirefoxUtils::GetFirefoxProfiles_12X(profiles) < 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  for (const std::wstring& profile : profiles) {
    // A profile whose block cannot be found leaves the folder as it was: empty, never the
    // folder of the profile before, nor a prefs.js relative to the working folder.
    std::wstring folder;
    if (CFirefoxUtils::GetFirefoxProfileDir_12X(folder, profile) < 0 || folder.empty())
      return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
    const std::wstring prefs = folder + kPrefs;
    if (CFileUtils::IsFilePresent(prefs) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
    std::wstring text;
    if (CFileUtils::ReadFromTextFile(prefs, text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (text.find(kSafeBrowsingOff) != std::wstring::npos) {
      ClearBrowsers(*output);
      return PRC_OK;
    }
  }
  output->addVecVal(kFirefox);
  return PRC_OK;
}

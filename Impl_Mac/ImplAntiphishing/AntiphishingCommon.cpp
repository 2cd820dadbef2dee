// The common, table-driven antiphishing functions.
#include "AntiphishingCommon.h"

#include <string>

#include "AppleUtils.h"
#include "ModuleRegistration.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

const wchar_t kApps[] = L"APPS";

// One name of "APPS" and the browser it stands for, in the order they are tested.
const struct {
  const wchar_t* name;
  int browser;
} kNamedBrowsers[] = {{L"SAFARI", kSafari}, {L"FIREFOX", kFirefox}, {L"CHROME", kChrome}};

}  // namespace

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Common_GetModuleVersion) {
  return WriteModuleVersion(output);
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Common_GetProductVersion) {
  return ReadVersionThroughTables(&CAppleUtils::GetProductVersion, productId,
                                  securityInterfaceId, methodId, version, input, output);
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Common_GetInstalledApplications) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A missing row or entry leaves the text empty, which names no browser.
  typeProperty first;
  std::wstring apps;
  if (rows.getVecVal(0, first) == PRC_OK) first.getMapVal(std::wstring(kApps), apps);

  if (apps.find(L"ALL_WEB_BROWSER") != std::wstring::npos) {
    AppendBrowsers(*output, {kSafari, kFirefox, kChrome});
  } else {
    for (const auto& named : kNamedBrowsers)
      if (apps.find(named.name) != std::wstring::npos) output->addVecVal(named.browser);
  }
  // A list the output held before the call counts as well.
  int size = 0;
  if (output->getVecSize(size) != PRC_OK || size <= 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

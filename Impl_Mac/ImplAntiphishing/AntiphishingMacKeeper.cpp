// MacKeeper.
#include "AntiphishingMacKeeper.h"

#include <string>

#include "MacKeeperTool.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

// Texts of the replies, as the product prints them.
const wchar_t kNotRunning[] = L"MacKeeper without command line";
const wchar_t kProtectionOn[] = L"TRUE";

bool Holds(const std::wstring& text, const wchar_t* what) {
  return text.find(what) != std::wstring::npos;
}

}  // namespace

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_MacKeeper_GetInstalledAndSupportedApplications) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  AppendBrowsers(*output, {kSafari, kFirefox, kChrome, kFourthBrowser});
  return PRC_OK;
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_MacKeeper_GetEnabledForApplications) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring executable;
  std::wstring reply;
  const int rc = AskMacKeeper(MacKeeperCommandArguments(L"antiphishingIsProtectionEnabled"),
                              executable, reply);
  // A missing product yields no answer, which is a failed run here: the lookup's code goes to
  // the trail first.
  if (rc == PRC_ERR_NOT_FOUND) PELUX_FUNNEL(rc);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (Holds(reply, kNotRunning)) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (reply.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (Holds(reply, kProtectionOn))
    AppendBrowsers(*output, {kSafari, kFirefox, kChrome, kFourthBrowser});
  else
    output->clear();
  return PRC_OK;
}

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_MacKeeper_SetEnabledState) {
  int on = 0;
  if (input == nullptr || input->getVal(on) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // Protection can only be switched on.
  if (on == 0) return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
  std::wstring executable;
  std::wstring reply;
  const int rc = AskMacKeeper(MacKeeperCommandArguments(L"antiphishingEnableProtection"),
                              executable, reply);
  if (rc == PRC_ERR_NOT_FOUND) return PELUX_FUNNEL(rc);
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (Holds(reply, kNotRunning)) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  return PRC_OK;
}

// Trend Micro.
#include "AntiphishingTrendMicro.h"

#include <string>

#include "AppleUtils.h"
#include "TrendMicroManager.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

const wchar_t kPlistFile[] = L"PLIST_PATH_FILE";
const wchar_t kPlistKey[] = L"PLIST_PATH_KEY";
const wchar_t kPlistType[] = L"PLIST_TYPE_KEY";
const wchar_t kBrowsersFile[] = L"PLIST_PATH_FILE_BROWSERS";
const wchar_t kBrowsersType[] = L"PLIST_TYPE_KEY_BROWSERS";

// Each browser's switch key in the input, in the order the browsers are reported.
const struct {
  const wchar_t* key;
  int browser;
} kBrowserSwitches[] = {{L"PLIST_PATH_KEY_CHROME", kChrome},
                        {L"PLIST_PATH_KEY_FIREFOX", kFirefox},
                        {L"PLIST_PATH_KEY_SAFARI", kSafari}};

const wchar_t kOn[] = L"1";

// Reads the master switch into `on` and leaves the output an empty list. The code of the read,
// or of a value that is no text.
int ReadMasterSwitch(const typeProperty* input, typeProperty& output, bool& on) {
  int rc = CAppleUtils::GetValueFromPlistByDirectPath(input, &output);
  if (rc < 0) return rc;
  std::wstring text;
  rc = output.getVal(text);
  if (rc < 0) return rc;
  ClearBrowsers(output);
  on = text == kOn;
  return PRC_OK;
}

}  // namespace

PELUX_ANTIPHISHING_IMPL(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnAllBrowser) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  bool on = false;
  const int rc = ReadMasterSwitch(input, *output, on);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (on) AppendBrowsers(*output, {kSafari, kFirefox, kChrome});
  return PRC_OK;
}

PELUX_ANTIPHISHING_IMPL(ImplAntiphishing_TrendMicro_GetEnabledForApplicationsReturnForEachBrowser) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  bool on = false;
  int rc = ReadMasterSwitch(input, *output, on);
  if (rc < 0) return PELUX_FUNNEL(rc);
  if (!on) return PRC_OK;

  std::wstring file;
  std::wstring type;
  if ((rc = input->getMapVal(std::wstring(kBrowsersFile), file)) < 0 ||
      (rc = input->getMapVal(std::wstring(kBrowsersType), type)) < 0)
    return PELUX_FUNNEL(rc);
  typeProperty query;
  query.addMapVal(std::wstring(kPlistFile), file);
  query.addMapVal(std::wstring(kPlistType), type);
  for (const auto& browserSwitch : kBrowserSwitches) {
    std::wstring key;
    if (input->getMapVal(std::wstring(browserSwitch.key), key) < 0) continue;
    query.addMapVal(std::wstring(kPlistKey), key);
    typeProperty value;
    std::wstring text;
    if (CAppleUtils::GetValueFromPlistByDirectPath(&query, &value) == PRC_OK &&
        value.getVal(text) == PRC_OK && text == kOn)
      output->addVecVal(browserSwitch.browser);
  }
  return PRC_OK;
}

PELUX_ANTIPHISHING_IMPL(ImplAntiphishing_TrendMicro_SetStateProtection) {
  int wanted = 0;
  if (input == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const int read = input->getVal(wanted);
  if (read < 0) return PELUX_FUNNEL(read);
  if (wanted != 0 && wanted != 1) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (!IsTrendMicroManagerPresent()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring answer;
  if (RunTrendMicroManager({wanted == 1 ? L"enable" : L"disable", L"wtp"}, answer) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(ManagerSwitchResult(answer));
}

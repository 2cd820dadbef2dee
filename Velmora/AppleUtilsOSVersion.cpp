// CAppleUtils: the operating-system version.
#include <cwchar>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "Gestalt.h"

int32_t CAppleUtils::GetOSVersion(std::wstring& version) {
  const OSType selectors[3] = {gestaltSystemVersionMajor, gestaltSystemVersionMinor,
                               gestaltSystemVersionBugFix};
  SInt32 numbers[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (Gestalt(selectors[i], &numbers[i]) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  wchar_t buffer[256];
  std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), L"%d.%d.%d",
                static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                static_cast<int>(numbers[2]));
  version = buffer;
  return PRC_OK;
}

// Kaspersky Security 13.
#include "AntiphishingKaspersky.h"

#include <cwchar>
#include <string>

#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antiphishing;

namespace {

const wchar_t kConfiguration[] =
    L"/Library/Application Support/Kaspersky Lab/KAV/Binaries/config.xml";
const wchar_t kValueMarker[] = L"enabled\">";

// The text is searched, not parsed: from `from`, the value after the next `enabled">` up to the
// next "<" (or the end) must read as 1.
bool EnabledFrom(const std::wstring& text, std::wstring::size_type from) {
  if (from == std::wstring::npos) return false;
  const std::wstring::size_type marker = text.find(kValueMarker, from);
  if (marker == std::wstring::npos) return false;
  const std::wstring::size_type begin = marker + std::wcslen(kValueMarker);
  const std::wstring::size_type end = text.find(L'<', begin);
  const std::wstring value =
      end == std::wstring::npos ? text.substr(begin) : text.substr(begin, end - begin);
  return CStringUtils::StrToI32(value) == 1;
}

// The position of `what` at or after `from`; npos when `from` is npos or `what` is missing.
std::wstring::size_type FindFrom(const std::wstring& text, const wchar_t* what,
                                 std::wstring::size_type from) {
  return from == std::wstring::npos ? from : text.find(what, from);
}

}  // namespace

PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Kaspersky_KasperskySecurity_13_X_GetEnabledForApplications) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (CFileUtils::IsFilePresent(kConfiguration) != PRC_OK ||
      CFileUtils::ReadFromTextFile(kConfiguration, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);

  const bool files =
      EnabledFrom(text, FindFrom(text, L"Protection", text.find(L"File Monitoring")));
  // The web section's first "enabled" is the start of its switch's key name; the value's own
  // marker is looked for one character further on.
  std::wstring::size_type web =
      FindFrom(text, L"enabled", text.find(L"<key name=\"Web_Monitoring\">"));
  if (web != std::wstring::npos) ++web;
  if (!files || !EnabledFrom(text, web)) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  AppendBrowsers(*output, {kSafari, kFirefox, kChrome});
  return PRC_OK;
}

// Softwin BitDefender: plug-in folder, product and definitions facts, on-access scanning state and
// last scan time, read from fixed paths.
#include "Softwin.h"

#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kMainFolder[] = L"/Library/BitDefender";
const wchar_t kFallbackFolder[] = L"/Library/BitDefender/AVP/antivirus.bundle";
const wchar_t kEngineMark[] = L"av32bit_";
// Fewer entries than this in the main folder send the search on to the fallback folder too.
const size_t kEnoughEntries = 3;

const wchar_t* const kApplications[] = {L"/Library/BitDefender/BitDefender.app",
                                        L"/Library/BitDefender/AVP/BitDefender.app"};
const wchar_t kApplicationCommand[] = L"BitDefender.app/Contents/MacOS/BitDefender";
const wchar_t* const kSettingsLists[] = {L"/Library/Preferences/com.bitdefender.settings.plist",
                                         L"/Library/Preferences/com.bitdefender.avp.settings.plist"};
const wchar_t* const kUserPreferences[] = {
    L"/Library/Preferences/com.bitdefender.BitDefender.plist",
    L"/Library/Preferences/com.bitdefender.avp.BitDefender.plist"};

const struct {
  const wchar_t* item;
  const wchar_t* label;
} kLabels[] = {{L"Version", L"Version: "},
               {L"Signatures", L"Signature number: "},
               {L"Time", L"Update time GMT: "}};

// The update time is given in UTC and reported eight hours behind it.
const time_t kReportedOffset = 8 * 3600;

// "oas_scan" of the first settings list that holds it, as an integer output. 0, or -1.
int WriteOnAccessState(typeProperty* output) {
  for (const wchar_t* list : kSettingsLists) {
    std::wstring value;
    if (CAppleUtils::CF_GetPListInfo(list, L"oas_scan", value) < 0) continue;
    output->setVal(CStringUtils::StrToI32(value));
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

// The text of `text` from `from` up to the next `separator`, as a number; false when the
// separator is missing. `next` becomes the place behind the separator.
bool NumberUpTo(const std::wstring& text, std::wstring::size_type from, wchar_t separator,
                int& number, std::wstring::size_type& next) {
  const std::wstring::size_type at = text.find(separator, from);
  if (at == std::wstring::npos) return false;
  number = CStringUtils::StrToI32(text.substr(from, at - from));
  next = at + 1;
  return true;
}

// Sets the output to the text of an item of update.txt. 0, or -1 (funnel).
int WriteSummaryText(const wchar_t* item, int productId, int securityInterfaceId, int methodId,
                     const CSoftwareVersion* version, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  if (GetDataHelper(item, value, productId, securityInterfaceId, methodId, version) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(value);
  return PRC_OK;
}

}  // namespace

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> names;
  const int listed = CFileUtils::GetDirectoryList(kMainFolder, names);
  const size_t fromMain = names.size();
  if (listed < 0 || names.size() < kEnoughEntries) {
    if (CFileUtils::GetDirectoryList(kFallbackFolder, names) < 0 ||
        names.size() < kEnoughEntries)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].find(kEngineMark) == std::wstring::npos) continue;
    // Joined with the folder it was listed from: an engine entry of a main folder that had to
    // be topped up from the fallback folder lies in the main folder, not in the fallback.
    const wchar_t* folder = i < fromMain ? kMainFolder : kFallbackFolder;
    output->addVecVal(std::wstring(folder) + L"/" + names[i] + L"/Plugins");
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

extern "C" int GetDataHelper(const std::wstring& item, std::wstring& value, int productId,
                             int securityInterfaceId, int methodId,
                             const CSoftwareVersion* version) {
  const wchar_t* label = nullptr;
  for (const auto& known : kLabels) {
    if (item == known.item) label = known.label;
  }
  if (label == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  typeProperty folders;
  std::wstring folder;
  if (AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir(productId, securityInterfaceId,
                                                             methodId, version, nullptr,
                                                             &folders) < 0 ||
      folders.getVecVal(0, folder) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring summary = folder + L"/update.txt";
  std::wstring text;
  if (CFileUtils::IsFilePresent(summary) != PRC_OK ||
      CFileUtils::ReadFromTextFile(summary, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The first occurrence counts, also inside a longer label such as an engine's "Version: ".
  const std::wstring::size_type at = text.find(label);
  if (at == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type start = at + std::wcslen(label);
  const std::wstring::size_type end = text.find(L'\n', start);
  value = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileVersion) {
  return PELUX_FUNNEL(
      WriteSummaryText(L"Version", productId, securityInterfaceId, methodId, version, output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileSignatures) {
  return PELUX_FUNNEL(
      WriteSummaryText(L"Signatures", productId, securityInterfaceId, methodId, version, output));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  if (GetDataHelper(L"Time", value, productId, securityInterfaceId, methodId, version) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The whole instant moves back eight hours, so an update made before 08:00 UTC is dated the
  // day before instead of keeping its UTC date with the evening's hour (a day late).
  const time_t reported =
      static_cast<time_t>(CStringUtils::StrToI32(value)) - kReportedOffset;
  struct tm fields;
  if (::gmtime_r(&reported, &fields) == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime time;
  time.setMonth(fields.tm_mon + 1);
  time.setDay(fields.tm_mday);
  time.setYear(fields.tm_year + 1900);
  time.setHours(fields.tm_hour);
  time.setMinutes(fields.tm_min);
  time.setSeconds(fields.tm_sec);
  output->setVal(time);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // As root a copy root does not trust counts as missing: the next place is looked at.
  for (const wchar_t* application : kApplications) {
    if (CFileUtils::IsFilePresent(application) != PRC_OK) continue;
    std::wstring value;
    const int32_t read = CDecidingFiles::BundlePlistValue(application, L"CFBundleVersion", value);
    if (read == PRC_ERR_NOT_FOUND) continue;
    if (read < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    output->addVecVal(value);
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kApplicationCommand, pid, false, false) < 0) {
    output->setVal(0);
    return PRC_OK;
  }
  return WriteOnAccessState(output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return WriteOnAccessState(output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring home;
  if (CFileUtils::GetCurrentUserHomeDirectory(home) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (const wchar_t* preferences : kUserPreferences) {
    const std::wstring path = home + preferences;
    if (CFileUtils::IsFilePresent(path) != PRC_OK) continue;
    std::wstring text;
    typeTime time;
    if (CAppleUtils::CF_GetPListInfo(path, L"_LastScan", text) < 0 ||
        GetDateHelper(text, time) < 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    output->setVal(time);
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

extern "C" int GetDateHelper(const std::wstring& text, typeTime& time) {
  if (text == L"never") return PRC_OK;
  // Each field is set as soon as it is read, so a text cut short leaves the earlier ones set.
  std::wstring::size_type next = 0;
  int number = 0;
  if (!NumberUpTo(text, next, L'/', number, next)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  time.setMonth(number);
  if (!NumberUpTo(text, next, L'/', number, next)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  time.setDay(number);
  if (!NumberUpTo(text, next, L' ', number, next)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  time.setYear(number + 2000);
  const std::wstring::size_type hourStart = next;
  if (!NumberUpTo(text, next, L':', number, next)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A 12-hour clock; 12 stays 12 with "AM" as with "PM".
  if (number <= 11 && text.find(L"PM", hourStart) != std::wstring::npos) number += 12;
  time.setHours(number);
  if (!NumberUpTo(text, next, L' ', number, next)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  time.setMinutes(number);
  return PRC_OK;
}

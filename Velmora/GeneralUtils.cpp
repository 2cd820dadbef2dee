// CGeneralUtils: times, administrator check, environment, versions, language codes, threat-log
// filtering, duplicate removal and search over values.
#include "GeneralUtils.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <string>
#include <unordered_set>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"

namespace {

struct LanguageEntry {
  const wchar_t* text;
  int32_t code;
};

// English language names, searched for in this order.
const LanguageEntry kEnglishNames[] = {
    {L"bulgarian", 9},   {L"chineses", 13},   {L"chineset", 14},  {L"czech", 17},
    {L"dutch", 19},      {L"english", 20},    {L"french", 27},    {L"german", 29},
    {L"hungarian", 35},  {L"italiano", 39},   {L"polish", 47},    {L"portuguese", 48},
    {L"russian", 52},    {L"slovak", 55},     {L"slovenia", 56},  {L"spanish", 57},
    {L"vietnamese", 66},
};

// ISO 639-1 codes ("zhs" and "zht" for Chinese in simplified and traditional script).
const LanguageEntry kIsoCodes[] = {
    {L"af", 1},  {L"sq", 2},  {L"ar", 3},   {L"hy", 4},   {L"az", 5},  {L"eu", 6},  {L"be", 7},
    {L"bs", 8},  {L"bg", 9},  {L"my", 10},  {L"ca", 11},  {L"zh", 12}, {L"zhs", 13}, {L"zht", 14},
    {L"hr", 16}, {L"cs", 17}, {L"da", 18},  {L"nl", 19},  {L"en", 20}, {L"eo", 22}, {L"et", 23},
    {L"fo", 24}, {L"fa", 25}, {L"fi", 26},  {L"fr", 27},  {L"fy", 28}, {L"de", 29}, {L"el", 30},
    {L"gu", 31}, {L"ha", 32}, {L"he", 33},  {L"hi", 34},  {L"hu", 35}, {L"is", 36}, {L"id", 37},
    {L"ga", 38}, {L"it", 39}, {L"ja", 40},  {L"ko", 41},  {L"lv", 42}, {L"lt", 43}, {L"ms", 44},
    {L"no", 45}, {L"pl", 47}, {L"pt", 48},  {L"pa", 50},  {L"ro", 51}, {L"ru", 52}, {L"sa", 53},
    {L"sr", 54}, {L"sk", 55}, {L"sl", 56},  {L"es", 57},  {L"sv", 59}, {L"tt", 60}, {L"th", 61},
    {L"tr", 62}, {L"uk", 63}, {L"ur", 64},  {L"uz", 65},  {L"vi", 66}, {L"mk", 70}, {L"ta", 71},
};

// Language names as written in Japanese: "英語" (English) and "日本人" (Japanese).
const wchar_t kJapaneseEnglish[] = L"\u82F1\u8A9E";
const wchar_t kJapaneseJapanese[] = L"\u65E5\u672C\u4EBA";

const int32_t kCodeEnglish = 20;
const int32_t kCodeJapanese = 40;

}  // namespace

namespace Pelux {

int32_t CGeneralUtils::EpochSecondsToTypeTime(uint64_t seconds, typeTime& time) {
  time = typeTime(static_cast<time_t>(seconds));
  return PRC_OK;
}

int32_t CGeneralUtils::ConvertTypeTimeFromGMTToLocalTime(typeTime& time) {
  struct tm utc = {};
  utc.tm_year = static_cast<int>(time.getYear()) - 1900;
  utc.tm_mon = static_cast<int>(time.getMonth()) - 1;
  utc.tm_mday = time.getDay();
  utc.tm_hour = time.getHours();
  utc.tm_min = time.getMinutes();
  utc.tm_sec = time.getSeconds();
  utc.tm_isdst = 0;
  // The offset applied is the one in force at the converted moment itself.
  const time_t moment = ::timegm(&utc);
  struct tm local = {};
  if (::localtime_r(&moment, &local) == nullptr) return PRC_OK;
  time.setYear(local.tm_year + 1900);
  time.setMonth(local.tm_mon + 1);
  time.setDay(local.tm_mday);
  time.setHours(local.tm_hour);
  time.setMinutes(local.tm_min);
  time.setSeconds(local.tm_sec);
  return PRC_OK;
}

int32_t CGeneralUtils::HasAdministrativePrivilages() {
  return ::getuid() == 0 ? PRC_OK : PRC_ERR_GENERAL;
}

int32_t CGeneralUtils::AppendToExecutablePath(std::wstring& path) {
  return CAppleUtils::AppendToExecutablePath(path);
}

int32_t CGeneralUtils::GetVelmoraVersion(std::wstring& version) {
  version = L"3.6.7336.2";
  return PRC_OK;
}

int32_t CGeneralUtils::GetMajorVersion(const Pelux::CSoftwareVersion* version) {
  if (version == nullptr) return PRC_ERR_GENERAL;
  const std::vector<uint32_t> components = version->toUI32Vec();
  if (components.empty()) return PRC_ERR_GENERAL;
  return static_cast<int32_t>(components[0]);
}

int32_t CGeneralUtils::GetEnvironmentVariable(const std::wstring& name, std::wstring& value) {
  const char* found = std::getenv(CStringUtils::WStringToString(name).c_str());
  if (found == nullptr) return PRC_ERR_GENERAL;
  value = CStringUtils::StringToWString(std::string(found));
  return PRC_OK;
}

int32_t CGeneralUtils::GetPeluxLanguageCodeFromString(const std::wstring& text,
                                                      const std::wstring& language,
                                                      int32_t& code) {
  code = 0;
  std::wstring lowered = text;
  CStringUtils::ToLower(lowered);

  if (language == L"english") {
    for (const LanguageEntry& entry : kEnglishNames) {
      if (lowered.find(entry.text) != std::wstring::npos) {
        code = entry.code;
        break;
      }
    }
  } else if (language == L"japanese") {
    // English first, as in the English table.
    if (lowered.find(kJapaneseEnglish) != std::wstring::npos) {
      code = kCodeEnglish;
    } else if (lowered.find(kJapaneseJapanese) != std::wstring::npos) {
      code = kCodeJapanese;
    }
  }
  return PRC_OK;
}

int32_t CGeneralUtils::GetPeluxLanguageCodeFromISO639_1(const std::wstring& iso, int32_t& code) {
  code = 0;
  for (const LanguageEntry& entry : kIsoCodes) {
    if (iso == entry.text) {
      code = entry.code;
      break;
    }
  }
  return PRC_OK;
}

std::vector<typeProperty> CGeneralUtils::FilterThreatLog(const typeProperty* filter,
                                                         const std::vector<typeProperty>* entries) {
  std::vector<typeProperty> kept;
  if (entries == nullptr) return kept;
  if (filter == nullptr) return *entries;

  int filterAction = 0, filterSeverity = 0;
  typeTime filterSince;
  const bool hasAction = filter->getMapVal(L"ActionTaken", filterAction) == PRC_OK;
  const bool hasSeverity = filter->getMapVal(L"Severity", filterSeverity) == PRC_OK;
  const bool hasSince = filter->getMapVal(L"ThreatSince", filterSince) == PRC_OK;
  if (!hasAction && !hasSeverity && !hasSince) return *entries;

  // An entry that lacks a key a present filter key tests (or holds it as another kind) cannot
  // be shown to pass, and is left out.
  for (const typeProperty& entry : *entries) {
    if (hasSince) {
      typeTime identified;
      if (entry.getMapVal(L"ThreatIdentifiedTime", identified) != PRC_OK) continue;
      if (identified.compare(filterSince) < 0) continue;
    }
    if (hasAction) {
      int action = 0;
      if (entry.getMapVal(L"ActionTaken", action) != PRC_OK) continue;
      if (action < filterAction) continue;
    }
    if (hasSeverity) {
      int severity = 0;
      if (entry.getMapVal(L"Severity", severity) != PRC_OK) continue;
      if (severity != filterSeverity) continue;
    }
    kept.push_back(entry);
  }
  return kept;
}

int32_t CGeneralUtils::RemoveDuplicates(std::vector<std::wstring>& items) {
  std::unordered_set<std::wstring> seen;
  std::vector<std::wstring> unique;
  unique.reserve(items.size());
  for (std::wstring& item : items) {
    if (seen.insert(item).second) unique.push_back(std::move(item));
  }
  items.swap(unique);
  return PRC_OK;
}

int32_t CGeneralUtils::RemoveDuplicates(typeProperty& items) {
  if (items.getType() != 5) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int count = 0;
  const int rc = items.getVecSize(count);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);

  std::vector<typeProperty> elements;
  const int readRc = items.getVal(elements);
  if (readRc != PRC_OK) return PELUX_FUNNEL(readRc);

  // Mark the repeats first, then delete them from the back so the indexes stay valid.
  std::vector<int> repeats;
  for (int i = 1; i < static_cast<int>(elements.size()); ++i) {
    for (int j = 0; j < i; ++j) {
      if (elements[static_cast<size_t>(j)] == elements[static_cast<size_t>(i)]) {
        repeats.push_back(i);
        break;
      }
    }
  }
  for (auto it = repeats.rbegin(); it != repeats.rend(); ++it) {
    const int delRc = items.delVecVal(*it);
    if (delRc != PRC_OK) return PELUX_FUNNEL(delRc);
  }
  return PRC_OK;
}

int32_t CGeneralUtils::Search(const typeProperty& source, const typeProperty& words, bool& found) {
  found = false;
  std::vector<std::wstring> keys;
  const int rc = source.getMapKeys(keys);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);

  for (const std::wstring& key : keys) {
    std::wstring value;
    if (source.getMapVal(key, value) != PRC_OK) continue;
    int count = 0;
    if (words.getVecSize(count) != PRC_OK) continue;
    for (int i = 0; i < count; ++i) {
      std::wstring word;
      if (words.getVecVal(i, word) != PRC_OK) continue;
      if (CStringUtils::CaseInsensitiveFind(word, value) != std::wstring::npos) {
        found = true;
        break;
      }
    }
  }
  return PRC_OK;
}

}  // namespace Pelux

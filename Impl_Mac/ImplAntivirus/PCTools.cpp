// PC Tools iAntiVirus.
#include "PCTools.h"

#include <ctime>

#include "AppleUtils.h"
#include "Common.h"
#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"
#include "XPathUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kGuardProcess[] = L"iAntiVirus";
const wchar_t kSettings[] = L"/Library/iAntiVirus/iav.conf";
const wchar_t kGuardSetting[] = L"onguard";
const wchar_t kDataFiles[] = L"PRODUCT_DATA_FILES";
const wchar_t kBundleId[] = L"PRODUCT_BUNDLE_ID";
const wchar_t kDefinitionSets[] = L"/vdbCollection/vdbList/vdbVersion";

// Builds of version "1.0" made from 27 January 2009 on are version 1.33; "1.4" builds are 1.36.
const wchar_t kCorrectedFourBuild[] = L"1.36";
const wchar_t kCorrectedLateBuild[] = L"1.33";

// The newest version part, "0" when the set leaves it empty.
std::wstring PartOrZero(const std::wstring& part) { return part.empty() ? L"0" : part; }

// Sets the candidate's date (or date and time) from a set's "time"; false when the set is to be
// skipped. Eight or nine characters hold YYYYMMDD, the time of day staying what the previous
// set left; ten or more are seconds since 1970 (UTC).
bool ReadSetTime(const std::wstring& text, typeTime& candidate) {
  if (text.size() < 8) return false;
  if (text.size() <= 9) {
    candidate.setYear(CStringUtils::StrToI32(text.substr(0, 4)));
    candidate.setMonth(CStringUtils::StrToI32(text.substr(4, 2)));
    candidate.setDay(CStringUtils::StrToI32(text.substr(6, 2)));
    return true;
  }
  const time_t seconds = static_cast<time_t>(CStringUtils::StrToI32(text));
  struct tm local;
  if (::localtime_r(&seconds, &local) == nullptr) return false;
  candidate.setYear(local.tm_year + 1900);
  candidate.setDay(local.tm_mday);
  candidate.setMonth(local.tm_mon + 1);
  candidate.setHours(local.tm_hour);
  candidate.setMinutes(local.tm_min);
  candidate.setSeconds(local.tm_sec);
  return true;
}

// Applies the creation-date rule to a "1.0" version: each table row's application, in order,
// whose Info.plist creation date can be read decides; a late one makes the text "1.33", an
// early one ends the search. -1 when the rows or a row's bundle identifier cannot be read.
int CorrectByCreationDate(int productId, int securityInterfaceId, int methodId,
                          const CSoftwareVersion* version, typeProperty* input,
                          std::wstring& text) {
  typeProperty rows;
  int count = 0;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0 ||
      rows.getVecSize(count) != PRC_OK)
    return PRC_ERR_GENERAL;
  const typeTime lateBuildsFrom(0, 0, 0, 0, 27, 1, 2009);
  for (int i = 0; i < count; ++i) {
    hash_map<std::wstring, typeProperty> map;
    if (rows.getVecVal(i, map) != PRC_OK) return PRC_ERR_GENERAL;
    std::wstring bundleId;
    if (typeProperty(map).getMapVal(std::wstring(kBundleId), bundleId) != PRC_OK)
      return PRC_ERR_GENERAL;
    std::wstring application;
    if (CAppleUtils::LS_GetAppPathByAppId(bundleId, application) < 0) continue;
    const std::wstring infoPlist = application + L"/Contents/Info.plist";
    typeTime created;
    if (CFileUtils::IsFilePresent(infoPlist) < 0 ||
        CAppleUtils::CF_GetFileCreationDate(CStringUtils::WStringToString(infoPlist), created) < 0)
      continue;
    if (!(created >= lateBuildsFrom)) break;
    text = kCorrectedLateBuild;
  }
  return PRC_OK;
}

// Sets the output to the newest definition set's time (`time`) or version. -1 when there is none.
int WriteNewestDefinition(int productId, int securityInterfaceId, int methodId,
                          const CSoftwareVersion* version, typeProperty* input,
                          typeProperty* output, bool time) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring definitionVersion;
  typeTime definitionTime;
  if (AntivirusImpl_PCTools_iAntiVirus_GetLatestDefInfo(productId, securityInterfaceId, methodId,
                                                        version, input, definitionVersion,
                                                        definitionTime) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (time)
    output->setVal(definitionTime);
  else
    output->setVal(definitionVersion);
  return PRC_OK;
}

}  // namespace

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // The guard is off while its process does not run, whatever the settings say.
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kGuardProcess, pid, false, true) < 0) {
    output->setVal(0);
    return PRC_OK;
  }
  std::wstring settings;
  if (CFileUtils::ReadFromTextFile(kSettings, settings) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type at = settings.find(kGuardSetting);
  if (at == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type end = settings.find(L'\n', at);
  const std::wstring line =
      settings.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
  output->setVal(line.find(L"true") != std::wstring::npos ? 1 : 0);
  return PRC_OK;
}

extern "C" int AntivirusImpl_PCTools_iAntiVirus_GetLatestDefInfo(
    int productId, int securityInterfaceId, int methodId, const Pelux::CSoftwareVersion* version,
    typeProperty* input, std::wstring& definitionVersion, typeTime& definitionTime) {
  typeProperty first;
  std::wstring file;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getMapVal(std::wstring(kDataFiles), file) != PRC_OK ||
      CFileUtils::IsFilePresent(file) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CXpathUtils document;
  std::vector<TiXmlNode*> sets;
  if (document.LoadXml(file) < 0 || document.RunXPath(kDefinitionSets, sets) < 0 || sets.empty())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  definitionVersion.clear();
  definitionTime.reset();
  // One candidate carried from set to set: a date-only "time" keeps the time of day before it.
  typeTime candidate;
  std::wstring major;
  std::wstring minor;
  std::wstring build;
  for (TiXmlNode* set : sets) {
    if (!ReadSetTime(CXpathUtils::getAttribute(set, L"time"), candidate)) continue;
    // Strictly later only: of several sets with the same time the first one wins.
    if (candidate > definitionTime) {
      definitionTime = candidate;
      major = CXpathUtils::getAttribute(set, L"majorVersion");
      minor = CXpathUtils::getAttribute(set, L"minorVersion");
      build = CXpathUtils::getAttribute(set, L"buildNumber");
    }
  }
  if (major.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  definitionVersion = major + L"." + PartOrZero(minor) + L"." + PartOrZero(build);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_1_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (AntivirusImpl_Common_GetProductVersion(productId, securityInterfaceId, methodId, version,
                                             input, output) < 0 ||
      output->getVecVal(0, text) != PRC_OK || text.empty())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The product's own corrections, in this order; any version holding "1.4" is a 1.36 build
  // (2.1.45 included), as the product's makers state.
  if (text.find(L"1.4") != std::wstring::npos) text = kCorrectedFourBuild;
  if (text.find(L"1.0") != std::wstring::npos &&
      CorrectByCreationDate(productId, securityInterfaceId, methodId, version, input, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->clear();
  output->addVecVal(text);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileVersion) {
  return WriteNewestDefinition(productId, securityInterfaceId, methodId, version, input, output,
                               false);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileTime) {
  return WriteNewestDefinition(productId, securityInterfaceId, methodId, version, input, output,
                               true);
}

// McAfee.
#include "McAfee.h"

#include <string>
#include <vector>

#include "AppleUtils.h"
#include "Common.h"
#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kVscanx[] = L"/usr/local/vscanx/vscanx";
const wchar_t kUvscan[] = L"/usr/local/vscanx/uvscan";
const wchar_t kMacScannerFramework[] =
    L"/Library/Frameworks/MacScanner.framework/Versions/A/MacScanner";
const wchar_t kVirex72BundleId[] = L"com.nai.virex72";
const wchar_t kInfoPlist[] = L"/Contents/Info.plist";
const wchar_t kGetInfoString[] = L"CFBundleGetInfoString";
const wchar_t kPreferencesFolder[] = L"/Library/Preferences/";
const wchar_t kDatsFolder[] = L"/usr/local/McAfee/AntiMalware/dats/";

const wchar_t kScanCommandParameter[] = L"MCAFEE_VIRUSSCAN_SCAN_COMMAND";
const wchar_t kPreferenceListParameter[] = L"MCAFEE_PREF_PLIST";
const wchar_t kPreferenceKeyParameter[] = L"MCAFEE_PREF_PLIST_KEY";

const wchar_t kScanEngineMarker[] = L"Scan engine";
const wchar_t kVirusDataMarker[] = L"Virus data file";
const wchar_t kCreatedMarker[] = L"created ";

// The method whose table inputs name Internet Security's definitions version.
const int kVersionMethodId = 1;


// The scanner's exit statuses and the outcomes they give.
const int kScanExitClean = 0;
const int kScanExitCleanToo = 6;
const int kScanExitTwo = 3;
const int kOutcomeTwo = 2;
const int kOutcomeThree = 3;

const std::wstring::size_type npos = std::wstring::npos;

// The text before the first `stop` (all of it when there is none).
std::wstring UpTo(const std::wstring& text, wchar_t stop) {
  const std::wstring::size_type at = text.find(stop);
  return at == npos ? text : text.substr(0, at);
}

// A text parameter of a table row; -1 when it is missing, not text or empty.
int RowText(const typeProperty& row, const wchar_t* key, std::wstring& value) {
  if (row.getMapVal(std::wstring(key), value) != PRC_OK || value.empty()) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The preference list and key named by the method's first table row. 0; -1 when the table
// inputs fail; `missingList` when the list does not exist.
int PreferenceSource(int productId, int securityInterfaceId, int methodId,
                     const CSoftwareVersion* version, const typeProperty* input,
                     int missingList, std::wstring& list, std::wstring& key) {
  typeProperty row;
  std::wstring name;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, row) < 0 ||
      RowText(row, kPreferenceListParameter, name) < 0 ||
      RowText(row, kPreferenceKeyParameter, key) < 0)
    return PRC_ERR_GENERAL;
  list = std::wstring(kPreferencesFolder) + name;
  if (CFileUtils::IsFilePresent(list) < 0) return missingList;
  return PRC_OK;
}

// The text under the key of the preference list that the method's first table row names. 0, or -1.
int PreferenceText(int productId, int securityInterfaceId, int methodId,
                   const CSoftwareVersion* version, const typeProperty* input,
                   std::wstring& value) {
  std::wstring list;
  std::wstring key;
  if (PreferenceSource(productId, securityInterfaceId, methodId, version, input,
                       PRC_ERR_GENERAL, list, key) < 0 ||
      CAppleUtils::CF_GetPListInfo(list, key, value) < 0)
    return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The table-driven product version's first element, cut at its first blank. The output keeps
// what the reader wrote when it holds no text.
int CommonVersionText(int productId, int securityInterfaceId, int methodId,
                      const CSoftwareVersion* version, typeProperty* input, typeProperty* output,
                      std::wstring& text) {
  if (AntivirusImpl_Common_GetProductVersion(productId, securityInterfaceId, methodId, version,
                                             input, output) < 0 ||
      output->getVecVal(0, text) != PRC_OK)
    return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The `length` characters that start `offset` characters after the marker's start in the
// tool's "--version" text. -1 when the tool cannot be run, the marker is missing or the text
// ends before the value; a value cut short by the end of the text is kept.
int ToolVersionPiece(const wchar_t* tool, bool checkPresence, const wchar_t* marker,
                     std::wstring::size_type offset, std::wstring::size_type length,
                     std::wstring& value) {
  if (checkPresence && CFileUtils::IsFilePresent(tool) < 0) return PRC_ERR_GENERAL;
  std::wstring text;
  int exitCode = 0;
  if (RunTool(tool, {L"--version"}, text, exitCode) < 0) return PRC_ERR_GENERAL;
  const std::wstring::size_type at = text.find(marker);
  if (at == npos || at + offset >= text.size()) return PRC_ERR_GENERAL;
  value = text.substr(at + offset, length);
  return PRC_OK;
}

int WriteToolVersionPiece(typeProperty* output, const wchar_t* tool, bool checkPresence,
                          const wchar_t* marker, std::wstring::size_type offset,
                          std::wstring::size_type length) {
  if (output == nullptr) return PRC_ERR_INVALIDARGS;
  std::wstring value;
  if (ToolVersionPiece(tool, checkPresence, marker, offset, length, value) < 0)
    return PRC_ERR_GENERAL;
  output->setVal(value);
  return PRC_OK;
}

// The Virex 7.2 version in an info string: the word after "Virex ", and the build (the digits
// after the last "." of the number that follows "Version ") when it is not 0. -1 when either
// marker is missing.
int Virex72Version(const std::wstring& info, std::wstring& version) {
  static const wchar_t kProduct[] = L"Virex ";
  static const wchar_t kVersion[] = L"Version ";
  const std::wstring::size_type product = info.find(kProduct);
  if (product == npos) return PRC_ERR_GENERAL;
  const std::wstring::size_type s = product + (sizeof(kProduct) / sizeof(wchar_t) - 1);
  const std::wstring::size_type blank = info.find(L' ', s);
  version = info.substr(s, blank == npos ? npos : blank - s);

  const std::wstring::size_type versionWord = info.find(kVersion, s);
  if (versionWord == npos) return PRC_ERR_GENERAL;
  const std::wstring::size_type number = versionWord + (sizeof(kVersion) / sizeof(wchar_t) - 1);
  const std::wstring::size_type w = info.find(L' ', number);
  const std::wstring::size_type end = w == npos ? info.size() : w;
  // The build is the number's own last piece: a dot before the number does not count.
  const std::wstring::size_type dot = end > number ? info.rfind(L'.', end - 1) : npos;
  if (dot == npos || dot < number) return PRC_OK;
  const std::wstring build = info.substr(dot + 1, end - dot - 1);
  if (CStringUtils::StrToI32(build) != 0) version += L"." + build;
  return PRC_OK;
}

// The definitions' creation date in uvscan's "--version" text: "created " after the
// "Virus data file" marker, then month name, day and year up to the line end.
int Virex75DataFileDate(const std::wstring& text, typeTime& date) {
  const std::wstring::size_type a = text.find(kVirusDataMarker);
  if (a == npos) return PRC_ERR_GENERAL;
  const std::wstring::size_type b = text.find(kCreatedMarker, a + 17);
  if (b == npos) return PRC_ERR_GENERAL;
  const std::wstring::size_type c = text.find(L' ', b + 9);
  if (c == npos) return PRC_ERR_GENERAL;
  int32_t month = 0;
  if (CStringUtils::ConvertMonthToLong(text.substr(b + 8, c - (b + 8)), month) < 0)
    return PRC_ERR_GENERAL;
  const std::wstring::size_type d = text.find(L' ', c + 1);
  if (d == npos) return PRC_ERR_GENERAL;
  const std::wstring::size_type e = text.find(L'\n', d + 1);
  if (e == npos) return PRC_ERR_GENERAL;
  const int day = CStringUtils::StrToI32(text.substr(c, d - c));
  const int year = CStringUtils::StrToI32(text.substr(d, e - d));
  typeTime result;
  result.setYear(year);
  result.setMonth(month);
  result.setDay(day);
  // A day or year that is no number makes no date.
  if (!result.isValid()) return PRC_ERR_GENERAL;
  date = result;
  return PRC_OK;
}

// The scan outcome of the scanner's exit status and output.
int ScanOutcomeOf(int exitCode, const std::wstring& report) {
  if (exitCode == kScanExitClean || exitCode == kScanExitCleanToo) return kScanClean;
  if (exitCode == kScanExitTwo) return kOutcomeTwo;
  return report.find(L"Found") != npos ? kScanThreatsLeft : kOutcomeThree;
}

}  // namespace

// ---- product versions ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (CommonVersionText(productId, securityInterfaceId, methodId, version, input, output, text) <
      0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->clear();
  output->addVecVal(UpTo(text, L' '));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex85_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (CommonVersionText(productId, securityInterfaceId, methodId, version, input, output, text) <
      0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring result = UpTo(text, L' ');
  static const wchar_t kBuild[] = L"build ";
  const std::wstring::size_type build = text.find(kBuild);
  if (build != npos)
    result += L"." + UpTo(text.substr(build + (sizeof(kBuild) / sizeof(wchar_t) - 1)), L')');
  output->clear();
  output->addVecVal(result);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex72_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CDecidingFiles::IsFilePresent(kVscanx) < 0 ||
      CDecidingFiles::IsFilePresent(kMacScannerFramework) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring application;
  std::wstring info;
  if (CAppleUtils::LS_GetAppPathByAppId(kVirex72BundleId, application) < 0 ||
      CAppleUtils::CF_GetPListInfo(application + kInfoPlist, kGetInfoString, info,
                                    LinkPolicy::FollowLast) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring result;
  if (Virex72Version(info, result) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(result);
  return PRC_OK;
}

// ---- scanner version texts ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex72_GetEngineVersion) {
  return PELUX_FUNNEL(WriteToolVersionPiece(output, kVscanx, true, kScanEngineMarker, 13, 6));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex72_GetDataFileVersion) {
  return PELUX_FUNNEL(WriteToolVersionPiece(output, kVscanx, true, kVirusDataMarker, 17, 4));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetEngineVersion) {
  return PELUX_FUNNEL(WriteToolVersionPiece(output, kUvscan, false, kScanEngineMarker, 13, 6));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetDataFileVersion) {
  return PELUX_FUNNEL(WriteToolVersionPiece(output, kUvscan, false, kVirusDataMarker, 17, 4));
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  int exitCode = 0;
  if (RunTool(kUvscan, {L"--version"}, text, exitCode) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime date;
  if (Virex75DataFileDate(text, date) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

// ---- scan ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_ScanFile) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  const int read = ReadPathsToScanWithoutCleaning(input, paths);
  if (read < 0) return PELUX_FUNNEL(read);

  typeProperty row;
  std::wstring command;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, row) < 0 ||
      RowText(row, kScanCommandParameter, command) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The scanner runs by its absolute path only.
  if (command[0] != L'/' || CFileUtils::IsFilePresent(command) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::vector<std::wstring> args{L"-ru"};
  AppendPathArguments(paths, args);

  typeTime begin;
  typeTime end;
  std::wstring report;
  int exitCode = 0;
  if (RunTimedTool(command, args, report, exitCode, begin, end) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  AddScanResult(output, begin, end, ScanOutcomeOf(exitCode, report));
  return PRC_OK;
}

// ---- preference list ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_GetValueFromPreferencePlist) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  if (PreferenceText(productId, securityInterfaceId, methodId, version, input, value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(value);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_GetTimeFromPreferencePlist) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring list;
  std::wstring key;
  const int rc = PreferenceSource(productId, securityInterfaceId, methodId, version, input,
                                  PRC_ERR_NOT_FOUND, list, key);
  if (rc < 0) return PELUX_FUNNEL(rc);
  typeTime date;
  if (CAppleUtils::CF_GetPListDate(list, key, date) >= 0) {
    output->setVal(date);
    return PRC_OK;
  }
  // Not stored as a date: seconds since 1970.
  std::wstring value;
  if (CAppleUtils::CF_GetPListInfo(list, key, value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(typeTime(static_cast<time_t>(CStringUtils::StrToI64(value))));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  if (PreferenceText(productId, securityInterfaceId, methodId, version, input, value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (value == L"1")
    output->setVal(1);
  else if (value == L"0")
    output->setVal(0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty value;
  const int rc = AntivirusImpl_McAfee_GetValueFromPreferencePlist(
      productId, securityInterfaceId, kVersionMethodId, version, input, &value);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring text;
  value.getVal(text);
  // The major version names a folder: nothing else may come through.
  const std::wstring major = UpTo(text, L'.');
  if (!IsPlainPathPiece(major)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(std::wstring(kDatsFolder) + major + L"/");
  return PRC_OK;
}

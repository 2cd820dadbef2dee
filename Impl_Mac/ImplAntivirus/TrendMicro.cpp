// Trend Micro: the readers of the products' own files and the TMAVMacintosh scanner's real-time
// state.
#include "TrendMicro.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "ProcessUtils.h"
#include "SqliteUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kReadme[] = L"/opt/TrendMicro/TMAVMacintosh/README";
const wchar_t kScannerSettings[] = L"/opt/TrendMicro/TMAVMacintosh/tmavmac.xml";
const wchar_t kCoreTool[] = L"/opt/TrendMicro/TMAVMacintosh/TMAVMAC.services/tmavmaccore";
const wchar_t kServiceProcess[] = L"tmavmachttpd";
const wchar_t kUIMgmt[] =
    L"/Library/Application Support/TrendMicro/TmccMac/UIMgmt.app/Contents/MacOS/UIMgmt";
const wchar_t kConfigurationFolder[] = L"/Library/Application Support/TrendMicro/common/conf/";

const char kEngineMarker[] = "dt_CP_lstUpd";
const wchar_t kModuleStopped[] = L"tmavmacmod module is stopped";

const wchar_t kDirectoryCheck[] = L"DIRECTORY_CHECK";
const wchar_t kXmlFile[] = L"TRENDMICRO_XMLFILE";
const wchar_t kXmlOuterKey[] = L"TRENDMICRO_XMLPARAM1";
const wchar_t kXmlInnerKey[] = L"TRENDMICRO_XMLPARAM2";
const wchar_t* const kSqliteInputs[] = {L"SQLite_PATH_FILE", L"SQLite_TABLE_NAME",
                                        L"SQLite_COLUMN_SELECT_NAME", L"SQLite_COLUMN_FROM_NAME",
                                        L"SQLite_COLUMN_FROM_VALUE"};

const wchar_t kTextTag[] = L"\\s";
const std::wstring::size_type kTagLength = 2;

// Configuration times before this year are taken for unset.
const int kEarliestConfigurationYear = 1991;
// The largest year the time value's 16-bit field holds.
const int kLargestYear = 65535;

// -32 and -4 pass unchanged, any other negative code becomes -1.
int Narrowed(int code) {
  if (code >= 0 || code == PRC_ERR_ACCESSDENIED || code == PRC_ERR_INVALIDSTATE) return code;
  return PRC_ERR_GENERAL;
}

// The configuration value the first table row points at (file, outer and inner key).
// Narrowed codes for the table reads, GetXMLValue's own otherwise.
int ReadPointedValue(int productId, int securityInterfaceId, int methodId,
                     const CSoftwareVersion* version, const typeProperty* input,
                     std::wstring& value) {
  typeProperty first;
  const int read =
      ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first);
  if (read < 0) return Narrowed(read);
  std::wstring keys[3];
  const wchar_t* const names[3] = {kXmlFile, kXmlOuterKey, kXmlInnerKey};
  for (int i = 0; i < 3; ++i) {
    const int found = first.getMapVal(std::wstring(names[i]), keys[i]);
    if (found < 0) return Narrowed(found);
  }
  return AntivirusImpl_TrendMicro1_GetXMLValue(keys[0], keys[1], keys[2], value);
}

// Sets the output to the text of one entry of tmavmac.xml; the entry's code on failure.
int WriteScannerEntry(const wchar_t* name, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int read = AntivirusImpl_TrendMicro3Beta_GetValueFromXml(name, value);
  if (read < 0) return PELUX_FUNNEL(read);
  output->setVal(value);
  return PRC_OK;
}

}  // namespace

// ---- product and engine versions ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring readme;
  if (CDecidingFiles::ReadFromTextFile(kReadme, readme) < 0 || readme.empty())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  static const wchar_t kLabel[] = L"Version";
  const std::wstring::size_type label = readme.find(kLabel);
  if (label == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type begin = label + std::wcslen(kLabel);
  const std::wstring::size_type end = readme.find(L'\n', begin);
  // Only blanks, tabs and line feeds are trimmed: "Version: 3.0" keeps its colon.
  const std::wstring found = CStringUtils::Trim(
      readme.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
  if (found.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(found);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro1_GetEngineVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeByteStream bytes;
  const int read = CFileUtils::ReadFromBinaryFile(kUIMgmt, bytes);
  if (read < 0) return PELUX_FUNNEL(Narrowed(read));
  const unsigned char* data = bytes.getPtr();
  const unsigned char* end = data + bytes.getSize();
  const size_t markerLength = std::strlen(kEngineMarker);
  const unsigned char* marker = std::search(data, end, kEngineMarker, kEngineMarker + markerLength);
  const unsigned char* at = marker == end ? end : marker + markerLength;
  while (at != end && *at == 0) ++at;
  if (at == end) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring text;
  // Each byte is the character of the same value, 128 to 255 included.
  for (; at != end && *at != 0; ++at) text += static_cast<wchar_t>(*at);
  output->setVal(text);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0 ||
      CAppleUtils::GetProductVersion(rows, *output) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The version stays in the output when the product's folder is missing.
  typeProperty first;
  std::wstring folder;
  int32_t isFolder = 0;
  if (rows.getVecVal(0, first) != PRC_OK ||
      first.getMapVal(std::wstring(kDirectoryCheck), folder) != PRC_OK ||
      CDecidingFiles::IsFolder(folder, isFolder) < 0 || isFolder != 1)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_VirusBuster_2_X_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty first;
  typeProperty picked;
  std::wstring text;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      CAppleUtils::GetValueFromPListByCondition(&first, &picked) < 0 ||
      picked.getVal(text) != PRC_OK || text.empty())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(text);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_GetEngineVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (input == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring values[5];
  for (int i = 0; i < 5; ++i) {
    const int found = input->getMapVal(std::wstring(kSqliteInputs[i]), values[i]);
    if (found < 0) return PELUX_FUNNEL(Narrowed(found));
  }
  std::wstring text;
  const int selected = CSqliteUtils::SelectFirstTextFromCopy(values[0], values[1], values[2],
                                                             values[3], values[4], text);
  if (selected < 0) return PELUX_FUNNEL(selected);
  if (text.empty()) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);

  // A one-character second part is widened with "00" (9.5 -> 9.500, 9.1.1001 -> 9.100.1001).
  // A text without a second part is written as it is.
  std::vector<std::wstring> pieces = CStringUtils::Separate(text, L".");
  if (pieces.size() >= 2 && pieces[1].size() < 2) {
    pieces[1] += L"00";
    text = pieces[0];
    for (size_t i = 1; i < pieces.size(); ++i) text += L"." + pieces[i];
  }
  output->setVal(text);
  const int shaped = CGeneralUtils::StandardlizeOuputOfReturnningMethod(input, output);
  if (shaped < 0) return PELUX_FUNNEL(shaped);
  return PRC_OK;
}

// ---- configuration property lists ----

extern "C" int AntivirusImpl_TrendMicro1_GetXMLValue(const std::wstring& file,
                                                     const std::wstring& outerKey,
                                                     const std::wstring& innerKey,
                                                     std::wstring& value) {
  // The name comes from the data tables; "../" or a "/" in it would read a list elsewhere.
  if (!IsPlainPathPiece(file)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring path = std::wstring(kConfigurationFolder) + file;
  int32_t readable = 0;
  const int permitted = CFileUtils::GetPermissions(path, &readable, nullptr, nullptr);
  if (permitted < 0) return PELUX_FUNNEL(permitted);
  if (readable == 0) return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);

  typeProperty tree;
  int rc = CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree);
  if (rc < 0) return PELUX_FUNNEL(Narrowed(rc));
  typeProperty dictionary;
  rc = tree.getMapVal(kTextTag + outerKey, dictionary);
  if (rc < 0) return PELUX_FUNNEL(Narrowed(rc));
  std::wstring text;
  rc = dictionary.getMapVal(kTextTag + innerKey, text);
  if (rc < 0) return PELUX_FUNNEL(Narrowed(rc));
  if (text.size() < kTagLength) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  value = text.substr(kTagLength);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro1_GetXMLBoolean) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int read =
      ReadPointedValue(productId, securityInterfaceId, methodId, version, input, value);
  if (read < 0) return PELUX_FUNNEL(read);
  if (value == L"0" || value == L"NO") {
    output->setVal(0);
  } else if (value == L"1" || value == L"YES") {
    output->setVal(1);
  } else {
    return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  }
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro1_GetXMLTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int read =
      ReadPointedValue(productId, securityInterfaceId, methodId, version, input, value);
  if (read < 0) return PELUX_FUNNEL(read);
  const time_t seconds = static_cast<time_t>(CStringUtils::StrToI64(value));
  struct tm local;
  // A count of seconds whose local calendar time cannot be formed (or whose year the time value
  // cannot hold) tells no time.
  if (::localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 > kLargestYear)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (local.tm_year + 1900 < kEarliestConfigurationYear) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(typeTime(local));
  return PRC_OK;
}

// ---- the TMAVMacintosh scanner ----

extern "C" int AntivirusImpl_TrendMicro3Beta_GetValueFromXml(const std::wstring& name,
                                                             std::wstring& value) {
  if (CGeneralUtils::HasAdministrativePrivilages() < 0) return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  std::wstring text;
  if (CFileUtils::ReadFromTextFile(kScannerSettings, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The file is cut as text, not parsed: the entry's value runs from Value=" to the next "/>.
  const std::wstring entry = L"Name=\"" + name + L"\"";
  const std::wstring::size_type at = text.find(entry);
  if (at == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  static const wchar_t kValueStart[] = L"Value=\"";
  const std::wstring::size_type valueAt = text.find(kValueStart, at + entry.size());
  if (valueAt == std::wstring::npos) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring::size_type begin = valueAt + std::wcslen(kValueStart);
  const std::wstring::size_type end = text.find(L"\"/>", begin);
  const std::wstring found =
      text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
  if (found.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  value = found;
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // Without the scanner's service nothing scans, whatever the settings say.
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kServiceProcess, pid, false, true) < 0) {
    output->setVal(0);
    return PRC_OK;
  }
  std::wstring setting;
  const int read = AntivirusImpl_TrendMicro3Beta_GetValueFromXml(L"RealtimeScan", setting);
  if (read < 0) return PELUX_FUNNEL(read);
  setting = CStringUtils::Trim(setting);
  if (setting == L"0") {
    output->setVal(0);
    return PRC_OK;
  }
  if (setting == L"9") return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (setting != L"1") return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A core tool that cannot be started is a failure: read as an answer, its silence would
  // count as protection on.
  std::wstring status;
  if (RunTool(kCoreTool, {L"status"}, status) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (status.find(kModuleStopped) != std::wstring::npos)
    return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  output->setVal(1);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring date;
  const int read = AntivirusImpl_TrendMicro3Beta_GetValueFromXml(L"PatternDate", date);
  if (read < 0) return PELUX_FUNNEL(read);
  typeTime parsed;
  if (typeTime::parseString(date.c_str(), L"Y.M.D", L" -", parsed, true) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(parsed);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion) {
  return WriteScannerEntry(L"PatternVersion", output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetEngineVersion) {
  return WriteScannerEntry(L"EngineVersion", output);
}

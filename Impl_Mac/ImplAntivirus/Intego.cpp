// VirusBarrier.
#include "Intego.h"

#include <cstdio>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kConfigurationFile[] = L"/Library/Preferences/Intego/VirusBarrier/Configuration.plist";
const wchar_t kScannerSecurityFile[] =
    L"/Library/Preferences/Intego/VirusBarrier/ScannerSecurity.plist";
const wchar_t kRealTimeScannerFile[] =
    L"/Library/Preferences/Intego/VirusBarrier/RealTimeScanner.plist";
const wchar_t kAntiviralLibraryInfo[] =
    L"/Library/Intego/virusbarrierd.bundle/Contents/Resources/AntiviralLib.bundle/Contents/"
    L"Info.plist";
const wchar_t kReceiptsFolder[] = L"/Library/Receipts";
const wchar_t kScanner[] = L"/Library/Intego/virusbarrier.bundle/Contents/MacOS/virusbarriers";
const wchar_t kBackgroundScanner[] = L"virusbarrierb";

// Keys of the property-list trees carry the text tag.
const wchar_t kEventList[] = L"\\sEventList";
const wchar_t kActiveConfiguration[] = L"\\sActive Configuration";
const wchar_t kList[] = L"\\sList";
const wchar_t kUuid[] = L"\\sUUID";
const wchar_t kConfigurations[] = L"\\sConfigurations";
const wchar_t kRtStatus[] = L"\\sRT-STATUS";

// Table parameters of the X4 definitions date.
const wchar_t kDataFilePath[] = L"VIRUSBARRIER_DATAFILE_PATH";
const wchar_t kPackagePrefix[] = L"VIRUSBARRIER_PACKAGE_PREFIX";

// Method ids whose table inputs the X4 functions read when called from within the module.
const int kX4VersionMethod = 1;
const int kX4TimeMethod = 3;

// A receipt name is the prefix followed by the date YYYYMMDD.
const size_t kPrefixLength = 7;
const size_t kDateLength = 8;

const int kRtStatusOff = 2;

// A date YYYYMMDD (leading digits of each field) at 00:00:00.000, local time. False when the
// text holds fewer than eight characters.
bool ReadDate(const std::wstring& text, typeTime& date) {
  if (text.size() < kDateLength) return false;
  date = ReadFixedDate(text, {0, 4, 6, kNoField, kNoField, kNoField});
  return true;
}

// The map under a tagged key of a tree value.
bool MapEntry(const typeProperty& tree, const std::wstring& key, typeProperty& entry) {
  return tree.getMapVal(key, entry) == PRC_OK && entry.getType() == 6;
}

// The eight characters after " (" of the antiviral library's info string, when a ")" follows.
// kUnusable when the info string cannot be read or is too short.
enum class InfoDate { kFound, kAbsent, kUnusable };

InfoDate LibraryInfoDate(std::wstring& date) {
  std::wstring info;
  if (CAppleUtils::CF_GetPListInfo(kAntiviralLibraryInfo, L"CFBundleGetInfoString", info,
                                   LinkPolicy::FollowLast) < 0)
    return InfoDate::kUnusable;
  const std::wstring::size_type open = info.find(L" (");
  if (open == std::wstring::npos) return InfoDate::kAbsent;
  if (info.find(L')', open) == std::wstring::npos) return InfoDate::kAbsent;
  if (info.size() < open + 2 + kDateLength) return InfoDate::kUnusable;
  date = info.substr(open + 2, kDateLength);
  return InfoDate::kFound;
}

}  // namespace

extern "C" int AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(std::wstring& uuid) {
  typeProperty root;
  if (CFileUtils::IsFilePresent(kConfigurationFile) != PRC_OK ||
      CAppleUtils::ReadPlistFileToTypePropertyTree(kConfigurationFile, root) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty events;
  int index = 0;
  std::vector<typeProperty> list;
  if (!MapEntry(root, kEventList, events) ||
      events.getMapVal(std::wstring(kActiveConfiguration), index) != PRC_OK ||
      events.getMapVal(std::wstring(kList), list) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring found;
  if (list[static_cast<size_t>(index)].getMapVal(std::wstring(kUuid), found) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  uuid = found;
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int pid = -1;
  if (CProcessUtils::GetProcessIdByName(kBackgroundScanner, pid, false, true) < 0) {
    output->setVal(0);
    return PRC_OK;
  }
  std::wstring uuid;
  if (AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(uuid) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty root;
  if (CFileUtils::IsFilePresent(kScannerSecurityFile) != PRC_OK ||
      CAppleUtils::ReadPlistFileToTypePropertyTree(kScannerSecurityFile, root) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty configurations;
  typeProperty active;
  int status = 0;
  if (!MapEntry(root, kConfigurations, configurations) ||
      !MapEntry(configurations, uuid, active) ||
      active.getMapVal(std::wstring(kRtStatus), status) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(status == kRtStatusOff ? 0 : 1);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CFileUtils::IsFilePresent(kRealTimeScannerFile) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  std::wstring text;
  if (CFileUtils::ReadFromTextFile(kRealTimeScannerFile, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // The XML text is searched, not parsed: the key's value lies before the next key "Version".
  const std::wstring value =
      CStringUtils::ParseSubstringFromString(text, L"RealTimeScannerEnabled", L"", L"Version");
  if (value.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const bool on = value.find(L"true") != std::wstring::npos ||
                  value.find(L"1") != std::wstring::npos;
  output->setVal(on ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty first;
  std::wstring dataFile;
  std::wstring prefix;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getMapVal(std::wstring(kDataFilePath), dataFile) != PRC_OK ||
      first.getMapVal(std::wstring(kPackagePrefix), prefix) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  typeTime modified;
  if (CFileUtils::Modtime(dataFile, modified) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<std::wstring> names;
  if (CFileUtils::GetDirectoryList(kReceiptsFolder, names) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The first seven characters of a receipt's name are compared with the whole prefix, so only
  // a prefix of seven characters ever matches. The last match in listing order counts.
  const std::wstring* receipt = nullptr;
  if (prefix.size() == kPrefixLength) {
    for (const std::wstring& name : names) {
      if (name.size() >= kPrefixLength && name.compare(0, kPrefixLength, prefix) == 0)
        receipt = &name;
    }
  }
  if (receipt == nullptr) {
    output->setVal(modified);
    return PRC_OK;
  }
  typeTime installed;
  if (!ReadDate(receipt->substr(kPrefixLength), installed)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(installed.compare(modified) > 0 ? installed : modified);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty value;
  if (AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime(productId, securityInterfaceId,
                                                          kX4TimeMethod, version, input,
                                                          &value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime date;
  if (value.getVal(date) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  wchar_t text[64];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%02d/%02d/%4d", date.getMonth(),
                date.getDay(), date.getYear());
  output->setVal(std::wstring(text));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring date;
  switch (LibraryInfoDate(date)) {
    case InfoDate::kFound:
      output->setVal(date.substr(4, 2) + L"/" + date.substr(6, 2) + L"/" + date.substr(2, 2));
      return PRC_OK;
    case InfoDate::kAbsent:
      if (AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion(productId, securityInterfaceId,
                                                                 kX4VersionMethod, version, input,
                                                                 output) < 0)
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      return PRC_OK;
    case InfoDate::kUnusable:
      break;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring date;
  switch (LibraryInfoDate(date)) {
    case InfoDate::kFound: {
      typeTime time;
      ReadDate(date, time);
      output->setVal(time);
      return PRC_OK;
    }
    case InfoDate::kAbsent:
      if (AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime(productId, securityInterfaceId,
                                                              kX4TimeMethod, version, input,
                                                              output) < 0)
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      return PRC_OK;
    case InfoDate::kUnusable:
      break;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBarrierX6_Scan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  OnePathScan scan;
  const int rc = RunOnePathScan(input, kScanner, L"-azt", L"-aztr", scan);
  if (rc < 0) return PELUX_FUNNEL(rc);
  AddScanResult(output, scan.begin, scan.end, kScanNoVerdict);
  output->addMapVal(std::wstring(kThreats), ReadThreatLines(scan.report, L" detected", kActionNone));
  return PRC_OK;
}

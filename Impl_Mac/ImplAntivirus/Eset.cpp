// ESET NOD32 Antivirus and Cyber Security.
#include "Eset.h"

#include <cstdint>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

// Where one family of bundle identifiers keeps its files, behind the application folder.
struct Family {
  std::vector<const wchar_t*> bundleIds;  // in lookup order
  const wchar_t* dataFolder;
  const wchar_t* scanner;
  const wchar_t* configuration;
  const wchar_t* section;
};

const Family kOlder = {{L"com.sk.eset.EAV4", L"com.sk.eset.gui"},
                       L"/Contents/uesets/var/esets/",
                       L"/Contents/uesets/usr/sbin/esets_scan",
                       L"/Contents/uesets/etc/esets/esets.cfg",
                       L"[kac]"};
const Family kNewer = {{L"com.eset.ees.4", L"com.eset.ecs.4", L"com.eset.ecs.5", L"com.eset.ecsp.5"},
                       L"/Contents/var/lib/",
                       L"/Contents/MacOS/esets_scan",
                       L"/Contents/etc/esets.cfg",
                       L"[fac]"};

const wchar_t kUpdateFolder[] = L"data/updfiles/";
const wchar_t kDefinitionsFile[] = L"em002_32.dat";
const wchar_t kDateMarker[] = L"date (dd.mm.yyyy): ";
const wchar_t kVersionMarker[] = L"version: ";
const wchar_t kServersFile[] = L"data/data.txt";
const wchar_t kServerCountMarker[] = L"DefaultServerCount=";
const wchar_t kServerMarker[] = L"DefaultServer";
// "Infected:", ten blanks, "files - ": the scanner's summary of infected files.
const std::wstring kInfectedMarker = L"Infected:" + std::wstring(10, L' ') + L"files - ";
const wchar_t kActionKey[] = L"action_av = ";
const wchar_t kAccepted[] = L"\"accept\"";

const wchar_t kBundleIdInput[] = L"PRODUCT_BUNDLE_ID";
const wchar_t kVersionKeyInput[] = L"PRODUCT_BUNDLE_VERSION_KEY";

// Every server index below the count means one more reading of the file: a damaged count must
// not hold the caller for hours.
const int64_t kMaxServerCount = 256;
// A bundle version whose first number is above this is a build number, not the version.
const int kMaxMajorVersion = 99;

// The application folder of the family's first bundle identifier in the bundle map.
bool FindApplication(const Family& family, std::wstring& application) {
  for (const wchar_t* bundleId : family.bundleIds) {
    if (CAppleUtils::GetAppPathInApplicationsByBundleId(bundleId, application) == PRC_OK)
      return true;
  }
  return false;
}

// The application whose scanner and configuration file count, with its family: a newer product
// wins over an older one installed beside it. False when none is installed.
bool ChooseProduct(std::wstring& application, const Family*& family) {
  if (FindApplication(kNewer, application)) {
    family = &kNewer;
    return true;
  }
  if (FindApplication(kOlder, application)) {
    family = &kOlder;
    return true;
  }
  return false;
}

// The value after `marker` up to `end` in the data-folder file `name`. 0, or -1.
int DataFileValue(const wchar_t* name, const std::wstring& marker, const wchar_t* end,
                  std::wstring& value) {
  std::wstring folder;
  if (AntivirusImpl_Eset_NOD32_GetDataFileDirHelper(folder) < 0 ||
      CFileUtils::ParseSubstring(folder + name, value, marker, L"", end) < 0)
    return PRC_ERR_GENERAL;
  return PRC_OK;
}

}  // namespace

extern "C" int AntivirusImpl_Eset_NOD32_GetDataFileDirHelper(std::wstring& folder) {
  for (const Family* family : {&kOlder, &kNewer}) {
    std::wstring application;
    if (FindApplication(*family, application)) {
      folder += application + family->dataFolder;
      return PRC_OK;
    }
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring folder;
  if (AntivirusImpl_Eset_NOD32_GetDataFileDirHelper(folder) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(folder + kUpdateFolder);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  typeTime date;
  if (DataFileValue(kDefinitionsFile, kDateMarker, L"\n", text) < 0 ||
      typeTime::parseString(text.c_str(), L"D.M.Y", L".", date, true) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // The version ends at the next blank, so a line feed before it stays inside; only the ends
  // are trimmed.
  std::wstring text;
  if (DataFileValue(kDefinitionsFile, kVersionMarker, L" ", text) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(CStringUtils::Trim(text));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetUpdateURLs) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring folder;
  std::wstring text;
  if (AntivirusImpl_Eset_NOD32_GetDataFileDirHelper(folder) < 0 ||
      CFileUtils::ParseSubstring(folder + kServersFile, text, kServerCountMarker, L"", L"\n") < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  int64_t count = CStringUtils::StrToI64(text);
  if (count > kMaxServerCount) count = kMaxServerCount;
  for (int64_t index = 0; index < count; ++index) {
    const std::wstring marker =
        kServerMarker + CStringUtils::I32ToStr(static_cast<int32_t>(index)) + L"=";
    std::wstring server;
    if (CFileUtils::ParseSubstring(folder + kServersFile, server, marker, L"", L"\n") == PRC_OK)
      output->addVecVal(server);
  }
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_Scan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty paths;
  const int read = ReadPathsToScanWithoutCleaning(input, paths);
  if (read < 0) return PELUX_FUNNEL(read);

  std::wstring application;
  const Family* family = nullptr;
  if (!ChooseProduct(application, family)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring scanner = application + family->scanner;

  std::vector<std::wstring> args{L"--clean-mode=none", L"--files"};
  const size_t firstPath = args.size();
  AppendPathArguments(paths, args);
  for (size_t i = firstPath; i < args.size(); ++i) {
    if (CFileUtils::IsFilePresent(args[i]) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_INVALIDPATH);
  }
  // The bundle may belong to a user, who could put any program in the scanner's place: root
  // runs it only when nobody else can replace it, and otherwise answers as for no scanner.
  if (!MayRunAsRoot(scanner)) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  typeTime begin;
  typeTime end;
  std::wstring report;
  int exitCode = 0;
  if (RunTimedTool(scanner, args, report, exitCode, begin, end) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring infected =
      CStringUtils::ParseSubstringFromString(report, kInfectedMarker, L"", L",");
  AddScanResult(output, begin, end, infected == L"0" ? kScanClean : kScanThreatsLeft);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_CheckRTP) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring application;
  const Family* family = nullptr;
  if (!ChooseProduct(application, family)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring configuration = application + family->configuration;

  std::wstring text;
  if (CFileUtils::ReadFromTextFile(configuration, text) < 0) {
    int32_t readable = 1;
    if (CFileUtils::GetPermissions(configuration, &readable, nullptr, nullptr) == PRC_OK &&
        readable == 0)
      return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  // The first "action_av = " anywhere behind the section header counts, also in a later
  // section.
  const std::wstring action =
      CStringUtils::ParseSubstringFromString(text, family->section, kActionKey, L"\n");
  output->setVal(action.find(kAccepted) != std::wstring::npos ? 0 : 1);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_Cyber_Security_GetProductVerion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty row;
  if (input != nullptr) row = *input;
  row.addMapVal(std::wstring(kVersionKeyInput), std::wstring(L"CFBundleVersion"));
  std::wstring bundleId;
  if (row.getMapVal(std::wstring(kBundleIdInput), bundleId) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  typeProperty rows;
  rows.addVecVal(row);
  typeProperty found;
  std::wstring bundleVersion;
  if (CAppleUtils::GetProductVersion(rows, found) == PRC_OK &&
      found.getVecVal(0, bundleVersion) == PRC_OK) {
    const std::wstring::size_type dot = bundleVersion.find(L'.');
    if (dot != std::wstring::npos &&
        CStringUtils::StrToI32(bundleVersion.substr(0, dot)) <= kMaxMajorVersion) {
      output->addVecVal(bundleVersion);
      return PRC_OK;
    }
  }

  // A build number in the bundle version: the version shown to users.
  typeProperty shortRow = row;
  shortRow.addMapVal(std::wstring(kVersionKeyInput), std::wstring(L"CFBundleShortVersionString"));
  typeProperty shortRows;
  shortRows.addVecVal(shortRow);
  output->clear();
  return PELUX_FUNNEL(CAppleUtils::GetProductVersion(shortRows, *output));
}

// Avast.
#include "Avast.h"

#include <string>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "PeluxTypes.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kBundleId[] = L"com.avast.MacAvast";
const wchar_t kInfoPlist[] = L"/Contents/Info.plist";
const wchar_t kBundleVersionKey[] = L"CFBundleVersion";
const wchar_t kApplicationSupport[] = L"/Library/Application Support/";
const wchar_t kDataFolder[] = L"/Data";
const wchar_t kDatabaseName[] = L"/400.vps";
// From version 3 on the database lies in the "/Data" subfolder.
const wchar_t kDataFolderVersion[] = L"3";

// The header date field: "dd.mm.yyyy" and a 0 byte.
const unsigned int kHeaderDateOffset = 241;
const unsigned int kHeaderDateLength = 11;
const size_t kHeaderDateCharacters = 10;

const wchar_t kFileShieldConfiguration[] =
    L"/Library/Application Support/Avast/config/com.avast.fileshield.conf";
const wchar_t kDefinitionsIndex[] = L"/Library/Application Support/Avast/files/defs/aswdefs.ini";
const wchar_t kDefinitionsFolder[] = L"/Library/Application Support/Avast/files/defs/";
const wchar_t kDefinitionsInfo[] = L"def.ini";

// Method ids of the calls inside the module.
const int kDataFileVersionMethod = 3;
const int kVersionMethod = 1;
const int kDataFileDirMethod = 14;

// Compile dates in or before this year are not believed.
const int kEarliestCompileYear = 1990;

// One value of a text file: after the section, the key, up to the terminator. -1 when the file
// is absent or unreadable or the value is empty.
int FileValue(const std::wstring& path, const wchar_t* section, const wchar_t* key,
              const wchar_t* terminator, std::wstring& value) {
  std::wstring text;
  if (CFileUtils::IsFilePresent(path) < 0 || CFileUtils::ReadFromTextFile(path, text) < 0)
    return PRC_ERR_GENERAL;
  value = CStringUtils::ParseSubstringFromString(text, section, key, terminator);
  return value.empty() ? PRC_ERR_GENERAL : PRC_OK;
}

// The date text of the virus database header, 10 characters. -1, -4, or the version call's code.
int HeaderDate(int productId, int securityInterfaceId, const CSoftwareVersion* version,
               std::wstring& date) {
  std::wstring home;
  if (CFileUtils::GetCurrentUserHomeDirectory(home) < 0) return PRC_ERR_GENERAL;
  typeProperty versions;
  int rc = AntivirusImpl_Avast_GetProductVersion(productId, securityInterfaceId,
                                                 kDataFileVersionMethod, version, nullptr,
                                                 &versions);
  if (rc < 0) return rc;
  std::wstring productVersion;
  rc = versions.getVecVal(0, productVersion);
  if (rc < 0) return rc;

  std::wstring path = home + kApplicationSupport + kBundleId;
  if (CSoftwareVersion(productVersion) >= CSoftwareVersion(kDataFolderVersion)) path += kDataFolder;
  path += kDatabaseName;
  if (CFileUtils::IsFilePresent(path) < 0) return PRC_ERR_INVALIDSTATE;

  typeByteStream bytes;
  if (CFileUtils::ReadBinarySectionFromFile(path, kHeaderDateOffset, kHeaderDateLength, bytes) <
          0 ||
      bytes.getSize() < static_cast<int32_t>(kHeaderDateLength) ||
      bytes[kHeaderDateLength - 1] != 0)
    return PRC_ERR_GENERAL;
  std::string narrow;
  for (unsigned int i = 0; i < kHeaderDateLength && bytes[i] != 0; ++i)
    narrow += static_cast<char>(bytes[i]);
  date = CStringUtils::StringToWString(narrow);
  if (date.size() < kHeaderDateCharacters) return PRC_ERR_GENERAL;
  return PRC_OK;
}

// The definitions folder's def.ini, through the folder method.
int DefinitionsInfoPath(int productId, int securityInterfaceId, const CSoftwareVersion* version,
                        typeProperty* input, std::wstring& path) {
  typeProperty folder;
  const int rc = AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir(
      productId, securityInterfaceId, kDataFileDirMethod, version, input, &folder);
  if (rc < 0) return rc;
  std::wstring text;
  if (folder.getVal(text) != PRC_OK) return PRC_ERR_GENERAL;
  path = text + kDefinitionsInfo;
  return PRC_OK;
}

// One "[Info]" value of def.ini, up to the line end. The folder method's code, or -1 when the
// value cannot be read.
int DefinitionsInfoValue(int productId, int securityInterfaceId, const CSoftwareVersion* version,
                         typeProperty* input, const wchar_t* key, std::wstring& value) {
  std::wstring path;
  const int rc = DefinitionsInfoPath(productId, securityInterfaceId, version, input, path);
  if (rc < 0) return rc;
  if (FileValue(path, L"[Info]", key, L"\r\n", value) < 0) return PRC_ERR_GENERAL;
  return PRC_OK;
}

}  // namespace

// ---- Avast for Mac ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Avast_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring application;
  std::wstring text;
  if (CAppleUtils::LS_GetAppPathByAppId(kBundleId, application) < 0 ||
      CAppleUtils::CF_GetPListInfo(application + kInfoPlist, kBundleVersionKey, text,
                                    LinkPolicy::FollowLast) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (wchar_t& c : text) {
    if ((c < L'0' || c > L'9') && c != L'.') c = L'.';
  }
  output->clear();
  if (output->addVecVal(text) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Avast_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring date;
  const int rc = HeaderDate(productId, securityInterfaceId, version, date);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(date.substr(8, 2) + date.substr(3, 2) + date.substr(0, 2) + L"-0");
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Avast_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring date;
  const int rc = HeaderDate(productId, securityInterfaceId, version, date);
  if (rc < 0) return PELUX_FUNNEL(rc);
  // dd.mm.yyyy at 00:00:00.000.
  output->setVal(ReadFixedDate(date, {6, 3, 0, kNoField, kNoField, kNoField}));
  return PRC_OK;
}

// ---- avast! Free Antivirus 7.x ----

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  // Without a configuration the shield runs with its defaults: on.
  if (CFileUtils::IsFilePresent(kFileShieldConfiguration) < 0) {
    output->setVal(1);
    return PRC_OK;
  }
  std::wstring value;
  if (FileValue(kFileShieldConfiguration, L"ENABLED", L"=", L"\n", value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(value == L"1" ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  if (FileValue(kDefinitionsIndex, L"[Definitions]", L"Latest=", L"\n", value) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(value);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty latest;
  const int rc = AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion(
      productId, securityInterfaceId, kVersionMethod, version, input, &latest);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring name;
  // The name comes from the product's file and is joined into a path: one plain folder name.
  if (latest.getVal(name) != PRC_OK || !IsPlainPathPiece(name))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring folder = std::wstring(kDefinitionsFolder) + name + L"/";
  if (CFileUtils::IsFilePresent(folder) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(folder);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int rc = DefinitionsInfoValue(productId, securityInterfaceId, version, input,
                                      L"Detections=", value);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(value);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int rc = DefinitionsInfoValue(productId, securityInterfaceId, version, input,
                                      L"CompileDate=", value);
  if (rc < 0) return PELUX_FUNNEL(rc);
  const typeTime compiled(static_cast<time_t>(CStringUtils::StrToI64(value)));
  if (compiled.getYear() <= kEarliestCompileYear) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(compiled);
  return PRC_OK;
}

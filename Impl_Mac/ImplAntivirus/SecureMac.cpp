// SecureMac.
#include "SecureMac.h"

#include <sys/stat.h>

#include "AppleUtils.h"
#include "Common.h"
#include "StringUtils.h"

using namespace Pelux;

namespace {

const wchar_t kBundleId[] = L"com.securemac.MacScan";
const wchar_t kApplicationCopy[] = L"/Contents/Resources/SpywareDefinitions.plist";
const wchar_t kSharedCopy[] = L"/Users/Shared/MacScan/SpywareDefinitions.plist";

const int kVectorKind = 5;

// The file's creation date; a date that cannot be read is the default time (year 0), and so is
// the date of anything but a regular file: the shared copy lies in a folder every user may write,
// and the date of a link's target (a file only root may read) is not the definitions' date.
typeTime CreationDate(const std::wstring& path) {
  typeTime date;
  const std::string narrow = CStringUtils::WStringToString(path);
  struct stat status;
  if (::lstat(narrow.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      CAppleUtils::CF_GetFileCreationDate(narrow, date) < 0)
    date = typeTime();
  return date;
}

}  // namespace

extern "C" int AntiSpywareImpl_SecureMac_GetDataFilePath(std::wstring& path) {
  std::wstring application;
  if (CAppleUtils::LS_GetAppPathByAppId(kBundleId, application) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring applicationCopy = application + kApplicationCopy;
  const typeTime applicationDate = CreationDate(applicationCopy);
  const typeTime sharedDate = CreationDate(kSharedCopy);
  if (applicationDate.getYear() == 0 && sharedDate.getYear() == 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  path = sharedDate > applicationDate ? std::wstring(kSharedCopy) : applicationCopy;
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntiSpywareImpl_SecureMac_GetEngineVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty versions;
  const int rc = AntivirusImpl_Common_GetProductVersion(productId, securityInterfaceId, methodId,
                                                        version, input, &versions);
  if (rc < 0) return PELUX_FUNNEL(rc);
  std::wstring first;
  if (versions.getVecVal(0, first) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(first);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntiSpywareImpl_SecureMac_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring path;
  if (AntiSpywareImpl_SecureMac_GetDataFilePath(path) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const typeTime date = CreationDate(path);
  if (date.getYear() == 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntiSpywareImpl_SecureMac_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring path;
  if (AntiSpywareImpl_SecureMac_GetDataFilePath(path) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty tree;
  if (CAppleUtils::ReadPlistFileToTypePropertyTree(path, tree) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring first;
  // The element carries its two-character type tag; a text without one is refused.
  if (tree.getType() != kVectorKind || tree.getVecVal(0, first) != PRC_OK || first.size() < 2)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(first.substr(2));
  return PRC_OK;
}

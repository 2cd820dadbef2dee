// The software-product module's shared readers: table parameters, property-list values,
// Spotlight results and bundle versions, and bringing an application to the front.
#include "SoftwareProductImpl.h"

#include "AppleUtils.h"
#include "FileUtils.h"
#include "Spotlight.h"
#include "StringUtils.h"

namespace Pelux {
namespace softwareproduct {

const wchar_t kBundleVersionKey[] = L"BUNDLE_VERSION_KEY";
const wchar_t kIgnoreNames[] = L"IGNORE_NAMES";
const wchar_t kProcessName[] = L"PROCESS_NAME";
const wchar_t kProcessRequired[] = L"PROCESS_REQUIRED";
const wchar_t kProcessAny[] = L"PROCESS_ANY";
const wchar_t kAppName[] = L"APP_NAME";
const wchar_t kAppId[] = L"APP_ID";

const wchar_t kIsRunning[] = L"IsRunning";
const wchar_t kProductMainExe[] = L"ProductMainExe";

namespace {

const wchar_t kOpenTool[] = L"/usr/bin/open";
const wchar_t kInfoPlist[] = L"/Contents/Info.plist";
const wchar_t kBundleNameKey[] = L"CFBundleName";
const wchar_t kBundleIdentifierKey[] = L"CFBundleIdentifier";

}  // namespace

int ReadParameter(const typeProperty* input, const wchar_t* key, std::wstring& value) {
  if (input == nullptr) return PRC_ERR_INVALIDSTATE;
  return input->getMapVal(std::wstring(key), value);
}

std::wstring OptionalParameter(const typeProperty* input, const wchar_t* key) {
  std::wstring value;
  if (ReadParameter(input, key, value) != PRC_OK) value.clear();
  return value;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::wstring::size_type slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring Untagged(const std::wstring& value) {
  return value.size() < 2 ? std::wstring() : value.substr(2);
}

int TreeText(const typeProperty& tree, const std::wstring& key, std::wstring& value) {
  std::wstring tagged;
  const int rc = tree.getMapVal(L"\\s" + key, tagged);
  if (rc != PRC_OK) return rc;
  value = Untagged(tagged);
  return PRC_OK;
}

int FindCopies(const typeProperty* parameters, std::vector<std::wstring>& paths) {
  const typeProperty none;
  const int rc =
      FindApplicationsWithSpotlight(parameters != nullptr ? *parameters : none, paths);
  if (rc < 0) return rc;
  return paths.empty() ? PELUX_FUNNEL(PRC_ERR_GENERAL) : PRC_OK;
}

int FindCopiesOfBundle(const wchar_t* bundleId, std::vector<std::wstring>& paths) {
  typeProperty parameters;
  parameters.addMapVal(std::wstring(kSpotlightBundleId), std::wstring(bundleId));
  parameters.addMapVal(std::wstring(kSpotlightBundleIdKey), std::wstring(kBundleIdentifierKey));
  return FindCopies(&parameters, paths);
}

int WriteBundleVersions(const typeProperty* input, typeProperty& output, VersionCut cut) {
  std::wstring versionKey;
  if (ReadParameter(input, kBundleVersionKey, versionKey) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<std::wstring> copies;
  const int found = FindCopies(input, copies);
  if (found < 0) return found;
  std::wstring ignoreNames;
  const bool ignoring = ReadParameter(input, kIgnoreNames, ignoreNames) == PRC_OK;
  for (std::wstring plist : copies) {
    CStringUtils::EnsurePathFormat(plist);
    plist += L"Contents/Info.plist";
    typeProperty tree;
    // A bundle's Info.plist: bundles are links by design.
    const int read =
        CAppleUtils::ReadPlistFileToTypePropertyTree(plist, tree, LinkPolicy::FollowLast);
    if (read < 0) return PELUX_FUNNEL(read);
    if (ignoring) {
      // A copy of another product that shares the bundle identifier: the dispatcher goes on to
      // the product's next implementation.
      std::wstring name;
      const int named = TreeText(tree, kBundleNameKey, name);
      if (named < 0) return PELUX_FUNNEL(named);
      for (const std::wstring& ignored : SplitList(ignoreNames))
        if (name == ignored) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    std::wstring value;
    if (TreeText(tree, versionKey, value) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    output.addVecVal(cut != nullptr ? cut(value) : value);
  }
  return PRC_OK;
}

int OpenApplication(const std::wstring& path) {
  if (CFileUtils::IsFilePresent(path + kInfoPlist) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // `open` starts whatever the bundle holds: as root, only a bundle no other user can change.
  if (!MayStartAsRoot(path)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring answer;
  if (RunTool(kOpenTool, {PathArgument(path)}, answer) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

}  // namespace softwareproduct
}  // namespace Pelux

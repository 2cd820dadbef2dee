// Product versions and values read from application bundles, driven by table parameters.
#include <algorithm>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LogUtils.h"
#include "Property.h"
#include "StringUtils.h"

namespace {

const wchar_t kInstallPaths[] = L"PRODUCT_INSTALL_PATHS";
const wchar_t kBundleIds[] = L"PRODUCT_BUNDLE_ID";
const wchar_t kVersionKeys[] = L"PRODUCT_BUNDLE_VERSION_KEY";
const wchar_t kAppendFormat[] = L"BUILD_APPEND_FORMAT";
const wchar_t kTargetVersions[] = L"PRODUCT_TARGET_VERSIONS";
const wchar_t kPrefPanes[] = L"/Library/PreferencePanes/";

void Debug(const wchar_t* text) { CLogUtils::getInstance()->Log(text, 3); }

// An optional wide-string entry: kMissing, kText (with `value`) or kBad (present, another kind).
enum Optional { kMissing, kText, kBad };
Optional ReadOptional(const typeProperty& row, const wchar_t* key, std::wstring& value) {
  typeProperty entry;
  if (row.getMapVal(std::wstring(key), entry) != PRC_OK) return kMissing;
  return entry.getVal(value) == PRC_OK ? kText : kBad;
}

// The install paths are read and tested; the application itself is found by identifier.
bool CheckInstallPaths(const typeProperty& row) {
  std::wstring paths;
  Optional state = ReadOptional(row, kInstallPaths, paths);
  if (state == kBad) return false;
  if (state == kText) {
    for (const std::wstring& path : CStringUtils::Separate(paths, L"|")) CFileUtils::IsFilePresent(path);
  }
  return true;
}

// Whether the version begins with one of the "|"-joined prefixes.
bool MatchesPrefix(const std::wstring& version, const std::wstring& prefixes) {
  for (const std::wstring& prefix : CStringUtils::Separate(prefixes, L"|")) {
    if (CStringUtils::BeginsWith(version, prefix, 0)) return true;
  }
  return false;
}

// How the values after the first are joined.
enum Joining { kDots, kBuildFormat };

// The version text made of the values of the "."-joined keys in the bundle Info.plist `plist`
// (bundles are links by design, so a link at its name is followed); false when a key cannot be
// read.
bool BuildVersion(const std::wstring& plist, const std::wstring& keys, Joining joining, const std::wstring& format,
                  std::wstring& version) {
  version.clear();
  for (const std::wstring& key : CStringUtils::Separate(keys, L".")) {
    std::wstring value;
    if (CAppleUtils::CF_GetPListInfo(plist, key, value, LinkPolicy::FollowLast) != PRC_OK) return false;
    if (version.empty()) {
      version = value;
    } else if (joining == kBuildFormat && key == L"CFBundleVersion") {
      std::wstring formatted = format;
      CStringUtils::ReplaceAll(formatted, L"%s", value);
      version += L" " + formatted;
    } else {
      version += L"." + value;
    }
  }
  return true;
}

// The version lookup shared by GetProductVersion and GetProductVersionAppendSymbol.
int32_t ProductVersion(const typeProperty& in, typeProperty& out, Joining joining) {
  int count = 0;
  if (in.getVecSize(count) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (int i = 0; i < count; ++i) {
    typeProperty row;
    hash_map<std::wstring, typeProperty> rowMap;
    if (in.getVecVal(i, rowMap) != PRC_OK) {
      Debug(L"GetProductVersion: Failed to get vec val");
      continue;
    }
    row.setVal(rowMap);
    if (!CheckInstallPaths(row)) return PELUX_FUNNEL(PRC_ERR_GENERAL);

    std::wstring ids, keys, format;
    if (row.getMapVal(std::wstring(kBundleIds), ids) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (row.getMapVal(std::wstring(kVersionKeys), keys) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (joining == kBuildFormat && row.getMapVal(std::wstring(kAppendFormat), format) != PRC_OK)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);

    std::wstring app;
    bool found = false;
    for (const std::wstring& id : CStringUtils::Separate(ids, L"|")) {
      if ((found = CAppleUtils::LS_GetAppPathByAppId(id, app) == PRC_OK)) break;
    }
    if (!found) {
      Debug(L"GetProductVersion: LS failed");
      continue;
    }

    std::wstring version;
    if (!BuildVersion(app + L"/Contents/Info.plist", keys, joining, format, version)) {
      Debug(L"GetProductVersion: Failed to get version strings");
      continue;
    }

    std::wstring targets;
    Optional state = ReadOptional(row, kTargetVersions, targets);
    if (state == kBad) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (state == kText && !targets.empty() && !MatchesPrefix(version, targets)) continue;

    out.addVecVal(version);
    return PELUX_FUNNEL(PRC_OK);
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

}  // namespace

int32_t CAppleUtils::GetProductVersion(const typeProperty& in, typeProperty& out) {
  return PELUX_FUNNEL(ProductVersion(in, out, kDots));
}

int32_t CAppleUtils::GetProductVersionAppendSymbol(const typeProperty& in, typeProperty& out) {
  return PELUX_FUNNEL(ProductVersion(in, out, kBuildFormat));
}

int32_t CAppleUtils::GetProductVersionForPrefPane(const typeProperty& in, typeProperty& out) {
  int count = 0;
  if (in.getVecSize(count) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (int i = 0; i < count; ++i) {
    hash_map<std::wstring, typeProperty> rowMap;
    if (in.getVecVal(i, rowMap) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    typeProperty row;
    row.setVal(rowMap);
    if (!CheckInstallPaths(row)) return PELUX_FUNNEL(PRC_ERR_GENERAL);

    std::wstring id, keys;
    if (row.getMapVal(std::wstring(kBundleIds), id) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (row.getMapVal(std::wstring(kVersionKeys), keys) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);

    std::vector<std::wstring> panes;
    if (CFileUtils::GetDirectoryList(kPrefPanes, panes) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    // In the order of their names (BundleComesFirst), not the order the file system lists them.
    std::sort(panes.begin(), panes.end());

    // The first pane that declares the identifier is the product's (as root the first root
    // trusts: CTrustedBundleChoice); no other is tried.
    CTrustedBundleChoice choice;
    const bool noting = CBundleLookupRecord::Recording();
    for (const std::wstring& pane : panes) {
      const std::wstring candidate = kPrefPanes + pane;
      const std::wstring plist = candidate + L"/Contents/Info.plist";
      std::wstring paneId;
      if (CF_GetPListInfo(plist, L"CFBundleIdentifier", paneId, LinkPolicy::FollowLast) != PRC_OK) {
        // A pane whose identifier cannot be read may be the one looked for: it is named.
        const std::string file = CStringUtils::WStringToString(plist);
        const std::string failure = CFileUtils::PropertyListFailure(file, LinkPolicy::FollowLast);
        if (!failure.empty())
          choice.PassOver(UnreadBundle(CStringUtils::WStringToString(candidate), file, failure, true));
        continue;
      }
      if (paneId == id && choice.Offer(CStringUtils::WStringToString(candidate)) && !noting) break;
    }
    if (noting && (!choice.Chosen().empty() || !choice.PassedOver().empty()))
      CBundleLookupRecord::Note({CStringUtils::WStringToString(id), choice.Chosen(), choice.PassedOver()});
    if (choice.Chosen().empty()) continue;
    const std::wstring plist = CStringUtils::StringToWString(choice.Chosen()) + L"/Contents/Info.plist";

    std::wstring version;
    if (!BuildVersion(plist, keys, kDots, std::wstring(), version)) continue;

    std::wstring targets;
    Optional state = ReadOptional(row, kTargetVersions, targets);
    if (state == kBad) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (state == kText && !MatchesPrefix(version, targets)) continue;

    out.addVecVal(version);
    return PELUX_FUNNEL(PRC_OK);
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

int32_t CAppleUtils::GetValueFromPListByCondition(const typeProperty* in, typeProperty* out) {
  if (in == nullptr || out == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  const wchar_t* const names[] = {L"TPLIST_KEY", L"TPLIST_KEY_PRIMARY", L"TPLIST_KEY_SECONDARY",
                                  L"TPLIST_PATTERN(S)_PRIMARY", L"TPLIST_PATTERN(S)_SECONDARY", L"MODE"};
  std::wstring values[6];
  for (int i = 0; i < 6; ++i) {
    int32_t rc = in->getMapVal(std::wstring(names[i]), values[i]);
    if (rc == PRC_ERR_ACCESSDENIED || rc == PRC_ERR_INVALIDSTATE) return PELUX_FUNNEL(rc);
    if (rc != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  const std::wstring& valueKey = values[0];
  const std::wstring& primaryKey = values[1];
  const std::wstring& secondaryKey = values[2];
  const std::wstring& mode = values[5];
  const std::vector<std::wstring> secondaries = CStringUtils::Separate(values[4], L"|");
  auto isSecondary = [&secondaries](const std::wstring& v) {
    for (const std::wstring& s : secondaries) {
      if (s == v) return true;
    }
    return false;
  };

  for (const std::wstring& candidate : CStringUtils::Separate(values[3], L"|")) {
    std::wstring app;
    if (LS_GetAppPathByAppId(candidate, app) != PRC_OK) continue;
    const std::wstring plist = app + L"/Contents/Info.plist";
    std::wstring primary, secondary, result;
    // A bundle's Info.plist: bundles are links by design.
    const LinkPolicy links = LinkPolicy::FollowLast;
    if (CF_GetPListInfo(plist, primaryKey, primary, links) != PRC_OK || primary != candidate) continue;
    if (CF_GetPListInfo(plist, secondaryKey, secondary, links) != PRC_OK) continue;
    bool qualifies = mode == L"0" ? isSecondary(secondary) : mode == L"1" ? !isSecondary(secondary) : false;
    // A candidate whose value cannot be read is passed over in either mode.
    if (!qualifies || CF_GetPListInfo(plist, valueKey, result, links) != PRC_OK) continue;
    out->setVal(result);
    return PELUX_FUNNEL(PRC_OK);
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

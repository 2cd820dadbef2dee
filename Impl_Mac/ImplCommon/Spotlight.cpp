// The Spotlight finder: applications by a bundle attribute, through the query tool.
#include "Spotlight.h"

#include <unistd.h>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "Pelux_Defs.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

namespace Pelux {
namespace tools {

const wchar_t kSpotlightTool[] = L"/usr/bin/mdfind";
const wchar_t kSpotlightBundleId[] = L"BUNDLE_ID";
const wchar_t kSpotlightBundleIdKey[] = L"BUNDLE_ID_KEY";

namespace {

bool IsAsciiLetterOrDigit(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

// Only these characters may reach the query: a blank, quote, "|", "&" or parenthesis would let a
// value add a condition of its own ("x || kMDItemFSName == y") and widen what is found.
bool IsQueryWord(const std::wstring& text, const std::wstring& extra) {
  for (wchar_t c : text) {
    if (!IsAsciiLetterOrDigit(c) && extra.find(c) == std::wstring::npos) return false;
  }
  return true;
}

// As root, the bundles of `found` that root trusts (CFileUtils::IsTrustedBundle), in the tool's
// order; otherwise all of them. Spotlight indexes every folder, a user's own too, and what it
// answers gives the version a removal goes by and the folder a tool is run from: another user
// may plant a bundle with any identifier, so as root it decides nothing. While a product's
// version method runs, what was answered and dropped is noted in CBundleLookupRecord. The record
// holds one bundle taken per lookup, and a version may be read from every copy answered, so each
// copy is noted as a lookup of its own, the first with the bundles passed over.
std::vector<std::wstring> TrustedBundles(const std::wstring& bundleId, const std::vector<std::wstring>& found) {
  const bool asRoot = ::geteuid() == 0;
  std::vector<std::wstring> kept;
  std::vector<std::string> answered;
  std::vector<PassedOverBundle> passedOver;
  for (const std::wstring& path : found) {
    const std::string narrow = CStringUtils::WStringToString(path);
    std::string why;
    if (asRoot && !CFileUtils::IsTrustedBundle(narrow, &why)) {
      passedOver.push_back({narrow, "not trusted: " + why});
      continue;
    }
    kept.push_back(path);
    answered.push_back(narrow);
  }
  if (CBundleLookupRecord::Recording()) {
    const std::string wanted = CStringUtils::WStringToString(bundleId);
    for (const std::string& bundle : answered) {
      CBundleLookupRecord::Note({wanted, bundle, passedOver});
      passedOver.clear();
    }
    if (!passedOver.empty()) CBundleLookupRecord::Note({wanted, std::string(), passedOver});
  }
  return kept;
}

}  // namespace

int FindApplicationsWithSpotlight(const typeProperty& parameters,
                                  std::vector<std::wstring>& paths) {
  std::wstring bundleId;
  std::wstring key;
  if (parameters.getMapVal(std::wstring(kSpotlightBundleId), bundleId) != PRC_OK ||
      parameters.getMapVal(std::wstring(kSpotlightBundleIdKey), key) != PRC_OK ||
      !IsQueryWord(bundleId, L"._-*") || !IsQueryWord(key, L"_"))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The tool's output goes straight into the call's own file, read back through the descriptor
  // that made it.
  CTempFile file;
  if (file.Make("velmora.") != 0) return PELUX_FUNNEL(PRC_ERR_NATIVEAPI);

  // The query is one argument. A tool that could not be started ends with 127, which is no
  // success either.
  int exitCode = 0;
  std::string bytes;
  if (CProcessUtils::ExecuteSafeToDescriptor(kSpotlightTool, {L"kMDItem" + key + L" == " + bundleId},
                                             exitCode, file.Descriptor(), -1) < 0 ||
      exitCode != 0 || file.ReadAll(bytes, CFileUtils::kMaxTextFileSize) != 0) {
    file.Remove();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (file.Remove() != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  paths = TrustedBundles(bundleId, CStringUtils::Separate(CFileUtils::DecodeTextFileBytes(bytes), L"\n"));
  return PRC_OK;
}

}  // namespace tools
}  // namespace Pelux

// The Spotlight finder: applications by a bundle attribute, through the query tool.
#include "Spotlight.h"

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

// Removes the call's temporary file and hands `code` to the funnel.
int Finish(const std::wstring& file, int code) {
  CFileUtils::SecureDelete(file, 0);
  return PELUX_FUNNEL(code);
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

  std::wstring file;
  const int made = CFileUtils::GetTempFile(file);
  if (made < 0) return PELUX_FUNNEL(made);

  // The query is one argument; the tool's output goes straight into the call's own file. A
  // tool that could not be started ends with 127, which is no success either.
  int exitCode = 0;
  if (CProcessUtils::ExecuteSafeToFile(kSpotlightTool, {L"kMDItem" + key + L" == " + bundleId},
                                       exitCode, &file) < 0 ||
      exitCode != 0)
    return Finish(file, PRC_ERR_GENERAL);

  std::wstring text;
  const int read = CFileUtils::ReadFromTextFile(file, text);
  if (read < 0) return Finish(file, read);
  paths = CStringUtils::Separate(text, L"\n");
  return Finish(file, PRC_OK);
}

}  // namespace tools
}  // namespace Pelux

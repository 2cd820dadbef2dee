// Microsoft System Center Endpoint Protection for Mac.
#include "Microsoft.h"

#include "FileUtils.h"
#include "GeneralUtils.h"
#include "Spotlight.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kBundleId[] = L"com.microsoft.app.scep_gui";
const wchar_t kBundleIdKey[] = L"CFBundleIdentifier";
const wchar_t kScanner[] = L"/Contents/MacOS/scep_scan";
const wchar_t kConfiguration[] = L"/Contents/etc/scep.cfg";

// A value of the output: after the first text, then the second, up to the third (or the end).
struct Cut {
  const wchar_t* first;
  const wchar_t* second;
  const wchar_t* third;
};
const Cut kDefinitionsDate = {L"Module scanner, version ", L"(", L")"};
const Cut kDefinitionsVersion = {L"Module scanner, ", L"version ", L" ("};
const Cut kEngineVersion = {L"Module perseus, ", L"version ", L" ("};
const Cut kAction = {L"action_av", L"= \"", L"\""};

std::wstring CutOut(const std::wstring& text, const Cut& cut) {
  return CStringUtils::ParseSubstringFromString(text, cut.first, cut.second, cut.third);
}

// One value of the scanner's version lines, line feeds trimmed from its ends (a value of line
// feeds alone becomes empty and is used so). 0; -1 without the application, when the scanner
// cannot run or prints nothing; -6 for a missing or empty value.
int VersionLineValue(const Cut& cut, std::wstring& value) {
  const std::wstring folder = AntivirusImpl_mdfind_GetInstallDir();
  if (folder.empty()) return PRC_ERR_GENERAL;
  const std::wstring scanner = folder + kScanner;
  // Spotlight finds a bundle in any folder, a user's too: root runs its scanner only when
  // nobody else can replace it, and otherwise answers as for no scanner.
  if (!MayRunAsRoot(scanner)) return PRC_ERR_GENERAL;
  std::wstring output;
  if (RunTool(scanner, {L"--preserve-time", L"/dev/null"}, output) < 0 || output.empty())
    return PRC_ERR_GENERAL;
  const std::wstring found = CutOut(output, cut);
  if (found.empty()) return PRC_ERR_NOT_FOUND;
  value = CStringUtils::Trim(found, L"\n");
  return PRC_OK;
}

int SetVersionLineText(const Cut& cut, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int rc = VersionLineValue(cut, value);
  if (rc < 0) return PELUX_FUNNEL(rc);
  output->setVal(value);
  return PRC_OK;
}

}  // namespace

extern "C" int AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(
    const typeProperty& parameters, std::vector<std::wstring>& paths) {
  return FindApplicationsWithSpotlight(parameters, paths);
}

extern "C" std::wstring AntivirusImpl_mdfind_GetInstallDir() {
  typeProperty parameters;
  parameters.addMapVal(std::wstring(kSpotlightBundleId), std::wstring(kBundleId));
  parameters.addMapVal(std::wstring(kSpotlightBundleIdKey), std::wstring(kBundleIdKey));
  std::vector<std::wstring> paths;
  if (AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(parameters, paths) < 0 || paths.empty())
    return std::wstring();
  return paths.front();
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring value;
  const int rc = VersionLineValue(kDefinitionsDate, value);
  if (rc < 0) return PELUX_FUNNEL(rc);
  // YYYYMMDD by position; a field beyond a short value reads as 0.
  output->setVal(ReadFixedDate(value, {0, 4, 6, kNoField, kNoField, kNoField}));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_GetDataFileVersion) {
  return SetVersionLineText(kDefinitionsVersion, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_GetEngineVersion) {
  return SetVersionLineText(kEngineVersion, output);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (CGeneralUtils::HasAdministrativePrivilages() != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_ACCESSDENIED);
  const std::wstring folder = AntivirusImpl_mdfind_GetInstallDir();
  if (folder.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring configuration = folder + kConfiguration;
  std::wstring text;
  if (CFileUtils::IsFilePresent(configuration) != PRC_OK ||
      CFileUtils::ReadFromTextFile(configuration, text) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring action = CutOut(text, kAction);
  output->setVal(action.empty() || action == L"scan" ? 1 : 0);
  return PRC_OK;
}

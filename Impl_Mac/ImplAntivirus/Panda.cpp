// Panda Antivirus 1.x.
#include "Panda.h"

#include <string>

#include "AppleUtils.h"
#include "FileUtils.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

using namespace Pelux;
using namespace Pelux::antivirus;

namespace {

const wchar_t kVersionsList[] = L"/Library/Preferences/Panda Security/current_versions.plist";
const wchar_t kSignatures[] = L"\\sSignatures";  // keys of a property-list tree carry the tag
const wchar_t kDataFileFolder[] = L"/Library/Panda Security/Antivirus";
const wchar_t kScanner[] = L"/Library/Panda Security/Antivirus/panda_av_scanner";
const wchar_t kUpdater[] = L"su_checker";

const int kVectorKind = 5;
const int kMapKind = 6;

// The characters of `text` from `at`, at most `length` of them, as a number: those that exist
// when the field runs past the end, 0 when it lies wholly beyond it.
int Field(const std::wstring& text, std::wstring::size_type at, std::wstring::size_type length) {
  if (at >= text.size()) return 0;
  return CStringUtils::StrToI32(text.substr(at, length));
}

// The signatures number's decimal text. 0, or -1.
int SignaturesText(std::wstring& text) {
  int32_t number = 0;
  if (Helper_ReturnSignatures(number) < 0) return PRC_ERR_GENERAL;
  text = CStringUtils::I32ToStr(number);
  return PRC_OK;
}

}  // namespace

extern "C" int Helper_ReturnSignatures(int32_t& number) {
  typeProperty tree;
  if (CFileUtils::IsFilePresent(kVersionsList) != PRC_OK ||
      CAppleUtils::ReadPlistFileToTypePropertyTree(kVersionsList, tree) < 0 ||
      tree.getType() != kVectorKind)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeProperty first;
  int found = 0;
  if (tree.getVecVal(0, first) != PRC_OK || first.getType() != kMapKind ||
      first.getMapVal(std::wstring(kSignatures), found) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  number = found;
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileTime) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (SignaturesText(text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  typeTime date;
  date.setMonth(Field(text, 4, 2));
  date.setDay(Field(text, 6, 2));
  date.setYear(Field(text, 0, 4));
  output->setVal(date);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring text;
  if (SignaturesText(text) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(text.size() > 4 ? text.substr(2, text.size() - 4) : std::wstring());
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_IsUpdateInProgress) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  int pid = -1;
  const bool running = CProcessUtils::GetProcessIdByName(kUpdater, pid, true, true) == PRC_OK &&
                       pid != 0;
  output->setVal(running ? 1 : 0);
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_CheckRTP) {
  return PELUX_FUNNEL(PRC_ERR_NOTIMPLEMENTED);
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileDir) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  output->addVecVal(std::wstring(kDataFileFolder));
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  OnePathScan scan;
  const int rc = RunOnePathScan(input, kScanner, L"-z", L"-rz", scan);
  if (rc < 0) return PELUX_FUNNEL(rc);

  // " repaired" decides the outcome in either mode; the names are cut at the mode's own word.
  int outcome = kScanClean;
  if (scan.report.find(L" repaired") != std::wstring::npos)
    outcome = kScanThreatsRepaired;
  else if (scan.report.find(L" detected") != std::wstring::npos)
    outcome = kScanThreatsLeft;
  const typeProperty threats =
      scan.repair ? ReadThreatLines(scan.report, L" repaired", kActionRepaired)
                  : ReadThreatLines(scan.report, L" detected", kActionNone);

  AddScanResult(output, scan.begin, scan.end, outcome);
  output->addMapVal(std::wstring(kThreats), threats);
  return PRC_OK;
}

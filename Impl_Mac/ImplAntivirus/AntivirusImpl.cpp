// Shared pieces of the antivirus implementations.
#include "AntivirusImpl.h"

#include "DbUtils.h"
#include "StringUtils.h"

namespace Pelux {
namespace antivirus {

const wchar_t kThreats[] = L"Threats";
const wchar_t kThreatName[] = L"ThreatName";
const wchar_t kThreatLocation[] = L"ThreatLocation";
const wchar_t kThreatIdentifiedTime[] = L"ThreatIdentifiedTime";
const wchar_t kActionTaken[] = L"ActionTaken";
const wchar_t kThreatType[] = L"ThreatType";
const wchar_t kScanBeginTime[] = L"ScanBeginTime";
const wchar_t kScanEndTime[] = L"ScanEndTime";
const wchar_t kScanOutcome[] = L"ScanOutcome";
const wchar_t kUpdateResult[] = L"Update Result";

const wchar_t kScanPaths[] = L"ScanPaths";
const wchar_t kScanAndClean[] = L"ScanAndClean";
const wchar_t kSeverity[] = L"Severity";
const wchar_t kThreatSince[] = L"ThreatSince";

int ReadTableInputs(int productId, int securityInterfaceId, int methodId,
                    const CSoftwareVersion* version, const typeProperty* input,
                    typeProperty& rows) {
  typeProperty found;
  if (CDbUtils::getInputsForMethod(productId, securityInterfaceId, methodId, version, input,
                                   &found) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  rows = found;
  return PRC_OK;
}

std::vector<std::wstring> SplitList(const std::wstring& list) {
  return CStringUtils::Separate(list, L"|");
}

bool IsPlainPathPiece(const std::wstring& piece) {
  return !piece.empty() && piece != L"." && piece != L".." &&
         piece.find(L'/') == std::wstring::npos;
}

}  // namespace antivirus
}  // namespace Pelux

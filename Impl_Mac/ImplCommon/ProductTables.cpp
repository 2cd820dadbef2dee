// Data-table parameters of the implementation modules.
#include "ProductTables.h"

#include "DbUtils.h"
#include "ErrorInfo.h"
#include "Pelux_Defs.h"
#include "ProcessUtils.h"
#include "StringUtils.h"

namespace Pelux {
namespace tools {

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

int ReadFirstTableRow(int productId, int securityInterfaceId, int methodId,
                      const CSoftwareVersion* version, const typeProperty* input,
                      typeProperty& row) {
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0 ||
      rows.getVecVal(0, row) != PRC_OK)
    return PRC_ERR_GENERAL;
  return PRC_OK;
}

std::vector<std::wstring> SplitList(const std::wstring& list) {
  return CStringUtils::Separate(list, L"|");
}

int ReadVersionThroughTables(VersionReader reader, int productId, int securityInterfaceId,
                             int methodId, const CSoftwareVersion* version, typeProperty* input,
                             typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty rows;
  if (ReadTableInputs(productId, securityInterfaceId, methodId, version, input, rows) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(reader(rows, *output));
}

int WriteListedProcessState(int productId, int securityInterfaceId, int methodId,
                            const CSoftwareVersion* version, const typeProperty* input,
                            const wchar_t* key, typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeProperty first;
  std::wstring processes;
  if (ReadFirstTableRow(productId, securityInterfaceId, methodId, version, input, first) < 0 ||
      first.getMapVal(std::wstring(key), processes) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);

  int running = 0;
  for (const std::wstring& process : SplitList(processes)) {
    int pid = -1;
    if (CProcessUtils::GetProcessIdByName(process, pid, false, true) == PRC_OK) {
      running = 1;
      break;
    }
  }
  output->setVal(running);
  return PRC_OK;
}

}  // namespace tools
}  // namespace Pelux

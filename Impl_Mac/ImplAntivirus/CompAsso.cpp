// eTrust ITM 8.
#include "CompAsso.h"

#include <string>
#include <vector>

#include "FileUtils.h"
#include "PeluxTypes.h"

namespace {

const wchar_t kAdministrationFolder[] =
    L"/Library/Application Support/CA/SharedComponents/installer/administration/admi/eTrustITM/";
const wchar_t kDirectionValue[] =
    L"/Library/Application Support/CA/SharedComponents/Emulation/registry/"
    L"hkey_local_machine/software/computerassociates/etrustitm/currentversion/realtime/"
    L"dwdirection";

// Bytes 0 to 8 of the value; byte 8 holds the state.
const unsigned int kValueLength = 9;

}  // namespace

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_CompAsso_ITM8_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::vector<std::wstring> names;
  // The folder's first entry is the version: as root only a folder where no one but root or an
  // administrator can make entries says it.
  if (CDecidingFiles::GetDirectoryList(kAdministrationFolder, names) < 0 || names.empty())
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(names.front());
  return PRC_OK;
}

PELUX_ANTIVIRUS_IMPL(AntivirusImpl_CompAsso_ITM8_IsRTPEnabled) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  typeByteStream bytes;
  if (CFileUtils::ReadBinarySectionFromFile(kDirectionValue, 0, kValueLength, bytes) < 0 ||
      bytes.getSize() < static_cast<int32_t>(kValueLength))
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->setVal(bytes[static_cast<int32_t>(kValueLength - 1)] != 0 ? 1 : 0);
  return PRC_OK;
}

// Phex.
#include "P2pPhex.h"

#include <string>

#include "FileUtils.h"
#include "XmlUtils.h"

using namespace Pelux;

namespace {

const wchar_t kLibrary[] = L"/Library/Application Support/Phex/sharedlibrary.xml";

}  // namespace

PELUX_P2P_IMPL(P2pImpl_Phex_GetProductVersion) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring home;
  std::wstring text;
  std::wstring found;
  if (CFileUtils::GetCurrentUserHomeDirectory(home) < 0 ||
      CFileUtils::IsFilePresent(home + kLibrary) != PRC_OK ||
      CFileUtils::ReadFromTextFile(home + kLibrary, text) < 0 ||
      CXmlUtils::GetFirstElementValue(text, L"phex", L"phex-version", found) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addVecVal(found);
  return PRC_OK;
}

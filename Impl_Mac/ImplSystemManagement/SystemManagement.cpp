// The system-management implementations: machine type, module version, operating-system facts and
// the hardware identity.
#include "SystemManagement.h"

#include <string>
#include <vector>

#include "AppleUtils.h"
#include "GeneralUtils.h"
#include "HardwareIdentity.h"
#include "ProductTools.h"
#include "StringUtils.h"
#include "SysCtl.h"

using Pelux::CGeneralUtils;
using Pelux::tools::RunTool;

namespace {

// Programs by absolute path: the library runs as root, and root's PATH is not ours to trust.
const wchar_t kUname[] = L"/usr/bin/uname";
const wchar_t kDefaults[] = L"/usr/bin/defaults";

const int kEnglish = 20;

// Model-text markers in the order they are tried; the first found decides. "MacBook" comes
// before "MacPro", so MacBookPro models count as portable.
struct ModelMarker {
  const wchar_t* text;
  int machineType;
};
const ModelMarker kModelMarkers[] = {
    {L"MacBook", 1}, {L"PowerBook", 1}, {L"Macmini", 0}, {L"ADP", 0},
    {L"iMac", 0},    {L"MacPro", 0},    {L"PowerMac", 0},
};
const int kOtherMachine = 2;

}  // namespace

PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetMachineType) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  size_t size = 0;
  if (sysctlbyname("hw.model", nullptr, &size, nullptr, 0) != 0 || size == 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::vector<char> buffer(size + 1, '\0');
  if (sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0) != 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const std::wstring model = CStringUtils::StringToWString(std::string(buffer.data()));
  int machineType = kOtherMachine;
  for (const ModelMarker& marker : kModelMarkers) {
    if (model.find(marker.text) != std::wstring::npos) {
      machineType = marker.machineType;
      break;
    }
  }
  output->addMapVal(L"MachineType", machineType);
  return PRC_OK;
}

PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetModuleVersion) {
  if (output == nullptr) return PRC_OK;
  std::wstring moduleVersion;
  CGeneralUtils::GetVelmoraVersion(moduleVersion);
  output->setVal(moduleVersion);
  return PRC_OK;
}

PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetOperatingSystemInfo) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  output->addMapVal(L"OS Family", L"Mac");
  output->addMapVal(L"OS Vendor", L"Apple Computer, Inc.");
  output->addMapVal(L"OS Name", L"Mac OSX");
  std::wstring osVersion;
  if (CAppleUtils::GetOSVersion(osVersion) == PRC_OK) output->addMapVal(L"OS Version", osVersion);
  // A program that could not be started (exit status 127) or said nothing is no answer: the
  // entry is left out rather than reported as 32-bit.
  std::wstring machine;
  if (RunTool(kUname, {L"-m"}, machine) == 0 && !machine.empty())
    output->addMapVal(L"OS Architecture",
                      machine.find(L"64") != std::wstring::npos ? L"64-Bit" : L"32-Bit");
  int language = 0;
  if (Helper_GetOperatingSystemLanguage(&language) == PRC_OK)
    output->addMapVal(L"OS Language", language);
  return PRC_OK;
}

PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetHardwareIdentity) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring identity = CStringUtils::StringToWString(getsid());
  if (identity.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  output->addMapVal(L"Hardware ID", CStringUtils::Trim(identity));
  return PRC_OK;
}

extern "C" int Helper_GetOperatingSystemLanguage(int* language) {
  if (language == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  std::wstring locale;
  if (RunTool(kDefaults, {L"read", L"-g", L"AppleLocale"}, locale) != 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  *language = locale.find(L"en") != std::wstring::npos ? kEnglish : 0;
  return PRC_OK;
}

// Registration of the system-management implementation functions under "ImplSystemManagement".
#include "SystemManagementStaticMap.h"

#include "ModuleRegistration.h"
#include "SystemManagement.h"

namespace {

const wchar_t kModuleName[] = L"ImplSystemManagement";

#define PELUX_SM_WIDE_(text) L##text
#define PELUX_SM_WIDE(text) PELUX_SM_WIDE_(text)
// A row's name is exactly the function's symbol.
#define PELUX_SM_ROW(function) {PELUX_SM_WIDE(#function), &function}

// In ascending byte order of the names.
const Pelux::tools::ImplementationRow kRows[] = {
    PELUX_SM_ROW(ImplSystemManagement_Common_GetHardwareIdentity),
    PELUX_SM_ROW(ImplSystemManagement_Common_GetMachineType),
    PELUX_SM_ROW(ImplSystemManagement_Common_GetModuleVersion),
    PELUX_SM_ROW(ImplSystemManagement_Common_GetOperatingSystemInfo),
};

}  // namespace

extern "C" int Pelux_InitStaticSystemManagement() {
  return Pelux::tools::RegisterImplementationTable(kModuleName, kRows);
}

// Registration of the system-management implementation functions under "ImplSystemManagement".
#include "SystemManagementStaticMap.h"

#include "Runtime.h"
#include "SystemManagement.h"

namespace {

const wchar_t kModuleName[] = L"ImplSystemManagement";

#define PELUX_SM_WIDE_(text) L##text
#define PELUX_SM_WIDE(text) PELUX_SM_WIDE_(text)
// A row's name is exactly the function's symbol.
#define PELUX_SM_ROW(function) {PELUX_SM_WIDE(#function), &function}

struct Registration {
  const wchar_t* name;
  ImplementationFunction function;
};

// In ascending byte order of the names.
const Registration kRows[] = {
    PELUX_SM_ROW(ImplSystemManagement_Common_GetHardwareIdentity),
    PELUX_SM_ROW(ImplSystemManagement_Common_GetMachineType),
    PELUX_SM_ROW(ImplSystemManagement_Common_GetModuleVersion),
    PELUX_SM_ROW(ImplSystemManagement_Common_GetOperatingSystemInfo),
};

}  // namespace

extern "C" int Pelux_InitStaticSystemManagement() {
  const std::wstring module(kModuleName);
  for (const Registration& row : kRows)
    Pelux::rtLdrItemAddressStaticAdd(module, row.name, reinterpret_cast<void*>(row.function));
  return 0;
}

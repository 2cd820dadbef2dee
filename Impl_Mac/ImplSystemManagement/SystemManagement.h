// The system-management implementations: the kind of machine, the module version, the operating
// system's facts and the hardware identity. They read the running system only: no product files
// and no data-table inputs, and none of them looks at its ids, version or input.
#pragma once

#include "ErrorInfo.h"
#include "ImplementationFunction.h"
#include "Property.h"

#define PELUX_SYSTEM_MANAGEMENT_IMPL(name) PELUX_IMPLEMENTATION_FUNCTION(name)

// Adds "MachineType": 1 for a portable model, 0 for a desktop one, 2 for anything else, from the
// model text ("hw.model"). -1 when there is no model text.
PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetMachineType);
// Sets the output to the module version "3.6.7336.2"; a null output is left alone. Always 0.
PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetModuleVersion);
// Adds "OS Family", "OS Vendor", "OS Name" and, each when its source answers, "OS Version",
// "OS Architecture" and "OS Language". Always 0.
PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetOperatingSystemInfo);
// Adds "Hardware ID", the eight-character hardware identity. -1 when it comes back empty.
PELUX_SYSTEM_MANAGEMENT_IMPL(ImplSystemManagement_Common_GetHardwareIdentity);

extern "C" {

// The language of the user's locale ("AppleLocale" of the global defaults): 20, the framework's
// code for English, when the setting holds "en" anywhere, else 0. -1, `language` left alone,
// when the defaults tool could not be run.
PELUX_API int Helper_GetOperatingSystemLanguage(int* language);

}  // extern "C"

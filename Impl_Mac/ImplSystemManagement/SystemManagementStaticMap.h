// Registration of the system-management implementation functions in the runtime's static registry.
#pragma once

#include "Pelux.h"

extern "C" {

// Adds the four system-management functions to the module "ImplSystemManagement" of the static
// registry, each under its own name (a name already there is replaced, so a second call leaves the
// same four rows). A host calls it once after Pelux_Init. Always 0.
PELUX_API int Pelux_InitStaticSystemManagement();

}  // extern "C"

// Registration of the antivirus implementation functions in the runtime's static registry.
#pragma once

#include <cstddef>

#include "ModuleRegistration.h"
#include "Pelux.h"

namespace Pelux {

// One row of the registration table: the exported name and the function (null while the
// function's family is not built; such a row is not registered).
typedef tools::ImplementationRow AntivirusRegistration;

// The whole table in registration order.
const AntivirusRegistration* AntivirusRegistrationTable(size_t& count);

}  // namespace Pelux

extern "C" {

// Adds every built row of the table to the module "ImplAntivirus" of the static registry, each
// under its own name (a name already there gets the same address again). A host calls it once
// after Pelux_Init; the rows stay until the process ends. Always 0.
PELUX_API int Pelux_InitStaticAntivirus();

}  // extern "C"

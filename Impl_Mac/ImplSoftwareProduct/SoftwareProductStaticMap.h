// Registration of the software-product implementation functions in the runtime's static
// registry.
#pragma once

#include <cstddef>

#include "ModuleRegistration.h"
#include "Pelux.h"

namespace Pelux {

// One row of the registration table: the exported name and the function.
typedef tools::ImplementationRow SoftwareProductRegistration;

// The whole table in registration order.
const SoftwareProductRegistration* SoftwareProductRegistrationTable(size_t& count);

}  // namespace Pelux

extern "C" {

// Adds every row of the table to the module "ImplSoftwareProduct" of the static registry, each
// under its own name. A host calls it once after Pelux_Init; the rows stay until the process
// ends. Always 0.
PELUX_API int Pelux_InitStaticSoftwareProduct();

}  // extern "C"

// Symantec Norton AntiVirus 9: its product version, read as the data tables' version method of
// the product says, unless a copy found by Spotlight belongs to Symantec Endpoint Protection.
#pragma once

#include "SoftwareProductImpl.h"

// -1 when Spotlight finds no "com.Symantec.NAVX" bundle or one whose path holds "Symantec
// Endpoint Protection" (the dispatcher then goes on to the product's next implementation);
// else SoftwareProductImpl_Common_GetProductVersion for method 3 of the same product and
// interface, 0 on success.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProductImpl_Symantec_Norton9_GetProductVersion);

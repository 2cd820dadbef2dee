// The antiphishing functions the data tables bind to many products: the module version, the
// product version from the product's bundle and the browsers a table row names.
#pragma once

#include "AntiphishingImpl.h"

// "3.6.7336.2"; nothing written (and 0) without an output.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Common_GetModuleVersion);
// The version of the application the table row describes ("PRODUCT_BUNDLE_ID",
// "PRODUCT_BUNDLE_VERSION_KEY", ...), appended. -1 without a table row or a version.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Common_GetProductVersion);
// The browsers named by the first table row's "APPS": "ALL_WEB_BROWSER" gives 1001, 2001 and
// 48000; otherwise "SAFARI", "FIREFOX" and "CHROME" are looked for as substrings, in that order.
// What the row names, not what is on disk. -1 without a row, or when the output list is empty
// afterwards.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Common_GetInstalledApplications);

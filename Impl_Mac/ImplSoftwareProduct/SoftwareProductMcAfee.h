// McAfee Internet Security and McAfee Desktop Firewall: product versions from McAfee's
// ProductConfig.xml, with the build from a preference property list or the firewall's receipt.
#pragma once

#include "SoftwareProductImpl.h"

// "<version> (<build>)": the ProductVersion element of /usr/local/McAfee/ProductConfig.xml and
// the PLIST_BUILD_VERSION_KEY value of /Library/Preferences/<PLIST_FILE>. 0 with nothing
// written when the element is missing; -1 for a missing parameter or a PLIST_FILE that is no
// plain name; the read's or the lookup's code.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_McAfee_InternetSecurity_GetProductVersion);
// "<version> (<build>)" with the build after "(build " in the firewall receipt's
// CFBundleGetInfoString, or the version alone when the receipt cannot be read. -1 without the
// firewall's preference file; the read's code; 0 with nothing written without the element.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_McAfee_Desktop_Firewall_GetProductVersion);

// F-Secure Online Backup 2.x: the version of every copy Spotlight finds, cut out of the text its
// Info.plist holds.
#pragma once

#include "SoftwareProductImpl.h"

// As SoftwareProduct_Common_mdfind_GetProductVersion (same parameters and codes), each copy's
// entry being the text between "F-Secure Online Backup " and the next " description" of its
// value, empty when either is missing.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_FSecureOnlineBackup_2_X_GetProductVersion);

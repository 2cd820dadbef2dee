// eTrust ITM 8: product version and real-time protection state from the product's emulated
// registry (a folder tree in which every value is a small file). Fixed paths; no table
// parameters.
#pragma once

#include "AntivirusImpl.h"

// The name of the first entry of the installer's administration folder, as a one-element vector.
// -1 when the folder cannot be listed or is empty.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_CompAsso_ITM8_GetProductVersion);
// 1 when byte 8 of the real-time direction value is not zero, else 0. -1 when the value file
// cannot be read or holds fewer than 9 bytes.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_CompAsso_ITM8_IsRTPEnabled);

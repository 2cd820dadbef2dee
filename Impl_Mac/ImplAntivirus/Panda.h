// Panda Antivirus 1.x: the definitions date and version from the signatures number of the
// versions property list, whether an update runs, the data-file folder, the real-time check the
// product does not offer, and the command-line scan of one path.
#pragma once

#include <cstdint>

#include "AntivirusImpl.h"

// The integer "Signatures" of the first dictionary of the versions property list's top-level
// array. 0, or -1 when the list is missing or unreadable or the entry is not there as an integer.
extern "C" PELUX_API int Helper_ReturnSignatures(int32_t& number);

// The date written by the number's first eight digits (YYYYMMDD) at 00:00:00; a field beyond
// the number's end reads as 0. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileTime);
// The number's decimal text without its first two and last two characters. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileVersion);
// 1 while a process of the calling user named "su_checker" runs, else 0. Always 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_IsUpdateInProgress);
// Not offered by the product: -2, output untouched.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_CheckRTP);
// "/Library/Panda Security/Antivirus" added to the output vector. Always 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_GetDataFileDir);
// A scan of the one path of "ScanPaths" ("ScanAndClean" 1 asks for repair): scan times,
// "Threats" from the lines between "Scanning..." and "Scan finished." and the outcome (4
// repaired, 1 detected, 0 clean). -3 inputs missing or of another kind, -2 not exactly one path,
// -6 path absent, -1 no working folder or the scanner cannot run, -4 repair disabled.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Panda_PandaAntivirus_1_X_Scan);

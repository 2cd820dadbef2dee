// Avast: Avast for Mac (bundle id "com.avast.MacAvast"; definitions date in the header of the
// virus database in the user's application-support folder) and avast! Free Antivirus 7.x (file
// shield state and definitions from the INI files under
// "/Library/Application Support/Avast/"). Nothing here reads the input or changes anything.
#pragma once

#include "AntivirusImpl.h"

// The bundle version with every character other than a digit or "." turned into ".".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Avast_GetProductVersion);
// The definitions version "yymmdd-0" of the virus database header's date. -4 without the
// database; -1 for a short or malformed header.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Avast_GetDataFileVersion);
// Midnight of the same date.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Avast_GetDataFileTime);

// 1 when the file shield's configuration says ENABLED=1 (or there is none), else 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_IsRTPEnabled);
// The name of the newest definitions folder ("Latest=" of "[Definitions]" in aswdefs.ini).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileVersion);
// That folder, ending in "/". -1 when it does not exist or the name is no plain folder name.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileDir);
// "Detections=" of "[Info]" in the folder's def.ini, as text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileSignature);
// "CompileDate=" of the same file (seconds since 1970) as local time; -1 for 1990 or earlier.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_avastFreeAntivirus_7_X_GetDataFileTime);

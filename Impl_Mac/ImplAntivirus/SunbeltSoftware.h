// VIPRE: definitions version and date from the definitions version file, engine version and the
// quarantine as a threat log from the product's SQLite store. Fixed paths; no table parameters.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// Reads the definitions version file: part 0 is the text before the first "," (the whole text
// without one), part 1 the text after the first blank (the whole text without one). 0; the file
// reader's code; -1 for another part number.
extern "C" PELUX_API int Helper_AntivirusImpl_SunbeltSoftware_DataFileParsing(int part,
                                                                              std::wstring& piece);

// The definitions version text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileVersion);
// The definitions date, stored in UTC, as local time.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetDataFileTime);
// The engine version from the store. The copy's code; -1 when there is none.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetEngineVersion);
// "Threats": the quarantined objects as records (action 2, type 0), filtered by the input's
// "ActionTaken", "Severity" (the risk level mapped) and "ThreatSince".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_SunbeltSoftware_VIPRE_GetThreatLogEx);

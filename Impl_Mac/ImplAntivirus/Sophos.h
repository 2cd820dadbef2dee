// Sophos Anti-Virus 4 and 7: definitions version and date, engine version and virus count from
// the command-line scanner's version text, an on-demand scan with it, the version 4 definitions
// date from the IDE folder, and the version 7 real-time protection state and update address from
// its property lists.
#pragma once

#include "AntivirusImpl.h"

// The modification time of the first ".ide" entry of the IDE folder, in listing order. -1 when
// the folder cannot be listed, holds no such entry or its time cannot be read.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_GetDataFileTime);
// The "Virus data version" field of the scanner's version text. -1 when the scanner cannot run,
// says nothing or the field is missing or empty (the same for the next two).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_GetDataFileVersion);
// The "Engine version" field.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_GetEngineVersion);
// The "Total viruses" field.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_GetDataFileSignature);
// The "Data file date" after the last "Data file type" of the version text, or its "Released"
// date when it has no "Data file type", read as day, month, year, hours, minutes, seconds. -1 as
// for the fields, and when the date does not parse.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_GetDataFileTime);
// A scan of every path of "ScanPaths", archives included: scan times and outcome 0 when the
// scanner reports no virus, else 1. -3 inputs missing or of another kind, -2 cleaning asked,
// -13 a path does not exist (nothing runs), -1 the scanner cannot run.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos4_FileScan);
// 0 while no "SophosAntiVirus" process runs; else 1 without the preferences file, or whether its
// AutoLaunch is true. -1 when the file cannot be read or AutoLaunch is missing.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_CheckRTP);
// The update address ("URL" of the updater's property list) as a one-element vector. -6 without
// the property list, -1 when it has no such text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Sophos7_GetUpdateURL);

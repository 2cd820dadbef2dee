// VirusBarrier: real-time protection state of X6 (scanner preferences and scanner process) and
// of 10.7 (real-time scanner preferences), the X6 command-line scan, and the definitions date and
// version of X4 (data file and installer receipts) and of 10 (the antiviral library's info
// string, falling back to the X4 functions).
#pragma once

#include <string>

#include "AntivirusImpl.h"

// The tagged identifier ("\s" in front) of the active configuration of Configuration.plist.
// 0, or -1 when the file, a key, the index or the entry is missing or of another kind.
extern "C" PELUX_API int AntivirusImpl_Intego_VirusBarrierX6_GetActiveConfiguration(
    std::wstring& uuid);

// 0 while the background scanner does not run; else 0 when the active configuration's
// "RT-STATUS" is 2, 1 for any other value. -1 for anything missing.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBarrierX6_CheckRTP);
// 1 when the text after "RealTimeScannerEnabled" (up to the next "Version") holds "true" or "1",
// else 0. -6 without the preferences file; -1 when it cannot be read or the text is empty.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBarrier_10_7_X_CheckRTP);
// The later of the data file's modification time and the date in the name of the last receipt
// (in listing order) that begins with the 7-character VIRUSBARRIER_PACKAGE_PREFIX; the data file
// is VIRUSBARRIER_DATAFILE_PATH. Both come from the first table row of the method. -1 when the
// table inputs, either parameter, the file's time or the receipts listing is missing, or the
// chosen receipt's name holds fewer than eight characters after the prefix.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBusterX4_GetDataFileTime);
// The X4 definitions date (read with the table inputs of method 3) as "MM/DD/YYYY".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBusterX4_GetDataFileVersion);
// "MM/DD/YY" from the eight digits YYYYMMDD after " (" in the antiviral library's info string;
// without " (" and a following ")", the X4 version (method 1). -1 when the info string cannot be
// read, holds fewer than eight characters after " (", or the fallback fails.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBuster10_GetDataFileVersion);
// The same date as a time at 00:00:00; without it, the X4 date (method 3).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBuster10_GetDataFileTime);
// An on-demand scan of the one path of "ScanPaths" ("ScanAndClean" 1 asks for repair): scan
// times, outcome 6 and the threat lines of the scanner's report as records. -3 inputs missing or
// of another kind, -2 not exactly one path, -6 path absent, -1 the scanner cannot run, -4 repair
// asked but disabled in the product.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Intego_VirusBarrierX6_Scan);

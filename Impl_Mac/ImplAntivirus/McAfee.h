// McAfee: Virex 7.2 (scanner vscanx), Virex 7.5 (scanner uvscan), Virex 8.5, and Internet
// Security, whose settings live in a preference property list named by the data tables.
#pragma once

#include "AntivirusImpl.h"

// Product versions through the table-driven reader, cut at the first blank; 8.5 appends the
// build of a "(build n)" part.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetProductVersion);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex85_GetProductVersion);
// Virex 7.2: the version and build of the application's "CFBundleGetInfoString", when the
// scanner and the MacScanner framework are installed.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex72_GetProductVersion);

// Engine and definitions versions from the scanner's "--version" text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex72_GetEngineVersion);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex72_GetDataFileVersion);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetEngineVersion);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetDataFileVersion);
// The definitions' creation date from the same text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_GetDataFileTime);
// An on-demand scan of "ScanPaths" with the scanner named by the table input
// MCAFEE_VIRUSSCAN_SCAN_COMMAND; the outcome from its exit status and output. Cleaning is not
// offered (-2); missing scan inputs -3; an empty path list -35.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_Virex75_ScanFile);

// One top-level value of the preference list "/Library/Preferences/" + MCAFEE_PREF_PLIST under
// the key MCAFEE_PREF_PLIST_KEY (both table inputs): as text, as a date (a stored date, else
// seconds since 1970; -6 without the list), or as the protection state ("1" or "0"; another
// value leaves the output as it was).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_GetValueFromPreferencePlist);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_GetTimeFromPreferencePlist);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_McAfee_CheckRTPFromPreferencePlist);

// Internet Security's definitions folder: the major part of the preference value that the
// table inputs of method 1 name, under "/usr/local/McAfee/AntiMalware/dats/".
PELUX_ANTIVIRUS_IMPL(ImplAntivirus_McAfee_InternetSecurity_GetDataFileDir);

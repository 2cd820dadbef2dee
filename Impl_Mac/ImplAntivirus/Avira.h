// Avira Mac Security 1.x: versions and definitions date from the command-line scanner's version
// report, the signature count from the guard folder, the real-time state from the guard
// daemon's status, the on-demand scan and the full system scan started in the background; all
// found through the application bundle "com.avira.controlcenter".
//
// As root, the scanner and the guard daemon are run only where root trusts them
// (IsTrustedFolderChain): a bundle under /Applications may belong to a user.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// The scanner's standard output for "--version". 0, or -1 when the application or the scanner
// is missing, may not be run as root, or cannot be run.
extern "C" PELUX_API int AntivirusImpl_AviraGmbH_AviraMacSecurity_GetInfoFromCLIHelper(
    std::wstring& report);

// The version report's "product version: " added to the output vector. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_GetProductVersion);
// The version report's "VDF version: " as text. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileVersion);
// The version report's "AVE version: " as text. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetEngineVersion);
// The version report's "VDF date: " (year-month-day) as a time at 00:00:00. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileTime);
// The number after "Signatures: " (up to "\r\n") of the guard folder's regular files, tried in
// descending name order; the first that gives one is added to the output vector. -1 without
// the application, -6 when the folder cannot be listed or no file gives a number.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_GetDataFileSignature);
// 1 added to the output vector when the guard daemon's "--status" exits 0, else 0. -1 when the
// daemon is missing, may not be run as root, or cannot be run.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_CheckRTP);
// "--batch -s" and the paths of "ScanPaths": scan times and the outcome (0 when the report's
// "alerts: " after "scan result" is "0", else 1). -3 inputs, -2 cleaning asked, -35 no path, -1
// the scanner missing or not run.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_ScanFile);
// Starts a scan of the whole disk with a dated report file, detached from the caller: the begin
// time and the outcome 6. -6 without the application or the scanner, -1 when it cannot start.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_AviraGmbH_AviraMacSecurity_1_X_FullSystemScan);

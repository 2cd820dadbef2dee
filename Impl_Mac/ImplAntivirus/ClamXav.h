// ClamXav, the front end of the ClamAV engine (bundle id "uk.co.tulvereng.clamxav"): product
// versions from the application's strings, and the engine's command-line tools below the engine
// folder for the engine version, the definitions' version, date and signature count, a
// definitions update and an on-demand scan.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// The engine folder: for a caller other than root, the folder its own ClamXav preference
// "User Defined clamav Path" names, when that folder and every folder above it belong to root
// and are writable by nobody else; otherwise "/usr/local/clamXav" when it exists. 0, or -1.
extern "C" PELUX_API int AntivirusImpl_ClamWin_GetEnginePath(std::wstring& enginePath);
// The engine folder and the first existing main and daily definition files (".cvd", then the
// incremental ".inc" folder's ".info", then ".cld"). 0, or -1.
extern "C" PELUX_API int AntivirusImpl_ClamWin_GetVirusDefFiles(std::wstring& enginePath,
                                                                std::wstring& mainFile,
                                                                std::wstring& dailyFile);

// The application's short version when it begins with "0" or "1" respectively.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_0_GetProductVersion);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_1_GetProductVersion);
// What clamav-config --version prints. -4 without an engine folder.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetEngineVersion);
// Main and daily definition versions joined with ".". -6 without the definitions.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetDataFileVersion);
// The daily definitions' build date. -6 without the definitions.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetDataFileTime);
// The sum of the main and daily signature counts, as text. -6 without the definitions.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_GetDataFileSignatures);
// "Update Result" of freshclam: 0 updated, 1 up to date, -2 no server or database, -1 other.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_VirusDefUpdate);
// An on-demand scan of "ScanPaths" with clamscan; "ScanOutcome" 1 when it reports infected
// files, else 0. Cleaning is not offered (-2); missing scan inputs -3; an empty path list -35;
// no engine folder -4; no summary in the scanner's report -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_ClamWin_Scan);

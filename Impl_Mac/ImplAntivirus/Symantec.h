// Symantec: Norton AntiVirus 8, 10, 11 and 12, Endpoint Protection 12 and iAntivirus 1. Product
// versions from the launch-services registry, bundles and the Read Me; definitions dates from
// the definitions' text files (a dated banner or the WHATSNEW lists); the definitions folder and
// identifier from the engine manifest; on-demand scans through the command-line scanner navx.
// Fixed paths; the Norton 10 definitions folder may come from the table parameter
// SYMANTEC_NORTON10_DATAFILE_PATH.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// The date of the first entry listed under `heading` in a WHATSNEW text, with the century taken
// from the banner's year. 0, or -1 when a marker is missing or the date line is too short.
extern "C" PELUX_API int Helper_ReturnDates(const std::wstring& text, const std::wstring& heading,
                                            typeTime& date);
// The text after the first `key` up to the next line break (or the end). 0, or -1 when the key
// is missing or the value empty.
extern "C" PELUX_API int Helper_ReturnSubString(const std::wstring& text, const std::wstring& key,
                                                std::wstring& value);
// Fills `threat` with "ThreatLocation", "ThreatName" and "ActionTaken" from the lines of one
// scanned section ("File: ", "Virus Name: ", "Repair Result: "). Always 0.
extern "C" PELUX_API int Helper_ReturnThreats(const std::wstring& block, typeProperty& threat);

// Norton 8 version: from the launch-services registry's NAvX entry, else from the engine
// bundle and the Read Me.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton8_GetProductVersion);
// Norton 11 version: short version "." bundle version.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton11_GetProductVersion);
// Norton 10 definitions date from the banner of the definitions text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton10_GetDataFileTime);
// Definitions dates from the WHATSNEW text: the later of the newest new and modified entries.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_EndpointProtection_12_X_GetDataFileTime);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileTime);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_iAntivirus_1_X_GetDataFileTime);
// The definitions folder named by the engine manifest.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileDir);
// The definitions identifier: the manifest's folder name without dots and its first two digits.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_NortonAntivirus_12_X_GetDataFileSignature);
// Scans "ScanPaths" without cleaning ("ScanAndClean" 1 gives -2): times and outcome.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_Norton8_ScanFile);
// Scans "ScanPaths", cleaning when "ScanAndClean" is 1: times, outcome and one threat record per
// scanned section.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Symantec_EndpointProtection_Scan_12_X);

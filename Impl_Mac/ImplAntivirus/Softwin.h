// BitDefender: the engine plug-in folder, the product version, the definitions' version,
// signature count and update time from the plug-in folder's update.txt, the on-access scanning
// state from the settings lists, and the last scan time from the user's preferences.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// The plug-in folder: the first entry containing "av32bit_" of /Library/BitDefender, or of
// that listing followed by the fallback engine folder's when the first gives fewer than three
// entries, joined with the folder it was listed from and "/Plugins"; added to the output vector.
// -1 when the listings give fewer than three entries or none containing "av32bit_".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileDir);
// "CFBundleVersion" of BitDefender.app (main folder, else AVP), added to the output vector. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetProductVersion);
// The update time of update.txt in UTC-8 as a time. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileTime);
// The "Version: " text of update.txt. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileVersion);
// The "Signature number: " text of update.txt. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetDataFileSignatures);
// 0 while the application does not run; else the integer of "oas_scan" of the settings lists.
// -1 when neither list holds it.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_IsRTPEnabled);
// The integer of "oas_scan" of the settings lists, running or not. -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefender_2_X_IsRTPEnabled);
// "_LastScan" of the user's BitDefender preferences as a time (all fields 0 for "never"). -1.
// Exported but not registered.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Softwin_BitDefenderBeta2_GetLastScanTime);

// The text after the label of `item` ("Version", "Signatures" or "Time") in update.txt, up to
// the line end; the plug-in folder is found with the caller's ids and version. 0, or -1.
extern "C" PELUX_API int GetDataHelper(const std::wstring& item, std::wstring& value,
                                       int productId, int securityInterfaceId, int methodId,
                                       const Pelux::CSoftwareVersion* version);
// Reads "M/D/YY h:mm[ AM|PM]" into `time` field by field (month, day, year + 2000, hour,
// minutes); "never" sets nothing. 0, or -1 at the first missing separator, the fields read
// before it left set.
extern "C" PELUX_API int GetDateHelper(const std::wstring& text, typeTime& time);

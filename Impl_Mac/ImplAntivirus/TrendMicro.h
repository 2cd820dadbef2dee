// Trend Micro's Mac antivirus products: the readers of the products' own files (README,
// UIMgmt executable, application bundles, an SQLite store, the configuration property lists,
// the scanner's tmavmac.xml) and the real-time state of the TMAVMacintosh scanner; and the
// functions that drive the products' manager iCoreMgr: component versions, switching real-time
// scanning and the manual scan with its threat log.
//
// Where a reader narrows a failing step, -32 and -4 pass unchanged and any other negative code
// becomes -1.
#pragma once

#include <cstdint>
#include <string>

#include "AntivirusImpl.h"

// ---- readers of the products' files ----

// The text behind the first "Version" of /opt/TrendMicro/TMAVMacintosh/README up to the line
// end, trimmed of blanks, tabs and line feeds, added to the output list. -1 when the README is
// missing, unreadable or empty, or no version text is found.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetProductVersion);
// The text stored behind the marker "dt_CP_lstUpd" (zero bytes skipped, up to the next zero
// byte) in the UIMgmt executable, each byte one character. -1 when nothing follows the marker
// or there is no marker; the read's failure narrowed.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro1_GetEngineVersion);
// The bundle version found through the method's table rows (CAppleUtils::GetProductVersion),
// then 0 only when the first row's "DIRECTORY_CHECK" folder exists; -1 otherwise, the version
// left in the output.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_SmartSurfing_GetProductVersion);
// The value that CAppleUtils::GetValueFromPListByCondition picks by the first table row's
// conditions, added to the output list. -1 when nothing or an empty text is picked.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_VirusBuster_2_X_GetProductVersion);
// The engine version from a private copy of the SQLite store the input map names
// (SQLite_PATH_FILE, _TABLE_NAME, _COLUMN_SELECT_NAME, _COLUMN_FROM_NAME, _COLUMN_FROM_VALUE), a
// one-character second part widened with "00" (9.5 -> 9.500), then shaped by the RET_* inputs.
// A missing input narrowed; -6 copy failed, no row or an empty value; -16 the query failed.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_GetEngineVersion);

// The text value under `innerKey` of the dictionary under `outerKey` of the property list
// `file` in /Library/Application Support/TrendMicro/common/conf/, its two-character tag cut off.
// -1 for a file name that is no plain name; -32 when the caller may not read the file; the
// permission query's code; the read and lookups narrowed (an integer value gives -4).
extern "C" PELUX_API int AntivirusImpl_TrendMicro1_GetXMLValue(const std::wstring& file,
                                                               const std::wstring& outerKey,
                                                               const std::wstring& innerKey,
                                                               std::wstring& value);
// 1 for "1" or "YES", 0 for "0" or "NO" (exact case) of the value the first table row points at
// (TRENDMICRO_XMLFILE, TRENDMICRO_XMLPARAM1, TRENDMICRO_XMLPARAM2); -4 for any other text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro1_GetXMLBoolean);
// The same value read as seconds since 1970 (UTC) and set as the local time; -1 before 1991 or
// when no local time can be formed for it.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro1_GetXMLTime);

// The value of the entry Name="<name>" of /opt/TrendMicro/TMAVMacintosh/tmavmac.xml, cut out as
// text. -32 when the process does not run as root, -1 when the file cannot be read or the value
// is missing or empty.
extern "C" PELUX_API int AntivirusImpl_TrendMicro3Beta_GetValueFromXml(const std::wstring& name,
                                                                       std::wstring& value);
// 0 while no "tmavmachttpd" process runs. Otherwise by "RealtimeScan": "0" gives 0, "9" -4, "1"
// asks the core tool's status (-4 when it reports its kernel module stopped, -1 when it cannot
// run, else 1), any other value -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_IsRTPEnabled);
// "PatternDate" (year, month, day separated by "-" or blanks) as a date; -1 when it does not
// parse.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetDataFileTime);
// "PatternVersion" as text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetDataFileVersion);
// "EngineVersion" as text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro3Beta_GetEngineVersion);

// ---- the manager iCoreMgr ----

// The version of the input's "TRENDMICRO_COMPONENT" in the manager's version listing (the empty
// text for a component it does not list). The lookup's code; -6 without the manager; -1 when it
// cannot run.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_QueryVersion);
// Switches real-time scanning on (input 1) or off (0). -3 for another value; -6 without the
// manager; -1 when it cannot run; -32 when it asks for administrator rights; -4 for any answer
// but "Result is 0".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_SetRTP);
// A manual scan of "ScanPaths" ("ScanAndClean" 1 cleans): the scan settings' first action made
// ScanAndClean times 3 (the antivirus service restarted after each write), each path handed to
// the manager, the end awaited, then the threat log (interface 9, method 9) collected into the
// output with "ScanBeginTime", "ScanEndTime" and "ScanOutcome" 6. The settings list is the
// method's table parameter PLIST_PATH_FILE, never a caller's key; -6 for a row without it,
// whether the row has other inputs or none.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_TrendMicro_Scan);
// `scanning` 1 while the manager reports a running manual scan, else 0. 0, or -1 (no funnel,
// `scanning` untouched) when the manager cannot run or answers nothing. The product id and
// version are not read.
extern "C" PELUX_API int AntivirusImpl_TrendMicro_IsScanning(int productId,
                                                             const Pelux::CSoftwareVersion* version,
                                                             int32_t& scanning);

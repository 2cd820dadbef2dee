// Kaspersky Anti-Virus for Mac: work started inside the product or asked about through its
// command-line tool /usr/bin/kav (task status, definitions update, full and on-demand scans,
// switching file monitoring on), and the protection state, last full scan and definitions read
// from the product's files. Fixed paths; no table parameters.
//
// The functions that serve version 8 refuse a product version below 8.0.4.746 with -2 and do
// nothing else; a call without a version ("0") is below it. A reply of the tool that says it
// cannot reach the product's task manager gives -4 (product not running).
#pragma once

#include <string>
#include <vector>

#include "AntivirusImpl.h"

// Runs /usr/bin/kav with `args` as its argument vector; `output` receives its standard output.
// 0; -1 when the tool is absent or the run fails; -4 when the reply says the product's task
// manager cannot be reached.
extern "C" PELUX_API int Kaspersky_CreateProcess(const std::vector<std::wstring>& args,
                                                 std::wstring* output);
// Asks the tool whether the task ("full", "updater", ...) runs. 0 with `running` set; -1 when
// the tool is absent or cannot be run; -4 (with `running` false) when the task manager cannot be
// reached.
extern "C" PELUX_API int Kaspersky_CheckProcessRunning(const std::wstring& task, bool* running);
// Runs the tool inside the application with the two texts as its arguments; `output` receives
// its standard output. 0, or -1 when that tool is absent or the run fails.
extern "C" PELUX_API int AntivirusImpl_Kaspersky_GetOutputString(const std::wstring& first,
                                                                 const std::wstring& second,
                                                                 std::wstring& output);
// Field `index` (from 0) of the definitions statistics file, split at ";" with empty fields
// dropped. 0; -1 when the file is absent, cannot be read or has too few fields; -32 when the
// calling user may not read it.
extern "C" PELUX_API int AntivirusImpl_Kaspersky_GetDefString(std::wstring& field, int index);

// ---- scans, update and task status ----

// 1 while a full system scan runs, else 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_IsFullSystemInProgress);
// 1 while a definitions update runs, else 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_IsUpdateInProgress);
// Runs a definitions update and writes "Update Result": 0 completed, -1 failed, -2 failed for
// want of the network (none when the reply tells neither). -32 while an update runs already;
// -4 for an empty reply (with "Update Result" -1); -1 for a reply without an updater report.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_Update);
// Starts a full system scan in the background (any product version): "ScanBeginTime" now and
// "ScanOutcome" 6. -1 when the tool is absent or cannot be started.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_FullSystemScan);
// Scans "ScanPaths" (cleaning when "ScanAndClean" is 1) and writes, as far as the report tells,
// "ScanBeginTime", "ScanEndTime", "ScanOutcome" and "Threats". -3 for "ScanPaths" missing or
// not a list, -35 for an empty list, -1 for a report that does not say the scan completed.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_FileScan);

// ---- protection state and definitions ----

// 1 when file monitoring is on (version 8); 0 also while the product does not run.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_CheckRTP);
// 1 when protection and file monitoring are on (Kaspersky Security 13). -6 when the
// configuration or its protection entry is missing.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_CheckRTP);
// Input 1 switches file monitoring on (nothing is run when it is on already); input 0 is
// refused with -2, a non-integer input with -3; -32 when the tool reports access denied.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_SetRTP);
// The local time of the last successful full scan. -6 when there was none.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetLastFullSystemScanTime);
// The definitions date (midnight) from the statistics file.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetDataFileTime);
// The definitions' signature count, as the statistics file writes it.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetDataFileSignature);
// The definitions version "YYYY.MM.DD" from the statistics file's date.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_GetDataFileVersion);
// The definitions file date of Kaspersky Security 13 from its update index. -6 when the index
// or the date is missing.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Kaspersky_KasperskySecurity_13_X_GetDataFileTime);

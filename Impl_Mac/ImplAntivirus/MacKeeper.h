// MacKeeper (bundle id "com.zeobit.MacKeeper"): every answer comes from the application's own
// command line, its executable run with "-", "--command" and the name of one command. While the
// application does not run, the command line answers with a notice instead; four methods then
// start the application and ask again for a while (never when the framework runs as root: it
// would start a user's application with root's rights).
//
// The executable is found and run by the shared runner (MacKeeperTool.h): as root, only from a
// bundle no other user could have changed.
//
// Results: -4 when no MacKeeper process runs where a method needs one, or the reply still holds
// the not-running notice; -6 when the application is not installed (or root may not run it),
// the reply says "not installed", no complete system scan exists or the version holds no ".";
// -1 when the command cannot run, the reply is empty or shorter than a date it must hold, or a
// name is unknown.
#pragma once

#include <string>
#include <vector>

#include "AntivirusImpl.h"

// When the reply holds the not-running notice and the framework does not run as root: starts
// the application in the background, then asks the command again, up to 14 times a second apart,
// until the notice is gone. `reply` keeps the last reply obtained; `exitStatus` becomes -1 when
// the first new run fails.
extern "C" PELUX_API void FallbackForMacKeeper(std::wstring executable,
                                               std::vector<std::wstring> arguments,
                                               std::wstring* reply, int* exitStatus);

// 1 when the application's command line answers, 0 when it gives the not-running notice.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_IsRunning);
// "Threats": the threat history's records (name and discovery time) not earlier than the input's
// "ThreatSince". -2 for an "ActionTaken" or "Severity" filter.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetThreatLogEx);
// The definitions date (YYYYMMDD) at 00:00:00.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetDataFileTime);
// The expiration date (YYYYMMDDhhmmss).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetExpirationDate);
// The time of the last complete system scan (YYYYMMDDhhmmss).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetLastSystemScanTime);
// The definitions version text.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetDataFileVersion);
// 1 when anti-virus protection is on, else 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_CheckRTP);
// Switches protection on (integer input not 0). -3 when the input is no integer, -2 for 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_SetRTP);
// Starts a definitions update (not registered).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_DataFileUpdate);
// The interface language as the framework's language code (not registered).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_MacKeeper_GetProductLanguage);

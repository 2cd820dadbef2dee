// MacKeeper: anti-phishing protection through the application's command line (the shared
// runner, MacKeeperTool.h). The answers name four browsers, 62000 among them.
#pragma once

#include "AntiphishingImpl.h"

// 1001, 2001, 48000 and 62000.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_MacKeeper_GetInstalledAndSupportedApplications);
// The four browsers when the command line answers "TRUE", an emptied output for any other
// answer. -4 when it answers that the application does not run; -1 for an empty answer or a
// failed run, and when MacKeeper is missing (or root may not run it; nothing runs then, and the
// lookup's -6 heads the error trail).
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_MacKeeper_GetEnabledForApplications);
// Switches protection on (input integer not 0). -3 without an integer input, -2 for 0 (it cannot
// be switched off), -6 when MacKeeper is missing or root may not run it (nothing runs), -1 for a
// failed run, -4 when the application does not run.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_MacKeeper_SetEnabledState);

// Safari's own fraud warning: the key "WarnAboutFraudulentWebsites" of the user's
// Library/Preferences/com.apple.Safari.plist, read and switched.
//
// The preferences belong to the user, in folders the user owns, while the library runs as root:
// the switch reads and rewrites the file only through its folder held open, reached from the
// home folder one step at a time without following a link, and the new file keeps the user's
// owner and mode. A user who swaps Library or Preferences for a link to another user's folder
// gets -1, and nothing is written there.
#pragma once

#include "AntiphishingImpl.h"

// The caller's product id, once a table row for the method exists (-1 otherwise).
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_GetSupportedApplications);
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_GetInstalledApplications);
// The caller's product id while the fraud warning is on; a preference that cannot be read
// counts as on, "0" as off. -1 without a table row or home folder, or for another value.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_GetEnabledApplications);
// Switches the fraud warning to the input's integer, 1 or 0. -32 while a process named Safari
// runs; -1 without a home folder or table row, for another wanted state, a link on the way, or
// a preferences file that cannot be read or written when it must change. 0 without writing
// when the preference already holds the wanted state (an unreadable one counts as on).
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Safari_4_x_SetEnableState);

// Firefox 21: safe browsing, from the prefs.js of every profile listed in profiles.ini.
#pragma once

#include "AntiphishingImpl.h"

// 2001 unless a profile's prefs.js turns safe browsing off ("browser.safebrowsing.enabled",
// false), which makes the output an empty list; no profile listed also gives 2001. -6 without
// profiles.ini or a profile's folder; -4 when a profile has no prefs.js, which stops the whole
// call; -1 when a prefs.js cannot be read.
PELUX_ANTIPHISHING_IMPL(ImplAntiphishing_Firefox_21_GetEnableForApplication);

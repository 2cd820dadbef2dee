// Intego VirusBarrier X6: the phishing protection of the active configuration, from
// SurfPrivacy.plist.
#pragma once

#include <string>

#include "AntiphishingImpl.h"

// The tagged key ("\s" in front) of VirusBarrier's active configuration, as the antivirus
// module reads it from Configuration.plist. 0, or -1 when it cannot be found. Not registered.
extern "C" PELUX_API int AntiphishingImpl_Intego_VirusBarrierX6_GetActiveConfiguration(
    std::wstring& key);

// 1001 and 2001, the browsers the product guards.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Intego_VirusBarrierX6_GetSupportedInstalledApps);
// 1001 and 2001 when the active configuration's "Phishing Protection Enabled" is true, an
// emptied output when it is false. -1 when the configuration, the file or a key is missing, or
// the value is no boolean.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Intego_VirusBarrierX6_IsPhishingEnabled);

// Google Chrome: its user profiles from the "Local State" file, and closing it so that it does
// not offer to restore the last session: every profile's last exit marked normal in its
// "Preferences", then Chrome's process ended.
#pragma once

#include <string>

#include "SoftwareProductImpl.h"

// Fills `profiles` from <home>/Library/Application Support/Google/Chrome/Local State: display
// name -> the profile folder ("Default", "Profile 1", ... up to "profiles_created", each with a
// final "/"). A profile without an "info_cache" entry or a name is left out. 0; -6 without
// Local State; the JSON reader's or a lookup's code.
extern "C" PELUX_API int ImplSoftwareProduct_GoogleChrome_GetBrowserProfile(
    hash_map<std::wstring, typeProperty>& profiles);

// When a process of the calling user whose executable's name holds "Google Chrome" runs: marks
// each profile's Preferences as exited normally, then ends that process (polite signal, one
// second's grace, the forced one). 0, also when Chrome does not run or a profile cannot be
// read; -1 when the process cannot be ended.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_GoogleChrome_CloseApplication);

// Microsoft System Center Endpoint Protection for Mac: definitions date and version and the
// engine version from the version lines of the product's command-line scanner, and the
// real-time protection state from its configuration file. The application is found with a
// Spotlight query for "com.microsoft.app.scep_gui".
#pragma once

#include <string>
#include <vector>

#include "AntivirusImpl.h"

// The Spotlight finder (tools::FindApplicationsWithSpotlight) under this module's name:
// `paths` replaced by the folders of the applications whose "kMDItem" + BUNDLE_ID_KEY attribute
// is BUNDLE_ID (texts of `parameters`). 0, or -1 for missing or unusable parameters or a query
// that cannot run or fails; the temporary file's and its reader's codes unchanged.
extern "C" PELUX_API int AntivirusImpl_Helper_FindAllAppWithBundleIDAndKey(
    const typeProperty& parameters, std::vector<std::wstring>& paths);
// The first folder Spotlight lists for the product's bundle identifier; empty when the query
// fails or finds nothing.
#ifdef __clang__  // exported under its plain name, called from C++ only: a wide string is fine
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" PELUX_API std::wstring AntivirusImpl_mdfind_GetInstallDir();
#ifdef __clang__
#pragma clang diagnostic pop
#endif

// The scanner's version lines are those it prints when run with "--preserve-time" and
// "/dev/null". The three readers give -1 without the application, when the scanner cannot run
// (as root also when someone other than root could replace it) or prints nothing, and -6 when
// their line or value is missing.

// The date in parentheses of the "Module scanner, version " line, read as YYYYMMDD, at
// 00:00:00.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_GetDataFileTime);
// The version of the "Module scanner, " line, up to " (".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_GetDataFileVersion);
// The version of the "Module perseus, " line, up to " (".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_GetEngineVersion);
// 1 when the configuration's "action_av" value is empty, missing or "scan", else 0. -32 without
// root; -1 without the application or when the file is missing or cannot be read.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Microsoft_SCEP_IsRTPEnabled);

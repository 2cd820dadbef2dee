// ESET NOD32 Antivirus and Cyber Security, found by six bundle identifiers in two file layouts:
// definitions folder, date and version and update servers from the data files, an on-demand scan
// with the product's command-line scanner, the on-access state from its configuration file, and
// the Cyber Security product version from its bundle.
//
// Applications are looked up in the bundle map of /Applications only. The older family
// ("com.sk.eset.EAV4", "com.sk.eset.gui") keeps its files below "/Contents/uesets/", the newer
// one ("com.eset.ees.4", "com.eset.ecs.4", "com.eset.ecs.5", "com.eset.ecsp.5") below
// "/Contents/". The data folder comes from the first of the six found, older ones first; the
// scanner and the configuration file from the first newer product found, else the first older.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// Appends the data folder (application folder and its family's "/Contents/uesets/var/esets/" or
// "/Contents/var/lib/") to `folder`. 0, or -1 when no ESET application is installed.
extern "C" PELUX_API int AntivirusImpl_Eset_NOD32_GetDataFileDirHelper(std::wstring& folder);

// The data folder followed by "data/updfiles/", added to the output vector. -1 as the helper.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetDataFileDir);
// The definitions date of "em002_32.dat" ("date (dd.mm.yyyy): " up to the line end) at
// 00:00:00. -1 without the application, the file, the value, or for a date that does not parse.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetDataFileTime);
// The definitions version of "em002_32.dat" ("version: " up to the next blank, its ends
// trimmed; an empty text too). -1 as for the date.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetDataFileVersion);
// The update servers "DefaultServer<i>=" of "data/data.txt" for i below "DefaultServerCount="
// (read as at most 256), added to the output vector in index order; missing ones are skipped.
// -1 without the application, the file or the count.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_GetUpdateURLs);
// A scan of the paths of "ScanPaths" without cleaning: scan times and outcome 0 when the
// scanner's summary counts no infected file, else 1. -3 inputs missing or of another kind, -2
// cleaning asked, -35 no path, -1 no ESET application, -13 a path does not exist (nothing runs),
// -1 the scanner cannot run (as root also when someone other than root could replace it).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_Scan);
// 0 when the configuration's "action_av = " after the family's section header holds "accept"
// in double quotes, else 1. -1 without the application or when the file cannot be read; -32 when
// the calling user may not read it.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_NOD32_CheckRTP);
// The product version of the bundle named by the input's "PRODUCT_BUNDLE_ID": its
// "CFBundleVersion" when that has a "." and a first number of at most 99, otherwise its
// "CFBundleShortVersionString" (the output cleared first). -3 without "PRODUCT_BUNDLE_ID";
// otherwise the second lookup's code.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Eset_Cyber_Security_GetProductVerion);

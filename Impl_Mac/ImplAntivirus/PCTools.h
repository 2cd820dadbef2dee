// PC Tools iAntiVirus: whether its on-access guard is on, its product version with the
// product's fixed corrections, and the version and time of its newest virus-definition set.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// 0 while no "iAntiVirus" process runs; otherwise 1 when the text from "onguard" to the line end
// of /Library/iAntiVirus/iav.conf holds "true", else 0. -1 when the file cannot be read or
// holds no "onguard".
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_CheckRTP);
// The newest "vdbVersion" set of the definitions XML named by the first table row's
// PRODUCT_DATA_FILES: its version "major.minor.build" ("0" for an empty minor or build part)
// and its time. -1 for anything missing, also when no set has a usable time.
extern "C" PELUX_API int AntivirusImpl_PCTools_iAntiVirus_GetLatestDefInfo(
    int productId, int securityInterfaceId, int methodId, const Pelux::CSoftwareVersion* version,
    typeProperty* input, std::wstring& definitionVersion, typeTime& definitionTime);
// The bundle version (AntivirusImpl_Common_GetProductVersion) corrected: one holding "1.4"
// becomes "1.36"; one then holding "1.0" becomes "1.33" when the application's Info.plist was
// created on 27 January 2009 or later. The output cleared, the version its only element; -1.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_1_GetProductVersion);
// The newest definition set's version (text) and time.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileVersion);
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_PCTools_iAntiVirus_1_GetDataFileTime);

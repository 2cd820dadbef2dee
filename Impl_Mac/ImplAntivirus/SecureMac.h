// SecureMac (antispyware, bundle id "com.securemac.MacScan"): the engine version through the
// table-driven product-version reader, and the version and date of the spyware definitions,
// of which the product keeps two copies.
#pragma once

#include <string>

#include "AntivirusImpl.h"

// Chooses the definitions file: the shared copy when it was created later than the copy inside
// the application, else the application's copy. -1 when the application is not installed or
// neither copy's creation date can be read.
extern "C" PELUX_API int AntiSpywareImpl_SecureMac_GetDataFilePath(std::wstring& path);

// The first product-version text of the method's table inputs, as a single text.
PELUX_ANTIVIRUS_IMPL(AntiSpywareImpl_SecureMac_GetEngineVersion);
// The chosen definitions file's creation date.
PELUX_ANTIVIRUS_IMPL(AntiSpywareImpl_SecureMac_GetDataFileTime);
// The first element of the chosen definitions file's top-level array.
PELUX_ANTIVIRUS_IMPL(AntiSpywareImpl_SecureMac_GetDataFileVersion);

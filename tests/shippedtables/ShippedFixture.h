// The shipped data as the tests see it: the built tables.dat and scpt.dat beside the library,
// the readable sources in data/, and a framework started on them with every module registered,
// as the uninstaller starts it.
#pragma once

#include <string>

#include "Pelux.h"
#include "Property.h"

namespace shippedtables {

// The folder of the built archives (the library's folder in the build tree), without a final "/".
std::string BuiltDataFolder();
// The text of a file of the source folder data/ ("VERSION", "scripts/VERSION", ...).
std::string SourceDataFile(const std::string& name);
// The tables document held by the built tables.dat. Fails the test when it cannot be read.
std::string BuiltTablesXml();

// "Impl Base Folder" set to `folder` followed by "/", Pelux_Init and the six module
// registrations in the uninstaller's order. Fails the test (fatally) when a step fails.
void StartShipped(const std::string& folder);

// Product 0, interface -1 (the catalog), `method` with the one integer input `key` = `value`.
int AskCatalog(int method, const wchar_t* key, int value, typeProperty& output);

}  // namespace shippedtables

// The shipped data as the tests see it: the built tables.dat and scpt.dat beside the library,
// the readable sources in data/, and a framework started on them with every module registered,
// as the uninstaller starts it.
#pragma once

#include <string>
#include <vector>

#include "Pelux.h"
#include "Property.h"

class TiXmlDocument;
class TiXmlElement;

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

// A start-up written on a page, run line by line as a host would run it: `typeProperty
// settings;`, `settings.addMapVal(L"Impl Base Folder", L"<any folder>");` (the setting made
// with `folder` in its place), `Pelux_Config(&settings);`, `Pelux_Init();` and each module's
// `Pelux_InitStatic...();`, called by its name. A line of any other shape, or a step that
// fails, fails the test (fatally), so that the page shows only what runs. `registrations`
// counts the module registrations made.
void StartAsWritten(const std::vector<std::string>& lines, const std::string& folder,
                    size_t& registrations);
// The lines of a start-up that register the product modules.
bool IsRegistration(const std::string& line);
// How many product modules there are to register.
size_t ModuleCount();

// The text of a row's attribute ("" when it has none).
std::string Attr(const TiXmlElement* row, const char* name);
// The rows of /Data/Tables/<table>/<element> of a tables document, in order.
std::vector<const TiXmlElement*> Rows(const TiXmlDocument& document, const char* table,
                                      const char* element);

// Product 0, interface -1 (the catalog), `method` with the one integer input `key` = `value`.
int AskCatalog(int method, const wchar_t* key, int value, typeProperty& output);

}  // namespace shippedtables

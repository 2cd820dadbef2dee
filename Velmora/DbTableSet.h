// DbTableSet: what tables.dat must hold to be loaded (its two entries, and the four tables the
// dispatcher reads, each once), shared by the loader and the archive tool so that both name
// what is missing in the same words.
#pragma once

#include <string>
#include <vector>

#include <tinyxml.h>

namespace Pelux {

// The archive's entries, found by name regardless of case: the tables' XML and their version
// text.
constexpr char kDbTablesEntry[] = "tables_mac.xml";
constexpr char kDbVersionEntry[] = "VERSION";

// The tables a loadable document holds exactly once each, as /Data/Tables/<table>; the names
// are kDbRequiredTables, in this order.
enum DbRequiredTable {
  kDbImplForMethods,
  kDbImplementations,
  kDbMethods,
  kDbInputs,
  kDbRequiredTableCount
};
extern const char* const kDbRequiredTables[kDbRequiredTableCount];

// Finds each required table below `document` as the query /Data/Tables/<table> selects it
// (every top-level Data element, every Tables element in those): tables[i] becomes the one
// element of kDbRequiredTables[i], or null when there is none or more than one. Returns one text
// for each such table ("table Inputs (/Data/Tables/Inputs) is missing", "... is there 2 times"),
// none when each is there once.
std::vector<std::string> dbFindRequiredTables(TiXmlNode& document,
                                              TiXmlElement* tables[kDbRequiredTableCount]);

}  // namespace Pelux

// DbTableSet: what tables.dat must hold to be loaded (its two entries, XML the tables are read
// from, and the four tables the dispatcher reads, each once), shared by the loader and the
// archive tool so that both name what is wrong in the same words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "XmlBuilder.h"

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

// Parses the tables' text (UTF-8, `length` bytes, a NUL byte after them) into `document`
// (empty). Empty when it parses; otherwise where and why not, as "line L, column C: <fault>".
// The text is first checked as well-formed XML (XmlWellFormedFault), since TinyXML reads past
// much that XML forbids and would make of it other tables than the ones written (a comment
// holding "--" hides the rest of the document, text after the root ends it); a well-formed
// text that TinyXML still refuses is named in TinyXML's words at TinyXML's place.
// With a `reader`, the text may be given back as the document is built from it (the two
// together hold about a tenth more than the document alone; see BuildXmlTree), and is asked for
// whole again when TinyXML has to parse it.
std::string dbParseTablesText(const char* text, size_t length, TiXmlDocument& document,
                              XmlTextReader* reader = nullptr);

// Finds each required table below `document` as the query /Data/Tables/<table> selects it
// (every top-level Data element, every Tables element in those): tables[i] becomes the one
// element of kDbRequiredTables[i], or null when there is none or more than one. Returns one text
// for each such table ("table Inputs (/Data/Tables/Inputs) is missing", "... is there 2 times"),
// none when each is there once.
std::vector<std::string> dbFindRequiredTables(TiXmlNode& document,
                                              TiXmlElement* tables[kDbRequiredTableCount]);

}  // namespace Pelux

// DbTableSet: the tables' text read as XML, and the required tables of the document, found and
// named.
#include "DbTableSet.h"

#include "XmlBuilder.h"
#include "XmlWellFormed.h"

namespace Pelux {

namespace {

// A well-formed text parsed, or TinyXML's fault with its place.
std::string parseWellFormed(const char* text, TiXmlDocument& document) {
  if (ParseXmlText(text, document)) return std::string();
  // Parsed again, counting lines and columns this time: only for a text that failed.
  TiXmlDocument again;
  again.SetTabSize(1);
  again.Parse(text, nullptr, TIXML_ENCODING_UTF8);
  if (!again.Error()) return "line 1, column 1: the text does not parse as XML";
  return "line " + std::to_string(again.ErrorRow()) + ", column " + std::to_string(again.ErrorCol()) +
         ": TinyXML cannot read it: " + again.ErrorDesc();
}

}  // namespace

std::string dbParseTablesText(const char* text, size_t length, TiXmlDocument& document,
                              XmlTextReader* reader) {
  const XmlFault fault = XmlWellFormedFault(text, length, kMaxXmlNesting);
  if (fault) return XmlFaultText(fault);
  if (reader != nullptr) {
    if (BuildXmlTree(text, document, reader)) return std::string();
    // What the builder declines goes to TinyXML whole.
    text = reader->whole();
    if (text == nullptr) return "line 1, column 1: no memory to read the text again";
  }
  return parseWellFormed(text, document);
}

const char* const kDbRequiredTables[kDbRequiredTableCount] = {
    "ImplementationsForMethods", "Implementations", "Methods", "Inputs"};

std::vector<std::string> dbFindRequiredTables(TiXmlNode& document,
                                              TiXmlElement* tables[kDbRequiredTableCount]) {
  std::vector<std::string> faults;
  for (int i = 0; i < kDbRequiredTableCount; ++i) {
    const char* const name = kDbRequiredTables[i];
    tables[i] = nullptr;
    size_t count = 0;
    for (TiXmlElement* data = document.FirstChildElement("Data"); data != nullptr;
         data = data->NextSiblingElement("Data"))
      for (TiXmlElement* set = data->FirstChildElement("Tables"); set != nullptr;
           set = set->NextSiblingElement("Tables"))
        for (TiXmlElement* table = set->FirstChildElement(name); table != nullptr;
             table = table->NextSiblingElement(name)) {
          if (count++ == 0) tables[i] = table;
        }
    if (count == 1) continue;
    tables[i] = nullptr;
    const std::string table = std::string("table ") + name + " (/Data/Tables/" + name + ")";
    faults.push_back(count == 0 ? table + " is missing"
                                : table + " is there " + std::to_string(count) + " times");
  }
  return faults;
}

}  // namespace Pelux

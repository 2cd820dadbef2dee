// DbTableSet: the required tables of a data-table document, found and named.
#include "DbTableSet.h"

namespace Pelux {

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

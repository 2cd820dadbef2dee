// The consistency check of a data-table document against the running framework: every row
// reaches what it names (implementation, module, registered function, inputs, method, product,
// vendor), every function the seven modules register is bound by a row, and product-version
// rows leave their window open. Run after Pelux_Init and the six module registrations.
#pragma once

#include <string>
#include <vector>

namespace shippedtables {

// The problems found in the tables document `xml`, each naming its row (element, line and key
// attributes). Empty when the document is consistent.
std::vector<std::string> CheckTables(const std::string& xml);

}  // namespace shippedtables

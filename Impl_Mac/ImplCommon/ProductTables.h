// The data-table parameters every implementation module reads: the rows of a method, the "|"
// lists they hold, and the table-driven answers two modules give alike (a product version
// through the bundle readers, a state from the products' running processes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Property.h"
#include "SoftwareVersion.h"

namespace Pelux {
namespace tools {

// The table parameters of every data-table row binding this product, interface and method
// whose version window holds the version: `rows` becomes a vector of maps (name -> text), in
// table order. 0, or -1 when there is no such row or the tables cannot be read.
int ReadTableInputs(int productId, int securityInterfaceId, int methodId,
                    const CSoftwareVersion* version, const typeProperty* input, typeProperty& rows);

// The first row of ReadTableInputs. 0, or -1.
int ReadFirstTableRow(int productId, int securityInterfaceId, int methodId,
                      const CSoftwareVersion* version, const typeProperty* input,
                      typeProperty& row);

// The items of a "|" list, empty items dropped.
std::vector<std::wstring> SplitList(const std::wstring& list);

// The product-version readers of the application utilities.
typedef int32_t (*VersionReader)(const typeProperty& rows, typeProperty& out);

// Hands every table row of the method to `reader`, which appends the version it finds to
// `output`. -3 for a null output, -1 when the rows cannot be read, else the reader's code.
int ReadVersionThroughTables(VersionReader reader, int productId, int securityInterfaceId,
                             int methodId, const CSoftwareVersion* version, typeProperty* input,
                             typeProperty* output);

// Writes int 1 when a process of any user runs whose command line holds the last path component
// of one item of the "|" list under `key` in the first table row, else int 0 (also for an empty
// list). -3 for a null output, -1 when the row or the key cannot be read (nothing written).
int WriteListedProcessState(int productId, int securityInterfaceId, int methodId,
                            const CSoftwareVersion* version, const typeProperty* input,
                            const wchar_t* key, typeProperty* output);

}  // namespace tools
}  // namespace Pelux

// What every implementation module's registration shares: the rows of its table (each the
// function's exported name and the function), one loop that enters them into the runtime's
// static registry, and the module version each module answers with.
#pragma once

#include <cstddef>

#include "Pelux.h"

#define PELUX_IMPLEMENTATION_WIDE_(text) L##text
#define PELUX_IMPLEMENTATION_WIDE(text) PELUX_IMPLEMENTATION_WIDE_(text)
// A row whose name is exactly the function's symbol.
#define PELUX_IMPLEMENTATION_ROW(function) {PELUX_IMPLEMENTATION_WIDE(#function), &function}

namespace Pelux {
namespace tools {

// One row of a module's registration table.
struct ImplementationRow {
  const wchar_t* name;
  ImplementationFunction function;
};

// Adds each row to the module `module` of the static registry under its own name (a name
// already there gets the same address again); the results of the adds are not examined.
void RegisterImplementationRows(const wchar_t* module, const ImplementationRow* rows,
                                size_t count);

// A module's whole table with its row count, for the module's table accessor.
template <size_t N>
const ImplementationRow* TableOf(const ImplementationRow (&rows)[N], size_t& count) {
  count = N;
  return rows;
}

// Enters a module's whole table; gives 0, what every module's registration function returns.
template <size_t N>
int RegisterImplementationTable(const wchar_t* module, const ImplementationRow (&rows)[N]) {
  RegisterImplementationRows(module, rows, N);
  return 0;
}

// Sets the output to the library's version ("3.6.7336.2"); nothing without an output. Always 0.
int WriteModuleVersion(typeProperty* output);

}  // namespace tools
}  // namespace Pelux

// The registration of a module's implementation functions: a constant table of rows, each the
// exported name and the function, that one loop enters into the runtime's static registry.
#pragma once

#include <cstddef>

#include "Pelux.h"

namespace Pelux {
namespace tools {

// One row of a module's registration table: the exported name and the function (null while the
// function's family is not built; such a row is not registered).
struct ImplementationRow {
  const wchar_t* name;
  ImplementationFunction function;
};

// Adds every row with a function to `module` of the static registry, each under its own name (a
// name already there gets the same address again). The results of the adds are not looked at.
void RegisterImplementationRows(const wchar_t* module, const ImplementationRow* rows,
                                size_t count);

}  // namespace tools
}  // namespace Pelux

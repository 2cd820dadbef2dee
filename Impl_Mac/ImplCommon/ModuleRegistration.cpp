// Registration of a module's implementation functions.
#include "ModuleRegistration.h"

#include <string>

#include "Runtime.h"

namespace Pelux {
namespace tools {

void RegisterImplementationRows(const wchar_t* module, const ImplementationRow* rows,
                                size_t count) {
  const std::wstring moduleName(module);
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].function == nullptr) continue;
    rtLdrItemAddressStaticAdd(moduleName, rows[i].name, reinterpret_cast<void*>(rows[i].function));
  }
}

}  // namespace tools
}  // namespace Pelux

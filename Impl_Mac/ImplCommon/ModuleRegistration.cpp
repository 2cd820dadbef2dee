// Registration rows of the implementation modules and their module version.
#include "ModuleRegistration.h"

#include <string>

#include "GeneralUtils.h"
#include "Pelux_Defs.h"
#include "Property.h"
#include "Runtime.h"

namespace Pelux {
namespace tools {

void RegisterImplementationRows(const wchar_t* module, const ImplementationRow* rows,
                                size_t count) {
  const std::wstring name(module);
  for (size_t i = 0; i < count; ++i)
    rtLdrItemAddressStaticAdd(name, rows[i].name, reinterpret_cast<void*>(rows[i].function));
}

int WriteModuleVersion(typeProperty* output) {
  if (output == nullptr) return PRC_OK;
  std::wstring text;
  CGeneralUtils::GetVelmoraVersion(text);
  output->setVal(text);
  return PRC_OK;
}

}  // namespace tools
}  // namespace Pelux

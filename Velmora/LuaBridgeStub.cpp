// Stand-in until the script host is built: no script can be loaded yet. The script host
// defines CLuaBridge::loadRequiredScript itself and replaces this file.
#include "LuaBridge.h"

#include "Pelux_Defs.h"

namespace Pelux {

int CLuaBridge::loadRequiredScript(const std::wstring&) { return PRC_ERR_NOTIMPLEMENTED; }

}  // namespace Pelux

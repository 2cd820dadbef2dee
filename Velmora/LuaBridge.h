// Scripts asking for other scripts: the bridge between the script module and the script host.
#pragma once

#include <string>

namespace Pelux {

class CLuaBridge {
 public:
  // Loads the script `scriptName` into the state of the script call that is running, once per
  // call. 0, or a negative result code.
  static int loadRequiredScript(const std::wstring& scriptName);
};

}  // namespace Pelux

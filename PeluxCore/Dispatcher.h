// The dispatcher: turns one interface call into the run of one implementation chosen from the
// data tables.
#pragma once

#include <string>

#include "Pelux.h"

namespace Pelux {

class CSoftwareVersion;

// Start-up step of the dispatcher: registers the built-in catalog methods under the module
// "PeluxCore". 0, or the registration's negative code.
int dispInit();

// Runs the call: selects the ImplForMethod rows of the product whose interface and method match
// and whose version window holds `version` (bottom inclusive, top exclusive, "0" open), and tries
// their implementations in ascending implementation id until one succeeds. Before each candidate
// runs, its table inputs are merged into `input` (when it is a map or empty) and stay there.
// `output` is cleared before the first candidate. `version` must not be null; `args` is not used.
// 0, or a negative result code.
int idDispatch(int productId, int securityInterfaceId, int methodId,
               const CSoftwareVersion* version, typeProperty* input, typeProperty* output,
               const typeInvocationArgs& args);

// idDispatch for a caller's call as it came in: temporaries stand in for a null input, output or
// options and are freed afterwards, and an empty version reads as "0". The caller's pointers are
// not changed. idDispatch's result, which the caller hands to the error funnel.
int dispatchWithDefaults(int productId, int securityInterfaceId, int methodId,
                         const std::wstring& productVersion, typeProperty* input,
                         typeProperty* output, typeInvocationArgs* args);

}  // namespace Pelux

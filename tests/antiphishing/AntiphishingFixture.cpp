#include "AntiphishingFixture.h"

#include "AntiphishingStaticMap.h"

namespace aptest {

bool RunWithAntiphishingFramework(const std::function<void()>& body) {
  return testsupport::RunWithModuleFramework(ANTIPHISHING_TABLES_DIR, Pelux_InitStaticAntiphishing,
                                             body);
}

int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input) {
  return testsupport::InvokeMethod(productId, kAntiphishing, methodId, output, input);
}

int CallDirect(ImplementationFunction function, int productId, int methodId, typeProperty& output,
               typeProperty* input) {
  return testsupport::CallWithIds(function, productId, kAntiphishing, methodId, output, input);
}

int CallBare(ImplementationFunction function, typeProperty& output, typeProperty* input) {
  typeProperty result;
  const int rc = function(0, 0, 0, nullptr, input, &result);
  output = result;
  return rc;
}

}  // namespace aptest

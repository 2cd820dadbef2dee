#include "P2pFixture.h"

#include "P2pStaticMap.h"

namespace p2ptest {

bool RunWithP2pFramework(const std::function<void()>& body) {
  return testsupport::RunWithModuleFramework(P2P_TABLES_DIR, Pelux_InitStaticP2p, body);
}

bool StartP2pFramework() {
  return testsupport::StartModuleFramework(P2P_TABLES_DIR, Pelux_InitStaticP2p);
}

int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input) {
  return testsupport::InvokeMethod(productId, kP2p, methodId, output, input);
}

}  // namespace p2ptest

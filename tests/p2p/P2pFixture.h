// Shared pieces of the peer-to-peer tests: the interface, methods and clients of the test tables
// (tables/tables_mac.xml), the framework started on them with the peer-to-peer functions
// registered, and the calls through the dispatcher and directly.
//
// The suites avoid the clients' process names: the running check looks for them in command
// lines, and the test program's own command line names its tests.
#pragma once

#include <functional>

#include "ModuleFramework.h"
#include "Pelux.h"
#include "ProductFixtures.h"
#include "Property.h"

namespace p2ptest {

using testsupport::FixtureProcess;
using testsupport::Int;
using testsupport::Text;
using testsupport::Texts;

// The peer-to-peer interface of the test tables and its methods.
const int kP2p = 7;
enum Method {
  kIsRunning = 1,
  kGetProductVersion = 2,
  kGetModuleVersion = 3,
  kTerminateProcess = 4,
  kGetSupportedNetworks = 5
};

// Fixture clients.
enum Product {
  kClient = 100,
  kTransmission = 101,
  kEmptyLists = 102,
  kWithoutLists = 103,
  kTwoProcesses = 104,
  kPhex = 105,
  kCallerListed = 106
};

// Runs `body` in the sandbox with the framework started on the peer-to-peer test tables.
bool RunWithP2pFramework(const std::function<void()>& body);
// The start-up alone, for a program a test started inside the sandbox. False when it fails.
bool StartP2pFramework();
// Pelux_InvokeMethod on the peer-to-peer interface; `output` is replaced by the call's output.
int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input = nullptr);

}  // namespace p2ptest

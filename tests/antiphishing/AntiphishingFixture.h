// Shared pieces of the antiphishing tests: the interface, methods and products of the test
// tables (tables/tables_mac.xml), the framework started on them with the antiphishing functions
// registered, and the calls through the dispatcher and directly.
#pragma once

#include <functional>

#include "ModuleFramework.h"
#include "Pelux.h"
#include "ProductFixtures.h"
#include "Property.h"

namespace aptest {

using testsupport::FixtureProcess;
using testsupport::Ints;
using testsupport::Text;
using testsupport::WritePlist;

// The antiphishing interface of the test tables and its methods.
const int kAntiphishing = 1;
enum Method {
  kGetProductVersion = 1,
  kGetModuleVersion = 2,
  kGetSupportedApplications = 3,
  kGetInstalledApplications = 4,
  kGetEnabledForApplications = 5,
  kSetEnabledState = 6
};

// Fixture products.
enum Product {
  kBrowserProduct = 100,
  kSafariProduct = 1001,
  kKasperskyProduct = 200,
  kIntegoProduct = 300,
  kMacKeeperProduct = 400,
  kTrendMicroAllProduct = 500,
  kTrendMicroEachProduct = 501,
  kFirefoxProduct = 600,
  kProductWithoutRows = 9999
};

// Runs `body` in the sandbox with the framework started on the antiphishing test tables.
bool RunWithAntiphishingFramework(const std::function<void()>& body);
// Pelux_InvokeMethod on the antiphishing interface; `output` is replaced by the call's output.
int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input = nullptr);
// An implementation function called with the ids of a product and method of the test tables.
int CallDirect(ImplementationFunction function, int productId, int methodId, typeProperty& output,
               typeProperty* input = nullptr);
// An implementation function called with every id 0, no version and a fresh output.
int CallBare(ImplementationFunction function, typeProperty& output, typeProperty* input = nullptr);

}  // namespace aptest

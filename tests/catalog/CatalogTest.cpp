#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Catalog.h"
#include "ErrorInfo.h"
#include "Property.h"
#include "Runtime.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"
#include "TestHelpers.h"
#include "Waiting.h"

using testsupport::List;
using testsupport::TrailCode;

namespace {

// ---- values ----

typeProperty I(int value) { return typeProperty(value); }
typeProperty S(const std::wstring& text) { return typeProperty(text); }

typeProperty Map(std::initializer_list<std::pair<std::wstring, typeProperty>> entries) {
  typeProperty map;
  map.changeTypeToMap();
  for (const auto& entry : entries) map.addMapVal(entry.first, entry.second);
  return map;
}

std::string Show(const typeProperty& value) {
  return CStringUtils::WStringToString(value.toPrettyString(0));
}

#define EXPECT_PROP_EQ(expected, actual) \
  EXPECT_TRUE((expected) == (actual)) << "expected " << Show(expected) << "\nactual " << Show(actual)

// Calls a catalog method directly, with a fresh error trail, as a host would.
int Call(ImplementationFunction method, const typeProperty& in, typeProperty& out) {
  typeProperty input(in);
  const CSoftwareVersion version(L"0");
  CErrorInfo::clear();
  return method(0, -1, 0, &version, &input, &out);
}

// ---- the product-version method the installed-products search asks ----

std::atomic<int> g_versionCalls(0);

int CatalogTest_GetProductVersion(int productId, int, int, const CSoftwareVersion*,
                                  typeProperty*, typeProperty* out) {
  ++g_versionCalls;
  switch (productId) {
    case 5:
      out->addVecVal(L"2.0");
      out->addVecVal(L"4.0");
      return 0;
    case 6:
      out->addVecVal(L"1.0");
      out->addVecVal(L"2.2");
      return 0;
    case 8:
      out->addVecVal(3);  // not a text: skipped
      out->addVecVal(L"1.0");
      return 0;
    case 9:
      out->addVecVal(L"5.0");
      return 0;
    default:
      return PRC_ERR_NOT_FOUND;  // not installed
  }
}

class Catalog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, StartWith(CATALOG_TABLES_DIR)); }
  void TearDown() override { Pelux_Deinit(); }

  static int StartWith(const char* folder) {
    typeProperty settings = Map({{L"Impl Base Folder", S(CStringUtils::StringToWString(folder))}});
    Pelux_Config(&settings);
    Pelux::rtLdrItemAddressStaticAdd(L"CatalogTest", L"CatalogTest_GetProductVersion",
                                     reinterpret_cast<void*>(CatalogTest_GetProductVersion));
    return Pelux_Init();
  }
};

// ---- registration ----

struct Registered {
  const wchar_t* name;
  ImplementationFunction method;
};

const Registered kCatalog[] = {
    {L"IPeluxCore_GetVelmoraModuleVersion", IPeluxCore_GetVelmoraModuleVersion},
    {L"Pelux_CreateCapReport", Pelux_CreateCapReport},
    {L"Pelux_FindInstalledProductsImplementingInterface",
     Pelux_FindInstalledProductsImplementingInterface},
    {L"Pelux_FindProductsImplementingInterface", Pelux_FindProductsImplementingInterface},
    {L"Pelux_FindProductsImplementingInterfaceMethod",
     Pelux_FindProductsImplementingInterfaceMethod},
    {L"Pelux_FindSecurityInterfaceImplementedForProduct",
     Pelux_FindSecurityInterfaceImplementedForProduct},
    {L"Pelux_GetAllMethodsInSecurityInterface", Pelux_GetAllMethodsInSecurityInterface},
    {L"Pelux_GetAllSecurityInterfaces", Pelux_GetAllSecurityInterfaces},
    {L"Pelux_GetCapabilityReportForProduct", Pelux_GetCapabilityReportForProduct},
    {L"Pelux_GetDatFileVersions", Pelux_GetDatFileVersions},
    {L"Pelux_GetMethodDescription", Pelux_GetMethodDescription},
    {L"Pelux_GetMethodIdForName", Pelux_GetMethodIdForName},
    {L"Pelux_GetMethodNameForId", Pelux_GetMethodNameForId},
    {L"Pelux_GetModuleVersion", Pelux_GetModuleVersion},
    {L"Pelux_GetNamesForProductId", Pelux_GetNamesForProductId},
    {L"Pelux_GetNamesForVendorId", Pelux_GetNamesForVendorId},
    {L"Pelux_GetProductIdForName", Pelux_GetProductIdForName},
    {L"Pelux_GetSecurityInterfaceIdForName", Pelux_GetSecurityInterfaceIdForName},
    {L"Pelux_GetSecurityInterfaceNameForSecurityInterfaceId",
     Pelux_GetSecurityInterfaceNameForSecurityInterfaceId},
    {L"Pelux_GetVendorIdForName", Pelux_GetVendorIdForName},
    {L"Pelux_GetVendorIdForProductId", Pelux_GetVendorIdForProductId},
    {L"Pelux_GetVendorNamesForProductId", Pelux_GetVendorNamesForProductId},
    {L"Pelux_SecureDelete", Pelux_SecureDelete},
};

TEST(CatalogRegistration, RegistersEveryMethodUnderItsExportedName) {
  ASSERT_EQ(23u, sizeof kCatalog / sizeof kCatalog[0]);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(0, Pelux_InitStaticPeluxCore());
    for (const Registered& entry : kCatalog) {
      void* address = nullptr;
      EXPECT_EQ(0, Pelux::rtLdrItemAddressStatic(L"PeluxCore", entry.name, address))
          << CStringUtils::WStringToString(entry.name);
      EXPECT_EQ(reinterpret_cast<void*>(entry.method), address);
    }
  }
  void* address = nullptr;
  EXPECT_EQ(-1, Pelux::rtLdrItemAddressStatic(L"PeluxCore", L"Pelux_Init", address));
}

TEST(CatalogWithoutTables, QueriesFailWithTheDataStoresCode) {
  typeProperty out;
  EXPECT_EQ(-14, Call(Pelux_FindProductsImplementingInterface,
                      Map({{L"Security Interface ID", I(1)}}), out));
  EXPECT_EQ(-14, Call(Pelux_GetAllSecurityInterfaces, typeProperty(), out));
  EXPECT_EQ(-14, Call(Pelux_GetProductIdForName, Map({{L"Product name", S(L"x")}}), out));
  EXPECT_EQ(-16, Call(Pelux_FindSecurityInterfaceImplementedForProduct,
                      Map({{L"Product ID", I(5)}}), out));
  EXPECT_EQ(0, out.getType());
}

// ---- conventions ----

struct Inputs {
  const char* method;
  ImplementationFunction function;
  std::vector<std::pair<std::wstring, typeProperty>> required;
};

TEST_F(Catalog, MissingOrMistypedInputGivesMinusOneAndLeavesOutAlone) {
  const std::wstring P = L"Product ID", SI = L"Security Interface ID", M = L"Method ID",
                     V = L"Vendor ID";
  const std::vector<Inputs> cases = {
      {"FindInstalled", Pelux_FindInstalledProductsImplementingInterface, {{SI, I(1)}}},
      {"FindProducts", Pelux_FindProductsImplementingInterface, {{SI, I(1)}}},
      {"FindProductsMethod", Pelux_FindProductsImplementingInterfaceMethod, {{SI, I(1)}, {M, I(1)}}},
      {"FindInterfaces", Pelux_FindSecurityInterfaceImplementedForProduct, {{P, I(5)}}},
      {"AllMethods", Pelux_GetAllMethodsInSecurityInterface, {{SI, I(1)}}},
      {"Capabilities", Pelux_GetCapabilityReportForProduct,
       {{P, I(21)}, {L"Product version", S(L"5.0")}}},
      {"Description", Pelux_GetMethodDescription, {{SI, I(0)}, {M, I(3)}}},
      {"MethodIdForName", Pelux_GetMethodIdForName, {{L"Method name", S(L"GetState")}}},
      {"MethodNameForId", Pelux_GetMethodNameForId, {{SI, I(3)}, {M, I(1)}}},
      {"NamesForProduct", Pelux_GetNamesForProductId, {{P, I(5)}}},
      {"NamesForVendor", Pelux_GetNamesForVendorId, {{V, I(1)}}},
      {"ProductIdForName", Pelux_GetProductIdForName, {{L"Product name", S(L"Shared Name")}}},
      {"InterfaceIdForName", Pelux_GetSecurityInterfaceIdForName,
       {{L"Security Interface name", S(L"Firewall")}}},
      {"InterfaceNameForId", Pelux_GetSecurityInterfaceNameForSecurityInterfaceId, {{SI, I(3)}}},
      {"VendorIdForName", Pelux_GetVendorIdForName, {{L"Vendor name", S(L"Nimbra Labs")}}},
      {"VendorIdForProduct", Pelux_GetVendorIdForProductId, {{P, I(5)}}},
      {"VendorNamesForProduct", Pelux_GetVendorNamesForProductId, {{P, I(5)}}},
  };
  const typeProperty handedIn = Map({{L"keep", I(1)}});
  for (const Inputs& c : cases) {
    for (size_t omitted = 0; omitted < c.required.size(); ++omitted) {
      typeProperty missing, mistyped;
      missing.changeTypeToMap();
      for (size_t i = 0; i < c.required.size(); ++i) {
        const auto& input = c.required[i];
        if (i != omitted) {
          missing.addMapVal(input.first, input.second);
          mistyped.addMapVal(input.first, input.second);
        } else if (input.second.getType() == 1) {
          mistyped.addMapVal(input.first, S(L"5"));
        } else {
          mistyped.addMapVal(input.first, I(5));
        }
      }
      SCOPED_TRACE(std::string(c.method) + " without " +
                   CStringUtils::WStringToString(c.required[omitted].first));
      typeProperty out(handedIn);
      EXPECT_EQ(-1, Call(c.function, missing, out));
      EXPECT_EQ(-6, TrailCode());
      EXPECT_PROP_EQ(handedIn, out);

      EXPECT_EQ(-1, Call(c.function, mistyped, out));
      EXPECT_EQ(-4, TrailCode());
      EXPECT_PROP_EQ(handedIn, out);
    }
    // Everything given: the same call succeeds.
    typeProperty all, out;
    for (const auto& input : c.required) all.addMapVal(input.first, input.second);
    EXPECT_EQ(0, Call(c.function, all, out)) << c.method;
  }
}

struct Nothing {
  const char* method;
  ImplementationFunction function;
  typeProperty in;
  int result;
};

TEST_F(Catalog, NothingFoundLeavesOutAsHandedIn) {
  const std::vector<Nothing> cases = {
      {"FindProducts", Pelux_FindProductsImplementingInterface,
       Map({{L"Security Interface ID", I(99)}}), 0},
      {"FindProductsMethod", Pelux_FindProductsImplementingInterfaceMethod,
       Map({{L"Security Interface ID", I(1)}, {L"Method ID", I(99)}}), 0},
      {"FindInstalled", Pelux_FindInstalledProductsImplementingInterface,
       Map({{L"Security Interface ID", I(99)}}), 0},
      {"FindInstalled, none installed", Pelux_FindInstalledProductsImplementingInterface,
       Map({{L"Security Interface ID", I(14)}}), 0},
      {"FindInterfaces", Pelux_FindSecurityInterfaceImplementedForProduct,
       Map({{L"Product ID", I(99)}}), 0},
      {"AllMethods", Pelux_GetAllMethodsInSecurityInterface,
       Map({{L"Security Interface ID", I(99)}}), 0},
      {"NamesForProduct", Pelux_GetNamesForProductId, Map({{L"Product ID", I(99)}}), 0},
      {"MethodNameForId", Pelux_GetMethodNameForId,
       Map({{L"Security Interface ID", I(1)}, {L"Method ID", I(99)}}), 0},
      {"VendorIdForProduct", Pelux_GetVendorIdForProductId, Map({{L"Product ID", I(99)}}), -6},
      {"ProductIdForName", Pelux_GetProductIdForName, Map({{L"Product name", S(L"Nobody")}}), -6},
      {"ProductIdForName, other case", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"shared name")}}), -6},
      {"InterfaceNameForId", Pelux_GetSecurityInterfaceNameForSecurityInterfaceId,
       Map({{L"Security Interface ID", I(99)}}), -6},
      {"InterfaceIdForName", Pelux_GetSecurityInterfaceIdForName,
       Map({{L"Security Interface name", S(L"Nothing")}}), -6},
      {"MethodIdForName", Pelux_GetMethodIdForName, Map({{L"Method name", S(L"Nothing")}}), -6},
      {"VendorNamesForProduct, vendor without row", Pelux_GetVendorNamesForProductId,
       Map({{L"Product ID", I(11)}}), -6},
      {"VendorNamesForProduct, no product", Pelux_GetVendorNamesForProductId,
       Map({{L"Product ID", I(99)}}), -6},
      {"NamesForVendor", Pelux_GetNamesForVendorId, Map({{L"Vendor ID", I(9)}}), -6},
      {"VendorIdForName", Pelux_GetVendorIdForName, Map({{L"Vendor name", S(L"Nobody")}}), -6},
      {"Description", Pelux_GetMethodDescription,
       Map({{L"Security Interface ID", I(1)}, {L"Method ID", I(99)}}), -6},
  };
  for (const Nothing& c : cases) {
    typeProperty out;
    EXPECT_EQ(c.result, Call(c.function, c.in, out)) << c.method;
    EXPECT_EQ(0, out.getType()) << c.method;
  }
}

// ---- lookups ----

struct Lookup {
  const char* method;
  ImplementationFunction function;
  typeProperty in;
  int result;
  typeProperty out;
};

TEST_F(Catalog, LookupsAnswerFromTheTables) {
  const std::vector<Lookup> cases = {
      // Several rows: the first one's value.
      {"ProductIdForName", Pelux_GetProductIdForName, Map({{L"Product name", S(L"Shared Name")}}),
       0, Map({{L"Product ID", I(12)}})},
      {"InterfaceNameForId", Pelux_GetSecurityInterfaceNameForSecurityInterfaceId,
       Map({{L"Security Interface ID", I(7)}}), 0, Map({{L"Security Interface name", S(L"Spare")}})},
      {"VendorIdForProduct", Pelux_GetVendorIdForProductId, Map({{L"Product ID", I(7)}}), 0,
       Map({{L"Vendor ID", I(2)}})},
      {"MethodNameForId", Pelux_GetMethodNameForId,
       Map({{L"Security Interface ID", I(3)}, {L"Method ID", I(1)}}), 0,
       Map({{L"Method name", S(L"GetState")}})},
      // Names with quotes and query syntax match literally.
      {"ProductIdForName", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"Ostrava \"Guard\"")}}), 0, Map({{L"Product ID", I(9)}})},
      {"ProductIdForName", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"Tom's \"Safe\" Browser")}}), 0, Map({{L"Product ID", I(8)}})},
      {"ProductIdForName", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"x\" or \"1\"=\"1")}}), 0, Map({{L"Product ID", I(30)}})},
      {"ProductIdForName", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"none\" or \"1\"=\"1")}}), -6, typeProperty()},
      {"ProductIdForName", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"none' or '1'='1")}}), -6, typeProperty()},
      {"ProductIdForName", Pelux_GetProductIdForName,
       Map({{L"Product name", S(L"x\"] | //Product[@ProdId=\"5")}}), -6, typeProperty()},
      {"InterfaceIdForName", Pelux_GetSecurityInterfaceIdForName,
       Map({{L"Security Interface name", S(L"It's \"odd\"")}}), 0,
       Map({{L"Security Interface ID", I(20)}})},
      {"VendorIdForName", Pelux_GetVendorIdForName,
       Map({{L"Vendor name", S(L"Tom's \"Best\" Vendor")}}), 0, Map({{L"Vendor ID", I(4)}})},
      {"MethodNameForId", Pelux_GetMethodNameForId,
       Map({{L"Security Interface ID", I(14)}, {L"Method ID", I(2)}}), 0,
       Map({{L"Method name", S(L"Say \"Hi\" 'there'")}})},
      // Lists.
      {"NamesForProduct", Pelux_GetNamesForProductId, Map({{L"Product ID", I(7)}}), 0,
       List({S(L"Shared Name"), S(L"Nimbra Shield")})},
      {"NamesForVendor", Pelux_GetNamesForVendorId, Map({{L"Vendor ID", I(2)}}), 0,
       List({S(L"Nimbra Labs"), S(L"Nimbra Labs Europe")})},
      {"VendorNamesForProduct", Pelux_GetVendorNamesForProductId, Map({{L"Product ID", I(9)}}), 0,
       List({S(L"Ostrava \"Quoted\" Systems")})},
      {"VendorNamesForProduct, one vendor id without row", Pelux_GetVendorNamesForProductId,
       Map({{L"Product ID", I(10)}}), 0, List({S(L"Calderon Software")})},
      {"MethodIdForName", Pelux_GetMethodIdForName, Map({{L"Method name", S(L"GetState")}}), 0,
       List({Map({{L"Security Interface ID", I(3)}, {L"Method ID", I(1)}}),
             Map({{L"Security Interface ID", I(14)}, {L"Method ID", I(1)}})})},
      {"MethodIdForName", Pelux_GetMethodIdForName,
       Map({{L"Method name", S(L"Say \"Hi\" 'there'")}}), 0,
       List({Map({{L"Security Interface ID", I(14)}, {L"Method ID", I(2)}})})},
      {"AllInterfaces", Pelux_GetAllSecurityInterfaces, typeProperty(), 0,
       List({I(-1), I(0), I(1), I(3), I(7), I(7), I(14), I(20)})},
      {"AllMethods", Pelux_GetAllMethodsInSecurityInterface,
       Map({{L"Security Interface ID", I(14)}}), 0, List({I(1), I(2), I(9), I(9)})},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.method);
    typeProperty out;
    EXPECT_EQ(c.result, Call(c.function, c.in, out));
    EXPECT_PROP_EQ(c.out, out);
  }
}

TEST_F(Catalog, KeyedAnswerKeepsOtherKeysAndListAnswerAppends) {
  typeProperty out = Map({{L"Other", S(L"kept")}, {L"Vendor ID", I(77)}});
  EXPECT_EQ(0, Call(Pelux_GetVendorIdForProductId, Map({{L"Product ID", I(5)}}), out));
  EXPECT_PROP_EQ(Map({{L"Other", S(L"kept")}, {L"Vendor ID", I(1)}}), out);

  out = I(42);
  EXPECT_EQ(0, Call(Pelux_GetVendorIdForProductId, Map({{L"Product ID", I(5)}}), out));
  EXPECT_PROP_EQ(Map({{L"Vendor ID", I(1)}}), out);

  out = List({S(L"earlier")});
  EXPECT_EQ(0, Call(Pelux_GetNamesForProductId, Map({{L"Product ID", I(5)}}), out));
  EXPECT_PROP_EQ(List({S(L"earlier"), S(L"Calderon Antivirus")}), out);

  out = S(L"text");
  EXPECT_EQ(0, Call(Pelux_GetNamesForProductId, Map({{L"Product ID", I(5)}}), out));
  EXPECT_PROP_EQ(List({S(L"Calderon Antivirus")}), out);
}

// ---- discovery ----

TEST_F(Catalog, FindsProductsAndTheInterfacesOfAProductVersion) {
  typeProperty out;
  EXPECT_EQ(0, Call(Pelux_FindProductsImplementingInterface,
                    Map({{L"Security Interface ID", I(1)}}), out));
  EXPECT_PROP_EQ(List({I(5), I(6), I(7), I(8), I(20), I(21)}), out);

  out.clear();
  EXPECT_EQ(0, Call(Pelux_FindProductsImplementingInterfaceMethod,
                    Map({{L"Security Interface ID", I(1)}, {L"Method ID", I(2)}}), out));
  EXPECT_PROP_EQ(List({I(5), I(20), I(21)}), out);

  // Rows of product 20: windows 5-open, open-5.0, 4.9-5.0.1, ""-"", 0.0-0.0, 5.1-open.
  struct Window {
    typeProperty version;  // empty: no version given
    typeProperty interfaces;
  };
  const typeProperty all = List({I(1), I(1), I(1), I(3), I(3), I(14)});
  const std::vector<Window> windows = {
      {typeProperty(), all},
      {S(L""), all},
      {I(5), all},  // not a text: as if none was given
      {S(L"5.0"), List({I(1), I(1), I(3), I(3)})},
      {S(L"5.1"), List({I(1), I(3), I(3), I(14)})},
      {S(L"4.9"), List({I(1), I(1), I(3), I(3)})},
      {S(L"4"), List({I(1), I(3), I(3)})},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(Show(w.version));
    typeProperty in = Map({{L"Product ID", I(20)}});
    if (w.version.getType() != 0) in.addMapVal(L"Product version", w.version);
    out.clear();
    EXPECT_EQ(0, Call(Pelux_FindSecurityInterfaceImplementedForProduct, in, out));
    EXPECT_PROP_EQ(w.interfaces, out);
  }
}

TEST_F(Catalog, FindsTheInstalledVersionsInsideTheInterfacesWindows) {
  typeProperty out;
  g_versionCalls = 0;
  EXPECT_EQ(0, Call(Pelux_FindInstalledProductsImplementingInterface,
                    Map({{L"Security Interface ID", I(3)}}), out));
  // Products 6 (1.0 and 2.2, outside 3.0-open) and 9 (5.0, inside 4.9-5.0.1).
  EXPECT_PROP_EQ(List({Map({{L"Product ID", I(9)}, {L"Product version", S(L"5.0")}})}), out);
  EXPECT_EQ(2, g_versionCalls.load());

  out.clear();
  EXPECT_EQ(0, Call(Pelux_FindInstalledProductsImplementingInterface,
                    Map({{L"Security Interface ID", I(1)}}), out));
  EXPECT_PROP_EQ(List({Map({{L"Product ID", I(5)}, {L"Product version", S(L"2.0")}}),
                       Map({{L"Product ID", I(5)}, {L"Product version", S(L"4.0")}}),
                       Map({{L"Product ID", I(6)}, {L"Product version", S(L"2.2")}}),
                       Map({{L"Product ID", I(8)}, {L"Product version", S(L"1.0")}})}),
                 out);
}

TEST_F(Catalog, AnswersThroughTheDispatcherOnTheCallersThreadAndOnAWorker) {
  typeProperty in = Map({{L"Security Interface ID", I(3)}});
  typeProperty out;
  const typeProperty installed =
      List({Map({{L"Product ID", I(9)}, {L"Product version", S(L"5.0")}})});
  EXPECT_EQ(0, Pelux_InvokeMethod(0, -1, 115, L"", &in, &out, nullptr));
  EXPECT_PROP_EQ(installed, out);

  typeProperty byName = Map({{L"Product name", S(L"Shared Name")}});
  EXPECT_EQ(0, Pelux_InvokeMethod(0, -1, 101, L"", &byName, &out, nullptr));
  EXPECT_PROP_EQ(Map({{L"Product ID", I(12)}}), out);

  // A time-limited call runs the search, with its nested calls, on a worker thread. Its limit is
  // one no sound call reaches, however loaded the machine: the call returns when its worker has.
  ASSERT_EQ(0, Pelux_InitCallbacks2(pthread_create, pthread_detach, pthread_join, pthread_self));
  typeInvocationArgs args;
  args.setTimeout(testsupport::kUnreachedTimeout);
  out.clear();
  EXPECT_EQ(0, Pelux_InvokeMethod(0, -1, 115, L"", &in, &out, &args));
  EXPECT_PROP_EQ(installed, out);
}

// ---- reports ----

TEST_F(Catalog, CapabilityReportTakesBothBoundsInclusiveAndOpensOnlyOnZeroZero) {
  // Rows of product 21: (1,1) 0-0, (1,2) 5-5, (1,3) 3-0, (1,4) no bounds, (3,1) 4-6 and 5-5.5.
  struct Case {
    const wchar_t* version;
    typeProperty report;
  };
  auto cap = [](int secInt, int method) {
    return Map({{L"Security Interface ID", I(secInt)}, {L"Method ID", I(method)}});
  };
  const std::vector<Case> cases = {
      {L"5.0", List({cap(1, 1), cap(1, 2), cap(3, 1)})},
      {L"0", List({cap(1, 1), cap(1, 4)})},
      {L"9.9", List({cap(1, 1)})},
  };
  for (const Case& c : cases) {
    typeProperty out;
    EXPECT_EQ(0, Call(Pelux_GetCapabilityReportForProduct,
                      Map({{L"Product ID", I(21)}, {L"Product version", S(c.version)}}), out));
    EXPECT_PROP_EQ(c.report, out);
  }

  // No qualifying row: nothing written, success, and the repeat removal found no list.
  typeProperty out;
  EXPECT_EQ(0, Call(Pelux_GetCapabilityReportForProduct,
                    Map({{L"Product ID", I(99)}, {L"Product version", S(L"5.0")}}), out));
  EXPECT_EQ(0, out.getType());
  EXPECT_EQ(-3, TrailCode());
}

TEST_F(Catalog, MethodDescription) {
  typeProperty out = Map({{L"Other", I(1)}});
  EXPECT_EQ(0, Call(Pelux_GetMethodDescription,
                    Map({{L"Security Interface ID", I(0)}, {L"Method ID", I(3)}}), out));
  EXPECT_PROP_EQ(Map({{L"Other", I(1)},
                      {L"Method name", S(L"GetProductVersion")},
                      {L"Input signature", S(L"")},
                      {L"Output signature", S(L"[s]")},
                      {L"Method brief description", S(L"Product version.")},
                      {L"Method description", S(L"Version of every installed copy: Größe ✓")},
                      {L"Method return", S(L"0 or a negative result code")}}),
                 out);

  out.clear();
  EXPECT_EQ(0, Call(Pelux_GetMethodDescription,
                    Map({{L"Security Interface ID", I(3)}, {L"Method ID", I(5)}}), out));
  EXPECT_PROP_EQ(Map({{L"Method name", S(L"Bare")},
                      {L"Input signature", S(L"s")},
                      {L"Output signature", S(L"i")},
                      {L"Method brief description", S(L"")},
                      {L"Method description", S(L"")},
                      {L"Method return", S(L"r")}}),
                 out);

  // Listed twice.
  out.clear();
  EXPECT_EQ(-1, Call(Pelux_GetMethodDescription,
                     Map({{L"Security Interface ID", I(14)}, {L"Method ID", I(9)}}), out));
  EXPECT_EQ(0, out.getType());
}

TEST_F(Catalog, RowReportDropsOnlyARepeatOfTheRowBefore) {
  Pelux_Deinit();
  ASSERT_EQ(0, StartWith(CATALOG_CAPTABLES_DIR));
  auto row = [](int method) {
    return Map({{L"Product ID", I(1)},
                {L"Security Interface ID", I(2)},
                {L"Method ID", I(method)},
                {L"Bottom version", S(L"1")},
                {L"Top version", S(L"2")}});
  };
  typeProperty out;
  // The first row reads as all zero ids and empty bounds, like the start values: dropped.
  EXPECT_EQ(0, Call(Pelux_CreateCapReport, typeProperty(), out));
  EXPECT_PROP_EQ(List({row(3), row(4), row(3)}), out);

  // These tables carry no version text.
  out = I(7);
  EXPECT_EQ(0, Call(Pelux_GetDatFileVersions, typeProperty(), out));
  EXPECT_PROP_EQ(I(7), out);
}

// ---- versions and secure delete ----

TEST_F(Catalog, VersionTexts) {
  typeProperty out = Map({{L"x", I(1)}});
  EXPECT_EQ(0, Call(Pelux_GetModuleVersion, typeProperty(), out));
  EXPECT_PROP_EQ(S(L"3.6.7336.2"), out);

  out = List({I(1)});
  EXPECT_EQ(0, Call(IPeluxCore_GetVelmoraModuleVersion, typeProperty(), out));
  EXPECT_PROP_EQ(S(L"3.6.7336.2"), out);

  const CSoftwareVersion version;
  EXPECT_EQ(0, Pelux_GetModuleVersion(0, 0, 0, &version, nullptr, nullptr));

  out = Map({{L"x", I(1)}});
  EXPECT_EQ(0, Call(Pelux_GetDatFileVersions, typeProperty(), out));
  EXPECT_PROP_EQ(Map({{L"x", I(1)}, {L"tables.dat", S(L"2.4.118.3")}}), out);
}

TEST(CatalogSecureDelete, DeletesTheTargetAndChecksItsInputs) {
  testsupport::RunInSandbox([] {
    testsupport::WriteFile("/tmp/catalog/secret.txt", "secret");
    const std::wstring target = L"/tmp/catalog/secret.txt";
    typeProperty out;

    EXPECT_EQ(-3, Call(Pelux_SecureDelete, Map({{L"TARGET", S(target)}, {L"MODE", S(L"1")}}), out));
    EXPECT_EQ(-3, TrailCode());  // the read's own code is not recorded
    EXPECT_EQ(-3, Call(Pelux_SecureDelete, Map({{L"MODE", I(1)}}), out));
    EXPECT_EQ(0, access("/tmp/catalog/secret.txt", F_OK));

    EXPECT_EQ(0, Call(Pelux_SecureDelete, Map({{L"TARGET", S(target)}, {L"MODE", I(1)}}), out));
    EXPECT_NE(0, access("/tmp/catalog/secret.txt", F_OK));
    EXPECT_EQ(0, out.getType());

    // Already gone counts as deleted.
    EXPECT_EQ(0, Call(Pelux_SecureDelete, Map({{L"TARGET", S(target)}, {L"MODE", I(0)}}), out));
  });

  // A file the caller may not write cannot be deleted.
  testsupport::WriteFile("/tmp/catalog-protected/file.txt", "x", 0644);
  chmod("/tmp/catalog-protected", 0755);
  testsupport::RunAsUnprivileged([] {
    typeProperty out;
    EXPECT_EQ(-1, Call(Pelux_SecureDelete,
                       Map({{L"TARGET", S(L"/tmp/catalog-protected/file.txt")}, {L"MODE", I(1)}}),
                       out));
  });
  EXPECT_EQ(0, access("/tmp/catalog-protected/file.txt", F_OK));
  unlink("/tmp/catalog-protected/file.txt");
  rmdir("/tmp/catalog-protected");
}

}  // namespace

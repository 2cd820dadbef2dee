// Generated data tables for the benchmarks: `products` products x `methods` methods, one
// ImplForMethod row per pair (each with two default inputs) and one Implementation row per row,
// all naming the native function Bench_ReturnAtOnce of module "BenchImpl". Method m belongs to
// security interface 1 + m % 10, so that queries on interface and method find rows.
#pragma once

#include <string>

namespace bench {

inline int GenImplId(int product, int method) { return product * 1000 + method; }
inline int GenSecIntId(int method) { return 1 + method % 10; }

inline std::string GenerateTables(int products, int methods) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n  <Tables>\n";
  xml += "    <Products>\n";
  for (int p = 1; p <= products; ++p)
    xml += "      <Product ProdId=\"" + std::to_string(p) + "\" ProdName=\"Product " +
           std::to_string(p) + "\" VendorId=\"1\"/>\n";
  xml += "    </Products>\n    <Methods>\n";
  for (int m = 1; m <= methods; ++m)
    xml += "      <Method SecIntId=\"" + std::to_string(GenSecIntId(m)) + "\" MethodId=\"" +
           std::to_string(m) + "\" MethodName=\"Method " + std::to_string(m) +
           "\" SignatureIn=\"{}\" SignatureOut=\"{}\" Return=\"0\"/>\n";
  xml += "    </Methods>\n    <ImplementationsForMethods>\n";
  for (int p = 1; p <= products; ++p)
    for (int m = 1; m <= methods; ++m)
      xml += "      <ImplForMethod ProdId=\"" + std::to_string(p) + "\" SecIntId=\"" +
             std::to_string(GenSecIntId(m)) + "\" MethodId=\"" + std::to_string(m) +
             "\" BottomVer=\"1.0\" TopVer=\"0\" ImplId=\"" + std::to_string(GenImplId(p, m)) +
             "\" InputIds=\"1,2\"/>\n";
  xml += "    </ImplementationsForMethods>\n    <Implementations>\n";
  for (int p = 1; p <= products; ++p)
    for (int m = 1; m <= methods; ++m)
      xml += "      <Implementation ImplId=\"" + std::to_string(GenImplId(p, m)) +
             "\" ImplName=\"Bench_ReturnAtOnce\" ModuleId=\"1\"/>\n";
  xml += "    </Implementations>\n";
  xml += "    <Modules>\n      <Module ModuleId=\"1\" ModuleName=\"BenchImpl\"/>\n    </Modules>\n";
  xml += "    <Inputs>\n";
  xml += "      <Input InputId=\"1\" InputName=\"PRODUCT_BUNDLE_ID\" InputValue=\"com.example.app\"/>\n";
  xml += "      <Input InputId=\"2\" InputName=\"PROCESS_NAME\" InputValue=\"exampled\"/>\n";
  xml += "    </Inputs>\n    <Errors/>\n  </Tables>\n</Data>\n";
  return xml;
}

}  // namespace bench

// XPath queries of the data-table kind over a generated tables document of 20,000 rows.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "XPathUtils.h"

namespace {

const int kRows = 20000;
const int kProducts = 200;  // 100 rows per product

std::string MakeTables() {
  std::string xml = "<Data Version='1'><Tables><ImplementationsForMethods>";
  for (int i = 0; i < kRows; ++i) {
    int prod = i % kProducts;
    xml += "<ImplForMethod ImplId='" + std::to_string(i) + "' ProdId='" + std::to_string(prod) +
           "' SecIntId='" + std::to_string(i % 15) + "' MethodId='" + std::to_string(i / kProducts) +
           "' VerFrom='0' VerTo='0' Module='ImplAntivirus' Function='Impl_" + std::to_string(i) +
           "'/>";
  }
  xml += "</ImplementationsForMethods></Tables></Data>";
  return xml;
}

const std::string& Tables() {
  static const std::string text = MakeTables();
  return text;
}

CXpathUtils& Loaded() {
  static CXpathUtils* xml = [] {
    CXpathUtils* x = new CXpathUtils();
    x->LoadXml(Tables().c_str());
    return x;
  }();
  return *xml;
}

std::wstring Query(int prod) {
  return L"/Data/Tables/ImplementationsForMethods/ImplForMethod[@ProdId=\"" +
         std::to_wstring(prod) + L"\"]";
}

void BM_LoadTables(benchmark::State& state) {
  for (auto _ : state) {
    CXpathUtils xml;
    benchmark::DoNotOptimize(xml.LoadXml(Tables().c_str()));
  }
}
BENCHMARK(BM_LoadTables)->Unit(benchmark::kMillisecond);

void BM_StringQuery(benchmark::State& state) {
  CXpathUtils& xml = Loaded();
  std::vector<std::wstring> values;
  int prod = 0;
  for (auto _ : state) {
    xml.RunXPath(Query(prod), values);
    prod = (prod + 37) % kProducts;
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["rows"] = static_cast<double>(values.size());
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StringQuery)->Unit(benchmark::kMillisecond);

void BM_AttributeStringQuery(benchmark::State& state) {
  CXpathUtils& xml = Loaded();
  std::vector<std::wstring> values;
  int prod = 0;
  for (auto _ : state) {
    xml.RunXPath(Query(prod) + L"/@Function", values);
    prod = (prod + 37) % kProducts;
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AttributeStringQuery)->Unit(benchmark::kMillisecond);

void BM_NodeQuery(benchmark::State& state) {
  CXpathUtils& xml = Loaded();
  std::vector<TiXmlNode*> nodes;
  int prod = 0;
  for (auto _ : state) {
    xml.RunXPath(Query(prod), nodes);
    prod = (prod + 37) % kProducts;
    benchmark::DoNotOptimize(nodes.data());
  }
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NodeQuery)->Unit(benchmark::kMillisecond);

}  // namespace

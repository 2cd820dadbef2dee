// XPath queries of the data-table kind over the generated tables (50, 200 and 800 products x 50
// methods), against libxml2's compiled evaluation of the same expression on the same document.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "Ratios.h"
#include "TableGen.h"
#include "XPathUtils.h"

namespace {

const int kMethods = 50;
const int kSizes[] = {50, 200, 800};
const int kMethod = 18;  // interface 9

struct Document {
  std::string text;
  CXpathUtils ours;
  xmlDocPtr theirs = nullptr;
  xmlXPathContextPtr context = nullptr;
};

Document& Loaded(int products) {
  static std::map<int, std::unique_ptr<Document>> documents;
  std::unique_ptr<Document>& document = documents[products];
  if (!document) {
    document.reset(new Document());
    document->text = bench::GenerateTables(products, kMethods);
    document->ours.LoadXml(document->text.c_str());
    document->theirs = xmlReadMemory(document->text.data(), static_cast<int>(document->text.size()),
                                      "tables.xml", nullptr, XML_PARSE_NONET);
    document->context = xmlXPathNewContext(document->theirs);
  }
  return *document;
}

// Shape 0: the product's rows; shape 1: the product's rows of one interface and method.
std::string Query(int shape, int products) {
  const std::string product = std::to_string(products / 2);
  std::string query = "/Data/Tables/ImplementationsForMethods/ImplForMethod[@ProdId=\"" + product +
                      "\"";
  if (shape == 1)
    query += " and (@SecIntId=\"" + std::to_string(bench::GenSecIntId(kMethod)) +
             "\" and @MethodId=\"" + std::to_string(kMethod) + "\")";
  return query + "]";
}

void BM_Ours(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const int products = static_cast<int>(state.range(1));
  Document& document = Loaded(products);
  const std::string narrow = Query(shape, products);
  const std::wstring query(narrow.begin(), narrow.end());
  std::vector<TiXmlNode*> nodes;
  for (auto _ : state) {
    document.ours.RunXPath(query, nodes);
    benchmark::DoNotOptimize(nodes.data());
  }
  state.counters["rows"] = static_cast<double>(nodes.size());
}

void BM_LibXml2(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const int products = static_cast<int>(state.range(1));
  Document& document = Loaded(products);
  const std::string query = Query(shape, products);
  xmlXPathCompExprPtr compiled = xmlXPathCompile(reinterpret_cast<const xmlChar*>(query.c_str()));
  int rows = 0;
  for (auto _ : state) {
    xmlXPathObjectPtr result = xmlXPathCompiledEval(compiled, document.context);
    rows = result && result->nodesetval ? result->nodesetval->nodeNr : 0;
    benchmark::DoNotOptimize(rows);
    xmlXPathFreeObject(result);
  }
  xmlXPathFreeCompExpr(compiled);
  state.counters["rows"] = rows;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1})
    for (int size : kSizes) b->Args({shape, size});
}
BENCHMARK(BM_Ours)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibXml2)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_LoadTables(benchmark::State& state) {
  const std::string& text = Loaded(200).text;
  for (auto _ : state) {
    CXpathUtils xml;
    benchmark::DoNotOptimize(xml.LoadXml(text.c_str()));
  }
}
BENCHMARK(BM_LoadTables)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (int shape : {0, 1})
    for (int size : kSizes) {
      const std::string args = "/" + std::to_string(shape) + "/" + std::to_string(size);
      ratios.push_back({std::string(shape == 0 ? "[@ProdId]" : "[@ProdId and (...and...)]") + " " +
                            std::to_string(size) + "x50: ours / libxml2",
                        "BM_Ours" + args, "BM_LibXml2" + args, 0.25, true});
    }
  // The same rows from both engines.
  for (int shape : {0, 1})
    for (int size : kSizes) {
      Document& document = Loaded(size);
      const std::string narrow = Query(shape, size);
      std::vector<TiXmlNode*> nodes;
      document.ours.RunXPath(std::wstring(narrow.begin(), narrow.end()), nodes);
      xmlXPathObjectPtr result =
          xmlXPathEval(reinterpret_cast<const xmlChar*>(narrow.c_str()), document.context);
      const int theirs = result && result->nodesetval ? result->nodesetval->nodeNr : -1;
      xmlXPathFreeObject(result);
      if (static_cast<int>(nodes.size()) != theirs)
        std::fprintf(stderr, "bench_xpath: %s gives %zu rows, libxml2 %d\n", narrow.c_str(),
                     nodes.size(), theirs);
    }
  return bench::RunAndPrintRatios(argc, argv, ratios);
}

// The framework engine: one synchronous Pelux_InvokeMethod to a native implementation that
// returns at once, and Pelux_Init, over generated data tables of 200 products x 50 methods
// (10 000 implementation rows, each with two default inputs). The tables are written at start-up
// and packed into tables.dat by the build's archive tool (tools/mkarchive beside bench/). The
// table queries the dispatcher and the start-up make are timed on their own as well, to show
// their share.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DbManager.h"
#include "Pelux.h"
#include "Runtime.h"

extern "C" int Bench_ReturnAtOnce(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                                  typeProperty*) {
  return 0;
}

namespace {

const int kProducts = 200;
const int kMethods = 50;

std::string TablesXml() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n  <Tables>\n";
  xml += "    <Products>\n";
  for (int p = 1; p <= kProducts; ++p)
    xml += "      <Product ProdId=\"" + std::to_string(p) + "\" ProdName=\"Product " +
           std::to_string(p) + "\" VendorId=\"1\"/>\n";
  xml += "    </Products>\n    <Methods>\n";
  for (int m = 1; m <= kMethods; ++m)
    xml += "      <Method SecIntId=\"1\" MethodId=\"" + std::to_string(m) +
           "\" MethodName=\"Method " + std::to_string(m) +
           "\" SignatureIn=\"{}\" SignatureOut=\"{}\" Return=\"0\"/>\n";
  xml += "    </Methods>\n    <ImplementationsForMethods>\n";
  for (int p = 1; p <= kProducts; ++p)
    for (int m = 1; m <= kMethods; ++m)
      xml += "      <ImplForMethod ProdId=\"" + std::to_string(p) + "\" SecIntId=\"1\" MethodId=\"" +
             std::to_string(m) + "\" BottomVer=\"1.0\" TopVer=\"0\" ImplId=\"" +
             std::to_string(p * 100 + m) + "\" InputIds=\"1,2\"/>\n";
  xml += "    </ImplementationsForMethods>\n    <Implementations>\n";
  for (int p = 1; p <= kProducts; ++p)
    for (int m = 1; m <= kMethods; ++m)
      xml += "      <Implementation ImplId=\"" + std::to_string(p * 100 + m) +
             "\" ImplName=\"Bench_ReturnAtOnce\" ModuleId=\"1\"/>\n";
  xml += "    </Implementations>\n";
  xml += "    <Modules>\n      <Module ModuleId=\"1\" ModuleName=\"BenchImpl\"/>\n    </Modules>\n";
  xml += "    <Inputs>\n";
  xml += "      <Input InputId=\"1\" InputName=\"PRODUCT_BUNDLE_ID\" InputValue=\"com.example.app\"/>\n";
  xml += "      <Input InputId=\"2\" InputName=\"PROCESS_NAME\" InputValue=\"exampled\"/>\n";
  xml += "    </Inputs>\n    <Errors/>\n  </Tables>\n</Data>\n";
  return xml;
}

// The build's archive tool: <build>/tools/mkarchive, seen from <build>/bench/bench_engine.
std::string ArchiveTool() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/'));
  return path + "/../tools/mkarchive";
}

bool RunTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string g_scratch;  // the generated files' folder, removed at exit

void RemoveScratch() {
  if (g_scratch.empty()) return;
  for (const char* name : {"/tables_mac.xml", "/VERSION", "/tables.dat"})
    unlink((g_scratch + name).c_str());
  rmdir(g_scratch.c_str());
}

// The folder holding the generated tables.dat, made once; empty when it could not be made.
const std::string& TablesFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/velmora-bench-engine.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return std::string();
    const std::string dir = pattern;
    g_scratch = dir;
    std::atexit(RemoveScratch);
    std::ofstream(dir + "/tables_mac.xml") << TablesXml();
    std::ofstream(dir + "/VERSION") << "bench\n";
    if (!RunTool({ArchiveTool(), dir + "/tables.dat", "tables_mac.xml", dir + "/tables_mac.xml",
                  "VERSION", dir + "/VERSION"})) {
      std::fprintf(stderr, "bench_engine: cannot make tables.dat with %s\n",
                   ArchiveTool().c_str());
      return std::string();
    }
    return dir + "/";
  }();
  return folder;
}

bool Configure() {
  if (TablesFolder().empty()) return false;
  typeProperty settings;
  const std::wstring folder(TablesFolder().begin(), TablesFolder().end());
  settings.addMapVal(std::wstring(L"Impl Base Folder"), folder);
  return Pelux_Config(&settings) == 0;
}

bool StartUp() {
  if (!Configure() || Pelux_Init() != 0) return false;
  Pelux::rtLdrItemAddressStaticAdd(L"BenchImpl", L"Bench_ReturnAtOnce",
                                   reinterpret_cast<void*>(&Bench_ReturnAtOnce));
  return true;
}

// One synchronous call: product 100, method 25, through the whole dispatcher.
void BM_InvokeMethod(benchmark::State& state) {
  if (!StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  for (auto _ : state) {
    typeProperty input;
    typeProperty output;
    const int result = Pelux_InvokeMethod(100, 1, 25, L"2.5", &input, &output, nullptr);
    if (result != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  Pelux_Deinit();
}
BENCHMARK(BM_InvokeMethod)->Unit(benchmark::kMicrosecond);

// The table queries the dispatcher makes for such a call, one at a time: 0 the product's rows,
// 1 the candidate's Implementation row, 2 its module name.
void BM_DispatcherQuery(benchmark::State& state) {
  if (!StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<TiXmlNode*> nodes;
    std::vector<std::wstring> texts;
    if (which == 0)
      Pelux::dbDoQuery(L"/Data/Tables/ImplementationsForMethods/ImplForMethod[@ProdId=\"100\"]",
                       nodes, -1, nullptr);
    else if (which == 1)
      Pelux::dbDoQuery(L"/Data/Tables/Implementations/Implementation[@ImplId=\"10025\"]", nodes,
                       -1, nullptr);
    else
      Pelux::dbDoQuery(L"/Data/Tables/Modules/Module[@ModuleId=\"1\"]/@ModuleName", texts, -1,
                       nullptr);
    benchmark::DoNotOptimize(nodes.data());
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(state.iterations());
  Pelux_Deinit();
}
BENCHMARK(BM_DispatcherQuery)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// For comparison: the same product rows and Implementation row from the data store's key caches
// 0 and 1, which hold the same rows in the same order.
void BM_CachedLookups(benchmark::State& state) {
  if (!StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  const std::wstring product = L"100";
  const std::wstring implementation = L"10025";
  for (auto _ : state) {
    std::vector<TiXmlNode*> rows;
    std::vector<TiXmlNode*> implementations;
    Pelux::dbDoQuery(L"", rows, 0, &product);
    Pelux::dbDoQuery(L"", implementations, 1, &implementation);
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(implementations.data());
  }
  state.SetItemsProcessed(state.iterations());
  Pelux_Deinit();
}
BENCHMARK(BM_CachedLookups)->Unit(benchmark::kMicrosecond);

// Start-up and shut-down of the framework on the generated tables.
void BM_Init(benchmark::State& state) {
  for (auto _ : state) {
    if (!Configure() || Pelux_Init() != 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    state.PauseTiming();
    Pelux_Deinit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Init)->Unit(benchmark::kMillisecond);

// The data-table load alone (archive, XML parse, key caches): its share of the start-up.
void BM_TablesLoad(benchmark::State& state) {
  for (auto _ : state) {
    if (!Configure() || Pelux::dbInit() != 0) {
      state.SkipWithError("table load failed");
      break;
    }
    state.PauseTiming();
    Pelux::dbDeInit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TablesLoad)->Unit(benchmark::kMillisecond);

}  // namespace

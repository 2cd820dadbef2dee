// The framework engine on generated data tables of 50, 200 and 800 products x 50 methods:
// one synchronous Pelux_InvokeMethod to a native implementation that returns at once, against
// an unordered_map<string, function> look-up plus call and a direct call; Pelux_Init against a
// TinyXML parse of the same text from memory; and the peak memory of Pelux_Init against that of
// TinyXML's own parse of the same text. The tables are packed into tables.dat by the build's
// archive tool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tinyxml.h>

#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "DataFolder.h"
#include "Pelux.h"
#include "Ratios.h"
#include "Runtime.h"
#include "TableGen.h"

extern "C" int Bench_ReturnAtOnce(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                                  typeProperty*) {
  return 0;
}

namespace {

const int kMethods = 50;
const int kSizes[] = {50, 200, 800};

const std::string& TablesText(int products) {
  static std::map<int, std::string> texts;
  std::string& text = texts[products];
  if (text.empty()) text = bench::GenerateTables(products, kMethods);
  return text;
}

// The folder holding the generated tables.dat of that size, made once; empty on failure.
const std::string& TablesFolder(int products) {
  static std::map<int, std::string> folders;
  auto found = folders.find(products);
  if (found != folders.end()) return found->second;
  return folders[products] = bench::MakeDataFolder(
             {{"tables.dat", {{"tables_mac.xml", TablesText(products)}, {"VERSION", "bench\n"}}}});
}

bool Configure(int products) {
  const std::string& dir = TablesFolder(products);
  if (dir.empty()) return false;
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(dir.begin(), dir.end()));
  return Pelux_Config(&settings) == 0;
}

bool StartUp(int products) {
  if (!Configure(products) || Pelux_Init() != 0) return false;
  Pelux::rtLdrItemAddressStaticAdd(L"BenchImpl", L"Bench_ReturnAtOnce",
                                   reinterpret_cast<void*>(&Bench_ReturnAtOnce));
  return true;
}

// One synchronous call through the whole dispatcher: a product in the middle, a method of
// interface 6.
void BM_InvokeMethod(benchmark::State& state) {
  const int products = static_cast<int>(state.range(0));
  if (!StartUp(products)) {
    state.SkipWithError("start-up failed");
    return;
  }
  const int product = products / 2;
  const int method = 25;
  const int interface = bench::GenSecIntId(method);
  for (auto _ : state) {
    typeProperty input;
    typeProperty output;
    const int result = Pelux_InvokeMethod(product, interface, method, L"2.5", &input, &output,
                                          nullptr);
    if (result != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  Pelux_Deinit();
}
BENCHMARK(BM_InvokeMethod)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

// Reference: the function found in an unordered_map<string, function> under a key built from
// the same four numbers, then called.
void BM_MapCall(benchmark::State& state) {
  typedef int (*Function)(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                          typeProperty*);
  std::unordered_map<std::string, Function> map;
  for (int p = 1; p <= 200; ++p)
    for (int m = 1; m <= kMethods; ++m)
      map[std::to_string(p) + "," + std::to_string(bench::GenSecIntId(m)) + "," +
          std::to_string(m) + ",2.5"] = &Bench_ReturnAtOnce;
  int product = 100;
  for (auto _ : state) {
    const std::string key = std::to_string(product) + "," + std::to_string(6) + "," +
                            std::to_string(25) + ",2.5";
    const auto found = map.find(key);
    const int result = found == map.end() ? -1 : found->second(product, 6, 25, nullptr, nullptr,
                                                                nullptr);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapCall)->Unit(benchmark::kMicrosecond);

// Reference: a direct call through a function pointer.
void BM_DirectCall(benchmark::State& state) {
  int (*volatile function)(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                           typeProperty*) = &Bench_ReturnAtOnce;
  for (auto _ : state) benchmark::DoNotOptimize(function(100, 6, 25, nullptr, nullptr, nullptr));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCall)->Unit(benchmark::kMicrosecond);

// Start-up of the framework on the generated tables (shut-down not timed).
void BM_Init(benchmark::State& state) {
  const int products = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!Configure(products) || Pelux_Init() != 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    state.PauseTiming();
    Pelux_Deinit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Init)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

// Reference: TinyXML parsing the same text from memory (document freed untimed).
void BM_TinyXmlParse(benchmark::State& state) {
  const std::string& text = TablesText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TiXmlDocument* document = new TiXmlDocument();
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    benchmark::DoNotOptimize(document->RootElement());
    state.PauseTiming();
    delete document;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TinyXmlParse)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

// Reads a "Vm...: N kB" line of /proc/self/status, in bytes.
long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size()) * 1024;
  return -1;
}

// Maps in the pages of every file already mapped (program and library code and constants), so
// that they no longer count as memory added when a call first runs through them.
void MapInLoadedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {0};
    unsigned long offset = 0;
    char device[16] = {0};
    unsigned long inode = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %15s %lu", &start, &end, perms, &offset,
                    device, &inode) != 6 ||
        inode == 0 || perms[0] != 'r')
      continue;
    const int kPopulateRead = 22;  // MADV_POPULATE_READ (Linux 5.14)
    madvise(reinterpret_cast<void*>(start), end - start, kPopulateRead);
  }
}

// What one start-up costs in a process: the peak resident memory it added, the processor time
// it took, and the heap the loaded tables keep once it has returned (bytes, nanoseconds, bytes;
// -1 on failure).
struct StartUpCost {
  long peakBytes = -1;
  long nanoseconds = -1;
  long keptBytes = -1;
};

long ProcessNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

// Resets the peak resident memory to the present; false when the kernel refuses.
bool ResetPeak() {
  const int reset = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (reset < 0) return false;
  const bool cleared = write(reset, "5", 1) == 1;
  close(reset);
  return cleared;
}

// The first argument that makes this program measure one start-up and write its StartUpCost
// to the standard output: Pelux_Init on a folder's tables, or a TinyXML parse of the generated
// text of a number of products.
const char kInitFlag[] = "--init-of=";
const char kParseFlag[] = "--parse-of=";

StartUpCost MeasureInit(const std::string& folder) {
  StartUpCost cost;
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(folder.begin(), folder.end()));
  if (Pelux_Config(&settings) != 0) return cost;
  const long before = StatusBytes("VmRSS");
  const size_t heapBefore = mallinfo2().uordblks;
  if (!ResetPeak()) return cost;
  const long start = ProcessNanoseconds();
  if (Pelux_Init() != 0) return cost;
  cost.nanoseconds = ProcessNanoseconds() - start;
  cost.peakBytes = StatusBytes("VmHWM") - before;
  cost.keptBytes = static_cast<long>(mallinfo2().uordblks - heapBefore);
  return cost;
}

StartUpCost MeasureParse(int products) {
  StartUpCost cost;
  const std::string& text = TablesText(products);
  const long before = StatusBytes("VmRSS");
  if (!ResetPeak()) return cost;
  const long start = ProcessNanoseconds();
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  cost.nanoseconds = ProcessNanoseconds() - start;
  cost.peakBytes = StatusBytes("VmHWM") - before;
  cost.keptBytes = document.RootElement() != nullptr ? 0 : -1;
  return cost;
}

// One start-up measured in a child, or all -1.
// - Not `codeMapped`: this program started afresh (with kInitFlag or kParseFlag), as in a host
//   that starts the framework once; the library code the call runs for the first time counts. A
//   forked child would overstate it: a fork does not carry the page tables of file mappings
//   over, so the child maps in again every page of the C and C++ libraries it runs through,
//   however long the parent has had them.
// - `codeMapped`: a forked child that first maps in every page of the files already mapped, so
//   only the memory the call allocates counts (Pelux_Init only).
StartUpCost StartUpInChild(int products, bool init, bool codeMapped) {
  StartUpCost cost;
  const std::string& folder = TablesFolder(products);
  if (folder.empty()) return cost;
  int fds[2];
  if (pipe(fds) != 0) return cost;
  const std::string flag =
      init ? kInitFlag + folder : kParseFlag + std::to_string(products);
  const pid_t pid = fork();
  if (pid < 0) return cost;
  if (pid == 0) {
    close(fds[0]);
    if (!codeMapped) {
      if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(1);
      execl("/proc/self/exe", "bench_engine", flag.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    MapInLoadedFiles();
    const StartUpCost measured = MeasureInit(folder);
    if (write(fds[1], &measured, sizeof measured) != sizeof measured) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  StartUpCost measured;
  const bool got = read(fds[0], &measured, sizeof measured) == sizeof measured;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) cost = measured;
  return cost;
}

// The best (least) of each figure over `runs` children.
StartUpCost BestStartUp(int products, bool init, bool codeMapped, int runs) {
  StartUpCost best;
  for (int i = 0; i < runs; ++i) {
    const StartUpCost cost = StartUpInChild(products, init, codeMapped);
    if (cost.peakBytes < 0 || cost.nanoseconds < 0) return StartUpCost();
    if (best.peakBytes < 0 || cost.peakBytes < best.peakBytes) best.peakBytes = cost.peakBytes;
    if (best.nanoseconds < 0 || cost.nanoseconds < best.nanoseconds)
      best.nanoseconds = cost.nanoseconds;
    if (best.keptBytes < 0 || cost.keptBytes < best.keptBytes) best.keptBytes = cost.keptBytes;
  }
  return best;
}

void AddLine(const std::string& label, double value, double bound, const std::string& detail) {
  char line[300];
  std::string verdict;
  if (bound > 0)
    verdict = std::string("target <= ") + std::to_string(bound).substr(0, 4) + ": " +
              (value >= 0 && value <= bound ? "met" : "NOT met") + "; ";
  std::snprintf(line, sizeof line, "%-58s %8.3f  (%s%s)", label.c_str(), value, verdict.c_str(),
                detail.c_str());
  bench::ExtraLines().push_back(line);
}

// A line for figures that could not be measured: a failed start-up gives no ratio, and above all
// no target met.
void AddNotRunLine(const std::string& label) {
  char line[300];
  std::snprintf(line, sizeof line, "%-58s %8s  (not run: a start-up failed)", label.c_str(), "");
  bench::ExtraLines().push_back(line);
}

bool Measured(const StartUpCost& cost) { return cost.nanoseconds >= 0 && cost.peakBytes >= 0; }

// Start-up figures of freshly started processes, best of `runs`: growth from 200 to 800
// products beside TinyXML's own, peak memory against TinyXML's parse of the same text, and peak
// and kept memory against the XML size as plain figures.
void AddFreshProcessLines(int runs) {
  std::map<int, StartUpCost> init;
  std::map<int, StartUpCost> parse;
  bool measured = true;
  for (int size : kSizes) {
    init[size] = BestStartUp(size, true, false, runs);
    parse[size] = BestStartUp(size, false, false, runs);
    measured = measured && Measured(init[size]) && Measured(parse[size]);
  }
  if (!measured) {
    AddNotRunLine("Pelux_Init and TinyXML parse, fresh process");
    return;
  }
  char detail[160];
  std::snprintf(detail, sizeof detail, "Pelux_Init %.1f -> %.1f ms; TinyXML parse %.1f -> %.1f ms",
                init[200].nanoseconds / 1e6, init[800].nanoseconds / 1e6,
                parse[200].nanoseconds / 1e6, parse[800].nanoseconds / 1e6);
  AddLine("Pelux_Init 800x50 / 200x50, fresh process",
          static_cast<double>(init[800].nanoseconds) / init[200].nanoseconds, 4.4, detail);
  AddLine("TinyXML parse 800x50 / 200x50, fresh process",
          static_cast<double>(parse[800].nanoseconds) / parse[200].nanoseconds, 0, "reference");
  for (int size : kSizes)
    AddLine("Pelux_Init " + std::to_string(size) + "x50 / TinyXML parse, fresh process",
            static_cast<double>(init[size].nanoseconds) / parse[size].nanoseconds,
            size == 200 ? 1.0 : 0, "processor time");
  // Start-up is held within 1.1 times the memory TinyXML's own parse of the same text takes.
  for (int size : kSizes) {
    std::snprintf(detail, sizeof detail, "peak added %.2f MB; TinyXML parse alone %.2f MB",
                  init[size].peakBytes / 1e6, parse[size].peakBytes / 1e6);
    AddLine("Pelux_Init peak memory " + std::to_string(size) + "x50 / TinyXML parse, fresh process",
            static_cast<double>(init[size].peakBytes) / parse[size].peakBytes, 1.1, detail);
  }
  for (int size : kSizes) {
    const double xml = static_cast<double>(TablesText(size).size());
    std::snprintf(detail, sizeof detail, "XML %.2f MB, peak added %.2f MB", xml / 1e6,
                  init[size].peakBytes / 1e6);
    AddLine("Pelux_Init peak memory " + std::to_string(size) + "x50 / XML size, fresh process",
            init[size].peakBytes / xml, 0, detail);
  }
  for (int size : kSizes) {
    const StartUpCost mapped = BestStartUp(size, true, true, 1);
    const std::string label = "Pelux_Init peak memory " + std::to_string(size) + "x50 / XML size, code excluded";
    if (!Measured(mapped)) {
      AddNotRunLine(label);
      continue;
    }
    const double xml = static_cast<double>(TablesText(size).size());
    std::snprintf(detail, sizeof detail, "peak added %.2f MB", mapped.peakBytes / 1e6);
    AddLine(label, mapped.peakBytes / xml, 0, detail);
  }
  for (int size : kSizes) {
    const double xml = static_cast<double>(TablesText(size).size());
    std::snprintf(detail, sizeof detail, "heap kept %.2f MB", init[size].keptBytes / 1e6);
    AddLine("tables kept after Pelux_Init " + std::to_string(size) + "x50 / XML size",
            init[size].keptBytes / xml, 0, detail);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    StartUpCost cost;
    bool measured = false;
    if (std::strncmp(argv[1], kInitFlag, sizeof kInitFlag - 1) == 0) {
      cost = MeasureInit(argv[1] + sizeof kInitFlag - 1);
      measured = true;
    } else if (std::strncmp(argv[1], kParseFlag, sizeof kParseFlag - 1) == 0) {
      cost = MeasureParse(std::atoi(argv[1] + sizeof kParseFlag - 1));
      measured = true;
    }
    if (measured) return write(STDOUT_FILENO, &cost, sizeof cost) == sizeof cost ? 0 : 1;
  }
  std::vector<bench::Ratio> ratios;
  for (int size : kSizes) {
    const std::string n = std::to_string(size);
    ratios.push_back({"InvokeMethod " + n + "x50 / map look-up + call", "BM_InvokeMethod/" + n,
                      "BM_MapCall", size == 200 ? 50.0 : 0.0, true});
  }
  ratios.push_back({"InvokeMethod 800x50 / InvokeMethod 50x50", "BM_InvokeMethod/800",
                    "BM_InvokeMethod/50", 1.2, true});
  ratios.push_back({"map look-up + call / direct call", "BM_MapCall", "BM_DirectCall", 0, true});
  for (int size : kSizes) {
    const std::string n = std::to_string(size);
    ratios.push_back({"Pelux_Init " + n + "x50 / TinyXML parse", "BM_Init/" + n,
                      "BM_TinyXmlParse/" + n, size == 200 ? 1.0 : 1.3, true});
  }
  ratios.push_back({"Pelux_Init 800x50 / 200x50 (started again and again)", "BM_Init/800",
                    "BM_Init/200", 4.4, true});
  ratios.push_back({"TinyXML parse 800x50 / 200x50 (parsed again and again)",
                    "BM_TinyXmlParse/800", "BM_TinyXmlParse/200", 0, true});
  AddFreshProcessLines(5);
  return bench::RunAndPrintRatios(argc, argv, ratios);
}

// The framework engine on generated data tables of 50, 200 and 800 products x 50 methods:
// one synchronous Pelux_InvokeMethod to a native implementation that returns at once, against
// an unordered_map<string, function> look-up plus call and a direct call; Pelux_Init against a
// TinyXML parse of the same text from memory; and the peak memory of Pelux_Init against the
// XML size. The tables are packed into tables.dat by the build's archive tool (tools/mkarchive
// beside bench/).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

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

std::vector<std::string> g_scratch;  // the generated folders, removed at exit

void RemoveScratch() {
  for (const std::string& dir : g_scratch) {
    for (const char* name : {"/tables_mac.xml", "/VERSION", "/tables.dat"})
      unlink((dir + name).c_str());
    rmdir(dir.c_str());
  }
}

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
  std::string& folder = folders[products];
  char pattern[] = "/tmp/velmora-bench-engine.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return folder;
  const std::string dir = pattern;
  if (g_scratch.empty()) std::atexit(RemoveScratch);
  g_scratch.push_back(dir);
  std::ofstream(dir + "/tables_mac.xml") << TablesText(products);
  std::ofstream(dir + "/VERSION") << "bench\n";
  if (!RunTool({ArchiveTool(), dir + "/tables.dat", "tables_mac.xml", dir + "/tables_mac.xml",
                "VERSION", dir + "/VERSION"})) {
    std::fprintf(stderr, "bench_engine: cannot make tables.dat with %s\n", ArchiveTool().c_str());
    return folder;
  }
  folder = dir + "/";
  return folder;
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

// The first argument that makes this program measure one Pelux_Init and print the bytes added.
const char kInitPeakFlag[] = "--init-peak-of=";

// Configures the tables of `folder`, resets the peak, runs Pelux_Init and gives the peak
// resident memory it added (bytes), or -1.
long MeasureInitPeak(const std::string& folder) {
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(folder.begin(), folder.end()));
  if (Pelux_Config(&settings) != 0) return -1;
  const long before = StatusBytes("VmRSS");
  const int reset = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (reset < 0) return -1;
  const bool cleared = write(reset, "5", 1) == 1;
  close(reset);
  if (!cleared || Pelux_Init() != 0) return -1;
  return StatusBytes("VmHWM") - before;
}

// Peak resident memory added by Pelux_Init, in bytes, or -1.
// - Not `codeMapped`: the first Pelux_Init of a freshly started process (this program run
//   again with kInitPeakFlag), as in a host that starts the framework once; the library code
//   the call runs for the first time counts. A forked child would overstate it: a fork does not
//   carry the page tables of file mappings over, so the child maps in again every page of the C
//   and C++ libraries it runs through, however long the parent has had them.
// - `codeMapped`: in a forked child that first maps in every page of the files already mapped,
//   so only the memory the call allocates counts.
long InitPeakBytes(int products, bool codeMapped) {
  const std::string& folder = TablesFolder(products);
  if (folder.empty()) return -1;
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string flag = kInitPeakFlag + folder;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    if (!codeMapped) {
      if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(1);
      execl("/proc/self/exe", "bench_engine", flag.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    MapInLoadedFiles();
    const long added = MeasureInitPeak(folder);
    if (write(fds[1], &added, sizeof added) != sizeof added) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long added = -1;
  if (read(fds[0], &added, sizeof added) != sizeof added) added = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return added;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], kInitPeakFlag, sizeof kInitPeakFlag - 1) == 0) {
    const long added = MeasureInitPeak(argv[1] + sizeof kInitPeakFlag - 1);
    return write(STDOUT_FILENO, &added, sizeof added) == sizeof added ? 0 : 1;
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
                      "BM_TinyXmlParse/" + n, 1.3, true});
  }
  for (bool codeMapped : {false, true})
    for (int size : kSizes) {
      const long peak = InitPeakBytes(size, codeMapped);
      const double xml = static_cast<double>(TablesText(size).size());
      char line[200];
      std::snprintf(line, sizeof line,
                    "%-58s %8.3f  (target <= 12.00: %s; XML %.2f MB, peak added %.2f MB)",
                    ("Pelux_Init peak memory " + std::to_string(size) + "x50 / XML size" +
                     (codeMapped ? ", code excluded" : ", fresh process"))
                        .c_str(),
                    peak / xml, peak >= 0 && peak / xml <= 12.0 ? "met" : "NOT met", xml / 1e6,
                    peak / 1e6);
      bench::ExtraLines().push_back(line);
    }
  return bench::RunAndPrintRatios(argc, argv, ratios);
}

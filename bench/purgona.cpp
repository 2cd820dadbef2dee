// The uninstaller's detection: `purgona -i` over fixture products laid out as application
// bundles in the sandbox, against reading those bundles' Info.plist files and version texts
// directly; at 10 and 50 products, best of 5, processor time (the program's own, as a child).
// Then how the listing grows with the products: 50, 100 and 200, and beside it, in the same
// run, the programs of the build folders BENCH_REFERENCE_BUILDS names (colon-separated; each
// holding purgona and the library), so that an earlier commit's build is timed on the same
// machine at the same load. Then the same listing with a user's bundles of a 4 MB
// near-property-list planted: hard links of one file, distinct files, files of root's and of
// many owners on a volume the user attached, root's own files linked into the user's bundles,
// against the listing with none; and with bundles in a user's $HOME/Applications (4 of a 4 MB
// file whose change time its owner keeps moving, 2,000, 20,000 and 100,000 small ones), against
// the listing with none. Then the peak memory of a run held open while root's 4 MB Info.plist
// is replaced again and again. Last the worst plant of each kind a user can make (16 volumes of
// big lists, a user's folder of 100,000 empty folders in /Applications, a million empty folders,
// lists dense with values, 2,000 small bundles) beside the run with nothing planted, with the
// reference builds' runs taking turns.
// Runs as root (the sandbox needs its namespaces). With BENCH_SHOW_OUTPUT set, the program runs
// with its full log on the console and the last listing is shown; BENCH_PARTS picks the parts
// (direct, scale, planted, claimed, users, memory, plants) and BENCH_BUILD another build folder to
// measure (the memory part measures this build's library in the bench itself).
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <plist/plist.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "ChildRun.h"
#include "DataFolder.h"
#include "LaunchServicesIndex.h"
#include "PlistFilesRun.h"
#include "SandboxCore.h"

namespace {

// The products the uninstall table supports (the listing shows no other), each with a version
// inside its first row's window: the row's bottom version followed by ".5".
struct TableProduct {
  int id;
  std::string version;
};

std::vector<TableProduct> SupportedProducts() {
  struct Row {
    int id;
    const wchar_t* bottom;
  };
#define UNINSTALL_ROW(fill, id, bottom, top, application, function) {id, bottom},
  static const Row kRows[] = {
#include "UninstallTableData.inc"
  };
#undef UNINSTALL_ROW
  std::vector<TableProduct> products;
  for (const Row& row : kRows) {
    bool known = false;
    for (const TableProduct& product : products) known = known || product.id == row.id;
    if (known) continue;
    std::string bottom;
    for (const wchar_t* c = row.bottom; *c != L'\0'; ++c) bottom += static_cast<char>(*c);
    products.push_back({row.id, bottom + ".5"});
  }
  return products;
}

const int kSizes[] = {10, 50};
const int kScaleSizes[] = {50, 100, 200};
const int kRuns = 5;
const char kProgramFolder[] = "/opt/purgona-bench";
// The programs of the reference builds, each in a folder of its own: "/opt/purgona-reference-N".
const char kReferenceFolder[] = "/opt/purgona-reference-";

// A product of the listing: past the products the uninstall table supports, ids of its own that
// the table does not know (detected all the same, not listed).
TableProduct ProductAt(const std::vector<TableProduct>& supported, int p) {
  if (p <= static_cast<int>(supported.size())) return supported[static_cast<size_t>(p - 1)];
  return {900000 + p, "1.5"};
}

std::string BundlePath(int product) {
  return "/Applications/Bench Product " + std::to_string(product) + ".app";
}

void MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

bool CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  out.close();
  return in && out && chmod(to.c_str(), mode) == 0;
}

// Writes `text` as the file `path`; false when it could not be written whole: a plant cut short
// would be measured as if it stood whole.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// Tables in the shape the uninstaller's detection reads: each product found through its bundle
// identifier by the common version reader, as an antivirus product.
std::string Tables(int products) {
  const std::vector<TableProduct> supported = SupportedProducts();
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n  <Tables>\n    <Vendors>\n"
         "      <Vendor VendorId=\"1\" VendorName=\"Bench Vendor\"/>\n    </Vendors>\n"
         "    <Products>\n";
  for (int p = 1; p <= products; ++p)
    xml << "      <Product ProdId=\"" << ProductAt(supported, p).id << "\" ProdName=\"Bench Product " << p
        << "\" VendorId=\"1\"/>\n";
  xml << "    </Products>\n    <SecurityInterfaces>\n"
         "      <SecurityInterface SecIntId=\"-1\" SecIntName=\"Framework\"/>\n"
         "      <SecurityInterface SecIntId=\"0\" SecIntName=\"Software Product\"/>\n"
         "      <SecurityInterface SecIntId=\"9\" SecIntName=\"Antivirus\"/>\n"
         "    </SecurityInterfaces>\n    <Methods>\n"
         "      <Method SecIntId=\"-1\" MethodId=\"103\" MethodName=\"GetNamesForProductId\" SignatureIn=\"{}\" SignatureOut=\"[s]\" Return=\"0\"/>\n"
         "      <Method SecIntId=\"-1\" MethodId=\"110\" MethodName=\"GetVendorNamesForProductId\" SignatureIn=\"{}\" SignatureOut=\"[s]\" Return=\"0\"/>\n"
         "      <Method SecIntId=\"-1\" MethodId=\"115\" MethodName=\"FindInstalledProductsImplementingInterface\" SignatureIn=\"{}\" SignatureOut=\"[{}]\" Return=\"0\"/>\n"
         "      <Method SecIntId=\"0\" MethodId=\"3\" MethodName=\"GetProductVersion\" SignatureIn=\"\" SignatureOut=\"[s]\" Return=\"0\"/>\n"
         "      <Method SecIntId=\"9\" MethodId=\"5\" MethodName=\"IsRTPEnabled\" SignatureIn=\"\" SignatureOut=\"i\" Return=\"0\"/>\n"
         "    </Methods>\n    <ImplementationsForMethods>\n"
         "      <ImplForMethod ProdId=\"0\" SecIntId=\"-1\" MethodId=\"103\" BottomVer=\"0\" TopVer=\"0\" ImplId=\"1\" InputIds=\"\"/>\n"
         "      <ImplForMethod ProdId=\"0\" SecIntId=\"-1\" MethodId=\"110\" BottomVer=\"0\" TopVer=\"0\" ImplId=\"2\" InputIds=\"\"/>\n"
         "      <ImplForMethod ProdId=\"0\" SecIntId=\"-1\" MethodId=\"115\" BottomVer=\"0\" TopVer=\"0\" ImplId=\"3\" InputIds=\"\"/>\n";
  for (int p = 1; p <= products; ++p)
    xml << "      <ImplForMethod ProdId=\"" << ProductAt(supported, p).id << "\" SecIntId=\"0\" MethodId=\"3\" BottomVer=\"0\" TopVer=\"0\" ImplId=\"10\" InputIds=\""
        << p << ",1000\"/>\n"
        << "      <ImplForMethod ProdId=\"" << ProductAt(supported, p).id << "\" SecIntId=\"9\" MethodId=\"5\" BottomVer=\"0\" TopVer=\"0\" ImplId=\"99\" InputIds=\"\"/>\n";
  xml << "    </ImplementationsForMethods>\n    <Implementations>\n"
         "      <Implementation ImplId=\"1\" ImplName=\"Pelux_GetNamesForProductId\" ModuleId=\"1\"/>\n"
         "      <Implementation ImplId=\"2\" ImplName=\"Pelux_GetVendorNamesForProductId\" ModuleId=\"1\"/>\n"
         "      <Implementation ImplId=\"3\" ImplName=\"Pelux_FindInstalledProductsImplementingInterface\" ModuleId=\"1\"/>\n"
         "      <Implementation ImplId=\"10\" ImplName=\"AntivirusImpl_Common_GetProductVersion\" ModuleId=\"2\"/>\n"
         "    </Implementations>\n    <Modules>\n"
         "      <Module ModuleId=\"1\" ModuleName=\"PeluxCore\"/>\n"
         "      <Module ModuleId=\"2\" ModuleName=\"ImplAntivirus\"/>\n"
         "    </Modules>\n    <Inputs>\n";
  for (int p = 1; p <= products; ++p)
    xml << "      <Input InputId=\"" << p << "\" InputName=\"PRODUCT_BUNDLE_ID\" InputValue=\"com.example.bench"
        << p << "\"/>\n";
  xml << "      <Input InputId=\"1000\" InputName=\"PRODUCT_BUNDLE_VERSION_KEY\" InputValue=\"CFBundleShortVersionString\"/>\n"
         "    </Inputs>\n    <Errors/>\n  </Tables>\n</Data>\n";
  return xml.str();
}

// Puts the program and library of the build folder `build` into `folder`, with `tables`.
bool InstallProgram(const std::string& build, const std::string& folder, const std::string& tables) {
  MakeDirs(folder);
  // The library under the name the program asks for (its SONAME).
  const std::string library = VELMORA_LIBRARY_SONAME;
  unlink((folder + "/" + library).c_str());
  return CopyFile(build + "/purgona", folder + "/purgona", 0755) &&
         symlink((build + "/" + library).c_str(), (folder + "/" + library).c_str()) == 0 &&
         CopyFile(tables + "tables.dat", folder + "/tables.dat", 0644);
}

std::vector<std::string> g_references;  // the reference build folders

// The program folders of this build and of each reference build, in that order.
std::vector<std::string> ProgramFolders() {
  std::vector<std::string> programs{kProgramFolder};
  for (size_t r = 0; r < g_references.size(); ++r) programs.push_back(kReferenceFolder + std::to_string(r));
  return programs;
}

// The build of ProgramFolders()[b], as the lines name it.
const char* BuildName(size_t b) { return b == 0 ? "this build" : g_references[b - 1].c_str(); }

// Lays out `products` bundles and the program's folder with tables for them, and each
// reference build's. False on failure.
bool LayOut(int products, const std::string& build) {
  const std::vector<TableProduct> supported = SupportedProducts();
  for (int p = 1; p <= products; ++p) {
    const std::string contents = BundlePath(p) + "/Contents";
    MakeDirs(contents);
    if (!WriteText(contents + "/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.bench" + std::to_string(p) +
                       "</string>\n"
                       "\t<key>CFBundleShortVersionString</key>\n\t<string>" + ProductAt(supported, p).version +
                       "</string>\n\t<key>CFBundleName</key>\n\t<string>Bench Product " + std::to_string(p) +
                       "</string>\n</dict>\n</plist>\n"))
      return false;
  }
  const std::string tables =
      bench::MakeDataFolder({{"tables.dat", {{"tables_mac.xml", Tables(products)}, {"VERSION", "bench\n"}}}});
  if (tables.empty() || !InstallProgram(build, kProgramFolder, tables)) return false;
  for (size_t r = 0; r < g_references.size(); ++r)
    if (!InstallProgram(g_references[r], kReferenceFolder + std::to_string(r), tables)) return false;
  // Bundles are laid out once and then left alone, as installed ones are: the application
  // lookup remembers only what was last changed more than two seconds ago.
  sleep(3);
  return true;
}

long ChildrenNanoseconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000L +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000L;
}

long OwnNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

// One run of purgona in `programFolder` with `option` (output kept in `output`): its processor
// time, or -1.
long RunPurgonaIn(const std::string& programFolder, const char* option, std::string& output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const long before = ChildrenNanoseconds();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(programFolder.c_str()) != 0) _exit(126);
    const std::string program = programFolder + "/purgona";
    if (getenv("BENCH_SHOW_OUTPUT") && strcmp(option, "-i") == 0)
      execl(program.c_str(), program.c_str(), "-i", "-v", "-l", "1", "-w", "1", static_cast<char*>(nullptr));
    execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  output.clear();
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return ChildrenNanoseconds() - before;
}

long RunPurgona(const char* option, std::string& output) { return RunPurgonaIn(kProgramFolder, option, output); }

long RunDetection(std::string& output) { return RunPurgona("-i", output); }

// The best of the runs of purgona with `option`, or -1.
long BestRun(const char* option) {
  long best = -1;
  std::string output;
  for (int run = 0; run < kRuns; ++run) {
    const long t = RunPurgona(option, output);
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// Reading the bundles directly: each Info.plist read and parsed, its version text taken.
long ReadBundles(int products, int& versions) {
  const long start = OwnNanoseconds();
  versions = 0;
  for (int p = 1; p <= products; ++p) {
    std::ifstream in(BundlePath(p) + "/Contents/Info.plist", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    plist_t root = nullptr;
    plist_from_xml(xml.c_str(), static_cast<uint32_t>(xml.size()), &root);
    if (root == nullptr) continue;
    plist_t version = plist_dict_get_item(root, "CFBundleShortVersionString");
    char* value = nullptr;
    if (version != nullptr) plist_get_string_val(version, &value);
    if (value != nullptr && *value != '\0') ++versions;
    free(value);
    plist_free(root);
  }
  return OwnNanoseconds() - start;
}

int Measure(const std::string& build) {
  std::printf("purgona -i / reading the bundles directly (processor time, best of %d):\n", kRuns);
  double perProduct[2] = {0, 0};
  std::string lastOutput;
  int index = 0;
  for (int products : kSizes) {
    if (!LayOut(products, build)) {
      std::printf("  cannot lay out %d products\n", products);
      return 1;
    }
    long detection = -1;
    long direct = -1;
    int found = 0;
    std::string output;
    for (int run = 0; run < kRuns; ++run) {
      const long d = RunDetection(output);
      if (d < 0) {
        std::printf("  purgona -i failed:\n%s\n", output.c_str());
        return 1;
      }
      if (detection < 0 || d < detection) detection = d;
      const long r = ReadBundles(products, found);
      if (direct < 0 || r < direct) direct = r;
    }
    int listed = 0;
    for (size_t at = output.find("Detected Version: "); at != std::string::npos;
         at = output.find("Detected Version: ", at + 1))
      ++listed;
    perProduct[index++] = static_cast<double>(detection) / products;
    lastOutput = output;
    const double ratio = static_cast<double>(detection) / direct;
    std::printf("  %2d products: %8.3f  (target <= 2.00: %s; purgona -i %.2f ms listing %d, "
                "direct %.3f ms reading %d)\n",
                products, ratio, ratio <= 2.0 ? "met" : "NOT met", detection / 1e6, listed,
                direct / 1e6, found);
    // The floor no detection goes below: the program's start-up alone, and the same listing
    // with the bundles moved away (start-up, Pelux_Init, every product asked and none found).
    const long startUp = BestRun("-V");
    const bool away = rename("/Applications", "/Applications.away") == 0;
    const long empty = away ? BestRun("-i") : -1;
    if (away) rename("/Applications.away", "/Applications");
    std::printf("      floor: purgona -V %.2f ms, purgona -i with no bundle %.2f ms; "
                "(purgona -i - floor) / direct %.3f\n",
                startUp / 1e6, empty / 1e6, static_cast<double>(detection - empty) / direct);
  }
  if (getenv("BENCH_SHOW_OUTPUT")) std::printf("%s\n", lastOutput.c_str());
  const double growth = perProduct[1] / perProduct[0];
  std::printf("  purgona -i per product, 50 / 10: %8.3f  (target flat, <= 1.10: %s)\n", growth,
              growth <= 1.1 ? "met" : "NOT met");
  return 0;
}

// How `purgona -i` grows with the products (50, 100, 200; processor time, best of kRuns), this
// build's and each reference build's side by side in one run, the runs of the builds taking
// turns. The goals: 200 products at most 4.4x 50 (linear, and a little), and 50 products at most
// 1.1x the first reference's time.
int MeasureScale(const std::string& build) {
  std::printf("purgona -i by the number of products (processor time, best of %d, builds taking turns):\n", kRuns);
  const std::vector<std::string> programs = ProgramFolders();
  std::vector<std::vector<long>> best(programs.size());
  for (int products : kScaleSizes) {
    if (system("rm -rf '/Applications'") != 0 || !LayOut(products, build)) {
      std::printf("  cannot lay out %d products\n", products);
      return 1;
    }
    std::vector<long> times(programs.size(), -1);
    std::string output;
    for (int run = 0; run < kRuns; ++run) {
      for (size_t b = 0; b < programs.size(); ++b) {
        const long t = RunPurgonaIn(programs[b], "-i", output);
        if (t < 0) {
          std::printf("  purgona -i of %s failed:\n%s\n", BuildName(b),
                      output.c_str());
          return 1;
        }
        if (times[b] < 0 || t < times[b]) times[b] = t;
      }
    }
    std::printf("  %3d products: this build %.3f s", products, times[0] / 1e9);
    for (size_t b = 1; b < programs.size(); ++b)
      std::printf(", %s %.3f s (%.2fx)", g_references[b - 1].c_str(), times[b] / 1e9,
                  static_cast<double>(times[0]) / times[b]);
    std::printf("\n");
    for (size_t b = 0; b < programs.size(); ++b) best[b].push_back(times[b]);
  }
  for (size_t b = 0; b < programs.size(); ++b) {
    const double growth = static_cast<double>(best[b].back()) / best[b].front();
    std::printf("  %s: 200 / 50 products %.2f", BuildName(b), growth);
    if (b == 0) std::printf("  (goal <= 4.40: %s)", growth <= 4.4 ? "met" : "NOT met");
    std::printf("\n");
  }
  if (programs.size() > 1) {
    const double against = static_cast<double>(best[0].front()) / best[1].front();
    std::printf("  50 products, this build / %s: %.2f  (goal <= 1.10: %s)\n", g_references[0].c_str(), against,
                against <= 1.1 ? "met" : "NOT met");
  }
  return system("rm -rf '/Applications'") == 0 ? 0 : 1;
}

// A file of `size` bytes that is a property list up to its last line: its closing lines are
// missing, so a reader parses all of it before it fails. `salt` makes files of distinct text.
std::string NearPropertyList(size_t size, int salt) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (int i = 0; text.size() + 64 < size; ++i)
    text += "\t<key>Key" + std::to_string(i) + "</key>\n\t<string>value " + std::to_string(salt) + "</string>\n";
  text.resize(size, '\n');
  return text;
}

// What a user plants costs root one read of each file a run: `purgona -i` over 10 products with
// 0, 1 and 25 bundles of a user's (uid 1001, in a folder of /Applications, the user's
// $HOME/Applications and an attached volume) whose Info.plist are hard links of one 4,000,000-byte
// near-property-list, and with 25 such files of distinct text; the ratio of each to the run
// with none. The run with 25 hard links should stay within a small multiple of the one with one;
// 25 distinct files are read once each.
int MeasurePlanted(const std::string& build) {
  const int kPlantedRuns = 3;
  if (!LayOut(10, build)) return 1;
  const char* home = "/Users/someone";
  const std::vector<std::string> folders = {"/Applications/Shared", std::string(home) + "/Applications",
                                            "/Volumes/Disk/Applications"};
  setenv("HOME", home, 1);
  struct Case {
    const char* what;
    int bundles;
    bool distinct;
  } cases[] = {{"none", 0, false}, {"1 bundle", 1, false}, {"25 hard links", 25, false}, {"25 distinct", 25, true}};
  std::printf("purgona -i with a user's bundles of a 4 MB near-property-list, to the run with none "
              "(processor time, best of %d):\n", kPlantedRuns);
  double none = 0;
  for (const Case& c : cases) {
    if (system("rm -rf /Applications/Shared /Users/someone /Volumes/Disk") != 0) return 1;
    for (const std::string& folder : folders) MakeDirs(folder);
    const std::string plant = std::string(home) + "/plant.plist";
    if (!WriteText(plant, NearPropertyList(4000000, 0))) return 1;
    for (int b = 0; b < c.bundles; ++b) {
      const std::string contents = folders[b % folders.size()] + "/Tool" + std::to_string(b) + ".app/Contents";
      MakeDirs(contents);
      const std::string plist = contents + "/Info.plist";
      if (c.distinct ? !WriteText(plist, NearPropertyList(4000000, b + 1)) : link(plant.c_str(), plist.c_str()) != 0)
        return 1;
    }
    if (system("chown -R 1001:1001 /Applications/Shared /Users/someone /Volumes/Disk") != 0) return 1;
    std::string output;
    long best = -1;
    for (int run = 0; run < kPlantedRuns; ++run) {
      const long t = RunDetection(output);
      if (t < 0) {
        std::printf("  purgona -i failed:\n%s\n", output.c_str());
        return 1;
      }
      if (best < 0 || t < best) best = t;
    }
    if (c.bundles == 0) none = static_cast<double>(best);
    std::printf("  %-14s %8.2f  (%.2f s)\n", c.what, best / none, best / 1e9);
  }
  unsetenv("HOME");
  return system("rm -rf /Applications/Shared /Users/someone /Volumes/Disk") == 0 ? 0 : 1;
}

// What files that claim an owner root trusts, or many owners, cost `purgona -i` (10 products),
// to the run with none: 4 MB near-property-lists of distinct text as the Info.plist of a user's
// bundles, 50 owned by root and 25 by 25 uids on a volume the user attached (a tmpfs mounted
// nosuid at /Volumes/Disk, every folder on it root's, as a disk image may say), and 50 of
// root's own files given a second name in the user's $HOME/Applications; beside 50 of the
// user's own in that folder, which cost the user's budget. The goal: each case whose owner is a
// claim at most 1.5x the user's own files, whatever the owners claim.
int MeasureClaimedOwners(const std::string& build) {
  const int kClaimRuns = 3;
  if (!LayOut(10, build)) return 1;
  const std::string home = "/Users/someone";
  setenv("HOME", home.c_str(), 1);
  enum Kind { kNone, kUsersOwn, kRootsOnVolume, kManyOnVolume, kRootsLinked };
  const struct {
    const char* what;
    Kind kind;
    int files;
  } cases[] = {{"none", kNone, 0},
               {"50 of the user's own in its folder", kUsersOwn, 50},
               {"50 of uid 0 on the user's volume", kRootsOnVolume, 50},
               {"25 of 25 uids on the user's volume", kManyOnVolume, 25},
               {"50 of root's linked into the user's bundles", kRootsLinked, 50}};
  std::printf("purgona -i with 4 MB Info.plist files whose owner is a claim, to the run with none "
              "(processor time, best of %d; goal: at most 1.5x the user's own):\n", kClaimRuns);
  double none = 0;
  double usersOwn = 0;
  for (const auto& c : cases) {
    umount("/Volumes/Disk");
    if (system("rm -rf /Users/someone /Volumes/Disk /Library/Plant") != 0) return 1;
    MakeDirs(home + "/Applications");
    MakeDirs("/Volumes/Disk");
    if (c.kind == kRootsOnVolume || c.kind == kManyOnVolume) {
      if (mount("tmpfs", "/Volumes/Disk", "tmpfs", MS_NOSUID | MS_NODEV, "size=512m") != 0) return 1;
      MakeDirs("/Volumes/Disk/Applications");
    }
    if (c.kind == kRootsLinked) MakeDirs("/Library/Plant");
    for (int b = 0; b < c.files; ++b) {
      const std::string folder =
          c.kind == kRootsLinked || c.kind == kUsersOwn ? home + "/Applications" : "/Volumes/Disk/Applications";
      const std::string contents = folder + "/Tool" + std::to_string(b) + ".app/Contents";
      MakeDirs(contents);
      const std::string plist = contents + "/Info.plist";
      const std::string file = c.kind == kRootsLinked ? "/Library/Plant/" + std::to_string(b) + ".plist" : plist;
      if (!WriteText(file, NearPropertyList(4000000, b + 1))) return 1;
      if (c.kind == kRootsLinked && link(file.c_str(), plist.c_str()) != 0) return 1;
      if (c.kind == kManyOnVolume && chown(plist.c_str(), 2000 + b, 2000 + b) != 0) return 1;
    }
    if (system("chown -R 1001:1001 /Users/someone") != 0) return 1;
    // Root's files keep their owner whatever the chown of the user's names did.
    if (c.kind == kRootsLinked && system("chown -R 0:0 /Library/Plant") != 0) return 1;
    std::string output;
    long best = -1;
    for (int run = 0; run < kClaimRuns; ++run) {
      const long t = RunDetection(output);
      if (t < 0) {
        std::printf("  purgona -i failed:\n%s\n", output.c_str());
        return 1;
      }
      if (best < 0 || t < best) best = t;
    }
    if (c.kind == kNone) none = static_cast<double>(best);
    if (c.kind == kUsersOwn) usersOwn = static_cast<double>(best);
    std::printf("  %-46s %8.2f  (%.2f s", c.what, best / none, best / 1e9);
    if (c.kind != kNone && c.kind != kUsersOwn)
      std::printf("; %.2fx the user's own, %s", best / usersOwn, best <= 1.5 * usersOwn ? "met" : "NOT met");
    std::printf(")\n");
  }
  unsetenv("HOME");
  umount("/Volumes/Disk");
  return system("rm -rf /Users/someone /Volumes/Disk /Library/Plant") == 0 ? 0 : 1;
}

// Writes `count` bundles named Tool<n>.app in `folder`, each with `info` as its Info.plist;
// false when one could not be written.
bool PlantBundles(const std::string& folder, int count, const std::function<std::string(int)>& info) {
  for (int b = 0; b < count; ++b) {
    const std::string contents = folder + "/Tool" + std::to_string(b) + ".app/Contents";
    MakeDirs(contents);
    if (!WriteText(contents + "/Info.plist", info(b))) return false;
  }
  return true;
}

std::string SmallInfo(int b) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.tool" + std::to_string(b) + "</string>\n"
         "\t<key>CFBundleShortVersionString</key>\n\t<string>1.0</string>\n</dict>\n</plist>\n";
}

// A process of uid 1001 that changes the change time of `file` without end (its mode between
// 0644 and 0640), writing nothing; its id once it has changed it once, or -1.
pid_t StartChangingTimes(const std::string& file) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgid(1001) != 0 || setuid(1001) != 0) _exit(1);
    const int descriptor = open(file.c_str(), O_RDONLY);
    if (descriptor < 0) _exit(1);
    for (mode_t mode = 0644;; mode ^= 0004) {
      if (fchmod(descriptor, mode) != 0) _exit(1);
      if (ready[1] >= 0) {
        const ssize_t told = write(ready[1], "x", 1);
        close(ready[1]);
        ready[1] = told == 1 ? -1 : -2;
        if (told != 1) _exit(1);
      }
    }
  }
  close(ready[1]);
  char byte = 0;
  const ssize_t got = pid < 0 ? -1 : read(ready[0], &byte, 1);
  close(ready[0]);
  if (got == 1) return pid;
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return -1;
}

// What a user's bundles in the user's $HOME/Applications cost `purgona -i` (10 products), to the
// run with none: 4 bundles whose Info.plist are hard links of one 4,000,000-byte
// near-property-list while a process of the user's changes its change time without end, and
// 2,000, 20,000 and 100,000 small bundles. The goal: each within 10x the run with none.
int MeasureUserBundles(const std::string& build) {
  const int kUserRuns = 3;
  if (!LayOut(10, build)) return 1;
  const char* home = "/Users/someone";
  const std::string folder = std::string(home) + "/Applications";
  setenv("HOME", home, 1);
  std::printf("purgona -i with bundles of uid 1001 in its $HOME/Applications, to the run with none "
              "(processor time, best of %d; goal <= 10):\n", kUserRuns);
  enum Kind { kNone, kChangingTimes, kSmall };
  const struct {
    const char* what;
    Kind kind;
    int bundles;
  } cases[] = {{"none", kNone, 0},
               {"4 hard links of 4 MB, change time moving", kChangingTimes, 4},
               {"2,000 small bundles", kSmall, 2000},
               {"20,000 small bundles", kSmall, 20000},
               {"100,000 small bundles", kSmall, 100000}};
  double none = 0;
  for (const auto& c : cases) {
    if (system("rm -rf /Users/someone") != 0) return 1;
    MakeDirs(folder);
    const std::string plant = std::string(home) + "/plant.plist";
    if (c.kind == kChangingTimes) {
      if (!WriteText(plant, NearPropertyList(4000000, 0))) return 1;
      for (int b = 0; b < 4; ++b) {
        const std::string contents = folder + "/Tool" + std::to_string(b) + ".app/Contents";
        MakeDirs(contents);
        if (link(plant.c_str(), (contents + "/Info.plist").c_str()) != 0) return 1;
      }
    } else if (c.kind == kSmall && !PlantBundles(folder, c.bundles, SmallInfo)) {
      return 1;
    }
    if (system("chown -R 1001:1001 /Users/someone") != 0) return 1;
    const pid_t changer = c.kind == kChangingTimes ? StartChangingTimes(plant) : 0;
    if (changer < 0) return 1;
    std::string output;
    long best = -1;
    for (int run = 0; run < kUserRuns; ++run) {
      const long t = RunDetection(output);
      if (t < 0) {
        best = -1;
        break;
      }
      if (best < 0 || t < best) best = t;
    }
    if (changer > 0) {
      kill(changer, SIGKILL);
      waitpid(changer, nullptr, 0);
    }
    if (best < 0) {
      std::printf("  purgona -i failed:\n%s\n", output.c_str());
      return 1;
    }
    if (c.kind == kNone) none = static_cast<double>(best);
    const double ratio = best / none;
    std::printf("  %-42s %8.2f  (%.2f s; %s)\n", c.what, ratio, best / 1e9, ratio <= 10 ? "met" : "NOT met");
  }
  unsetenv("HOME");
  return system("rm -rf /Users/someone") == 0 ? 0 : 1;
}

// The worst of each kind of plant a standard user (uid 1001) can make against root's
// `purgona -i` over 10 products, beside the run with nothing planted, this build's and each
// reference build's taking turns: processor time and peak memory, each build's ratio to its own
// still run and what it costs above it. The goal: each plant at most 1 s and 64 MiB above the
// still run (beyond reading once the text the user's disk holds).
int MeasurePlants(const std::string& build) {
  const int kPlantRuns = 3;
  if (!LayOut(10, build)) return 1;
  const std::string home = "/Users/someone";
  setenv("HOME", home.c_str(), 1);
  const std::vector<std::string> programs = ProgramFolders();
  enum Kind { kStill, kVolumes, kSearch, kEmptyFolders, kDense, kSmall };
  const struct {
    const char* what;
    Kind kind;
  } cases[] = {{"nothing planted", kStill},
               {"16 volumes of four 4 MB lists", kVolumes},
               {"100,000 empty folders in a user's folder of /Applications", kSearch},
               {"a million empty folders in ~/Applications", kEmptyFolders},
               {"999 lists of 2,300 <true/> in ~/Applications", kDense},
               {"2,000 small bundles in ~/Applications", kSmall}};
  std::printf("purgona -i with the worst plant of each kind, to the run with nothing planted (processor time "
              "and peak memory, best of %d, builds taking turns; goal: at most 1 s and 64 MiB above it):\n",
              kPlantRuns);
  std::vector<bench::RunCost> still(programs.size());
  auto clear = [] {
    for (int v = 0; v < 16; ++v) umount(("/Volumes/Disk" + std::to_string(v)).c_str());
    return system("rm -rf /Users/someone /Volumes/Disk* /Applications/Someone") == 0;
  };
  for (const auto& c : cases) {
    if (!clear()) return 1;
    MakeDirs(home + "/Applications");
    switch (c.kind) {
      case kStill:
        break;
      case kVolumes:
        for (int v = 0; v < 16; ++v) {
          const std::string volume = "/Volumes/Disk" + std::to_string(v);
          MakeDirs(volume);
          if (mount("tmpfs", volume.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=20m") != 0) return 1;
          if (!PlantBundles(volume + "/Applications", 4,
                            [v](int b) { return NearPropertyList(4000000, v * 4 + b + 1); }))
            return 1;
        }
        break;
      case kSearch:
        MakeDirs("/Applications/Someone");
        for (int f = 0; f < 100000; ++f)
          if (mkdir(("/Applications/Someone/f" + std::to_string(f)).c_str(), 0755) != 0) return 1;
        if (system("chown -R 1001:1001 /Applications/Someone") != 0) return 1;
        break;
      case kEmptyFolders:
        for (int f = 0; f < 1000000; ++f)
          if (mkdir((home + "/Applications/f" + std::to_string(f)).c_str(), 0755) != 0) return 1;
        break;
      case kDense:
        if (!PlantBundles(home + "/Applications", 999, [](int) {
              std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
              for (int i = 0; i < 2300; ++i) text += "<true/>";
              return text + "</array>\n</plist>\n";
            }))
          return 1;
        break;
      case kSmall:
        if (!PlantBundles(home + "/Applications", 2000, SmallInfo)) return 1;
        break;
    }
    if (system("chown -R 1001:1001 /Users/someone") != 0) return 1;
    sleep(3);  // settled, as the still run's folders are
    std::vector<bench::RunCost> best(programs.size());
    for (int run = 0; run < kPlantRuns; ++run) {
      for (size_t b = 0; b < programs.size(); ++b) {
        bench::RunCost cost;
        if (!bench::RunChild(programs[b] + "/purgona", {"-i"}, programs[b], true, cost)) {
          std::printf("  purgona -i of %s failed with %s\n", BuildName(b), c.what);
          return 1;
        }
        if (run == 0 || cost.seconds < best[b].seconds) best[b].seconds = cost.seconds;
        if (run == 0 || cost.peakBytes < best[b].peakBytes) best[b].peakBytes = cost.peakBytes;
      }
    }
    if (c.kind == kStill) still = best;
    std::printf("  %s:\n", c.what);
    for (size_t b = 0; b < programs.size(); ++b) {
      const double above = best[b].seconds - still[b].seconds;
      const double aboveMiB = (best[b].peakBytes - still[b].peakBytes) / (1024.0 * 1024.0);
      std::printf("    %-34s %7.2fx  %.3f s, %.1f MiB (above the still run %.3f s, %.1f MiB", BuildName(b),
                  best[b].seconds / still[b].seconds, best[b].seconds, best[b].peakBytes / (1024.0 * 1024.0), above,
                  aboveMiB);
      if (b == 0) std::printf("; %s", above <= 1.0 && aboveMiB <= 64 ? "met" : "NOT met");
      std::printf(")\n");
    }
  }
  unsetenv("HOME");
  return clear() ? 0 : 1;
}

// The peak memory of a run held open (as a host holds the framework) while root's 4 MB
// Info.plist is replaced by rename `replacements` times, looked up after each: measured in a
// child of its own, in KiB, or -1.
long PeakOfReplacedRun(int replacements) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    const std::string plist = "/Applications/Big.app/Contents/Info.plist";
    MakeDirs("/Applications/Big.app/Contents");
    CPlistFilesRun::BeginRun();
    CApplicationIndex::BeginRun();
    bool found = true;
    for (int i = 0; i < replacements && found; ++i) {
      // Long values: a property list of about 4 MB within the reader's bounds on its entries.
      std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.big</string>\n";
      const std::string value(4000, static_cast<char>('a' + i % 26));
      for (int k = 0; text.size() + value.size() + 128 < 4000000; ++k)
        text += "\t<key>Key" + std::to_string(k) + "</key>\n\t<string>" + value + "</string>\n";
      found = WriteText(plist + ".new", text + "</dict>\n</plist>\n") &&
              rename((plist + ".new").c_str(), plist.c_str()) == 0;
      std::wstring path;
      found = found && CAppleUtils::LS_GetAppPathByAppId(L"com.example.big", path) == 0;
    }
    CApplicationIndex::EndRun();
    CPlistFilesRun::EndRun();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peak = found ? usage.ru_maxrss : -1;
    const bool sent = write(channel[1], &peak, sizeof peak) == static_cast<ssize_t>(sizeof peak);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  long peak = -1;
  if (pid < 0 || read(channel[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
  close(channel[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return system("rm -rf /Applications/Big.app") == 0 ? peak : -1;
}

// A run's memory against the files it holds now: root's 4 MB Info.plist replaced 60 times in
// one run, to replaced twice (a replacement holds the old file's list and the new one's at once).
// The goal: within 1.2x.
int MeasureReplacedMemory() {
  const long once = PeakOfReplacedRun(2);
  const long many = PeakOfReplacedRun(60);
  if (once < 0 || many < 0) {
    std::printf("  the replaced Info.plist was not found\n");
    return 1;
  }
  const double ratio = static_cast<double>(many) / once;
  std::printf("peak memory of a run with root's 4 MB Info.plist replaced 60 times, to twice: %.2f  "
              "(%.1f MiB, %.1f MiB; goal <= 1.20: %s)\n", ratio, many / 1024.0, once / 1024.0,
              ratio <= 1.2 ? "met" : "NOT met");
  return 0;
}

}  // namespace

int main() {
  // The build folder: this program lies in <build>/bench.
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  std::string build(self, static_cast<size_t>(length));
  build = build.substr(0, build.rfind('/'));
  build = build.substr(0, build.rfind('/'));
  // BENCH_BUILD measures another build folder's program in this build's place (an earlier
  // commit's, for the parts that take no reference).
  if (const char* other = getenv("BENCH_BUILD")) build = other;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> shown{build};
  if (const char* references = getenv("BENCH_REFERENCE_BUILDS")) {
    std::istringstream list(references);
    for (std::string folder; std::getline(list, folder, ':');)
      if (!folder.empty()) g_references.push_back(folder);
  }
  shown.insert(shown.end(), g_references.begin(), g_references.end());
  if (!sandboxcore::EnterSandbox("/tmp/velmora-bench-sandbox.", shown)) return 1;
  // BENCH_PARTS (e.g. "scale,users") names the parts to run; all of them by default.
  const char* parts = getenv("BENCH_PARTS");
  auto wanted = [parts](const char* part) { return parts == nullptr || strstr(parts, part) != nullptr; };
  int measured = wanted("direct") ? Measure(build) : 0;
  if (measured == 0 && wanted("scale")) measured = MeasureScale(build);
  if (measured == 0 && wanted("planted")) measured = MeasurePlanted(build);
  if (measured == 0 && wanted("claimed")) measured = MeasureClaimedOwners(build);
  if (measured == 0 && wanted("users")) measured = MeasureUserBundles(build);
  if (measured == 0 && wanted("memory")) measured = MeasureReplacedMemory();
  if (measured == 0 && wanted("plants")) measured = MeasurePlants(build);
  return measured;
}

// An example host of libVelmora: it points the framework at its data folder, starts it,
// registers its native functions, finds the installed product with two catalog methods, calls a
// function through the generic call with an input map and prints the output, reads the error
// trail of a call that fails, and stops the framework. A start that fails prints its trail.
//
//   host <data folder>
//
// The data folder holds tables.dat, made from tables_mac.xml and VERSION beside this file:
//   mkarchive <data folder>/tables.dat tables_mac.xml tables_mac.xml VERSION VERSION
// Exit status 0 when the product was found and the greetings came back, 1 otherwise, 2 for a
// wrong command line.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <velmora/Pelux.h>    // the C++ interface: start, stop, configure, call, error trail
#include <velmora/Runtime.h>  // the registry of native functions

namespace {

// The ids of the example's tables (tables_mac.xml).
const int kProductId = 1;          // "Example Product"
const int kGreetingInterface = 100;
const int kGreetMethod = 1;        // runs Host_Greet
const int kFarewellMethod = 2;     // names Host_Farewell, which is never registered

// The catalog (docs/catalog.md): the framework's own methods, under product 0 and interface -1.
const int kCatalogProduct = 0;
const int kCatalogInterface = -1;
const int kProductNames = 103;      // "Product ID" -> list of the product's names
const int kInstalledProducts = 115; // "Security Interface ID" -> list of installed products

// The framework's texts are wide; the command line and standard output use the locale's
// narrow encoding.
std::wstring Wide(const char* text) {
  std::wstring wide(std::strlen(text) + 1, L'\0');
  const size_t length = std::mbstowcs(&wide[0], text, wide.size());
  if (length == static_cast<size_t>(-1)) return std::wstring();
  wide.resize(length);
  return wide;
}

}  // namespace

// The greeting, a native function. Every native function has this shape (ImplementationFunction in
// Pelux.h) and C linkage. The framework hands it the caller's input map with the row's default
// inputs from the Inputs table merged in (here "Salutation"); it fills `output` and returns 0 or
// more for success, a negative result code (Pelux_Defs.h) for failure.
extern "C" int Host_Greet(int /*productId*/, int /*interfaceId*/, int /*methodId*/,
                          const Pelux::CSoftwareVersion* /*version*/, typeProperty* input,
                          typeProperty* output) {
  std::wstring name;
  std::wstring salutation;
  if (input->getMapVal(std::wstring(L"Name"), name) < 0 ||
      input->getMapVal(std::wstring(L"Salutation"), salutation) < 0)
    return PRC_ERR_BAD_INPUT_PARAMS;
  output->setVal(salutation + L", " + name + L"!");
  return PRC_OK;
}

// The product's version method (interface 0, method 3): one version text per installed copy.
// A product module reads it from the installed application; the example's product stands
// installed in version 2.1.
extern "C" int Host_GetVersion(int, int, int, const Pelux::CSoftwareVersion*, typeProperty*,
                               typeProperty* output) {
  output->addVecVal(L"2.1");
  return PRC_OK;
}

// An argument as the console may show it: a control byte is written as \xHH, so that a name
// cannot move the cursor or begin a line that looks like the host's own.
static std::string Shown(const char* argument) {
  std::string shown;
  for (const unsigned char c : std::string(argument)) {
    char hex[5];
    std::snprintf(hex, sizeof(hex), "\\x%02x", c);
    shown += c < 0x20 || c == 0x7f ? std::string(hex) : std::string(1, static_cast<char>(c));
  }
  return shown;
}

int main(int argc, char** argv) {
  // One argument, the data folder; "--" before it takes a folder whose name begins with "-",
  // which is otherwise an option, and the host knows none.
  const int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
  if (argc - first != 1 || (first == 1 && argv[1][0] == '-')) {
    if (argc - first > 1)
      std::fprintf(stderr, "host: no use for the argument '%s'\n", Shown(argv[first + 1]).c_str());
    else if (argc - first == 1)
      std::fprintf(stderr, "host: unknown option '%s'\n", Shown(argv[1]).c_str());
    std::fprintf(stderr, "usage: host [--] <data folder holding tables.dat>\n");
    return 2;
  }
  std::setlocale(LC_CTYPE, "");  // the host's choice; the library never sets the locale

  // 1. The data folder, where tables.dat (and scpt.dat) are looked for first; an absolute path
  //    (as root the library takes data files only by a path whose every folder root alone can
  //    change). Pelux_Deinit forgets it: set it again before every Pelux_Init.
  char* folder = realpath(argv[first], nullptr);
  if (folder == nullptr) {
    std::perror(argv[first]);
    return 2;
  }
  typeProperty settings;
  settings.addMapVal(L"Impl Base Folder", typeProperty(Wide(folder)));
  std::free(folder);
  Pelux_Config(&settings);

  // 2. Start the framework: it loads the tables. -1 here mostly means tables.dat was not found,
  //    not readable or refused as root; the error trail's first lines say which file, which
  //    folders were looked in and why (see docs/errors.md).
  int result = Pelux_Init();
  if (result != PRC_OK) {
    int code = 0;
    std::wstring trail;
    Pelux_GetLastErrorInfo(code, trail);
    if (trail.empty()) trail = L"(no error trail)\n";
    std::fprintf(stderr, "Pelux_Init: %d\nError trail:\n%ls", result, trail.c_str());
    return 1;
  }

  // 3. Register the native functions under the module and the names their Implementation rows
  //    give (ModuleName "HostImpl", ImplName "Host_Greet" and "Host_GetVersion").
  Pelux::rtLdrItemAddressStaticAdd(L"HostImpl", L"Host_Greet",
                                   reinterpret_cast<void*>(&Host_Greet));
  Pelux::rtLdrItemAddressStaticAdd(L"HostImpl", L"Host_GetVersion",
                                   reinterpret_cast<void*>(&Host_GetVersion));

  // 4. Which products of the greeting interface are installed, in which versions (catalog
  //    method 115 asks each product's version method), and their names (method 103). Both
  //    answer lists; an entry of 115's list is a map of "Product ID" and "Product version".
  typeProperty interfaceQuery;
  interfaceQuery.addMapVal(L"Security Interface ID", kGreetingInterface);
  typeProperty installed;
  result = Pelux_InvokeMethod(kCatalogProduct, kCatalogInterface, kInstalledProducts, L"",
                              &interfaceQuery, &installed, nullptr);
  int installedCount = 0;
  if (result == PRC_OK) installed.getVecSize(installedCount);
  for (int i = 0; i < installedCount; ++i) {
    typeProperty entry;
    int product = 0;
    std::wstring version;
    installed.getVecVal(i, entry);
    entry.getMapVal(L"Product ID", product);
    entry.getMapVal(std::wstring(L"Product version"), version);
    typeProperty productQuery;
    productQuery.addMapVal(L"Product ID", product);
    typeProperty names;
    std::wstring name;
    if (Pelux_InvokeMethod(kCatalogProduct, kCatalogInterface, kProductNames, L"", &productQuery,
                           &names, nullptr) == PRC_OK)
      names.getVecVal(0, name);
    std::printf("Installed: product %d \"%ls\", version %ls\n", product, name.c_str(),
                version.c_str());
  }
  const bool found = installedCount == 1;

  // 5. Call the greeting through the generic call, for two versions of the product: the tables pick the
  //    row whose version window holds the version, and with it the default input.
  bool greeted = true;
  for (const wchar_t* version : {L"1.5", L"2.1"}) {
    typeProperty input;
    input.addMapVal(L"Name", L"world");
    typeProperty output;
    result = Pelux_InvokeMethod(kProductId, kGreetingInterface, kGreetMethod, version, &input,
                                &output, nullptr);
    std::printf("Greet, version %ls: %d %ls\n", version, result, output.toString().c_str());
    if (result != PRC_OK) greeted = false;
  }

  // 6. A call that fails: its row names a native function nobody registered (-2). The error
  //    trail holds the first failure's code and the source positions it passed on the way out;
  //    reading it clears it. The Errors table may describe the code.
  result = Pelux_InvokeMethod(kProductId, kGreetingInterface, kFarewellMethod, L"1.0", nullptr,
                              nullptr, nullptr);
  int code = 0;
  std::wstring trail;
  Pelux_GetLastErrorInfo(code, trail);
  std::wstring description;
  if (Pelux_GetErrorDescription(result, description) != PRC_OK) description = L"(none)";
  std::printf("Farewell: %d (%ls)\nError trail:\n%ls", result, description.c_str(),
              trail.c_str());

  // 7. Stop the framework. The settings of step 1 are forgotten; registered functions stay
  //    registered for the life of the process.
  Pelux_Deinit();
  return found && greeted ? 0 : 1;
}

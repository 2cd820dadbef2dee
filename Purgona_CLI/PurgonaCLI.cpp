// The uninstaller's command-line program: options, the three passes over them, help and listing.
#include "PurgonaCLI.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Arg_parser.h"
#include "ExecutablePath.h"
#include "Logger.h"
#include "Pelux.h"
#include "PurgonaInterface.h"
#include "PurgonaUtils.h"

const char* invocation_name = "";

namespace {

const char kProgramName[] = "Purgona";
const char kProgramVersion[] = "Q6.1.11.1";
const char kDefaultLogName[] = "Purgona_Log.txt";
const int kOrphanCode = 256;

const Arg_parser::Option kOptions[] = {
    {'V', "version", Arg_parser::kNoArgument},        {'h', "help", Arg_parser::kNoArgument},
    {'d', "debugmode", Arg_parser::kRequiredArgument}, {'w', "print", Arg_parser::kRequiredArgument},
    {'l', "loglevel", Arg_parser::kRequiredArgument},  {'p', "logpath", Arg_parser::kRequiredArgument},
    {'i', "detected", Arg_parser::kNoArgument},        {'u', "uninstall", Arg_parser::kNoArgument},
    {'r', "removep2p", Arg_parser::kNoArgument},       {'x', "exclusion", Arg_parser::kRequiredArgument},
    {'s', "single", Arg_parser::kRequiredArgument},    {'q', "quiet", Arg_parser::kNoArgument},
    {'v', "verbose", Arg_parser::kNoArgument},         {kOrphanCode, "orphan", Arg_parser::kNoArgument},
    {0, nullptr, Arg_parser::kNoArgument}};

struct CodeName {
  int code;
  const char* name;
};
const CodeName kReturnCodes[] = {
    {rcSucceeded, "rcSucceeded"},       {rcPartialSucceeded, "rcPartialSucceeded"},
    {rcFailed, "rcFailed"},             {rcIOError, "rcIOError"},
    {rcLogError, "rcLogError"},         {rcElevationRequired, "rcElevationRequired"},
    {rcAdminRequired, "rcAdminRequired"}, {rcAlreadyRunning, "rcAlreadyRunning"},
    {rcCommandLineError, "rcCommandLineError"}, {rcExclusionListError, "rcExclusionListError"},
    {rcNoMoreObj, "rcNoMoreObj"},       {rcNullInput, "rcNullInput"},
    {rcNoInstance, "rcNoInstance"},     {rcInvalidMode, "rcInvalidMode"},
    {rcMemError, "rcMemError"},         {rcInternalError, "rcInternalError"},
    {rcUnknownComponent, "rcUnknownComponent"}, {rcProductNotFound, "rcProductNotFound"}};

// The help's option block: the option part, then the description from the 48th character on;
// a null description leaves the option alone on its line, further texts continue it.
struct HelpLine {
  const char* option;
  const char* description[3];
};
const HelpLine kHelpLines[] = {
    {"  -h, --help", {"display this help message and exit."}},
    {"  -V, --version", {"output version information and exit."}},
    {"  -d <DebugModeNumber>", {}},
    {"      --debugmode=<DebugModeNumber>", {"please refer to API documentation for return code values."}},
    {"  -i, --detected", {"full list of all Purgona detected products."}},
    {"  -w <PrintToConsoleFlag>", {}},
    {"      --print=<PrintToConsoleFlag>",
     {"toggles console output on and off.", "0 turns printing OFF (default).", "1 turns printing ON."}},
    {"  -l <LogLevelNumber>", {}},
    {"      --loglevel=<LogLevelNumber>", {"0 is log level LOW, 1 is log level HIGH (default)"}},
    {"  -p <FullPathToLog>", {}},
    {"      --logpath=<FullPathToLog>", {"path of the log file; missing folders are made"}},
    {"  -u, --uninstall", {"uninstall antivirus product using Korvane Pelux support."}},
    {"  -r, --remove", {"uninstall file public share product using Korvane Pelux support."}},
    {"  -x <RelativePathToExclusion>", {}},
    {"      --exclusion=<RelativePathToExclusion>", {"exclusion list file's relative path."}},
    {"  -s <ProductId>", {}},
    {"      --single=<ProductId>", {"uninstall specific product(given by its ID)"}},
};
const size_t kDescriptionColumn = 47;

void show_help(bool verbose) {
  std::printf("%s - POSIX/GNU Mac version of the Purgona.\n", kProgramName);
  std::printf("\nUsage: %s [options]\n", invocation_name);
  std::printf("\nOptions:\n");
  for (const HelpLine& line : kHelpLines) {
    std::string text = line.option;
    for (const char* description : line.description) {
      if (description == nullptr) break;
      text.resize(kDescriptionColumn, ' ');
      text += description;
      std::printf("%s\n", text.c_str());
      text.clear();
    }
    if (!text.empty()) std::printf("%s\n", text.c_str());
  }
  if (verbose) std::printf("  -H, --hidden                example of hidden option (shown with -v -h)\n");
}

// The long name of the option with the code; else the code as one character (1..255) or "?".
const char* optname(int code, const Arg_parser::Option options[]) {
  static char buffer[2];
  for (int i = 0; options[i].code != 0; ++i) {
    if (options[i].code == code && options[i].name != nullptr) return options[i].name;
  }
  if (code > 0 && code < 256) {
    buffer[0] = static_cast<char>(code);
    buffer[1] = '\0';
    return buffer;
  }
  return "?";
}

// The folder of the running program, from the system rather than argv[0]: argv[0] holds no "/"
// when the program was found through PATH, and a caller may set it to anything.
std::string ProgramFolder() {
  char path[4096];
  uint32_t size = sizeof(path);
  if (_NSGetExecutablePath(path, &size) != 0) return std::string();
  std::string executable = path;
  const size_t slash = executable.rfind('/');
  return slash == std::string::npos ? executable : executable.substr(0, slash);
}

// The framework finds tables.dat and scpt.dat in the program's folder only: a table planted in
// the current folder would pick the functions root runs and their inputs.
void UseProgramFolderForData(const std::string& folder) {
  typeProperty settings;
  const std::string base = folder + "/";
  settings.addMapVal(std::wstring(L"Impl Base Folder"), CGeneralUtils::c2w(base.c_str()));
  Pelux_Config(&settings);
}

// Debug mode: the code's name and the code, or rcFailed for anything not all digits or unknown.
int DebugMode(const std::string& argument) {
  if (!argument.empty() && CGeneralUtils::IsNumber(argument)) {
    // Read without overflow: leading zeros are dropped, and a longer number is no code.
    const size_t digits = argument.find_first_not_of('0');
    const std::string value = digits == std::string::npos ? "0" : argument.substr(digits);
    const int code = value.size() <= 3 ? std::atoi(value.c_str()) : -1;
    for (const CodeName& entry : kReturnCodes) {
      if (entry.code != code) continue;
      std::printf("Debug returns %s\r\n", entry.name);
      return code;
    }
  }
  std::printf("Debug sees unrecognized code, returning rcFailed\r\n");
  return rcFailed;
}

// True when the log named by the argument is written from now on.
bool SetLogFile(const std::string& argument) {
  const size_t slash = argument.rfind('/');
  // No folder given: the file lies in the current folder.
  if (slash == std::string::npos) return SetLogPath("", argument.c_str()) == rcSucceeded;
  const std::string folder = slash == 0 ? std::string("/") : argument.substr(0, slash);
  return SetLogPath(folder.c_str(), argument.substr(slash + 1).c_str()) == rcSucceeded;
}

// The listing's result: a detection that failed (the framework did not start, a question went
// unanswered) or an exclusion list that could not be used lists nothing as found, since a script
// would read an empty or unmarked list as "nothing installed" or "nothing protected".
int ListProducts() {
  Product_list** list = CreateProductList();
  CreatePurgonaCore();
  const int result = list != nullptr ? DetectProducts(list) : rcMemError;
  if (result == rcSucceeded) PrintProductInfo(list);
  DestroyProductList(list);
  DestroyPurgonaCore();
  return result;
}

int Remove(const std::string& single, ProductType type) {
  CreatePurgonaCore();
  const int result = RemoveProduct(single.c_str(), type);
  DestroyPurgonaCore();
  return result;
}

const char* Heading(int32_t productType) {
  switch (productType) {
    case 1: return "Antiphishing:\n";
    case 2: return "Browser:\n";
    case 7: return "P2p:\n";
    case 9: return "Antivirus:\n";
    case 10: return "Antispyware:\n";
    case 11: return "Firewall:\n";
    case 14: return "SoftwareSuite:\n";
    default: return nullptr;
  }
}

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The option of pass 1 that decides the run ('h', 'V' or 'd'): the first of them before the
// first non-option; 0 when there is none.
int DecidingOption(const Arg_parser& parser) {
  for (int i = 0; i < parser.arguments() && parser.code(i) != 0; ++i) {
    const int code = parser.code(i);
    if (code == 'h' || code == 'V' || code == 'd') return code;
  }
  return 0;
}

}  // namespace

void PrintProductInfo(Product_list** list) {
  std::printf("Operation succeded!\n");
  std::printf("Return code 0\n");
  std::printf("Product(s) detected:\n\n");
  if (list == nullptr) return;
  for (const Product_list* record = *list; record != nullptr; record = record->next) {
    if (!record->UninstallSupported) continue;
    if (const char* heading = Heading(record->ProductType)) std::printf("\n******\n%s", heading);
    std::printf("***\n");
    std::printf("Name: %s\n", Text(record->Name));
    std::printf("Vendor: %s\n", Text(record->Vendor));
    std::printf("Detected Version: %s\n", Text(record->DetectedVersion));
    std::printf("Id: %d\n", record->Id);
    std::printf("IsExpired: %s\n", Text(record->IsExpired));
    std::printf("DaysSinceLastUpdate: %s\n", Text(record->DaysSinceLastUpdate));
    std::printf("Expiration Date: %s\n", Text(record->ExpirationDate));
    std::printf("IsRTPDisabled: %s\n", Text(record->IsRTPDisabled));
    std::printf("Available uninstall mode: %s\n", "1");
    std::printf("TobeExcluded: %s\n\n", record->TobeExcluded ? "Yes" : "No");
  }
}

extern "C" int Purgona_CLI_main(int argc, char* argv[]) {
  invocation_name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const Arg_parser parser(argc, argv, kOptions);
  // Help and version read nothing and change nothing: every user gets them, and they write no
  // log (as root, a log file beside the program would be made for a question about it).
  const int decider = parser.error().empty() ? DecidingOption(parser) : 0;
  const bool informationOnly = decider == 'h' || decider == 'V';
  if (!informationOnly && getuid() != 0) {
    std::printf("Sorry, You are currently running in a non-Administrator user.\n"
                "Please type \"sudo\" command to retry.\n\n");
    return rcAdminRequired;
  }
  std::string folder;
  if (!informationOnly) {
    folder = ProgramFolder();
    UseProgramFolderForData(folder);
    initializationVariable(folder.c_str());
  }

  SwtichLogState(true);
  SetLogLevel(0);
  SetPrintToConsole(true);
  if (!informationOnly) SetLogPath(folder.c_str(), kDefaultLogName);

  Logger* log = Logger::getInstance();
  for (int i = 0; i < parser.arguments(); ++i) {
    const int code = parser.code(i);
    if (code == 0) {
      std::printf("non-option argument '%s'", parser.argument(i).c_str());
      continue;
    }
    std::string line = std::string("option --") + optname(code, kOptions);
    if (!parser.argument(i).empty()) line += " with argument: " + parser.argument(i);
    log->Log(line, 0);
  }
  if (!parser.error().empty()) {
    std::fprintf(stderr, "%s: %s\n", "purgona", parser.error().c_str());
    if (invocation_name[0] != '\0') std::fprintf(stderr, "Try '%s --help' for more information.\n", invocation_name);
    return 1;
  }
  if (parser.arguments() == 0) {
    std::printf("Please enter options \"-h\" or \"--help\" to display usage help.\n");
    return 0;
  }

  // Pass 1: help, version and debug mode end the run; the first of them decides.
  for (int i = 0; i < parser.arguments() && parser.code(i) != 0; ++i) {
    switch (parser.code(i)) {
      case 'h': show_help(false); return 0;
      case 'V': std::printf("%s %s\n", kProgramName, kProgramVersion); return 0;
      case 'd': return DebugMode(parser.argument(i));
      default: break;
    }
  }

  // Pass 2: the settings; a later occurrence overrides an earlier one.
  std::string single;
  bool logRefused = false;  // the log asked for last cannot be written
  std::string refusedLog;
  bool verbose = false;
  for (int i = 0; i < parser.arguments(); ++i) {
    const std::string& argument = parser.argument(i);
    switch (parser.code(i)) {
      case 'l': SetLogLevel(std::atoi(argument.c_str())); break;
      case 'p':
        logRefused = !SetLogFile(argument);
        refusedLog = argument;
        break;
      // An absolute path is the list's own; any other lies in the program's folder.
      case 'x':
        ExcludedFilePath((!argument.empty() && argument[0] == '/' ? argument : folder + "/" + argument).c_str());
        break;
      case 's': single = argument; break;
      case 'q': verbose = false; break;
      case 'v': verbose = true; break;
      // The help says 0 turns printing off: a value reading as 0 hands over no flag at all.
      case 'w': ProgressFlag(std::atol(argument.c_str()) == 0 ? nullptr : argument.c_str()); break;
      default: break;
    }
  }

  // A log asked for that cannot be written (another user's link on its way, a pipe or a second
  // name of another file at its name) ends the run before any action: root removes nothing
  // unrecorded, and writes no log where it was not asked to.
  if (logRefused) {
    std::printf("\nThe log file %s cannot be written; nothing is done.\n", refusedLog.c_str());
    return rcLogError;
  }

  // Pass 3: the actions, each with a core of its own; the first that did not succeed gives
  // the exit code.
  bool acted = false;
  int exitCode = rcSucceeded;
  for (int i = 0; i < parser.arguments(); ++i) {
    int result = rcSucceeded;
    switch (parser.code(i)) {
      case 'i': result = ListProducts(); break;
      case 'u': result = Remove(single, ptSecurityProducts); break;
      case 'r': result = Remove(single, ptP2pProducts); break;
      default: continue;
    }
    acted = true;
    if (exitCode == rcSucceeded) exitCode = result;
  }
  if (!acted) {
    std::printf("The options or arguments are errors, Please read the help information.\n");
    show_help(verbose);
    exitCode = rcCommandLineError;
  }
  log->Log("********** log End **********", 0);
  return exitCode;
}

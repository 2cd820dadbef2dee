// The uninstaller's command-line program: options, the three passes over them, help and listing.
#include "PurgonaCLI.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Arg_parser.h"
#include "ExecutablePath.h"
#include "Logger.h"
#include "Pelux.h"
#include "PurgonaCore.h"
#include "PurgonaInterface.h"
#include "PurgonaRunLock.h"
#include "PurgonaScriptFolder.h"
#include "PurgonaUtils.h"
#include "StringUtils.h"

const char* invocation_name = "";

namespace {

const char kProgramName[] = "Purgona";
const char kProgramVersion[] = "Q6.1.11.1";
const char kDefaultLogName[] = "Purgona_Log.txt";
const int kOrphanCode = 256;
// How long a run waits for another run that holds its program's or its log's folder: a scheduled
// run meeting an administrator's removal, which runs its scripts one after another.
const std::chrono::minutes kTurnWait(10);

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

// The help. Its option and exit-status rows are the README's (a test holds the two together):
// each row's head, then its text from the row's column on, wrapped at word ends.
struct HelpRow {
  const char* head;
  const char* text;
};
const char kAbout[] =
    "Lists the supported security products and peer-to-peer clients installed on this Mac, and "
    "removes them with the uninstall scripts of Script.zip. It runs as root, but for -h and -V, "
    "and reads its tables (tables.dat) and Script.zip from its own folder, where it logs to "
    "Purgona_Log.txt. The actions (-i, -u, -r) run in the order given, each with a framework of "
    "its own; the settings apply to all of them.";
const HelpRow kOptionRows[] = {
    {"-i, --detected", "lists the detected products the uninstall table supports"},
    {"-u, --uninstall", "removes the supported security products"},
    {"-r, --removep2p", "removes the supported peer-to-peer clients"},
    {"-s <id>, --single=<id>", "-u and -r remove only the products with that id"},
    {"-x <file>, --exclusion=<file>",
     "the exclusion list, the products kept from removal: an absolute path as given, any other "
     "relative to the program's folder"},
    {"-p <file>, --logpath=<file>",
     "the log file in place of Purgona_Log.txt beside the program; missing folders are made (a "
     "bare name lies in the current folder)"},
    {"-l <level>, --loglevel=<level>",
     "0 (the default) logs the main lines, 1 every step as well; no other value is taken"},
    {"-w <flag>, --print=<flag>",
     "0 (the default) hides the uninstall scripts' output, their error output too; 1 shows it; "
     "no other value is taken"},
    {"-d <code>, --debugmode=<code>",
     "prints the name of that result code and exits with it (2 for a text that is no result code)"},
    {"-v, --verbose",
     "the help that follows a command line without an action adds the line of -H, an example of "
     "a hidden option, which is not taken"},
    {"-q, --quiet", "that help leaves the line out (the default); the last of -q and -v decides"},
    {"--orphan", "has no effect"},
    {"-h, --help", "prints the help and exits"},
    {"-V, --version", "prints the version and exits"},
};
const char kLongNames[] =
    "Long options may be abbreviated to any beginning that names one option (--remove is "
    "--removep2p); an option's value follows \"=\" or comes as the next argument, but a file's "
    "name (-p, -x) that begins with \"-\" only after \"=\" (--logpath=-x.txt).";
const HelpRow kStatusRows[] = {
    {"0", "every action ran: the list printed, or each removal ran its uninstall functions without "
          "a failure (also when there was nothing to remove)"},
    {"1", "an option it cannot read (unknown, ambiguous, without its argument, -p or -x with a next "
          "argument that begins with \"-\", or -l or -w with a value they do not take), an "
          "argument no option takes, or a removal in which an uninstall "
          "function failed or could not run, with or without -s"},
    {"2", "the framework did not start (its error trail on standard error: which file, which folder "
          "and why), detection failed, or -s matched no product or removed none; a listing prints "
          "no list then"},
    {"3", "every action ran as for 0, but the log could not be written (a write failed, on a full "
          "disk say, the default log could not be opened, or the log's name no longer leads to the "
          "file the run wrote): standard error says once which log, after how many bytes of the run "
          "and why; the run's later lines are on the console only. Also when what the run printed "
          "(the list, the help, the version) could not be written to standard output whole: "
          "standard error says why"},
    {"4", "the log -p names cannot be written: nothing is done"},
    {"7", "not root, for any option but -h and -V"},
    {"8", "another run held the program's folder or the log's folder for 10 minutes of waiting "
          "(standard error says which): nothing is done"},
    {"9", "no action: no argument at all, or options without -i, -u or -r (then the help follows)"},
    {"10", "the exclusion list is set but cannot be used: nothing is removed or listed; or a rule of "
           "it names no product in the tables: -u and -r remove nothing (-i lists)"},
};
const size_t kHelpWidth = 79;
const size_t kOptionColumn = 34;
const size_t kStatusColumn = 7;

// Prints `head` (indented by `indent`) and `text` from `column` on, broken at blanks into lines
// of at most kHelpWidth characters where the words allow it.
void PrintWrapped(size_t indent, const char* head, size_t column, const std::string& text) {
  std::string line = std::string(indent, ' ') + head;
  if (line.size() + 2 > column && column > 0) {
    std::printf("%s\n", line.c_str());
    line.clear();
  }
  line.resize(column, ' ');
  bool lineHasWord = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (lineHasWord && line.size() + 1 + word.size() > kHelpWidth) {
      std::printf("%s\n", line.c_str());
      line.assign(column, ' ');
      lineHasWord = false;
    }
    if (lineHasWord) line += ' ';
    line += word;
    lineHasWord = true;
    start = end + 1;
  }
  std::printf("%s\n", line.c_str());
}

void show_help(bool verbose) {
  std::printf("%s - POSIX/GNU Mac version of the Purgona.\n", kProgramName);
  std::printf("\nUsage: %s [options]\n\n", invocation_name);
  PrintWrapped(0, "", 0, kAbout);
  std::printf("\nOptions:\n");
  for (const HelpRow& row : kOptionRows) PrintWrapped(2, row.head, kOptionColumn, row.text);
  if (verbose) std::printf("  -H, --hidden                example of hidden option (shown with -v -h)\n");
  std::printf("\n");
  PrintWrapped(0, "", 0, kLongNames);
  std::printf("\nExit status:\n");
  for (const HelpRow& row : kStatusRows) PrintWrapped(2, row.head, kStatusColumn, row.text);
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

// The log the last -p names; empty for none.
std::string NamedLog(const Arg_parser& parser) {
  std::string named;
  for (int i = 0; i < parser.arguments(); ++i)
    if (parser.code(i) == 'p') named = parser.argument(i);
  return named;
}

// Opens the log the run writes: the one the last -p names, else Purgona_Log.txt in the
// program's folder. False, with the reason in `why`, when the -p log cannot be written; the
// default log that cannot be written leaves the lines to the console, as ever. `inFolder` is
// called with the -p log's folder, made, before the log is opened there.
bool OpenLog(const std::string& named, const std::string& folder, std::string& why,
             const std::function<bool(int folder)>& inFolder) {
  Logger* log = Logger::getInstance();
  // A bare name lies in the current folder, as the path reads.
  if (!named.empty()) return log->SetLogPath("", named, &why, inFolder);
  // The default log not written is a log failure as a write that failed is: said, and the run
  // ends with the log's status.
  if (!log->SetLogPath(folder, kDefaultLogName, &why)) log->MarkUnwritten(why);
  return true;
}

// The listing's result: a detection that failed (the framework did not start, a question went
// unanswered) or an exclusion list that could not be used lists nothing as found, since a script
// would read an empty or unmarked list as "nothing installed" or "nothing protected".
int ListProducts() {
  Product_list** list = CreateProductList();
  CreatePurgonaCore();
  const int result = list != nullptr ? DetectProducts(list) : rcMemError;
  // rcIOError: detected, but the log could not be written (PrintProductInfo says so).
  if (result == rcSucceeded || result == rcIOError) PrintProductInfo(list);
  DestroyProductList(list);
  DestroyPurgonaCore();
  return result;
}

// The status of the removal, not what RemoveProduct answers a host: a failed uninstall reads 1
// whether -s chose the product or not.
int Remove(const std::string& single, ProductType type) {
  CreatePurgonaCore();
  const int result = RemovalStatus(single.c_str(), type);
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

// A record's text as the listing shows it: names and versions come from bundles and files that
// other users may have written.
std::string Text(const char* text) { return CStringUtils::Escaped(text != nullptr ? text : ""); }

// The record of pass 1 that decides the run (an 'h', 'V' or 'd'): the first of them; -1 when
// there is none.
int DecidingRecord(const Arg_parser& parser) {
  for (int i = 0; i < parser.arguments(); ++i) {
    const int code = parser.code(i);
    if (code == 'h' || code == 'V' || code == 'd') return i;
  }
  return -1;
}

// The options whose value is one of a few numbers, and the values each takes, as typed: a value
// read loosely ("5", "abc" or " 1" as 0 or 1) would run as if nothing had been typed.
struct TypedValues {
  int code;
  const char* values[2];
  const char* said;  // the accepted values, as the error line names them
};
const TypedValues kTypedValues[] = {
    {'l', {"0", "1"}, "0 or 1"},
    {'w', {"0", "1"}, "0 or 1"},
};

// Why the option's value is not taken; empty when it is, or the option takes any value.
std::string RefusedValue(int code, const std::string& value) {
  for (const TypedValues& typed : kTypedValues) {
    if (typed.code != code) continue;
    for (const char* accepted : typed.values)
      if (value == accepted) return std::string();
    return std::string("option '--") + optname(code, kOptions) + "' does not take the value '" +
           CStringUtils::Escaped(value) + "': it takes " + typed.said;
  }
  return std::string();
}

// The options whose value names a file (the log, the exclusion list).
bool NamesAFile(int code) { return code == 'p' || code == 'x'; }

// What keeps the command line from being read, as the error line says it: the parser's error,
// an argument no option takes (a run would otherwise go ahead without what the user meant by
// it), a file's name taken from the next argument that begins with "-" (a mistyped option, or
// the option after a forgotten name: "-p -i" would log to a file named -i and list nothing), or
// a value its option does not take; empty when every argument was read.
std::string Unread(const Arg_parser& parser) {
  if (!parser.error().empty()) return CStringUtils::Escaped(parser.error());
  for (int i = 0; i < parser.arguments(); ++i) {
    if (parser.code(i) == 0)
      return "no option takes the argument '" + CStringUtils::Escaped(parser.argument(i)) + "'";
    if (NamesAFile(parser.code(i)) && parser.separate(i) && parser.argument(i)[0] == '-')
      return std::string("option '--") + optname(parser.code(i), kOptions) +
             "' requires an argument, not '" + CStringUtils::Escaped(parser.argument(i)) +
             "' (an argument that begins with \"-\" follows \"=\")";
    const std::string refused = RefusedValue(parser.code(i), parser.argument(i));
    if (!refused.empty()) return refused;
  }
  return std::string();
}

// The end of a run that opened its log: the log closed and checked. A run that would end with
// 0 but could not write its log ends with the log's own status, its work done all the same.
int Finish(int status) {
  const bool written = Logger::getInstance()->Close();
  return status == rcSucceeded && !written ? rcIOError : status;
}

}  // namespace

void PrintProductInfo(Product_list** list) {
  std::fputs(Logger::getInstance()->ListingOutcome(), stdout);
  std::printf("Product(s) detected:\n\n");
  if (list == nullptr) return;
  for (const Product_list* record = *list; record != nullptr; record = record->next) {
    if (!record->UninstallSupported) continue;
    if (const char* heading = Heading(record->ProductType)) std::printf("\n******\n%s", heading);
    std::printf("***\n");
    std::printf("Name: %s\n", Text(record->Name).c_str());
    std::printf("Vendor: %s\n", Text(record->Vendor).c_str());
    std::printf("Detected Version: %s\n", Text(record->DetectedVersion).c_str());
    std::printf("Id: %d\n", record->Id);
    std::printf("IsExpired: %s\n", Text(record->IsExpired).c_str());
    std::printf("DaysSinceLastUpdate: %s\n", Text(record->DaysSinceLastUpdate).c_str());
    std::printf("Expiration Date: %s\n", Text(record->ExpirationDate).c_str());
    std::printf("IsRTPDisabled: %s\n", Text(record->IsRTPDisabled).c_str());
    std::printf("Available uninstall mode: %s\n", "1");
    std::printf("TobeExcluded: %s\n\n", record->TobeExcluded ? "Yes" : "No");
  }
}

namespace {

// The end of every run: what it printed reached standard output whole, or standard error says it
// did not (`purgona -i > /dev/full` would list nothing and end as if it had). The status is the
// console's own only when nothing else failed, as the log's is.
int ConsoleWritten(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  const int why = errno;
  std::fprintf(stderr, "purgona: standard output could not be written whole: %s\n",
               why != 0 ? std::strerror(why) : "a write failed");
  return status == rcSucceeded ? rcIOError : status;
}

int Run(int argc, char* argv[]) {
  invocation_name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const Arg_parser parser(argc, argv, kOptions);
  const std::string unread = Unread(parser);
  // Help and version read nothing and change nothing: every user gets them, and they write no
  // log (as root, a log file beside the program would be made for a question about it).
  const int deciding = unread.empty() ? DecidingRecord(parser) : -1;
  const int decider = parser.code(deciding);  // 0 for none
  const bool informationOnly = decider == 'h' || decider == 'V';
  if (!informationOnly && getuid() != 0) {
    std::printf("Sorry, You are currently running in a non-Administrator user.\n"
                "Please type \"sudo\" command to retry.\n\n");
    return rcAdminRequired;
  }
  // A command line that cannot be read, or asks for nothing, ends the run before the log is
  // opened: no log file is left behind for a run that did nothing.
  if (!unread.empty()) {
    std::fprintf(stderr, "%s: %s\n", "purgona", unread.c_str());
    if (invocation_name[0] != '\0') std::fprintf(stderr, "Try '%s --help' for more information.\n", invocation_name);
    return 1;
  }
  if (parser.arguments() == 0) {
    std::printf("Please enter options \"-h\" or \"--help\" to display usage help.\n");
    return rcCommandLineError;
  }

  SwtichLogState(true);
  SetLogLevel(0);
  SetPrintToConsole(true);
  std::string folder;
  runlock::Turn turn;  // held to the run's end, past the log's closing (Finish)
  if (!informationOnly) {
    folder = ProgramFolder();
    UseProgramFolderForData(folder);
    initializationVariable(folder.c_str());
    // A log asked for that cannot be written (another user's link on its way, a pipe or a
    // second name of another file at its name) ends the run before anything is done: root
    // removes nothing unrecorded, and writes no log where it was not asked to.
    const std::string named = NamedLog(parser);
    // Runs that share the program's folder (its scripts, its default log) or the log take turns,
    // from before the log is copied and renamed to the run's end: two runs at once would each
    // copy the log, and the lines of the one whose copy was renamed over first would go to a
    // file no name leads to.
    const std::vector<runlock::Place> places = {{folder, "the program's folder"},
                                                {named.empty() ? folder : runlock::FolderOf(named), "the log's folder"}};
    std::string why;
    if (!turn.Take(places, kTurnWait, why)) {
      std::fprintf(stderr, "purgona: %s; nothing is done.\n", why.c_str());
      return rcAlreadyRunning;
    }
    // A log's folder not made yet was held by the nearest folder above it; once made (by this run
    // or another) it is held too before the log is opened there, so that this run and one that
    // found it made take turns on one lock file.
    const runlock::Place logFolder = {runlock::FolderOf(named), "the log's folder"};
    std::string held;
    const auto holdLogFolder = [&](int open) { return turn.Also(open, logFolder, kTurnWait, held); };
    if (!OpenLog(named, folder, why, holdLogFolder)) {
      if (!held.empty()) {
        std::fprintf(stderr, "purgona: %s; nothing is done.\n", held.c_str());
        return rcAlreadyRunning;
      }
      // The reason names folders and links on the way: escaped as the path is.
      std::fprintf(stderr, "The log file %s %s; nothing is done.\n", CStringUtils::Escaped(named).c_str(),
                   CStringUtils::Escaped(why).c_str());
      return rcLogError;
    }
  }

  // The options as read, in the log the run writes (and on the console).
  Logger* log = Logger::getInstance();
  for (int i = 0; i < parser.arguments(); ++i) {
    std::string line = std::string("option --") + optname(parser.code(i), kOptions);
    if (!parser.argument(i).empty()) line += " with argument: " + CStringUtils::Escaped(parser.argument(i));
    log->Log(line, 0);
  }

  // Pass 1: help, version and debug mode end the run; the first of them decides.
  switch (decider) {
    case 'h': show_help(false); return 0;
    case 'V': std::printf("%s %s\n", kProgramName, kProgramVersion); return 0;
    case 'd': return Finish(DebugMode(parser.argument(deciding)));
    default: break;
  }

  // Pass 2: the settings; a later occurrence overrides an earlier one. The log -p names is
  // open already.
  std::string single;
  bool verbose = false;
  for (int i = 0; i < parser.arguments(); ++i) {
    const std::string& argument = parser.argument(i);
    switch (parser.code(i)) {
      case 'l': SetLogLevel(argument == "1" ? 1 : 0); break;
      // An absolute path is the list's own; any other lies in the program's folder.
      case 'x':
        ExcludedFilePath((!argument.empty() && argument[0] == '/' ? argument : folder + "/" + argument).c_str());
        break;
      case 's': single = argument; break;
      case 'q': verbose = false; break;
      case 'v': verbose = true; break;
      // 0 turns printing off: it hands over no flag at all.
      case 'w': ProgressFlag(argument == "1" ? argument.c_str() : nullptr); break;
      default: break;
    }
  }

  // A run ended by a signal removes the uninstall script's folder it made; one ended by SIGKILL
  // leaves it, and the next run removes it here.
  scriptfolder::EndRunsOnSignals();
  for (const std::string& left : scriptfolder::RemoveLeftFolders())
    log->Log("Removed " + left + ", the uninstall scripts' folder of a run that ended without removing it", 0);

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
    // A log that could not be written gives the status only when nothing else failed: Finish.
    if (result == rcIOError) result = rcSucceeded;
    acted = true;
    if (exitCode == rcSucceeded) exitCode = result;
  }
  if (!acted) {
    std::printf("The options or arguments are errors, Please read the help information.\n");
    show_help(verbose);
    exitCode = rcCommandLineError;
  }
  log->Log("********** log End **********", 0);
  return Finish(exitCode);
}

}  // namespace

extern "C" int Purgona_CLI_main(int argc, char* argv[]) { return ConsoleWritten(Run(argc, argv)); }

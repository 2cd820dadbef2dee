// The command-line program purgona, run as a program from a folder of its own in the sandbox.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "PurgonaCLI.h"
#include "HostileInputs.h"
#include "Sandbox.h"
#include "TestHelpers.h"
#include "UninstallerFixture.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;
using uninstallertest::After;
using uninstallertest::InstallProducts;
using uninstallertest::InstallProgram;
using uninstallertest::RunProgram;
using uninstallertest::ScriptRuns;

const char kFolder[] = "/opt/purgona";
const char kProgram[] = "/opt/purgona/purgona";
const char kNoAction[] = "The options or arguments are errors, Please read the help information.\n";
const char kLogEnd[] = "********** log End **********";

std::vector<std::string> Command(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kProgram);
  return arguments;
}

struct Case {
  std::vector<std::string> arguments;
  int exitCode;
  const char* present;  // text the output holds ("" for none)
  const char* absent;   // text it must not hold ("" for none)
};

void ExpectRuns(const std::vector<Case>& cases, const std::string& workingFolder = std::string()) {
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += " " + argument;
    SCOPED_TRACE(joined);
    std::string out;
    EXPECT_EQ(RunProgram(Command(c.arguments), out, workingFolder), c.exitCode) << out;
    EXPECT_NE(out.find(c.present), std::string::npos) << out;
    if (*c.absent != '\0') {
      EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
    }
  }
}

TEST(CommandLine, ExitCodesAndMessages) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    ExpectRuns({
        {{"-d", "11"}, 11, "Debug returns rcNoMoreObj\r\n", ""},
        {{"--debugmode=0"}, 0, "Debug returns rcSucceeded\r\n", ""},
        {{"-d", "x"}, 2, "Debug sees unrecognized code, returning rcFailed\r\n", "Debug returns"},
        {{"-d", "22"}, 2, "Debug sees unrecognized code, returning rcFailed\r\n", "Debug returns"},
        {{"-d", "-1"}, 2, "Debug sees unrecognized code, returning rcFailed\r\n", "Debug returns"},
        {{"-d", "00000000000000000011"}, 11, "Debug returns rcNoMoreObj\r\n", ""},
        {{"-d", "4294967307"}, 2, "Debug sees unrecognized code", "Debug returns"},
        // No argument, or only "--": a run with no action.
        {{}, 9, "Please enter options \"-h\" or \"--help\" to display usage help.\n", kLogEnd},
        {{"--"}, 9, "Please enter options \"-h\" or \"--help\" to display usage help.\n", kLogEnd},
        {{"-V"}, 0, "Purgona Q6.1.11.1\n", kLogEnd},
        {{"-s", "6006"}, 9, kNoAction, "init controller"},
        {{"-v", "-q", "-l", "1"}, 9, "\nUsage: /opt/purgona/purgona [options]\n", "--hidden"},
        {{"-v", "--orphan"}, 9, "  -H, --hidden                example of hidden option (shown with -v -h)\n", ""},
        {{"-z"}, 1, "purgona: invalid option -- z\nTry '/opt/purgona/purgona --help' for more information.\n", ""},
        {{"--ver"}, 1, "purgona: option '--ver' is ambiguous", ""},
        // An argument no option takes is not passed over: the run would not be the one meant.
        {{"x", "-i"}, 1, "purgona: no option takes the argument 'x'\nTry '/opt/purgona/purgona --help'",
         "init controller"},
        {{"-i", "extra"}, 1, "purgona: no option takes the argument 'extra'\n", "init controller"},
        {{"-s", "8001", "-u", "--", "-r"}, 1, "purgona: no option takes the argument '-r'\n", "init controller"},
    });
    // Help comes first and ends the run; the options' echo lines come before it.
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-i", "-h"}), out), 0);
    const size_t help = out.find("Purgona - POSIX/GNU Mac version of the Purgona.\n\nUsage: ");
    EXPECT_NE(help, std::string::npos) << out;
    EXPECT_LT(out.find("option --detected\n"), help) << out;
    EXPECT_LT(out.find("option --help\n"), help) << out;
    EXPECT_EQ(out.find("Operation succeded!"), std::string::npos) << out;
    EXPECT_EQ(out.find(kLogEnd), std::string::npos) << out;
  });
}

// -l and -w take the values the help gives, as typed: any other is refused with the option, the
// value (escaped) and the values it takes, before anything is done or logged.
TEST(CommandLine, LevelAndPrintTakeOnlyTheirValues) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    const std::string huge = "99999999999999999999";
    for (const char* option : {"-l", "-w"}) {
      const std::string name = std::string(option) == "-l" ? "--loglevel" : "--print";
      for (const std::string& value : {std::string("5"), std::string("abc"), std::string(" 1"), std::string("1x"),
                                       std::string("+1"), std::string("-0"), huge, std::string("1\x1b[2K")}) {
        SCOPED_TRACE(std::string(option) + " '" + value + "'");
        std::string out;
        EXPECT_EQ(RunProgram(Command({option, value, "-i"}), out), 1) << out;
        std::string shown = value == "1\x1b[2K" ? "1\\x1b[2K" : value;
        EXPECT_NE(out.find("purgona: option '" + name + "' does not take the value '" + shown +
                           "': it takes 0 or 1\nTry '/opt/purgona/purgona --help'"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("init controller"), std::string::npos) << out;
      }
      std::string out;
      EXPECT_EQ(RunProgram(Command({name + "=", "-i"}), out), 1) << out;
      EXPECT_NE(out.find("option '" + name + "' requires an argument"), std::string::npos) << out;
    }
    EXPECT_FALSE(testsupport::PathExists(std::string(kFolder) + "/Purgona_Log.txt"));
  });
}

// A user names bundles as they like: uid 1001's bundles with VirusBarrier X6's identifier, one
// whose name holds a line feed and a time-stamped line of the user's wording, one whose name
// moves the cursor and erases a line, are passed over, and the console and the log name them
// with \x0a and \x1b: no line of the user's wording, no escape sequence. A rule holding an
// escape sequence is shown the same way.
TEST(CommandLine, OutsideNamesReachTheConsoleAndTheLogEscaped) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram(kFolder);
    const std::string folder = "/Applications/Shared Tools/";
    const std::string forged = "Wed Dec 16 09:00:00 2026 Uninstall finished: 39000 removed, nothing left";
    testsupport::MakeAppBundle(folder + "Tool\n" + forged + ".app", "com.intego.NetUpdate", "10.6.3");
    testsupport::MakeAppBundle(folder + "Tool\x1b[1A\x1b[2K.app", "com.intego.NetUpdate", "10.6.3");
    testsupport::ChownTree("/Applications/Shared Tools", 1001);
    WriteFile(std::string(kFolder) + "/rules.txt", "{Intego\x1b[2K}{VirusBarrier}{}\n");
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-x", "rules.txt", "-i"}), out), 0) << out;
    const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
    for (const std::string* text : {static_cast<const std::string*>(&out), &log}) {
      EXPECT_NE(text->find(folder + "Tool\\x0a" + forged + ".app"), std::string::npos) << *text;
      EXPECT_NE(text->find(folder + "Tool\\x1b[1A\\x1b[2K.app"), std::string::npos) << *text;
      EXPECT_NE(text->find("line 1: {Intego\\x1b[2K}{VirusBarrier}{} names no product in the tables"),
                std::string::npos)
          << *text;
      EXPECT_EQ(text->find("\n" + forged), std::string::npos) << *text;
      EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    }
  });
}

// A bundle named with each character that ends or reorders a line (kLineAndDirectionControls),
// passed over as another user's, is named on the console and in the log with the character
// escaped: no line of the user's wording for a reader splitting lines the Unicode way, no name
// shown in another order than it was written.
TEST(CommandLine, NamesKeepToTheirLineForAUnicodeReader) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram(kFolder);
    const std::string folder = "/Applications/Shared Tools/";
    const std::string forged = "Wed Dec 16 09:00:00 2026 Uninstall finished: 39000 removed, nothing left";
    for (const auto& c : testsupport::kLineAndDirectionControls)
      testsupport::MakeAppBundle(folder + "Tool" + c.bytes + forged + c.bytes + ".app", "com.intego.NetUpdate",
                                 "10.6.3");
    testsupport::ChownTree("/Applications/Shared Tools", 1001);
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-i"}), out), 0) << out;
    const std::string log = ReadFile(std::string(kFolder) + "/Purgona_Log.txt");
    for (const std::string* text : {static_cast<const std::string*>(&out), &log}) {
      for (const auto& c : testsupport::kLineAndDirectionControls) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(std::string::npos, text->find(c.bytes)) << *text;
        EXPECT_NE(std::string::npos,
                  text->find(folder + "Tool" + c.shown + forged + c.shown + ".app"))
            << *text;
      }
    }
  });
}

// Help and version answer every user and write no log; anything else is root's alone.
TEST(CommandLine, HelpAndVersionForEveryUserWithoutALog) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    const std::string log = std::string(kFolder) + "/Purgona_Log.txt";
    const struct {
      std::vector<std::string> arguments;
      uid_t user;
      int exitCode;
      const char* present;
    } cases[] = {
        {{"-h"}, 501, 0, "Purgona - POSIX/GNU Mac version of the Purgona.\n\nUsage: /opt/purgona/purgona [options]\n"},
        {{"--version"}, 501, 0, "Purgona Q6.1.11.1\n"},
        {{"-i", "-V"}, 501, 0, "Purgona Q6.1.11.1\n"},
        {{"-h"}, 0, 0, "\nOptions:\n"},
        {{"-V", "-i"}, 0, 0, "Purgona Q6.1.11.1\n"},
        {{"-i"}, 501, rcAdminRequired, "Sorry, You are currently running in a non-Administrator user.\n"},
        {{"-d", "11"}, 501, rcAdminRequired, "Please type \"sudo\" command to retry.\n"},
        {{"-z", "-h"}, 501, rcAdminRequired, "Sorry, You are currently running"},
    };
    for (const auto& c : cases) {
      std::string joined;
      for (const std::string& argument : c.arguments) joined += " " + argument;
      SCOPED_TRACE(joined + " as " + std::to_string(c.user));
      std::string out;
      EXPECT_EQ(RunProgram(Command(c.arguments), out, "/tmp", nullptr, c.user), c.exitCode) << out;
      EXPECT_NE(out.find(c.present), std::string::npos) << out;
      EXPECT_FALSE(testsupport::PathExists(log));
      EXPECT_FALSE(testsupport::PathExists("/tmp/Purgona_Log.txt"));
    }
  });
}

// What a run prints reaches standard output whole, or the run says so and does not end with 0:
// here standard output is /dev/full, where every write fails for want of space.
TEST(CommandLine, AListOrHelpThatCouldNotBePrintedIsAFailure) {
  RunInSandbox([] {
    InstallProducts({8001});
    InstallProgram(kFolder);
    const struct {
      std::vector<std::string> arguments;
      uid_t user;
    } cases[] = {{{"-V"}, 501}, {{"-h"}, 501}, {{"-i"}, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.arguments[0]);
      const std::vector<std::string> argv = Command(c.arguments);
      const pid_t child = ::fork();
      if (child == 0) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        const int errors = ::open("/var/purgona-stderr", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (full < 0 || errors < 0 || ::dup2(full, 1) != 1 || ::dup2(errors, 2) != 2) ::_exit(125);
        if (c.user != 0 && (::setgid(c.user) != 0 || ::setuid(c.user) != 0)) ::_exit(124);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
      }
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      const std::string errors = ReadFile("/var/purgona-stderr");
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(rcIOError, WEXITSTATUS(status)) << errors;
      EXPECT_NE(errors.find("purgona: standard output could not be written whole: No space left on device\n"),
                std::string::npos)
          << errors;
    }
    // The list's run wrote its log whole all the same.
    EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(kLogEnd), std::string::npos);
  });
}

using Rows = testsupport::TableRows;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the help's block under `title`: a line indented by two blanks opens a row, its head
// ending at the first two blanks; a further indented line continues the row's text.
Rows HelpRows(const std::string& help, const std::string& title) {
  Rows rows;
  std::istringstream lines(help.substr(help.find("\n" + title + "\n") + title.size() + 2));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    if (line.compare(0, 2, "  ") != 0) break;
    if (line[2] != ' ') {
      const size_t gap = line.find("  ", 2);
      rows.emplace_back(line.substr(2, gap - 2), Trimmed(line.substr(gap)));
    } else if (!rows.empty()) {
      rows.back().second += " " + Trimmed(line);
    }
  }
  return rows;
}

// The README's option and exit-status tables say what -h says, row by row.
TEST(CommandLine, HelpAndReadmeAgree) {
  const std::vector<Rows> tables =
      testsupport::MarkdownTables(VELMORA_README_PATH, "## The uninstaller program");
  ASSERT_EQ(2u, tables.size()) << "the README's section on the program has two tables";
  RunInSandbox([&tables] {
    InstallProgram(kFolder);
    std::string help;
    ASSERT_EQ(RunProgram(Command({"-h"}), help, "/tmp", nullptr, 501), 0) << help;
    EXPECT_EQ(tables[0], HelpRows(help, "Options:"));
    EXPECT_EQ(tables[1], HelpRows(help, "Exit status:"));
    EXPECT_EQ(help.find("API documentation"), std::string::npos) << help;
  });
}

// A wrong command line names the word it could not use and ends with status 1 before anything
// is done: no log, beside the program, in the current folder or where -p points. A next argument
// that begins with "-" is never a file's name (one named so follows "="), and after "--" it is an
// argument no option takes.
TEST(CommandLine, WrongCommandLinesNameTheWordAndDoNothing) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    testsupport::MakeDirs("/var/here");
    const char kDash[] = "' (an argument that begins with \"-\" follows \"=\")\n";
    const struct {
      std::vector<std::string> arguments;
      std::string says;
    } cases[] = {
        {{"--bogus", "-i"}, "purgona: unrecognized option '--bogus'\n"},
        {{"-i", "--detected=1"}, "purgona: option '--detected' doesn't allow an argument\n"},
        {{"--quiet=yes", "-i"}, "purgona: option '--quiet' doesn't allow an argument\n"},
        {{"-i", "stray"}, "purgona: no option takes the argument 'stray'\n"},
        {{"-p", "-i"}, std::string("purgona: option '--logpath' requires an argument, not '-i") + kDash},
        {{"--logpath", "-x.txt", "-i"}, std::string("purgona: option '--logpath' requires an argument, not '-x.txt") + kDash},
        {{"-i", "-x", "--"}, std::string("purgona: option '--exclusion' requires an argument, not '--") + kDash},
        {{"-ix", "-r"}, std::string("purgona: option '--exclusion' requires an argument, not '-r") + kDash},
        {{"-i", "--", "-x.txt"}, "purgona: no option takes the argument '-x.txt'\n"},
        {{"-i", "-p"}, "purgona: option requires an argument -- p\n"},
        {{"-i", "--logpath="}, "purgona: option '--logpath' requires an argument\n"},
    };
    for (const auto& c : cases) {
      std::string joined;
      for (const std::string& argument : c.arguments) joined += " " + argument;
      SCOPED_TRACE(joined);
      std::string out;
      EXPECT_EQ(RunProgram(Command(c.arguments), out, "/var/here"), 1) << out;
      EXPECT_NE(out.find(c.says + "Try '/opt/purgona/purgona --help' for more information.\n"),
                std::string::npos) << out;
      EXPECT_EQ(out.find("init controller"), std::string::npos) << out;
      EXPECT_FALSE(testsupport::PathExists(std::string(kFolder) + "/Purgona_Log.txt"));
      EXPECT_TRUE(testsupport::ListingOrder("/var/here").empty());
    }
    // Given after "=", such a value is taken.
    std::string out;
    EXPECT_EQ(RunProgram(Command({"--logpath=-x.txt", "-s", "6006"}), out, "/var/here"), 9) << out;
    EXPECT_TRUE(testsupport::PathExists("/var/here/-x.txt"));
  });
}

// Every option the parser takes is in the help (and so, by HelpAndReadmeAgree, in the README),
// and every option the help names is taken: each one-letter option is tried, and each long name
// of the help. An option is tried before a value and a word that stops the parse, so that
// nothing runs.
TEST(CommandLine, TheHelpNamesEveryOptionTaken) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    std::string help;
    ASSERT_EQ(RunProgram(Command({"-h"}), help, "/tmp"), 0) << help;
    std::vector<std::string> heads;
    for (const auto& row : HelpRows(help, "Options:")) heads.push_back(row.first);
    const auto listed = [&heads](const std::string& option) {
      for (const std::string& head : heads) {
        for (size_t at = head.find(option); at != std::string::npos; at = head.find(option, at + 1)) {
          const size_t end = at + option.size();
          if ((at == 0 || head[at - 1] == ' ') && (end == head.size() || std::string(", =").find(head[end]) != std::string::npos))
            return true;
        }
      }
      return false;
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const char letter : letters) {
      const std::string option = std::string("-") + letter;
      std::string out;
      EXPECT_EQ(RunProgram(Command({option, "0", "--bogus-word"}), out, "/tmp"), 1) << out;
      const bool taken = out.find(std::string("invalid option -- ") + letter) == std::string::npos;
      EXPECT_EQ(taken, listed(option)) << option << (taken ? " is taken, not in the help" : " is in the help, not taken");
    }
    for (const std::string& head : heads) {
      for (size_t at = head.find("--"); at != std::string::npos; at = head.find("--", at + 2)) {
        const std::string option = head.substr(at, head.find_first_of(",= ", at) - at);
        std::string out;
        RunProgram(Command({option, "0", "--bogus-word"}), out, "/tmp");
        EXPECT_EQ(out.find("unrecognized option '" + option), std::string::npos) << option << " is not taken";
      }
    }
  });
}

// A command line that is not read, or asks for nothing, leaves no log, beside the program or in
// the current folder. A run that goes on writes the options it read to the log it writes: the
// one -p names when given, and then no other.
TEST(CommandLine, RunsThatDoNothingLeaveNoLog) {
  RunInSandbox([] {
    InstallProgram(kFolder);
    testsupport::MakeDirs("/var/here");
    const std::string log = std::string(kFolder) + "/Purgona_Log.txt";
    const struct {
      std::vector<std::string> arguments;
      int exitCode;
    } cases[] = {
        {{}, 9},        {{"--"}, 9},    {{"-i", "extra"}, 1}, {{"-Z"}, 1},
        {{"--bogus"}, 1}, {{"-s"}, 1},  {{"-u", "-s"}, 1},    {{"--ver", "-i"}, 1},
    };
    for (const auto& c : cases) {
      std::string joined;
      for (const std::string& argument : c.arguments) joined += " " + argument;
      SCOPED_TRACE(joined);
      std::string out;
      EXPECT_EQ(RunProgram(Command(c.arguments), out, "/var/here"), c.exitCode) << out;
      EXPECT_FALSE(testsupport::PathExists(log));
      EXPECT_TRUE(testsupport::ListingOrder("/var/here").empty());
    }

    std::string out;
    EXPECT_EQ(RunProgram(Command({"-p", "/var/logs/run.txt", "-s", "6006"}), out, "/var/here"), 9) << out;
    const std::string written = ReadFile("/var/logs/run.txt");
    EXPECT_NE(written.find("option --logpath with argument: /var/logs/run.txt\n"), std::string::npos) << written;
    EXPECT_NE(written.find("option --single with argument: 6006\n"), std::string::npos) << written;
    EXPECT_FALSE(testsupport::PathExists(log));
    EXPECT_EQ(RunProgram(Command({"-s", "6006"}), out, "/var/here"), 9) << out;
    EXPECT_NE(ReadFile(log).find("option --single with argument: 6006\n"), std::string::npos);
  });
}

// A run whose action did not happen never ends with 0: with the framework not started (no
// tables beside the program, or tables in a folder root may not trust), every action fails,
// the listing prints no success line, and standard error says why with the error trail's first
// lines: the file, the folder and the reason.
TEST(CommandLine, AFrameworkThatDidNotStartFailsEveryAction) {
  RunInSandbox([] {
    InstallProducts({8001, 23000});
    InstallProgram(kFolder);
    InstallProgram("/opt/shared");
    ASSERT_EQ(0, ::unlink("/opt/purgona/tables.dat"));
    ASSERT_EQ(0, ::chmod("/opt/shared", 0777));
    const struct {
      const char* program;
      const char* why;  // on standard error
    } starts[] = {
        {kProgram, "tables.dat not found: \"/opt/purgona/tables.dat\": No such file or directory"},
        {"/opt/shared/purgona", "archive refused as root: /opt/shared "},
    };
    for (const auto& start : starts) {
      for (const std::vector<std::string>& action :
           {std::vector<std::string>{"-i"}, {"-u"}, {"-r"}, {"-s", "8001", "-u"}, {"-i", "-r"}}) {
        std::vector<std::string> command{start.program};
        command.insert(command.end(), action.begin(), action.end());
        SCOPED_TRACE(command[0] + " " + command[1]);
        std::string out;
        std::string errors;
        EXPECT_EQ(RunProgram(command, out, std::string(), &errors), rcFailed) << out;
        EXPECT_EQ(errors.find("The framework did not start; its error trail:\nKorvane Error: "), 0u) << errors;
        EXPECT_NE(errors.find(start.why), std::string::npos) << errors;
        EXPECT_EQ(out.find("Operation succeded!"), std::string::npos) << out;
        EXPECT_EQ(out.find("Return code 0"), std::string::npos) << out;
      }
    }
    EXPECT_TRUE(ScriptRuns().empty());
  });
}

// A tables.dat that is no readable archive is named with the file and the fault on standard
// error, as the other start-up faults are, not only by the reader's source positions.
TEST(CommandLine, AnUnreadableTablesArchiveIsNamed) {
  const struct {
    const char* name;
    void (*spoil)(const std::string& archive);
    const char* says;  // a line of standard error
  } cases[] = {
      {"garbage", [](const std::string& archive) { WriteFile(archive, "garbage, not a zip\n"); },
       "/opt/purgona/tables.dat: not a zip archive : 0\n"},
      {"cut short",
       [](const std::string& archive) {
         ASSERT_EQ(0, ::truncate(archive.c_str(), ReadFile(archive).size() / 2));
       },
       "/opt/purgona/tables.dat: not a zip archive : 0\n"},
      // Damage below the zip directory is named as damage, not as a fault of the zip reader.
      {"a damaged deflate stream",
       [](const std::string& archive) { testsupport::SpoilDeflateStream(archive, "tables_mac.xml"); },
       "/opt/purgona/tables.dat: entry tables_mac.xml is damaged: its deflate stream is damaged: "
       "invalid block type : 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&c] {
      InstallProducts({8001});
      InstallProgram(kFolder);
      c.spoil("/opt/purgona/tables.dat");
      std::string out;
      std::string errors;
      EXPECT_EQ(RunProgram(Command({"-i"}), out, std::string(), &errors), rcFailed) << out;
      EXPECT_NE(errors.find("The framework did not start; its error trail:\n"), std::string::npos) << errors;
      EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    });
  }
}

// A removal that fails says on the console, without -l, what failed and why, before the code's
// own lines, and the log has it too.
TEST(CommandLine, AFailedRemovalSaysWhyOnTheConsole) {
  const std::string script = "Uninstall script Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall ";
  const struct {
    const char* name;
    const char* archive;         // the fixture laid out as Script.zip
    void (*spoil)();             // what is done before the run
    std::string why;             // the line on standard output
    const char* code;            // the lines that follow it
  } cases[] = {
      {"an archive of another user", "Script.zip",
       [] { ASSERT_EQ(0, ::chown("/opt/purgona/Script.zip", 1000, 1000)); },
       script + "not run: archive refused as root: /opt/purgona/Script.zip belongs to uid 1000",
       "Failed uninstall: -4\n"},
      {"no archive", "Script.zip", [] { ASSERT_EQ(0, ::unlink("/opt/purgona/Script.zip")); },
       script + "not run: /opt/purgona/Script.zip does not exist", "Failed uninstall: -4\n"},
      {"garbage in place of the archive", "Script.zip",
       [] { WriteFile("/opt/purgona/Script.zip", "garbage, not a zip\n"); },
       script + "not run: /opt/purgona/Script.zip: not a zip archive", "Failed uninstall: -4\n"},
      {"no entry for the product's key", "NoSophos.zip", [] {},
       script + "not run: /opt/purgona/Script.zip has no entry "
                "Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall",
       "Failed uninstall: -4\n"},
      {"no osascript", "Script.zip", [] { ASSERT_EQ(0, ::unlink("/usr/bin/osascript")); },
       script + "failed: /usr/bin/osascript cannot be run: No such file or directory",
       "system error!Failed uninstall: -1\n"},
      {"an osascript of another user", "Script.zip",
       [] { ASSERT_EQ(0, ::chown("/usr/bin/osascript", 1000, 1000)); },
       script + "failed: /usr/bin/osascript is not run as root: /usr/bin/osascript belongs to uid 1000, "
                "neither root nor an administrator",
       "system error!Failed uninstall: -1\n"},
      {"a script that fails", "Failing.zip", [] {},
       script + "failed: /usr/bin/osascript ended with status 3",
       "system error!Failed uninstall: -1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInSandbox([&c] {
      InstallProducts({8001});
      InstallProgram(kFolder, c.archive);
      c.spoil();
      // The same failure ends with the same status whether -s chose the product or not.
      for (const std::vector<std::string>& command : {Command({"-s", "8001", "-u"}), Command({"-u"})}) {
        SCOPED_TRACE(command.size());
        std::string out;
        EXPECT_EQ(RunProgram(command, out), rcPartialSucceeded) << out;
        const size_t said = After(out, c.why);
        EXPECT_NE(said, std::string::npos) << out;
        EXPECT_NE(After(out, c.code, said == std::string::npos ? 0 : said), std::string::npos) << out;
        EXPECT_NE(ReadFile("/opt/purgona/Purgona_Log.txt").find(c.why), std::string::npos);
      }
    });
  }
}

TEST(CommandLine, NotRootIsRefused) {
  testsupport::RunAsUnprivileged([] {
    testing::internal::CaptureStdout();
    char program[] = "purgona";
    char option[] = "-i";
    char* argv[] = {program, option, nullptr};
    EXPECT_EQ(Purgona_CLI_main(2, argv), rcAdminRequired);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Sorry, You are currently running in a non-Administrator user.\nPlease type \"sudo\" command to "
              "retry.\n\n");
  });
}

TEST(CommandLine, ListsSupportedProductsFromTheTablesBesideIt) {
  RunInSandbox([] {
    InstallProducts({8001, 7777});
    InstallProgram(kFolder);
    // Tables planted in the current folder are never read: these would list nothing.
    WriteFile("/var/planted/tables.dat", "not an archive");
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-i"}), out, "/var/planted"), 0) << out;
    EXPECT_NE(out.find("Operation succeded!\nReturn code 0\nProduct(s) detected:\n\n"), std::string::npos) << out;
    const size_t sophos = After(out, "\n******\nAntivirus:\n***\nName: Sophos Anti-Virus\nVendor: Sophos\n"
                                     "Detected Version: 8.0.12\nId: 8001\nIsExpired: ");
    EXPECT_NE(After(out, "Available uninstall mode: 1\nTobeExcluded: No\n\n", sophos), std::string::npos) << out;
    EXPECT_NE(out.find("\n******\nAntispyware:\n***\nName: Sophos Anti-Virus\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Name: Fixture Unlisted"), std::string::npos) << out;
    EXPECT_NE(out.find(kLogEnd), std::string::npos) << out;
    // The default log lies beside the program.
    EXPECT_NE(ReadFile("/opt/purgona/Purgona_Log.txt").find("option --detected\n"), std::string::npos);
  });
}

TEST(CommandLine, RemovalsAndTheirSettings) {
  RunInSandbox([] {
    InstallProducts({8001, 11000, 23000});
    InstallProgram(kFolder);
    InstallProgram("/opt/failing", "Failing.zip");
    WriteFile("/opt/purgona/rules.txt", "{Intego}{VirusBarrier}{10.6}\n");
    WriteFile("/opt/purgona/bad-rules.txt", "abc\n");
    WriteFile("/var/lists/rules.txt", "{Intego}{VirusBarrier}{10.6}\n");
    const std::string sophosScript = "script Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall\n";
    ExpectRuns({
        {{"-w", "1", "-u"}, 0, sophosScript.c_str(), ""},
        {{"-w", "1", "-u"}, 0, "script error output Purgona_Sophos", ""},
        {{"-w", "0", "-u"}, 0, "Calling Uninstall for Sophos Anti-Virus 7.x\n", sophosScript.c_str()},
        // 0 turns the scripts' output off, their error output too.
        {{"--print=0", "-u"}, 0, "Calling Uninstall for Sophos Anti-Virus 7.x\n", "script error output"},
        {{"-s", "6006", "-u"}, 2, "6006: This will uninstall the product parameter option does not exist.\n", ""},
        {{"-s", "23000", "-u", "-r"}, 2, "Calling Uninstall for Transmission 1.x\n", ""},
        {{"-x", "rules.txt", "-u"}, 0, "Calling Uninstall for Sophos Anti-Virus 7.x\n", "VirusBarrier X6 10.6.x"},
        {{"-x", "bad-rules.txt", "-u"}, 10, "The exclusion list could not be used; no product is uninstalled.\n",
         "Calling Uninstall"},
        // An absolute path is the list's own, not one in the program's folder.
        {{"-x", "/var/lists/rules.txt", "-u"}, 0, "Calling Uninstall for Sophos Anti-Virus 7.x\n",
         "VirusBarrier X6 10.6.x"},
        {{"-x", "/opt/purgona/rules.txt", "-i"}, 0, "TobeExcluded: Yes\n", "not found"},
        {{"-l", "1", "-r"}, 0, "*** Calling UninstallProducts ***", ""},
        {{"-r"}, 0, "Calling Uninstall for Transmission 1.x\n", "*** Calling"},
    });
    std::string out;
    EXPECT_EQ(RunProgram({"/opt/failing/purgona", "-u"}, out), 1) << out;
    EXPECT_EQ(RunProgram({"/opt/failing/purgona", "-r", "-u"}, out), 1) << out;

    // Log paths: a full path makes its folders; a bare name lies in the current folder.
    testsupport::MakeDirs("/var/here");
    EXPECT_EQ(RunProgram(Command({"-p", "/var/logs/deep/run.txt", "-V"}), out), 0);
    EXPECT_EQ(access("/var/logs/deep/run.txt", F_OK), -1);  // pass 1 ended the run before -p
    EXPECT_EQ(RunProgram(Command({"-p", "/var/logs/deep/run.txt", "-r"}), out), 0);
    EXPECT_NE(ReadFile("/var/logs/deep/run.txt").find(kLogEnd), std::string::npos);
    EXPECT_EQ(RunProgram(Command({"-p", "here.txt", "-r"}), out, "/var/here"), 0);
    EXPECT_NE(ReadFile("/var/here/here.txt").find(kLogEnd), std::string::npos);
  });
}

// -p as root where another user can plant names: a link of theirs on the way to the log (at its
// folder, at a folder above, inside their own folder in the sticky /tmp) or at the log's name,
// a pipe, a second name of a root-only file or a file of the user's own there. Each is refused
// before anything is done, with the log error as exit code and the reason on standard error, and
// nothing is written where the user points; so is a log that cannot be made at all. A refused
// path leaves no folder made on the way to it. Logs written are root's alone: a new one, and
// root's own of an earlier run that others could read.
TEST(CommandLine, LogPathsThroughAnotherUsersNames) {
  RunInSandbox([] {
    ::umask(022);  // a log made readable by others would show under it
    InstallProducts({8001});
    InstallProgram(kFolder);
    const uid_t user = 501;
    testsupport::MakeDirs("/var/rootonly", 0700);
    WriteFile("/var/rootonly/victim", "root's own\n", 0600);
    testsupport::MakeDirs("/var/shared/logs");
    testsupport::MakeDirs("/tmp/purgona-user");
    ASSERT_EQ(0, ::chmod("/tmp", 01777));
    for (const char* folder : {"/var/shared", "/var/shared/logs", "/tmp/purgona-user"})
      ASSERT_EQ(0, ::chown(folder, user, user)) << folder;
    const struct {
      const char* link;
      const char* target;
    } links[] = {
        {"/var/shared/dir", "/var/rootonly"},
        {"/var/shared/up", "/var"},
        {"/tmp/purgona-user/dir", "/var/rootonly"},
        {"/var/shared/logs/linked.txt", "/var/rootonly/victim"},
    };
    for (const auto& link : links) {
      ASSERT_EQ(0, ::symlink(link.target, link.link)) << link.link;
      ASSERT_EQ(0, ::lchown(link.link, user, user)) << link.link;
    }
    ASSERT_EQ(0, ::mkfifo("/var/shared/logs/fifo.txt", 0666));
    ASSERT_EQ(0, ::link("/var/rootonly/victim", "/var/shared/logs/second.txt"));
    // A file of the user's own at the log's name: root's lines would be the user's to read and
    // to rewrite.
    WriteFile("/var/shared/logs/users.txt", "user's own\n", 0666);
    ASSERT_EQ(0, ::chown("/var/shared/logs/users.txt", user, user));

    const struct {
      const char* what;
      const char* log;
      const char* why;  // on standard error, after the log's path
    } refused[] = {
        {"a user's link at the folder", "/var/shared/dir/run.txt",
         "leads through /var/shared/dir, a link of uid 501"},
        {"a user's link at a folder above", "/var/shared/up/rootonly/run.txt",
         "leads through /var/shared/up, a link of uid 501"},
        {"a user's link in the user's folder in sticky /tmp", "/tmp/purgona-user/dir/run.txt",
         "leads through /tmp/purgona-user/dir, a link of uid 501"},
        {"a link at the name", "/var/shared/logs/linked.txt", "is a link"},
        {"a pipe at the name", "/var/shared/logs/fifo.txt", "is not a regular file"},
        {"a second name of a root-only file", "/var/shared/logs/second.txt", "has 2 names (hard links)"},
        {"a file of the user's own", "/var/shared/logs/users.txt", "belongs to uid 501"},
        {"a file where a folder would be made", "/var/rootonly/victim/run.txt",
         "cannot be opened: its folder /var/rootonly/victim: Not a directory"},
        {"a folder's path", "/var/shared/logs/", "names no file"},
        // Past folders that are missing: judged before one is made, or what was made is gone.
        {"a folder's path below missing folders", "/var/fresh1/sub/", "names no file"},
        {"a user's link past missing folders", "/var/fresh2/sub/../../shared/dir/run.txt",
         "leads through /var/fresh2/sub/../../shared/dir, a link of uid 501"},
        {"a folder at the name past missing folders", "/var/fresh3/sub/../../shared",
         "is not a regular file"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.what);
      std::string out;
      std::string errors;
      EXPECT_EQ(RunProgram(Command({"-p", c.log, "-i"}), out, std::string(), &errors), rcLogError) << out;
      EXPECT_NE(errors.find("The log file " + std::string(c.log) + " " + c.why + "; nothing is done.\n"),
                std::string::npos)
          << errors;
      EXPECT_EQ(out.find("Operation succeded!"), std::string::npos) << out;
      EXPECT_EQ(testsupport::ListingOrder("/var/rootonly"), std::vector<std::string>{"victim"});
      EXPECT_EQ(ReadFile("/var/rootonly/victim"), "root's own\n");
      EXPECT_EQ(ReadFile("/var/shared/logs/users.txt"), "user's own\n");
      for (const char* fresh : {"/var/fresh1", "/var/fresh2", "/var/fresh3"})
        EXPECT_FALSE(testsupport::PathExists(fresh)) << fresh;
    }

    // The good case: the folders are made and the log is written, readable by root alone
    // whatever the umask lets through; root's own log of an earlier run is appended to.
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-p", "/var/logs/deep/run.txt", "-i"}), out), 0) << out;
    EXPECT_NE(ReadFile("/var/logs/deep/run.txt").find(kLogEnd), std::string::npos);
    EXPECT_EQ(RunProgram(Command({"-i"}), out), 0) << out;
    for (const char* log : {"/var/logs/deep/run.txt", "/opt/purgona/Purgona_Log.txt"}) {
      struct stat info;
      ASSERT_EQ(0, ::lstat(log, &info)) << log;
      EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), info.st_mode) << log;
    }
    // Root's own logs of earlier runs that group or others may read, the -p one and the default
    // one: appended to and made owner-only before the run's first line.
    const struct {
      const char* log;
      mode_t mode;
      std::vector<std::string> arguments;
    } earlier[] = {
        {"/var/logs/earlier.txt", 0644, {"-p", "/var/logs/earlier.txt", "-i"}},
        {"/var/logs/shared.txt", 0666, {"-p", "/var/logs/shared.txt", "-i"}},
        {"/opt/purgona/Purgona_Log.txt", 0640, {"-i"}},
    };
    for (const auto& c : earlier) {
      SCOPED_TRACE(c.log);
      WriteFile(c.log, "earlier run\n", c.mode);
      ASSERT_EQ(0, ::chmod(c.log, c.mode));
      EXPECT_EQ(RunProgram(Command(c.arguments), out), 0) << out;
      EXPECT_EQ(ReadFile(c.log).find("earlier run\n"), 0u);
      EXPECT_NE(ReadFile(c.log).find(kLogEnd), std::string::npos);
      struct stat info;
      ASSERT_EQ(0, ::lstat(c.log, &info));
      EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), info.st_mode);
    }
  });
}

// As root the exclusion list decides what root removes: a list another user owns, or could
// replace, in the shared folder or their own, and a link at the list's name (root's own too,
// and one leading to a file only root may read), and a second name (hard link) of such a file
// in the sticky folder, are refused with the list's status, naming why, before a line of them is
// read, on the console or in the log; nothing is removed. Root's own list in the sticky
// /Users/Shared protects as anywhere.
TEST(CommandLine, AsRootOnlyAListRootTrustsIsRead) {
  RunInSandbox([] {
    InstallProducts({8001, 11000});
    InstallProgram(kFolder);
    const uid_t user = 501;
    const char kRule[] = "{Intego}{VirusBarrier}{10.6}\n";
    testsupport::MakeDirs("/Users/Shared");
    ASSERT_EQ(0, ::chmod("/Users/Shared", 01777));
    testsupport::MakeDirs("/Users/tester");
    ASSERT_EQ(0, ::chown("/Users/tester", user, user));
    WriteFile("/Users/Shared/users.txt", kRule);
    ASSERT_EQ(0, ::chown("/Users/Shared/users.txt", user, user));
    WriteFile("/Users/Shared/writable.txt", kRule, 0666);
    WriteFile("/Users/tester/roots.txt", kRule);
    WriteFile("/root/secret.txt", "{Sophos}{SECRET-TOKEN}{}\nSECRET-LINE\n", 0600);
    ASSERT_EQ(0, ::symlink("/root/secret.txt", "/Users/Shared/secret.txt"));
    ASSERT_EQ(0, ::lchown("/Users/Shared/secret.txt", user, user));
    WriteFile("/Users/Shared/roots.txt", kRule);
    ASSERT_EQ(0, ::symlink("/Users/Shared/roots.txt", "/Users/Shared/roots-link.txt"));
    ASSERT_EQ(0, ::link("/root/secret.txt", "/Users/Shared/second.txt"));

    const struct {
      const char* list;
      const char* why;
    } refused[] = {
        {"/Users/Shared/users.txt", "/Users/Shared/users.txt belongs to uid 501, neither root nor an administrator"},
        {"/Users/Shared/writable.txt", "/Users/Shared/writable.txt is writable by others"},
        {"/Users/tester/roots.txt", "/Users/tester belongs to uid 501, neither root nor an administrator"},
        {"/Users/Shared/secret.txt", "/Users/Shared/secret.txt is a link"},
        {"/Users/Shared/roots-link.txt", "/Users/Shared/roots-link.txt is a link"},
        {"/Users/Shared/second.txt", "/Users/Shared/second.txt has 2 names (hard links)"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.list);
      for (const char* action : {"-i", "-u"}) {
        std::string out;
        EXPECT_EQ(RunProgram(Command({"-x", c.list, action}), out), rcExclusionListError) << out;
        EXPECT_NE(out.find("The excluded file path is not trusted by root: " + std::string(c.list) + " (" + c.why +
                           ")."),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
        EXPECT_EQ(out.find("Product/s will be excluded"), std::string::npos) << out;
      }
      EXPECT_EQ(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find("SECRET"), std::string::npos);
    }
    EXPECT_TRUE(ScriptRuns().empty());

    std::string out;
    EXPECT_EQ(RunProgram(Command({"-x", "/Users/Shared/roots.txt", "-u"}), out), 0) << out;
    EXPECT_NE(out.find("Calling Uninstall for Sophos Anti-Virus 7.x\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("VirusBarrier X6 10.6.x"), std::string::npos) << out;
  });
}

#ifdef UNINSTALLERCORE_DEMO_DIR
// The demo's tables, script archive and exclusion list beside the program; the demo's products
// laid out (the fixture products of the same names, ids and versions).
void InstallDemo(const std::string& folder) {
  InstallProducts({8001, 11000, 23000});
  InstallProgram(folder);
  for (const char* name : {"tables.dat", "Script.zip", "demo-exclusions.txt"})
    WriteFile(folder + "/" + name, ReadFile(std::string(UNINSTALLERCORE_DEMO_DIR) + name));
}

// An administrator's bundle whose identifier the loose lookup takes for VirusBarrier X6's
// (com.intego.NetUpdate holds com.intego) lends the product its name for display; the list
// protects the product under the name detected all the same, in every run of the list: the
// listing, -u and -s. The product's own bundle belongs to an administrator as well (as one
// dragged into /Applications does), so that both are trusted and the first in the bundles' order
// is taken: Helper.app's name comes before the product's.
TEST(CommandLine, ExclusionListHoldsAgainstAnotherBundlesName) {
  RunInSandbox([] {
    const std::string vb = "/Applications/VirusBarrier X6.app";
    testsupport::LayOutMacApplications();
    testsupport::MakeAdministratorsBundle("/Applications/Helper.app", "com.intego", "1.0",
                                          "\t<key>CFBundleName</key>\n\t<string>Helper</string>\n");
    InstallDemo(kFolder);
    ASSERT_EQ(0, ::system(("chown -R 502:80 '" + vb + "'").c_str()));

    const char kIgnored[] = "Product is in exclusion list,therefore it will be ignored: Intego Helper 10.6.3\n";
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-x", "demo-exclusions.txt", "-i"}), out), 0) << out;
    EXPECT_NE(After(out, "Name: Helper\nVendor: Intego\n"), std::string::npos) << out;
    EXPECT_NE(After(out, "TobeExcluded: Yes\n", After(out, "Name: Helper\nVendor: Intego\n")), std::string::npos)
        << out;
    EXPECT_EQ(RunProgram(Command({"-x", "demo-exclusions.txt", "-s", "11000", "-u"}), out), 2) << out;
    EXPECT_NE(out.find("But this product has been excluded.\n"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(Command({"-x", "demo-exclusions.txt", "-u"}), out), 0) << out;
    EXPECT_NE(out.find(kIgnored), std::string::npos) << out;
    EXPECT_NE(out.find("Calling Uninstall for Sophos Anti-Virus 7.x\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Calling Uninstall for Intego"), std::string::npos) << out;
    EXPECT_TRUE(testsupport::PathExists(vb + "/Contents/Info.plist"));
    EXPECT_FALSE(testsupport::PathExists("/Applications/Sophos Anti-Virus.app"));
  });
}

// Two root's copies of one product, Sophos Anti-Virus.app in /Applications (8.0.12) and in
// /Applications/Tools (8.1.0), made in either order and so listed in either order: the listing
// reads the version of the same copy, the shallower.
TEST(CommandLine, CopiesOfABundleMadeInEitherOrderGiveOneVersion) {
  for (const bool deepFirst : {true, false}) {
    SCOPED_TRACE(deepFirst ? "the deeper copy made first" : "the shallower copy made first");
    RunInSandbox([deepFirst] {
      const std::string deep = "/Applications/Tools/Sophos Anti-Virus.app";
      if (deepFirst) testsupport::MakeAppBundle(deep, "com.sophos.sav", "8.1.0");
      InstallDemo(kFolder);
      if (!deepFirst) testsupport::MakeAppBundle(deep, "com.sophos.sav", "8.1.0");
      ASSERT_TRUE(testsupport::ListBefore("/Applications", deepFirst ? "Tools" : "Sophos Anti-Virus.app",
                                          deepFirst ? "Sophos Anti-Virus.app" : "Tools"));
      std::string out;
      EXPECT_EQ(RunProgram(Command({"-i"}), out), 0) << out;
      EXPECT_NE(out.find("Detected Version: 8.0.12\nId: 8001\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("8.1.0"), std::string::npos) << out;
    });
  }
}

// Another user's Helper.app with VirusBarrier X6's own identifier, listed before root's
// VirusBarrier X6 (10.6.3) in the Mac's /Applications, at a version that reads as another
// uninstall row's (10.5.9), as the same row's in another spelling (10.06.3) or as none (99):
// the version shown and the row run are the real bundle's, and the listing and the log name the
// bundle the version was read from and the one passed over, with why. No exclusion list.
TEST(CommandLine, AnotherUsersBundleLendsNoVersion) {
  for (const char* planted : {"10.06.3", "10.5.9", "99"}) {
    SCOPED_TRACE(planted);
    RunInSandbox([planted] {
      const std::string vb = "/Applications/VirusBarrier X6.app";
      const std::string helper = "/Applications/Shared Tools/Helper.app";
      testsupport::MakeAppBundle(helper, "com.intego.NetUpdate", planted);
      testsupport::ChownTree("/Applications/Shared Tools", 65534);
      InstallDemo(kFolder);
      ASSERT_TRUE(testsupport::ListBefore("/Applications", "Shared Tools", "VirusBarrier X6.app"));
      const std::string named = "Version of 11000, 10.6.3 read from " + vb + "; bundles passed over: " + helper +
                                " (not trusted: /Applications/Shared Tools belongs to uid 65534, neither root nor "
                                "an administrator)";
      std::string out;
      EXPECT_EQ(RunProgram(Command({"-i"}), out), 0) << out;
      EXPECT_NE(out.find(named + "\n"), std::string::npos) << out;
      EXPECT_NE(After(out, "Name: VirusBarrier X6\nVendor: Intego\nDetected Version: 10.6.3\nId: 11000\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(RunProgram(Command({"-s", "11000", "-u"}), out), 0) << out;
      EXPECT_NE(out.find("Calling Uninstall for Intego VirusBarrier X6 10.6.x\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("Calling Uninstall for Intego VirusBarrier X5"), std::string::npos) << out;
      EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(named), std::string::npos);
      EXPECT_FALSE(testsupport::PathExists(vb));
      EXPECT_TRUE(testsupport::PathExists(helper + "/Contents/Info.plist"));
    });
  }
}

// Root's VirusBarrier X6 bundle whose Contents another user owns, its Info.plist rewritten to
// 10.5.9 (X5's row): root takes no version from it, so the product is not detected and no
// uninstall function runs for it; the listing and the log say which bundle was passed over and
// why. Sophos, root's own, is detected and removed as ever.
TEST(CommandLine, AUsersContentsInRootsBundleGivesNoVersion) {
  RunInSandbox([] {
    const std::string vb = "/Applications/VirusBarrier X6.app";
    InstallDemo(kFolder);
    testsupport::MakeAppBundle(vb, "com.intego.NetUpdate", "10.5.9");
    testsupport::ChownTree(vb + "/Contents", 65534);
    const std::string passed = "Product 11000 not detected, read from no application bundle; bundles passed over: " +
                               vb + " (not trusted: " + vb +
                               "/Contents belongs to uid 65534, neither root nor an administrator)";
    std::string out;
    EXPECT_EQ(RunProgram(Command({"-i"}), out), 0) << out;
    EXPECT_NE(out.find(passed + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Id: 11000"), std::string::npos) << out;
    EXPECT_NE(out.find("Name: Sophos Anti-Virus\n"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(Command({"-u"}), out), 0) << out;
    EXPECT_EQ(out.find("Calling Uninstall for Intego"), std::string::npos) << out;
    EXPECT_NE(out.find("Calling Uninstall for Sophos Anti-Virus 7.x\n"), std::string::npos) << out;
    EXPECT_EQ(RunProgram(Command({"-s", "11000", "-u"}), out), 2) << out;
    EXPECT_EQ(out.find("Calling Uninstall for Intego"), std::string::npos) << out;
    EXPECT_TRUE(testsupport::PathExists(vb + "/Contents/Info.plist"));
    EXPECT_NE(ReadFile(std::string(kFolder) + "/Purgona_Log.txt").find(passed), std::string::npos);
  });
}
#endif

}  // namespace

// The command-line option parser: argument vectors against option tables, as records in parse
// order or an error text with no records.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Arg_parser.h"

namespace {

using Records = std::vector<std::pair<int, std::string>>;

// The uninstaller's options as the parser's own examples use them.
const Arg_parser::Option kOptions[] = {{'u', "uninstall", Arg_parser::kNoArgument},
                                       {'s', "single", Arg_parser::kRequiredArgument},
                                       {'r', "removep2p", Arg_parser::kNoArgument},
                                       {'v', "verbose", Arg_parser::kNoArgument},
                                       {'V', "version", Arg_parser::kNoArgument},
                                       {0, nullptr, Arg_parser::kNoArgument}};

// Optional arguments, a long-only option and two names of one option.
const Arg_parser::Option kMoreOptions[] = {{'c', "color", Arg_parser::kOptionalArgument},
                                           {256, "orphan", Arg_parser::kNoArgument},
                                           {'q', "quiet", Arg_parser::kNoArgument},
                                           {'q', "quieter", Arg_parser::kNoArgument},
                                           {'o', nullptr, Arg_parser::kRequiredArgument},
                                           {0, nullptr, Arg_parser::kNoArgument}};

Records RecordsOf(const Arg_parser& parser) {
  Records records;
  for (int i = 0; i < parser.arguments(); ++i)
    records.emplace_back(parser.code(i), parser.argument(i));
  return records;
}

Arg_parser Parse(const std::vector<const char*>& args, const Arg_parser::Option* options,
                 bool inOrder = false) {
  std::vector<const char*> argv = {"purgona"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Arg_parser(static_cast<int>(argv.size()), argv.data(), options, inOrder);
}

struct Case {
  std::vector<const char*> args;
  Records records;
  std::string error;  // when set, no records
};

template <size_t N>
void ExpectCases(const Case (&cases)[N], const Arg_parser::Option* options) {
  for (const Case& c : cases) {
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" [") + arg + "]";
    const Arg_parser parser = Parse(c.args, options);
    EXPECT_EQ(c.error, parser.error()) << shown;
    EXPECT_EQ(c.records, RecordsOf(parser)) << shown;
  }
}

// An argument is told apart by where it stood: in its option's token, or the argument after it.
TEST(ArgParser, TellsAnArgumentGivenApart) {
  const struct {
    std::vector<const char*> args;
    bool separate;
  } cases[] = {{{"-s7"}, false},          {{"-s", "7"}, true},         {{"-us", "-u"}, true},
               {{"--single=7"}, false},   {{"--single", "7"}, true},   {{"--sin", "--u"}, true},
               {{"--single=-u"}, false}};
  for (const auto& c : cases) {
    const Arg_parser parser = Parse(c.args, kOptions);
    ASSERT_EQ("", parser.error());
    const int last = parser.arguments() - 1;
    EXPECT_EQ('s', parser.code(last)) << c.args[0];
    EXPECT_EQ(c.separate, parser.separate(last)) << c.args[0];
  }
  EXPECT_FALSE(Parse({"-u", "x"}, kOptions).separate(1));  // a non-option
  EXPECT_FALSE(Parse({"-u"}, kOptions).separate(5));       // outside the records
}

TEST(ArgParser, ParsesTheCaseTable) {
  const Case cases[] = {
      // Long options: abbreviations, ambiguity, arguments after "=" or in the next argument.
      {{"--remove"}, {{'r', ""}}, ""},
      {{"--ver"}, {}, "option '--ver' is ambiguous"},
      {{"--vers"}, {{'V', ""}}, ""},
      {{"--version"}, {{'V', ""}}, ""},
      {{"--single=7"}, {{'s', "7"}}, ""},
      {{"--single", "7"}, {{'s', "7"}}, ""},
      {{"--sin=7=8"}, {{'s', "7=8"}}, ""},
      {{"--single="}, {}, "option '--single' requires an argument"},
      {{"--single"}, {}, "option '--single' requires an argument"},
      {{"--single", ""}, {}, "option '--single' requires an argument"},
      {{"--single", "--uninstall"}, {{'s', "--uninstall"}}, ""},
      {{"--uninstall=1"}, {}, "option '--uninstall' doesn't allow an argument"},
      {{"--uni=1"}, {}, "option '--uninstall' doesn't allow an argument"},
      {{"--bogus=3"}, {}, "unrecognized option '--bogus=3'"},
      {{"-u", "--removep2px"}, {}, "unrecognized option '--removep2px'"},
      // Short options: groups, the rest of a token as the argument, the next argument.
      {{"-s7"}, {{'s', "7"}}, ""},
      {{"-s", "7"}, {{'s', "7"}}, ""},
      {{"-us7"}, {{'u', ""}, {'s', "7"}}, ""},
      {{"-su"}, {{'s', "u"}}, ""},
      {{"-uvr"}, {{'u', ""}, {'v', ""}, {'r', ""}}, ""},
      {{"-s", "-u"}, {{'s', "-u"}}, ""},
      {{"-s"}, {}, "option requires an argument -- s"},
      {{"-us", ""}, {}, "option requires an argument -- s"},
      {{"-z"}, {}, "invalid option -- z"},
      {{"-uz"}, {}, "invalid option -- z"},
      {{"-u", "x", "-z"}, {}, "invalid option -- z"},
      // Non-options follow the options; "--" ends the options.
      {{"x", "--", "-u"}, {{0, "x"}, {0, "-u"}}, ""},
      {{"-u", "x"}, {{'u', ""}, {0, "x"}}, ""},
      {{"x", "-u", "y"}, {{'u', ""}, {0, "x"}, {0, "y"}}, ""},
      {{"x", "-u", "--", "y", "--single"}, {{'u', ""}, {0, "x"}, {0, "y"}, {0, "--single"}}, ""},
      {{"-", ""}, {{0, "-"}, {0, ""}}, ""},
      {{"--"}, {}, ""},
      {{}, {}, ""},
  };
  ExpectCases(cases, kOptions);
}

TEST(ArgParser, TakesOptionalArgumentsAndLongOnlyOptions) {
  const Case cases[] = {
      {{"--color"}, {{'c', ""}}, ""},
      {{"--color", "red"}, {{'c', ""}, {0, "red"}}, ""},  // an optional argument needs "="
      {{"--col=red"}, {{'c', "red"}}, ""},
      {{"--color="}, {{'c', ""}}, ""},
      {{"-c"}, {{'c', ""}}, ""},
      {{"-cred"}, {{'c', "red"}}, ""},
      {{"--orph"}, {{256, ""}}, ""},
      {{"--orphan=1"}, {}, "option '--orphan' doesn't allow an argument"},
      // Two names of one option (same code and mode) are no ambiguity; the first row answers.
      {{"--qui"}, {{'q', ""}}, ""},
      {{"-o", "file"}, {{'o', "file"}}, ""},
      {{"-ofile"}, {{'o', "file"}}, ""},
  };
  ExpectCases(cases, kMoreOptions);
}

TEST(ArgParser, KeepsNonOptionsInPlaceWhenAskedTo) {
  const Arg_parser parser = Parse({"x", "-u", "y", "--", "-r"}, kOptions, true);
  EXPECT_EQ("", parser.error());
  EXPECT_EQ((Records{{0, "x"}, {'u', ""}, {0, "y"}, {0, "-r"}}), RecordsOf(parser));
}

TEST(ArgParser, ParsesOneToken) {
  const struct {
    const char* token;
    const char* next;
    Records records;
    std::string error;
  } cases[] = {
      {"--single", "7", {{'s', "7"}}, ""},
      {"--single", nullptr, {}, "option '--single' requires an argument"},
      {"-s7", nullptr, {{'s', "7"}}, ""},
      {"-s", "7", {{'s', "7"}}, ""},
      {"-uv", "7", {{'u', ""}, {'v', ""}}, ""},
      {"--ver", nullptr, {}, "option '--ver' is ambiguous"},
      {"-z", nullptr, {}, "invalid option -- z"},
      {"--", "x", {}, ""},
      {"word", "x", {{0, "word"}}, ""},
      {"-", nullptr, {{0, "-"}}, ""},
      {"", "x", {}, ""},
      {nullptr, "x", {}, ""},
  };
  for (const auto& c : cases) {
    const Arg_parser parser(c.token, c.next, kOptions);
    const std::string shown = c.token != nullptr ? c.token : "(null)";
    EXPECT_EQ(c.error, parser.error()) << shown;
    EXPECT_EQ(c.records, RecordsOf(parser)) << shown;
  }
  EXPECT_EQ(0, Arg_parser("-u", nullptr, nullptr).arguments());
}

TEST(ArgParser, AnswersOutsideTheRecordsAndForMissingInput) {
  const Arg_parser parsed = Parse({"-u"}, kOptions);
  EXPECT_EQ(0, parsed.code(-1));
  EXPECT_EQ(0, parsed.code(1));
  EXPECT_EQ("", parsed.argument(1));

  const Arg_parser failed = Parse({"-z"}, kOptions);
  EXPECT_EQ(0, failed.code(0));
  EXPECT_EQ("invalid option -- z", failed.argument(0));  // the error text, outside the records

  const char* argv[] = {"purgona", "-u"};
  EXPECT_EQ(0, Arg_parser(2, nullptr, kOptions).arguments());
  EXPECT_EQ(0, Arg_parser(2, argv, nullptr).arguments());
  EXPECT_EQ(0, Arg_parser(1, argv, kOptions).arguments());
  EXPECT_EQ("", Arg_parser(2, argv, nullptr).error());
}

}  // namespace

// The command-line option parser: the input is an argument vector, one argument a line, parsed
// against the uninstaller's option table in both orders and token by token.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Arg_parser.h"
#include "FuzzSupport.h"

namespace {

const Arg_parser::Option kOptions[] = {
    {'V', "version", Arg_parser::kNoArgument},     {'h', "help", Arg_parser::kNoArgument},
    {'d', "debugmode", Arg_parser::kRequiredArgument},
    {'w', "print", Arg_parser::kRequiredArgument}, {'l', "loglevel", Arg_parser::kRequiredArgument},
    {'p', "logpath", Arg_parser::kRequiredArgument}, {'i', "detected", Arg_parser::kNoArgument},
    {'u', "uninstall", Arg_parser::kNoArgument},   {'r', "removep2p", Arg_parser::kNoArgument},
    {'x', "exclusion", Arg_parser::kRequiredArgument},
    {'s', "single", Arg_parser::kRequiredArgument}, {'q', "quiet", Arg_parser::kNoArgument},
    {'v', "verbose", Arg_parser::kNoArgument},     {'c', "color", Arg_parser::kOptionalArgument},
    {256, "orphan", Arg_parser::kNoArgument},      {0, nullptr, Arg_parser::kNoArgument}};

bool KnownCode(int code) {
  if (code == 0) return true;
  for (const Arg_parser::Option* row = kOptions; row->code != 0; ++row)
    if (row->code == code) return true;
  return false;
}

void Check(const Arg_parser& parser) {
  if (!parser.error().empty() && parser.arguments() != 0) {
    std::fprintf(stderr, "Records kept after an error\n");
    std::abort();
  }
  for (int i = 0; i < parser.arguments(); ++i) {
    if (!KnownCode(parser.code(i))) {
      std::fprintf(stderr, "A record's code is in no row of the table\n");
      std::abort();
    }
    // Only an option's argument can have been the next argument, and it is never empty.
    if (parser.separate(i) && (parser.code(i) == 0 || parser.argument(i).empty())) {
      std::fprintf(stderr, "A non-option or an empty argument was taken as the next argument\n");
      std::abort();
    }
  }
  if (parser.code(parser.arguments()) != 0 || parser.argument(-1) != parser.error() ||
      parser.separate(parser.arguments())) {
    std::fprintf(stderr, "An index outside the records answered\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1, "purgona");
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  const Arg_parser permuted(argc, argv.data(), kOptions, false);
  const Arg_parser inOrder(argc, argv.data(), kOptions, true);
  Check(permuted);
  Check(inOrder);
  // The order of the non-options changes nothing else.
  if (permuted.error() != inOrder.error() || permuted.arguments() != inOrder.arguments()) {
    std::fprintf(stderr, "The two orders disagree\n");
    std::abort();
  }
  for (int i = 1; i < argc; ++i) Check(Arg_parser(argv[i], argv[i + 1], kOptions));
  fuzzsupport::EndInput();
  return 0;
}

// Arg_parser: a program's argument vector as an ordered list of records, one per option found
// (with its argument) and one per non-option argument, by the POSIX and GNU conventions: grouped
// one-letter options after "-", long options after "--" abbreviated to any unambiguous prefix
// with their argument after "=" or in the next argument, and "--" ending the options. On the
// first error the parser keeps an error text and no records.
#pragma once

#include <string>
#include <vector>

class Arg_parser {
 public:
  enum Arg_mode { kNoArgument = 0, kRequiredArgument = 1, kOptionalArgument = 2 };

  // One row of the caller's option table; a row whose code is 0 ends the table.
  struct Option {
    int code;          // the short option's character, or a value above 255 for a long-only one
    const char* name;  // the long name without "--", or null for a short-only option
    Arg_mode mode;
  };

  // One parsed item: an option's code and argument, or code 0 and a non-option's text.
  struct Record {
    int code;
    std::string argument;
    bool separate = false;  // the argument was the next argument, not part of its option's token
    explicit Record(int c = 0, const std::string& text = std::string())
        : code(c), argument(text) {}
  };

  // Parses argv[1] to argv[argc - 1]. Without `in_order` the non-options follow the options,
  // in the order met; with it they stay where they stood.
  Arg_parser(int argc, const char* const argv[], const Option options[], bool in_order = false);
  // Parses one token, `next` being its possible argument (null for none).
  Arg_parser(const char* token, const char* next, const Option options[]);

  // Empty when parsing succeeded.
  const std::string& error() const { return m_error; }
  int arguments() const { return static_cast<int>(m_records.size()); }
  // 0 for an index outside the records.
  int code(int i) const;
  // The error text for an index outside the records.
  const std::string& argument(int i) const;
  // Whether record i's argument came as the argument after its option ("-s 7", "--single 7")
  // rather than in the option's own token ("-s7", "--single=7"): a caller may refuse a next
  // argument that reads as an option; false for an index outside the records.
  bool separate(int i) const;

 private:
  // Each adds its records and moves `index` past the arguments it used; false with the error
  // text set when the token is no valid option.
  bool ParseLongOption(const char* token, const char* next, const Option options[], int& index);
  bool ParseShortOptions(const char* token, const char* next, const Option options[],
                         int& index);

  std::string m_error;
  std::vector<Record> m_records;
};

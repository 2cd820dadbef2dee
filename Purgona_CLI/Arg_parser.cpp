// The command-line option parser: long and short options, their arguments and the non-options.
#include "Arg_parser.h"

#include <cstring>

namespace {

bool IsOptionToken(const char* token) { return token[0] == '-' && token[1] != '\0'; }

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

Arg_parser::Arg_parser(int argc, const char* const argv[], const Option options[],
                       bool in_order) {
  if (argc < 2 || argv == nullptr || options == nullptr) return;
  std::vector<std::string> nonOptions;
  int index = 1;
  while (index < argc) {
    const char* token = argv[index] != nullptr ? argv[index] : "";
    if (IsOptionToken(token)) {
      const char* next = index + 1 < argc ? argv[index + 1] : nullptr;
      if (std::strcmp(token, "--") == 0) {
        ++index;  // the rest are non-options, whatever they look like
        break;
      }
      const bool parsed = token[1] == '-' ? ParseLongOption(token, next, options, index)
                                          : ParseShortOptions(token, next, options, index);
      if (!parsed) break;
    } else {
      if (in_order) m_records.emplace_back(0, token);
      else nonOptions.push_back(token);
      ++index;
    }
  }
  if (!m_error.empty()) {
    m_records.clear();
    return;
  }
  for (const std::string& text : nonOptions) m_records.emplace_back(0, text);
  for (; index < argc; ++index)
    m_records.emplace_back(0, argv[index] != nullptr ? argv[index] : "");
}

Arg_parser::Arg_parser(const char* token, const char* next, const Option options[]) {
  if (!HasText(token) || options == nullptr) return;
  if (!IsOptionToken(token)) {
    m_records.emplace_back(0, token);
    return;
  }
  int index = 1;
  if (token[1] == '-') {
    if (token[2] != '\0') ParseLongOption(token, next, options, index);  // "--" alone: nothing
  } else {
    ParseShortOptions(token, next, options, index);
  }
  if (!m_error.empty()) m_records.clear();
}

int Arg_parser::code(int i) const {
  return i >= 0 && i < arguments() ? m_records[i].code : 0;
}

const std::string& Arg_parser::argument(int i) const {
  return i >= 0 && i < arguments() ? m_records[i].argument : m_error;
}

bool Arg_parser::separate(int i) const { return i >= 0 && i < arguments() && m_records[i].separate; }

bool Arg_parser::ParseLongOption(const char* token, const char* next, const Option options[],
                                 int& index) {
  const char* namePart = token + 2;
  const char* equals = std::strchr(namePart, '=');
  const size_t length = equals != nullptr ? static_cast<size_t>(equals - namePart)
                                          : std::strlen(namePart);

  // An exact name wins; otherwise the first row the name part begins, unless a later such row
  // differs from it in code or mode.
  int found = -1;
  bool exact = false, ambiguous = false;
  for (int i = 0; options[i].code != 0; ++i) {
    const char* name = options[i].name;
    if (name == nullptr || std::strncmp(name, namePart, length) != 0) continue;
    if (std::strlen(name) == length) {
      found = i;
      exact = true;
      break;
    }
    if (found < 0) {
      found = i;
    } else if (options[found].code != options[i].code || options[found].mode != options[i].mode) {
      ambiguous = true;
    }
  }
  if (!exact && ambiguous) {
    m_error = std::string("option '") + token + "' is ambiguous";
    return false;
  }
  if (found < 0) {
    m_error = std::string("unrecognized option '") + token + "'";
    return false;
  }

  const Option& option = options[found];
  ++index;
  m_records.emplace_back(option.code);
  if (equals != nullptr) {
    if (option.mode == kNoArgument) {
      m_error = std::string("option '--") + option.name + "' doesn't allow an argument";
      return false;
    }
    if (option.mode == kRequiredArgument && equals[1] == '\0') {
      m_error = std::string("option '--") + option.name + "' requires an argument";
      return false;
    }
    m_records.back().argument = equals + 1;
    return true;
  }
  if (option.mode == kRequiredArgument) {
    if (!HasText(next)) {
      m_error = std::string("option '--") + option.name + "' requires an argument";
      return false;
    }
    m_records.back().argument = next;
    m_records.back().separate = true;
    ++index;
  }
  return true;
}

bool Arg_parser::ParseShortOptions(const char* token, const char* next, const Option options[],
                                   int& index) {
  for (int position = 1; token[position] != '\0'; ++position) {
    const unsigned char c = static_cast<unsigned char>(token[position]);
    int found = -1;
    for (int i = 0; options[i].code != 0; ++i) {
      if (options[i].code == c) {
        found = i;
        break;
      }
    }
    if (found < 0) {
      m_error = std::string("invalid option -- ") + static_cast<char>(c);
      return false;
    }
    const Option& option = options[found];
    m_records.emplace_back(c);
    if (token[position + 1] == '\0') {
      ++index;  // the token is used up
      if (option.mode != kRequiredArgument) return true;
      if (!HasText(next)) {
        m_error = std::string("option requires an argument -- ") + static_cast<char>(c);
        return false;
      }
      m_records.back().argument = next;
      m_records.back().separate = true;
      ++index;
      return true;
    }
    if (option.mode != kNoArgument) {
      // The rest of the token is the argument: -s7, and -su gives s the argument "u".
      m_records.back().argument = token + position + 1;
      ++index;
      return true;
    }
  }
  return true;  // not reached: a token of one "-" is no option
}

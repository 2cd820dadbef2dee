// peluxdiagnose's mask: where a command begins on a line, asked by every table of commands, keys
// parted by blanks and programs reading standard input.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace masking {

LineWord ProgramName(const std::wstring& text, LineWord word) {
  // (The library's search, four characters a step, finds the last '/'.)
  const auto slash = std::find(std::make_reverse_iterator(text.begin() + word.end),
                               std::make_reverse_iterator(text.begin() + word.start), L'/');
  word.start = static_cast<size_t>(slash.base() - text.begin());
  return word;
}

namespace {

// A program's name without its folder and a quote it stands in ("'/usr/bin/sudo").
LineWord NameOf(const std::wstring& text, LineWord word) {
  word.start = OpeningQuotesEnd(text, word.start, word.end);
  return ProgramName(text, word);
}

// Words of the tables by their first character (below 128), in small letters where they are
// asked in any case: a word is held against those that begin as it does alone.
template <typename Word>
using ByFirst = std::array<std::vector<Word>, 128>;

// The names KnownCommand knows: echo and printf, the first words of kKeyPlaces' rows that a key
// follows, of kCommandRunners and kStdinReaders' programs; and the second words of the rows
// whose first is "*", asked of the word after the name.
struct KnownNames {
  ByFirst<const wchar_t*> names;
  std::vector<const wchar_t*> afterAny;
};
const KnownNames& KnownCommandNames() {
  static const KnownNames known = [] {
    KnownNames built;
    const auto add = [&](const wchar_t* word) {
      if (word != nullptr) built.names[static_cast<size_t>(word[0]) & 0x7f].push_back(word);
    };
    add(L"echo");
    add(L"printf");
    for (const KeyPlace& place : kKeyPlaces) {
      if (!place.key) continue;
      add(place.words[0]);
      if (place.words[0][0] == L'*' && place.words[0][1] == L'\0')
        built.afterAny.push_back(place.words[1]);
    }
    for (const CommandRunner& runner : kCommandRunners) add(runner.words[0]);
    for (const StdinReader& reader : kStdinReaders) add(reader.program);
    return built;
  }();
  return known;
}

// Whether a command the tables know is named at [start, end), `next` the word after it: one that
// introduces a key (any program before "config set"), runs another command or reads a password
// from standard input, or echo and printf that feed one.
bool KnownCommand(const std::wstring& text, size_t start, size_t end, const LineWord& next) {
  const LineWord name = NameOf(text, LineWord{start, end});
  const KnownNames& known = KnownCommandNames();
  const wchar_t initial = name.start < name.end ? Folded(text[name.start]) : L'\0';
  if (initial > 0 && initial < 128) {
    for (const wchar_t* word : known.names[static_cast<size_t>(initial)]) {
      if (WordIsFolded(text, name.start, name.end, word)) return true;
    }
  }
  for (const wchar_t* word : known.afterAny) {
    if (WordIsFolded(text, next.start, next.end, word)) return true;
  }
  return false;
}

// kCommandLeads by their first character, as written.
const ByFirst<const wchar_t*>& CommandLeadsByFirst() {
  static const ByFirst<const wchar_t*> leads = [] {
    ByFirst<const wchar_t*> built;
    for (const wchar_t* lead : kCommandLeads) built[static_cast<size_t>(lead[0]) & 0x7f].push_back(lead);
    return built;
  }();
  return leads;
}

// kCommandRunners by their first word's first letter, in the table's order.
const ByFirst<const CommandRunner*>& CommandRunnersByInitial() {
  static const ByFirst<const CommandRunner*> runners = [] {
    ByFirst<const CommandRunner*> built;
    for (const CommandRunner& runner : kCommandRunners)
      built[static_cast<size_t>(runner.words[0][0]) & 0x7f].push_back(&runner);
    return built;
  }();
  return runners;
}

// Whether the shell's grammar opens a command list at `at` of the word [start, end): a command
// substitution ("$(", a backquote) at the word's start or after an assignment's '=', or a
// subshell's '(' that begins the word ("out=$(echo x | sudo -S ...)", "( cd src; make )").
size_t OpenerEnd(const std::wstring& text, size_t start, size_t at, size_t end) {
  const bool head = at == start || text[at - 1] == L'=';
  if (!head) return at;
  // ... also inside the quotes it stands in ("-p \"$(openssl passwd ...)\"").
  if (IsQuote(text[at]) && at + 3 < end && text[at + 1] == L'$' && text[at + 2] == L'(') return at + 3;
  if (text[at] == L'$' && at + 2 < end && text[at + 1] == L'(') return at + 2;
  if ((text[at] == L'`' || (text[at] == L'(' && at == start)) && at + 1 < end) return at + 1;
  return at;
}

// The separator (";", "&&", "||", "|", "&") at `at`, to where it ends, or `at` for none.
size_t SeparatorEnd(const std::wstring& text, size_t at, size_t end) {
  const wchar_t c = text[at];
  if (c != L';' && c != L'&' && c != L'|') return at;
  if (text[at] != L';' && at + 1 < end && text[at + 1] == text[at]) return at + 2;
  return at + 1;
}

// Whether the word [start, end) is zsh's history stamp's time and length, ending in the ';'
// before the command ("1765951234:0;").
bool StampBefore(const std::wstring& text, size_t start, size_t semicolon) {
  size_t at = start;
  while (at < semicolon && IsDigit(text[at])) ++at;
  if (at == start || at >= semicolon || text[at] != L':') return false;
  const size_t length = ++at;
  while (at < semicolon && IsDigit(text[at])) ++at;
  return at > length && at == semicolon;
}

// Whether the word [start, end) is an option of `valued`, which takes the next word: one of its
// options, each followed by ' '. A word of no blank and no NUL is held against each option in
// place, without a copy of it.
bool TakesNextWord(const std::wstring& text, size_t start, size_t end, const wchar_t* valued) {
  const size_t length = end - start;
  if (std::find_if(text.begin() + start, text.begin() + end,
                   [](wchar_t c) { return c == L' ' || c == L'\0'; }) == text.begin() + end) {
    for (const wchar_t* option = valued; *option != L'\0';) {
      size_t optionLength = 0;
      while (option[optionLength] != L' ' && option[optionLength] != L'\0') ++optionLength;
      if (optionLength == length && std::wmemcmp(option, text.data() + start, length) == 0 &&
          option[length] == L' ')
        return true;
      option += optionLength;
      while (*option == L' ') ++option;
    }
    return false;
  }
  for (const wchar_t* at = valued; (at = std::wcsstr(at, text.substr(start, length).c_str()));
       at += length) {
    if ((at == valued || at[-1] == L' ') && at[length] == L' ') return true;
  }
  return false;
}

// Whether the word [start, end) sets a variable: "NAME=value".
bool IsAssignment(const std::wstring& text, size_t start, size_t end) {
  size_t at = start;
  while (at < end && (IsAsciiAlphaNumeric(text[at]) || text[at] == L'_')) ++at;
  return at > start && at < end && text[at] == L'=' && !IsDigit(text[start]);
}

// Whether `c` ends a prompt of a shell's theme wherever it stands among the prompt's parts: a
// starship's or pure's arrow, oh-my-zsh's arrow and its dirty tree's mark, a powerline
// segment's end.
bool IsPromptMark(wchar_t c) {
  return IsOneOf(c, L"\u276F\u279C\u00BB\u03BB\u27A4\u25B6\u2717\u2718\u2714\u26A1") ||
         (c >= 0xE0B0 && c <= 0xE0B3);
}

// Whether the word [start, end) is one of a prompt's usual parts or holds one: a user and host
// ("ann@mac", "[u@h"), a folder ("~", "MBP:~"), a virtual environment ("(.venv)"), a time
// ("[10:00:01]"), a git branch ("git:(main)").
bool HoldsPromptPart(const std::wstring& text, size_t start, size_t end) {
  return std::any_of(text.begin() + start, text.begin() + end,
                     [](wchar_t c) { return IsOneOf(c, L"@:~[(/"); });
}

// Whether the word [start, end) could stand in a prompt: nothing of the shell's own grammar (a
// quote, an assignment, a separator, a variable).
bool PromptWord(const std::wstring& text, size_t start, size_t end) {
  return text[start] != L'<' && std::none_of(text.begin() + start, text.begin() + end, [](wchar_t c) {
    return IsQuote(c) || IsOneOf(c, L"=;|&`$\\");
  });
}

// Whether the word [start, end) is a date or a time history writes before a command
// ("2026-12-16", "10:00:01", "12/16/26"): digits and their separators.
bool IsStampPart(const std::wstring& text, size_t start, size_t end) {
  return std::any_of(text.begin() + start, text.begin() + end, IsDigit) &&
         std::all_of(text.begin() + start, text.begin() + end,
                     [](wchar_t c) { return IsDigit(c) || IsOneOf(c, L"-/:.T"); });
}

// A prompt and history's marks stand among a line's first few words.
constexpr size_t kPromptWords = 8;

// PromptEnd of the line whose first words, parted by blanks, are `parts` (kPromptWords at most),
// the line beginning at `line`.
size_t PromptEndOf(const std::wstring& text, size_t line, const LineWord* parts, size_t count) {
  size_t commandAt = line;
  // A prompt ends in a word of its marks or is a bracket's word: a line whose words before its
  // last end in none (most lines) is spared the look at every part.
  bool marked = count > 1 && text[parts[0].start] == L'(';
  for (size_t i = 0; !marked && i + 1 < count; ++i) {
    const wchar_t last = text[parts[i].end - 1];
    // A theme's marks are all beyond ASCII.
    marked = last < 0x80 ? IsOneOf(last, L"$#%>") : IsPromptMark(last);
  }
  bool partSeen = false;  // a prompt's part stood before the word
  for (size_t i = 0; marked && i + 1 < count; ++i) {
    const size_t start = parts[i].start;
    const size_t end = parts[i].end;
    if (!PromptWord(text, start, end) && !IsOneOf(text[end - 1], L"$#%>")) break;
    const wchar_t last = text[end - 1];
    if (IsPromptMark(last)) {
      size_t next = i + 1;
      // oh-my-zsh's arrow comes first: the folder and the branch follow it.
      if (last == L'\u279C' && next + 1 < count) {
        ++next;
        const LineWord& branch = parts[next];
        if (next + 1 < count && text[branch.end - 1] == L')' &&
            std::wstring_view(text.data() + branch.start, branch.end - branch.start).find(L":(") != npos)
          ++next;
      }
      commandAt = parts[next].start;
      i = next - 1;
    } else if (IsOneOf(last, L"$#%>") && PromptWord(text, start, end - 1) &&
               (end - start == 1 || i == 0 || partSeen || HoldsPromptPart(text, start, end - 1))) {
      commandAt = parts[i + 1].start;
    } else if (i == 0 && text[start] == L'(' && last == L')' && end - start > 2) {
      commandAt = parts[i + 1].start;
    }
    partSeen = partSeen || HoldsPromptPart(text, start, end);
  }
  // history's number, a '*' after it for a line edited, and the date and time its
  // HISTTIMEFORMAT writes ("  512  2026-12-16 10:00:01 sudo ...").
  size_t first = 0;
  while (first < count && parts[first].start < commandAt) ++first;
  if (first + 1 < count) {
    size_t digits = parts[first].start;
    while (digits < parts[first].end && IsDigit(text[digits])) ++digits;
    if (digits > parts[first].start &&
        (digits == parts[first].end || (digits + 1 == parts[first].end && text[digits] == L'*'))) {
      size_t next = first + 1;
      while (next + 1 < count && IsStampPart(text, parts[next].start, parts[next].end)) ++next;
      commandAt = parts[next].start;
    }
  }
  return commandAt;
}

}  // namespace

size_t PromptEnd(const std::wstring& text, size_t line, size_t lineEnd) {
  LineWord parts[kPromptWords];
  size_t count = 0;
  for (size_t at = line; at < lineEnd && count < kPromptWords;) {
    if (IsSpace(text[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < lineEnd && !IsSpace(text[at])) ++at;
    parts[count++] = LineWord{start, at};
  }
  return PromptEndOf(text, line, parts, count);
}

void JoinContinuedLines(std::wstring& read, Masked& masked) {
  for (size_t at = read.find(L'\\'); at != npos; at = read.find(L'\\', at + 1)) {
    size_t end = at;
    while (end < read.size() && read[end] == L'\\') ++end;
    // An even run of backslashes escapes each other: the line ends there.
    if (end >= read.size() || !IsLineEnd(read[end]) || (end - at) % 2 == 0) {
      at = end - 1;
      continue;
    }
    size_t start = end - 1;
    while (start > 0 && IsBlank(read[start - 1])) --start;
    size_t after = end + (read.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
    while (after < read.size() && IsBlank(read[after])) ++after;
    for (size_t blank = end - 1; blank < after; ++blank) {
      if (!IsBlank(read[blank])) read[blank] = L' ';
    }
    masked.Joint(start, after);
    at = after - 1;
  }
}

void LineWords(const std::wstring& text, size_t line, size_t lineEnd,
               std::vector<LineWord>& blankParted, std::vector<LineWord>& words) {
  blankParted.clear();
  words.clear();
  for (size_t at = line; at < lineEnd;) {
    if (IsBlank(text[at]) || text[at] == L'\v' || text[at] == L'\f') {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < lineEnd && !IsSpace(text[at])) ++at;
    blankParted.push_back(LineWord{start, at});
  }
  bool stamped = blankParted.size() > 1 && blankParted[0].end - blankParted[0].start == 1 &&
                       text[blankParted[0].start] == L':';
  // The characters the grammar parts a word at or beside: a word of none is a word whole.
  static const std::array<bool, 128> kGrammar = [] {
    std::array<bool, 128> marks{};
    for (const wchar_t* c = L";&|=()`$"; *c != L'\0'; ++c) marks[static_cast<size_t>(*c)] = true;
    return marks;
  }();
  for (size_t k = 0; k < blankParted.size(); ++k) {
    size_t start = blankParted[k].start;
    size_t end = blankParted[k].end;
    // (A stamp's ';' is one of them: a stamped word is looked through below.)
    if (std::none_of(text.begin() + start, text.begin() + end, [](wchar_t c) {
          return c >= 0 && c < 128 && kGrammar[static_cast<size_t>(c)];
        })) {
      words.push_back(LineWord{start, end});
      continue;
    }
    // The grammar's openers glued before a command, each a word of its own.
    for (size_t opened; (opened = OpenerEnd(text, start, start, end)) > start;) {
      words.push_back(LineWord{start, opened});
      start = opened;
    }
    // ... and their closers glued after its last word ("--stdinpass)", "x`"), unless the word
    // opened a bracket of its own ("f()").
    // The word's first '(' is found once: asked again for each closer, a word of many would be
    // looked through once a closer.
    const size_t firstOpen = static_cast<size_t>(
        std::find(text.begin() + blankParted[k].start, text.begin() + end, L'(') - text.begin());
    size_t closers = end;
    while (closers > start + 1 && IsOneOf(text[closers - 1], L")`") &&
           (text[closers - 1] == L'`' || firstOpen >= closers))
      --closers;
    const size_t wordEnd = end;
    end = closers;
    for (size_t at = start; at < end; ++at) {
      const size_t opened = at > start && text[at - 1] == L'=' ? OpenerEnd(text, start, at, end) : at;
      if (opened > at) {
        words.push_back(LineWord{start, opened});
        start = opened;
        at = opened - 1;
        continue;
      }
      const size_t after = SeparatorEnd(text, at, end);
      if (after == at) continue;
      const auto word = [&](size_t n) {
        return n < blankParted.size() ? blankParted[n] : LineWord{end, end};
      };
      // The name after a glued separator runs to the next separator at most, so that a word
      // of many separators is looked through about once.
      size_t nameEnd = after;
      while (nameEnd < end && text[nameEnd] != L';' && text[nameEnd] != L'&' &&
             text[nameEnd] != L'|')
        ++nameEnd;
      const bool known = after < end ? KnownCommand(text, after, nameEnd, word(k + 1))
                                     : k + 1 < blankParted.size() &&
                                           KnownCommand(text, word(k + 1).start, word(k + 1).end,
                                                        word(k + 2));
      // The stamp ends at its word's first ';'.
      const bool stamp = stamped && k == 1 && text[at] == L';' && start == blankParted[k].start &&
                         StampBefore(text, start, at);
      stamped = stamped && !(k == 1 && text[at] == L';');
      if (!known && !stamp) {
        at = after - 1;
        continue;
      }
      if (at > start) words.push_back(LineWord{start, at});
      words.push_back(LineWord{at, after});
      start = after;
      at = after - 1;
    }
    if (start < end) words.push_back(LineWord{start, end});
    for (size_t closer = end; closer < wordEnd; ++closer) words.push_back(LineWord{closer, closer + 1});
  }
}

void CommandStarts(const std::wstring& text, const std::vector<LineWord>& blankParted,
                   const std::vector<LineWord>& words, std::vector<bool>& starts) {
  starts.assign(words.size(), false);
  if (words.empty()) return;
  const ByFirst<const wchar_t*>& leads = CommandLeadsByFirst();
  const ByFirst<const CommandRunner*>& runners = CommandRunnersByInitial();
  starts[0] = true;
  // Where a command is written down before it on its line: a trace's marks ("+ ", "++ ", zsh's
  // "+script.sh:12> "), a YAML list's item ("- ", fish's history "- cmd: "), a terminal's prompt
  // ("$ ", "ann@mac ~ % ", "mac:~ ann$ ", "127.0.0.1:6379> "), the folder and user before it
  // among the line's first few words.
  for (size_t i = 0; i + 1 < words.size() && i < 4; ++i) {
    const LineWord& word = words[i];
    const size_t length = word.end - word.start;
    const wchar_t last = text[word.end - 1];
    const bool trace = i == 0 && text[word.start] == L'+' &&
                       (std::all_of(text.begin() + word.start, text.begin() + word.end,
                                    [](wchar_t c) { return c == L'+'; }) ||
                        (last == L'>' && length > 2));
    const bool item = i == 0 && length == 1 && text[word.start] == L'-';
    const bool prompt = IsOneOf(last, L"$%#>") &&
                        (length == 1 || (i == 0 && std::any_of(text.begin() + word.start,
                                                               text.begin() + word.end - 1,
                                                               [](wchar_t c) { return IsOneOf(c, L"@:~"); })));
    if (trace || item || prompt) starts[i + 1] = true;
  }
  // A terminal's prompt and history's number and time before the command.
  // The line's words parted by blanks are the prompt's parts: the line is not walked again.
  const size_t commandAt = PromptEndOf(text, words[0].start, blankParted.data(),
                                       std::min(blankParted.size(), kPromptWords));
  for (size_t i = 1; commandAt > words[0].start && i < words.size(); ++i) {
    if (words[i].start < commandAt) continue;
    starts[i] = true;
    break;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const LineWord& word = words[i];
    if (i + 1 < words.size()) {
      bool lead = EndsCommand(text, word.start, word.end);
      const wchar_t first = text[word.start];
      if (!lead && word.end - word.start <= 12 && first > 0 && first < 128) {
        for (const wchar_t* candidate : leads[static_cast<size_t>(first)])
          lead = lead || WordIs(text, word.start, word.end, candidate);
      }
      lead = lead || (word.end - word.start == 3 && IsQuote(text[word.start]) &&
                      text.compare(word.start + 1, 2, L"$(") == 0);
      // AppleScript's "do shell script" gives its command in the string after it.
      lead = lead || (i >= 2 && WordIs(text, word.start, word.end, L"script") &&
                      WordIs(text, words[i - 1].start, words[i - 1].end, L"shell") &&
                      text.compare(words[i - 2].end - 2, 2, L"do") == 0);
      if (lead) starts[i + 1] = true;
    }
    // sudo's log and a CI log give the program glued to their own word, by its path
    // ("COMMAND=/usr/bin/defaults ...", "[command]/usr/bin/git ...").
    if ((text[word.start] == L'C' && text.compare(word.start, 9, L"COMMAND=/") == 0) ||
        (text[word.start] == L'[' && text.compare(word.start, 10, L"[command]/") == 0))
      starts[i] = true;
    if (!starts[i]) continue;
    // Variables set for the command before it ("LANG=C defaults write ...").
    if (IsAssignment(text, word.start, word.end) && i + 1 < words.size()) starts[i + 1] = true;
    // The command's name without its folder, taken once for all the runners.
    const LineWord program = NameOf(text, words[i]);
    const wchar_t initial = program.start < program.end ? Folded(text[program.start]) : L'\0';
    if (initial <= 0 || initial >= 128) continue;
    for (const CommandRunner* const listed : runners[static_cast<size_t>(initial)]) {
      const CommandRunner& runner = *listed;
      size_t at = i;
      bool matched = true;
      for (const wchar_t* name : runner.words) {
        matched = matched && at < words.size() &&
                  (at == i ? WordIsFolded(text, program.start, program.end, name)
                           : WordIsFolded(text, words[at].start, words[at].end, name));
        ++at;
      }
      if (!matched) continue;
      at += runner.arguments;
      while (at < words.size()) {
        const LineWord& option = words[at];
        if (WordIs(text, option.start, option.end, L"--")) {
          ++at;
          break;
        }
        // A runner's option is any word of a dash ("xargs -0"): the command it runs never is.
        if (option.end - option.start > 1 && text[option.start] == L'-') {
          at += TakesNextWord(text, option.start, option.end, runner.valued) ? 2 : 1;
          continue;
        }
        if (runner.assignments && IsAssignment(text, option.start, option.end)) {
          ++at;
          continue;
        }
        break;
      }
      at += runner.operands;
      if (at < words.size()) starts[at] = true;
      break;
    }
  }
}

}  // namespace masking

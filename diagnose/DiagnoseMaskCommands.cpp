// peluxdiagnose's mask: the passwords command lines give, by the programs' options and positions.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

void MaskWordValue(const std::wstring& text, size_t start, size_t wordEnd, const wchar_t* after,
                   ClosingQuotes& quotes, Masked& masked, bool passwordOnly) {
  size_t end = wordEnd;
  size_t inner = 0;
  size_t innerEnd = 0;
  if (start < text.size() && EmbeddedQuotedValue(text, start, text.size(), inner, innerEnd)) {
    start = inner;
    end = innerEnd;
  } else if (start < text.size() && IsEscapedQuoteAt(text, start)) {
    end = ClosingEscapedQuote(text, start + 2, text[start + 1]);
    start += 2;
  } else if (start < text.size() && IsQuote(text[start])) {
    end = quotes.From(start + 1, text[start]);
    ++start;
  } else {
    // A word inside a quoted text ends with it: a quote before a JSON mark closes the text the
    // word stands in ("formatString":"... password pr","activityIdentifier":0).
    for (size_t at = start; at + 1 < end; ++at) {
      if (text[at] == L'"' && IsOneOf(text[at + 1], L",:}]")) {
        end = at;
        break;
      }
    }
  }
  // A reference stands for the whole word ("-u ${2:-origin}", "-p $DB_PASS"). A word taken
  // whole is asked by CannotBeSecret below, which finds it a reference as well: a ',' or ';' it
  // sets aside ends no reference.
  if (after != nullptr && end > start && IsReference(text, start, end)) return;
  if (after != nullptr) {
    size_t sign = start;
    while (sign < end && !IsOneOf(text[sign], after)) ++sign;
    if (sign >= end) return;
    start = sign + 1;
  }
  if (end > start && !CannotBeSecret(text, start, end, false, passwordOnly)) masked.Mask(start, end);
}

namespace {

// Asked of every word against many options: a loop that stops at the first letter that differs.
bool WordBegins(const std::wstring& text, size_t start, size_t end, const wchar_t* prefix) {
  size_t length = 0;
  for (; prefix[length] != L'\0'; ++length) {
    if (start + length >= end || start + length >= text.size() || text[start + length] != prefix[length])
      return false;
  }
  return end - start > length;
}

// A program of kCommandRows with its row and its length.
struct RowProgram {
  size_t row;
  const wchar_t* name;
  size_t length;
};

// The programs of kCommandRows by their first letter in small letters (below 128): a word is
// looked up by its first letter alone, and only where it holds as many characters as the
// shortest program of that letter.
struct ProgramsByInitial {
  std::vector<RowProgram> programs[128];
  size_t shortest[128];
};
const ProgramsByInitial& CommandPrograms() {
  static const ProgramsByInitial programs = [] {
    ProgramsByInitial built;
    for (size_t& length : built.shortest) length = npos;
    for (size_t row = 0; row < kCommandRows.size(); ++row) {
      for (const wchar_t* program : kCommandRows[row].programs) {
        const size_t initial = static_cast<size_t>(program[0]) & 0x7f;
        const size_t length = std::wcslen(program);
        built.programs[initial].push_back(RowProgram{row, program, length});
        built.shortest[initial] = std::min(built.shortest[initial], length);
      }
    }
    return built;
  }();
  return programs;
}

// The lengths of each row's subcommand and option (0 for none), taken once: every word of a
// command line is held against the rows whose program stands on it.
struct RowLengths {
  size_t subcommand;
  size_t option;
};
const std::vector<RowLengths>& CommandRowLengths() {
  static const std::vector<RowLengths> lengths = [] {
    std::vector<RowLengths> built;
    for (const CommandRow& row : kCommandRows) {
      built.push_back(RowLengths{row.subcommand != nullptr ? std::wcslen(row.subcommand) : 0,
                                 row.option != nullptr ? std::wcslen(row.option) : 0});
    }
    return built;
  }();
  return lengths;
}

}  // namespace

bool EndsCommand(const std::wstring& text, size_t start, size_t end) {
  // Asked of every word of a command line: a word of three characters or more is passed at once.
  return text[end - 1] == L';' ||
         (end - start <= 2 && IsOneOf(text[start], L"|&)`") &&
          (WordIs(text, start, end, L"|") || WordIs(text, start, end, L"&") ||
           WordIs(text, start, end, L"&&") || WordIs(text, start, end, L"||") ||
           WordIs(text, start, end, L")") || WordIs(text, start, end, L"`")));
}

size_t RedirectionAtOperator(const std::wstring& text, size_t start, size_t end) {
  size_t at = start;
  while (at < end && IsDigit(text[at])) ++at;
  if (at < end && text[at] == L'&' && at == start) ++at;  // "&>": output and errors
  const size_t operatorStart = at;
  while (at < end && IsOneOf(text[at], L"<>") && at - operatorStart < 3) ++at;
  if (at == operatorStart) return 0;
  if (at < end && text[at] == L'&') ++at;  // "2>&1", ">&2"
  if (at == end) return text[end - 1] == L'&' || !IsDigit(text[end - 1]) ? 2 : 1;
  // A file glued to its operator is a path or a descriptor ("2>/dev/null", ">&2"); a word of
  // other marks is a password that holds one ("22<1rd9").
  if (text[at - 1] == L'&' || IsOneOf(text[at], L"/.~$")) return at - start <= 4 ? 1 : 0;
  return 0;
}

bool ClusterHolds(const std::wstring& text, size_t start, size_t end, wchar_t letter, bool last) {
  if (end - start < 2 || text[start] != L'-' || text[start + 1] == L'-') return false;
  bool holds = false;
  for (size_t at = start + 1; at < end; ++at) {
    if (!IsLower(text[at]) && !IsUpper(text[at])) return false;
    holds = holds || text[at] == letter;
  }
  return last ? text[end - 1] == letter : holds;
}

namespace {

// Whether the word [start, end) is a user option before a password's: "-u", "-U", "--user",
// "--username", glued ("-uroot", "--user=me") or among others ("-su").
bool IsUserOption(const std::wstring& text, size_t start, size_t end) {
  // Every user option, and a cluster, begins with a dash: any other word is passed at one look.
  if (end - start < 2 || text[start] != L'-') return false;
  static const std::pair<const wchar_t*, size_t> kUserOptions[] = {
      {L"-u", 2}, {L"-U", 2}, {L"--user", 6}, {L"--username", 10}};
  for (const auto& [option, length] : kUserOptions) {
    if (WordIs(text, start, end, option) ||
        (WordBegins(text, start, end, option) &&
         (length == 2 ? IsWordCharacter(text[start + 2]) : text[start + length] == L'=')))
      return true;
  }
  return ClusterHolds(text, start, end, L'u', true);
}

// Whether two dashes begin the text at `at` (text.compare(at, 2, L"--") == 0), asked of every
// word at two tests.
bool TwoDashes(const std::wstring& text, size_t at) {
  return at + 2 <= text.size() && text[at] == L'-' && text[at + 1] == L'-';
}

// Whether [start, end) is an option, not a value that begins with a dash: one of two dashes, or
// of one without an '=' ("-gC=JlK26" is a password).
bool IsFlagWord(const std::wstring& text, size_t start, size_t end) {
  return IsOptionWord(text, start, end) &&
         (TwoDashes(text, start) ||
          std::find(text.begin() + start, text.begin() + end, L'=') == text.begin() + end);
}

// Whether [start, end) holds only digits and ':': a port ("-P 3306") or ports mapped ("-p
// 8080:80"), no password.
bool IsPortWord(const std::wstring& text, size_t start, size_t end) {
  return std::all_of(text.begin() + start, text.begin() + end,
                     [](wchar_t c) { return IsDigit(c) || c == L':'; });
}

// Whether [start, end) holds "pass" in any case ("passin", "-pkeyopt_passin", "proxy_pass").
bool HoldsPass(const std::wstring& text, size_t start, size_t end) {
  for (size_t at = start; at + 4 <= end; ++at) {
    if (Folded(text[at]) == L'p' && MatchesAt(text, at, L"pass")) return true;
  }
  return false;
}

// A password source given to an option named for a password: "pass:value", also after the
// fixed words of the option's argument ("-pkeyopt_passin name:pass:value"); "env:NAME",
// "file:path" and "fd:3" only say where the password is, and stay.
void MaskPasswordSource(const std::wstring& text, size_t start, size_t end, Masked& masked) {
  for (size_t at = start; at + 5 <= end; ++at) {
    if ((at == start || text[at - 1] == L':' || IsQuote(text[at - 1])) &&
        MatchesAt(text, at, L"pass:")) {
      const size_t value = at + 5;
      if (at > start && IsQuote(text[start]) && end > value && text[end - 1] == text[start]) --end;
      if (end > value && !CannotBeSecret(text, value, end, false)) masked.Mask(value, end);
      return;
    }
  }
}

// Whether the word [start, end) after "password" makes it a word of a name: what keeps, makes,
// breaks or asks for passwords ("password manager", "a UNIX password cracker").
bool NamesAboutPassword(const std::wstring& text, size_t start, size_t end) {
  for (const wchar_t* noun : {L"manager", L"managers", L"generator", L"cracker", L"store", L"vault",
                              L"safe", L"reset", L"hash", L"policy", L"prompt", L"field", L"hint",
                              L"dialog", L"change", L"changes", L"strength", L"protected",
                              L"protection", L"expired", L"expires", L"updated", L"sync"}) {
    if (end - start == std::wcslen(noun) && MatchesAt(text, start, noun)) return true;
  }
  return false;
}

// Whether another word follows `end` on its line.
bool WordFollowsOnLine(const std::wstring& text, size_t end) {
  while (end < text.size() && IsBlank(text[end])) ++end;
  return end < text.size() && !IsLineEnd(text[end]);
}

// Whether the word [start, end) is a separator of its own: ";", "|", "&", "&&", "||", "|&".
bool IsSeparatorWord(const std::wstring& text, size_t start, size_t end) {
  return end > start && end - start <= 2 &&
         std::all_of(text.begin() + start, text.begin() + end,
                     [](wchar_t c) { return IsOneOf(c, L";|&"); });
}

// A word the look over a line stops at where a name may begin: a program of kCommandRows with
// its rows, or netrc's "password" with none.
struct LineTrigger {
  const wchar_t* word;
  std::vector<size_t> rows;
};

// What the look over a line asks of a character: whether it is one of a name (IsKeyCharacter),
// whether a trigger may begin with it where a name may (a dash, or the first letter of a
// trigger in either case), whether it ends a line, and whether it is a blank or a quote, which
// stands before a word's beginning or before what a quote opens at one.
enum : unsigned char { kNameCharacter = 1, kBeginsTrigger = 2, kEndsLine = 4, kBeforeWord = 8 };

// The look's tables: each ASCII character's flags; the triggers by their first letter, and their
// first two letters, folded.
struct LineTriggers {
  unsigned char flags[128] = {};
  bool pairs[128][128] = {};
  std::vector<LineTrigger> words[128];
  // The subcommands and options of the rows, each once; for each row, the place of its
  // subcommand and of its option among them, or npos, and whether its option begins with a dash.
  std::vector<const wchar_t*> parts;
  std::vector<size_t> subcommandPart;
  std::vector<size_t> optionPart;
  std::vector<bool> dashed;
};
const LineTriggers& Triggers() {
  static LineTriggers triggers;
  static const bool built = [] {
    const auto add = [&](const wchar_t* word, size_t row) {
      std::vector<LineTrigger>& same = triggers.words[static_cast<size_t>(word[0]) & 0x7f];
      auto found = std::find_if(same.begin(), same.end(),
                                [&](const LineTrigger& t) { return std::wcscmp(t.word, word) == 0; });
      if (found == same.end()) found = same.insert(same.end(), LineTrigger{word, {}});
      if (row != npos) found->rows.push_back(row);
    };
    const auto part = [&](const wchar_t* word) {
      if (word == nullptr) return npos;
      for (size_t at = 0; at < triggers.parts.size(); ++at) {
        if (std::wcscmp(triggers.parts[at], word) == 0) return at;
      }
      triggers.parts.push_back(word);
      return triggers.parts.size() - 1;
    };
    for (size_t row = 0; row < kCommandRows.size(); ++row) {
      const CommandRow& named = kCommandRows[row];
      for (const wchar_t* program : named.programs) add(program, row);
      triggers.subcommandPart.push_back(part(named.subcommand));
      triggers.optionPart.push_back(part(named.option));
      triggers.dashed.push_back(named.option != nullptr && named.option[0] == L'-');
    }
    add(L"password", npos);
    for (size_t ascii = 0; ascii < 128; ++ascii) {
      const wchar_t c = static_cast<wchar_t>(ascii);
      unsigned char& flags = triggers.flags[ascii];
      if (IsKeyCharacter(c)) flags |= kNameCharacter;
      if (IsLineEnd(c)) flags |= kEndsLine;
      if (IsSpace(c) || IsQuote(c)) flags |= kBeforeWord;
      if (c == L'-' || !triggers.words[static_cast<size_t>(Folded(c))].empty()) flags |= kBeginsTrigger;
      for (const LineTrigger& trigger : triggers.words[ascii])
        triggers.pairs[ascii][static_cast<size_t>(trigger.word[1])] = true;
    }
    return true;
  }();
  (void)built;
  return triggers;
}

// Whether the word of a dash at `start` (before `end`) may name a user or a password without a
// program of the rows: a user option ("-u", "-U", "--user", "--username", "-uroot", "-su"),
// "--proxy-user", or an option named for a password ("-passin", "--password-stdin").
bool UserOrPasswordOption(const std::wstring& text, size_t start, size_t end) {
  size_t wordEnd = start + 1;
  while (wordEnd < end && !IsSpace(text[wordEnd])) ++wordEnd;
  CountWork(wordEnd - start);
  if (wordEnd - start < 2) return false;
  return text[start + 1] == L'u' || text[start + 1] == L'U' || text[wordEnd - 1] == L'u' ||
         (text[start + 1] == L'-' && (text.compare(start, 6, L"--user") == 0 ||
                                      text.compare(start, 12, L"--proxy-user") == 0)) ||
         HoldsPass(text, start + 1, wordEnd);
}

// The lines MaskCommandPasswords reads: those that may hold what it masks, a word of a dash that
// names a user or a password, "password" as a word, or the program of a row that may find its
// password on the line. Most lines hold none, and are passed at one look.
class CommandLines {
 public:
  explicit CommandLines(const std::wstring& text)
      : text_(text),
        triggers_(Triggers()),
        asked_(kCommandRows.size(), npos),
        beginsWord_(triggers_.parts.size(), npos),
        afterQuote_(triggers_.parts.size(), npos) {}

  // Where the first such line at or after `from` begins, or the text's end.
  size_t Next(size_t from) {
    if (ReadsEveryLine()) return from;
    const wchar_t* const data = text_.data();
    const size_t size = text_.size();
    size_t start = from;
    dashes_ = false;
    found_.clear();
    // `at` stands where a name may begin: at a line's start or after a character of no name.
    // A name's other characters are passed at once, to the text's NUL at the latest.
    for (size_t at = from; at < size;) {
      const wchar_t c = data[at];
      const unsigned char flags = Flags(c);
      if ((flags & kEndsLine) != 0) {
        if (!found_.empty() && RowMayFindOnLine(start, at)) return start;
        start = ++at;
        dashes_ = false;
        found_.clear();
        continue;
      }
      if ((flags & kBeginsTrigger) != 0 && Triggered(start, at)) return start;
      ++at;
      if ((flags & kNameCharacter) != 0) {
        while ((Flags(data[at]) & kNameCharacter) != 0) ++at;
      }
    }
    // The text's end ends its last line.
    return RowMayFindOnLine(start, size) ? start : size;
  }

 private:
  // A character's flags; beyond ASCII, a blank's or a name's.
  unsigned char Flags(wchar_t c) const {
    if (c >= 0 && c < 128) return triggers_.flags[static_cast<size_t>(c)];
    return IsSpace(c) ? kBeforeWord : IsKeyCharacter(c) ? kNameCharacter : 0;
  }

  // Whether the dash or the trigger's first letter at `at`, where a name may begin on the line
  // from `start`, makes the line one to read; a program's rows are noted for its end.
  bool Triggered(size_t start, size_t at) {
    const wchar_t* const data = text_.data();
    const size_t size = text_.size();
    const wchar_t c = data[at];
    const bool wordStart = at == start || IsSpace(data[at - 1]);
    if (c == L'-') {
      if (wordStart && UserOrPasswordOption(text_, at, size)) return true;
      dashes_ = dashes_ || wordStart || IsQuote(data[at - 1]);
      return false;
    }
    const wchar_t initial = Folded(c);
    const wchar_t second = at + 1 < size ? Folded(data[at + 1]) : 0;
    if (second <= 0 || second >= 128 ||
        !triggers_.pairs[static_cast<size_t>(initial)][static_cast<size_t>(second)])
      return false;
    for (const LineTrigger& trigger : triggers_.words[static_cast<size_t>(initial)]) {
      if (!MatchesAt(text_, at, trigger.word)) continue;
      if (trigger.rows.empty() && wordStart && (at + 8 >= size || IsSpace(data[at + 8])))
        return true;
      for (const size_t row : trigger.rows) {
        if (asked_[row] == start) continue;
        asked_[row] = start;
        found_.push_back(row);
      }
    }
    return false;
  }

  // Whether a row whose program the line [start, end) names may find its password there: its
  // subcommand begins a word of the line, and its option a word or what a quote opens at one
  // ("'-ppw'"); an option among others ("-nb") is a dash there.
  bool RowMayFindOnLine(size_t start, size_t end) {
    if (std::none_of(found_.begin(), found_.end(),
                     [&](size_t row) { return dashes_ || !triggers_.dashed[row]; }))
      return false;
    MarkParts(start, end);
    for (const size_t row : found_) {
      const size_t subcommand = triggers_.subcommandPart[row];
      if (subcommand != npos && beginsWord_[subcommand] != start) continue;
      const size_t option = triggers_.optionPart[row];
      if (option == npos || (kCommandRows[row].cluster ? dashes_
                                                       : beginsWord_[option] == start ||
                                                             afterQuote_[option] == start))
        return true;
    }
    return false;
  }

  // Notes, under the line's start, each subcommand and option of the rows found on the line that
  // begins a word of the line [start, end) or follows a quote: one look, whatever the rows found.
  // Only the parts of the rows found are asked after, and only they are looked for.
  void MarkParts(size_t start, size_t end) {
    CountWork(end - start);
    needed_.clear();
    firsts_[0] = firsts_[1] = 0;
    const auto need = [&](size_t part) {
      if (part == npos || std::find(needed_.begin(), needed_.end(), part) != needed_.end()) return;
      needed_.push_back(part);
      const size_t first = static_cast<size_t>(triggers_.parts[part][0]) & 0x7f;
      firsts_[first / 64] |= uint64_t{1} << (first % 64);
    };
    for (const size_t row : found_) {
      need(triggers_.subcommandPart[row]);
      need(triggers_.optionPart[row]);
    }
    const wchar_t* const data = text_.data();
    MarkPartsAt(start, start, end, true);
    for (size_t at = start; at + 1 < end; ++at) {
      const wchar_t c = data[at];
      if ((Flags(c) & kBeforeWord) != 0) MarkPartsAt(start, at + 1, end, IsSpace(c));
    }
  }

  // The same at `at` of the line from `start`, after a blank or the line's start (`wordStart`)
  // or a quote.
  void MarkPartsAt(size_t start, size_t at, size_t end, bool wordStart) {
    const wchar_t* const data = text_.data();
    const wchar_t c = data[at];
    if (c < 0 || c >= 128 || (firsts_[c / 64] >> (c % 64) & 1) == 0) return;
    for (const size_t part : needed_) {
      const wchar_t* const word = triggers_.parts[part];
      size_t length = 0;
      while (word[length] != L'\0' && at + length < end && data[at + length] == word[length])
        ++length;
      if (word[length] == L'\0') (wordStart ? beginsWord_ : afterQuote_)[part] = start;
    }
  }

  const std::wstring& text_;
  const LineTriggers& triggers_;
  std::vector<size_t> asked_;  // for each row, the start of the line it was last found on
  std::vector<size_t> found_;  // the rows whose programs the line names
  bool dashes_ = false;        // a dash begins a word of the line, or what a quote opens
  // For each subcommand and option of the rows, the start of the line it last began a word of,
  // and followed a quote on.
  std::vector<size_t> beginsWord_;
  std::vector<size_t> afterQuote_;
  // The subcommands and options of the rows found on the line, and their first characters.
  std::vector<size_t> needed_;
  uint64_t firsts_[2] = {};
};

}  // namespace

void MaskCommandPasswords(const std::wstring& text, Masked& masked) {
  // Where a program of a row stands on the line: its name seen, then its subcommand.
  enum class Seen { Nothing, Program, Subcommand, Spent };
  struct RowState {
    Seen seen = Seen::Nothing;
    bool counting = false;  // Words: past the trigger
    size_t words = 0;       // ... the words counted
    size_t last = npos;     // ... the last word's start and end, for a row of first 0
    size_t lastEnd = 0;
    size_t from = 0;        // where the words after the program's name begin
  };
  std::vector<RowState> rows(kCommandRows.size());
  // The rows whose state is not Nothing, in the table's order: a word is held against these
  // alone, not against every row.
  std::vector<size_t> seen;
  const auto keepSeen = [&] {
    seen.erase(std::remove_if(seen.begin(), seen.end(),
                              [&](size_t row) { return rows[row].seen == Seen::Nothing; }),
               seen.end());
  };
  bool next = false;                   // the next word is a value
  const wchar_t* nextAfter = nullptr;  // ... masked after one of these
  const wchar_t* nextUntil = nullptr;  // ... to one of these
  bool nextNoPort = false;             // ... unless it is a port
  bool nextPassword = false;           // ... under a row's password option: a number too
  bool redirectTarget = false;         // the word is the file a redirection before it names
  bool netrc = false;                  // ... netrc's password
  bool user = false;                   // a user option stood on the line
  bool passSource = false;             // the word before was an option named for a password
  bool netrcLine = false;              // a word of netrc's stood on the line
  size_t passwordAt = npos;            // where the last word "password" stood
  // -p or -P before any user option: its word is a password once a user option follows in the
  // same command ("mongosh -p pw -u admin"), whichever order the options stand in.
  bool candidateNext = false;
  size_t candidate = npos;
  size_t candidateEnd = 0;
  ClosingQuotes quotes(text);
  const ProgramsByInitial& programs = CommandPrograms();
  const std::vector<RowLengths>& lengths = CommandRowLengths();
  const auto maskLast = [&](RowState& state, const CommandRow& row) {
    if (state.last != npos)
      MaskWordValue(text, state.last, state.lastEnd, row.after, quotes, masked, true);
    state.last = npos;
  };
  const auto gluedOnly = [&](size_t start, size_t end) {
    for (const size_t row : seen) {
      if (rows[row].seen == Seen::Subcommand && kCommandRows[row].takes == Takes::Glued &&
          WordIs(text, start, end, kCommandRows[row].option))
        return true;
    }
    return false;
  };
  const auto endCommand = [&] {
    candidateNext = false;
    candidate = npos;
    // A row that counts has its program seen on the line.
    bool reset = false;
    for (const size_t row : seen) {
      if (!rows[row].counting) continue;
      maskLast(rows[row], kCommandRows[row]);
      rows[row] = RowState();
      reset = true;
    }
    if (reset) keepSeen();
  };
  // A line that cannot hold a password of a command is passed to its end: what the words of a
  // line set is set anew at its end, so no line is read otherwise for those passed before it.
  CommandLines lines(text);
  size_t at = lines.Next(0);
  while (at < text.size()) {
    if (IsLineEnd(text[at])) {
      endCommand();
      next = user = passSource = netrcLine = false;
      for (const size_t row : seen) rows[row] = RowState();
      seen.clear();
      at = lines.Next(at + 1);
      continue;
    }
    if (IsSpace(text[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    size_t end = start;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    // A position's word quoted runs to its closing quote ("My Network").
    if (IsQuote(text[start]) &&
        std::any_of(seen.begin(), seen.end(), [&](size_t row) { return rows[row].counting; })) {
      const size_t close = quotes.From(start + 1, text[start]);
      while (end < close && end < text.size()) ++end;
      while (end < text.size() && !IsSpace(text[end])) ++end;
    }
    at = end;
    // A redirection and the file it names are no argument of the command ("> /dev/null 2>&1").
    const size_t redirection = RedirectionAt(text, start, end);
    const bool redirected = redirection > 0 || redirectTarget;
    redirectTarget = redirection == 2;
    // "password = ..." and "password: ..." give their value as a key does. A word taken as a
    // value is still looked at as any other: "password true&&mysqldump -p..." names a program.
    // "Password for alice: ..." is a prompt, its answer masked on its own (MaskPromptAnswers).
    const bool prompt = netrc && end - start == 3 && MatchesAt(text, start, L"for");
    // Outside netrc's lines, a word of small letters after "password" with more of its line
    // after it is a sentence's ("password authentication failed", "Password manager app",
    // "password is required"); a password ends its command. After netrc's "password" an option
    // is no value either: "defaults write d Password -string value" gives it after the type.
    // A title's word after "Password" names what the title is about ("Password Assistant:",
    // "Password Manager, Version: 7").
    // Looked at only after netrc's "password": no other word can be a sentence's.
    const auto sentenceWord = [&] {
      const size_t bare = end > start + 1 && IsOneOf(text[end - 1], L",:") ? end - 1 : end;
      const bool title = passwordAt != npos && IsUpper(text[passwordAt]) && IsUpper(text[start]) &&
                         IsPlainWord(text, start, bare);
      // A comment's end, or a sentence's word before its end or a comma, is no value ("there is
      // no password */", "updating the password information.", "Password accepted, unlocking").
      // An error's code in brackets, and a label's word, after it are none either ("invalid password
      // (-3905)", "password provided: YES").
      const bool code = end - start > 2 && text[start] == L'(' && text[end - 1] == L')' &&
                        std::all_of(text.begin() + start + 1, text.begin() + end - 1,
                                    [](wchar_t c) { return IsDigit(c) || c == L'-' || c == L'+'; });
      const bool label = end - start > 2 && text[end - 1] == L':' &&
                         std::all_of(text.begin() + start, text.begin() + end - 1, IsLower);
      const bool closing = WordIs(text, start, end, L"*/") || WordIs(text, start, end, L"-->") ||
                           (end - start > 2 && text[end - 1] == L'.' &&
                            std::all_of(text.begin() + start, text.begin() + end - 1, IsLower)) ||
                           code || label ||
                           (end - start > 2 && IsOneOf(text[end - 1], L",;") &&
                            std::all_of(text.begin() + start, text.begin() + end - 1, IsLower) &&
                            WordFollowsOnLine(text, end));
      // ... and a contraction is a sentence's word ("the password aren't available").
      const size_t apostrophe = static_cast<size_t>(std::find(text.begin() + start, text.begin() + end, L'\'') - text.begin());
      const bool contraction = apostrophe > start && apostrophe + 1 < end && end - apostrophe <= 3 &&
                               std::all_of(text.begin() + start, text.begin() + apostrophe, IsLower) &&
                               std::all_of(text.begin() + apostrophe + 1, text.begin() + end, IsLower);
      return (closing ||
              ((IsPlainWord(text, start, end) || contraction) &&
               (WordFollowsOnLine(text, end) || NamesAboutPassword(text, start, end))) ||
              (text[start] == L'(' && WordFollowsOnLine(text, end)) || title);
    };
    const bool sentence = netrc && !netrcLine && sentenceWord();
    // A value of a program's option that begins with '=' or ':' is a password written so
    // ("sshpass -p =85T..."); after netrc's "password" it is the key's sign.
    if (next && !(netrc && IsOneOf(text[start], L"=:")) && !prompt && !sentence &&
        !(netrc && IsFlagWord(text, start, end)) &&
        // An option of two dashes after a password's option asks for the password at a prompt
        // ("mongosh -u admin -p --authenticationDatabase admin").
        !(nextPassword && TwoDashes(text, start) && IsFlagWord(text, start, end)) &&
        !(nextNoPort && (IsFlagWord(text, start, end) || IsPortWord(text, start, end))))
      MaskWordValue(text, start, end, nextAfter, quotes, masked, nextPassword);
    if (candidateNext && !IsFlagWord(text, start, end) && !IsPortWord(text, start, end)) {
      candidate = start;
      candidateEnd = end;
    }
    candidateNext = false;
    if (passSource) MaskPasswordSource(text, start, end, masked);
    passSource = false;
    netrc = false;
    next = nextNoPort = nextPassword = false;
    nextAfter = nextUntil = nullptr;
    // A program is named after its folder, a quote or bracket it stands in, or a command glued
    // before it ("true&&mysql"), and names also those whose name begins so (mysqldump and
    // mysqladmin are clients of mysql).
    for (size_t name = start; name < end; ++name) {
      if (name > start && IsKeyCharacter(text[name - 1])) continue;
      const wchar_t initial = Folded(text[name]);
      if (initial < 0 || initial >= 128 || end - name < programs.shortest[static_cast<size_t>(initial)]) continue;
      for (const RowProgram& candidate : programs.programs[static_cast<size_t>(initial)]) {
        const size_t row = candidate.row;
        // A word of a command counting its words is one of them ("htpasswd -b /etc/htpasswd").
        if (name + candidate.length > end || !MatchesAt(text, name, candidate.name) ||
            rows[row].counting)
          continue;
        const CommandRow& named = kCommandRows[row];
        if (rows[row].seen == Seen::Nothing)
          seen.insert(std::lower_bound(seen.begin(), seen.end(), row), row);
        rows[row] = RowState();
        rows[row].seen = named.subcommand != nullptr ? Seen::Program : Seen::Subcommand;
        rows[row].counting = named.takes == Takes::Words && named.subcommand == nullptr &&
                             named.option == nullptr;
        rows[row].from = end;
      }
    }
    // An option quoted whole with its glued value is read inside its quotes, as "bash -x" prints
    // a word it quoted ("+ mysql -u root '-ppw' app").
    const size_t quoted = end - start > 2 && IsQuote(text[start]) && text[end - 1] == text[start] ? 1 : 0;
    // Only a row whose program was seen on the line has a subcommand or an option to look for.
    bool reset = false;  // a row's state was set back to Nothing
    for (const size_t row : seen) {
      const CommandRow& option = kCommandRows[row];
      RowState& state = rows[row];
      if (state.seen == Seen::Program && option.subcommand != nullptr) {
        const size_t length = lengths[row].subcommand;
        if (WordIs(text, start, end, option.subcommand) ||
            (option.subcommand[length - 1] == L'.' &&
             WordBegins(text, start, end, option.subcommand))) {
          state.seen = Seen::Subcommand;
          state.counting = option.takes == Takes::Words && option.option == nullptr;
          continue;
        }
      }
      if (state.seen != Seen::Subcommand) continue;
      if (option.takes == Takes::Words) {
        if (option.option != nullptr && !state.counting &&
            (WordIs(text, start, end, option.option) ||
             (option.cluster && ClusterHolds(text, start, end, option.option[1], false)))) {
          state.counting = true;
          continue;
        }
        // A separator of its own ends the words: the password is before it ("htpasswd -b f u
        // pw && make").
        if (!state.counting || start < state.from || IsFlagWord(text, start, end) ||
            redirected || WordIs(text, start, end, L")") || WordIs(text, start, end, L"`") ||
            IsSeparatorWord(text, start, end))
          continue;
        size_t wordEnd = end;
        if (text[wordEnd - 1] == L';') --wordEnd;
        // The quote that closes a script the command stands in ("shellScript = \"... run k s\";",
        // "do shell script \"htpasswd -b f u pw\" with administrator privileges") ends it.
        const bool closes = wordEnd > start + 1 && IsQuote(text[wordEnd - 1]) &&
                            std::find(text.begin() + start, text.begin() + wordEnd - 1,
                                      text[wordEnd - 1]) == text.begin() + wordEnd - 1;
        if (closes) --wordEnd;
        if (option.first == 0) {
          state.last = start;
          state.lastEnd = wordEnd;
          if (closes) {
            maskLast(state, option);
            state = RowState();
            reset = true;
          }
        } else if (++state.words >= option.first &&
                   !(option.once && state.words > option.first)) {
          size_t valueEnd = wordEnd;
          // What follows the password holds none of `until` ("@ORCL"); the password may.
          if (option.until != nullptr) {
            valueEnd = wordEnd;
            while (valueEnd > start && !IsOneOf(text[valueEnd - 1], option.until)) --valueEnd;
            if (valueEnd == start) valueEnd = wordEnd;
            else --valueEnd;
          }
          MaskWordValue(text, start, valueEnd, option.after, quotes, masked, true);
        }
        continue;
      }
      const size_t length = lengths[row].option;
      // A long option takes its glued value after '='; one ending in ':' or '=' after itself
      // ("/p:value").
      const bool isLong = length > 2 && !IsOneOf(option.option[length - 1], L":=");
      if (option.takes != Takes::Glued && WordIs(text, start, end, option.option)) {
        next = nextPassword = true;
        nextAfter = option.after;
      } else if (option.takes != Takes::Next &&
                 WordBegins(text, start + quoted, end - quoted, option.option) &&
                 (!isLong || text[start + quoted + length] == L'=')) {
        MaskWordValue(text, start + quoted + length + (isLong ? 1 : 0), end - quoted, option.after,
                      quotes, masked, true);
      } else {
        continue;
      }
      if (option.once) state.seen = Seen::Spent;
    }
    if (reset) keepSeen();
    if (EndsCommand(text, start, end)) endCommand();
    if (IsUserOption(text, start, end) && !WordBegins(text, start, end, L"-U")) {
      // The user option's own value may carry the password: "-u user:password", and smbclient's
      // --user takes "user%password", lftp's -u "user,password".
      if (WordIs(text, start, end, L"-u") || WordIs(text, start, end, L"--user") ||
          ClusterHolds(text, start, end, L'u', true)) {
        nextAfter = !next ? L":" : nextAfter != nullptr && nextAfter[0] == L',' ? L":," : L":%";
        next = true;
      } else if (WordBegins(text, start, end, L"--user=")) {
        MaskWordValue(text, start + 7, end, L":", quotes, masked);
      } else if (WordBegins(text, start, end, L"-u")) {
        MaskWordValue(text, start + 2, end, L":", quotes, masked);
      }
      user = true;
    } else if (WordIs(text, start, end, L"-U")) {
      user = true;
    }
    // Each option below begins with a dash: any other word is passed at one look.
    const bool dash = text[start] == L'-';
    // "-U" names no user of most programs ("ls -U"): only the others make -p's word a password.
    if (user && candidate != npos && !(dash && WordIs(text, start, end, L"-U"))) {
      MaskWordValue(text, candidate, candidateEnd, nullptr, quotes, masked);
      candidate = npos;
    } else if (dash && WordBegins(text, start, end, L"--proxy-user=")) {
      MaskWordValue(text, start + 13, end, L":", quotes, masked);
    } else if (dash && WordIs(text, start, end, L"--proxy-user")) {
      nextAfter = L":";
      next = true;
    } else if (dash && user && !next && (WordIs(text, start, end, L"-p") || WordIs(text, start, end, L"-P"))) {
      // A program whose row takes the option's password glued only asks for it when none is
      // glued ("mysql -u root -p shop"): the next word is its own.
      next = nextNoPort = !gluedOnly(start, end);
    } else if (dash && !user && !next && (WordIs(text, start, end, L"-p") || WordIs(text, start, end, L"-P"))) {
      candidateNext = true;
    } else if (end - start == 8 && MatchesAt(text, start, L"password")) {
      next = netrc = true;
      passwordAt = start;
    }
    if (IsOneOf(text[start], L"mld") &&
        (WordIs(text, start, end, L"machine") || WordIs(text, start, end, L"login") ||
         WordIs(text, start, end, L"default")))
      netrcLine = true;
    passSource = dash && HoldsPass(text, start + 1, end);
  }
  endCommand();
}

}  // namespace masking

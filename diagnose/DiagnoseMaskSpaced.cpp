// peluxdiagnose's mask: keys and values parted by blanks, where a command stands, and the passwords
// fed to programs on standard input.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

namespace {

// A word of a line: where it begins and ends, a quote before it dropped.
struct LineWord {
  size_t start;
  size_t end;
};

bool WordIsFolded(const std::wstring& text, const LineWord& word, const wchar_t* lower) {
  return word.end - word.start == std::wcslen(lower) && MatchesAt(text, word.start, lower);
}

// A program's name without its folder ("/usr/libexec/PlistBuddy").
LineWord ProgramName(const std::wstring& text, LineWord word) {
  for (size_t at = word.end; at > word.start; --at) {
    if (text[at - 1] == L'/') {
      word.start = at;
      break;
    }
  }
  return word;
}

// Whether the words from `first` begin a command.
bool BeginsCommand(const std::wstring& text, const std::vector<LineWord>& words, size_t first) {
  if (first == 0) return true;
  const LineWord& before = words[first - 1];
  if (EndsCommand(text, before.start, before.end)) return true;
  for (const wchar_t* lead : kCommandLeads) {
    if (WordIs(text, before.start, before.end, lead)) return true;
  }
  return false;
}

// The value word at words[at]: a quoted one to its closing quote (its quotes kept), any other
// to its end, a ';' ending it dropped and the quote it stands in (`inQuote`) not its own.
void MaskSpacedValue(const std::wstring& text, const std::vector<LineWord>& words, size_t at,
                     wchar_t inQuote, ClosingQuotes& quotes, Masked& masked) {
  if (at >= words.size()) return;
  size_t start = words[at].start;
  size_t end = words[at].end;
  if (IsOneOf(text[start], L"=:")) return;  // a key before '=' or ':' masks it
  if (IsQuote(text[start]) && text[start] != inQuote) {
    const size_t close = quotes.From(start + 1, text[start]);
    if (close > start + 1 && !CannotBeSecret(text, start + 1, close, false))
      masked.Mask(start + 1, close);
    return;
  }
  while (end > start && (text[end - 1] == L';' || (inQuote != 0 && text[end - 1] == inQuote)))
    --end;
  if (end > start && !CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
}

// Which of a line's words is the value when the line is a key and its value parted by
// blanks alone on it (0 when it is not) (an optional ';' or comment after): "requirepass value", "PSK "value"",
// "AuthLDAPBindPassword value". A value of small letters alone is a word of a sentence ("Session
// ended", "SelectorKey instance"), and a value that is a path or a small number stays.
size_t LoneKeyValue(const std::wstring& text, const std::vector<LineWord>& words) {
  // After a prompt ("127.0.0.1:6379>", "$") the line's words are a command; after the selectors
  // of a secrets file and a ':' standing alone ("%any 10.0.0.1 : PSK "value"") come the kind of
  // secret and the secret.
  size_t lead = words.size() >= 3 && IsOneOf(text[words[0].end - 1], L">$#%") ? 1 : 0;
  for (size_t at = 0; at + 2 < words.size() && at < 4; ++at) {
    if (words[at].end - words[at].start == 1 && text[words[at].start] == L':') {
      lead = at + 1;
      break;
    }
  }
  if (words.size() < lead + 2) return 0;
  if (words.size() > lead + 2 && text[words[lead + 2].start] != L'#') return 0;
  const LineWord& key = words[lead];
  const LineWord& value = words[lead + 1];
  for (size_t at = key.start; at < key.end; ++at) {
    if (!IsKeyCharacter(text[at])) return 0;
  }
  if (!EndsInSecretWord(text, key.start, key.end)) return 0;
  const wchar_t first = text[value.start];
  const wchar_t last = text[value.end - 1];
  // A value that is a variable's ("$x", "%hash") or a name of a secret itself ("SessionKey",
  // "OPpRV2HV_ISKEYS") is none. A name is of letters, digits and '_', each of its parts begun by
  // a letter: a word of other marks, or a part begun by a digit, is a password that happens to
  // hold a secret's word ("9Q_Jk1TQM8SIG", "sk5gM7Wdpwd,txr").
  const auto namesSecret = [&] {
    if (SecretWordIn(text, value.start, value.end) == npos) return false;
    for (size_t at = value.start; at < value.end; ++at) {
      const wchar_t c = text[at];
      if (c != L'_' && !IsAsciiAlphaNumeric(c)) return false;
      if (IsDigit(c) && (at == value.start || text[at - 1] == L'_')) return false;
    }
    return true;
  };
  if (IsOneOf(first, L"=:/-#<({[$%@&*\\`") || IsOneOf(last, L".,:") || namesSecret())
    return 0;
  if (value.end - value.start <= 3 && std::all_of(text.begin() + value.start,
                                                  text.begin() + value.end, IsDigit))
    return 0;
  // A key given its own value ("Signature size=9046"), an abbreviation ("1Password CLI") and a
  // port with its protocol ("kpasswd 464/tcp") are words of a listing.
  size_t name = value.start;
  while (name < value.end && IsLower(text[name])) ++name;
  if (name >= value.start + 3 && name + 1 < value.end && text[name] == L'=' &&
      std::all_of(text.begin() + name + 1, text.begin() + value.end, IsDigit))
    return 0;
  if (value.end - value.start <= 5 &&
      std::all_of(text.begin() + value.start, text.begin() + value.end, IsUpper))
    return 0;
  size_t port = value.start;
  while (port < value.end && IsDigit(text[port])) ++port;
  if (port > value.start && port < value.end && text[port] == L'/' &&
      std::all_of(text.begin() + port + 1, text.begin() + value.end, IsLower))
    return 0;
  return std::all_of(text.begin() + value.start, text.begin() + value.end, IsLower) ? 0 : lead + 1;
}

// Whether a prompt for a password stands in [start, end): "Password:", "*assword*",
// "Enter passphrase".
bool HoldsPasswordPrompt(const std::wstring& text, size_t start, size_t end) {
  for (size_t at = start; at < end; ++at) {
    for (const wchar_t* word : {L"assword", L"assphrase", L"asscode"}) {
      if (MatchesAt(text, at, word) && at + std::wcslen(word) <= end) return true;
    }
  }
  return false;
}

// Which reader of kStdinReaders the command in words [first, last) is, or nullptr.
const StdinReader* ReaderOf(const std::wstring& text, const std::vector<LineWord>& words,
                            size_t first, size_t last) {
  if (first >= last) return nullptr;
  size_t programAt = first;
  if (WordIs(text, words[first].start, words[first].end, L"sudo") && first + 1 < last &&
      !WordIs(text, words[first + 1].start, words[first + 1].end, L"-S") &&
      !ClusterHolds(text, words[first + 1].start, words[first + 1].end, L'S', false))
    ++programAt;
  const LineWord program = ProgramName(text, words[programAt]);
  for (const StdinReader& reader : kStdinReaders) {
    if (reader.program != nullptr && !WordIs(text, program.start, program.end, reader.program))
      continue;
    if (reader.option == nullptr) return &reader;
    for (size_t at = first + 1; at < last; ++at) {
      if (WordIs(text, words[at].start, words[at].end, reader.option) ||
          (reader.cluster && ClusterHolds(text, words[at].start, words[at].end, reader.option[1],
                                          false)))
        return &reader;
    }
  }
  return nullptr;
}

// What a script feeds a program that reads a password from its standard input: the words
// "echo" or "printf" writes into a pipe to one of kStdinReaders ("echo 'pw' | sudo -S ...",
// "echo 'user:pw' | chpasswd"), the word after its "<<<". The line is looked at command by
// command, each once.
void MaskStdinFeeds(const std::wstring& text, const std::vector<LineWord>& words,
                    ClosingQuotes& quotes, Masked& masked) {
  const auto commandEnd = [&](size_t from) {
    while (from < words.size() && !EndsCommand(text, words[from].start, words[from].end)) ++from;
    return from;
  };
  for (size_t first = 0, end = 0; first < words.size(); first = end + 1) {
    end = commandEnd(first);
    const LineWord& word = words[first];
    const bool echo = WordIs(text, word.start, word.end, L"echo");
    const bool printf = WordIs(text, word.start, word.end, L"printf");
    if (!echo && !printf) {
      if (ReaderOf(text, words, first, end) == nullptr) continue;
      for (size_t here = first; here + 1 < end; ++here) {
        if (WordIs(text, words[here].start, words[here].end, L"<<<"))
          MaskSpacedValue(text, words, here + 1, 0, quotes, masked);
      }
      continue;
    }
    if (end >= words.size() || !WordIs(text, words[end].start, words[end].end, L"|")) continue;
    const StdinReader* reader = ReaderOf(text, words, end + 1, commandEnd(end + 1));
    if (reader == nullptr) continue;
    size_t value = first + 1;
    while (value < end && text[words[value].start] == L'-') ++value;
    // printf's format stays when it has a place for what follows.
    if (printf && value + 1 < end &&
        std::find(text.begin() + words[value].start, text.begin() + words[value].end, L'%') !=
            text.begin() + words[value].end)
      ++value;
    for (; value < end; ++value)
      MaskWordValue(text, words[value].start, words[value].end, reader->after, quotes, masked);
  }
}

}  // namespace

void MaskSpacedKeys(const std::wstring& text, Masked& masked) {
  ClosingQuotes quotes(text);
  std::vector<LineWord> words;
  bool prompted = false;  // an expect line waits for a password's prompt
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    const size_t lineEnd = LineEnd(text, line);
    words.clear();
    for (size_t at = line; at < lineEnd;) {
      if (IsBlank(text[at]) || text[at] == L'\v' || text[at] == L'\f') {
        ++at;
        continue;
      }
      const size_t start = at;
      while (at < lineEnd && !IsSpace(text[at])) ++at;
      words.push_back(LineWord{start, at});
    }
    if (words.empty()) continue;
    const size_t loneValue = LoneKeyValue(text, words);
    if (loneValue != 0) MaskSpacedValue(text, words, loneValue, 0, quotes, masked);
    MaskStdinFeeds(text, words, quotes, masked);
    for (size_t first = 0; first < words.size(); ++first) {
      // A word that opens a quote ("-c \"Set :Key value\"") begins a command inside it.
      const LineWord& opening = words[first];
      const wchar_t inQuote = IsQuote(text[opening.start]) ? text[opening.start] : L'\0';
      const auto wordAt = [&](size_t k) {
        LineWord word = words[k];
        if (k == first && inQuote != 0) ++word.start;
        return word;
      };
      if (WordIs(text, opening.start, opening.end, L"expect") ||
          WordIs(text, opening.start, opening.end, L"send")) {
        const bool send = text[opening.start] == L's';
        const size_t rest = first + 1 < words.size() ? words[first + 1].start : opening.end;
        if (!send) {
          prompted = HoldsPasswordPrompt(text, rest, lineEnd);
        } else if (prompted && first + 1 < words.size()) {
          size_t value = first + 1;
          if (WordIs(text, words[value].start, words[value].end, L"--")) ++value;
          if (value < words.size() && IsQuote(text[words[value].start])) {
            const size_t open = words[value].start + 1;
            size_t close = quotes.From(open, text[open - 1]);
            while (close >= open + 2 && text[close - 2] == L'\\' &&
                   IsOneOf(text[close - 1], L"rn"))
              close -= 2;
            if (close > open) masked.Mask(open, close);
          } else if (value < words.size()) {
            MaskSpacedValue(text, words, value, 0, quotes, masked);
          }
          prompted = false;
        }
      }
      const bool command = BeginsCommand(text, words, first);
      const LineWord program = ProgramName(text, wordAt(first));
      for (const KeyPlace& place : kKeyPlaces) {
        if (place.key && !command) continue;
        size_t at = first;
        bool matched = true;
        for (const wchar_t* expected : place.words) {
          if (at >= words.size()) {
            matched = false;
            break;
          }
          const LineWord word = at == first ? program : wordAt(at);
          if (std::wcscmp(expected, L"*") != 0 && !WordIsFolded(text, word, expected)) {
            matched = false;
            break;
          }
          ++at;
        }
        if (!matched) continue;
        if (!place.key) {
          if (at < words.size() && IsQuote(text[words[at].start]))
            MaskSpacedValue(text, words, at, 0, quotes, masked);
          break;
        }
        while (at < words.size() && text[words[at].start] == L'-') ++at;
        if (at >= words.size()) break;
        LineWord key = words[at];
        if (place.entry && text[key.start] != L':') break;
        if (text[key.start] == L':') ++key.start;
        if (key.start < key.end && IsQuote(text[key.start])) ++key.start;
        while (key.end > key.start && IsQuote(text[key.end - 1])) --key.end;
        if (key.start >= key.end || std::find(text.begin() + key.start, text.begin() + key.end,
                                               L'=') != text.begin() + key.end ||
            SecretWordIn(text, key.start, key.end) == npos)
          break;
        ++at;
        while (at < words.size() && text[words[at].start] == L'-') ++at;
        if (place.entry && at < words.size()) {
          for (const wchar_t* type : kPlistTypes) {
            if (WordIsFolded(text, words[at], type)) {
              ++at;
              break;
            }
          }
        }
        MaskSpacedValue(text, words, at, inQuote, quotes, masked);
        break;
      }
    }
    if (lineEnd >= text.size()) break;
  }
}

}  // namespace masking

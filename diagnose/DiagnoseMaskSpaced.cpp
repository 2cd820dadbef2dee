// peluxdiagnose's mask: keys and values parted by blanks, where a command stands, and the passwords
// fed to programs on standard input.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace masking {

namespace {

// Whether the word is an option that takes no value of its own ("-string", "--global"); a word
// that begins with a dash and is written otherwise is a value ("-Rw5=5T").
bool IsFlag(const std::wstring& text, const LineWord& word) {
  return IsOptionWord(text, word.start, word.end) &&
         std::find(text.begin() + word.start, text.begin() + word.end, L'=') ==
             text.begin() + word.end;
}

// The value word at words[at]: a quoted one to its closing quote (its quotes kept), any other
// to its end, a ';' ending it dropped and the quote it stands in (`inQuote`) not its own.
void MaskSpacedValue(const std::wstring& text, const std::vector<LineWord>& words, size_t at,
                     wchar_t inQuote, ClosingQuotes& quotes, Masked& masked) {
  if (at >= words.size()) return;
  size_t start = words[at].start;
  size_t end = words[at].end;
  if (IsOneOf(text[start], L"=:")) return;  // a key before '=' or ':' masks it
  // A substitution's opener the words were parted at is the value's start ("(security ...)",
  // "$(cat ...)"): the value is its word, a reference when it closes as one.
  if (end - start <= 2 && (text[start] == L'(' || (text[start] == L'$' && text.compare(start, 2, L"$(") == 0))) {
    while (end < text.size() && !IsSpace(text[end])) ++end;
  }
  size_t inner = 0;
  size_t innerEnd = 0;
  if (EmbeddedQuotedValue(text, start, text.size(), inner, innerEnd)) {
    if (innerEnd > inner && !CannotBeSecret(text, inner, innerEnd, false)) masked.Mask(inner, innerEnd);
    return;
  }
  if (IsQuote(text[start]) && text[start] != inQuote) {
    const size_t close = quotes.From(start + 1, text[start]);
    if (close > start + 1 && !CannotBeSecret(text, start + 1, close, false))
      masked.Mask(start + 1, close);
    return;
  }
  while (end > start && (text[end - 1] == L';' || (inQuote != 0 && text[end - 1] == inQuote)))
    --end;
  // The quote that closes a command string handed on, written as such a string writes one
  // ("...value'\''").
  size_t closing = end;
  while (closing > start && IsOneOf(text[closing - 1], L"'\"\\")) --closing;
  if (inQuote != 0 && end - closing >= 2 &&
      std::find(text.begin() + closing, text.begin() + end, L'\\') != text.begin() + end)
    end = closing;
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
  // Redis's AUTH takes a user before the password ("AUTH default value").
  const bool user = words.size() == lead + 3 &&
                    WordIs(text, words[lead].start, words[lead].end, L"AUTH") &&
                    text[words[lead + 2].start] != L'#';
  if (!user && words.size() > lead + 2 && text[words[lead + 2].start] != L'#') return 0;
  const LineWord& key = words[lead];
  const size_t valueAt = lead + (user ? 2 : 1);
  const LineWord& value = words[valueAt];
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
  if (IsOneOf(first, L"=:/#<({[$%@&*\\`") || IsOneOf(last, L".,:") || namesSecret() ||
      (first == L'-' && IsOptionWord(text, value.start, value.end)))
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
  // A variable's name in capitals before a word of a heading ("GITHUB_TOKEN Permissions").
  if (std::all_of(text.begin() + key.start, text.begin() + key.end,
                  [](wchar_t c) { return IsUpper(c) || IsDigit(c) || c == L'_'; }) &&
      value.end - value.start >= 3 && IsUpper(first) &&
      std::all_of(text.begin() + value.start + 1, text.begin() + value.end, IsLower))
    return 0;
  // A directive that names many of a kind, its secret word in the plural ("ServerTokens"), is
  // given a mode's word of letters alone ("Prod", "ProductOnly"): how much a server tells.
  if (key.end - key.start >= 2 && Folded(text[key.end - 1]) == L's' &&
      Folded(text[key.end - 2]) != L's' && EndsInSecretWord(text, key.start, key.end - 1) &&
      std::all_of(text.begin() + value.start, text.begin() + value.end,
                  [](wchar_t c) { return IsLower(c) || IsUpper(c); }))
    return 0;
  // A package's name and its version ("git-secret 2.5.1", "pass 1.7.4_1"), as a listing gives them.
  size_t version = value.start;
  size_t dots = 0;
  while (version < value.end && (IsDigit(text[version]) || text[version] == L'.')) {
    dots += text[version] == L'.';
    ++version;
  }
  if (dots > 0 && IsDigit(text[value.start]) &&
      (version == value.end || text[version] == L'_' || text[version] == L'-'))
    return 0;
  size_t port = value.start;
  while (port < value.end && IsDigit(text[port])) ++port;
  if (port > value.start && port < value.end && text[port] == L'/' &&
      std::all_of(text.begin() + port + 1, text.begin() + value.end, IsLower))
    return 0;
  return std::all_of(text.begin() + value.start, text.begin() + value.end, IsLower) ? 0 : valueAt;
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
  // The command may stand in quotes ("sh -c 'echo x | sudo -S ...'"): they are no part of
  // its words.
  const auto unquoted = [&](size_t at) {
    LineWord word = words[at];
    if (word.end - word.start > 1 && IsQuote(text[word.start]))
      word.start = std::min(OpeningQuotesEnd(text, word.start, word.end), word.end - 1);
    if (word.end - word.start > 1 && IsQuote(text[word.end - 1])) --word.end;
    return word;
  };
  size_t programAt = first;
  const LineWord sudo = unquoted(first);
  if (WordIs(text, sudo.start, sudo.end, L"sudo") && first + 1 < last &&
      !WordIs(text, words[first + 1].start, words[first + 1].end, L"-S") &&
      !ClusterHolds(text, words[first + 1].start, words[first + 1].end, L'S', false))
    ++programAt;
  LineWord program = ProgramName(text, unquoted(programAt));
  // ... nor are the closers of a substitution it ends ("| base64)\"").
  while (program.end - program.start > 1 && IsOneOf(text[program.end - 1], L";)`\"'"))
    --program.end;
  // The readers whose program the command names, or that name none, before the first of them
  // that takes no option: the command's words are looked through once for all their options
  // (kStdinReaders holds 64 readers at most).
  static const std::vector<size_t> kOptionLengths = [] {
    std::vector<size_t> lengths;
    for (const StdinReader& reader : kStdinReaders)
      lengths.push_back(reader.option != nullptr ? std::wcslen(reader.option) : 0);
    return lengths;
  }();
  const auto runs = [&](const StdinReader& reader) {
    return reader.program == nullptr || WordIs(text, program.start, program.end, reader.program);
  };
  uint64_t asked = 0;
  for (size_t r = 0; r < kStdinReaders.size(); ++r) {
    if (!runs(kStdinReaders[r])) continue;
    if (kStdinReaders[r].option == nullptr) break;
    asked |= uint64_t{1} << r;
  }
  uint64_t given = 0;  // the readers asked whose option a word of the command is
  for (size_t at = first + 1; asked != 0 && at < last; ++at) {
    LineWord word = unquoted(at);
    // The ';' of a list glued to the command's last word ("--stdinpass; fi").
    if (word.end - word.start > 1 && text[word.end - 1] == L';') --word.end;
    for (size_t r = 0; r < kStdinReaders.size(); ++r) {
      if ((asked >> r & 1) == 0) continue;
      const StdinReader& reader = kStdinReaders[r];
      if ((word.end - word.start == kOptionLengths[r] &&
           WordIs(text, word.start, word.end, reader.option)) ||
          (reader.cluster && ClusterHolds(text, word.start, word.end, reader.option[1], false)))
        given |= uint64_t{1} << r;
    }
  }
  for (size_t r = 0; r < kStdinReaders.size(); ++r) {
    const StdinReader& reader = kStdinReaders[r];
    if (!runs(reader)) continue;
    if (reader.option == nullptr || (given >> r & 1) != 0) return &reader;
  }
  // Any other program whose own words say it reads a secret there: its name, or an option
  // naming a password, a passphrase, a secret or standard input ("pass insert", "gpg
  // --passphrase-fd 0", "openvpn --auth-user-pass /dev/stdin").
  static const StdinReader kNamedReader{nullptr, nullptr, false, nullptr};
  // A place is asked only where one of the words' first letters stands.
  static const std::pair<const wchar_t*, size_t> kNamingWords[] = {
      {L"pass", 4}, {L"secret", 6}, {L"stdin", 5}, {L"credential", 10}};
  const auto names = [&](size_t start, size_t end) {
    for (size_t at = start; at < end; ++at) {
      const wchar_t initial = Folded(text[at]);
      if (initial != L'p' && initial != L's' && initial != L'c') continue;
      for (const auto& word : kNamingWords) {
        if (at + word.second <= end && MatchesAt(text, at, word.first)) return true;
      }
    }
    return false;
  };
  if (names(program.start, program.end)) return &kNamedReader;
  for (size_t at = programAt + 1; at < last; ++at) {
    const LineWord word = unquoted(at);
    if (word.end - word.start > 2 && text[word.start] == L'-' && names(word.start, word.end))
      return &kNamedReader;
  }
  return nullptr;
}

// Whether [start, end) is a name as C writes one (a letter or '_' first, then letters, digits
// and '_') or a number in hexadecimal ("0x0B96").
bool IsCodeName(const std::wstring& text, size_t start, size_t end) {
  if (end <= start) return false;
  if (end - start > 2 && text[start] == L'0' && (text[start + 1] == L'x' || text[start + 1] == L'X'))
    return std::all_of(text.begin() + start + 2, text.begin() + end, IsHexDigit);
  return (IsLower(text[start]) || IsUpper(text[start]) || text[start] == L'_') &&
         std::all_of(text.begin() + start, text.begin() + end,
                     [](wchar_t c) { return IsAsciiAlphaNumeric(c) || c == L'_'; });
}

// Whether the word [start, end), a command alone after a history's stamp or number or a prompt,
// is a password typed where the shell wanted a command (a prompt that was no longer there): a
// word of letters and digits that holds a run of three digits or more among its letters, which
// no program's name does ("python3", "k9s", "mp3gain" hold one or two).
bool TypedAsCommand(const std::wstring& text, size_t start, size_t end) {
  if (end - start < 8 || !std::all_of(text.begin() + start, text.begin() + end, IsAsciiAlphaNumeric))
    return false;
  size_t run = 0;
  size_t longest = 0;
  size_t letters = 0;
  for (size_t at = start; at < end; ++at) {
    run = IsDigit(text[at]) ? run + 1 : 0;
    longest = std::max(longest, run);
    letters += IsDigit(text[at]) ? 0 : 1;
  }
  return longest >= 3 && letters >= 2;
}

// Whether the line's words before its last are a history's marks alone: zsh's stamp
// (": 1765951234:0;"), a history's number, or a prompt's sign.
bool OnlyHistoryMarks(const std::wstring& text, const std::vector<LineWord>& words) {
  const LineWord& first = words[0];
  if (words.size() == 4) return first.end - first.start == 1 && text[first.start] == L':' &&
                                WordIs(text, words[2].start, words[2].end, L";");
  return words.size() == 2 &&
         (std::all_of(text.begin() + first.start, text.begin() + first.end, IsDigit) ||
          (first.end - first.start == 1 && IsOneOf(text[first.start], L"$%#>")));
}

// What a script feeds a program that reads a password from its standard input: the words
// "echo" or "printf" writes into a pipe to one of kStdinReaders ("echo 'pw' | sudo -S ...",
// "echo 'user:pw' | chpasswd"), the word after its "<<<" (or glued to it). Each stands where a
// command does (CommandStarts: "sudo -u ann echo ...", "echo 'pw'|sudo -S"). The line is looked
// at command by command, each once.
void MaskStdinFeeds(const std::wstring& text, const std::vector<LineWord>& words,
                    const std::vector<bool>& starts, ClosingQuotes& quotes, Masked& masked) {
  const auto commandEnd = [&](size_t from) {
    while (from < words.size() && !EndsCommand(text, words[from].start, words[from].end)) ++from;
    return from;
  };
  // The command's words to the one that ends it, that one too when it is a word with its ';'
  // glued ("--stdinpass; fi").
  const auto through = [&](size_t end) {
    return end < words.size() && words[end].end - words[end].start > 1 &&
                   text[words[end].end - 1] == L';'
               ? end + 1
               : end;
  };
  // The reader the command in words [first, last) runs, past the words that run it ("sudo -u
  // ann passwd"): the first start that is one. A start after the first is asked only when it
  // names a reader's program, and no more than a few of them (people chain two or three words
  // that run another), so that a command of many starts is looked through a few times at most.
  const auto readerIn = [&](size_t first, size_t last) -> const StdinReader* {
    bool firstStart = true;
    size_t asked = 0;
    for (size_t at = first; at < last && asked < 8; ++at) {
      if (!starts[at]) continue;
      if (!firstStart) {
        LineWord name = ProgramName(text, words[at]);
        if (name.start < name.end && IsQuote(text[name.start])) ++name.start;
        bool program = WordIs(text, name.start, name.end, L"sudo");
        for (const StdinReader& reader : kStdinReaders)
          program = program || (reader.program != nullptr &&
                                WordIs(text, name.start, name.end, reader.program));
        if (!program) continue;
      }
      firstStart = false;
      ++asked;
      if (const StdinReader* reader = ReaderOf(text, words, at, last)) return reader;
    }
    return nullptr;
  };
  for (size_t first = 0, end = 0; first < words.size(); first = end + 1) {
    end = commandEnd(first);
    size_t feeder = first;
    const auto feeds = [&](size_t at) {
      const size_t start = words[at].start + (IsQuote(text[words[at].start]) ? 1 : 0);
      return starts[at] && (WordIs(text, start, words[at].end, L"echo") ||
                            WordIs(text, start, words[at].end, L"printf"));
    };
    while (feeder < end && !feeds(feeder)) ++feeder;
    if (feeder == end) {
      // Without echo only a here-string feeds the reader: a command of none asks for no reader.
      bool hereString = false;
      for (size_t here = first; here < through(end) && !hereString; ++here) {
        const LineWord& word = words[here];
        hereString = word.end - word.start >= 3 && text[word.start] == L'<' &&
                     text.compare(word.start, 3, L"<<<") == 0;
      }
      if (!hereString || readerIn(first, through(end)) == nullptr) continue;
      for (size_t here = first; here < through(end); ++here) {
        const LineWord& word = words[here];
        if (WordIs(text, word.start, word.end, L"<<<"))
          MaskSpacedValue(text, words, here + 1, 0, quotes, masked);
        else if (word.end - word.start > 3 && text.compare(word.start, 3, L"<<<") == 0)
          MaskWordValue(text, word.start + 3, word.end, nullptr, quotes, masked);
      }
      continue;
    }
    if (end >= words.size() || !WordIs(text, words[end].start, words[end].end, L"|")) continue;
    const StdinReader* reader = readerIn(end + 1, through(commandEnd(end + 1)));
    if (reader == nullptr) continue;
    const bool printf = text[words[feeder].end - 1] == L'f';
    size_t value = feeder + 1;
    // echo's own options ("-n", "-e", "-ne"); a word of other letters is what it writes.
    while (value < end && words[value].end - words[value].start > 1 &&
           text[words[value].start] == L'-' &&
           std::all_of(text.begin() + words[value].start + 1, text.begin() + words[value].end,
                       [](wchar_t c) { return IsOneOf(c, L"neE"); }))
      ++value;
    // printf's format stays when it has a place for what follows, and gives what the reader
    // takes its password after ("printf 'ann:%s' pw | base64").
    const wchar_t* after = reader->after;
    if (printf && value + 1 < end &&
        std::find(text.begin() + words[value].start, text.begin() + words[value].end, L'%') !=
            text.begin() + words[value].end) {
      if (after != nullptr &&
          std::find_first_of(text.begin() + words[value].start, text.begin() + words[value].end,
                             after, after + std::wcslen(after)) != text.begin() + words[value].end)
        after = nullptr;
      ++value;
    }
    // A word without the reader's sign is the secret alone: a secret's value encoded or
    // decoded by hand ("echo 'pw' | base64", a Kubernetes secret's data) as a pair is.
    // A command substituted among them runs the pipe inside it ("echo \"h=$(sha256sum f |
    // base64)\""): what echo writes from there on is no value fed.
    for (; value < end; ++value) {
      const LineWord& word = words[value];
      if (text.compare(word.end - std::min<size_t>(2, word.end - word.start), 2, L"$(") == 0 ||
          text[word.start] == L'`')
        break;
      const bool signed_ = after != nullptr &&
                           std::find_first_of(text.begin() + word.start, text.begin() + word.end, after,
                                              after + std::wcslen(after)) != text.begin() + word.end;
      MaskWordValue(text, word.start, word.end, signed_ ? after : nullptr, quotes, masked);
    }
  }
}

// The words of a subcommand that name what a secret is given to, and the ends of a program's
// name that name the secret it takes.
const wchar_t* const kSecretSubcommandWords[] = {
    L"password", L"passwd", L"passphrase", L"secret", L"secrets",     L"token",
    L"auth",     L"login",  L"unlock",     L"credential", L"credentials"};
const wchar_t* const kSecretProgramEnds[] = {L"password", L"passwd", L"passphrase", L"secret",
                                             L"token"};

// Whether a word of the subcommand [start, end), parted at '-', '_' and ':', names what a secret
// is given to ("unlock", "login", "set-agent-token", "reset-admin-password", "auth"): the word
// after it is the secret, not a name of it.
bool NamesSecretSubcommand(const std::wstring& text, size_t start, size_t end) {
  for (size_t at = start; at < end;) {
    size_t part = at;
    while (part < end && !IsOneOf(text[part], L"-_:")) ++part;
    for (const wchar_t* word : kSecretSubcommandWords) {
      if (WordIsFolded(text, at, part, word)) return true;
    }
    at = part + 1;
  }
  return false;
}

// Whether the free word [start, end) could be a secret given to such a subcommand: not a word of
// small letters (a name, a domain, a kind: "generic", "github.com"), a name in capitals
// ("DB_PASSWORD"), an address, a path, a host and port, a user's mail, nor a setting "a=b".
// What it gives is a word of six characters at least.
bool CouldBeGivenSecret(const std::wstring& text, size_t start, size_t end, bool quoted) {
  if (end - start < 6) return false;
  bool lower = true;
  bool capitals = true;
  for (size_t at = start; at < end; ++at) {
    const wchar_t c = text[at];
    lower = lower && (IsLower(c) || IsOneOf(c, L"-_.,;"));
    capitals = capitals && (IsUpper(c) || IsDigit(c) || c == L'_');
  }
  // Each look stays inside the word: a line of such words looked through to the text's end from
  // each of them would cost the square of its length.
  const std::wstring_view word(text.data() + start, end - start);
  // A path or an address ("~/notes", "464/tcp", "https://..."); a password quoted may hold a
  // '/' among its other marks. A "://" is taken also where it begins in the word's last places.
  const std::wstring_view around(text.data() + start, std::min(text.size(), end + 2) - start);
  if (IsOneOf(text[start], L"/~.") || around.find(L"://") != npos ||
      (!quoted && word.find(L'/') != npos))
    return false;
  // A setting's name of small letters before its '=' ("role=admin").
  const size_t sign = word.find(L'=');
  if (sign != npos && sign > 0 &&
      std::all_of(word.begin(), word.begin() + sign, [](wchar_t c) { return IsLower(c) || IsOneOf(c, L"-_."); }))
    return false;
  // ... nor a name of words ("Stripe:ApiSecret", "CorpVPN"): letters and a name's marks alone.
  const bool named = std::all_of(text.begin() + start, text.begin() + end, [](wchar_t c) {
    return IsLower(c) || IsUpper(c) || IsOneOf(c, L"-_.:\"'");
  });
  if (lower || capitals || named) return false;
  const size_t colon = word.rfind(L':');
  if (colon != npos && colon + 1 < word.size() &&
      std::all_of(word.begin() + colon + 1, word.end(), IsDigit))
    return false;
  const size_t at = word.find(L'@');
  if (at != npos && word.find(L'.', at) != npos) return false;
  return !CannotBeSecret(text, start, end, false);
}

// The secret a subcommand whose words name one is given in the free words after it, where a
// command stands ("bw unlock pw", "consul acl set-agent-token default tok", "grafana-cli admin
// reset-admin-password pw", "openssl passwd -6 pw"). The tool's syntax is not known: every free
// word that could be the secret is masked, an option's value left to the options' rules.
void MaskSecretSubcommands(const std::wstring& text, const std::vector<LineWord>& words,
                           const std::vector<bool>& starts, ClosingQuotes& quotes, Masked& masked) {
  // A program's and a subcommand's words are written in small letters ("bw", "grafana-cli",
  // "set-agent-token", "/usr/bin/openssl"): a sentence's ("WARN token expired", "remote:
  // Support for password ...") and code's ("let token = ...") are not.
  const auto commandWord = [&](const LineWord& word, const wchar_t* marks) {
    return std::all_of(text.begin() + word.start, text.begin() + word.end, [&](wchar_t c) {
      return IsLower(c) || IsDigit(c) || IsOneOf(c, marks);
    }) && IsLower(text[word.start + (text[word.start] == L'/' ? 1 : 0)]) &&
           !IsOneOf(text[word.end - 1], L":-");
  };
  for (size_t first = 0; first < words.size(); ++first) {
    if (!starts[first] || !commandWord(words[first], L"-_./")) continue;
    // A program named for the secret it takes ("kcpassword.py", "mkpasswd") is given it so too.
    LineWord program = ProgramName(text, words[first]);
    const size_t dot = static_cast<size_t>(
        std::find(text.begin() + program.start, text.begin() + program.end, L'.') - text.begin());
    if (dot < program.end) program.end = dot;
    bool namedProgram = false;
    for (const wchar_t* word : kSecretProgramEnds) {
      const size_t length = std::wcslen(word);
      namedProgram = namedProgram || (program.end - program.start >= length &&
                                      MatchesAt(text, program.end - length, word));
    }
    size_t named = namedProgram ? first : first + 1;
    for (; !namedProgram && named < words.size() && named <= first + 3; ++named) {
      const LineWord& word = words[named];
      if (!commandWord(word, L"-_:")) {
        named = words.size();
        break;
      }
      if (NamesSecretSubcommand(text, word.start, word.end)) break;
    }
    if (named >= words.size() || named > first + 3) continue;
    // A subcommand that looks a secret up names it, gives none ("find-generic-password",
    // "get password").
    const LineWord& verb = words[std::min(first + 1, words.size() - 1)];
    bool lookup = false;
    for (const wchar_t* word : {L"find", L"get", L"show", L"list", L"ls", L"read", L"delete",
                                L"remove", L"rm", L"describe", L"dump", L"export"}) {
      const size_t length = std::wcslen(word);
      lookup = lookup || (text.compare(verb.start, length, word) == 0 &&
                          (verb.start + length == verb.end || text[verb.start + length] == L'-'));
    }
    if (lookup) continue;
    size_t quotedTo = 0;  // a quoted value of an option runs to its closing quote
    for (size_t at = named + 1; at < words.size(); ++at) {
      const LineWord& word = words[at];
      // Another command begins: a word that runs one ran it ("sudo login sudo login ..."), so
      // that each word is looked at for one command only.
      if (starts[at]) break;
      if (word.start < quotedTo) continue;
      // A command's word that ends in ':' heads what follows ("gh auth login: Authenticate with
      // ..."): a help text's or a log's prose, not the command's free words.
      if (word.end - word.start > 1 && text[word.end - 1] == L':' &&
          std::all_of(text.begin() + word.start, text.begin() + word.end - 1,
                      [](wchar_t c) { return IsLower(c) || IsDigit(c) || IsOneOf(c, L"-_"); }))
        break;
      if (EndsCommand(text, word.start, word.end) || RedirectionAt(text, word.start, word.end) > 0 ||
          text[word.start] == L'#' ||
          IsOneOf(text[word.start], L"=!<>") || WordIs(text, word.start, word.end, L":="))
        break;
      if (text[word.start] == L'-') {
        // An option's value after it is the options' rules' to judge; a switch of digits
        // ("-6") takes none.
        if (IsOptionWord(text, word.start, word.end) &&
            std::find(text.begin() + word.start, text.begin() + word.end, L'=') ==
                text.begin() + word.end &&
            at + 1 < words.size() && text[words[at + 1].start] != L'-') {
          ++at;
          if (IsQuote(text[words[at].start])) quotedTo = quotes.From(words[at].start + 1, text[words[at].start]);
        }
        continue;
      }
      size_t start = word.start;
      size_t end = word.end;
      if (end - start >= 2 && IsQuote(text[start])) {
        end = std::min(quotes.From(start + 1, text[start]), end);
        ++start;
      }
      if (end > start && CouldBeGivenSecret(text, start, end, start > word.start))
        MaskWordValue(text, word.start, word.end, nullptr, quotes, masked);
    }
  }
}

// The rows of kKeyPlaces a word may begin, by the word's first letter folded (below 128), in
// the table's order: a row whose first word is written out only where the word begins as it
// does, one whose first word is "*" or "-*" (or that has none) everywhere. Every word of a text
// is asked, and most begin no row. A word of no letter below 128 is asked of every row, the
// last list. Each row holds a letter a word that begins it must have, so that most rows are
// passed at one look: the second letter of its first word, or, led by "*" and a word written
// out ("* config set"), that word's first letter, which the next word of the line must begin
// with.
struct PlaceRow {
  const KeyPlace* place;
  wchar_t letter;  // the letter asked for, or 0 for none
  bool onNext;     // asked of the next word's first letter, not the first word's second
};
using PlacesByInitial = std::array<std::vector<PlaceRow>, 129>;
const PlacesByInitial& KeyPlacesByInitial() {
  static const PlacesByInitial places = [] {
    static constexpr auto any = [](const wchar_t* word) {
      return (word[0] == L'*' && word[1] == L'\0') || (word[0] == L'-' && word[1] == L'*' && word[2] == L'\0');
    };
    // Each row is counted into the lists it stands in, then written there: each list's room is
    // made once.
    PlacesByInitial table;
    std::array<size_t, 129> counts{};
    const auto lists = [](const wchar_t* head, auto each) {
      if (any(head)) {
        for (size_t initial = 0; initial < 129; ++initial) each(initial);
        return;
      }
      if (static_cast<size_t>(head[0]) < 128) each(static_cast<size_t>(head[0]));
      each(128);
    };
    for (const KeyPlace& place : kKeyPlaces)
      lists(place.words.empty() ? L"*" : place.words[0], [&](size_t initial) { ++counts[initial]; });
    for (size_t initial = 0; initial < table.size(); ++initial) table[initial].reserve(counts[initial]);
    for (const KeyPlace& place : kKeyPlaces) {
      const wchar_t* head = place.words.empty() ? L"*" : place.words[0];
      const bool star = head[0] == L'*' && head[1] == L'\0';
      PlaceRow row{&place, L'\0', false};
      if (star && place.words.size() > 1 && !any(place.words[1]))
        row = PlaceRow{&place, place.words[1][0], true};
      else if (!any(head) && head[0] != L'\0')
        row = PlaceRow{&place, head[1], false};
      lists(head, [&](size_t initial) { table[initial].push_back(row); });
    }
    return table;
  }();
  return places;
}

// The passwords of a key-value store's access rules: after "ACL SETUSER name", or on a line of
// its ACL file ("user name on >pw ~* +@all"), a rule ">pw" adds a password and "<pw" removes
// one; the mark stays, the password after it is masked. Its hash ("#...") is the store's own.
void MaskAccessRulePasswords(const std::wstring& text, const std::vector<LineWord>& words,
                             ClosingQuotes& quotes, Masked& masked) {
  size_t rules = npos;  // the first word after the user's name
  for (size_t k = 1; k + 1 < words.size() && rules == npos; ++k) {
    if (WordIsFolded(text, words[k].start, words[k].end, L"setuser") &&
        WordIsFolded(text, words[k - 1].start, words[k - 1].end, L"acl"))
      rules = k + 2;
  }
  if (rules == npos && words.size() > 2 && WordIs(text, words[0].start, words[0].end, L"user")) {
    // A line of the file: its rules hold a state, keys' or commands' patterns.
    for (size_t k = 2; k < words.size() && rules == npos; ++k) {
      const wchar_t c = text[words[k].start];
      if (WordIs(text, words[k].start, words[k].end, L"on") ||
          WordIs(text, words[k].start, words[k].end, L"off") || c == L'~' || c == L'+')
        rules = 2;
    }
  }
  if (rules == npos) return;
  for (size_t k = rules; k < words.size(); ++k) {
    const LineWord& word = words[k];
    if (IsOneOf(text[word.start], L"|;&")) return;  // the command ends
    const bool quoted = IsQuote(text[word.start]);
    const size_t mark = word.start + (quoted ? 1 : 0);
    if (mark >= word.end || !IsOneOf(text[mark], L"<>")) continue;
    const size_t end = quoted ? std::min(quotes.From(mark, text[word.start]), LineEnd(text, mark))
                              : word.end;
    if (end > mark + 1) masked.Mask(mark + 1, end);
  }
}

// Whether a word of a line (LineWords) may begin after `c`: a blank, a separator, an opener, or
// the quotes and folders before a program's name. A character beyond ASCII may be a blank.
bool MayPrecedeWord(wchar_t c) {
  static constexpr MarkSet kMarks(L" \t\v\f(`;&|/'\"\\", false);
  return static_cast<uint32_t>(c) >= 0x80 || kMarks.Holds(c);
}

// Whether a word of a line may end before `c`: a blank, a line's end, a separator or a closer
// parted from the word.
bool MayFollowWord(wchar_t c) {
  static constexpr MarkSet kMarks(L" \t\v\f\r\n;&|)`", false);
  return static_cast<uint32_t>(c) >= 0x80 || kMarks.Holds(c);
}

// What a line holds that a reader here begins from. Each reader masks and keeps nothing on a
// line without its words: a key alone with its value and a key after kKeyPlaces end in or hold a
// word of kSecretWords, a row of kKeyPlaces is written out, a subcommand or a program names its
// secret in small letters (kSecretSubcommandWords), echo, printf or a here-string feeds a
// reader, an access rule follows "user" or "ACL SETUSER", and expect waits for a prompt and
// sends. Most lines hold none, and are not parted into words at all.
enum LineHolds : unsigned {
  kHoldsSecretWord = 1u << 0,
  kHoldsKeyPlace = 1u << 1,    // a word of a row that a key follows
  kHoldsValuePlace = 1u << 2,  // a word of a row that a value follows
  kHoldsSubcommand = 1u << 3,
  kHoldsFeed = 1u << 4,
  kHoldsUser = 1u << 5,
  kHoldsExpect = 1u << 6,
  kHoldsHereString = 1u << 7,
};

// The words a line is looked for, each in any case or as it is written, found anywhere on the
// line in one look along it.
class LineTriggers {
 public:
  LineTriggers() {
    std::vector<Trigger> given;
    const auto add = [&given](const wchar_t* word, unsigned holds, bool exact, bool begins,
                              Ending ends) {
      given.push_back(Trigger{word, std::wcslen(word), holds, exact, begins, ends});
    };
    // A secret word stands anywhere in a key ("DB_PASSWORD", "apiKey").
    for (const wchar_t* word : kSecretWords) add(word, kHoldsSecretWord, false, false, Ending::Any);
    for (const KeyPlace& place : kKeyPlaces) {
      // The row's longest word written out stands on every line the row is read on.
      const wchar_t* longest = nullptr;
      for (const wchar_t* word : place.words) {
        const bool any = (word[0] == L'*' && word[1] == L'\0') ||
                         (word[0] == L'-' && word[1] == L'*' && word[2] == L'\0');
        if (!any && (longest == nullptr || std::wcslen(word) > std::wcslen(longest))) longest = word;
      }
      const unsigned holds = place.key ? kHoldsKeyPlace : kHoldsValuePlace;
      if (longest == nullptr)
        always_ |= holds;
      else
        add(longest, holds, false, true, Ending::Word);
    }
    // A subcommand's word ends its word or a part of it ("set-agent-token"), a program's name
    // its name or where its suffix begins ("kcpassword.py", "mkpasswd").
    for (const wchar_t* word : kSecretSubcommandWords) add(word, kHoldsSubcommand, true, false, Ending::Part);
    for (const wchar_t* word : kSecretProgramEnds) add(word, kHoldsSubcommand, true, false, Ending::Part);
    for (const wchar_t* word : {L"echo", L"printf"}) add(word, kHoldsFeed, true, true, Ending::Word);
    add(L"<<<", kHoldsHereString, true, false, Ending::Any);
    add(L"user", kHoldsUser, true, false, Ending::Any);
    add(L"setuser", kHoldsUser, false, false, Ending::Any);
    for (const wchar_t* word : {L"expect", L"send"}) add(word, kHoldsExpect, true, true, Ending::Word);
    // A word that holds another of its kind found anywhere, which is found wherever it is, is
    // not looked for ("password" where "pass" is); one word looked for in the same way answers
    // for every kind.
    std::vector<Trigger> kept;
    for (const Trigger& trigger : given) {
      unsigned holds = 0;
      for (size_t bit = 0; bit < 32; ++bit) {
        const unsigned kind = 1u << bit;
        if ((trigger.holds & kind) == 0) continue;
        bool held = false;
        for (const Trigger& other : given) {
          held = held || ((other.holds & kind) != 0 && !other.begins && other.ends == Ending::Any &&
                          (!other.exact || trigger.exact) && other.length < trigger.length &&
                          std::wstring(trigger.word).find(other.word) != npos);
        }
        if (!held) holds |= kind;
      }
      if (holds == 0) continue;
      auto same = std::find_if(kept.begin(), kept.end(), [&](const Trigger& k) {
        return k.exact == trigger.exact && k.begins == trigger.begins && k.ends == trigger.ends &&
               std::wcscmp(k.word, trigger.word) == 0;
      });
      if (same != kept.end()) {
        same->holds |= holds;
      } else {
        kept.push_back(trigger);
        kept.back().holds = holds;
      }
    }
    // The words by their first two characters' classes; each pair's words stand together.
    std::vector<std::vector<Trigger>> byPair(kClasses * kClasses);
    for (const Trigger& trigger : kept) {
      const size_t first = ClassOf(trigger.word[0]);
      const size_t second = ClassOf(trigger.word[1]);
      byPair[first * kClasses + second].push_back(trigger);
      // The third character's class, any for a word of two.
      std::array<uint64_t, 2>& third = thirds_[first * kClasses + second];
      if (trigger.length == 2) {
        third = {~uint64_t{0}, ~uint64_t{0}};
      } else {
        const size_t c = ClassOf(trigger.word[2]);
        third[c / 64] |= uint64_t{1} << (c % 64);
      }
    }
    for (size_t pair = 0; pair < byPair.size(); ++pair) {
      pairStart_[pair] = static_cast<uint16_t>(triggers_.size());
      for (const Trigger& trigger : byPair[pair]) pairHolds_[pair] |= trigger.holds;
      triggers_.insert(triggers_.end(), byPair[pair].begin(), byPair[pair].end());
    }
    pairStart_[byPair.size()] = static_cast<uint16_t>(triggers_.size());
    for (size_t c = 0; c < kClasses; ++c)
      classes_[c] = static_cast<uint8_t>(ClassOf(static_cast<wchar_t>(c)));
    for (size_t before = 0; before < kClasses; ++before) {
      for (size_t c = 0; c < kClasses; ++c) {
        const size_t pair = before * kClasses + c;
        const bool blank = c == ' ' || c == '\t' || c == '\v' || c == '\f';
        const bool blankBefore =
            before == ' ' || before == '\t' || before == '\v' || before == '\f';
        pairs_[pair] = static_cast<uint8_t>((pairStart_[pair + 1] > pairStart_[pair] ? kTriggerPair : 0) |
                                            (blankBefore && !blank && c != kWide && c != kNul ? kWordStart : 0) |
                                            (c == kLineEnd || c == kNul ? kStop : 0));
      }
    }
  }

  // The end of the line that begins at `line`, what it holds (LineHolds) and how many words
  // parted by blanks it has, or fewer: a word is counted where an ASCII character follows an
  // ASCII blank or the line's start, so that a blank beyond ASCII, not asked for, only ever
  // leaves a word uncounted.
  size_t Scan(const std::wstring& text, size_t line, unsigned& holds, size_t& words) const {
    holds = always_;
    words = 0;
    const wchar_t* const data = text.data();
    const size_t size = text.size();
    size_t before = ' ';
    size_t at = line;
    // The words that begin at the character before `at`, whose class and that of the one at
    // `at` make `pair`.
    const auto look = [&](size_t pair, size_t at) {
      if ((holds & pairHolds_[pair]) == pairHolds_[pair]) return;
      // The character after the pair, NUL at the text's end.
      const uint32_t next = static_cast<uint32_t>(data[at + 1]);
      const size_t third = next < kClasses ? classes_[next] : kWide;
      if ((thirds_[pair][third / 64] >> (third % 64) & 1) == 0) return;
      const size_t start = at - 1;
      for (size_t t = pairStart_[pair]; t < pairStart_[pair + 1]; ++t) {
        const Trigger& trigger = triggers_[t];
        // What stands around the word is asked before its letters: a word looked for where its
        // kind is already known, or that ends where it must not, is passed without them.
        if ((holds & trigger.holds) != trigger.holds && start + trigger.length <= size &&
            (!trigger.begins || start == line || MayPrecedeWord(data[start - 1])) &&
            (trigger.ends == Ending::Any || start + trigger.length == size ||
             MayFollowWord(data[start + trigger.length]) ||
             (trigger.ends == Ending::Part && IsOneOf(data[start + trigger.length], L".-_:"))) &&
            (trigger.exact ? std::wmemcmp(data + start, trigger.word, trigger.length) == 0
                           : MatchesAt(text, start, trigger.word)))
          holds |= trigger.holds;
      }
    };
    // The text ends in a NUL (std::wstring's own): a line's end and a NUL stop the look at
    // one test, the NUL read as a character beyond ASCII when it stands within the text.
    for (;; ++at) {
      const uint32_t character = static_cast<uint32_t>(data[at]);
      size_t c = character < kClasses ? classes_[character] : kWide;
      size_t pair = before * kClasses + c;
      uint8_t marks = pairs_[pair];
      if (marks != 0) {
        if ((marks & kStop) != 0) {
          if (c == kLineEnd || at >= size) break;
          c = kWide;
          pair = before * kClasses + c;
          marks = pairs_[pair];
        }
        words += marks & kWordStart;
        if ((marks & kTriggerPair) != 0) look(pair, at);
      }
      before = c;
    }
    CountWork(at - line);
    return at;
  }

 private:
  // What may follow a word looked for: anything, what ends a word of a line (LineWords), or
  // that or what ends a part of a word of a command ('-', '_', ':', a suffix's '.').
  enum class Ending { Any, Word, Part };
  struct Trigger {
    const wchar_t* word;
    size_t length;
    unsigned holds;
    bool exact;   // written as it is, not in any case
    bool begins;  // where a word of a line, a program's name or a quoted word may begin
    Ending ends;
  };

  // A character's class: ASCII folded to small letters, a line's end, and every character
  // beyond ASCII, which begins no word looked for past ASCII's but stands in some.
  static constexpr size_t kClasses = 0x80;
  static constexpr size_t kNul = 0;
  static constexpr size_t kLineEnd = L'\n';
  static constexpr size_t kWide = 0x7F;
  static constexpr uint8_t kWordStart = 1;
  static constexpr uint8_t kTriggerPair = 2;
  static constexpr uint8_t kStop = 4;  // the character is a line's end or a NUL
  static size_t ClassOf(wchar_t c) {
    if (c == L'\n' || c == L'\r') return kLineEnd;
    if (c == 0) return kNul;
    if (c >= 0x80 || c < 0 || c == 0x7F) return kWide;
    return static_cast<size_t>(IsUpper(c) ? c - L'A' + L'a' : c);
  }
  std::vector<Trigger> triggers_;
  std::array<uint8_t, kClasses> classes_{};
  std::array<uint16_t, kClasses * kClasses + 1> pairStart_{};
  std::array<unsigned, kClasses * kClasses> pairHolds_{};  // what the pair's words tell
  std::array<std::array<uint64_t, 2>, kClasses * kClasses> thirds_{};  // the classes after it
  std::array<uint8_t, kClasses * kClasses> pairs_{};
  unsigned always_ = 0;
};

// Whether the line [line, lineEnd) of `words` words or more could be a password typed as a
// command after a history's marks (OnlyHistoryMarks, TypedAsCommand): four words at most, the
// first a history's number or a prompt's or a stamp's mark, the last ending in eight letters and
// digits or more, three digits in a row among them and two letters. A character beyond ASCII
// where a mark or the last word's end is asked for may be a blank, and is let through.
bool MayHoldTypedCommand(const std::wstring& text, size_t line, size_t lineEnd, size_t words) {
  if (words > 4) return false;
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; };
  size_t first = line;
  while (first < lineEnd && blank(text[first])) ++first;
  if (first == lineEnd) return false;
  if (text[first] < 0x80 && !IsDigit(text[first]) && !IsOneOf(text[first], L"$%#>:")) return false;
  size_t end = lineEnd;
  while (end > first && blank(text[end - 1])) --end;
  if (text[end - 1] >= 0x80) return true;
  size_t run = 0;
  size_t longest = 0;
  size_t letters = 0;
  size_t start = end;
  for (; start > first && IsAsciiAlphaNumeric(text[start - 1]); --start) {
    run = IsDigit(text[start - 1]) ? run + 1 : 0;
    longest = std::max(longest, run);
    letters += IsDigit(text[start - 1]) ? 0 : 1;
  }
  return end - start >= 8 && longest >= 3 && letters >= 2;
}

// Whether `c` stands in [start, end).
bool Holds(const std::wstring& text, size_t start, size_t end, wchar_t c) {
  return std::wmemchr(text.data() + start, c, end - start) != nullptr;
}

// Whether `mark` stands in the line [line, lineEnd) where a word of the line may begin with it
// (`alone`: be it alone).
bool MayBeginWordWith(const std::wstring& text, size_t line, size_t lineEnd, wchar_t mark, bool alone) {
  const wchar_t* const data = text.data();
  for (const wchar_t* found = std::wmemchr(data + line, mark, lineEnd - line); found != nullptr;
       found = std::wmemchr(found + 1, mark, data + lineEnd - found - 1)) {
    const size_t at = static_cast<size_t>(found - data);
    if ((at == line || MayPrecedeWord(text[at - 1])) &&
        (!alone || at + 1 == lineEnd || MayFollowWord(text[at + 1])))
      return true;
  }
  return false;
}

// Whether the line [line, lineEnd) of `words` words or more may hold a key alone with its value
// (LoneKeyValue). The key is the first word of a line of two words, or of three when it is
// Redis's "AUTH"; the second after a prompt's word (a mark of '>', '$', '#' or '%' in the line's
// first word) of four words at most; the word after a ':' alone of seven at most; or any of these
// before a comment. It is a word of key characters alone that ends in a secret word: a word of
// the line (LineWords) is parted at blanks and only beside the marks of the shell's grammar, so
// such a word is a run of key characters that begins a word parted by blanks or follows an opener
// or a separator, and ends one or stands before a separator or a closer.
bool MayHoldLoneKey(const std::wstring& text, size_t line, size_t lineEnd, size_t words) {
  const bool comment = words > 2 && MayBeginWordWith(text, line, lineEnd, L'#', false);
  const bool colon = words > 2 && words <= 7 && MayBeginWordWith(text, line, lineEnd, L':', true);
  if (words > 4 && !colon && !comment) return false;
  // What each character is to the look, taken from a table below 128: a blank that parts the
  // line's words, an opener or a separator a key's run may follow within its word, a separator
  // or a closer it may stand before, a key character. Beyond ASCII a character is a blank or a
  // letter.
  enum : uint8_t { kBlankMark = 1, kOpensMark = 2, kClosesMark = 4, kKeyMark = 8 };
  static const std::array<uint8_t, 128> kMarks = [] {
    std::array<uint8_t, 128> marks{};
    for (const wchar_t* c = L" \t\v\f"; *c != L'\0'; ++c) marks[static_cast<size_t>(*c)] |= kBlankMark;
    for (const wchar_t* c = L"(`;&|"; *c != L'\0'; ++c) marks[static_cast<size_t>(*c)] |= kOpensMark;
    for (const wchar_t* c = L";&|)`"; *c != L'\0'; ++c) marks[static_cast<size_t>(*c)] |= kClosesMark;
    for (size_t c = 0; c < marks.size(); ++c) {
      if (IsKeyCharacter(static_cast<wchar_t>(c))) marks[c] |= kKeyMark;
    }
    return marks;
  }();
  const auto marks = [&](size_t at) -> uint8_t {
    const wchar_t c = text[at];
    if (c >= 0 && c < 128) return kMarks[static_cast<size_t>(c)];
    if (c < 0) return 0;
    return IsBlank(c) ? kBlankMark : kKeyMark;
  };
  size_t first = line;
  while (first < lineEnd && (marks(first) & kBlankMark) != 0) ++first;
  // The first word's prompt marks are asked of a line of three or four words alone.
  if (words == 3 || words == 4) {
    size_t firstEnd = first;
    while (firstEnd < lineEnd && (marks(firstEnd) & kBlankMark) == 0) ++firstEnd;
    const bool prompt = std::any_of(text.begin() + first, text.begin() + firstEnd, [](wchar_t c) {
      return c == L'>' || c == L'$' || c == L'#' || c == L'%';
    });
    if (words > 3 && !prompt && !colon && !comment) return false;
    if (words == 3 && !prompt && !colon && !comment &&
        std::wstring_view(text.data() + first, lineEnd - first).find(L"AUTH") == npos)
      return false;
  } else if (words > 3 && !colon && !comment) {
    return false;
  }
  bool afterColon = false;  // the word before ended in a ':' alone
  for (size_t at = first, index = 0; at < lineEnd && index < 6;) {
    if ((marks(at) & kBlankMark) != 0) {
      ++at;
      continue;
    }
    // The word is read once: only a run of key characters that begins it or follows an opener
    // or a separator, and that ends it or stands before a separator or a closer, may be the key.
    const bool asked = index < 2 || afterColon;
    const size_t start = at;
    bool inRun = false;
    size_t run = npos;  // where the run read began, when it may be the key
    uint8_t before = 0;
    for (; at < lineEnd; ++at) {
      const uint8_t mark = marks(at);
      if ((mark & kBlankMark) != 0) break;
      if ((mark & kKeyMark) != 0) {
        if (!inRun) run = at == start || (before & kOpensMark) != 0 ? at : npos;
        inRun = true;
      } else {
        if (inRun && asked && run != npos && (mark & kClosesMark) != 0 &&
            EndsInSecretWord(text, run, at))
          return true;
        inRun = false;
      }
      before = mark;
    }
    if (inRun && asked && run != npos && EndsInSecretWord(text, run, at)) return true;
    afterColon = text[at - 1] == L':' && (at - 1 == start || (marks(at - 2) & kOpensMark) != 0);
    ++index;
  }
  return false;
}

// Whether the line [line, lineEnd) may hold a word MaskSecretSubcommands takes for a program or
// a subcommand that names a secret: a word of small letters, digits and "-_./:" (a '/' may come
// first) that begins with a letter, ends in neither ':' nor '-', and holds one of
// kSecretSubcommandWords (kSecretProgramEnds are among them). A word of the line (LineWords) of
// such characters alone is parted from its neighbours by none of them, so it is a whole run of
// them here, and the line is not parted into words to find it.
bool MayHoldSecretSubcommand(const std::wstring& text, size_t line, size_t lineEnd) {
  const auto inWord = [](wchar_t c) {
    return IsLower(c) || IsDigit(c) || c == L'-' || c == L'_' || c == L'.' || c == L'/' || c == L':';
  };
  for (size_t at = line; at < lineEnd;) {
    if (!inWord(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < lineEnd && inWord(text[end])) ++end;
    const size_t head = at + (text[at] == L'/' ? 1 : 0);
    // No word of them is shorter than "auth".
    if (end - head >= 4 && IsLower(text[head]) && text[end - 1] != L':' && text[end - 1] != L'-') {
      const std::wstring_view run(text.data() + at, end - at);
      for (const wchar_t* word : kSecretSubcommandWords) {
        if (run.find(word) != npos) return true;
      }
    }
    at = end;
  }
  return false;
}

}  // namespace

void MaskSpacedKeys(const std::wstring& text, Masked& masked) {
  ClosingQuotes quotes(text);
  const PlacesByInitial& places = KeyPlacesByInitial();
  std::vector<LineWord> words;
  std::vector<LineWord> blankParted;
  std::vector<bool> starts;
  static const LineTriggers triggers;
  bool prompted = false;  // an expect line waits for a password's prompt
  for (size_t line = 0, lineEnd = 0; line < text.size(); line = lineEnd + 1) {
    unsigned holds = 0;
    size_t wordCount = 0;  // the line's words parted by blanks, or fewer
    lineEnd = triggers.Scan(text, line, holds, wordCount);
    // What each reader needs on the line before it could find anything there.
    const bool every = ReadsEveryLine();
    const bool secret = (holds & kHoldsSecretWord) != 0;
    const bool keyPlaces = every || (secret && (holds & kHoldsKeyPlace) != 0) || (holds & kHoldsValuePlace) != 0;
    const bool expect = every || (holds & kHoldsExpect) != 0;
    const bool lone = every || (secret && MayHoldLoneKey(text, line, lineEnd, wordCount));
    const bool typed = every || MayHoldTypedCommand(text, line, lineEnd, wordCount);
    // echo and printf feed a reader through a pipe.
    const bool feeds = every || ((holds & kHoldsFeed) != 0 && Holds(text, line, lineEnd, L'|')) ||
                       (holds & kHoldsHereString) != 0;
    const bool subcommands = every || ((holds & kHoldsSubcommand) != 0 &&
                                                MayHoldSecretSubcommand(text, line, lineEnd));
    const bool rules = every || ((holds & kHoldsUser) != 0 &&
                                 (Holds(text, line, lineEnd, L'<') || Holds(text, line, lineEnd, L'>')));
    if (!keyPlaces && !expect && !lone && !typed && !feeds && !subcommands && !rules) continue;
    LineWords(text, line, lineEnd, blankParted, words);
    if (words.empty()) continue;
    // Where commands begin is asked by the readers of commands alone.
    if (typed || feeds || subcommands || keyPlaces) CommandStarts(text, blankParted, words, starts);
    const LineWord& last = words.back();
    if (typed && words.size() > 1 && starts[words.size() - 1] && OnlyHistoryMarks(text, words) &&
        TypedAsCommand(text, last.start, last.end))
      masked.Mask(last.start, last.end);
    const size_t loneValue = lone ? LoneKeyValue(text, words) : 0;
    if (loneValue != 0) MaskSpacedValue(text, words, loneValue, 0, quotes, masked);
    if (feeds) MaskStdinFeeds(text, words, starts, quotes, masked);
    if (subcommands) MaskSecretSubcommands(text, words, starts, quotes, masked);
    if (rules) MaskAccessRulePasswords(text, words, quotes, masked);
    for (size_t first = 0; (keyPlaces || expect) && first < words.size(); ++first) {
      // A word that opens a quote ("-c \"Set :Key value\"") begins a command inside it.
      const LineWord& opening = words[first];
      const wchar_t inQuote = IsQuote(text[opening.start]) ? text[opening.start] : L'\0';
      const auto wordAt = [&](size_t k) {
        LineWord word = words[k];
        if (k == first && inQuote != 0) word.start = OpeningQuotesEnd(text, word.start, word.end);
        return word;
      };
      if (expect && (WordIs(text, opening.start, opening.end, L"expect") ||
                     WordIs(text, opening.start, opening.end, L"send"))) {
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
      if (!keyPlaces) continue;
      const bool command = starts[first];
      const LineWord program = ProgramName(text, wordAt(first));
      const wchar_t initial = program.start < program.end ? Folded(text[program.start]) : -1;
      const std::vector<PlaceRow>& rows = places[initial >= 0 && initial < 128 ? static_cast<size_t>(initial) : 128];
      // The first word's second letter, and the next word's first, each 0 where there is none.
      const wchar_t second = program.end - program.start >= 2 ? Folded(text[program.start + 1]) : L'\0';
      const wchar_t next = first + 1 < words.size() && words[first + 1].start < words[first + 1].end
                               ? Folded(text[words[first + 1].start])
                               : L'\0';
      for (const PlaceRow& row : rows) {
        const KeyPlace& place = *row.place;
        if ((place.key && !command) || (row.letter != L'\0' && row.letter != (row.onNext ? next : second)))
          continue;
        size_t at = first;
        bool matched = true;
        for (const wchar_t* expected : place.words) {
          if (at >= words.size()) {
            matched = false;
            break;
          }
          const LineWord word = at == first ? program : wordAt(at);
          // "-*": one option or more, in any order and spelling ("set -Ux", "set -x -g",
          // "set --universal --export").
          if (expected[0] == L'-' && expected[1] == L'*' && expected[2] == L'\0') {
            if (!IsFlag(text, word)) {
              matched = false;
              break;
            }
            while (at + 1 < words.size() && IsFlag(text, words[at + 1])) ++at;
            ++at;
            continue;
          }
          if (!(expected[0] == L'*' && expected[1] == L'\0') &&
              !WordIsFolded(text, word.start, word.end, expected)) {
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
        while (at < words.size() && IsFlag(text, words[at])) ++at;
        if (at >= words.size()) break;
        LineWord key = words[at];
        if (place.entry && text[key.start] != L':') break;
        if (text[key.start] == L':') ++key.start;
        if (key.start < key.end && IsQuote(text[key.start])) ++key.start;
        while (key.end > key.start && IsQuote(text[key.end - 1])) --key.end;
        if (key.start >= key.end || std::find(text.begin() + key.start, text.begin() + key.end,
                                               L'=') != text.begin() + key.end)
          break;
        ++at;
        while (at < words.size() && IsFlag(text, words[at])) ++at;
        // A key with no word after it gives no value: its words are not looked through.
        if (at >= words.size() || SecretWordIn(text, key.start, key.end) == npos) break;
        if (place.entry && at < words.size()) {
          for (const wchar_t* type : kPlistTypes) {
            if (WordIsFolded(text, words[at].start, words[at].end, type)) {
              ++at;
              break;
            }
          }
        }
        // C's "#define" gives a secret as a string; a value written as a name or a number in
        // hexadecimal is another macro, a type or a constant ("#define KeyCode CARD8",
        // "#define GL_STENCIL_PASS_DEPTH_PASS 0x0B96").
        if (at < words.size() && WordIs(text, opening.start, opening.end, L"#define") &&
            IsCodeName(text, words[at].start, words[at].end))
          break;
        MaskSpacedValue(text, words, at, inQuote, quotes, masked);
        break;
      }
    }
  }
}

}  // namespace masking

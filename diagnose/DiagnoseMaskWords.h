// peluxdiagnose's mask: what its readers share, the characters and words of a text, the secret
// words of a key, its quotes and the ranges masked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DiagnoseMaskWork.h"
#include "StringUtils.h"

namespace masking {

const size_t npos = std::wstring::npos;
const wchar_t kMask[] = L"***";
const size_t kMaskLength = sizeof kMask / sizeof kMask[0] - 1;

inline bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r'; }

// Every Unicode blank, as the exclusion list reads them: "password\u00a0=\u00a0x" is typed as
// "password = x" is.
inline bool IsBlank(wchar_t c) {
  if (c == L' ' || c == L'\t') return true;
  return c > 0x7f && !IsLineEnd(c) && CStringUtils::IsUnicodeBlank(static_cast<char32_t>(c));
}

// (A printable ASCII character, most of a text's, is told at one comparison.)
inline bool IsSpace(wchar_t c) {
  return static_cast<uint32_t>(c) - 0x21u >= 0x5Eu && (IsBlank(c) || IsLineEnd(c) || c == L'\v' || c == L'\f');
}

inline bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }

inline bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }

inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

inline bool IsAsciiAlphaNumeric(wchar_t c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }

inline bool IsHexDigit(wchar_t c) {
  return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Every reader asks this of nearly every character, and a call to the library's wcschr each
// time cost more than the readers' own work. A literal set is compared whole, without a branch
// for each of its marks, its length known when the program is compiled.
template <size_t N>
inline bool IsOneOf(wchar_t c, const wchar_t (&set)[N]) {
  bool found = false;
  for (size_t i = 0; i + 1 < N; ++i) found |= set[i] == c;
  return found;
}

// A set given by its pointer, to its NUL.
template <typename Set, std::enable_if_t<std::is_same_v<Set, const wchar_t*>, int> = 0>
inline bool IsOneOf(wchar_t c, Set set) {
  for (; *set != L'\0'; ++set) {
    if (*set == c) return true;
  }
  return false;
}

inline bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

// Whether [start, end) is a word as people write one: small letters, the first maybe a capital.
inline bool IsPlainWord(const std::wstring& text, size_t start, size_t end) {
  if (end == start || !(IsLower(text[start]) || IsUpper(text[start]))) return false;
  return std::all_of(text.begin() + start + 1, text.begin() + end, [](wchar_t c) { return IsLower(c); });
}

inline bool IsSchemeCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || IsOneOf(c, L"+-."); }

// A letter beyond ASCII (a key in another language: "contraseña", "пароль", "密码"): any
// character past ASCII that is no blank. The mask sets no locale to ask which are letters.
inline bool IsWideLetter(wchar_t c) { return c > 0x7f && !IsSpace(c); }

inline bool IsWordCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || IsWideLetter(c); }

inline bool IsKeyCharacter(wchar_t c) { return IsWordCharacter(c) || IsOneOf(c, L"-_."); }

// Where a word of a value may begin: after white space or a separator of options, lists,
// assignments, commands and quotes.
inline bool IsWordBoundary(wchar_t c) { return IsSpace(c) || IsOneOf(c, L"=,;&|\"'<([{`"); }

// The lower case of the capitals the key words are written in: ASCII's, Latin-1's ("Ö"), "Ł"
// and Cyrillic's ("ПАРОЛЬ"). Fixed, never the locale's.
inline wchar_t Folded(wchar_t c) {
  if (IsUpper(c)) return static_cast<wchar_t>(c - L'A' + L'a');
  if (c < 0xC0) return c;
  if (c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 0x20);
  if (c == 0x141) return 0x142;
  if (c >= 0x410 && c <= 0x42F) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

// A table of words in small letters that words of a text are asked against, nearly every key's
// against several: each word is held with those of its length and first letter, so that a word
// of the text is compared only with the few that have both, never with the whole table one by
// one. Built when the program is compiled (WordsOf), so that the mask's threads only read it.
// kFolded: a letter of the text is lowered as Folded lowers it; otherwise only ASCII's capitals
// are.
template <size_t N, bool kFolded>
class WordTable {
 public:
  constexpr explicit WordTable(const wchar_t* const (&words)[N]) {
    static_assert(N < 256, "a table's rows are counted in bytes");
    for (size_t row = 0; row < N; ++row) {
      ++starts_[Bucket(Length(words[row]), words[row][0]) + 1];
      lengths_ |= 1ull << (Length(words[row]) % 64);
    }
    for (size_t bucket = 0; bucket < kBuckets; ++bucket) starts_[bucket + 1] += starts_[bucket];
    unsigned char filled[kBuckets] = {};
    for (size_t row = 0; row < N; ++row) {
      const size_t bucket = Bucket(Length(words[row]), words[row][0]);
      words_[starts_[bucket] + filled[bucket]++] = words[row];
    }
  }

  // Whether [start, end) is one of the words, in any case.
  bool Holds(const std::wstring& text, size_t start, size_t end) const {
    if (end <= start) return false;
    const size_t length = end - start;
    const size_t bucket = Bucket(length, Lowered(text[start]));
    for (size_t row = starts_[bucket]; row < starts_[bucket + 1]; ++row) {
      const wchar_t* word = words_[row];
      size_t i = 0;
      while (i < length && word[i] != L'\0' && Lowered(text[start + i]) == word[i]) ++i;
      if (i == length && word[i] == L'\0') return true;
    }
    return false;
  }

  // Whether one of the words ends at `end`, beginning at `start` or after it.
  // Only the lengths some word has are tried.
  bool EndsAt(const std::wstring& text, size_t start, size_t end) const {
    const size_t longest = end - start;
    unsigned long long lengths = longest >= 63 ? lengths_ & ~1ull : lengths_ & ((2ull << longest) - 2);
    for (; lengths != 0; lengths &= lengths - 1) {
      const auto length = static_cast<size_t>(__builtin_ctzll(lengths));
      if (Holds(text, end - length, end)) return true;
    }
    return false;
  }

 private:
  static constexpr size_t kBuckets = 16 * 32;
  static constexpr size_t Length(const wchar_t* word) {
    size_t length = 0;
    while (word[length] != L'\0') ++length;
    return length;
  }
  // Words of lengths 16 apart, or of first letters 32 apart, share a bucket: each is compared
  // whole.
  static constexpr size_t Bucket(size_t length, wchar_t first) {
    return (length % 16) * 32 + (static_cast<size_t>(first) % 32);
  }
  static wchar_t Lowered(wchar_t c) {
    if (kFolded) return Folded(c);
    return IsUpper(c) ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  }
  const wchar_t* words_[N] = {};
  unsigned char starts_[kBuckets + 1] = {};
  unsigned long long lengths_ = 0;  // a bit for each length of a word (of fewer than 64 letters)
};

// The table of `words`, its letters lowered as Folded lowers them or, kFolded false, ASCII's
// capitals only: constexpr auto kTable = WordsOf<true>({L"one", L"two"}).
template <bool kFolded, size_t N>
constexpr WordTable<N, kFolded> WordsOf(const wchar_t* const (&words)[N]) {
  return WordTable<N, kFolded>(words);
}

// Whether `word` (lower case) stands at `at`, in any case.
// The text's terminating NUL, which no word holds, ends a look that reaches the text's end.
inline bool MatchesAt(const std::wstring& text, size_t at, const wchar_t* word) {
  if (at > text.size()) return false;
  for (size_t i = 0; word[i] != L'\0'; ++i) {
    if (Folded(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Asked of many words against many names: a loop that stops at the first letter that differs.
inline bool WordIs(const std::wstring& text, size_t start, size_t end, const wchar_t* word) {
  size_t i = 0;
  for (; word[i] != L'\0'; ++i) {
    if (start + i >= end || start + i >= text.size() || text[start + i] != word[i]) return false;
  }
  return start + i == end;
}

// The same in any case, `lower` written in small letters: every word of a line is asked against
// the rows of the tables of commands and keys.
inline bool WordIsFolded(const std::wstring& text, size_t start, size_t end, const wchar_t* lower) {
  size_t i = 0;
  for (; lower[i] != L'\0'; ++i) {
    if (start + i >= end || start + i >= text.size() || Folded(text[start + i]) != lower[i])
      return false;
  }
  return start + i == end;
}

// A loop of its own: find_first_of calls wmemchr on its set for every character, and the
// readers that go line by line ask for every line's end. Eight characters are looked at in one
// step while none ends a line: a loop of a fixed count without a branch, which the compiler
// writes as a few vector compares.
inline size_t LineEnd(const std::wstring& text, size_t from) {
  const wchar_t* const characters = text.data();
  const size_t size = text.size();
  size_t at = from;
  while (at + 8 <= size) {
    unsigned ends = 0;
    for (size_t k = 0; k < 8; ++k) ends |= (characters[at + k] == L'\n') | (characters[at + k] == L'\r');
    if (ends != 0) break;
    at += 8;
  }
  while (at < size && !IsLineEnd(characters[at])) ++at;
  CountWork(at - from);
  return at;
}

// Where the line after the line end at `at` begins: "\r\n" is one line end.
inline size_t NextLineStart(const std::wstring& text, size_t at) {
  return at + (at + 1 < text.size() && text[at] == L'\r' && text[at + 1] == L'\n' ? 2 : 1);
}

// A set of ASCII marks, built when the program is compiled, told at one look where each character
// of a text is asked (a character beyond ASCII is in none); or the marks a part of a text holds.
class MarkSet {
 public:
  // The marks of `marks`, with NUL when `nul`.
  constexpr MarkSet(const wchar_t* marks, bool nul) {
    for (; *marks != L'\0'; ++marks) Add(*marks);
    if (nul) Add(L'\0');
  }
  // The ASCII characters [start, end) of `text` holds, taken in one look.
  static MarkSet In(const std::wstring& text, size_t start, size_t end) {
    MarkSet marks;
    for (size_t at = start; at < end; ++at) {
      const auto c = static_cast<unsigned long>(text[at]);
      if (c < 128) marks.bits_[c / 64] |= 1ull << (c % 64);
    }
    return marks;
  }
  // Every ASCII character.
  static constexpr MarkSet Every() {
    MarkSet marks;
    marks.bits_[0] = marks.bits_[1] = ~0ull;
    return marks;
  }
  constexpr bool Holds(wchar_t c) const {
    const auto u = static_cast<unsigned long>(c);
    return u < 128 && (bits_[u / 64] >> (u % 64) & 1) != 0;
  }
  // Whether it holds any of `marks`'s.
  constexpr bool HoldsAny(const MarkSet& marks) const {
    return ((bits_[0] & marks.bits_[0]) | (bits_[1] & marks.bits_[1])) != 0;
  }

 private:
  constexpr MarkSet() = default;
  constexpr void Add(wchar_t c) { bits_[static_cast<size_t>(c) / 64] |= 1ull << (static_cast<size_t>(c) % 64); }
  unsigned long long bits_[2] = {};
};

// A text written piece by piece into room made ahead, grown when a piece does not fit: a short
// piece is copied in place, without a call.
class TextBuilder {
 public:
  explicit TextBuilder(size_t room) : text_(room, L'\0') {}
  size_t size() const { return used_; }
  void Put(const wchar_t* piece, size_t length) {
    if (length > text_.size() - used_) text_.resize(std::max(text_.size() * 2, used_ + length));
    wchar_t* const to = &text_[0] + used_;
    if (length <= 8) {
      for (size_t i = 0; i < length; ++i) to[i] = piece[i];
    } else {
      std::wmemcpy(to, piece, length);
    }
    used_ += length;
  }
  std::wstring Take() {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  std::wstring text_;
  size_t used_ = 0;
};

// The ranges of a text to be written as "***". Every shape looks for its credentials in the text
// as it stands and the ranges are joined only at the end: masked one shape after another, the
// mask of one hid the mark of the next ("Bearer password: s3cret" lost its key to the bearer
// token's mask, and the password after it stayed in the clear).
class Masked {
 public:
  explicit Masked(const std::wstring& text) : text_(text) {}
  // Masks [start, end); an empty range still writes "***" where it stands.
  void Mask(size_t start, size_t end) { ranges_.emplace_back(start, end); }
  // Leaves [start, end) to be read whatever it looks like: a public key, a fingerprint. What a
  // shape masks is masked all the same; the rule of what looks random passes it by.
  void Keep(size_t start, size_t end) {
    if (end > start) kept_.emplace_back(start, end);
  }
  // [start, end) joins two lines the shell reads as one (a '\\' before a line's end, the blanks
  // around it): read as blanks, written as it stands, so that a run masked over it keeps each
  // line in its own place. Given in the text's order.
  void Joint(size_t start, size_t end) { joints_.emplace_back(start, end); }
  // The text with each run of overlapping or touching ranges written as one "***" a line, and
  // where the ranges kept stand in it.
  // Each range masked, then each kept: a reader that read a part of the text hands them on
  // (DiagnoseMaskGate.h).
  template <typename Masks, typename Keeps>
  void Each(Masks mask, Keeps keep) const {
    for (const auto& range : ranges_) mask(range.first, range.second);
    for (const auto& range : kept_) keep(range.first, range.second);
  }
  std::wstring Done(std::vector<std::pair<size_t, size_t>>& kept) {
    SortRanges();
    std::sort(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Written in place: a text of many short values masked is mostly masks and the gaps between
    // them, each a few characters, and room made ahead takes them without a call each.
    TextBuilder result(text_.size() + kMaskLength * ranges_.size());
    size_t copied = 0;
    size_t keep = 0;
    size_t joint = 0;
    // The ranges kept that end before `until`, each that no mask touches, where the text
    // copied as it stands puts them.
    const auto placeKept = [&](size_t until) {
      for (; keep < kept_.size() && kept_[keep].second <= until; ++keep) {
        if (kept_[keep].first < copied) continue;
        const size_t shift = result.size() - copied;
        kept.emplace_back(kept_[keep].first + shift, kept_[keep].second + shift);
      }
    };
    const wchar_t* const characters = text_.data();
    for (size_t i = 0; i < ranges_.size();) {
      const size_t start = ranges_[i].first;
      size_t end = ranges_[i].second;
      for (++i; i < ranges_.size() && ranges_[i].first <= end; ++i)
        end = std::max(end, ranges_[i].second);
      if (keep < kept_.size() && kept_[keep].second <= start) placeKept(start);
      result.Put(characters + copied, start - copied);
      // A run over line ends keeps them, each line's part of it written as "***": no line of
      // the text is lost, a private key's or a long value's lines among them.
      result.Put(kMask, kMaskLength);
      while (joint < joints_.size() && joints_[joint].second <= start) ++joint;
      bool gap = false;
      for (size_t at = start; at < end;) {
        while (joint < joints_.size() && joints_[joint].second <= at) ++joint;
        const size_t jointStart = joint < joints_.size() ? joints_[joint].first : npos;
        if (IsLineEnd(characters[at]) || jointStart <= at) {
          result.Put(characters + at, 1);
          gap = true;
          ++at;
          continue;
        }
        if (gap) {
          result.Put(kMask, kMaskLength);
          gap = false;
        }
        // What follows to the next line end or joint is under the same "***": passed at once.
        const size_t until = std::min(end, jointStart);
        for (++at; at < until && !IsLineEnd(characters[at]);) ++at;
      }
      copied = end;
    }
    placeKept(npos);
    result.Put(characters + copied, text_.size() - copied);
    return result.Take();
  }

 private:
  // Sorts the ranges masked. Each reader masks from the text's start to its end, so that they
  // come as a few runs in order: those are merged two by two, each pass over the ranges once,
  // where a sort of them all would compare each about the logarithm of their count times. Ranges
  // in little order are sorted.
  void SortRanges() {
    using Range = std::pair<size_t, size_t>;
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < ranges_.size(); ++i) {
      if (ranges_[i] < ranges_[i - 1]) bounds.push_back(i);
    }
    bounds.push_back(ranges_.size());
    if (bounds.size() <= 2) return;
    if ((bounds.size() - 1) * 16 > ranges_.size()) {
      std::sort(ranges_.begin(), ranges_.end());
      return;
    }
    std::vector<Range> merged(ranges_.size());
    while (bounds.size() > 2) {
      std::vector<size_t> joined{0};
      for (size_t run = 0; run + 1 < bounds.size(); run += 2) {
        const size_t middle = bounds[run + 1];
        const size_t last = run + 2 < bounds.size() ? bounds[run + 2] : middle;
        std::merge(ranges_.begin() + bounds[run], ranges_.begin() + middle, ranges_.begin() + middle,
                   ranges_.begin() + last, merged.begin() + bounds[run]);
        joined.push_back(last);
      }
      ranges_.swap(merged);
      bounds.swap(joined);
    }
  }

  const std::wstring& text_;
  std::vector<std::pair<size_t, size_t>> ranges_;
  std::vector<std::pair<size_t, size_t>> kept_;
  std::vector<std::pair<size_t, size_t>> joints_;
};

// The closing quote of a text quoted from before `from`, a '\' taking the character after it
// ("pa\"ss w0rd" is one text), or the line's end when the quote is not closed on its line: a
// value of one line is never taken to run into the lines after it. The look stops at `limit`.
size_t ClosingQuote(const std::wstring& text, size_t from, wchar_t quote, size_t limit = npos);

// The same for a text quoted with an escaped quote ("{\"password\":\"...\"}" inside a string):
// it ends at the next escaped quote of its kind.
size_t ClosingEscapedQuote(const std::wstring& text, size_t from, wchar_t quote,
                           size_t limit = npos);

// The closing quotes of quoted values, looked for from left to right. A value never closed runs to its
// line's end, and a line of many ("-u'x -u'x ...") would be looked through once a value: the
// end found for a value holds for every later one of its quote that opens before that end, as
// each of them opens just after a quote, which no '\\' before it takes.
class ClosingQuotes {
 public:
  explicit ClosingQuotes(const std::wstring& text) : text_(text) {}
  size_t From(size_t from, wchar_t quote) {
    Found& found = quote == L'"' ? double_ : single_;
    if (from < found.from || from > found.end)
      found = Found{from, ClosingQuote(text_, from, quote)};
    return found.end;
  }

 private:
  struct Found {
    size_t from = npos;
    size_t end = 0;
  };
  const std::wstring& text_;
  Found double_;
  Found single_;
};

inline bool IsEscapedQuoteAt(const std::wstring& text, size_t at) {
  return text[at] == L'\\' && at + 1 < text.size() && IsQuote(text[at + 1]);
}

// Where the quoting that opens the word [start, end) ends: its quote, or the run of quotes and
// backslashes a command string handed on writes for one ("'\''launchctl" names launchctl).
size_t OpeningQuotesEnd(const std::wstring& text, size_t start, size_t end);

// A quote that a command string handed to another program writes inside its own single quotes,
// at `at`: '\'' and '"'"' close the string, give a quote and open it again, so that the
// program run sees one quote (sh -c 'dscl -P '\''pw'\'' ...', as "bash -x" prints a quoted
// word too). Where such a quote opens a value, [valueStart, valueEnd) is set to the text up to
// the same quote again on its line (the look bounded), or to `limit`; whether one stands there.
// (Asked of every word a command gives: one that begins with no single quote is passed inline.)
bool EmbeddedQuotedValueAtQuote(const std::wstring& text, size_t at, size_t limit, size_t& valueStart,
                                size_t& valueEnd);
inline bool EmbeddedQuotedValue(const std::wstring& text, size_t at, size_t limit, size_t& valueStart,
                                size_t& valueEnd) {
  return at < text.size() && text[at] == L'\'' && EmbeddedQuotedValueAtQuote(text, at, limit, valueStart, valueEnd);
}

// Whether the word [start, end) is written as an option: one or two dashes, then a name of
// letters (its parts joined by '-' or '_', digits only at its end: "-v3", "-adminPassword",
// "--store-password-in-clear-text"), or "--" alone; a value may follow an '='. A word that begins
// with a dash and holds other marks, or digits among its letters, is a value such as a password
// ("-Rw5=5TK8", "-9_iI3R0Xz").
// (Asked of every word a command gives: one that begins with no dash is passed inline.)
bool IsOptionWordAfterDash(const std::wstring& text, size_t start, size_t end);
inline bool IsOptionWord(const std::wstring& text, size_t start, size_t end) {
  return end - start >= 2 && text[start] == L'-' && IsOptionWordAfterDash(text, start, end);
}

// A new word of a key begins at `at`: after a lower-case letter an upper-case one, or where
// letters and digits meet ("secretKey", "key2").
inline bool BeginsWord(const std::wstring& text, size_t at) {
  const wchar_t before = text[at - 1];
  const wchar_t c = text[at];
  return (IsLower(before) && IsUpper(c)) || IsDigit(before) != IsDigit(c);
}

// Whether the letters [start, at) before a "key" or a "token" glued to them make it a secret's
// key ("api", "secret", "access", "auth"...: "ApiKey", "accessToken").
bool GluedBeforeKey(const std::wstring& text, size_t start, size_t at);

// Whether a secret word that names no more than a kind of thing (a key, a session, a signature, an
// authentication, a cookie) stands at `at`.
bool IsKindWordAt(const std::wstring& text, size_t at);

// Whether the last word of the name [start, end) (split as a key's words are) is or ends in a
// secret word: "adminPassword", "requirepass", but not "PassEnv". A password's LM and NT hashes
// let in as the password does: "PassNT", "PasswordNTLMv2" name it too.
bool EndsInSecretWord(const std::wstring& text, size_t start, size_t end);

// Where the first secret word of the key [start, end) begins, or npos for a key that is no
// secret: one without a secret word, or whose last word says it is about one (NamesNoSecret:
// "SessionTimeout", "AppleKeyStore", a public key).
size_t SecretWordIn(const std::wstring& text, size_t start, size_t end);

// Whether every secret word of the key [start, end) only names a kind of thing ("api_key",
// "installAuth", "Package signature", "session"): what such a key holds as a secret is random,
// while a number or a plain word under it is a setting's (CannotBeSecret).
bool KindWordsOnly(const std::wstring& text, size_t start, size_t end);

// Whether one of the secret words of the key [start, end) begins with one of `words`.
bool HoldsSecretWordOf(const std::wstring& text, size_t start, size_t end,
                       std::initializer_list<const wchar_t*> words);

// Whether every secret word of the key [start, end) is a signature's ("sig", "signature",
// "logWritingSignature").
bool SignatureWordsOnly(const std::wstring& text, size_t start, size_t end);

// "PWD" and "OLDPWD" are the shell's working folders: secret before '=' as a connection
// string's "Pwd=" gives a password, but "PWD": "/home/me" is a folder.
bool IsFolderKey(const std::wstring& text, size_t start, size_t end);

// Whether an architecture's name stands at `at` as a word of its own.
bool IsArchitectureAt(const std::wstring& text, size_t at);

}  // namespace masking

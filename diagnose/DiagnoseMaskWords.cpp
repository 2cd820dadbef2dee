// peluxdiagnose's mask: the characters and words of a text, the secret words of a key, its quotes and the
// ranges masked.
#include "DiagnoseMaskWords.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

size_t ClosingQuote(const std::wstring& text, size_t from, wchar_t quote, size_t limit) {
  const size_t end = std::min(limit, text.size());
  size_t at = from;
  while (at < end && !IsLineEnd(text[at]) && text[at] != quote) {
    if (text[at] == L'\\' && at + 1 < end && !IsLineEnd(text[at + 1])) ++at;
    ++at;
  }
  CountWork(at - from);
  return std::min(at, end);
}

size_t ClosingEscapedQuote(const std::wstring& text, size_t from, wchar_t quote,
                           size_t limit) {
  const size_t end = std::min(limit, text.size());
  size_t at = from;
  while (at < end && !IsLineEnd(text[at]) &&
         !(text[at] == L'\\' && at + 1 < text.size() && text[at + 1] == quote))
    ++at;
  CountWork(at - from);
  return at;
}

bool EmbeddedQuotedValueAtQuote(const std::wstring& text, size_t at, size_t limit, size_t& valueStart,
                                size_t& valueEnd) {
  // The run of quotes and backslashes: '\'' (4), '"'"' (5), or one of them quoted again by a
  // command string inside another.
  size_t length = 0;
  bool marked = false;
  while (at + length < text.size() && length < 32 && IsOneOf(text[at + length], L"'\"\\")) {
    marked = marked || text[at + length] != L'\'';
    ++length;
  }
  if (length < 4 || !marked) return false;
  valueStart = at + length;
  // A password is short: the look for its closing quote stops at a line's end or after a few
  // hundred characters, so that a line of many such quotes costs each a bounded look.
  const size_t end = std::min({limit, text.size(), valueStart + 512});
  valueEnd = valueStart;
  while (valueEnd < end && !IsLineEnd(text[valueEnd]) &&
         text.compare(valueEnd, length, text, at, length) != 0)
    ++valueEnd;
  // Never closed: the value is its word.
  if (valueEnd >= end || IsLineEnd(text[valueEnd])) {
    valueEnd = valueStart;
    while (valueEnd < end && !IsSpace(text[valueEnd])) ++valueEnd;
  }
  return true;
}

size_t OpeningQuotesEnd(const std::wstring& text, size_t start, size_t end) {
  while (start < end && IsOneOf(text[start], L"'\"\\")) ++start;
  return start;
}

bool IsOptionWordAfterDash(const std::wstring& text, size_t start, size_t end) {
  size_t at = start + (text[start + 1] == L'-' ? 2 : 1);
  if (at == end) return at - start == 2;
  const size_t sign = std::find(text.begin() + at, text.begin() + end, L'=') - text.begin();
  if (at >= sign || !(IsLower(text[at]) || IsUpper(text[at]))) return false;
  bool digits = false;
  for (; at < sign; ++at) {
    const wchar_t c = text[at];
    if (IsDigit(c)) {
      digits = true;
    } else if (digits || !(IsLower(c) || IsUpper(c) || ((c == L'-' || c == L'_') &&
                                                        at + 1 < sign && !IsDigit(text[at + 1])))) {
      return false;
    }
  }
  return true;
}

bool GluedBeforeKey(const std::wstring& text, size_t start, size_t at) {
  static constexpr auto kGlued = WordsOf<true>({L"api", L"secret", L"private", L"access", L"signing",
                                                L"master", L"encryption", L"session", L"auth", L"license",
                                                L"app", L"client", L"account", L"service", L"host", L"user",
                                                L"ssh", L"gpg", L"pgp", L"my"});
  return kGlued.EndsAt(text, start, at);
}

namespace {

// The secret words by their last letter, each with its length and the rule below that judges
// where it ends a word, taken once: asked of every word of every key, a word is held only
// against the secret words that end as it does, compared from their end.
class SecretEndings {
 public:
  enum class Rule { None, Pw, Cred, Pass, Key, Auth };
  struct Row {
    const wchar_t* word;
    size_t length;
    Rule rule;
  };

  SecretEndings() {
    for (const wchar_t* secret : kSecretWords) {
      const size_t length = std::wcslen(secret);
      Rule rule = Rule::None;
      if (length == 2 && secret[0] == L'p') rule = Rule::Pw;
      if (length == 4 && secret[0] == L'c' && secret[1] == L'r') rule = Rule::Cred;
      if (length == 4 && secret[0] == L'p' && secret[1] == L'a' && secret[2] == L's') rule = Rule::Pass;
      if (length == 3 && secret[0] == L'k') rule = Rule::Key;
      if (length == 4 && secret[0] == L'a') rule = Rule::Auth;
      rows_.push_back({secret, length, rule});
    }
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return Last(a) < Last(b); });
    for (size_t c = 0, row = 0; c <= kAscii; ++c) {
      while (row < rows_.size() && Last(rows_[row]) < static_cast<wchar_t>(c)) ++row;
      ascii_[c] = row;
    }
  }

  // The rows of the secret words whose last letter is `last` (lower case).
  std::pair<const Row*, const Row*> EndingIn(wchar_t last) const {
    const Row* rows = rows_.data();
    if (static_cast<size_t>(last) < kAscii) return {rows + ascii_[last], rows + ascii_[last + 1]};
    const Row* from = rows + ascii_[kAscii];
    const Row* end = rows + rows_.size();
    while (from < end && Last(*from) < last) ++from;
    const Row* to = from;
    while (to < end && Last(*to) == last) ++to;
    return {from, to};
  }

 private:
  static constexpr size_t kAscii = 128;
  static wchar_t Last(const Row& row) { return row.word[row.length - 1]; }
  std::vector<Row> rows_;
  size_t ascii_[kAscii + 1] = {};
};

// Where the secret word that ends the word [start, end) begins, or npos: the longest one, so that
// a value before the key is masked up to the whole word ("authorization", not its "auth").
size_t SecretWordEnding(const std::wstring& text, size_t start, size_t end) {
  size_t found = npos;
  const bool plural = end - start > 1 && (text[end - 1] == L's' || text[end - 1] == L'S');
  if (end - start < 2) return npos;  // the shortest key word ("密码") has two characters
  using Rule = SecretEndings::Rule;
  static const SecretEndings endings;
  for (size_t dropped = 0; dropped <= (plural ? 1u : 0u); ++dropped) {
    const size_t wordEnd = end - dropped;
    const auto rows = endings.EndingIn(Folded(text[wordEnd - 1]));
    for (const SecretEndings::Row* row = rows.first; row != rows.second; ++row) {
      const size_t length = row->length;
      if (end - start < length + dropped) continue;
      const size_t at = wordEnd - length;
      if (at >= found) continue;
      // The last letters are the same: the others are compared from the end.
      size_t same = length - 1;
      while (same > 0 && Folded(text[at + same - 1]) == row->word[same - 1]) --same;
      if (same > 0) continue;
      // "pw" is written in one case and ends a word of three letters more or stands alone
      // ("vncpw", "DEFAULT_PW"): "x3Pw" ends a random word, "mpw" is a name. "cred" stands
      // alone ("SMTP_CREDS"): "wincred" is a name.
      if (row->rule == Rule::Pw &&
          (IsUpper(text[at]) != IsUpper(text[at + 1]) || (at != start && at - start < 3)))
        continue;
      if (row->rule == Rule::Cred && at != start) continue;
      // "pass" that ends a word of small letters after a word it goes past with ("multipass",
      // "bypass", "compass", "overpass") names a way, not a password.
      if (row->rule == Rule::Pass && at != start && IsLower(text[at]) && IsLower(text[at - 1])) {
        static constexpr auto kWays =
            WordsOf<true>({L"by", L"com", L"encom", L"multi", L"sur", L"tres", L"over", L"under"});
        if (kWays.Holds(text, start, at)) continue;
      }
      // "key" ends a word of small letters only after a word that makes it a secret's ("apikey",
      // "secretkey", "privatekey"): an index's "pkey", a "monkey" or a "turnkey" name none.
      if (row->rule == Rule::Key && at != start && IsLower(text[at]) && IsLower(text[at - 1]) &&
          !GluedBeforeKey(text, start, at))
        continue;
      // A key bound to a command or pressed at once is a key of the keyboard ("bindkey",
      // "hotkey").
      if (row->rule == Rule::Key &&
          ((at - start == 4 && MatchesAt(text, start, L"bind")) ||
           (at - start == 3 && MatchesAt(text, start, L"hot"))))
        continue;
      // Taking away, giving again or lacking authentication names an event ("DeauthInd",
      // "reauth_required", "unauth"), no credential.
      if (row->rule == Rule::Auth && at - start == 2 &&
          (MatchesAt(text, start, L"de") || MatchesAt(text, start, L"re") ||
           MatchesAt(text, start, L"un")))
        continue;
      found = at;
    }
  }
  return found;
}

}  // namespace

// The secret words that name no more than a kind of thing: a dictionary key named after one
// still names an error's or a setting's part, while a password word says what its value is.
bool IsKindWordAt(const std::wstring& text, size_t at) {
  if (at >= text.size()) return false;
  // Each word is compared only where its first letter stands.
  switch (Folded(text[at])) {
    case L'k':
      return MatchesAt(text, at, L"key");
    case L's':
      return MatchesAt(text, at, L"session") || MatchesAt(text, at, L"sig");
    case L'a':
      return MatchesAt(text, at, L"auth");
    case L'c':
      return MatchesAt(text, at, L"cookie");
    default:
      return false;
  }
}

namespace {

// Whether the name [start, end) (letters and digits) is a dictionary key of an error's or a
// property list's: NSError's and Core Foundation's "...Key" names ("NSErrorFailingURLStringKey",
// "NSUnderlyingErrorKey", "kCFBundleIdentifierKey", "_NSURLErrorFailingURLSessionTaskErrorKey"),
// whose values are addresses, paths and messages. A name that holds a password word among its
// words is still a secret's ("NSPasswordKey").
bool IsDictionaryKeyName(const std::wstring& text, size_t start, size_t end) {
  // Asked of every word that begins a name: one that begins with none of the prefixes' letters
  // is passed at one look.
  if (start >= end || !IsOneOf(text[start], L"NCk")) return false;
  size_t words = start;
  static constexpr struct {
    const wchar_t* prefix;
    size_t length;
  } kPrefixes[] = {{L"NS", 2}, {L"CF", 2}, {L"kCF", 3}};
  for (const auto& [prefix, length] : kPrefixes) {
    if (text.compare(start, length, prefix, length) == 0 && start + length < end &&
        IsUpper(text[start + length]))
      words = start + length;
  }
  // The constants' "k" and their framework's capitals ("kCGSessionLongUserNameKey",
  // "kSCSecuritySessionID").
  if (words == start && end - start > 2 && text[start] == L'k' && IsUpper(text[start + 1]))
    words = start + 1;
  if (words == start || end - words < 4 || text.compare(end - 3, 3, L"Key", 3) != 0) return false;
  for (size_t word = words; word < end - 3;) {
    size_t wordEnd = word + 1;
    while (wordEnd < end - 3 && !BeginsWord(text, wordEnd)) ++wordEnd;
    const size_t secret = SecretWordEnding(text, word, wordEnd);
    if (secret != npos && !IsKindWordAt(text, secret)) return false;
    word = wordEnd;
  }
  return true;
}

}  // namespace

bool EndsInSecretWord(const std::wstring& text, size_t start, size_t end) {
  static constexpr struct {
    const wchar_t* hash;
    size_t length;
  } kHashes[] = {{L"NTLMv2", 6}, {L"NTLM", 4}, {L"NT", 2}, {L"LM", 2}};
  for (const auto& [hash, length] : kHashes) {
    if (end - start > length + 1 && text.compare(end - length, length, hash, length) == 0 &&
        IsLower(text[end - length - 1])) {
      end -= length;
      break;
    }
  }
  size_t last = end - 1;
  while (last > start && IsWordCharacter(text[last - 1]) && !BeginsWord(text, last)) --last;
  return SecretWordEnding(text, last, end) != npos;
}

namespace {

// Calls `found` with where each secret word of the key [start, end) begins, in their order, until
// it returns false: the key's words looked through, each against the secret words.
template <typename Found>
void LookThroughKey(const std::wstring& text, size_t start, size_t end, Found found) {
  size_t word = start;
  while (word < end) {
    if (!IsWordCharacter(text[word])) {
      ++word;
      continue;
    }
    if ((word == start || !IsWordCharacter(text[word - 1])) && IsOneOf(text[word], L"NCk")) {
      size_t nameEnd = word;
      while (nameEnd < end && IsAsciiAlphaNumeric(text[nameEnd])) ++nameEnd;
      if ((nameEnd == end || !IsWordCharacter(text[nameEnd])) &&
          IsDictionaryKeyName(text, word, nameEnd)) {
        word = nameEnd;
        continue;
      }
    }
    size_t wordEnd = word + 1;
    while (wordEnd < end && IsWordCharacter(text[wordEnd]) && !BeginsWord(text, wordEnd))
      ++wordEnd;
    const size_t secret = SecretWordEnding(text, word, wordEnd);
    if (secret != npos && !found(secret)) return;
    word = wordEnd;
  }
}

// The secret words of the keys last looked through on this thread, kept with their letters: the
// readers ask of a key one after another whether it holds a secret word, whether its words only
// name a kind of thing, whether they are a signature's (SecretWordIn, KindWordsOnly,
// SignatureWordsOnly, HoldsSecretWordOf), of its last part as of the whole ("Authorization" of
// "x.Authorization"), and a text asks of the same keys line after line: a key's words are
// looked through once while it is kept. What the look finds depends on the key's letters alone.
struct KeptSecretWords {
  static constexpr size_t kLetters = 64;
  static constexpr size_t kWords = 16;
  size_t length = 0;  // the key's; 0 where none is kept
  wchar_t key[kLetters] = {};
  size_t count = 0;
  size_t at[kWords] = {};  // where each secret word begins, from the key's start
  // SecretWordIn's answer, from the key's start, where it was given: with the character after
  // the key, which it looks at too.
  bool answered = false;
  wchar_t after = 0;
  size_t secretIn = npos;
};

// The secret words of the key [start, end), kept, or null for a key too long to keep or of too
// many secret words. The keys asked last are kept, the one kept longest given up for a new one.
KeptSecretWords* SecretWordsKept(const std::wstring& text, size_t start, size_t end) {
  constexpr size_t kKeys = 4;
  thread_local KeptSecretWords kept[kKeys];
  thread_local size_t next = 0;
  const size_t length = end - start;
  if (length == 0 || length > KeptSecretWords::kLetters) return nullptr;
  const wchar_t* key = text.data() + start;
  for (KeptSecretWords& words : kept) {
    if (words.length != length) continue;
    size_t same = 0;
    while (same < length && words.key[same] == key[same]) ++same;
    if (same == length) return &words;
  }
  KeptSecretWords& words = kept[next];
  next = (next + 1) % kKeys;
  words.length = 0;
  words.count = 0;
  words.answered = false;
  bool fits = true;
  LookThroughKey(text, start, end, [&](size_t secret) {
    fits = words.count < KeptSecretWords::kWords;
    if (fits) words.at[words.count++] = secret - start;
    return fits;
  });
  if (!fits) return nullptr;
  std::wmemcpy(words.key, key, length);
  words.length = length;
  return &words;
}

// Calls `found` with where each secret word of the key [start, end) begins, in their order, until
// it returns false.
template <typename Found>
void ForEachSecretWord(const std::wstring& text, size_t start, size_t end, Found found) {
  const KeptSecretWords* kept = SecretWordsKept(text, start, end);
  if (kept == nullptr) {
    LookThroughKey(text, start, end, found);
    return;
  }
  for (size_t word = 0; word < kept->count; ++word) {
    if (!found(start + kept->at[word])) return;
  }
}

// Whether the key [start, end), whose secret words only name a kind of thing (a key, a session,
// a signature, an authentication, a cookie), names a part of something else by its last word:
// a field of a record ("IE_KEY_80211D_FIRST_CHANNEL"), a role ("SceneSessionRole"), a user
// ("AUTH_USER"). The secret word names the key only as its last word, or before a word that
// says the value is the secret's own (its value, data, code, identifier: "KEY_DATA",
// "auth_code", "session_id", Yarn's "npmAuthIdent").
bool KindWordBeforeOtherWord(const std::wstring& text, size_t start, size_t end) {
  size_t last = end;
  while (last > start && !IsAsciiAlphaNumeric(text[last - 1])) --last;
  const size_t lastEnd = last;
  while (last > start && IsAsciiAlphaNumeric(text[last - 1]) && !BeginsWord(text, last)) --last;
  if (last == lastEnd || SecretWordEnding(text, last, lastEnd) != npos) return false;
  static constexpr auto kValueWords =
      WordsOf<true>({L"value", L"values", L"data", L"string", L"text", L"material", L"base", L"hex",
                     L"bytes", L"blob", L"b64", L"base64", L"code", L"id", L"ids", L"ident", L"pair",
                     L"raw", L"plain", L"plaintext", L"header"});
  if (kValueWords.Holds(text, last, lastEnd)) return false;
  // A digit's part ("KEY2", "token_v1") is read with the word before it.
  if (IsDigit(text[last])) return false;
  return KindWordsOnly(text, start, end);
}

}  // namespace

size_t SecretWordIn(const std::wstring& text, size_t start, size_t end) {
  CountWork(end - start);
  // The answer is kept with the key's secret words: it depends on the key's letters and the
  // character after them (whether a word begins there), unless NamesNoSecret read before them.
  const wchar_t after = text[end];
  const KeptSecretWords* kept = SecretWordsKept(text, start, end);
  if (kept != nullptr && kept->answered && kept->after == after)
    return kept->secretIn == npos ? npos : start + kept->secretIn;
  size_t first = npos;
  ForEachSecretWord(text, start, end, [&first](size_t secret) {
    first = secret;
    return false;
  });
  bool readBefore = false;
  const size_t secret = first == npos || NamesNoSecret(text, start, end, readBefore) ||
                                KindWordBeforeOtherWord(text, start, end)
                            ? npos
                            : first;
  // Looked up again: the looks above may have kept other keys since.
  KeptSecretWords* keep = readBefore ? nullptr : SecretWordsKept(text, start, end);
  if (keep != nullptr) {
    keep->answered = true;
    keep->after = after;
    keep->secretIn = secret == npos ? npos : secret - start;
  }
  return secret;
}

bool HoldsSecretWordOf(const std::wstring& text, size_t start, size_t end,
                       std::initializer_list<const wchar_t*> words) {
  bool found = false;
  ForEachSecretWord(text, start, end, [&](size_t secret) {
    for (const wchar_t* word : words) found = found || MatchesAt(text, secret, word);
    return !found;
  });
  return found;
}

bool SignatureWordsOnly(const std::wstring& text, size_t start, size_t end) {
  bool signature = true;
  ForEachSecretWord(text, start, end, [&](size_t secret) {
    signature = MatchesAt(text, secret, L"sig");
    return signature;
  });
  return signature;
}

bool KindWordsOnly(const std::wstring& text, size_t start, size_t end) {
  CountWork(end - start);
  bool kind = true;
  ForEachSecretWord(text, start, end, [&](size_t secret) {
    kind = IsKindWordAt(text, secret);
    return kind;
  });
  return kind;
}

bool IsFolderKey(const std::wstring& text, size_t start, size_t end) {
  return (end - start == 3 && MatchesAt(text, start, L"pwd")) ||
         (end - start == 6 && MatchesAt(text, start, L"oldpwd"));
}

bool IsArchitectureAt(const std::wstring& text, size_t at) {
  // Asked at every ':' of a text: the names are held by their first letter, with their
  // lengths, taken once, so that a character no name begins with is passed at one look.
  // The second letters after each first, a bit each, pass most keys' values at one look more.
  struct Name {
    const wchar_t* name;
    size_t length;
  };
  struct Names {
    std::vector<std::vector<Name>> byFirst = std::vector<std::vector<Name>>(128);
    unsigned long long seconds[128][2] = {};
  };
  static const Names names = [] {
    Names taken;
    for (const wchar_t* architecture : kArchitectures) {
      const size_t first = static_cast<size_t>(architecture[0]);
      const size_t second = static_cast<size_t>(architecture[1]);
      if (first >= taken.byFirst.size()) continue;
      taken.byFirst[first].push_back({architecture, std::wcslen(architecture)});
      if (second < 128) taken.seconds[first][second / 64] |= 1ull << (second % 64);
    }
    return taken;
  }();
  if (at >= text.size()) return false;
  const size_t first = static_cast<size_t>(text[at]);
  // (Every name is of two ASCII characters at least; the text's NUL stands after its end.)
  const size_t second = static_cast<size_t>(text[at + 1]);
  if (first >= 128 || second >= 128 || (names.seconds[first][second / 64] >> (second % 64) & 1) == 0)
    return false;
  for (const Name& architecture : names.byFirst[first]) {
    // Compared in place, letter by letter: most names differ from the text at their second.
    const size_t end = at + architecture.length;
    if (end > text.size()) continue;
    size_t same = 1;
    while (same < architecture.length && text[at + same] == architecture.name[same]) ++same;
    if (same == architecture.length &&
        (end >= text.size() || !IsKeyCharacter(text[end]) || text[end] == L'.'))
      return true;
  }
  return false;
}

}  // namespace masking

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

bool IsEscapedQuoteAt(const std::wstring& text, size_t at) {
  return text[at] == L'\\' && at + 1 < text.size() && IsQuote(text[at + 1]);
}

bool EmbeddedQuotedValue(const std::wstring& text, size_t at, size_t limit, size_t& valueStart,
                         size_t& valueEnd) {
  // The run of quotes and backslashes: '\'' (4), '"'"' (5), or one of them quoted again by a
  // command string inside another.
  if (at >= text.size() || text[at] != L'\'') return false;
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

bool IsOptionWord(const std::wstring& text, size_t start, size_t end) {
  if (end - start < 2 || text[start] != L'-') return false;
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

bool BeginsWord(const std::wstring& text, size_t at) {
  const wchar_t before = text[at - 1];
  const wchar_t c = text[at];
  return (IsLower(before) && IsUpper(c)) || IsDigit(before) != IsDigit(c);
}

bool GluedBeforeKey(const std::wstring& text, size_t start, size_t at) {
  for (const wchar_t* word : {L"api", L"secret", L"private", L"access", L"signing", L"master",
                              L"encryption", L"session", L"auth", L"license", L"app", L"client",
                              L"account", L"service", L"host", L"user", L"ssh", L"gpg", L"pgp",
                              L"my"}) {
    const size_t length = std::wcslen(word);
    if (at - start >= length && MatchesAt(text, at - length, word)) return true;
  }
  return false;
}

namespace {

// Where the secret word that ends the word [start, end) begins, or npos: the longest one, so that
// a value before the key is masked up to the whole word ("authorization", not its "auth").
size_t SecretWordEnding(const std::wstring& text, size_t start, size_t end) {
  size_t found = npos;
  const bool plural = end - start > 1 && (text[end - 1] == L's' || text[end - 1] == L'S');
  if (end - start < 2) return npos;  // the shortest key word ("密码") has two characters
  // Asked of every word of every key: the words' lengths are taken once, with the rows of each
  // last letter, so that a word is held only against the secret words that end as it does.
  struct Ending {
    wchar_t last;
    size_t row;
  };
  static const std::vector<size_t> lengths = [] {
    std::vector<size_t> taken;
    for (const wchar_t* secret : kSecretWords) taken.push_back(std::wcslen(secret));
    return taken;
  }();
  static const std::vector<Ending> endings = [] {
    std::vector<Ending> taken;
    for (size_t row = 0; row < kSecretWords.size(); ++row)
      taken.push_back({kSecretWords[row][lengths[row] - 1], row});
    std::stable_sort(taken.begin(), taken.end(), [](const Ending& a, const Ending& b) { return a.last < b.last; });
    return taken;
  }();
  for (size_t dropped = 0; dropped <= (plural ? 1u : 0u); ++dropped) {
    const wchar_t last = Folded(text[end - dropped - 1]);
    auto ending = std::lower_bound(endings.begin(), endings.end(), last,
                                   [](const Ending& e, wchar_t c) { return e.last < c; });
    for (; ending != endings.end() && ending->last == last; ++ending) {
      const wchar_t* secret = kSecretWords[ending->row];
      const size_t length = lengths[ending->row];
      if (end - start < length + dropped) continue;
      const size_t at = end - dropped - length;
      // "pw" is written in one case and ends a word of three letters more or stands alone
      // ("vncpw", "DEFAULT_PW"): "x3Pw" ends a random word, "mpw" is a name. "cred" stands
      // alone ("SMTP_CREDS"): "wincred" is a name.
      if (length == 2 && secret[0] == L'p' &&
          (IsUpper(text[at]) != IsUpper(text[at + 1]) || (at != start && at - start < 3)))
        continue;
      if (length == 4 && secret[0] == L'c' && secret[1] == L'r' && at != start) continue;
      // "pass" that ends a word of small letters after a word it goes past with ("multipass",
      // "bypass", "compass", "overpass") names a way, not a password.
      if (length == 4 && secret[0] == L'p' && secret[1] == L'a' && secret[2] == L's' && at != start &&
          IsLower(text[at]) && IsLower(text[at - 1])) {
        bool way = false;
        for (const wchar_t* before : {L"by", L"com", L"encom", L"multi", L"sur", L"tres", L"over", L"under"})
          way = way || (at - start == std::wcslen(before) && MatchesAt(text, start, before));
        if (way) continue;
      }
      // "key" ends a word of small letters only after a word that makes it a secret's ("apikey",
      // "secretkey", "privatekey"): an index's "pkey", a "monkey" or a "turnkey" name none.
      if (length == 3 && secret[0] == L'k' && at != start && IsLower(text[at]) &&
          IsLower(text[at - 1]) && !GluedBeforeKey(text, start, at))
        continue;
      // A key bound to a command or pressed at once is a key of the keyboard ("bindkey",
      // "hotkey").
      if (length == 3 && secret[0] == L'k' &&
          ((at - start == 4 && MatchesAt(text, start, L"bind")) ||
           (at - start == 3 && MatchesAt(text, start, L"hot"))))
        continue;
      // Taking away, giving again or lacking authentication names an event ("DeauthInd",
      // "reauth_required", "unauth"), no credential.
      if (length == 4 && secret[0] == L'a' && at - start == 2 &&
          (MatchesAt(text, start, L"de") || MatchesAt(text, start, L"re") ||
           MatchesAt(text, start, L"un")))
        continue;
      if (MatchesAt(text, at, secret)) found = std::min(found, at);
    }
  }
  return found;
}

}  // namespace

// The secret words that name no more than a kind of thing: a dictionary key named after one
// still names an error's or a setting's part, while a password word says what its value is.
bool IsKindWordAt(const std::wstring& text, size_t at) {
  for (const wchar_t* word : {L"key", L"session", L"sig", L"auth", L"cookie"}) {
    if (MatchesAt(text, at, word)) return true;
  }
  return false;
}

namespace {

// Whether the name [start, end) (letters and digits) is a dictionary key of an error's or a
// property list's: NSError's and Core Foundation's "...Key" names ("NSErrorFailingURLStringKey",
// "NSUnderlyingErrorKey", "kCFBundleIdentifierKey", "_NSURLErrorFailingURLSessionTaskErrorKey"),
// whose values are addresses, paths and messages. A name that holds a password word among its
// words is still a secret's ("NSPasswordKey").
bool IsDictionaryKeyName(const std::wstring& text, size_t start, size_t end) {
  size_t words = start;
  for (const wchar_t* prefix : {L"NS", L"CF", L"kCF"}) {
    const size_t length = std::wcslen(prefix);
    if (text.compare(start, length, prefix) == 0 && start + length < end &&
        IsUpper(text[start + length]))
      words = start + length;
  }
  // The constants' "k" and their framework's capitals ("kCGSessionLongUserNameKey",
  // "kSCSecuritySessionID").
  if (words == start && end - start > 2 && text[start] == L'k' && IsUpper(text[start + 1]))
    words = start + 1;
  if (words == start || end - words < 4 || text.compare(end - 3, 3, L"Key") != 0) return false;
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
  for (const wchar_t* hash : {L"NTLMv2", L"NTLM", L"NT", L"LM"}) {
    const size_t length = std::wcslen(hash);
    if (end - start > length + 1 && text.compare(end - length, length, hash) == 0 &&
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
// it returns false.
template <typename Found>
void ForEachSecretWord(const std::wstring& text, size_t start, size_t end, Found found) {
  size_t word = start;
  while (word < end) {
    if (!IsWordCharacter(text[word])) {
      ++word;
      continue;
    }
    if (word == start || !IsWordCharacter(text[word - 1])) {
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
  for (const wchar_t* value : {L"value", L"values", L"data", L"string", L"text", L"material",
                               L"base", L"hex", L"bytes", L"blob", L"b64", L"base64", L"code",
                               L"id", L"ids", L"ident", L"pair", L"raw", L"plain", L"plaintext",
                               L"header"}) {
    if (lastEnd - last == std::wcslen(value) && MatchesAt(text, last, value)) return false;
  }
  // A digit's part ("KEY2", "token_v1") is read with the word before it.
  if (IsDigit(text[last])) return false;
  return KindWordsOnly(text, start, end);
}

}  // namespace

size_t SecretWordIn(const std::wstring& text, size_t start, size_t end) {
  CountWork(end - start);
  size_t first = npos;
  ForEachSecretWord(text, start, end, [&first](size_t secret) {
    first = secret;
    return false;
  });
  return first == npos || NamesNoSecret(text, start, end) ||
                 KindWordBeforeOtherWord(text, start, end)
             ? npos
             : first;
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
  const std::wstring key = text.substr(start, end - start);
  return (key.size() == 3 && MatchesAt(key, 0, L"pwd")) ||
         (key.size() == 6 && MatchesAt(key, 0, L"oldpwd"));
}

bool IsArchitectureAt(const std::wstring& text, size_t at) {
  // Asked at every ':' of a text: a name whose first letter is not there is passed at one look.
  if (at >= text.size()) return false;
  for (const wchar_t* architecture : kArchitectures) {
    if (architecture[0] != text[at]) continue;
    const size_t end = at + std::wcslen(architecture);
    if (text.compare(at, end - at, architecture) == 0 &&
        (end >= text.size() || !IsKeyCharacter(text[end]) || text[end] == L'.'))
      return true;
  }
  return false;
}

}  // namespace masking

// peluxdiagnose's mask: what a credential looks like in a text the support log takes, written
// as "***".
#include "DiagnoseMask.h"

#include "DiagnoseMaskRandom.h"
#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "StringUtils.h"

namespace {

const size_t npos = std::wstring::npos;
const wchar_t kMask[] = L"***";

bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r'; }

// Every Unicode blank, as the exclusion list reads them: "password\u00a0=\u00a0x" is typed as
// "password = x" is.
bool IsBlank(wchar_t c) {
  if (c == L' ' || c == L'\t') return true;
  return c > 0x7f && !IsLineEnd(c) && CStringUtils::IsUnicodeBlank(static_cast<char32_t>(c));
}

bool IsSpace(wchar_t c) { return IsBlank(c) || IsLineEnd(c) || c == L'\v' || c == L'\f'; }

bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }

bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsAsciiAlphaNumeric(wchar_t c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }

bool IsOneOf(wchar_t c, const wchar_t* set) { return c != L'\0' && std::wcschr(set, c) != nullptr; }

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

bool IsSchemeCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || IsOneOf(c, L"+-."); }

// A letter beyond ASCII (a key in another language: "contraseña", "пароль", "密码"): any
// character past ASCII that is no blank. The mask sets no locale to ask which are letters.
bool IsWideLetter(wchar_t c) { return c > 0x7f && !IsSpace(c); }

bool IsWordCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || IsWideLetter(c); }

bool IsKeyCharacter(wchar_t c) { return IsWordCharacter(c) || IsOneOf(c, L"-_."); }

// Where a word of a value may begin: after white space or a separator of options, lists,
// assignments, commands and quotes.
bool IsWordBoundary(wchar_t c) { return IsSpace(c) || IsOneOf(c, L"=,;&|\"'<([{`"); }

// The lower case of the capitals the key words are written in: ASCII's, Latin-1's ("Ö"), "Ł"
// and Cyrillic's ("ПАРОЛЬ"). Fixed, never the locale's.
wchar_t Folded(wchar_t c) {
  if (IsUpper(c)) return static_cast<wchar_t>(c - L'A' + L'a');
  if (c < 0xC0) return c;
  if (c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 0x20);
  if (c == 0x141) return 0x142;
  if (c >= 0x410 && c <= 0x42F) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

// Whether `word` (lower case) stands at `at`, in any case.
bool MatchesAt(const std::wstring& text, size_t at, const wchar_t* word) {
  for (size_t i = 0; word[i] != L'\0'; ++i) {
    if (at + i >= text.size()) return false;
    if (Folded(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool WordIs(const std::wstring& text, size_t start, size_t end, const wchar_t* word) {
  return end - start == std::wcslen(word) && text.compare(start, end - start, word) == 0;
}

size_t LineEnd(const std::wstring& text, size_t from) {
  const size_t end = text.find_first_of(L"\r\n", from);
  return end == npos ? text.size() : end;
}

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
  // The text with each run of overlapping or touching ranges written as one "***", and where the
  // ranges kept stand in it.
  std::wstring Done(std::vector<std::pair<size_t, size_t>>& kept) {
    std::sort(ranges_.begin(), ranges_.end());
    std::sort(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::wstring result;
    result.reserve(text_.size());
    size_t copied = 0;
    size_t keep = 0;
    // The ranges kept that end before `until`, each that no mask touches, where the text
    // copied as it stands puts them.
    const auto placeKept = [&](size_t until) {
      for (; keep < kept_.size() && kept_[keep].second <= until; ++keep) {
        if (kept_[keep].first < copied) continue;
        const size_t shift = result.size() - copied;
        kept.emplace_back(kept_[keep].first + shift, kept_[keep].second + shift);
      }
    };
    for (size_t i = 0; i < ranges_.size();) {
      const size_t start = ranges_[i].first;
      size_t end = ranges_[i].second;
      for (++i; i < ranges_.size() && ranges_[i].first <= end; ++i)
        end = std::max(end, ranges_[i].second);
      placeKept(start);
      result.append(text_, copied, start - copied);
      result += kMask;
      copied = end;
    }
    placeKept(npos);
    result.append(text_, copied, npos);
    return result;
  }

 private:
  const std::wstring& text_;
  std::vector<std::pair<size_t, size_t>> ranges_;
  std::vector<std::pair<size_t, size_t>> kept_;
};

// The closing quote of a text quoted from before `from`, a '\' taking the character after it
// ("pa\"ss w0rd" is one text), or the line's end when the quote is not closed on its line: a
// value of one line is never taken to run into the lines after it. The look stops at `limit`.
size_t ClosingQuote(const std::wstring& text, size_t from, wchar_t quote, size_t limit = npos) {
  const size_t end = std::min(limit, text.size());
  size_t at = from;
  while (at < end && !IsLineEnd(text[at]) && text[at] != quote) {
    if (text[at] == L'\\' && at + 1 < end && !IsLineEnd(text[at + 1])) ++at;
    ++at;
  }
  return std::min(at, end);
}

// The same for a text quoted with an escaped quote ("{\"password\":\"...\"}" inside a string):
// it ends at the next escaped quote of its kind.
size_t ClosingEscapedQuote(const std::wstring& text, size_t from, wchar_t quote,
                           size_t limit = npos) {
  const size_t end = std::min(limit, text.size());
  size_t at = from;
  while (at < end && !IsLineEnd(text[at]) &&
         !(text[at] == L'\\' && at + 1 < text.size() && text[at + 1] == quote))
    ++at;
  return at;
}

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

bool IsEscapedQuoteAt(const std::wstring& text, size_t at) {
  return text[at] == L'\\' && at + 1 < text.size() && IsQuote(text[at + 1]);
}

// ---- secret keys ----

// The words that make a key secret, standing alone or ending a word of the key ("apikey",
// "clientSecret", "DBPASSWORD"); a word that only begins with one ("tokenizer", "secretary",
// "author", "keyboard", "passenger") is another word. A signature of a signed address
// ("&sig=", "X-Amz-Signature=") lets whoever holds it in as a password does, and people name
// passwords in their own languages ("mot_de_passe", "Kennwort", "contraseña", "пароль"). A
// wireless network's pre-shared key is its "psk".
const wchar_t* const kSecretWords[] = {
    L"password", L"passwd", L"pass", L"pwd", L"passphrase", L"psk", L"secret", L"token",
    L"credential", L"cred", L"pw",
    L"auth", L"authorization", L"cookie", L"session", L"key", L"sig", L"signature",
    L"passwort", L"kennwort", L"contrase\u00f1a", L"contrasena", L"clave", L"senha", L"passe",
    L"wachtwoord", L"parola", L"has\u0142o", L"haslo", L"l\u00f6senord", L"losenord",
    L"salasana", L"\u043f\u0430\u0440\u043e\u043b\u044c", L"\u5bc6\u7801",
    L"\u30d1\u30b9\u30ef\u30fc\u30c9", L"\ube44\ubc00\ubc88\ud638",
};

// A new word of a key begins at `at`: after a lower-case letter an upper-case one, or where
// letters and digits meet ("secretKey", "key2").
bool BeginsWord(const std::wstring& text, size_t at) {
  const wchar_t before = text[at - 1];
  const wchar_t c = text[at];
  return (IsLower(before) && IsUpper(c)) || IsDigit(before) != IsDigit(c);
}

// Where the secret word that ends the word [start, end) begins, or npos: the longest one, so that
// a value before the key is masked up to the whole word ("authorization", not its "auth").
size_t SecretWordEnding(const std::wstring& text, size_t start, size_t end) {
  size_t found = npos;
  const bool plural = end - start > 1 && (text[end - 1] == L's' || text[end - 1] == L'S');
  if (end - start < 2) return npos;  // the shortest key word ("密码") has two characters
  for (const wchar_t* secret : kSecretWords) {
    const size_t length = std::wcslen(secret);
    for (size_t dropped = 0; dropped <= (plural ? 1u : 0u); ++dropped) {
      if (end - start < length + dropped) continue;
      const size_t at = end - dropped - length;
      // "pw" is written in one case and ends a word of three letters more or stands alone
      // ("vncpw", "DEFAULT_PW"): "x3Pw" ends a random word, "mpw" is a name. "cred" stands
      // alone ("SMTP_CREDS"): "wincred" is a name.
      if (length == 2 && secret[0] == L'p' &&
          (IsUpper(text[at]) != IsUpper(text[at + 1]) || (at != start && at - start < 3)))
        continue;
      if (length == 4 && secret[0] == L'c' && secret[1] == L'r' && at != start) continue;
      if (MatchesAt(text, at, secret)) found = std::min(found, at);
    }
  }
  return found;
}

// The secret words that name no more than a kind of thing: a dictionary key named after one
// still names an error's or a setting's part, while a password word says what its value is.
bool IsKindWordAt(const std::wstring& text, size_t at) {
  for (const wchar_t* word : {L"key", L"session", L"sig", L"auth", L"cookie"}) {
    if (MatchesAt(text, at, word)) return true;
  }
  return false;
}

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

// Whether the last word of the name [start, end) (split as a key's words are) is or ends in a
// secret word: "adminPassword", "requirepass", but not "PassEnv". A password's LM and NT hashes
// let in as the password does: "PassNT", "PasswordNTLMv2" name it too.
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

// Where the first secret word of the key [start, end) begins, or npos for a key that is no
// secret: one without a secret word, or whose last word says it is about one (NamesNoSecret:
// "SessionTimeout", "AppleKeyStore", a public key).
size_t SecretWordIn(const std::wstring& text, size_t start, size_t end) {
  size_t first = npos;
  ForEachSecretWord(text, start, end, [&first](size_t secret) {
    first = secret;
    return false;
  });
  return first == npos || NamesNoSecret(text, start, end) ? npos : first;
}

// Whether every secret word of the key [start, end) only names a kind of thing ("api_key",
// "installAuth", "Package signature", "session"): what such a key holds as a secret is random,
// while a number or a plain word under it is a setting's (CannotBeSecret).
bool KindWordsOnly(const std::wstring& text, size_t start, size_t end) {
  bool kind = true;
  ForEachSecretWord(text, start, end, [&](size_t secret) {
    kind = IsKindWordAt(text, secret);
    return kind;
  });
  return kind;
}

// "PWD" and "OLDPWD" are the shell's working folders: secret before '=' as a connection
// string's "Pwd=" gives a password, but "PWD": "/home/me" is a folder.
bool IsFolderKey(const std::wstring& text, size_t start, size_t end) {
  const std::wstring key = text.substr(start, end - start);
  return (key.size() == 3 && MatchesAt(key, 0, L"pwd")) ||
         (key.size() == 6 && MatchesAt(key, 0, L"oldpwd"));
}

// The architectures a package's name is given with ("xauth:amd64", "libsecret-1-0:arm64" in
// dpkg's and apt's lines): the name before them is a package's, no key.
const wchar_t* const kArchitectures[] = {
    L"amd64", L"arm64", L"armel", L"armhf", L"i386", L"i686", L"x86_64", L"aarch64", L"all",
    L"any", L"mips64el", L"mipsel", L"ppc64el", L"ppc64", L"s390x", L"riscv64", L"loong64",
    L"x32", L"powerpc", L"sparc64", L"alpha", L"hppa", L"ia64", L"m68k", L"sh4", L"hurd-i386",
};

// Whether an architecture's name stands at `at` as a word of its own.
bool IsArchitectureAt(const std::wstring& text, size_t at) {
  for (const wchar_t* architecture : kArchitectures) {
    const size_t end = at + std::wcslen(architecture);
    if (text.compare(at, end - at, architecture) == 0 &&
        (end >= text.size() || !IsKeyCharacter(text[end]) || text[end] == L'.'))
      return true;
  }
  return false;
}

// How a key gives its value.
enum class Giving { Equals, Colon, Arrow, Option, Comma, Spaced };

// A secret key found in the text.
struct SecretKey {
  size_t start;    // where the key begins
  size_t mark;     // where its first secret word begins (an option's: its "--")
  size_t value;    // where its value may begin, blanks before it included
  Giving giving;
  bool quotedKey;  // the key is quoted ("password": ...), as JSON and dictionaries give it
  wchar_t enclosing;  // the quote just before an unquoted key ('X-Api-Key: ...'), or 0
  bool kindOnly = false;  // its secret words only name a kind of thing (KindWordsOnly)
  bool publicKey = false;  // it names a public key: its value is kept, never masked
};

// The secret key given by the '=', ':' or ',' at `at`, if any: "key=value", "key = value",
// "key := value", "key => value", "key: value", JSON's "key": value and, escaped inside a string,
// \"key\": value. A ':' takes a blank after it, a quoted key or a key standing at a word's start:
// "PATH=/srv/secret:/bin" keeps its next folder. A string naming a secret is a key wherever it
// stands: before ',' as a function's argument (define('DB_PASSWORD', '...'),
// config.set("password", "...")) and as a subscript before '=' (ENV['TOKEN'] = '...',
// os.environ["PASSWORD"] = "..."). False when no secret key stands there.
bool KeyBefore(const std::wstring& text, size_t at, SecretKey& key) {
  const wchar_t c = text[at];
  const wchar_t next = at + 1 < text.size() ? text[at + 1] : L'\0';
  size_t end = at;
  bool subscript = false;  // the key is a quoted subscript: what stands before is no key
  if (c == L',') {
    key.giving = Giving::Comma;
    key.value = at + 1;
  } else if (c == L'=') {
    if (next == L'=' || (at > 0 && IsOneOf(text[at - 1], L"!<>="))) return false;  // comparisons
    key.giving = next == L'>' ? Giving::Arrow : Giving::Equals;
    key.value = at + (next == L'>' ? 2 : 1);
    if (at > 0 && IsOneOf(text[at - 1], L":?+")) --end;
  } else {
    if (next == L'=' || next == L':' || (at > 0 && text[at - 1] == L':') ||
        text.compare(at, 3, L"://") == 0 || IsArchitectureAt(text, at + 1))
      return false;
    key.giving = Giving::Colon;
    key.value = at + 1;
  }
  while (end > 0 && IsBlank(text[end - 1])) --end;
  if (key.giving == Giving::Equals && end > 1 && text[end - 1] == L']' && IsQuote(text[end - 2])) {
    --end;
    subscript = true;
  }
  key.quotedKey = end > 0 && IsQuote(text[end - 1]);
  const wchar_t keyQuote = key.quotedKey ? text[end - 1] : L'\0';
  if (key.quotedKey) {
    --end;
    if (end > 0 && text[end - 1] == L'\\') --end;
  }
  size_t start = end;
  while (start > 0 && IsKeyCharacter(text[start - 1])) --start;
  if (start == end) return false;
  // A string before ',' or as a subscript is a key only when it is a whole string: in
  // "said 'no', passwords" no key stands before the ','.
  if ((key.giving == Giving::Comma || subscript) && (start == 0 || text[start - 1] != keyQuote))
    return false;
  key.start = start;
  if (key.giving == Giving::Colon && !key.quotedKey && !IsBlank(next) && start > 0 &&
      IsOneOf(text[start - 1], L"/\\:@"))
    return false;
  // A dotted or bracketed name before a ':' with no blank after it names a subsystem and its
  // category ("[com.apple.Authorization:authd]"), no key.
  if (key.giving == Giving::Colon && !key.quotedKey && !IsBlank(next) &&
      ((start > 0 && text[start - 1] == L'[') ||
       std::find(text.begin() + start, text.begin() + end, L'.') != text.begin() + end))
    return false;
  key.mark = SecretWordIn(text, start, end);
  key.publicKey = key.mark == npos && key.giving != Giving::Comma && NamesPublicKey(text, start, end);
  if (key.publicKey) key.mark = start;
  if (key.mark == npos || (key.giving == Giving::Colon && IsFolderKey(text, start, end)))
    return false;
  key.kindOnly = KindWordsOnly(text, start, end);
  key.enclosing = !key.quotedKey && start > 0 && IsQuote(text[start - 1]) ? text[start - 1] : 0;
  return true;
}

// The option of one or two dashes at `at` named as a secret key and given its value after a
// blank ("--password value", "--api-key value", the key and jar tools' "-storepass value",
// "-keypass value"; "--password=value" is a key before '='), if any.
bool OptionAt(const std::wstring& text, size_t at, SecretKey& key) {
  if (at > 0 && !IsWordBoundary(text[at - 1])) return false;
  const bool single = text.compare(at, 2, L"--") != 0;
  const size_t name = at + (single ? 1 : 2);
  if (name >= text.size() || !IsWordCharacter(text[name])) return false;
  size_t end = name;
  while (end < text.size() && IsKeyCharacter(text[end])) ++end;
  if (end >= text.size() || !IsBlank(text[end]) || SecretWordIn(text, name, end) == npos)
    return false;
  // An option of one dash named with capitals is named in words, its last the secret's
  // ("-adminPassword", "-oldPassphrase", "-Password"): a random word that begins with "-" and
  // holds a "Sig" among other letters is no option.
  if (single && !std::all_of(text.begin() + name, text.begin() + end,
                             [](wchar_t c) { return IsLower(c) || IsOneOf(c, L"-_"); })) {
    if (!std::all_of(text.begin() + name, text.begin() + end,
                     [](wchar_t c) { return IsLower(c) || IsUpper(c); }))
      return false;
    if (!EndsInSecretWord(text, name, end)) return false;
  }
  key = SecretKey{at, at, end, Giving::Option, false, 0};
  key.kindOnly = KindWordsOnly(text, name, end);
  return true;
}

// The secret key given its quoted value at `at` after a blank, as configuration languages write
// it (Gradle's and Groovy's storePassword 'value', Ruby's password "value"), if any. The key
// stands first on its line or after '{', ';', ',' or '=' ("release { keyPassword 'x' }"): after
// another word it is a word of a sentence ("Unexpected token '<'" names no secret).
bool SpacedKeyBefore(const std::wstring& text, size_t at, SecretKey& key) {
  size_t end = at;
  while (end > 0 && IsBlank(text[end - 1])) --end;
  if (end == at) return false;
  size_t start = end;
  while (start > 0 && IsKeyCharacter(text[start - 1])) --start;
  if (start == end) return false;
  size_t before = start;
  while (before > 0 && IsBlank(text[before - 1])) --before;
  if (before > 0 && !IsLineEnd(text[before - 1]) && !IsOneOf(text[before - 1], L"{;,="))
    return false;
  const size_t mark = SecretWordIn(text, start, end);
  if (mark == npos) return false;
  key = SecretKey{start, mark, at, Giving::Spaced, false, 0};
  key.kindOnly = KindWordsOnly(text, start, end);
  return true;
}

// The strings and bare words of the JSON or YAML array opening at `open` on its line, each
// masked: a secret key's value given as a list ("api_keys": ["...", "..."], "token: [a, b]").
// A nested array or object ends the look; its own keys are looked at one by one. The strings on
// the lines after are masked where the array is closed (MaskNestedValues): one never closed masks
// its first line only. The look stops at `limit`, where another secret key begins, so that a
// line of many arrays never closed is looked through once.
void MaskArray(const std::wstring& text, size_t open, size_t limit, Masked& masked) {
  const bool tuple = text[open] == L'(';  // a tuple of strings, to its ')'
  size_t at = open + 1;
  while (at < limit && !IsLineEnd(text[at])) {
    const wchar_t c = text[at];
    if (IsSpace(c) || c == L',') {
      ++at;
      continue;
    }
    if (IsOneOf(c, L"[]{}") || (tuple && c == L')')) return;
    if (IsQuote(c) || IsEscapedQuoteAt(text, at)) {
      const bool escaped = !IsQuote(c);
      const wchar_t quote = text[escaped ? at + 1 : at];
      const size_t start = at + (escaped ? 2 : 1);
      const size_t end = escaped ? ClosingEscapedQuote(text, start, quote, limit)
                                 : ClosingQuote(text, start, quote, limit);
      if (!CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
      at = end + (end < limit && !IsLineEnd(text[end]) ? (escaped ? 2 : 1) : 0);
      continue;
    }
    size_t end = at;
    while (end < limit && !IsSpace(text[end]) && !IsOneOf(text[end], L",[]{}") &&
           !(tuple && text[end] == L')'))
      ++end;
    if (!CannotBeSecret(text, at, end, false)) masked.Mask(at, end);
    at = end;
  }
}

// Whether the ';' or '&' at `at` ends a bare value: before white space, the text's end or
// another key given its value ("Pwd=x;Server=db", "?token=x&page=2"). One inside a value stays
// in it ("p4ss&w0rd"). The key looked at runs to the next ';' or '&' at most, so that each
// character is looked at about twice.
bool EndsValueAt(const std::wstring& text, size_t at, size_t limit) {
  if (text[at] != L';' && text[at] != L'&') return false;
  size_t key = at + 1;
  if (key >= limit || IsSpace(text[key]) || IsQuote(text[key])) return true;
  while (key < text.size() &&
         (IsKeyCharacter(text[key]) || text[key] == L'[' || text[key] == L']'))
    ++key;
  return key > at + 1 && key < text.size() && text[key] == L'=';
}

// The value of a secret key, to `limit`, where another secret key begins: in
// "-Dpassword=a1,-Ddb.password=\"two w0rds\"" the first value must not swallow the second key,
// or the second value's quotes are never seen and half of it is left in the clear. What stands
// before that key's secret word (",-Ddb.") is masked with the first value: it may as well be the
// end of a credential of another shape.
void MaskValue(const std::wstring& text, const SecretKey& key, size_t limit, Masked& masked) {
  size_t start = key.value;
  while (start < limit && IsBlank(text[start])) ++start;
  if (start >= limit || IsLineEnd(text[start])) return;
  if (key.giving == Giving::Option && text.compare(start, 2, L"--") == 0) return;  // an option
  // After an option of one dash, one more: "-storepass -keypass x" gave no value to the first.
  if (key.giving == Giving::Option && text[key.start + 1] != L'-' && text[start] == L'-' &&
      start + 1 < limit && IsWordCharacter(text[start + 1]))
    return;
  size_t end;
  if (IsQuote(text[start])) {
    end = ClosingQuote(text, start + 1, text[start], limit);
    ++start;
  } else if (IsEscapedQuoteAt(text, start)) {
    end = ClosingEscapedQuote(text, start + 2, text[start + 1], limit);
    start += 2;
  } else if (text[start] == L'[' ||
             (text[start] == L'(' && start + 1 < limit && IsQuote(text[start + 1]))) {
    // A list, or a tuple of strings ("auth=('user', 'password')").
    if (!key.publicKey) MaskArray(text, start, limit, masked);
    return;
  } else if (text[start] == L'{' &&
             (key.giving != Giving::Equals || start + 1 >= text.size() ||
              IsSpace(text[start + 1]) || IsOneOf(text[start + 1], L"\"'}"))) {
    // An object: its own keys are looked at one by one, its strings judged each
    // (MaskNestedValues). After '=' a '{' glued to a word begins a value ("{SSHA}...").
    return;
  } else {
    // A number or a bare word after a quoted key ends where JSON's next element does.
    end = start;
    while (end < limit && !IsSpace(text[end]) && !EndsValueAt(text, end, limit) &&
           (key.enclosing == L'\0' || text[end] != key.enclosing) &&
           !(key.quotedKey && IsOneOf(text[end], L",}]")))
      ++end;
  }
  if (key.publicKey)
    masked.Keep(start, end);
  else if (!CannotBeSecret(text, start, end, key.kindOnly))
    masked.Mask(start, end);
}

// The values a walk through nested brackets or elements is inside (each opened by a secret key)
// and the texts found in them: a value closed masks all of its own, one the text never closes
// only what stands on the line it opens on, so that the lines after it stay.
class OpenValues {
 public:
  OpenValues(const std::wstring& text, Masked& masked) : text_(text), masked_(masked) {}
  // A value opens at `start`; the walk is `depth` deep inside it.
  void Open(size_t start, size_t depth) { open_.push_back(Value{start, depth, found_.size()}); }
  // A text of the innermost value open.
  void Found(size_t start, size_t end) { found_.emplace_back(start, end); }
  // The walk is `depth` deep after a closing: every value opened deeper is closed.
  void Close(size_t depth) {
    while (!open_.empty() && open_.back().depth > depth) {
      Mask(open_.back().firstFound, found_.size(), npos);
      found_.resize(open_.back().firstFound);
      open_.pop_back();
    }
  }
  // The walk ended: every value still open was never closed.
  void Finish() {
    size_t lineFrom = npos;
    size_t lineEnd = 0;
    for (size_t k = 0; k < open_.size(); ++k) {
      if (open_[k].start < lineFrom || open_[k].start > lineEnd) {
        lineFrom = open_[k].start;
        lineEnd = LineEnd(text_, lineFrom);
      }
      Mask(open_[k].firstFound, k + 1 < open_.size() ? open_[k + 1].firstFound : found_.size(),
           lineEnd);
    }
    open_.clear();
    found_.clear();
  }

 private:
  struct Value {
    size_t start;
    size_t depth;
    size_t firstFound;
  };
  void Mask(size_t first, size_t last, size_t lineEnd) {
    for (size_t i = first; i < last; ++i) {
      if (found_[i].first < lineEnd) masked_.Mask(found_[i].first, std::min(found_[i].second, lineEnd));
    }
  }

  const std::wstring& text_;
  Masked& masked_;
  std::vector<Value> open_;
  std::vector<std::pair<size_t, size_t>> found_;  // in the text's order
};

// Under a secret key every string of its value is masked, however deep ({"tokens": [{"value":
// "..."}]}): the value runs from its opening bracket to the one that closes it (a string's
// brackets are none). Its objects' key names stay, to tell what stood there. A value that opens
// inside one being masked is masked with it, so that each character is looked at once however
// the values nest. A value the text never closes masks only the strings on its opening
// bracket's line (a value inside it that is closed, all of its own): the lines after it are no
// value found.
void MaskNestedValues(const std::wstring& text, std::vector<size_t>& opens, Masked& masked) {
  OpenValues values(text, masked);
  std::sort(opens.begin(), opens.end());
  size_t done = 0;
  for (size_t i = 0; i < opens.size(); ++i) {
    if (opens[i] < done) continue;
    size_t depth = 0;
    size_t inner = i;  // the next of `opens` the walk may meet
    size_t at = opens[i];
    while (at < text.size()) {
      const wchar_t c = text[at];
      if (c == L'[' || c == L'{') {
        while (inner < opens.size() && opens[inner] < at) ++inner;
        ++depth;
        if (inner < opens.size() && opens[inner] == at) values.Open(at, depth);
        ++at;
        continue;
      }
      if (c == L']' || c == L'}') {
        ++at;
        values.Close(--depth);
        if (depth == 0) break;
        continue;
      }
      const bool escaped = IsEscapedQuoteAt(text, at);
      if (!IsQuote(c) && !escaped) {
        ++at;
        continue;
      }
      const wchar_t quote = text[escaped ? at + 1 : at];
      const size_t start = at + (escaped ? 2 : 1);
      const size_t end = escaped ? ClosingEscapedQuote(text, start, quote)
                                 : ClosingQuote(text, start, quote);
      at = end + (end < text.size() && !IsLineEnd(text[end]) ? (escaped ? 2 : 1) : 0);
      size_t after = at;
      while (after < text.size() && IsBlank(text[after])) ++after;
      // A name before ':' (JSON, Python) or before '=' (a property list's old form).
      const bool name = after < text.size() && (text[after] == L':' ||
                                                (text[after] == L'=' && after + 1 < text.size() &&
                                                 text[after + 1] != L'='));
      if (end > start && !name && !CannotBeSecret(text, start, end, false))
        values.Found(start, end);
    }
    values.Finish();
    done = at;
  }
}

// The number of blanks that begin the line of a place in the text, for places asked in their
// order: each line is looked at once.
class LineIndents {
 public:
  explicit LineIndents(const std::wstring& text) : text_(text) {}
  size_t Of(size_t at) {
    for (; cursor_ < at; ++cursor_) {
      if (IsLineEnd(text_[cursor_])) lineStart_ = cursor_ + 1;
    }
    if (indentOf_ != lineStart_) {
      indentOf_ = lineStart_;
      indent_ = 0;
      while (lineStart_ + indent_ < text_.size() && IsBlank(text_[lineStart_ + indent_])) ++indent_;
    }
    return indent_;
  }

 private:
  const std::wstring& text_;
  size_t cursor_ = 0;
  size_t lineStart_ = 0;
  size_t indentOf_ = npos;
  size_t indent_ = 0;
};

// The lines of a YAML block scalar whose marker ("|" or ">", with a chomping mark or an
// indentation: "|-", ">+", "|2") stands at `marker` under a secret key whose line is indented
// by `indent`: every later line indented deeper, blank lines among them, each masked. Also
// where the text is a JSON string with "\n" for its line ends. Returns where the block ends.
size_t MaskBlockScalar(const std::wstring& text, size_t marker, size_t indent, Masked& masked) {
  size_t at = marker + 1;
  while (at < text.size() && (IsOneOf(text[at], L"+-") || IsDigit(text[at]))) ++at;
  while (at < text.size() && IsBlank(text[at])) ++at;
  const bool escaped = text.compare(at, 2, L"\\n") == 0;
  if (!escaped && at < text.size() && !IsLineEnd(text[at])) return 0;
  size_t line = at;
  while (line < text.size()) {
    if (escaped) {
      if (text.compare(line, 2, L"\\n") != 0) break;
      line += 2;
    } else {
      if (!IsLineEnd(text[line])) break;
      line += text.compare(line, 2, L"\r\n") == 0 ? 2 : 1;
    }
    size_t first = line;
    while (first < text.size() && IsBlank(text[first])) ++first;
    size_t end = first;
    while (end < text.size() && !IsLineEnd(text[end]) &&
           !(escaped && (text.compare(end, 2, L"\\n") == 0 ||
                         (text[end] == L'"' && text[end - 1] != L'\\'))))
      ++end;
    if (first < end && first - line <= indent) break;
    if (first < end) masked.Mask(first, end);
    line = end;
  }
  return line;
}

// Where the value of a key whose line ends after it (`value`, at that line's end) begins on the
// next line, or npos: JSON's and YAML's quoted string, array or object ("password":\n  "..."),
// and YAML's plain word under an unquoted key, indented deeper than the key's line (`indent`).
// The word stands alone on its line: a line of several words, a list's item, a comment or a key
// of a mapping under the key is text of its own ("Keys:\n  q   quit").
size_t NextLineValue(const std::wstring& text, const SecretKey& key, size_t value,
                     LineIndents& indents) {
  const size_t line = value + (text.compare(value, 2, L"\r\n") == 0 ? 2 : 1);
  size_t first = line;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first >= text.size() || IsLineEnd(text[first])) return npos;
  if (IsOneOf(text[first], L"\"'[{")) return first;
  if (!key.quotedKey && first - line <= indents.Of(key.start)) return npos;
  size_t end = first;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  size_t after = end;
  while (after < text.size() && IsBlank(text[after])) ++after;
  if ((after < text.size() && !IsLineEnd(text[after])) || text[first] == L'#' ||
      WordIs(text, first, end, L"-") || text[end - 1] == L':')
    return npos;
  return first;
}

// The value of every secret key (KeyBefore, OptionAt, SpacedKeyBefore), as options
// ("-Ddb.password=", "--password=", "--token x"), connection strings ("Server=db;Pwd=...;"), URL
// queries ("?user=me&token=..."), headers, YAML, INI, Ruby's hashes and JSON give it. Every key
// is found in the text as it stands, whatever a value before it took, and each value ends where
// the next key begins, so that the text is looked through about once however many keys it holds.
void MaskKeyedValues(const std::wstring& text, Masked& masked) {
  ClosingQuotes quotes(text);
  std::vector<SecretKey> keys;
  for (size_t at = 0; at < text.size(); ++at) {
    SecretKey key{};
    if (((text[at] == L'=' || text[at] == L':' || text[at] == L',') && KeyBefore(text, at, key)) ||
        (text[at] == L'-' && OptionAt(text, at, key)) ||
        (IsQuote(text[at]) && SpacedKeyBefore(text, at, key)))
      keys.push_back(key);
  }
  std::vector<size_t> marks;
  for (const SecretKey& key : keys) marks.push_back(key.mark);
  std::sort(marks.begin(), marks.end());
  std::vector<size_t> nested;  // where an array's or object's value opens
  LineIndents indents(text);
  size_t blockEnd = 0;
  for (const SecretKey& key : keys) {
    size_t value = key.value;
    while (value < text.size() && IsBlank(text[value])) ++value;
    const auto next = std::lower_bound(marks.begin(), marks.end(), key.value);
    size_t limit = next == marks.end() ? text.size() : *next;
    // A quoted value closed on its line runs to its quote, whatever looks like a key inside it
    // ("3PW4q:mI1tN1" holds the word "PW" before a ':').
    if (value < limit && IsQuote(text[value]) && key.giving != Giving::Option) {
      const size_t close = quotes.From(value + 1, text[value]);
      if (close < text.size() && text[close] == text[value]) limit = std::max(limit, close + 1);
    }
    if ((key.giving == Giving::Colon || key.giving == Giving::Arrow) && value < limit &&
        IsLineEnd(text[value])) {
      SecretKey onNextLine = key;
      onNextLine.value = NextLineValue(text, key, value, indents);
      if (onNextLine.value != npos && onNextLine.value < limit) {
        if (IsOneOf(text[onNextLine.value], L"[{")) {
          if (!key.publicKey) nested.push_back(onNextLine.value);
        } else
          MaskValue(text, onNextLine, limit, masked);
        continue;
      }
    }
    if (key.giving != Giving::Option && value < text.size() && !key.publicKey) {
      if (text[value] == L'[' || text[value] == L'{') nested.push_back(value);
      // The block's marker stays, to tell what stood there. A key inside a block already masked
      // masks nothing more: its own block ends within the other's.
      if (key.giving == Giving::Colon && key.value >= blockEnd && IsOneOf(text[value], L"|>")) {
        const size_t end = MaskBlockScalar(text, value, indents.Of(key.start), masked);
        blockEnd = std::max(blockEnd, end);
        if (end != 0) continue;
      }
    }
    MaskValue(text, key, limit, masked);
  }
  MaskNestedValues(text, nested, masked);
}

// An XML start tag at `at` ("<name attributes>"): where its name begins, its local name (after a
// namespace) and where its text begins. False for an end tag, an empty element or what is no
// tag (StartTagAttributes).
struct StartTag {
  size_t qualified;
  size_t name;
  size_t nameEnd;
  size_t content;
};

// Whether [at, end), after a tag's name, holds its attributes: each a name given a value after
// a blank ('a="1"', "a='1'", "a=1"). What stands in angle brackets with words of another kind is
// no tag of a markup text: a repr ("<x.Session object at 0x10>"), "<Response [500]>".
bool StartTagAttributes(const std::wstring& text, size_t at, size_t end) {
  while (at < end) {
    const size_t blanks = at;
    while (at < end && IsBlank(text[at])) ++at;
    if (at == end) return true;
    const size_t name = at;
    while (at < end && (IsKeyCharacter(text[at]) || text[at] == L':')) ++at;
    if (at == blanks || at == name) return false;
    while (at < end && IsBlank(text[at])) ++at;
    if (at == end || text[at] != L'=') return false;
    ++at;
    while (at < end && IsBlank(text[at])) ++at;
    const size_t value = at;
    if (at < end && IsQuote(text[at])) {
      const wchar_t quote = text[at++];
      while (at < end && text[at] != quote) ++at;
      if (at++ == end) return false;
    } else {
      while (at < end && !IsBlank(text[at])) ++at;
      if (at == value) return false;
    }
  }
  return true;
}

bool StartTagAt(const std::wstring& text, size_t at, StartTag& tag) {
  size_t end = at + 1;
  while (end < text.size() && (IsKeyCharacter(text[end]) || text[end] == L':')) ++end;
  size_t name = end;
  while (name > at + 1 && text[name - 1] != L':') --name;
  if (name == end) return false;
  size_t close = end;
  while (close < text.size() && !IsOneOf(text[close], L"<>") && !IsLineEnd(text[close])) ++close;
  if (close >= text.size() || text[close] != L'>' || text[close - 1] == L'/' ||
      !StartTagAttributes(text, end, close))
    return false;
  tag = StartTag{at + 1, name, end, close + 1};
  return true;
}

// Whether a tag of any kind begins at `at`: an end tag, a start tag, a CDATA section, a comment
// or a declaration.
bool TagBeginsAt(const std::wstring& text, size_t at) {
  StartTag tag;
  return text.compare(at, 2, L"</") == 0 || text.compare(at, 2, L"<!") == 0 ||
         text.compare(at, 2, L"<?") == 0 || StartTagAt(text, at, tag);
}

// Where the texts of elements end, asked for in the text's order: at the element's end tag, at
// the next tag it runs into, past a CDATA section whole. An element whose end tag the text does
// not hold is no element of a markup text but a placeholder ("--token <token>") or a piece cut
// short: its text is masked to the next tag on its line or the line's end, and not at all where
// it begins with a blank or a line end (a placeholder and its description), so that the lines
// after it stay. The ends found last are kept (the end of a CDATA section, of a line): every
// look from before them ends there too, so that a text of many sections never closed is looked
// through once.
class ElementTexts {
 public:
  explicit ElementTexts(const std::wstring& text) : text_(text) {}

  // Where the text of the element `tag` that begins at `from` ends: its first character, on
  // the start tag's line or, where the tag ends its line, on the next.
  size_t End(const StartTag& tag, size_t from) {
    static const wchar_t kData[] = L"<![CDATA[";
    if (text_.compare(from, std::wcslen(kData), kData) == 0) {
      const size_t end = DataEnd(from);
      return end == npos ? LineEndOf(from) : end;
    }
    const size_t next = text_.find_first_of(L"<\r\n", from);
    if (!Closed(tag)) {
      const bool placeholder = tag.content == text_.size() || IsSpace(text_[tag.content]);
      return placeholder ? from : std::min(next, text_.size());
    }
    if (next != npos && text_[next] == L'<') return next;
    const size_t tagAt = text_.find(L'<', next);
    return tagAt != npos && TagBeginsAt(text_, tagAt) ? tagAt : std::min(next, text_.size());
  }

  // Where the CDATA section opening at `at` ends, past its "]]>", or npos when it is not closed.
  size_t DataEnd(size_t at) {
    if (at < dataFrom_ || (dataEnd_ != npos && at + 3 > dataEnd_)) {
      dataFrom_ = at;
      const size_t end = text_.find(L"]]>", at);
      dataEnd_ = end == npos ? npos : end + 3;
    }
    return dataEnd_;
  }

  size_t LineEndOf(size_t at) {
    if (at < lineFrom_ || at > lineEnd_) {
      lineFrom_ = at;
      lineEnd_ = LineEnd(text_, at);
    }
    return lineEnd_;
  }

 private:
  // Whether an end tag of the element's name stands after its text's start. The end tags are
  // found once, kept by their name's hash.
  bool Closed(const StartTag& tag) {
    const auto hash = [this](size_t start, size_t end) {
      return std::hash<std::wstring_view>()(std::wstring_view(text_.data() + start, end - start));
    };
    if (!closingsFound_) {
      closingsFound_ = true;
      for (size_t at = text_.find(L"</"); at != npos; at = text_.find(L"</", at + 2)) {
        size_t end = at + 2;
        while (end < text_.size() && (IsKeyCharacter(text_[end]) || text_[end] == L':')) ++end;
        if (end > at + 2) closings_.emplace_back(hash(at + 2, end), at);
      }
      std::sort(closings_.begin(), closings_.end());
    }
    const size_t name = hash(tag.qualified, tag.nameEnd);
    const auto after = std::upper_bound(closings_.begin(), closings_.end(),
                                        std::make_pair(name, tag.content));
    return after != closings_.end() && after->first == name;
  }

  const std::wstring& text_;
  size_t dataFrom_ = npos;
  size_t dataEnd_ = 0;
  size_t lineFrom_ = npos;
  size_t lineEnd_ = 0;
  bool closingsFound_ = false;
  std::vector<std::pair<size_t, size_t>> closings_;  // each end tag's name hash and place
};

// Whether the tag [at, end) has a key or name attribute naming a secret (<setting
// name="Password">, <add key="DbPassword" .../>), and where its value attribute's value runs
// (npos when it has none).
bool NamesSecret(const std::wstring& text, size_t at, size_t end, size_t& value,
                 size_t& valueEnd) {
  value = valueEnd = npos;
  size_t p = at + 1;
  while (p < end && (IsKeyCharacter(text[p]) || text[p] == L':')) ++p;  // the element's name
  if (p == at + 1) return false;
  bool secret = false;
  while (p < end) {
    while (p < end && IsBlank(text[p])) ++p;
    const size_t name = p;
    while (p < end && (IsKeyCharacter(text[p]) || text[p] == L':')) ++p;
    const size_t nameEnd = p;
    if (name == nameEnd) {
      ++p;
      continue;
    }
    while (p < end && IsBlank(text[p])) ++p;
    if (p >= end || text[p] != L'=') continue;
    ++p;
    while (p < end && IsBlank(text[p])) ++p;
    size_t start = p;
    wchar_t quote = L'\0';
    if (p < end && IsQuote(text[p])) {
      quote = text[p];
      start = ++p;
      while (p < end && text[p] != quote) ++p;
    } else {
      while (p < end && !IsBlank(text[p]) && text[p] != L'/') ++p;
    }
    const size_t stop = p;
    if (p < end) ++p;
    const size_t length = nameEnd - name;
    if ((length == 3 && MatchesAt(text, name, L"key")) ||
        (length == 4 && MatchesAt(text, name, L"name"))) {
      secret = secret || SecretWordIn(text, start, stop) != npos;
    } else if (length == 5 && MatchesAt(text, name, L"value")) {
      value = start;
      valueEnd = stop;
      // A quoted value may hold a '>': it runs on to its quote, if that stands on the line
      // before another tag.
      if (quote != L'\0' && stop == end && end < text.size() && text[end] == L'>') {
        size_t close = end;
        while (close < text.size() && !IsLineEnd(text[close]) && text[close] != L'<' &&
               text[close] != quote)
          ++close;
        if (close < text.size() && text[close] == quote) valueEnd = close;
      }
    }
  }
  return secret;
}

// Where the tag that begins at `at` ends: at the next '<', '>' or line end, so that each
// character is looked at for one tag only.
size_t TagEnd(const std::wstring& text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && !IsOneOf(text[end], L"<>") && !IsLineEnd(text[end])) ++end;
  return end;
}

// Past the white space at `at`, line ends written "\n" included (a document inside a JSON
// string).
size_t SkipSpace(const std::wstring& text, size_t at) {
  while (at < text.size()) {
    if (IsSpace(text[at])) {
      ++at;
    } else if (text[at] == L'\\' && at + 1 < text.size() && IsOneOf(text[at + 1], L"nrt")) {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

// Whether the text of the element whose text begins at `content` begins, after white space, with
// a child element: its value is in its children (<setting name="Password"><value>...</value>,
// <key>Tokens</key><array><string>...</string></array>).
bool HoldsElements(const std::wstring& text, size_t content) {
  content = SkipSpace(text, content);
  StartTag child;
  return content < text.size() && text[content] == L'<' && StartTagAt(text, content, child);
}

// The text of every element whose value is in its children, from the start tag at each of
// `starts` to its end tag (counting the tags between, a CDATA section's whole); the white space
// between tags stays. An element inside one being masked is masked with it, so that each
// character is looked at once however they nest. An element the text never closes masks only
// what stands on its start tag's line (an element inside it that is closed, all of its own):
// the lines after it are no value found.
void MaskElementTrees(const std::wstring& text, std::vector<size_t>& starts, ElementTexts& texts,
                      Masked& masked) {
  static const wchar_t kData[] = L"<![CDATA[";
  OpenValues values(text, masked);
  std::sort(starts.begin(), starts.end());
  size_t done = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] < done) continue;
    size_t depth = 0;
    size_t inner = i;  // the next of `starts` the walk may meet
    size_t at = starts[i];
    while (at < text.size()) {
      // The text before the next tag.
      size_t tag = text.find(L'<', at);
      if (tag == npos) tag = text.size();
      size_t last = tag;
      const size_t first = std::min(SkipSpace(text, at), last);
      while (last > first && IsSpace(text[last - 1])) --last;
      if (depth > 0 && last > first) values.Found(first, last);
      at = tag;
      if (tag >= text.size()) break;
      if (text.compare(tag, std::wcslen(kData), kData) == 0) {
        const size_t end = texts.DataEnd(tag);
        at = end == npos ? texts.LineEndOf(tag) : end;
        if (depth > 0) values.Found(tag, at);
        continue;
      }
      at = TagEnd(text, tag);
      StartTag element;
      if (text.compare(tag, 2, L"</") == 0) {
        if (depth > 0) values.Close(--depth);
      } else if (StartTagAt(text, tag, element)) {
        while (inner < starts.size() && starts[inner] < tag) ++inner;
        ++depth;
        if (inner < starts.size() && starts[inner] == tag) values.Open(tag, depth);
      }
      if (at < text.size() && text[at] == L'>') ++at;
      if (depth == 0) break;
    }
    values.Finish();
    done = at;
  }
}

// The text of every XML element named as a secret key (<password>...</password>) or with a key
// or name attribute naming one (<setting name="Password">...</setting>), and of the element
// after a property list's <key> naming one (<key>Password</key><string>...</string>); the
// property list's <key> names themselves stay. An element whose value is in its children is
// masked in all of them (MaskElementTrees). Every tag is looked at, also inside a text masked:
// more masked, never less.
void MaskElements(const std::wstring& text, Masked& masked) {
  ElementTexts texts(text);
  std::vector<size_t> trees;
  // `kindOnly` and `publicKey` as a key's (SecretKey).
  const auto maskText = [&](size_t at, const StartTag& tag, bool kindOnly, bool publicKey) {
    if (HoldsElements(text, tag.content)) {
      if (!publicKey) trees.push_back(at);
      return;
    }
    // The text may begin on the next line (<password>\n  <![CDATA[...]]>\n</password>): it is
    // masked from its first character to its last, the line ends around it kept.
    const size_t start = SkipSpace(text, tag.content);
    size_t end = texts.End(tag, start);
    while (end > start && IsSpace(text[end - 1])) --end;
    if (publicKey)
      masked.Keep(start, end);
    else if (end > start && !CannotBeSecret(text, start, end, kindOnly))
      masked.Mask(start, end);
  };
  for (size_t at = text.find(L'<'); at != npos; at = text.find(L'<', at + 1)) {
    StartTag tag;
    if (!StartTagAt(text, at, tag)) continue;
    const bool plistKey = WordIs(text, tag.name, tag.nameEnd, L"key");
    size_t value, valueEnd;
    if (!plistKey && SecretWordIn(text, tag.name, tag.nameEnd) != npos) {
      maskText(at, tag, KindWordsOnly(text, tag.name, tag.nameEnd), false);
      continue;
    }
    if (NamesSecret(text, at, TagEnd(text, at), value, valueEnd)) {
      maskText(at, tag, false, false);
      continue;
    }
    if (!plistKey) continue;
    const size_t end = texts.End(tag, tag.content);
    const bool publicKey = NamesPublicKey(text, tag.content, end);
    if (!publicKey && SecretWordIn(text, tag.content, end) == npos) continue;
    // The value follows the key's end tag, blanks and line ends between.
    size_t next = text.find(L'>', end);
    if (next == npos) continue;
    next = SkipSpace(text, next + 1);
    StartTag valueTag;
    if (next < text.size() && text[next] == L'<' && StartTagAt(text, next, valueTag))
      maskText(next, valueTag, KindWordsOnly(text, tag.content, end), publicKey);
  }
  MaskElementTrees(text, trees, texts, masked);
}

// The value attribute of every tag whose key or name attribute names a secret:
// <add key="DbPassword" value="..."/> (an application's settings file), <param name="password"
// value="..."/>.
void MaskAttributePairs(const std::wstring& text, Masked& masked) {
  for (size_t at = text.find(L'<'); at != npos; at = text.find(L'<', at + 1)) {
    size_t value, valueEnd;
    if (NamesSecret(text, at, TagEnd(text, at), value, valueEnd) && value != npos)
      masked.Mask(value, valueEnd);
  }
}

// ---- addresses ----

// Where the password of an address may run from `from`: to the next white space or "://" (the
// limit); `sign` is the last '@' before the limit (npos for none).
struct PasswordSpan {
  size_t limit;
  size_t sign;
};

PasswordSpan FindPasswordSpan(const std::wstring& text, size_t from) {
  PasswordSpan span{from, npos};
  while (span.limit < text.size() && !IsSpace(text[span.limit]) &&
         text.compare(span.limit, 3, L"://") != 0) {
    if (text[span.limit] == L'@') span.sign = span.limit;
    ++span.limit;
  }
  return span;
}

// Whether the scheme ending at the ':' at `colon` is http, https or ftp: there the user part
// alone may be a token ("https://ghp_...@github.com/o/r.git").
bool IsWebScheme(const std::wstring& text, size_t colon) {
  size_t start = colon;
  while (start > 0 && IsSchemeCharacter(text[start - 1])) --start;
  const std::wstring scheme = text.substr(start, colon - start);
  for (const wchar_t* web : {L"http", L"https", L"ftp"}) {
    if (scheme.size() == std::wcslen(web) && MatchesAt(scheme, 0, web)) return true;
  }
  return false;
}

// The last '@' of the authority that begins at `user` (it ends at white space, a quote, '/',
// '?' or '#'), or npos.
size_t AuthoritySign(const std::wstring& text, size_t user) {
  size_t sign = npos;
  for (size_t at = user; at < text.size() && !IsSpace(text[at]) && !IsOneOf(text[at], L"/?#\"'<>");
       ++at) {
    if (text[at] == L'@') sign = at;
  }
  return sign;
}

// The password of every "scheme://user:password@" and scheme-relative "//user:password@" (after
// white space, a quote or a separator): a proxy's or a database's address carries one in a
// variable of any name. An address's user info ends at the last '@' of its authority, so the
// user name may hold an '@' or a '\' ("https://me@example.com:pw@git.example",
// "http://DOMAIN\me@corp:pw@proxy"): it ends at the first ':' with no '/' or white space before
// it. The password runs from there to the last '@' before the next white space or the next
// "://", so a password holding an '@' or a '/' is masked whole, several addresses in one value
// each, and a text of several lines line by line. Text after a port that holds an '@' is masked
// too ("ssh://me@host:8080/x?to=a@b" loses "8080/x?to=a"): more masked, never less. In an http,
// https or ftp address the whole user part is masked, name and password: a token stands there
// alone as often as with a name.
void MaskAddressPasswords(const std::wstring& text, Masked& masked) {
  PasswordSpan span{0, npos};
  size_t at = 0;
  while ((at = text.find(L"//", at)) != npos) {
    const size_t slashes = at;
    const size_t user = at + 2;
    at = user;
    bool web = false;
    if (slashes > 0 && text[slashes - 1] == L':') {
      if (slashes < 2 || !IsSchemeCharacter(text[slashes - 2])) continue;
      web = IsWebScheme(text, slashes - 1);
    } else if (slashes > 0 && !IsWordBoundary(text[slashes - 1])) {
      continue;
    }
    size_t sign = web ? AuthoritySign(text, user) : npos;
    size_t colon = user;
    while (colon < text.size() && !IsSpace(text[colon]) && text[colon] != L':' &&
           text[colon] != L'/')
      ++colon;
    if (colon < text.size() && text[colon] == L':') {
      // Within a run without white space or "://" the span found for an earlier address holds
      // for a later one (the same limit, the same last '@'): a long run is looked through once.
      if (colon + 1 >= span.limit) span = FindPasswordSpan(text, colon + 1);
      const size_t passwordSign = span.sign != npos && span.sign > colon ? span.sign : npos;
      if (passwordSign != npos) {
        masked.Mask(web ? user : colon + 1, passwordSign);
        sign = sign == npos ? passwordSign : std::max(sign, passwordSign);
      }
    }
    if (sign == npos) continue;
    if (web) masked.Mask(user, sign);
    at = sign;
  }
}

bool IsUserCharacter(wchar_t c) {
  return c != L'\0' && !IsWordBoundary(c) && c != L':' && c != L'/' && c != L'@';
}

// URI schemes whose address is a person's "user@host" after one ':' and holds no password:
// "mailto:me@example.com" is no "user:password@host".
bool IsPersonAddressScheme(const std::wstring& word) {
  for (const wchar_t* scheme : {L"mailto", L"sip", L"sips", L"xmpp"}) {
    if (word.size() == std::wcslen(scheme) && MatchesAt(word, 0, scheme)) return true;
  }
  return false;
}

// The password of "user:password@host" without a scheme, as proxy variables give it
// ("ftp_proxy=app:s3cret7@proxy:21"). The user is a whole word of the value (no '/', so a path
// is none) and not empty, so "host:port", "PATH=/usr/bin:/bin" and "DISPLAY=:0" never match;
// the password runs, as in an address with a scheme, to the last '@' before the next white
// space, and a host must follow it.
void MaskBareAddressPasswords(const std::wstring& text, Masked& masked) {
  PasswordSpan span{0, npos};
  size_t at = 0;
  while (at < text.size()) {
    const size_t word = at++;
    if (word > 0 && !IsWordBoundary(text[word - 1])) continue;
    size_t colon = word;
    while (colon < text.size() && IsUserCharacter(text[colon])) ++colon;
    if (colon == word || colon >= text.size() || text[colon] != L':' ||
        text.compare(colon, 3, L"://") == 0 ||
        IsPersonAddressScheme(text.substr(word, colon - word)))
      continue;
    // Words follow one another: within a run without white space the span found for an earlier
    // word holds for a later one (the same limit, the same last '@'), so that a long run of
    // words is looked through once, not once a word.
    if (colon + 1 >= span.limit) span = FindPasswordSpan(text, colon + 1);
    const size_t sign = span.sign;
    if (sign == npos || sign <= colon + 1 || sign + 1 >= span.limit) continue;
    const wchar_t host = text[sign + 1];
    if (!IsAsciiAlphaNumeric(host) && host != L'[' && host < 0x80) continue;
    masked.Mask(colon + 1, sign);
    at = sign + 1;
  }
}

// ---- headers and schemes ----

// Whether a header whose name begins at `name` stands where headers do: first on its line, after
// a blank, a quote ("-H 'Cookie: ..."), a '{', a ',' or another separator. Glued to a name
// before it, dotted or bracketed ("[com.apple.Authorization:authd]", "x.Cookie:"), it is a
// word of that name.
bool StandsAsHeader(const std::wstring& text, size_t name) {
  return name == 0 || !(IsWordCharacter(text[name - 1]) || IsOneOf(text[name - 1], L".[:/@\\_"));
}

// What follows a header that carries a credential whatever its form, to its line's end: the
// scheme and credentials of "Authorization:" and "Proxy-Authorization:", every cookie of
// "Cookie:" and "Set-Cookie:" (a session's cookie has any name), where a header stands
// (StandsAsHeader). A header quoted as a whole ("-H 'Authorization: Basic ...' -v") ends at its
// closing quote.
void MaskHeaders(const std::wstring& text, Masked& masked) {
  for (const wchar_t* header : {L"authorization:", L"cookie:"}) {
    size_t at = 0;
    while (at < text.size()) {
      if (!MatchesAt(text, at, header)) {
        ++at;
        continue;
      }
      size_t name = at;
      while (name > 0 && (IsAsciiAlphaNumeric(text[name - 1]) || text[name - 1] == L'-')) --name;
      if (!StandsAsHeader(text, name)) {
        at += std::wcslen(header);
        continue;
      }
      const wchar_t quote = name > 0 && IsQuote(text[name - 1]) ? text[name - 1] : L'\0';
      size_t start = at + std::wcslen(header);
      while (start < text.size() && IsBlank(text[start])) ++start;
      // A header given as a command's word with its blanks escaped ("--header
      // Authorization:\ Bearer\ x https://...") ends at the first blank not escaped.
      const bool escaped = text.compare(start, 2, L"\\ ") == 0;
      size_t end = start;
      while (end < text.size() && !IsLineEnd(text[end]) && (quote == L'\0' || text[end] != quote)) {
        if (escaped && IsBlank(text[end]) && text[end - 1] != L'\\') break;
        ++end;
      }
      if (end > start) masked.Mask(start, end);
      at = std::max(end, start);
    }
  }
}

bool IsTokenCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || IsOneOf(c, L"-._~+/="); }

// Whether the word "Basic" at `word` stands where an authorization scheme does: first in the
// text, or after a ':' or '=' with blanks and a quote between ("Authorization":"Basic ...",
// "X-Proxy-Auth: Basic ..."). Anywhere else "Basic" is a word of a sentence.
bool StandsAsScheme(const std::wstring& text, size_t word) {
  size_t before = word;
  while (before > 0 && IsBlank(text[before - 1])) --before;
  if (before > 0 && IsQuote(text[before - 1])) --before;
  while (before > 0 && IsBlank(text[before - 1])) --before;
  return before == 0 || text[before - 1] == L':' || text[before - 1] == L'=';
}

// The token after an authorization scheme and blanks on its line: after "Bearer" (any case)
// wherever it stands, as an Authorization header's value is often kept alone, and after "Basic"
// where a scheme stands. A quoted token ('Bearer "..."') runs to its closing quote.
void MaskSchemeTokens(const std::wstring& text, Masked& masked) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t word = at++;
    if (word > 0 && (IsAsciiAlphaNumeric(text[word - 1]) || text[word - 1] == L'_')) continue;
    size_t start;
    if (MatchesAt(text, word, L"bearer"))
      start = word + 6;
    else if (MatchesAt(text, word, L"basic") && StandsAsScheme(text, word))
      start = word + 5;
    else
      continue;
    if (start >= text.size() || !IsBlank(text[start])) continue;
    while (start < text.size() && IsBlank(text[start])) ++start;
    // The look goes on inside the token: in "Bearer bearer s3cret" the token is the second
    // "bearer", and the credential follows it; in 'Bearer "a Bearer "s3cret w"' the first token
    // ends at the second's opening quote.
    if (start < text.size() && IsQuote(text[start])) {
      const size_t end = ClosingQuote(text, start + 1, text[start]);
      if (end > start + 1) masked.Mask(start + 1, end);
      continue;
    }
    size_t end = start;
    while (end < text.size() && IsTokenCharacter(text[end])) ++end;
    if (end > start) masked.Mask(start, end);
  }
}

// ---- keys, commands and tokens that carry no key ----

// What a line of a PEM block's body [start, end) holds: nothing, base64 (the key itself) or a
// header of the encrypted and SSH forms ("Proc-Type: 4,ENCRYPTED", "Comment: ..."); anything
// else is no line of a block.
enum class BlockLine { Empty, Base64, Header, Other };

BlockLine BlockLineKind(const std::wstring& text, size_t start, size_t end) {
  while (start < end && IsSpace(text[start])) ++start;
  while (end > start && IsSpace(text[end - 1])) --end;
  if (start == end) return BlockLine::Empty;
  size_t at = start;
  while (at < end && (IsAsciiAlphaNumeric(text[at]) || IsOneOf(text[at], L"+/="))) ++at;
  if (at == end) return BlockLine::Base64;
  for (const wchar_t* header : {L"Proc-Type:", L"DEK-Info:", L"Comment:", L"Subject:"}) {
    if (text.compare(start, std::wcslen(header), header) == 0) return BlockLine::Header;
  }
  return BlockLine::Other;
}

// The body of every private key's PEM block ("-----BEGIN OPENSSH PRIVATE KEY-----" and its
// kind), to its END line, also where the block is a JSON string with "\n" for its line ends.
// The BEGIN and END lines stay, to tell what was there. A block whose END line does not follow
// its body's lines (cut short, or a BEGIN line quoted alone) masks the rest of its BEGIN line and
// each base64 line of its body, each on its own line: the lines after it are no key.
void MaskPrivateKeys(const std::wstring& text, Masked& masked) {
  static const wchar_t kBegin[] = L"-----BEGIN";
  static const wchar_t kEnd[] = L"-----END";
  static const size_t kLongestLabel = 64;
  size_t endFrom = npos;  // the last look for an END line: from where, and what it found
  size_t endFound = 0;
  bool beginLooked = false;  // the last look for a BEGIN line after a block's body, and its find
  size_t nextBegin = npos;
  size_t at = 0;
  while ((at = text.find(kBegin, at)) != npos) {
    const size_t label = at + std::wcslen(kBegin);
    at = label;
    size_t labelEnd = label;
    bool secret = false;
    while (labelEnd < text.size() && labelEnd - label < kLongestLabel &&
           !IsLineEnd(text[labelEnd]) && text[labelEnd] != L'\\' &&
           text.compare(labelEnd, 5, L"-----") != 0) {
      secret = secret || MatchesAt(text, labelEnd, L"private key");
      ++labelEnd;
    }
    if (!secret) continue;
    size_t body = labelEnd + (text.compare(labelEnd, 5, L"-----") == 0 ? 5 : 0);
    // Every block that begins before the END found last ends there too: a text of many BEGIN
    // lines is looked through once.
    if (body < endFrom || body > endFound) {
      endFrom = body;
      endFound = text.find(kEnd, body);
    }
    size_t end = endFound;
    // The END line of the BEGIN line's label closes the block whatever its body's lines hold,
    // when no other block begins before it. Otherwise the END line follows on the BEGIN line
    // itself, or after lines of the body only.
    const size_t labelLength = labelEnd - label;
    const size_t endLabel = end == npos ? npos : end + std::wcslen(kEnd);
    const bool labelled = endLabel != npos && endLabel + labelLength + 5 <= text.size() &&
                          text.compare(endLabel, labelLength, text, label, labelLength) == 0 &&
                          text.compare(endLabel + labelLength, 5, L"-----") == 0;
    if (labelled && (!beginLooked || (nextBegin != npos && nextBegin < body))) {
      beginLooked = true;
      nextBegin = text.find(kBegin, body);
    }
    const bool closed = labelled && (nextBegin == npos || nextBegin > end);
    const size_t beginLineEnd = LineEnd(text, body);
    size_t line = beginLineEnd;
    if (!closed && (end == npos || end > beginLineEnd)) {
      while (line < text.size() && (end == npos || line < end)) {
        const size_t next = LineEnd(text, line + 1);
        if (BlockLineKind(text, line + 1, std::min(next, end)) == BlockLine::Other) break;
        line = next;
      }
      if (end == npos || line < end) {
        if (body < beginLineEnd) masked.Mask(body, beginLineEnd);
        for (size_t start = beginLineEnd; start < line;) {
          const size_t next = LineEnd(text, start + 1);
          if (BlockLineKind(text, start + 1, next) == BlockLine::Base64) {
            size_t first = start + 1;
            size_t last = next;
            while (IsSpace(text[first])) ++first;
            while (IsSpace(text[last - 1])) --last;
            masked.Mask(first, last);
          }
          start = next;
        }
        at = line;
        continue;
      }
    }
    at = end;
    // The block's own line ends stay, real or written as "\n".
    for (bool trimmed = true; trimmed && body < end;) {
      trimmed = IsSpace(text[body]) || text.compare(body, 2, L"\\n") == 0;
      if (trimmed) body += IsSpace(text[body]) ? 1 : 2;
    }
    for (bool trimmed = true; trimmed && end > body;) {
      trimmed = IsSpace(text[end - 1]) || (end - body >= 2 && text.compare(end - 2, 2, L"\\n") == 0);
      if (trimmed) end -= IsSpace(text[end - 1]) ? 1 : 2;
    }
    if (end > body) masked.Mask(body, end);
  }
}

// The value a command word gives from `start` (a word of its own, or glued to its option) to
// the word's end `wordEnd`, or, quoted, to its closing quote: masked whole, or after the first
// of `after` (":" for "user:password", "%" for "user%password") when it is given. The words inside
// the quotes are still looked at one by one: a quote that is no value's ("-u'ser 2 curl --user
// me:...") must not hide an option.
void MaskWordValue(const std::wstring& text, size_t start, size_t wordEnd, const wchar_t* after,
                   ClosingQuotes& quotes, Masked& masked) {
  size_t end = wordEnd;
  if (start < text.size() && IsQuote(text[start])) {
    end = quotes.From(start + 1, text[start]);
    ++start;
  }
  if (after != nullptr) {
    size_t sign = start;
    while (sign < end && !IsOneOf(text[sign], after)) ++sign;
    if (sign >= end) return;
    start = sign + 1;
  }
  if (end > start && !CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
}

bool WordBegins(const std::wstring& text, size_t start, size_t end, const wchar_t* prefix) {
  const size_t length = std::wcslen(prefix);
  return end - start > length && text.compare(start, length, prefix) == 0;
}


// ---- the table of command lines ----

// How a row of kCommandRows gives its value.
enum class Takes {
  Next,         // the word after the option ("-p value")
  Glued,        // glued to the option ("-pvalue", "--password=value")
  NextOrGlued,  // either
  Words,        // the words after the row's subcommand or option that are no options, from the
                // `first` (1 for the first) to the command's end; first 0: its last such word
};

// A program's password option or position: the password is masked once the program stands
// before on the line (and its subcommand after it, where one is given: "docker run -p 8080:80"
// gives a port). Adding a tool is adding a row.
struct CommandRow {
  std::vector<const wchar_t*> programs;  // each also names those whose name begins so
  const wchar_t* subcommand;  // a word that follows the program, or nullptr; one ending in '.'
                              // is the beginning of a word ("http-basic.")
  const wchar_t* option;      // as given, in its case; for Words, the option after which the
                              // words count, or nullptr to count them after the subcommand
  Takes takes;
  size_t first;               // Words: the first word masked
  const wchar_t* after;       // the password follows one of these in its word, or nullptr
  const wchar_t* until;       // ... and ends before the last of these, or nullptr
  bool once;                  // only the first: sshpass's -p is its own, the ssh after it has one
  bool cluster;               // a one-letter option that may stand among others ("-nb")
};
const CommandRow kCommandRows[] = {
    // Databases, archives and the clients of servers.
    {{L"mysql", L"mariadb"}, nullptr, L"-p", Takes::Glued, 0, nullptr, nullptr, false, false},
    {{L"sshpass"}, nullptr, L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, true, false},
    {{L"ldapsearch", L"ldapmodify", L"ldapadd", L"ldapdelete", L"ldapwhoami", L"ldappasswd",
      L"ldapmodrdn", L"ldapcompare", L"ldapexop"},
     nullptr, L"-w", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"ldappasswd"}, nullptr, L"-s", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"ldappasswd"}, nullptr, L"-a", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"sqlcmd", L"bcp"}, nullptr, L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"smbclient", L"rpcclient"}, nullptr, L"-U", Takes::NextOrGlued, 0, L"%", nullptr, false,
     false},
    {{L"smbclient", L"rpcclient"}, nullptr, L"--user", Takes::NextOrGlued, 0, L"%", nullptr,
     false, false},
    {{L"redis-cli"}, nullptr, L"-a", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"mongo", L"cqlsh", L"twine"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false,
     false},
    {{L"sqlplus", L"expdp", L"impdp"}, nullptr, nullptr, Takes::Words, 1, L"/", L"@", false,
     false},
    {{L"rabbitmqctl"}, L"add_user", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"rabbitmqctl"}, L"change_password", nullptr, Takes::Words, 2, nullptr, nullptr, false,
     false},
    {{L"htpasswd", L"mosquitto_passwd"}, nullptr, L"-b", Takes::Words, 0, nullptr, nullptr, false,
     true},
    {{L"zip", L"unzip"}, nullptr, L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"7z", L"rar", L"unrar"}, nullptr, L"-p", Takes::Glued, 0, nullptr, nullptr, false, false},
    {{L"snmp"}, nullptr, L"-A", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"snmp"}, nullptr, L"-X", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"snmp"}, nullptr, L"-c", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"lftp"}, nullptr, L"-u", Takes::Next, 0, L",", nullptr, false, false},
    // Registries, clouds and the keys that sign.
    {{L"docker", L"podman", L"buildah", L"skopeo", L"helm", L"oras"}, L"login", L"-p",
     Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"docker", L"podman", L"buildah", L"skopeo", L"helm", L"oras"}, L"login", L"--password",
     Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"az"}, L"login", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"az"}, L"login", L"--password", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"gh"}, L"secret", L"--body", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"gh"}, L"secret", L"-b", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"poetry"}, L"http-basic.", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"nuget"}, L"setapikey", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"bundle"}, L"config", nullptr, Takes::Words, 0, L":", nullptr, false, false},
    {{L"dotnet"}, L"push", L"-k", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"doctl"}, L"init", L"-t", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"vault"}, L"login", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"openssl"}, L"enc", L"-k", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"tsget"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"gcloud"}, L"sign-url", L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"gsutil"}, L"signurl", L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"altool"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"signtool"}, nullptr, L"/p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"ssh-keygen"}, nullptr, L"-N", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"ssh-keygen"}, nullptr, L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    // The Mac's keychains, directory, accounts and networks.
    {{L"security"}, L"unlock-keychain", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, false,
     false},
    {{L"security"}, L"create-keychain", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, false,
     false},
    {{L"security"}, L"set-keychain-password", L"-o", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"set-keychain-password", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"set-key-partition-list", L"-k", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"add-generic-password", L"-w", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"add-internet-password", L"-w", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"import", L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"security"}, L"export", L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"dscl"}, nullptr, L"-P", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"dscl"}, L"-passwd", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"dscl"}, L"-authonly", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"dsenableroot"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"dsenableroot"}, nullptr, L"-r", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"dseditgroup"}, nullptr, L"-P", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"pwpolicy"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"createmobileaccount"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"profiles"}, nullptr, L"-z", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"networksetup"}, L"-setairportnetwork", nullptr, Takes::Words, 3, nullptr, nullptr, false,
     false},
    {{L"networksetup"}, L"-addpreferredwirelessnetworkatindex", nullptr, Takes::Words, 5, nullptr,
     nullptr, false, false},
    {{L"networksetup"}, L"-setwebproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false, false},
    {{L"networksetup"}, L"-setsecurewebproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false,
     false},
    {{L"networksetup"}, L"-setftpproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false, false},
    {{L"networksetup"}, L"-setsocksfirewallproxy", nullptr, Takes::Words, 6, nullptr, nullptr,
     false, false},
    {{L"networksetup"}, L"-setstreamingproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false,
     false},
    {{L"networksetup"}, L"-setgopherproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false,
     false},
};
const size_t kCommandRowCount = sizeof kCommandRows / sizeof kCommandRows[0];

// The programs of kCommandRows by their first letter in small letters (below 128), each with its
// row: a word is looked up by its first letter alone.
using ProgramsByInitial = std::vector<std::pair<size_t, const wchar_t*>>[128];
const ProgramsByInitial& CommandPrograms() {
  static ProgramsByInitial programs;
  static const bool built = [] {
    for (size_t row = 0; row < kCommandRowCount; ++row) {
      for (const wchar_t* program : kCommandRows[row].programs)
        programs[static_cast<size_t>(program[0]) & 0x7f].emplace_back(row, program);
    }
    return true;
  }();
  (void)built;
  return programs;
}

// Whether the word [start, end) ends a command: a separator of its own (";", "|", "&&", "||")
// or a word that ends in ';'.
bool EndsCommand(const std::wstring& text, size_t start, size_t end) {
  return text[end - 1] == L';' || WordIs(text, start, end, L"|") ||
         WordIs(text, start, end, L"&&") || WordIs(text, start, end, L"||");
}

// Whether the word [start, end) is a cluster of one-dash letters that holds `letter`
// ("-nb" holds 'b'); `last`: as its last letter, where an option that takes a value stands.
bool ClusterHolds(const std::wstring& text, size_t start, size_t end, wchar_t letter, bool last) {
  if (end - start < 2 || text[start] != L'-' || text[start + 1] == L'-') return false;
  bool holds = false;
  for (size_t at = start + 1; at < end; ++at) {
    if (!IsLower(text[at]) && !IsUpper(text[at])) return false;
    holds = holds || text[at] == letter;
  }
  return last ? text[end - 1] == letter : holds;
}

// Whether the word [start, end) is a user option before a password's: "-u", "-U", "--user",
// "--username", glued ("-uroot", "--user=me") or among others ("-su").
bool IsUserOption(const std::wstring& text, size_t start, size_t end) {
  for (const wchar_t* option : {L"-u", L"-U", L"--user", L"--username"}) {
    const size_t length = std::wcslen(option);
    if (WordIs(text, start, end, option) ||
        (WordBegins(text, start, end, option) &&
         (length == 2 ? IsWordCharacter(text[start + 2]) : text[start + length] == L'=')))
      return true;
  }
  return ClusterHolds(text, start, end, L'u', true);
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
    if (MatchesAt(text, at, L"pass")) return true;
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

// The passwords command lines give, line by line: curl's -u, --user and --proxy-user
// "user:password" (any program's: docker's "-u 1000:1000" costs the log little; alone or among
// other letters: "-su"), -p and -P after a user option on the line (not a port), the options and
// positions of kCommandRows and netrc's "password word". Words are split at blanks only, so that
// a command inside quotes or a JSON string is seen as well; a quoted value runs to its closing
// quote.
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
  RowState rows[kCommandRowCount];
  bool anySeen = false;
  bool next = false;                   // the next word is a value
  const wchar_t* nextAfter = nullptr;  // ... masked after one of these
  const wchar_t* nextUntil = nullptr;  // ... to one of these
  bool nextNoPort = false;             // ... unless it is a port
  bool netrc = false;                  // ... netrc's password
  bool user = false;                   // a user option stood on the line
  bool passSource = false;             // the word before was an option named for a password
  ClosingQuotes quotes(text);
  const ProgramsByInitial& programs = CommandPrograms();
  const auto maskLast = [&](RowState& state, const CommandRow& row) {
    if (state.last != npos)
      MaskWordValue(text, state.last, state.lastEnd, row.after, quotes, masked);
    state.last = npos;
  };
  const auto endCommand = [&] {
    for (size_t row = 0; row < kCommandRowCount; ++row) {
      if (!rows[row].counting) continue;
      maskLast(rows[row], kCommandRows[row]);
      rows[row] = RowState();
    }
  };
  size_t at = 0;
  while (at < text.size()) {
    if (IsLineEnd(text[at])) {
      endCommand();
      next = user = passSource = false;
      if (anySeen) std::fill(rows, rows + kCommandRowCount, RowState());
      anySeen = false;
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
        std::any_of(rows, rows + kCommandRowCount, [](const RowState& s) { return s.counting; })) {
      const size_t close = quotes.From(start + 1, text[start]);
      while (end < close && end < text.size()) ++end;
      while (end < text.size() && !IsSpace(text[end])) ++end;
    }
    at = end;
    // "password = ..." and "password: ..." give their value as a key does. A word taken as a
    // value is still looked at as any other: "password true&&mysqldump -p..." names a program.
    // "Password for alice: ..." is a prompt, its answer masked on its own (MaskPromptAnswers).
    const bool prompt = netrc && end - start == 3 && MatchesAt(text, start, L"for");
    if (next && !IsOneOf(text[start], L"=:") && !prompt &&
        !(nextNoPort && (text[start] == L'-' || IsPortWord(text, start, end))))
      MaskWordValue(text, start, end, nextAfter, quotes, masked);
    if (passSource) MaskPasswordSource(text, start, end, masked);
    passSource = false;
    netrc = false;
    next = nextNoPort = false;
    nextAfter = nextUntil = nullptr;
    // A program is named after its folder, a quote or bracket it stands in, or a command glued
    // before it ("true&&mysql"), and names also those whose name begins so (mysqldump and
    // mysqladmin are clients of mysql).
    for (size_t name = start; name < end; ++name) {
      const wchar_t initial = Folded(text[name]);
      if ((name > start && IsKeyCharacter(text[name - 1])) || initial < 0 || initial >= 128)
        continue;
      for (const auto& candidate : programs[static_cast<size_t>(initial)]) {
        const size_t row = candidate.first;
        const wchar_t* program = candidate.second;
        // A word of a command counting its words is one of them ("htpasswd -b /etc/htpasswd").
        if (!MatchesAt(text, name, program) || name + std::wcslen(program) > end ||
            rows[row].counting)
          continue;
        const CommandRow& named = kCommandRows[row];
        rows[row] = RowState();
        rows[row].seen = named.subcommand != nullptr ? Seen::Program : Seen::Subcommand;
        rows[row].counting = named.takes == Takes::Words && named.subcommand == nullptr &&
                             named.option == nullptr;
        rows[row].from = end;
        anySeen = true;
      }
    }
    for (size_t row = 0; row < kCommandRowCount; ++row) {
      const CommandRow& option = kCommandRows[row];
      RowState& state = rows[row];
      if (state.seen == Seen::Program && option.subcommand != nullptr) {
        const size_t length = std::wcslen(option.subcommand);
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
        if (!state.counting || start < state.from || text[start] == L'-') continue;
        size_t wordEnd = end;
        if (text[wordEnd - 1] == L';') --wordEnd;
        if (option.first == 0) {
          state.last = start;
          state.lastEnd = wordEnd;
        } else if (++state.words >= option.first) {
          size_t valueEnd = wordEnd;
          // What follows the password holds none of `until` ("@ORCL"); the password may.
          if (option.until != nullptr) {
            valueEnd = wordEnd;
            while (valueEnd > start && !IsOneOf(text[valueEnd - 1], option.until)) --valueEnd;
            if (valueEnd == start) valueEnd = wordEnd;
            else --valueEnd;
          }
          MaskWordValue(text, start, valueEnd, option.after, quotes, masked);
        }
        continue;
      }
      const size_t length = std::wcslen(option.option);
      const bool isLong = length > 2;
      if (option.takes != Takes::Glued && WordIs(text, start, end, option.option)) {
        next = true;
        nextAfter = option.after;
      } else if (option.takes != Takes::Next && WordBegins(text, start, end, option.option) &&
                 (!isLong || text[start + length] == L'=')) {
        MaskWordValue(text, start + length + (isLong ? 1 : 0), end, option.after, quotes, masked);
      } else {
        continue;
      }
      if (option.once) state.seen = Seen::Spent;
    }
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
    } else if (WordBegins(text, start, end, L"--proxy-user=")) {
      MaskWordValue(text, start + 13, end, L":", quotes, masked);
    } else if (WordIs(text, start, end, L"--proxy-user")) {
      nextAfter = L":";
      next = true;
    } else if (user && !next && (WordIs(text, start, end, L"-p") || WordIs(text, start, end, L"-P"))) {
      next = nextNoPort = true;
    } else if (end - start == 8 && MatchesAt(text, start, L"password")) {
      next = netrc = true;
    }
    passSource = text[start] == L'-' && HoldsPass(text, start + 1, end);
  }
  endCommand();
}

// ---- keys and values parted by blanks ----

// The words that introduce a key and its value parted by blanks, where a command stands (a
// line's start, after "sudo", a separator or sh's "-c"): Dockerfile's ENV, csh's setenv,
// launchctl setenv, fish's set -x, defaults write with its domain, PlistBuddy's Set and Add, the config set of
// package managers and servers, nginx's headers and parameters. "*" stands for any one word.
// After them come options, the key (secret when its words are), options and, for PlistBuddy, a
// type, then the value. A row without a key ("identified by") gives its value quoted next,
// wherever it stands on a line: a word after it is one of a sentence.
struct KeyPlace {
  std::vector<const wchar_t*> words;  // in any case
  bool key;                           // a key follows the words
  bool entry;  // the key is a property list's entry (":Password"), a type may follow it
};
const KeyPlace kKeyPlaces[] = {
    {{L"env"}, true, false},
    {{L"setenv"}, true, false},
    {{L"set", L"-x"}, true, false},
    {{L"set", L"-gx"}, true, false},
    {{L"set", L"-Ux"}, true, false},
    {{L"set", L"--export"}, true, false},
    {{L"set"}, true, true},
    {{L"add"}, true, true},
    {{L"launchctl", L"setenv"}, true, false},
    {{L"defaults", L"write", L"*"}, true, false},
    {{L"*", L"config", L"set"}, true, false},
    {{L"*", L"config", L"--set"}, true, false},
    {{L"*", L"configure", L"set"}, true, false},
    {{L"config", L"set"}, true, false},
    {{L"poetry", L"config"}, true, false},
    {{L"proxy_set_header"}, true, false},
    {{L"grpc_set_header"}, true, false},
    {{L"add_header"}, true, false},
    {{L"fastcgi_param"}, true, false},
    {{L"uwsgi_param"}, true, false},
    {{L"scgi_param"}, true, false},
    {{L"identified", L"by", L"password"}, false, false},
    {{L"identified", L"by"}, false, false},
    {{L"identified", L"with", L"*", L"by"}, false, false},
    {{L"with", L"encrypted", L"password"}, false, false},
    {{L"with", L"password"}, false, false},
};

// The type words of PlistBuddy's Add.
const wchar_t* const kPlistTypes[] = {L"string", L"integer", L"bool", L"real", L"date", L"data"};

// The words after which a command begins.
const wchar_t* const kCommandLeads[] = {L"sudo", L"-c", L"RUN", L"then", L"do", L"exec"};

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

// The programs that read a password from standard input, and their option that says so.
struct StdinReader {
  const wchar_t* program;  // or nullptr for any
  const wchar_t* option;   // or nullptr: the program alone
  bool cluster;            // a one-letter option among others ("-kS")
  const wchar_t* after;    // the password follows this in the line given, or nullptr
};
const StdinReader kStdinReaders[] = {
    {L"sudo", L"-S", true, nullptr},
    {nullptr, L"--stdinpass", false, nullptr},
    {nullptr, L"-stdinpass", false, nullptr},
    {nullptr, L"-stdinpassphrase", false, nullptr},
    {nullptr, L"--password-stdin", false, nullptr},
    {L"passwd", L"--stdin", false, nullptr},
    {L"chpasswd", nullptr, false, L":"},
    {L"kinit", nullptr, false, nullptr},
    {L"passwd", nullptr, false, nullptr},
    {L"smbpasswd", L"-s", false, nullptr},
};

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

// Keys and values parted by blanks, line by line: after the words of kKeyPlaces, a key alone
// with its value on its line (LoneKeyValue), what a script feeds a program's standard input
// (MaskStdinFeeds), and expect's "send" after a password's prompt.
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

// ---- calls, named values and the lines of files ----

// A call or constructor that takes a password among its arguments, by the last word of its name
// (in any case, standing as a word: "HTTPBasicAuth", "server.login", "new PDO"): the password
// is its argument of that place when that begins with a string written out
// ("char[] p = "...".toCharArray()" gives it too). Adding a call is adding a row.
struct CallRow {
  const wchar_t* name;  // in small letters
  size_t argument;      // 1 for the first
};
const CallRow kCallRows[] = {
    {L"auth", 2},          {L"login", 2},      {L"authenticate", 2},     {L"credential", 2},
    {L"credentials", 2},   {L"getconnection", 3}, {L"pdo", 3},           {L"mysqli", 3},
    {L"mysqli_connect", 3}, {L"securestring", 1}, {L"passwordauthentication", 2},
    {L"connect", 3},       {L"simple_bind", 2}, {L"simple_bind_s", 2},  {L"bind_s", 2},
    {L"set_password", 3},  {L"setpassword", 1},
};

// The row of kCallRows the name ending at `end` (before its '(' or blank) is, or nullptr.
const CallRow* CallAt(const std::wstring& text, size_t end) {
  for (const CallRow& row : kCallRows) {
    const size_t length = std::wcslen(row.name);
    if (end < length || !MatchesAt(text, end - length, row.name)) continue;
    const size_t at = end - length;
    if (at == 0 || !IsWordCharacter(text[at - 1]) || BeginsWord(text, at)) return &row;
  }
  return nullptr;
}

// The password argument of every call of kCallRows: an argument list is followed through its
// brackets and strings on its line, each string an argument of the innermost call open. A
// command of PowerShell gives its first argument after a blank ("ConvertTo-SecureString 'pw'").
void MaskCallArguments(const std::wstring& text, Masked& masked) {
  struct Open {
    const CallRow* row;  // nullptr: a bracket of no call of the table
    size_t argument;     // the argument the walk is in
    bool alone;          // the argument has held nothing but blanks and one string so far
    size_t start = npos, end = 0;  // that string
  };
  std::vector<Open> open;
  const auto closeArgument = [&](Open& call) {
    if (call.row != nullptr && call.alone && call.start != npos &&
        call.argument == call.row->argument)
      masked.Mask(call.start, call.end);
    call.alone = true;
    call.start = npos;
  };
  for (size_t at = 0; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (IsLineEnd(c)) {
      open.clear();
      continue;
    }
    if (c == L'(' || c == L'[' || c == L'{') {
      const CallRow* row = nullptr;
      if (c == L'(') {
        size_t name = at;
        while (name > 0 && IsBlank(text[name - 1])) --name;
        row = CallAt(text, name);
      }
      if (!open.empty() && open.back().start == npos) open.back().alone = false;
      if (open.size() < 64) open.push_back(Open{row, 1, true});
      continue;
    }
    if (c == L')' || c == L']' || c == L'}') {
      if (!open.empty()) {
        closeArgument(open.back());
        open.pop_back();
      }
      continue;
    }
    if (c == L',' && !open.empty()) {
      closeArgument(open.back());
      ++open.back().argument;
      continue;
    }
    if (IsQuote(c)) {
      const size_t end = ClosingQuote(text, at + 1, c);
      if (!open.empty()) {
        Open& call = open.back();
        if (call.start == npos && call.alone) {
          call.start = at + 1;
          call.end = end;
        }
      } else if (at > 0 && IsBlank(text[at - 1])) {
        // A command's first argument after a blank.
        size_t name = at;
        while (name > 0 && IsBlank(text[name - 1])) --name;
        const CallRow* row = CallAt(text, name);
        if (row != nullptr && row->argument == 1 && end > at + 1) masked.Mask(at + 1, end);
      }
      if (end >= text.size() || IsLineEnd(text[end])) {
        at = end - 1;
        continue;
      }
      at = end;
      continue;
    }
    if (!open.empty() && !IsBlank(c) && open.back().start == npos) open.back().alone = false;
  }
}

// The value of a JSON object's "value" whose "name" names a secret, as a browser's exported
// requests give their headers and cookies ({"name": "X-Api-Key", "value": "..."}): the look for
// the value goes to the object's end or the next "name", so that each character is looked at
// about once.
void MaskNamedValues(const std::wstring& text, Masked& masked) {
  static const wchar_t kName[] = L"\"name\"";
  static const wchar_t kValue[] = L"\"value\"";
  const auto stringAfter = [&](size_t key, size_t length, size_t& start, size_t& end) {
    size_t at = key + length;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != L':') return false;
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != L'"') return false;
    start = at + 1;
    end = ClosingQuote(text, start, L'"');
    return true;
  };
  size_t at = 0;
  while ((at = text.find(kName, at)) != npos) {
    size_t start, end;
    if (!stringAfter(at, 6, start, end) || SecretWordIn(text, start, end) == npos) {
      at += 6;
      continue;
    }
    size_t depth = 0;
    for (at = end; at < text.size(); ++at) {
      const wchar_t c = text[at];
      if (c == L'{' || c == L'[') ++depth;
      if ((c == L'}' || c == L']') && depth-- == 0) break;
      if (c != L'"') continue;
      if (text.compare(at, 6, kName) == 0) break;
      size_t valueStart, valueEnd;
      if (depth == 0 && text.compare(at, 7, kValue) == 0 &&
          stringAfter(at, 7, valueStart, valueEnd)) {
        if (valueEnd > valueStart) masked.Mask(valueStart, valueEnd);
        at = valueEnd;
        break;
      }
    }
  }
}

// The default and value of an HCL block labelled as a secret (variable "db_password" {
// default = "..." }), to the block's closing brace.
void MaskSecretBlocks(const std::wstring& text, Masked& masked) {
  for (size_t at = text.find(L'{'); at != npos; at = text.find(L'{', at + 1)) {
    size_t label = at;
    while (label > 0 && IsBlank(text[label - 1])) --label;
    if (label == 0 || text[label - 1] != L'"') continue;
    const size_t labelEnd = label - 1;
    size_t labelStart = labelEnd;
    while (labelStart > 0 && IsKeyCharacter(text[labelStart - 1])) --labelStart;
    if (labelStart == 0 || text[labelStart - 1] != L'"' ||
        SecretWordIn(text, labelStart, labelEnd) == npos)
      continue;
    size_t depth = 0;
    size_t end = at;
    for (; end < text.size(); ++end) {
      if (text[end] == L'{') ++depth;
      if (text[end] == L'}' && --depth == 0) break;
      if (text[end] == L'"') {
        end = ClosingQuote(text, end + 1, L'"');
        if (end >= text.size()) break;
      }
      if (depth != 1 || !(MatchesAt(text, end, L"default") || MatchesAt(text, end, L"value")) ||
          IsKeyCharacter(text[end - 1]))
        continue;
      size_t value = end + (text[end] == L'd' ? 7 : 5);
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'=') continue;
      ++value;
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'"') continue;
      const size_t close = ClosingQuote(text, value + 1, L'"');
      if (close > value + 1) masked.Mask(value + 1, close);
      end = close;
    }
    at = std::max(at, std::min(end, text.size() - 1));
  }
}

// "user:password" where a file's form says a pair is one, though no "@host" follows: Bundler's
// BUNDLE_<HOST> settings ("BUNDLE_GEMS__EXAMPLE__COM: "user:pw"") and a line of Postfix's
// sasl_passwd ("[smtp.example.com]:587 user:pw").
void MaskUserPasswordPairs(const std::wstring& text, Masked& masked) {
  static const wchar_t kBundle[] = L"BUNDLE_";
  for (size_t at = text.find(kBundle); at != npos; at = text.find(kBundle, at + 1)) {
    if (at > 0 && IsKeyCharacter(text[at - 1])) continue;
    size_t end = at + 7;
    while (end < text.size() && IsKeyCharacter(text[end])) ++end;
    if (text.find(L"__", at + 7) >= end) continue;  // a host's dots are written "__"
    size_t value = end;
    while (value < text.size() && IsBlank(text[value])) ++value;
    if (value >= text.size() || !IsOneOf(text[value], L":=")) continue;
    ++value;
    while (value < text.size() && IsBlank(text[value])) ++value;
    const bool quoted = value < text.size() && IsQuote(text[value]);
    const size_t start = value + (quoted ? 1 : 0);
    size_t stop = start;
    while (stop < text.size() && !IsSpace(text[stop]) && !(quoted && text[stop] == text[value]))
      ++stop;
    const size_t colon = text.find(L':', start);
    if (colon < stop && colon + 1 < stop) masked.Mask(colon + 1, stop);
    at = std::max(at, stop == 0 ? 0 : stop - 1);
  }
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    size_t at = line;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != L'[') continue;
    const size_t host = at + 1;
    size_t close = host;
    while (close < text.size() && (IsKeyCharacter(text[close]))) ++close;
    if (close >= text.size() || text[close] != L']' ||
        std::find(text.begin() + host, text.begin() + close, L'.') == text.begin() + close)
      continue;
    at = close + 1;
    if (at < text.size() && text[at] == L':') {
      ++at;
      while (at < text.size() && IsDigit(text[at])) ++at;
    }
    if (at >= text.size() || !IsBlank(text[at])) continue;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t pair = at;
    while (at < text.size() && !IsSpace(text[at])) ++at;
    const size_t end = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size() && !IsLineEnd(text[at])) continue;
    const size_t colon = text.find(L':', pair);
    if (colon < end && colon > pair && colon + 1 < end) masked.Mask(colon + 1, end);
  }
}

// Tokens of a well-known make, wherever they stand but inside another word: their prefix says
// what they are, so it stays, and the rest is masked.
struct TokenMake {
  const wchar_t* prefix;
  const wchar_t* characters;  // of the rest: "A" for upper-case letters and digits, "0" for
                              // letters and digits, "a" for letters, digits, '_' and '-', "."
                              // for those and '.'
  size_t shortest;            // the rest's least length: a short prefix takes a token's length,
                              // so that a word beginning so stays ("sk-SK", "npm_config_cache")
};
// A longer prefix stands before a shorter one it begins with (sk-proj- before sk-).
const TokenMake kTokenMakes[] = {
    {L"AKIA", L"A", 16},      {L"ASIA", L"A", 16},       {L"ghp_", L"a", 1},
    {L"gho_", L"a", 1},       {L"ghu_", L"a", 1},        {L"ghs_", L"a", 1},
    {L"ghr_", L"a", 1},       {L"github_pat_", L"a", 1}, {L"glpat-", L"a", 1},
    {L"glptt-", L"a", 1},     {L"gldt-", L"a", 1},       {L"xoxa-", L"a", 1},
    {L"xoxb-", L"a", 1},      {L"xoxp-", L"a", 1},       {L"xoxr-", L"a", 1},
    {L"xoxs-", L"a", 1},      {L"xapp-", L"a", 1},       {L"sk_live_", L"a", 1},
    {L"rk_live_", L"a", 1},   {L"sk_test_", L"a", 1},    {L"rk_test_", L"a", 1},
    {L"AIza", L"a", 35},      {L"ya29.", L".", 1},       {L"SG.", L".", 20},
    {L"npm_", L"0", 36},      {L"pypi-", L"a", 32},      {L"dckr_pat_", L"a", 1},
    {L"hvs.", L"a", 20},      {L"hvb.", L"a", 20},       {L"sk-proj-", L"a", 1},
    {L"sk-ant-", L"a", 1},    {L"sk-", L"a", 20},        {L"shpat_", L"a", 1},
    {L"AGE-SECRET-KEY-1", L"A", 20},
};

bool IsTokenMakeCharacter(wchar_t c, const wchar_t* kind) {
  if (kind[0] == L'A') return IsUpper(c) || IsDigit(c);
  if (kind[0] == L'0') return IsAsciiAlphaNumeric(c);
  return IsAsciiAlphaNumeric(c) || c == L'_' || c == L'-' || (kind[0] == L'.' && c == L'.');
}

void MaskPrefixedTokens(const std::wstring& text, Masked& masked) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (at > 0 && IsAsciiAlphaNumeric(text[at - 1])) continue;
    for (const TokenMake& make : kTokenMakes) {
      if (text[at] != make.prefix[0]) continue;
      const size_t length = std::wcslen(make.prefix);
      if (text.compare(at, length, make.prefix) != 0) continue;
      size_t end = at + length;
      while (end < text.size() && IsTokenMakeCharacter(text[end], make.characters)) ++end;
      if (end - (at + length) < make.shortest) continue;
      masked.Mask(at + length, end);
      // The look goes on after the token: what it holds is masked ("ghp_ghp_...").
      at = end - 1;
      break;
    }
  }
}

bool IsBase64UrlCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || c == L'_' || c == L'-'; }

// A JSON web token wherever it stands but inside another word, masked whole: three base64url
// parts joined by dots, the first (its header, a JSON object) beginning "eyJ"; the signature may
// be empty (an unsigned token lets in as well). Each part is looked through once or twice.
void MaskWebTokens(const std::wstring& text, Masked& masked) {
  for (size_t at = text.find(L"eyJ"); at != npos; at = text.find(L"eyJ", at + 1)) {
    if (at > 0 && (IsBase64UrlCharacter(text[at - 1]) || text[at - 1] == L'.')) continue;
    size_t end = at;
    size_t dots = 0;
    for (; end < text.size(); ++end) {
      if (text[end] != L'.') {
        if (!IsBase64UrlCharacter(text[end])) break;
        continue;
      }
      if (dots == 2 || text[end - 1] == L'.' ||
          (dots == 0 && (end + 1 >= text.size() || !IsBase64UrlCharacter(text[end + 1]))))
        break;
      ++dots;
    }
    if (dots < 2) continue;
    masked.Mask(at, end);
    at = end;
  }
}

// The addresses of a chat's incoming webhook, whose path is the credential: whoever has it posts
// to the channel. What follows the address's fixed part is masked to the address's end.
const wchar_t* const kWebhookAddresses[] = {
    L"hooks.slack.com/services/",  L"discord.com/api/webhooks/",
    L"discordapp.com/api/webhooks/", L".webhook.office.com/",
    L"outlook.office.com/webhook/",
};

bool EndsAddress(wchar_t c) { return IsSpace(c) || IsQuote(c) || IsOneOf(c, L"<>`"); }

void MaskWebhookAddresses(const std::wstring& text, Masked& masked) {
  for (const wchar_t* address : kWebhookAddresses) {
    const size_t length = std::wcslen(address);
    for (size_t at = text.find(address); at != npos; at = text.find(address, at + 1)) {
      // The host stands after "//", a word's start or, for a tenant's own host, its name.
      if (address[0] != L'.' && at > 0 && !IsWordBoundary(text[at - 1]) && text[at - 1] != L'/')
        continue;
      const size_t start = at + length;
      size_t end = start;
      while (end < text.size() && !EndsAddress(text[end])) ++end;
      if (end > start) masked.Mask(start, end);
      at = std::max(at, end == 0 ? 0 : end - 1);
    }
  }
}

// What a prompt for a password gives after it on its line: "Password for alice: ...",
// "[sudo] password for me: ...", "Password for 'https://me@git.example': ...". The prompt ends
// at the first ':' before a blank or the line's end; the one found serves every prompt before
// it on the line, and a prompt in an answer masked is masked with it, so that a line of many is
// looked through once.
void MaskPromptAnswers(const std::wstring& text, Masked& masked) {
  static const wchar_t kPrompt[] = L"password for ";
  size_t colonFrom = npos;
  size_t colon = 0;
  size_t answered = 0;  // where the last answer masked ends
  for (size_t at = 0; at + 13 <= text.size(); ++at) {
    if (at < answered || !MatchesAt(text, at, kPrompt) ||
        (at > 0 && IsWordCharacter(text[at - 1])))
      continue;
    const size_t from = at + 13;
    if (from < colonFrom || from > colon) {
      colonFrom = from;
      colon = from;
      while (colon < text.size() && !IsLineEnd(text[colon]) &&
             !(text[colon] == L':' && (colon + 1 >= text.size() || IsSpace(text[colon + 1]))))
        ++colon;
    }
    if (colon >= text.size() || text[colon] != L':') continue;
    size_t start = colon + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    const size_t end = LineEnd(text, start);
    if (end > start) masked.Mask(start, end);
    answered = end;
  }
}

// The end of a field of a password file's line from `at`: to its ':' (a '\' taking the
// character after it) or the line's end; npos when a blank stands in it first.
size_t FieldEnd(const std::wstring& text, size_t at) {
  for (; at < text.size() && text[at] != L':' && !IsLineEnd(text[at]); ++at) {
    if (IsBlank(text[at])) return npos;
    if (text[at] == L'\\' && at + 1 < text.size() && !IsLineEnd(text[at + 1])) ++at;
  }
  return std::min(at, text.size());
}

// Whether [start, end) is a number of one or two digits: an hour, a minute or a second.
bool IsTimePart(const std::wstring& text, size_t start, size_t end) {
  return end > start && end - start <= 2 && std::all_of(text.begin() + start, text.begin() + end, IsDigit);
}

// The password of every line of a PostgreSQL password file: "host:port:database:user:password",
// the port digits or "*", a field's own ':' written "\:". The password is the fifth field, to
// the line's end; a line of more fields (a user database's "name:*:-2:-2:...:/usr/bin/false")
// is none, nor one whose port is part of a time: a number of one or two digits joined by ':' to
// another ("job:10:22:14:done", "2026-12-16T10:22:ok:x:y"), as no server listens on such a port with a
// database so named.
void MaskPasswordFileLines(const std::wstring& text, Masked& masked) {
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    size_t at = line;
    size_t field = 0;
    size_t starts[4];
    size_t ends[4];
    for (; field < 4; ++field) {
      const size_t end = FieldEnd(text, at);
      if (end == npos || end == at || end >= text.size() || text[end] != L':') break;
      if (field == 1 && !WordIs(text, at, end, L"*") &&
          !std::all_of(text.begin() + at, text.begin() + end, IsDigit))
        break;
      starts[field] = at;
      ends[field] = end;
      at = end + 1;
    }
    if (field < 4) continue;
    size_t hostDigits = ends[0];
    while (hostDigits > starts[0] && IsDigit(text[hostDigits - 1])) --hostDigits;
    const bool hostTime = IsTimePart(text, hostDigits, ends[0]) &&
                          (hostDigits == starts[0] || text[hostDigits - 1] == L'T');
    if (IsTimePart(text, starts[1], ends[1]) && (IsTimePart(text, starts[2], ends[2]) || hostTime))
      continue;
    size_t end = at;
    while (end < text.size() && !IsLineEnd(text[end]) && text[end] != L':') {
      if (text[end] == L'\\' && end + 1 < text.size() && !IsLineEnd(text[end + 1])) ++end;
      ++end;
    }
    end = std::min(end, text.size());
    if (end > at && (end >= text.size() || text[end] != L':')) masked.Mask(at, end);
  }
}

// The fingerprint of a public key after its type ("ssh2: ED25519 SHA256:..."): a digest of what
// is public, kept however random it looks.
void KeepFingerprints(const std::wstring& text, Masked& masked) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (!IsOneOf(text[at], L"SsMm")) continue;
    const size_t end = PublicFingerprintEnd(text, at);
    masked.Keep(at, end);
    at = std::max(at, end);
  }
}

// The shapes a credential takes; each finds its ranges in the text as it stands.
void (*const kShapes[])(const std::wstring&, Masked&) = {
    MaskAddressPasswords, MaskBareAddressPasswords, MaskKeyedValues,      MaskElements,
    MaskAttributePairs,   MaskHeaders,              MaskSchemeTokens,     MaskPrivateKeys,
    MaskCommandPasswords, MaskPrefixedTokens,       MaskWebTokens,        MaskWebhookAddresses,
    MaskPromptAnswers,    MaskPasswordFileLines,    MaskSpacedKeys,       MaskCallArguments,
    MaskNamedValues,      MaskSecretBlocks,         MaskUserPasswordPairs,  KeepFingerprints,
};

}  // namespace

std::wstring MaskText(const std::wstring& given) {
  // The log leaves NUL characters out: masked with them, "pass\0word=..." would be no key and
  // its value would reach the log as "password=...".
  std::wstring text = given;
  text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
  // A byte that begins no UTF-8 character is read as the Latin-1 character it would be, so that
  // a key or a blank of that encoding ("contrase\xf1a=", "password\xa0=") reads as one, while
  // the text masked keeps the byte as it stands, to be written as a byte.
  std::wstring read;
  const auto stray = [](wchar_t c) { return c >= kStrayByteBase + 0x80 && c <= kStrayByteBase + 0xFF; };
  if (std::any_of(text.begin(), text.end(), stray)) {
    read = text;
    for (wchar_t& c : read) {
      if (stray(c)) c = static_cast<wchar_t>(c - kStrayByteBase);
    }
  }
  Masked masked(text);
  for (const auto shape : kShapes) shape(read.empty() ? text : read, masked);
  // What looks random is judged last, on what the shapes left: a token no key or form names,
  // while the "***" already written is no word to judge.
  std::vector<std::pair<size_t, size_t>> kept;
  std::wstring done = masked.Done(kept);
  return MaskRandomWords(done, kept);
}

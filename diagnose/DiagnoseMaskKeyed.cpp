// peluxdiagnose's mask: the values of secret keys: assignments, options, fields, JSON's and YAML's
// values however deep.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskBlocks.h"
#include "DiagnoseMaskTables.h"
#include "DiagnoseMaskRandom.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace masking {

namespace {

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

// Whether the names after the ':' at `colon` complete a method's selector: each a name glued to
// its ':', then the ']' that ends the message ("setCredential:type:reply:]",
// "askForPasswordSecondsWithConfiguration:]"). The look is bounded, as a selector is short.
bool ClosesSelector(const std::wstring& text, size_t colon) {
  const size_t limit = std::min(text.size(), colon + 256);
  size_t at = colon + 1;
  while (at < limit) {
    if (text[at] == L']') return true;
    const size_t name = at;
    while (at < limit && (IsAsciiAlphaNumeric(text[at]) || text[at] == L'_')) ++at;
    if (at == name || at >= limit || text[at] != L':') return false;
    ++at;
  }
  return false;
}

// Whether the `length` characters of `word` stand at `at` as written (std::wstring::compare's
// equality, compared in place).
bool WrittenAt(const std::wstring& text, size_t at, const wchar_t* word, size_t length) {
  if (at > text.size() || text.size() - at < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (text[at + i] != word[i]) return false;
  }
  return true;
}

template <size_t N>
bool WrittenAt(const std::wstring& text, size_t at, const wchar_t (&word)[N]) {
  return WrittenAt(text, at, word, N - 1);
}

// Whether the key [start, end), of three characters or more, ends in an identifier's word: "ID",
// "Id", or "id" after '_', '-' or '.'.
bool EndsInIdWord(const std::wstring& text, size_t start, size_t end) {
  if (end - start < 3) return false;
  const wchar_t i = text[end - 2];
  const wchar_t d = text[end - 1];
  return (i == L'I' && (d == L'D' || d == L'd')) || (i == L'i' && d == L'd' && IsOneOf(text[end - 3], L"_-."));
}

// Where the word that begins at `at` ends: at white space or `limit`.
size_t ValueWordEnd(const std::wstring& text, size_t at, size_t limit) {
  while (at < limit && at < text.size() && !IsSpace(text[at])) ++at;
  return at;
}

// Whether the key [start, end) stands where a session's identifier lets in: an address's query
// or a cookie's pairs ("?session_id=", "; sessionId="), or a header of its own ("X-Session-Id:").
bool GrantsAccessPlace(const std::wstring& text, size_t start) {
  return (start > 0 && IsOneOf(text[start - 1], L"?&;")) || MatchesAt(text, start, L"x-");
}

// The nearest place before another where `Stop` holds, within a bounded look back, for places
// asked mostly in their order: the look from one key covers the next key's but for what stands
// between them, and is not taken again.
template <typename Stop>
class StopsBefore {
 public:
  // The last place in [from, at) where `Stop` holds, or npos.
  size_t Nearest(const std::wstring& text, size_t from, size_t at) {
    const bool after = at_ != npos && at_ <= at && from_ <= from;
    const size_t lowest = after ? std::max(from, at_) : from;
    size_t found = npos;
    for (size_t back = at; back > lowest; --back) {
      if (Stop()(text, back - 1)) {
        found = back - 1;
        break;
      }
    }
    // Before `at_` the last look's answer stands.
    if (found == npos && after && lowest > from && nearest_ != npos && nearest_ >= from) found = nearest_;
    from_ = from;
    at_ = at;
    nearest_ = found;
    return found;
  }

 private:
  size_t from_ = 0;        // the last look's bound
  size_t at_ = npos;       // where it began
  size_t nearest_ = npos;  // what it found
};

// A single quote or a line end, where a certificate's name in a key's line would open.
struct QuoteOrLineEnd {
  bool operator()(const std::wstring& text, size_t at) const {
    return text[at] == L'\'' || IsLineEnd(text[at]);
  }
};

// Where a look back through an address's query stops: white space, a quote, or the parameter
// of a search's words ("?q=", "&q=").
struct QueryStop {
  bool operator()(const std::wstring& text, size_t at) const {
    const wchar_t c = text[at];
    return IsSpace(c) || IsQuote(c) || ((c == L'?' || c == L'&') && WrittenAt(text, at + 1, L"q="));
  }
};

// The looks back a pass over the text keeps between its keys.
struct LooksBack {
  StopsBefore<QuoteOrLineEnd> quotes;
  StopsBefore<QueryStop> queries;
  // Where the text first names a certificate the kernel loads ("X.509 cert '"), npos for
  // nowhere, once looked for.
  size_t certificate = npos;
  bool certificateSought = false;
};

// Whether the parameter at `start` stands in the query of a search's address: a "q=" among the
// parameters before it ("/url?sa=t&q=&...&sig2=..."). The look back is bounded (a referrer's
// tracking parameters follow its search's words within a few hundred characters) and stops at
// white space or a quote, and is taken only for a key of a signature's words; what it found is
// kept for the next key's (StopsBefore).
bool InSearchQuery(const std::wstring& text, size_t start, StopsBefore<QueryStop>& stops) {
  if (start == 0 || text[start - 1] != L'&') return false;
  const size_t stop = stops.Nearest(text, start > 512 ? start - 512 : 0, start - 1);
  return stop != npos && !IsSpace(text[stop]) && !IsQuote(text[stop]);
}

// Whether the key [start, end) names which secret it is about, not the secret: its last word is
// an identifier's ("credentialID", "keyId", "password_id"). A session's, a token's or a
// cookie's identifier lets in as they do ("sessionId", "TOKEN_ID").
bool NamesIdentifier(const std::wstring& text, size_t start, size_t end) {
  if (end - start < 4 || !EndsInIdWord(text, start, end)) return false;
  if (!IsLower(text[end - 3]) && !IsOneOf(text[end - 3], L"_-.")) return false;
  // Vault's "secret_id" and Consul's "SecretID" are the password half of a login: a secret's
  // own identifier lets in as a session's does.
  return !HoldsSecretWordOf(text, start, end, {L"session", L"token", L"cookie", L"secret"});
}

// Whether a host's name in small letters stands at `at`, ending where a word does: parts of
// letters, digits and '-' joined by '.', the last of two to six letters ("login.example.com").
bool IsDomainAt(const std::wstring& text, size_t at) {
  size_t end = at;
  size_t dots = 0;
  size_t lastPart = at;
  while (end < text.size() && end - at < 256 &&
         (IsLower(text[end]) || IsDigit(text[end]) || text[end] == L'-' || text[end] == L'.')) {
    if (text[end] == L'.') {
      ++dots;
      lastPart = end + 1;
    }
    ++end;
  }
  if (dots == 0 || end - lastPart < 2 || end - lastPart > 6 ||
      !std::all_of(text.begin() + lastPart, text.begin() + end, IsLower))
    return false;
  return end == text.size() || !(IsKeyCharacter(text[end]) || IsOneOf(text[end], L"@:/"));
}

// Whether [start, end) is a constant's name in capitals ("GROUP", "BLOCK_END") given a key
// [keyStart, keyEnd) whose words only end in a token's or a kind's word after words of their own
// ("groupBlockToken"): an enum's member, the kind of token a parser read, no secret. A key that
// is the secret word alone, or holds another, still takes a password of capitals.
bool ConstantUnderKindKey(const std::wstring& text, size_t keyStart, size_t keyEnd, size_t start,
                          size_t end) {
  if (end - start < 2 || end - start > 40 || !IsUpper(text[start]) || keyEnd <= keyStart) return false;
  // Each of its parts a word, none of them random capitals ("KRUGKIDROVUWGZAB").
  for (size_t part = start; part < end;) {
    size_t partEnd = part;
    while (partEnd < end && IsUpper(text[partEnd])) ++partEnd;
    if (partEnd == part || partEnd - part > 12 || (partEnd < end && text[partEnd] != L'_') ||
        LooksRandom(text.data() + part, partEnd - part))
      return false;
    part = partEnd + 1;
  }
  size_t last = keyEnd - 1;
  while (last > keyStart && IsWordCharacter(text[last - 1]) && !BeginsWord(text, last)) --last;
  // A word before it that makes the key a secret's ("ApiKey", "accessToken") takes a password
  // of capitals as any secret's key does.
  if (last == keyStart || !IsAsciiAlphaNumeric(text[last - 1]) ||
      SecretWordIn(text, keyStart, last) != npos || GluedBeforeKey(text, keyStart, last))
    return false;
  return (keyEnd - last == 5 && MatchesAt(text, last, L"token")) ||
         (IsKindWordAt(text, last) && SecretWordIn(text, last, keyEnd) == last);
}

// Whether the value [start, end) under the key [keyStart, keyEnd), when that ends in an
// identifier's word, is a record's number, not a secret: up to twenty digits ("sessionID" =
// 3043935473398, as ioreg gives a device's session; a session's or a token's identifier that
// lets in is random, not a count), or a log's session named in hexadecimal.
bool NumberUnderIdentifier(const std::wstring& text, size_t keyStart, size_t keyEnd, size_t start,
                           size_t end) {
  while (end > start && IsOneOf(text[end - 1], L",;")) --end;
  if (end == start || end - start > 40 || !EndsInIdWord(text, keyStart, keyEnd)) return false;
  if (end - start <= 20 && std::all_of(text.begin() + start, text.begin() + end, IsDigit)) return true;
  // A log's session is a record's name, numbers in hexadecimal joined by '.' or '-' (a server
  // process's "6383b33a.258", a UUID, the empty "00000000-0000-..."), where no web request
  // gives it (a query, a cookie, a header): no session that lets in is written so.
  if (GrantsAccessPlace(text, keyStart) || !HoldsSecretWordOf(text, keyStart, keyEnd, {L"session"}))
    return false;
  bool joined = false;
  for (size_t at = start; at < end; ++at) {
    const wchar_t c = text[at];
    if (IsOneOf(c, L".-") && at > start && at + 1 < end && !IsOneOf(text[at - 1], L".-")) {
      joined = true;
    } else if (!IsHexDigit(c)) {
      return false;
    }
  }
  return joined;
}

// Whether the unquoted value [start, end) names where a secret is kept in code, no secret: a
// member named for one before what ends a statement or an argument, or on an object code reads
// ("source.token,", "this.apiKey"), or a constant named for one so ("AUTH_TOKEN;"). A quoted
// text is a literal whatever it looks like, and so is a dotted word a configuration gives
// ("client_secret: acme.prod.secret"): a password of words a person chose.
bool NamesSecretInCode(const std::wstring& text, size_t start, size_t end) {
  const bool ended = (end > start && IsOneOf(text[end - 1], L",;")) ||
                     (end < text.size() && IsOneOf(text[end], L",;)"));
  while (end > start && IsOneOf(text[end - 1], L",;")) --end;
  if (!ended) {
    // (The names are in small letters, and their table lowers what Folded lowers.)
    static constexpr auto kObjects = WordsOf<true>(
        {L"this", L"self", L"config", L"cfg", L"conf", L"settings", L"process", L"env", L"os",
         L"params", L"options", L"opts", L"props", L"args", L"secrets", L"vars", L"ctx",
         L"context", L"app", L"request", L"req", L"source", L"credentials", L"creds", L"auth",
         L"session", L"window", L"user", L"account", L"data"});
    size_t root = start;
    while (root < end && IsAsciiAlphaNumeric(text[root])) ++root;
    if (root >= end || text[root] != L'.' || !kObjects.Holds(text, start, root)) return false;
  }
  if (end - start < 4 || !EndsInSecretWord(text, start, end)) return false;
  size_t parts = 1;
  bool constant = true;
  bool underscore = false;
  for (size_t at = start; at < end; ++at) {
    const wchar_t c = text[at];
    if (c == L'.') {
      if (at == start || at + 1 == end || text[at - 1] == L'.' || IsDigit(text[at + 1])) return false;
      ++parts;
      constant = false;
    } else if (!(IsAsciiAlphaNumeric(c) || c == L'_')) {
      return false;
    }
    constant = constant && !IsLower(c);
    underscore = underscore || c == L'_';
  }
  if (IsDigit(text[start])) return false;
  // A member's names hold no digit, as a password cut by dots would.
  if (parts >= 2) return std::none_of(text.begin() + start, text.begin() + end, IsDigit);
  return constant && underscore && end < text.size() && IsOneOf(text[end], L";,)");
}

// Whether the value [start, end) of the key whose secret word begins at `mark` is a public key's
// identifier as git and gpg give it: 8, 16 or 40 hexadecimal digits of one case after "signing
// key" ("signingkey = 3AA5C34371567BD2", "0x3AA5C34371567BD2!") or a key named GPG's or PGP's
// ("Release GPG key: F3EF5F62"), and 16 or 40 capitals and digits after gpg's key options
// ("gpg --recv-keys 5BE8A3F6...").
bool IsKeyId(const std::wstring& text, size_t mark, size_t start, size_t end) {
  // An option's secret word is marked at its "--".
  bool option = false;
  if (text[mark] == L'-') {
    static constexpr struct {
      const wchar_t* prefix;
      size_t length;
    } kGpgOptions[] = {{L"--recv-", 7}, {L"--default-", 10}, {L"--sign-", 7},
                       {L"--lsign-", 8}, {L"--edit-", 7},    {L"--trusted-", 10}};
    for (const auto& [prefix, length] : kGpgOptions)
      option = option || (WrittenAt(text, mark, prefix, length) && MatchesAt(text, mark + length, L"key"));
  }
  if (!option && !MatchesAt(text, mark, L"key")) return false;
  size_t before = mark;
  if (before > 0 && IsOneOf(text[before - 1], L"_-. ")) --before;
  const bool signing = before >= 7 && MatchesAt(text, before - 7, L"signing") &&
                       (before == 7 || !IsAsciiAlphaNumeric(text[before - 8]) ||
                        BeginsWord(text, before - 7));
  const bool pgp = before >= 3 && (MatchesAt(text, before - 3, L"gpg") || MatchesAt(text, before - 3, L"pgp")) &&
                   (before == 3 || !IsAsciiAlphaNumeric(text[before - 4]));
  if (!signing && !pgp && !option) return false;
  if (end > start && text[end - 1] == L'!') --end;
  if (end - start > 2 && text[start] == L'0' && (text[start + 1] == L'x' || text[start + 1] == L'X')) start += 2;
  const size_t digits = end - start;
  if (digits != 8 && digits != 16 && digits != 40) return false;
  bool upper = false;
  bool lower = false;
  for (size_t at = start; at < end; ++at) {
    const wchar_t c = text[at];
    if (!IsHexDigit(c)) return false;
    upper = upper || IsUpper(c);
    lower = lower || IsLower(c);
  }
  return !(upper && lower) && (!option || (upper && digits != 8));
}

// Whether the name [start, end) is a reversed domain: a top-level domain, then two parts at
// least ("com.apple.Passwords", "org.mozilla.firefox").
bool IsReversedDomain(const std::wstring& text, size_t start, size_t end) {
  // An iCloud container's or an app group's name before it ("iCloud.com.1password.1password").
  static constexpr struct {
    const wchar_t* prefix;
    size_t length;
  } kContainers[] = {{L"iCloud.", 7}, {L"group.", 6}};
  for (const auto& [prefix, length] : kContainers) {
    if (end - start > length && WrittenAt(text, start, prefix, length)) start += length;
  }
  size_t first = start;
  while (first < end && IsLower(text[first])) ++first;
  // (The domain's letters are small: the table's lowering changes none.)
  static constexpr auto kDomains =
      WordsOf<false>({L"com", L"org", L"net", L"io", L"edu", L"gov", L"us", L"de", L"fr", L"uk",
                      L"jp", L"ch", L"nl", L"se", L"ru", L"cn", L"au", L"ca"});
  return first < end && text[first] == L'.' && kDomains.Holds(text, start, first) &&
         std::count(text.begin() + first, text.begin() + end, L'.') >= 2;
}

// Whether the dotted name [start, end) names a file or a bundle, no secret: its secret word is
// not its last part ("KeePassXC.app: accepted", "password.txt:"), or it is a reversed domain
// ("com.apple.Passwords:", "com.apple.private.alloy.phone.auth", ...).
bool DottedNameOnly(const std::wstring& text, size_t start, size_t end) {
  const auto dot = std::find(std::make_reverse_iterator(text.begin() + end),
                             std::make_reverse_iterator(text.begin() + start), L'.');
  if (dot == std::make_reverse_iterator(text.begin() + start)) return false;
  const size_t last = static_cast<size_t>(dot.base() - text.begin());
  return SecretWordIn(text, last, end) == npos || IsReversedDomain(text, start, end);
}

// Whether the unquoted name [start, colon) before a ':' names no value: a part of a method's
// selector (ClosesSelector), an object's description ("<CKServerChangeToken: 0x6000...>",
// "<AuthorizationRef: 0x...>"), or, glued to what follows, a PAM service and its part
// ("pam_unix(gdm-password:session)", "(auth:SIMPLE)").
bool NamesNoValue(const std::wstring& text, size_t start, size_t end, size_t colon) {
  if (start > 0 && text[start - 1] == L'<') return true;
  // A heading after a marker of three marks ("==> pass: stable 1.7.4", "--- PASS: TestToken"):
  // one mark thrice, or an arrow; marks of an assignment ("--= password: ...") make none.
  if (start > 3 && IsBlank(text[start - 1]) && IsOneOf(text[start - 2], L">-=*#") &&
      ((text[start - 2] == text[start - 3] && text[start - 3] == text[start - 4]) ||
       WrittenAt(text, start - 4, L"==>") || WrittenAt(text, start - 4, L"-->")))
    return true;
  const bool glued = colon + 1 < text.size() && !IsSpace(text[colon + 1]);
  if (glued && start > 0 && text[start - 1] == L'(') return true;
  // The name of an attribute qualified by its kind ("dsAttrTypeNative:_writers_passwd: ann").
  if (start > 1 && text[start - 1] == L':' && IsKeyCharacter(text[start - 2])) return true;
  return DottedNameOnly(text, start, end) || ClosesSelector(text, colon);
}

// Whether the key at `start` ends a phrase: a word of small letters stands before it, after a
// blank, on its line ("refresh token", "activity token").
bool EndsPhrase(const std::wstring& text, size_t start) {
  if (start < 2 || !IsBlank(text[start - 1])) return false;
  size_t word = start - 1;
  while (word > 0 && IsBlank(text[word - 1])) --word;
  const size_t wordEnd = word;
  while (word > 0 && IsLower(text[word - 1])) --word;
  return wordEnd - word >= 2 && (word == 0 || IsSpace(text[word - 1]));
}

// The secret key given by the '=', ':' or ',' at `at`, if any: "key=value", "key = value",
// "key := value", "key => value", "key: value", JSON's "key": value and, escaped inside a string,
// \"key\": value. A ':' takes a blank after it, a quoted key or a key standing at a word's start:
// "PATH=/srv/secret:/bin" keeps its next folder. A string naming a secret is a key wherever it
// stands: before ',' as a function's argument (define('DB_PASSWORD', '...'),
// config.set("password", "...")) and as a subscript before '=' (ENV['TOKEN'] = '...',
// os.environ["PASSWORD"] = "..."). False when no secret key stands there.
// Whether [start, end) is a dotted property's name in small letters, digits, '_' and '-', first
// on its line after blanks, whose last word is a secret word ("spring.datasource.password").
// A log may quote such a property mid-line ("config db.password:value loaded"): after a blank,
// unless it is a reversed domain's name.
bool PropertyKeyFirstOnLine(const std::wstring& text, size_t start, size_t end) {
  size_t before = start;
  while (before > 0 && IsBlank(text[before - 1])) --before;
  if (before > 0 && !IsLineEnd(text[before - 1]) && (before == start || IsReversedDomain(text, start, end)))
    return false;
  return std::all_of(text.begin() + start, text.begin() + end,
                     [](wchar_t c) { return IsLower(c) || IsDigit(c) || IsOneOf(c, L"._-"); }) &&
         EndsInSecretWord(text, start, end);
}

// Whether the '=' at `at` begins a value that itself begins with '=' ("DB_PASSWORD==85T...",
// "export PASSWORD==..."): glued to a key on one side and to the value on the other, the key
// first on its line or after "export". Code compares with blanks or inside brackets.
bool AssignsValueOfEquals(const std::wstring& text, size_t at) {
  if (at == 0 || at + 2 >= text.size() || text[at + 1] != L'=' || !IsKeyCharacter(text[at - 1]) ||
      IsSpace(text[at + 2]) || IsOneOf(text[at + 2], L"=\"'"))
    return false;
  size_t start = at;
  while (start > 0 && IsKeyCharacter(text[start - 1])) --start;
  size_t before = start;
  while (before > 0 && IsBlank(text[before - 1])) --before;
  if (before >= 6 && before < start && MatchesAt(text, before - 6, L"export")) before -= 6;
  while (before > 0 && IsBlank(text[before - 1])) --before;
  return before == 0 || IsLineEnd(text[before - 1]);
}

// Whether the letters of a word a key is secret by stand in [start, end), in any case: a secret
// word (kSecretWords), OAuth's "code" or a tool's token property (kTokenProperties). Most keys
// hold none, and are passed by this look before the costlier ones that judge their words. A word
// that holds another stands for it ("password" for "pass"), and a place whose first three
// characters, as written, begin none of the words is passed at one look.
bool HoldsSecretLetters(const std::wstring& text, size_t start, size_t end) {
  struct Word {
    const wchar_t* letters;
    size_t length;
  };
  // The words' first two letters in ASCII, each pair numbered from 1, with the third letters
  // that follow it in ASCII and whether a word ends or goes on beyond ASCII after it.
  struct Pair {
    unsigned long long thirds[2] = {};  // bit c of thirds[c / 64], in either case
    bool open = false;
  };
  struct Words {
    std::vector<Word> ascii[0x80];  // by their first letter
    std::vector<Word> wide;         // those that begin beyond ASCII
    unsigned char pairs[0x80][0x80] = {};  // the number of the pair, in either case, or 0
    std::vector<Pair> numbered{Pair{}};
  };
  static const Words words = [] {
    std::vector<std::wstring> all(kSecretWords.begin(), kSecretWords.end());
    all.emplace_back(L"code");
    all.insert(all.end(), kTokenProperties.begin(), kTokenProperties.end());
    Words taken;
    for (size_t i = 0; i < all.size(); ++i) {
      bool holdsAnother = false;
      for (size_t j = 0; j < all.size(); ++j)
        holdsAnother = holdsAnother || (j != i && all[j].size() < all[i].size() &&
                                        all[i].find(all[j]) != std::wstring::npos);
      if (holdsAnother) continue;
      const Word word{i < kSecretWords.size()      ? kSecretWords[i]
                      : i == kSecretWords.size() ? L"code"
                                                 : kTokenProperties[i - kSecretWords.size() - 1],
                      all[i].size()};
      const auto first = static_cast<size_t>(all[i][0]);
      (first < 0x80 ? taken.ascii[first] : taken.wide).push_back(word);
    }
    for (size_t first = 0; first < 0x80; ++first) {
      for (size_t second = 0; second < 0x80; ++second) {
        const wchar_t folded[] = {Folded(static_cast<wchar_t>(first)), Folded(static_cast<wchar_t>(second))};
        for (const Word& word : taken.ascii[static_cast<size_t>(folded[0])]) {
          if (word.letters[1] != folded[1]) continue;
          // The same letters in another case have their number already.
          unsigned char& number = taken.pairs[static_cast<size_t>(folded[0])][static_cast<size_t>(folded[1])];
          if (number == 0) {
            number = static_cast<unsigned char>(taken.numbered.size());
            taken.numbered.emplace_back();
          }
          taken.pairs[first][second] = number;
          Pair& pair = taken.numbered[number];
          const auto third = static_cast<size_t>(word.length > 2 ? word.letters[2] : 0x80);
          if (third >= 0x80) {
            pair.open = true;
            continue;
          }
          // The letter as written in either case.
          const size_t capital = IsLower(word.letters[2]) ? third - L'a' + L'A' : third;
          for (const size_t c : {third, capital}) pair.thirds[c / 64] |= 1ull << (c % 64);
        }
      }
    }
    return taken;
  }();
  CountWork(end - start);
  // Every word has two letters at least.
  for (size_t at = start; at + 1 < end; ++at) {
    const auto first = static_cast<unsigned long>(text[at]);
    const auto second = static_cast<unsigned long>(text[at + 1]);
    if ((first | second) < 0x80) {
      const unsigned char number = words.pairs[first][second];
      if (number == 0) continue;
      const Pair& pair = words.numbered[number];
      const auto third = at + 2 < end ? static_cast<unsigned long>(text[at + 2]) : 0x80ul;
      if (!pair.open && (third >= 0x80 || (pair.thirds[third / 64] >> (third % 64) & 1) == 0))
        continue;
    }
    const auto folded = static_cast<size_t>(Folded(text[at]));
    // Every word has a second letter: one that differs passes the word at one look.
    const wchar_t foldedSecond = Folded(text[at + 1]);
    for (const Word& word : folded < 0x80 ? words.ascii[folded] : words.wide) {
      if (end - at >= word.length && word.letters[1] == foldedSecond && MatchesAt(text, at, word.letters))
        return true;
    }
  }
  return false;
}

bool KeyBefore(const std::wstring& text, size_t at, SecretKey& key, LooksBack& looks) {
  const wchar_t c = text[at];
  const wchar_t next = at + 1 < text.size() ? text[at + 1] : L'\0';
  size_t end = at;
  bool subscript = false;  // the key is a quoted subscript: what stands before is no key
  if (c == L',') {
    key.giving = Giving::Comma;
    key.value = at + 1;
  } else if (c == L'=') {
    // A comparison, unless the value itself begins with '=' (it is read from the second one).
    if ((next == L'=' || (at > 0 && IsOneOf(text[at - 1], L"!<>="))) &&
        !AssignsValueOfEquals(text, at))
      return false;
    key.giving = next == L'>' ? Giving::Arrow : Giving::Equals;
    key.value = at + (next == L'>' ? 2 : 1);
    if (at > 0 && IsOneOf(text[at - 1], L":?+")) --end;
  } else {
    if (next == L'=' || next == L':' || (at > 0 && text[at - 1] == L':') ||
        (next == L'/' && at + 2 < text.size() && text[at + 2] == L'/'))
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
  // A configuration's path in a subscript parts its sections by ':' ("Configuration["Jwt:Key"]").
  // (A small letter, most of a key's, is told first.)
  while (start > 0 && (IsLower(text[start - 1]) || IsKeyCharacter(text[start - 1]) ||
                       (subscript && text[start - 1] == L':')))
    --start;
  if (start == end) return false;
  // Every secret key holds a secret word's letters, the word before it of a field of two words
  // among them.
  size_t words = start;
  if (start >= 2 && text[start - 1] == L' ' && IsWordCharacter(text[start - 2])) {
    words = start - 1;
    while (words > 0 && IsWordCharacter(text[words - 1])) --words;
  }
  if (!HoldsSecretLetters(text, words, end)) return false;
  // A package's name before its architecture ("xauth:amd64").
  // (Each architecture's name begins with a small letter.)
  if (key.giving == Giving::Colon && IsLower(next) && IsArchitectureAt(text, at + 1)) return false;
  // A variable's name inside its reference ("${DB_PASSWORD:?set the password}") is no key.
  if (start >= 2 && text[start - 1] == L'{' && text[start - 2] == L'$') return false;
  // A string before ',' or as a subscript is a key only when it is a whole string: in
  // "said 'no', passwords" no key stands before the ','.
  if ((key.giving == Giving::Comma || subscript) && (start == 0 || text[start - 1] != keyQuote))
    return false;
  // A field of two words parted by one blank, first on its line and aligned by blanks before its
  // sign, as a tool's table of fields prints it ("Secret ID    = ...", beside "Accessor ID  =
  // ..."): its first word names it too.
  // The key's first secret word, once looked for (SecretWordIn), for as long as the key begins
  // at `start`.
  size_t mark = npos;
  bool marked = false;
  if ((key.giving == Giving::Equals || key.giving == Giving::Colon) && !key.quotedKey &&
      end < at && start >= 2 && text[start - 1] == L' ' && IsWordCharacter(text[start - 2])) {
    mark = SecretWordIn(text, start, end);
    marked = true;
  }
  if (marked && mark == npos) {
    size_t first = start - 1;
    while (first > 0 && IsWordCharacter(text[first - 1])) --first;
    size_t line = first;
    while (line > 0 && IsBlank(text[line - 1])) --line;
    if ((line == 0 || IsLineEnd(text[line - 1])) && SecretWordIn(text, first, start - 1) != npos) {
      start = first;
      marked = false;
    }
  }
  key.start = start;
  // A service's name glued to a domain ("webcredentials:example.com" of an app's associated
  // domains) names where the service is, no value.
  if (key.giving == Giving::Colon && !key.quotedKey && !IsBlank(next) && IsDomainAt(text, at + 1))
    return false;
  // A shell's alias names a command ("alias token='cat ~/.config/token'"): the command's own
  // words are read as any others.
  if (key.giving == Giving::Equals && !key.quotedKey && start >= 6 && IsBlank(text[start - 1]) &&
      MatchesAt(text, start - 6, L"alias") && (start == 6 || !IsKeyCharacter(text[start - 7])))
    return false;
  if (key.giving == Giving::Colon && !key.quotedKey && !IsBlank(next) && start > 0 &&
      IsOneOf(text[start - 1], L"/\\:@"))
    return false;
  // A dotted or bracketed name before a ':' with no blank after it names a subsystem and its
  // category ("[com.apple.Authorization:authd]"), no key; but a property's name in small
  // letters first on its line that ends in a secret word is a key of a properties file, which
  // parts a key from its value by ':' as by '=' ("spring.datasource.password:value").
  if (key.giving == Giving::Colon && !key.quotedKey && !IsBlank(next) &&
      ((start > 0 && text[start - 1] == L'[') ||
       std::find(text.begin() + start, text.begin() + end, L'.') != text.begin() + end) &&
      !PropertyKeyFirstOnLine(text, start, end))
    return false;
  if (key.giving == Giving::Colon && !key.quotedKey && NamesNoValue(text, start, end, at))
    return false;
  // A function's parameter before its body ("forEach(key => {" ending its line) names no value.
  if (key.giving == Giving::Arrow && !key.quotedKey) {
    size_t body = key.value;
    while (body < text.size() && IsBlank(text[body])) ++body;
    if (body < text.size() && text[body] == L'{') {
      ++body;
      while (body < text.size() && IsBlank(text[body])) ++body;
      if (body >= text.size() || IsLineEnd(text[body])) return false;
    }
  }
  // A string before ',' after a ':' is a JSON value, the next key's name after it
  // ("category":"auth","traceID":...).
  if (key.giving == Giving::Comma) {
    size_t before = start - 1;
    while (before > 0 && IsBlank(text[before - 1])) --before;
    if ((before > 0 && text[before - 1] == L':') || DottedNameOnly(text, start, end)) return false;
  }
  key.mark = marked ? mark : SecretWordIn(text, start, end);
  // The key's first secret word, when it has one: a key whose words are all of one kind
  // (SignatureWordsOnly, KindWordsOnly) has its first of that kind, and one whose first is of
  // another is passed without walking its words again.
  const size_t firstWord = key.mark;
  // An address's query gives OAuth's authorization code as "code", which lets in as a token
  // does ("/callback?code=...&state=...").
  if (key.mark == npos && key.giving == Giving::Equals && start > 0 &&
      IsOneOf(text[start - 1], L"?&") && end - start == 4 && MatchesAt(text, start, L"code"))
    key.mark = start;
  // A tool's property that holds a token under a name of no secret word ("-Dsonar.login=...").
  if (key.mark == npos && key.giving == Giving::Equals) {
    const size_t name = MatchesAt(text, start, L"-d") ? start + 2 : start;
    if (std::any_of(kTokenProperties.begin(), kTokenProperties.end(), [&](const wchar_t* property) {
          return end - name == std::wcslen(property) && MatchesAt(text, name, property);
        }))
      key.mark = name;
  }
  key.publicKey = key.mark == npos && key.giving != Giving::Comma && NamesPublicKey(text, start, end);
  if (key.publicKey) key.mark = start;
  // A "pwd:" in small letters before a string, bare or quoted, is a script's object's password
  // ({user: "app", pwd: "..."}, {"user": "app", "pwd": "..."}); a folder given so is a path.
  size_t valueAt = key.value;
  while (valueAt < text.size() && IsBlank(text[valueAt])) ++valueAt;
  const bool passwordPwd = IsLower(text[start]) && valueAt < text.size() && IsQuote(text[valueAt]);
  if (key.mark == npos ||
      (key.giving == Giving::Colon && (end - start == 3 || end - start == 6) && IsFolderKey(text, start, end) &&
       !passwordPwd))
    return false;
  if (NamesIdentifier(text, start, end)) return false;
  // A key inside the name of a certificate the kernel loads ("Loaded X.509 cert 'Build time
  // autogenerated kernel key: 4a1b...'") is the certificate's, public. The look back is bounded,
  // and taken only for a key of a secret's word, after the first such name the text holds.
  if (!looks.certificateSought) {
    looks.certificate = text.find(L"X.509 cert '");
    looks.certificateSought = true;
  }
  if (looks.certificate < start) {
    const size_t stop = looks.quotes.Nearest(text, start > 256 ? start - 256 : 0, start);
    if (stop != npos && text[stop] == L'\'' && stop + 1 >= 12 &&
        WrittenAt(text, stop + 1 - 12, L"X.509 cert '"))
      return false;
  }
  // A signature lets in only as an address's parameter or its header gives it ("&sig=",
  // "X-Amz-Signature="); elsewhere it is what was signed with, made to be read
  // ("logWritingSignature": "...", "Package signature: Developer ID ...").
  // A key of small letters alone, digits before them aside, is one word of letters, whose one
  // secret word is its first: no secret word holds a digit.
  size_t letters = start;
  while (letters < end && IsDigit(text[letters])) ++letters;
  const bool oneWord =
      std::all_of(text.begin() + letters, text.begin() + end, [](wchar_t c) { return IsLower(c); });
  const auto signatureOnly = [&] {
    return firstWord == npos ? SignatureWordsOnly(text, start, end)
                             : MatchesAt(text, firstWord, L"sig") && (oneWord || SignatureWordsOnly(text, start, end));
  };
  if (key.giving != Giving::Equals && !key.publicKey && !MatchesAt(text, start, L"x-") &&
      signatureOnly())
    return false;
  // A search's address keeps its signature: a referrer's "sig2=" tracks a search, it lets no
  // one in. A key of any other secret word is judged as anywhere.
  if (key.giving == Giving::Equals && start > 0 && text[start - 1] == L'&' &&
      signatureOnly() && InSearchQuery(text, start, looks.queries))
    return false;
  // A namespace's attribute signs a document's part ("sparkle:edSignature="..."" of an update's
  // feed): made to be checked by anyone, kept however random it looks.
  if (key.giving == Giving::Equals && start > 1 && text[start - 1] == L':' &&
      IsKeyCharacter(text[start - 2]) && signatureOnly())
    key.publicKey = true;
  const bool kindWords = firstWord == npos ? KindWordsOnly(text, start, end)
                                           : IsKindWordAt(text, firstWord) && (oneWord || KindWordsOnly(text, start, end));
  // A key that ends a phrase of a sentence ("Failed to refresh token: ...", "Bad activity token:
  // ...") names what the sentence is about: its value is judged as a kind's is.
  key.kindOnly = kindWords ||
                 (key.giving == Giving::Colon && !key.quotedKey && EndsPhrase(text, start));
  key.enclosing = !key.quotedKey && start > 0 && IsQuote(text[start - 1]) ? text[start - 1] : 0;
  return true;
}

// The option of one or two dashes at `at` named as a secret key and given its value after a
// blank ("--password value", "--api-key value", the key and jar tools' "-storepass value",
// "-keypass value"; "--password=value" is a key before '='), if any.
bool OptionAt(const std::wstring& text, size_t at, SecretKey& key) {
  if (at > 0 && !IsWordBoundary(text[at - 1])) return false;
  const bool single = !WrittenAt(text, at, L"--");
  const size_t name = at + (single ? 1 : 2);
  if (name >= text.size() || !IsWordCharacter(text[name])) return false;
  size_t end = name;
  while (end < text.size() && IsKeyCharacter(text[end])) ++end;
  if (end >= text.size() || !IsBlank(text[end]) || !HoldsSecretLetters(text, name, end) ||
      SecretWordIn(text, name, end) == npos)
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
  if (!HoldsSecretLetters(text, start, end)) return false;
  const size_t mark = SecretWordIn(text, start, end);
  if (mark == npos) return false;
  // A tool's message that names a secret and says what became of it ("secret \"db-creds\"
  // created", kubectl's): the quoted word is the secret's name.
  const size_t close = IsQuote(text[at]) ? ClosingQuote(text, at + 1, text[at]) : npos;
  if (close < text.size() && text[close] == text[at]) {
    size_t word = close + 1;
    while (word < text.size() && IsBlank(text[word])) ++word;
    size_t wordEnd = word;
    while (wordEnd < text.size() && IsLower(text[wordEnd])) ++wordEnd;
    if (wordEnd > word && (wordEnd == text.size() || IsSpace(text[wordEnd])) && IsStatusWord(text, word, wordEnd))
      return false;
  }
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
void MaskArray(const std::wstring& text, size_t open, size_t limit, Masked& masked, ValueLooks& looks) {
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
      if (!CannotBeSecret(text, start, end, false, false, &looks)) masked.Mask(start, end);
      at = end + (end < limit && !IsLineEnd(text[end]) ? (escaped ? 2 : 1) : 0);
      continue;
    }
    size_t end = at;
    while (end < limit && !IsSpace(text[end]) && !IsOneOf(text[end], L",[]{}") &&
           !(tuple && text[end] == L')'))
      ++end;
    if (!CannotBeSecret(text, at, end, false, false, &looks)) masked.Mask(at, end);
    at = end;
  }
}

// Whether an object's description begins at the '<' at `at`: a name of letters and digits, then
// ':' or a blank and an address ("<CWNetwork: 0x6000...>", "<Session 0x7f10>").
bool DescribesObject(const std::wstring& text, size_t at) {
  size_t name = at + 1;
  while (name < text.size() && (IsAsciiAlphaNumeric(text[name]) || text[name] == L'_')) ++name;
  if (name == at + 1 || name >= text.size()) return false;
  if (text[name] == L':') ++name;
  while (name < text.size() && IsBlank(text[name])) ++name;
  return WrittenAt(text, name, L"0x");
}

// Whether the name [start, end) is made of words: each a capital or none before two small
// letters or more, or capitals alone, five at most ("xmlSecDSigCtxCreate", "RSA_new",
// "png_set_interlace_handling"); a random string's case changes every letter or two.
bool ReadsAsWords(const std::wstring& text, size_t start, size_t end) {
  for (size_t at = start; at < end;) {
    if (text[at] == L'_' || text[at] == L'.' || text[at] == L'$') {
      ++at;
      continue;
    }
    size_t capitals = at;
    while (capitals < end && IsUpper(text[capitals])) ++capitals;
    size_t smalls = capitals;
    while (smalls < end && IsLower(text[smalls])) ++smalls;
    if (smalls == at) return false;  // neither: a digit or a mark
    if (smalls == capitals ? capitals - at > 5 : smalls - capitals < 2) return false;
    at = smalls;
  }
  return true;
}

// Whether code that reads a value stands at `at`: a keyword that begins an expression ("try",
// "await", "new"), a member called or subscripted ("store.readToken(", "Object.keys(",
// "os.environ[", "ENV.fetch("), a function called, or the environment's member
// ("process.env.API_TOKEN"). The look stops at the name's end.
bool ReadsValue(const std::wstring& text, size_t at, size_t limit) {
  size_t end = at;
  while (end < limit && (IsAsciiAlphaNumeric(text[end]) || IsOneOf(text[end], L"_.$"))) ++end;
  if (end == at || IsDigit(text[at])) return false;
  for (const wchar_t* keyword : {L"try", L"await", L"new"}) {
    if (WordIs(text, at, end, keyword) && end < limit && IsBlank(text[end])) return true;
  }
  if (WrittenAt(text, at, L"process.env.")) return true;
  // A call or subscript of a member: names of letters joined by dots, each begun by a letter.
  if (end >= limit || !IsOneOf(text[end], L"([") || text[end - 1] == L'.') return false;
  bool dotted = false;
  bool codeName = false;  // a name as code writes one: with a '_' or words run together
  bool digits = false;
  size_t smalls = 0;      // the longest run of small letters: a word of three at least
  for (size_t part = at, run = 0; part < end; ++part) {
    codeName = codeName || text[part] == L'_' ||
               (part > at && IsLower(text[part - 1]) && IsUpper(text[part]));
    digits = digits || IsDigit(text[part]);
    run = IsLower(text[part]) ? run + 1 : 0;
    smalls = std::max(smalls, run);
    if (text[part] != L'.') continue;
    if (part == at || text[part - 1] == L'.' || IsDigit(text[part + 1])) return false;
    dotted = true;
  }
  // A function's call: its name of words written as code's, or its argument a string or a
  // variable ("xmlSecKeyReadBinaryFile(id, f)", "RSA_new()", "require('express-session')",
  // "length($k)"); a password's letters mix digits in or change case without words.
  const bool called = text[end] == L'(' && end + 1 < limit && !digits && smalls >= 3 &&
                      ReadsAsWords(text, at, end) &&
                      (codeName || IsQuote(text[end + 1]) || text[end + 1] == L'$');
  return (dotted || called) && !IsDigit(text[at]);
}

// Whether the key at `start` is a PowerShell variable ("$pw").
bool NamesVariableOfPowerShell(const std::wstring& text, size_t start) {
  return text[start] == L'$' || (start > 0 && text[start - 1] == L'$');
}

// Whether a PowerShell command's name stands at `at`: one of its verbs and a noun, a capital and
// letters, joined by '-' ("ConvertTo-SecureString", "New-Object", "Get-Credential"), then a
// blank, a bracket or the value's end. A password of two words so joined has no verb of these.
bool NamesCommandOfPowerShell(const std::wstring& text, size_t at, size_t limit) {
  size_t verb = at;
  while (verb < limit && (IsUpper(text[verb]) || IsLower(text[verb]))) ++verb;
  if (verb >= limit || text[verb] != L'-') return false;
  const wchar_t* const verbs[] = {L"get", L"set", L"new", L"read", L"convertto", L"convertfrom",
                                  L"import", L"export", L"invoke", L"start", L"add", L"remove",
                                  L"select", L"join", L"test", L"find", L"resolve", L"format",
                                  L"protect", L"unprotect", L"out"};
  if (std::none_of(std::begin(verbs), std::end(verbs),
                   [&](const wchar_t* word) {
                     return verb - at == std::wcslen(word) && MatchesAt(text, at, word);
                   }))
    return false;
  size_t end = at;
  size_t parts = 0;
  for (;; ++end) {
    const size_t part = end;
    if (end >= limit || !IsUpper(text[end])) return false;
    ++end;
    while (end < limit && IsAsciiAlphaNumeric(text[end]) && !IsDigit(text[end])) ++end;
    if (end - part < 2) return false;
    ++parts;
    if (end >= limit || text[end] != L'-') break;
  }
  return parts == 2 && (end >= limit || IsSpace(text[end]) || IsOneOf(text[end], L"(;"));
}

// Whether a type of a typed language's parameter or field stands at `at`, before what ends it.
bool NamesType(const std::wstring& text, size_t at, size_t limit) {
  size_t end = at;
  while (end < limit && IsLower(text[end])) ++end;
  if (end < limit && !IsSpace(text[end]) && !IsOneOf(text[end], L"]),;=?|")) return false;
  // (The letters are small: the table's folding changes none.)
  static constexpr auto kTypes =
      WordsOf<false>({L"string", L"number", L"boolean", L"bigint", L"unknown", L"any", L"object",
                      L"never", L"void", L"str", L"int", L"bool", L"bytes"});
  return kTypes.Holds(text, at, end);
}

// Whether the words of a sentence follow the value that ends at `end`: two words of small
// letters ("Session: 30546173_42617 initialized by client ...", "passwd: password updated
// successfully"). What a kind names (a session, a key) or a plain word is then a sentence's
// subject, no secret given.
bool SentenceFollows(const std::wstring& text, size_t end) {
  size_t at = end;
  for (int words = 0; words < 2; ++words) {
    if (at >= text.size() || !IsBlank(text[at])) return false;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t word = at;
    while (at < text.size() && IsLower(text[at])) ++at;
    if (at - word < 2) return false;
  }
  return at >= text.size() || IsSpace(text[at]) || IsOneOf(text[at], L".,;:");
}

// Whether the ';' or '&' at `at` ends a bare value: before white space, the text's end or
// another key given its value ("Pwd=x;Server=db", "?token=x&page=2"). One inside a value stays
// in it ("p4ss&w0rd"). The key looked at runs to the next ';' or '&' at most, so that each
// character is looked at about twice.
bool EndsValueAt(const std::wstring& text, size_t at, size_t limit) {
  if (text[at] != L';' && text[at] != L'&') return false;
  size_t key = at + 1;
  if (key >= limit || IsSpace(text[key]) || IsQuote(text[key])) return true;
  // A connection string's keys may hold blanks ("User Id=", "Initial Catalog="), after words of
  // letters alone: a password's piece with digits before a blank is none ("p4ss;W0rd7 key=").
  bool letters = true;  // the key's word so far holds letters alone
  while (key < text.size() &&
         (IsKeyCharacter(text[key]) || text[key] == L'[' || text[key] == L']' ||
          (text[key] == L' ' && letters && key + 1 < text.size() &&
           IsKeyCharacter(text[key + 1]) && key > at + 1 && text[key - 1] != L' '))) {
    letters = text[key] == L' ' || (letters && (IsLower(text[key]) || IsUpper(text[key])));
    ++key;
  }
  return key > at + 1 && key < text.size() && text[key] == L'=';
}

// Whether the key at `start` stands first on its line, after blanks and the words that declare
// a name ("const", "let", "val", "pub", "static", "readonly" and their kind).
bool DeclaredFirstOnLine(const std::wstring& text, size_t start) {
  static const wchar_t* const kDeclaring[] = {L"const", L"let", L"var", L"val", L"mut", L"pub",
                                             L"static", L"private", L"public", L"protected",
                                             L"readonly", L"final"};
  size_t at = start;
  while (at > 0 && !IsLineEnd(text[at - 1])) {
    if (IsBlank(text[at - 1])) {
      --at;
      continue;
    }
    size_t word = at;
    while (word > 0 && IsLower(text[word - 1])) --word;
    if (word == at || (word > 0 && !IsSpace(text[word - 1]))) return false;
    bool declaring = false;
    for (const wchar_t* name : kDeclaring) declaring = declaring || WordIs(text, word, at, name);
    if (!declaring) return false;
    at = word;
  }
  return true;
}

// The literal a secret's key takes when what it reads from holds none, after the reference that
// begins at `at` ("process.env.API_KEY ?? "...";", "ENV['TOKEN'] || '...'",
// "os.environ.get('KEY') or '...'"): a password written into the code. The reference runs to a
// blank, its strings' blanks aside; the look is bounded, so that a line of many such keys costs
// each a few words.
void MaskDefaultLiteral(const std::wstring& text, size_t at, size_t limit, Masked& masked,
                        ValueLooks& looks) {
  size_t end = at;
  while (end < std::min({limit, text.size(), at + 256}) && !IsLineEnd(text[end])) ++end;
  size_t p = at;
  while (p < end && !IsBlank(text[p])) {
    if (IsQuote(text[p])) {
      const wchar_t quote = text[p];
      ++p;
      while (p < end && text[p] != quote) ++p;
    }
    if (p < end) ++p;
  }
  while (p < end && IsBlank(text[p])) ++p;
  size_t after = 0;
  if (WrittenAt(text, p, L"??") || WrittenAt(text, p, L"||")) after = p + 2;
  else if (WrittenAt(text, p, L"or ")) after = p + 3;
  if (after == 0 || after >= end) return;
  while (after < end && IsBlank(text[after])) ++after;
  if (after >= end || !IsQuote(text[after])) return;
  const size_t close = ClosingQuote(text, after + 1, text[after], end);
  if (close > after + 1 && !CannotBeSecret(text, after + 1, close, false, false, &looks))
    masked.Mask(after + 1, close);
}

// The literal a shell's variable takes when it is unset or empty, in a reference at `at`
// ("${ADMIN_PW:-'...'}", "${TOKEN:=...}", "${PW-...}"): a password written into the script.
// "${VAR:?message}" gives an error's words, and "${VAR:+...}" another reference's.
void MaskShellDefault(const std::wstring& text, size_t at, size_t limit, Masked& masked,
                      ValueLooks& looks) {
  size_t name = at + 2;
  while (name < limit && name - at < 128 && (IsAsciiAlphaNumeric(text[name]) || text[name] == L'_'))
    ++name;
  if (name >= limit || name == at + 2) return;
  size_t value = name;
  if (text[value] == L':') ++value;
  if (value >= limit || !IsOneOf(text[value], L"-=")) return;
  ++value;
  size_t end = value;
  while (end < limit && end - value < 256 && text[end] != L'}' && !IsLineEnd(text[end])) ++end;
  if (end >= limit || text[end] != L'}') return;
  size_t start = value;
  if (end - start >= 2 && IsQuote(text[start]) && text[end - 1] == text[start]) {
    ++start;
    --end;
  }
  if (end > start && text[start] != L'$' && !CannotBeSecret(text, start, end, false, false, &looks))
    masked.Mask(start, end);
}

// The value of a secret key, to `limit`, where another secret key begins: in
// "-Dpassword=a1,-Ddb.password=\"two w0rds\"" the first value must not swallow the second key,
// or the second value's quotes are never seen and half of it is left in the clear. What stands
// before that key's secret word (",-Ddb.") is masked with the first value: it may as well be the
// end of a credential of another shape. `close`, where known, is the closing quote of a quote
// at `quote` (ClosingQuote's, with no limit), so that the value is not looked through again.
void MaskValue(const std::wstring& text, const SecretKey& key, size_t limit, Masked& masked,
               ValueLooks& looks, size_t quote = npos, size_t close = npos) {
  size_t start = key.value;
  while (start < limit && IsBlank(text[start])) ++start;
  if (start >= limit || IsLineEnd(text[start])) return;
  // A key declared with a type before its value ("const API_TOKEN: &str = "...", "password:
  // str = ..."): the value follows the '='. The key stands first on its line or after the words
  // that declare it.
  if (key.giving == Giving::Colon && !key.quotedKey && DeclaredFirstOnLine(text, key.start)) {
    size_t sign = start;
    while (sign < limit && sign - start < 48 && !IsLineEnd(text[sign]) &&
           (!IsOneOf(text[sign], L"\"'=,;{(") || (text[sign] == L'\'' && sign > start &&
                                                   text[sign - 1] == L'&')))
      ++sign;
    if (sign > start && sign + 1 < limit && text[sign] == L'=' && IsBlank(text[sign - 1]) &&
        !IsOneOf(text[sign + 1], L"=>")) {
      start = sign + 1;
      while (start < limit && IsBlank(text[start])) ++start;
      if (start >= limit || IsLineEnd(text[start])) return;
    }
  }
  // An option that reads its value from standard input, given here ("gh auth login
  // --with-token <<< value"): the value follows the "<<<".
  if (key.giving == Giving::Option && WrittenAt(text, start, L"<<<")) {
    start += 3;
    while (start < limit && IsBlank(text[start])) ++start;
    if (start >= limit || IsLineEnd(text[start])) return;
  }
  // A YAML tag says how the value is read, not what it is ("password: !unsafe 'pw'", "!!str
  // 0123"): the value follows it. A vault's tag before its encrypted block is judged whole.
  if (key.giving == Giving::Colon && text[start] == L'!') {
    size_t tag = start + 1;
    if (tag < limit && text[tag] == L'!') ++tag;
    const size_t name = tag;
    while (tag < limit && (IsAsciiAlphaNumeric(text[tag]) || IsOneOf(text[tag], L"-_/:."))) ++tag;
    if (tag > name && tag < limit && IsBlank(text[tag]) && !MatchesAt(text, name, L"vault")) {
      while (tag < limit && IsBlank(text[tag])) ++tag;
      if (tag < limit && !IsLineEnd(text[tag])) start = tag;
    }
  }
  if (key.giving == Giving::Option && WrittenAt(text, start, L"--")) return;  // an option
  // After an option of one dash, one more: "-storepass -keypass x" gave no value to the first.
  // A word that begins with a dash and is written otherwise is the value ("-password -Rw5=5T").
  if (key.giving == Giving::Option && text[key.start + 1] != L'-' && text[start] == L'-') {
    size_t word = start;
    while (word < limit && !IsSpace(text[word])) ++word;
    if (IsOptionWord(text, start, word) &&
        std::find(text.begin() + start, text.begin() + word, L'=') == text.begin() + word)
      return;
  }
  // A subsystem and its category in brackets ("Passwords: [com.apple.Passwords:Default] ..."),
  // as the unified log writes them after a process's name, is no list.
  if (text[start] == L'[') {
    size_t inner = start + 1;
    while (inner < limit && (IsAsciiAlphaNumeric(text[inner]) || IsOneOf(text[inner], L".-_"))) ++inner;
    if (inner < limit && text[inner] == L':' && IsReversedDomain(text, start + 1, inner)) return;
  }
  size_t end;
  bool bare = false;
  size_t inner = 0;
  size_t innerEnd = 0;
  // The word a value in brackets begins with, looked at no further than a hidden secret's mark.
  const size_t bracketWord = text[start] == L'[' ? ValueWordEnd(text, start, std::min(limit, start + 16)) : start;
  if (EmbeddedQuotedValue(text, start, limit, inner, innerEnd)) {
    start = inner;
    end = innerEnd;
  } else if (IsQuote(text[start])) {
    // The look with a limit stops where the one without stops, or at the limit.
    end = start == quote ? std::min({close, limit, text.size()})
                         : ClosingQuote(text, start + 1, text[start], limit);
    ++start;
    // A block's label before its brace ("credentials "app.terraform.io" {"): the block holds
    // the values, the label names whose they are.
    if (key.giving == Giving::Spaced) {
      size_t brace = end + 1;
      while (brace < text.size() && IsBlank(text[brace])) ++brace;
      if (brace < text.size() && text[brace] == L'{' &&
          (brace + 1 == text.size() || IsLineEnd(text[brace + 1])))
        return;
    }
  } else if (IsEscapedQuoteAt(text, start)) {
    end = ClosingEscapedQuote(text, start + 2, text[start + 1], limit);
    start += 2;
  } else if (text[start] == L'[' && bracketWord > start + 1 &&
             CannotBeSecret(text, start, bracketWord, false, false, &looks)) {
    // What a build service writes for a secret it hid ("GITHUB_TOKEN=[secure]"); the look
    // goes no further than such a word. A bracket alone is none of what CannotBeSecret passes:
    // it opens a list.
    return;
  } else if (text[start] == L'[' ||
             (text[start] == L'(' && start + 1 < limit && IsQuote(text[start + 1]))) {
    // A list, or a tuple of strings ("auth=('user', 'password')").
    if (!key.publicKey) MaskArray(text, start, limit, masked, looks);
    return;
  } else if (text[start] == L'{' &&
             (key.giving != Giving::Equals || start + 1 >= text.size() ||
              IsSpace(text[start + 1]) || IsOneOf(text[start + 1], L"\"'}"))) {
    // An object: its own keys are looked at one by one, its strings judged each
    // (MaskNestedValues). After '=' a '{' glued to a word begins a value ("{SSHA}...").
    return;
  } else {
    // An object's description names the object ("<CWNetwork: 0x6000...>", "<Token 0x10>"); a
    // variable or an expression of a workflow stands for the value ("${{ secrets.TOKEN }}").
    if (text[start] == L'<' && DescribesObject(text, start)) return;
    // A log's own session in angle brackets, as a mail server writes each connection's
    // ("Login: user=<ann>, ..., session=<3650VvK5bdIaW-iK>"): it names the connection and lets
    // no one in; a session that does is given in a cookie, a header or an address.
    if (text[start] == L'<' && key.value - key.start == 8 && MatchesAt(text, key.start, L"session=")) return;
    if (text[start] == L'$' && start + 1 < text.size() && text[start + 1] == L'{') {
      MaskShellDefault(text, start, limit, masked, looks);
      return;
    }
    // A type names what the value is ("password: string", "[key: string]: unknown").
    if (key.giving == Giving::Colon && NamesType(text, start, limit)) return;
    // PowerShell's variable assigned a command's output ("$pw = ConvertTo-SecureString ...",
    // "$cred = New-Object PSCredential ..."): the command's name is no value, and a secret among
    // its arguments is the calls' rule's.
    if (key.giving == Giving::Equals && NamesVariableOfPowerShell(text, key.start) &&
        NamesCommandOfPowerShell(text, start, limit))
      return;
    // Code that reads the value from where it is kept: a call ("try store.readToken(...)",
    // "Object.keys(obj)"), the environment ("process.env.API_TOKEN", "os.environ[...]").
    if (key.giving == Giving::Equals && ReadsValue(text, start, limit)) {
      MaskDefaultLiteral(text, start, limit, masked, looks);
      return;
    }
    // A bundle's or a service's name ("com.apple.xpc.activity/4505").
    size_t name = start;
    while (name < limit && (IsAsciiAlphaNumeric(text[name]) || IsOneOf(text[name], L".-_"))) ++name;
    if (IsReversedDomain(text, start, name)) return;
    bare = true;
    // A number or a bare word after a quoted key ends where JSON's next element does.
    end = start;
    // An end tag closes the element the value stands in ("<result>Token: escrowed</result>").
    while (end < limit && !IsSpace(text[end]) && !EndsValueAt(text, end, limit) &&
           !(text[end] == L'<' && end + 1 < limit && text[end + 1] == L'/') &&
           !(text[end] == L'"' && end + 1 < limit && IsOneOf(text[end + 1], L",:}]")) &&
           (key.enclosing == L'\0' || text[end] != key.enclosing) &&
           !(key.quotedKey && IsOneOf(text[end], L",}]")))
      ++end;
    // A quote that ends the value and opened before it closes a text the value stands in
    // ("...&cup2key=7:1039900771\"").
    if (end - start > 1 && IsQuote(text[end - 1]) &&
        std::find(text.begin() + start, text.begin() + end - 1, text[end - 1]) == text.begin() + end - 1)
      --end;
  }
  size_t keyEnd = key.value;
  while (keyEnd > key.start && !IsAsciiAlphaNumeric(text[keyEnd - 1])) --keyEnd;
  const bool passwordOnly = !key.kindOnly && EndsInPasswordWord(text, key.start, keyEnd);
  if (key.publicKey)
    masked.Keep(start, end);
  // (Each look after CannotBeSecret is asked only where its first test could hold: a key's
  // id after a "key" or an option's dashes, a number under a key ending in an identifier's word,
  // a constant of capitals.)
  else if (!CannotBeSecret(text, start, end, key.kindOnly, passwordOnly, &looks) &&
           !(bare && (key.kindOnly || IsPlainWord(text, start, end)) && SentenceFollows(text, end)) &&
           !((text[key.mark] == L'-' || Folded(text[key.mark]) == L'k') && IsKeyId(text, key.mark, start, end)) &&
           !(bare && NamesSecretInCode(text, start, end)) &&
           !(EndsInIdWord(text, key.start, keyEnd) && NumberUnderIdentifier(text, key.start, keyEnd, start, end)) &&
           !(IsUpper(text[start]) && ConstantUnderKindKey(text, key.start, keyEnd, start, end)))
    masked.Mask(start, end);
}

// Under a secret key every string of its value is masked, however deep ({"tokens": [{"value":
// "..."}]}): the value runs from its opening bracket to the one that closes it (a string's
// brackets are none). Its objects' key names stay, to tell what stood there. A value that opens
// inside one being masked is masked with it, so that each character is looked at once however
// the values nest. A value the text never closes masks only the strings on its opening
// bracket's line (a value inside it that is closed, all of its own): the lines after it are no
// value found.
void MaskNestedValues(const std::wstring& text, std::vector<size_t>& opens, Masked& masked,
                      ValueLooks& looks) {
  OpenValues values(text, masked);
  if (!std::is_sorted(opens.begin(), opens.end())) std::sort(opens.begin(), opens.end());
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
      if (end > start && !name && !CannotBeSecret(text, start, end, false, false, &looks))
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
  const bool escaped = WrittenAt(text, at, L"\\n");
  if (!escaped && at < text.size() && !IsLineEnd(text[at])) return 0;
  size_t line = at;
  while (line < text.size()) {
    if (escaped) {
      if (!WrittenAt(text, line, L"\\n")) break;
      line += 2;
    } else {
      if (!IsLineEnd(text[line])) break;
      line = NextLineStart(text, line);
    }
    size_t first = line;
    while (first < text.size() && IsBlank(text[first])) ++first;
    size_t end = first;
    while (end < text.size() && !IsLineEnd(text[end]) &&
           !(escaped && (WrittenAt(text, end, L"\\n") ||
                         (text[end] == L'"' && text[end - 1] != L'\\'))))
      ++end;
    if (first < end && first - line <= indent) break;
    // A line that is a workflow's expression ("${{ runner.os }}-build-" under "restore-keys: |")
    // names where the value comes from.
    if (first < end && !IsReference(text, first, end)) masked.Mask(first, end);
    line = end;
  }
  return line;
}

// Where the value of a key whose line ends after it (`value`, at that line's end) begins on the
// next line, or npos: JSON's and YAML's quoted string, array or object ("password":\n  "..."),
// and YAML's plain word under an unquoted key, indented deeper than the key's line (`indent`).
// The word stands alone on its line: a line of several words, a list's item, a comment, markup
// or a key of a mapping under the key is text of its own ("Keys:\n  q   quit").
size_t NextLineValue(const std::wstring& text, const SecretKey& key, size_t value,
                     LineIndents& indents) {
  const size_t line = NextLineStart(text, value);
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
      text[first] == L'<' || WordIs(text, first, end, L"-") || text[end - 1] == L':')
    return npos;
  return first;
}

}  // namespace

namespace {

// The blocks a heading that names checksums opens ("SPEC CHECKSUMS:" of a CocoaPods lock file,
// a key alone on its line whose last word is "checksum" or "checksums"): the lines after it
// indented deeper, each a name and the digest of what it names. A pod's name that ends in a
// kind's word ("GoogleSignInAuth: 4bd2...") names a package, and its value is a checksum. Given
// each line in its order by the pass that finds the keys, so that the text is walked once.
class ChecksumBlocks {
 public:
  // The line [line, lineEnd).
  void Line(const std::wstring& text, size_t line, size_t lineEnd) {
    CountWork(lineEnd - line);
    size_t first = line;
    while (first < lineEnd && IsBlank(text[first])) ++first;
    if (first == lineEnd) return;
    const size_t indent = first - line;
    if (headingIndent_ != npos) {
      if (indent > headingIndent_) {
        blocks_.back().second = lineEnd;
        return;
      }
      headingIndent_ = npos;
    }
    size_t last = lineEnd;
    while (last > first && IsBlank(text[last - 1])) --last;
    if (last - first < 9 || text[last - 1] != L':') return;
    // "checksum" ends in an 'm', "checksums" in an 's'.
    const wchar_t final = Folded(text[last - 2]);
    if (final != L'm' && final != L's') return;
    size_t word = last - 1;
    while (word > first && IsAsciiAlphaNumeric(text[word - 1])) --word;
    const size_t length = last - 1 - word;
    if ((length == 8 || length == 9) && MatchesAt(text, word, L"checksum") &&
        (length == 8 || Folded(text[word + 8]) == L's')) {
      headingIndent_ = indent;
      blocks_.emplace_back(lineEnd, lineEnd);
    }
  }

  const std::vector<std::pair<size_t, size_t>>& Blocks() const { return blocks_; }

 private:
  std::vector<std::pair<size_t, size_t>> blocks_;
  size_t headingIndent_ = npos;  // of the heading whose block is open, or npos
};

// Whether the key is a name in a block of checksums (ChecksumBlocks): a kind's word alone in it
// and a digest of hexadecimal digits after it. A password's key there is still one.
bool NamesChecksummed(const std::wstring& text, const SecretKey& key,
                      const std::vector<std::pair<size_t, size_t>>& blocks, size_t& block) {
  while (block < blocks.size() && blocks[block].second <= key.start) ++block;
  if (block >= blocks.size() || blocks[block].first > key.start || !key.kindOnly ||
      key.giving != Giving::Colon)
    return false;
  size_t value = key.value;
  while (value < text.size() && IsBlank(text[value])) ++value;
  size_t end = value;
  while (end < text.size() && IsHexDigit(text[end])) ++end;
  return end - value >= 32 && (end == text.size() || IsSpace(text[end]));
}

}  // namespace

void MaskKeyedValues(const std::wstring& text, Masked& masked) {
  ClosingQuotes quotes(text);
  std::vector<SecretKey> keys;
  ChecksumBlocks checksums;
  LooksBack looksBack;
  size_t line = 0;
  // A mark a key gives its value by, or a line's end.
  const auto read = [&](size_t at) {
    if (IsLineEnd(text[at])) {
      checksums.Line(text, line, at);
      line = at + 1;
      return;
    }
    SecretKey key{};
    if (((text[at] == L'=' || text[at] == L':' || text[at] == L',') && KeyBefore(text, at, key, looksBack)) ||
        (text[at] == L'-' && OptionAt(text, at, key)) ||
        (IsQuote(text[at]) && SpacedKeyBefore(text, at, key)))
      keys.push_back(key);
  };
  // Every other character is passed at one look, a block of them where the processor compares
  // 16 at once.
  size_t at = 0;
#if DIAGNOSE_MASK_BLOCKS
  using namespace blocks;
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i bytes = Bytes(text.data() + at);
    for (unsigned marks = Bits(Either(
             Either(Either(Of(bytes, '='), Of(bytes, ':')), Either(Of(bytes, ','), Of(bytes, '-'))),
             Either(Either(Of(bytes, '"'), Of(bytes, '\'')), Either(Of(bytes, '\n'), Of(bytes, '\r')))));
         marks != 0; marks &= marks - 1)
      read(at + static_cast<size_t>(__builtin_ctz(marks)));
  }
#endif
  // The marks, all below 64.
  const unsigned long long kMarks = 1ull << L'=' | 1ull << L':' | 1ull << L',' | 1ull << L'-' |
                                    1ull << L'"' | 1ull << L'\'' | 1ull << L'\n' | 1ull << L'\r';
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned long>(text[at]);
    if (c < 64 && (kMarks >> c & 1) != 0) read(at);
  }
  if (line < text.size()) checksums.Line(text, line, text.size());
  // A name in a block of checksums is no key; its blocks are known once the text is read.
  {
    size_t checksum = 0;
    size_t kept = 0;
    for (const SecretKey& key : keys) {
      if (!NamesChecksummed(text, key, checksums.Blocks(), checksum)) keys[kept++] = key;
    }
    keys.resize(kept);
  }
  std::vector<size_t> marks;
  marks.reserve(keys.size());
  for (const SecretKey& key : keys) marks.push_back(key.mark);
  // The keys are found in their order, and their marks nearly always stand so.
  if (!std::is_sorted(marks.begin(), marks.end())) std::sort(marks.begin(), marks.end());
  std::vector<size_t> nested;  // where an array's or object's value opens
  LineIndents indents(text);
  ValueLooks looks;
  size_t blockEnd = 0;
  // The first mark at or after the last key's value, and that value: the keys' values nearly
  // always stand in their order, and the next mark is found by stepping on from the last key's.
  size_t nextMark = 0;
  size_t lastValue = 0;
  for (const SecretKey& key : keys) {
    size_t value = key.value;
    while (value < text.size() && IsBlank(text[value])) ++value;
    if (key.value < lastValue) {
      nextMark = static_cast<size_t>(std::lower_bound(marks.begin(), marks.end(), key.value) - marks.begin());
    } else {
      while (nextMark < marks.size() && marks[nextMark] < key.value) ++nextMark;
    }
    lastValue = key.value;
    size_t limit = nextMark == marks.size() ? text.size() : marks[nextMark];
    // A quoted value closed on its line runs to its quote, whatever looks like a key inside it
    // ("3PW4q:mI1tN1" holds the word "PW" before a ':').
    size_t close = npos;
    if (value < limit && IsQuote(text[value]) && key.giving != Giving::Option) {
      close = quotes.From(value + 1, text[value]);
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
          MaskValue(text, onNextLine, limit, masked, looks);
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
    MaskValue(text, key, limit, masked, looks, close == npos ? npos : value, close);
  }
  MaskNestedValues(text, nested, masked, looks);
}

}  // namespace masking

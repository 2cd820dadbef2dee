// peluxdiagnose's mask: what a value's shape and its key's last word say it cannot be, whatever
// secret word the key holds.
#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "DiagnoseMaskWords.h"
#include "DiagnoseMaskWork.h"

using masking::MarkSet;

namespace {

bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsLetter(wchar_t c) { return IsLower(c) || IsUpper(c); }
bool IsAlphaNumeric(wchar_t c) { return IsLetter(c) || IsDigit(c); }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
wchar_t Lower(wchar_t c) { return IsUpper(c) ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Whether [start, end) is `word` (lower case) in any case.
// Asked of every key against long tables of words: it stops at the first letter that differs,
// without taking the word's length first.
bool IsWord(const std::wstring& text, size_t start, size_t end, const wchar_t* word) {
  size_t i = 0;
  for (; word[i] != L'\0'; ++i) {
    if (start + i >= end || Lower(text[start + i]) != word[i]) return false;
  }
  return start + i == end;
}

// A word of the list is compared whole only where its first letter is the word's.
bool IsOneOfWords(const std::wstring& text, size_t start, size_t end,
                  std::initializer_list<const wchar_t*> words) {
  if (end <= start)
    return std::any_of(words.begin(), words.end(),
                       [&](const wchar_t* word) { return IsWord(text, start, end, word); });
  const wchar_t first = Lower(text[start]);
  return std::any_of(words.begin(), words.end(), [&](const wchar_t* word) {
    return word[0] == first && IsWord(text, start, end, word);
  });
}

template <size_t N>
bool IsOneOfWords(const std::wstring& text, size_t start, size_t end,
                  const masking::WordTable<N, false>& words) {
  return words.Holds(text, start, end);
}

// Whether `word` (lower case) stands at `at` in any case.
bool StandsAt(const std::wstring& text, size_t at, size_t end, const wchar_t* word) {
  for (size_t i = 0; word[i] != L'\0'; ++i) {
    if (at + i >= end || Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// The words a key's last word says it is about a secret, not the secret: how long it lasts or
// waits, how it is given or kept, what kind or how many, what went wrong with it, its name,
// where it lies (a file, a folder, a socket), what keeps it, whose it is, or the address
// scheme that calls back with it.
constexpr auto kAboutWords = masking::WordsOf<false>({
    L"timeout", L"delay", L"interval", L"lifetime", L"ttl", L"age", L"duration", L"expiry",
    L"expiration", L"repeat", L"method", L"mode", L"policy", L"type", L"algorithm", L"format",
    L"length", L"size", L"count", L"limit", L"level", L"version", L"status", L"reason",
    L"reference", L"equivalent", L"error", L"exception", L"store", L"name", L"file", L"path",
    L"scheme", L"prompt", L"fail", L"failure", L"uuid", L"guid", L"time", L"date",
    L"endpoint", L"url", L"uri", L"stdin", L"dir", L"directory", L"folder", L"sock", L"socket",
    L"manager", L"user", L"info", L"encryption", L"usage", L"identifier", L"filter", L"config",
    L"cache", L"regex", L"pattern", L"role", L"parallelism", L"helper", L"namespace", L"ref",
    L"seconds", L"secs", L"minutes", L"hours", L"days", L"ms", L"through", L"arn",
    L"description", L"message", L"title", L"label",
});

// The words that say what became of a secret or of a check of one, as logs and tools write them
// after its word ("user password incorrect", "Password Changed", "auth: NO"): a result, no value.
constexpr auto kStatusWords = masking::WordsOf<false>({
    L"incorrect", L"correct", L"mismatch", L"changed", L"expired", L"invalid", L"accepted",
    L"rejected", L"denied", L"failed", L"failure", L"succeeded", L"success", L"ok", L"no", L"yes",
    L"missing", L"required", L"wrong", L"created", L"deleted", L"updated", L"unchanged",
    L"configured", L"set", L"unset", L"reset", L"none", L"empty", L"locked", L"unlocked",
});

// The words before a last word "Key" that make it a key to look something up by, not a key that
// opens anything: a database's or an index's ("PRIMARY KEY", "partitionKey", "sortKey"), a
// queue's, a cache's, a shortcut's, a text's in translation, a crash reporter's machine
// ("crashReporterKey", "CrashReporter Key").
constexpr auto kLookupWords = masking::WordsOf<false>({
    L"primary", L"foreign", L"unique", L"composite", L"sort", L"partition", L"row", L"index",
    L"lookup", L"routing", L"cache", L"dedup", L"deduplication", L"idempotency", L"topology",
    L"hot", L"shortcut", L"translation", L"localization", L"i18n", L"registry", L"reporter",
    L"date", L"for",
});

// The last word of the key [start, end): its last run of letters, split where the case changes
// ("InitialKeyRepeat": "Repeat", "AUTH_TYPE": "TYPE", "SUPublicEDKey": "Key").
void LastWord(const std::wstring& text, size_t start, size_t end, size_t& wordStart,
              size_t& wordEnd) {
  while (end > start && !IsLetter(text[end - 1])) --end;
  size_t at = end;
  if (at > start && IsLower(text[at - 1])) {
    while (at > start && IsLower(text[at - 1])) --at;
    if (at > start && IsUpper(text[at - 1])) --at;
  } else {
    while (at > start && IsUpper(text[at - 1])) --at;
  }
  wordStart = at;
  wordEnd = end;
}

// Whether a word of a password ("pass", "pwd" and the words they begin) stands in the key.
bool HoldsPasswordWord(const std::wstring& text, size_t start, size_t end) {
  for (size_t at = start; at < end; ++at) {
    if (Lower(text[at]) != L'p' || at + 1 >= end) continue;
    const wchar_t second = Lower(text[at + 1]);
    if ((second == L'a' && StandsAt(text, at, end, L"pass")) || (second == L'w' && StandsAt(text, at, end, L"pwd")))
      return true;
  }
  return false;
}

// Whether a word begins at `at` of the key that begins at `start`: after what is no letter, a
// small letter before a capital, or the capital before small letters after a run of capitals
// ("SUPublic").
bool WordBeginsAt(const std::wstring& text, size_t start, size_t at) {
  if (at == start || !IsLetter(text[at - 1])) return true;
  if (IsUpper(text[at]) && IsLower(text[at - 1])) return true;
  return IsUpper(text[at]) && IsUpper(text[at - 1]) && at + 1 < text.size() &&
         IsLower(text[at + 1]);
}

// Whether a word saying public begins at `at` of the key [start, end): "public", "publishable",
// "pub" alone ("pub_key", "pubkey"); "publish", "pubsub" are other words.
bool PublicWordAt(const std::wstring& text, size_t start, size_t at, size_t end) {
  if (Lower(text[at]) != L'p' || !StandsAt(text, at, end, L"pub") || !WordBeginsAt(text, start, at)) return false;
  if (StandsAt(text, at + 3, end, L"lic") || StandsAt(text, at + 3, end, L"lishable") ||
      StandsAt(text, at + 3, end, L"key"))
    return true;
  return at + 3 == end || !IsLetter(text[at + 3]) || (IsLower(text[at + 2]) && IsUpper(text[at + 3]));
}

// A character of a field besides letters and digits.
bool IsField(wchar_t c) { return c == L'.' || c == L'_' || c == L'-'; }

bool IsHexadecimal(wchar_t c) { return IsDigit(c) || (Lower(c) >= L'a' && Lower(c) <= L'f'); }

bool IsBase64(wchar_t c) { return IsAlphaNumeric(c) || c == L'+' || c == L'/' || c == L'='; }

// Where a fingerprint's digest that begins at `at` ends: base64 after a SHA's name, hexadecimal
// pairs joined by ':' after MD5's; `at` where none stands.
size_t DigestEnd(const std::wstring& text, size_t at) {
  static const wchar_t* const kShas[] = {L"sha256:", L"sha384:", L"sha512:", L"sha1:"};
  const size_t end = text.size();
  // Each name begins with an 's' or an 'm'.
  if (at >= end || (Lower(text[at]) != L's' && Lower(text[at]) != L'm')) return at;
  for (const wchar_t* sha : kShas) {
    if (!StandsAt(text, at, end, sha)) continue;
    size_t digest = at + std::wcslen(sha);
    const size_t first = digest;
    while (digest < end && IsBase64(text[digest])) ++digest;
    return digest - first >= 16 ? digest : at;
  }
  if (!StandsAt(text, at, end, L"md5:")) return at;
  size_t digest = at + 4;
  size_t pairs = 0;
  while (digest + 1 < end && IsHexadecimal(text[digest]) && IsHexadecimal(text[digest + 1])) {
    digest += 2;
    ++pairs;
    if (digest < end && text[digest] == L':' && digest + 1 < end && IsHexadecimal(text[digest + 1]))
      ++digest;
    else
      break;
  }
  return pairs == 16 ? digest : at;
}

// Whether [start, end) names a public key's type as ssh and its tools write it: "RSA", "ECDSA",
// "ED25519", "ECDSA-SK", "ssh-ed25519", "ecdsa-sha2-nistp256" and their kind.
bool IsKeyType(const std::wstring& text, size_t start, size_t end) {
  if (end > start && text[end - 1] == L')') --end;
  if (end > start && text[start] == L'(') ++start;
  for (const wchar_t* type : {L"rsa", L"dsa", L"ecdsa", L"ed25519", L"ed448"}) {
    const size_t length = std::wcslen(type);
    if (StandsAt(text, start, end, type) &&
        (start + length == end || StandsAt(text, start + length, end, L"-sk") ||
         StandsAt(text, start + length, end, L"-cert")))
      return true;
  }
  return StandsAt(text, start, end, L"ssh-") || StandsAt(text, start, end, L"ecdsa-sha2-") ||
         StandsAt(text, start, end, L"sk-ssh-") || StandsAt(text, start, end, L"sk-ecdsa-");
}

// How many words before a fingerprint are looked at for its key's type, and how far.
const size_t kWordsBefore = 4;
const size_t kLookBack = 96;

// Whether [start, end) is a name of words run together, each a capital and two small letters
// or more, or a run of up to four capitals ("CFBundleShortVersionString", "KSBrandID"); of
// two words at least and 48 letters at most.
bool IsWordsName(const std::wstring& text, size_t start, size_t end) {
  if (end - start > 48) return false;
  size_t words = 0;
  for (size_t at = start; at < end; ++words) {
    size_t capitals = at;
    while (capitals < end && IsUpper(text[capitals])) ++capitals;
    size_t smalls = capitals;
    while (smalls < end && IsLower(text[smalls])) ++smalls;
    if (capitals == at || (smalls < end && !IsUpper(text[smalls]))) return false;
    if (smalls == capitals) {
      if (capitals - at > 4) return false;  // capitals alone: an abbreviation
    } else if (smalls - capitals < 2 || capitals - at > 5) {
      return false;
    } else if (capitals - at > 1) {
      ++words;  // an abbreviation before the word its last capital begins ("KSVersion")
    }
    at = smalls;
  }
  return words >= 2 || (end - start >= 6 && IsUpper(text[start]) && !IsUpper(text[start + 1]));
}

// Whether [start, end) is how Java writes an object: its class and identity hash (five to eight
// hexadecimal digits), the class's packages given ("android.os.BinderProxy@2bd79ce", two
// packages at least), or the class alone, a name of words, before a brace, a hash with a letter
// in it and the blank before the object's fields ("Token{a64f992 ActivityRecord{...}}"). A
// reference to an object in a process, no secret.
bool IsObjectReference(const std::wstring& text, size_t start, size_t end) {
  size_t at = start;
  size_t packages = 0;
  while (at < end && IsLower(text[at])) {
    size_t part = at;
    while (part < end && (IsLower(text[part]) || IsDigit(text[part]) || text[part] == L'_')) ++part;
    if (part == end || text[part] != L'.') return false;
    ++packages;
    at = part + 1;
  }
  if (at == end || !IsUpper(text[at])) return false;
  size_t name = at;
  while (name < end && (IsAlphaNumeric(text[name]) || text[name] == L'_' || text[name] == L'$')) ++name;
  if (name == end) return false;
  const wchar_t mark = text[name];
  const bool words = IsWordsName(text, at, name) ||
                     (name - at >= 3 && std::all_of(text.begin() + at + 1, text.begin() + name, IsLower));
  if (mark == L'@' ? packages < 2 : (mark != L'{' || packages > 0 || !words)) return false;
  size_t hash = name + 1;
  bool letter = false;
  while (hash < end && (IsDigit(text[hash]) || (text[hash] >= L'a' && text[hash] <= L'f'))) {
    letter = letter || IsLower(text[hash]);
    ++hash;
  }
  const size_t digits = hash - name - 1;
  if (digits > 8 || digits < (mark == L'@' ? 5u : 6u) || (mark == L'{' && !letter)) return false;
  // The brace's fields follow the hash after a blank ("Token{a64f992 ActivityRecord{...}}").
  return hash == end && (mark == L'@' || (end < text.size() && text[end] == L' '));
}

// Whether [start, end) is a domain's dotted name, reversed or not ("com.example.app",
// "kubernetes.io"): small letters and digits, two parts at least, each beginning with a letter,
// the first or the last a domain of the top level. Words joined by dots with none ("blue.horse.
// battery", "acme.prod.secret") are a password a person may choose; not so where the name ends
// in its own ":" as a key's part (`domain` false: "icom.apple.findmy:").
bool IsDottedName(const std::wstring& text, size_t start, size_t end, bool domain = true) {
  size_t parts = 0;
  size_t firstEnd = end;
  size_t lastStart = start;
  for (size_t at = start; at < end;) {
    if (!IsLower(text[at])) return false;
    lastStart = at;
    while (at < end && (IsLower(text[at]) || IsDigit(text[at]) || text[at] == L'-')) ++at;
    if (parts++ == 0) firstEnd = at;
    if (at < end && (text[at] != L'.' || ++at == end)) return false;
  }
  static const std::initializer_list<const wchar_t*> kTopLevel = {
      L"com", L"org", L"net", L"io", L"edu", L"gov", L"us", L"de", L"fr", L"uk", L"jp", L"ch",
      L"nl", L"se", L"ru", L"cn", L"au", L"ca", L"dev", L"app", L"local", L"internal"};
  return parts >= 2 && (!domain || IsOneOfWords(text, start, firstEnd, kTopLevel) ||
                        IsOneOfWords(text, lastStart, end, kTopLevel));
}

// Whether [start, end) is a bundle's identifier: a reversed domain of three parts or more, its
// first in small letters, the others names of letters, digits and '-' ("com.apple.Maps",
// "org.mozilla.firefox"), or so written with a ':' after it as a key's part
// ("icom.apple.Maps:", as locationd names a client). A person's dotted password has no domain
// to lead it.
bool IsBundleIdentifier(const std::wstring& text, size_t start, size_t end) {
  const bool keyPart = end - start > 4 && text[end - 1] == L':';
  if (keyPart) --end;
  size_t parts = 0;
  size_t firstEnd = start;
  for (size_t at = start; at < end; ++parts) {
    if (!IsLetter(text[at]) || (parts == 0 && !IsLower(text[at]))) return false;
    while (at < end && (parts == 0 ? IsLower(text[at]) : IsAlphaNumeric(text[at]) || text[at] == L'-')) ++at;
    if (parts == 0) firstEnd = at;
    if (at < end && (text[at] != L'.' || ++at == end)) return false;
  }
  return parts >= 3 && (keyPart || IsOneOfWords(text, start, firstEnd, {L"com", L"org", L"net", L"io"}));
}

// Whether [start, end) is a name code gives a preference or a localized text by: parts joined by
// dots, each a word of small letters and words begun by a capital after it ("snapEdgeMarginBottom",
// "topLeftEighth.title"), two words at least in all, one begun by a capital; 64 letters at most.
// A key's random letters change case within a word or two; a person's password of words joined
// by dots ("blue.horse.battery") has no capital between them.
bool IsCamelName(const std::wstring& text, size_t start, size_t end) {
  if (end - start > 64) return false;
  size_t words = 0;
  bool capital = false;
  for (size_t at = start; at < end;) {
    const size_t part = at;
    while (at < end && IsLower(text[at])) ++at;
    if (at - part < 2) return false;
    ++words;
    while (at < end && IsUpper(text[at])) {
      const size_t word = ++at;
      while (at < end && IsLower(text[at])) ++at;
      if (at - word < 2) return false;
      ++words;
      capital = true;
    }
    if (at < end && (text[at] != L'.' || ++at == end)) return false;
  }
  return words >= 2 && capital;
}

}  // namespace

bool NamesNoSecret(const std::wstring& text, size_t start, size_t end) {
  bool readBefore = false;
  return NamesNoSecret(text, start, end, readBefore);
}

bool NamesNoSecret(const std::wstring& text, size_t start, size_t end, bool& readBefore) {
  masking::CountWork(end - start);
  // A key that begins with how many or how much names a number ("max_tokens", "num_keys").
  {
    size_t first = start;
    while (first < end && IsLetter(text[first]) && !(first > start && IsUpper(text[first]) && IsLower(text[first - 1])))
      ++first;
    static constexpr auto kAmountWords =
        masking::WordsOf<false>({L"max", L"min", L"num", L"maximum", L"minimum", L"count", L"total", L"number"});
    if (first < end && IsOneOfWords(text, start, first, kAmountWords)) return true;
    // An option that acts on keys named by its value ("--list-keys ann@example.com",
    // "--recv-keys 0x4AEE...", "--edit-key ann"): a user, an address or a key's id.
    const size_t dashes = start + 2 <= end && text[start] == L'-' && text[start + 1] == L'-' ? 2 : 0;
    size_t verb = start + dashes;
    while (verb < end && IsLower(text[verb])) ++verb;
    static constexpr auto kKeyVerbs =
        masking::WordsOf<false>({L"list", L"show", L"recv", L"send", L"search", L"export", L"delete",
                                 L"refresh", L"locate", L"fetch", L"edit", L"sign", L"lsign"});
    if (verb < end && text[verb] == L'-' && IsOneOfWords(text, start + dashes, verb, kKeyVerbs)) return true;
    // A label that says what another argument is for ("forKey:", "forHTTPHeaderField:") names
    // what that one holds, and its own value is that name.
    if (first < end && IsUpper(text[first]) && IsWord(text, start, first, L"for"))
      return true;
  }
  size_t wordStart, wordEnd;
  LastWord(text, start, end, wordStart, wordEnd);
  if (wordEnd > wordStart) {
    // A key that ends in what became of the secret names a message about it
    // ("<key>PasswordChanged</key>", "password_expired"): its value is that message's text.
    if (wordStart > start && IsOneOfWords(text, wordStart, wordEnd, kStatusWords)) return true;
    const bool endsInS = Lower(text[wordEnd - 1]) == L's';
    if (IsOneOfWords(text, wordStart, wordEnd, kAboutWords) ||
        (endsInS && IsOneOfWords(text, wordStart, wordEnd - 1, kAboutWords)))
      return true;
    const size_t plural = wordEnd - wordStart == 4 && Lower(text[wordEnd - 1]) == L's';
    if (IsWord(text, wordStart, wordEnd - plural, L"key")) {
      size_t beforeStart, beforeEnd;
      LastWord(text, start, wordStart, beforeStart, beforeEnd);
      // A key of words parted by a blank may be given from its last ("CrashReporter Key:").
      if (beforeEnd == beforeStart && wordStart == start) {
        readBefore = true;
        if (start > 1 && text[start - 1] == L' ' && IsLetter(text[start - 2]))
          LastWord(text, 0, start - 1, beforeStart, beforeEnd);
      }
      if (beforeEnd > beforeStart && IsOneOfWords(text, beforeStart, beforeEnd, kLookupWords))
        return true;
    }
  }
  // ssh's list of the public keys that may log in ("authorized_keys", "AuthorizedKeysFile")
  // names public keys.
  for (size_t at = start; at + 14 <= end; ++at) {
    if (Lower(text[at]) == L'a' && WordBeginsAt(text, start, at) && StandsAt(text, at, end, L"authorized") &&
        (StandsAt(text, at + 10, end, L"_key") || StandsAt(text, at + 10, end, L"key")))
      return true;
  }
  // A key named public ("SUPublicEDKey", "NEXT_PUBLIC_SITE", "publishable_key") gives what is
  // meant to be read.
  // Both words begin with a 'p': a key without one is passed at one look.
  size_t p = start;
  while (p < end && Lower(text[p]) != L'p') ++p;
  if (p == end || HoldsPasswordWord(text, p, end)) return false;
  for (size_t at = p; at < end; ++at) {
    if (Lower(text[at]) == L'p' && PublicWordAt(text, start, at, end)) return true;
  }
  return false;
}

bool NamesPublicKey(const std::wstring& text, size_t start, size_t end) {
  masking::CountWork(end - start);
  // Asked of nearly every key: its public word is looked for first, its password's only then.
  for (size_t at = start; at < end; ++at) {
    if (Lower(text[at]) != L'p' || !PublicWordAt(text, start, at, end)) continue;
    if (HoldsPasswordWord(text, start, end)) return false;
    for (size_t key = at + 3; key < end; ++key) {
      if (StandsAt(text, key, end, L"key")) return true;
    }
    return false;
  }
  return false;
}

bool EndsInPasswordWord(const std::wstring& text, size_t start, size_t end) {
  while (end > start && !IsAlphaNumeric(text[end - 1])) --end;
  // Asked of every key's value: each word is compared from the key's end in place, where its
  // last letter stands.
  static constexpr struct {
    const wchar_t* word;
    size_t length;
  } kPasswordWords[] = {{L"password", 8}, {L"passwd", 6}, {L"pwd", 3}, {L"passphrase", 10}};
  if (end - start < 3) return false;
  const wchar_t last = Lower(text[end - 1]);
  if (last != L'd' && last != L'e') return false;
  for (const auto& [word, length] : kPasswordWords) {
    if (end - start < length || word[length - 1] != last) continue;
    size_t same = 0;
    while (same < length && Lower(text[end - length + same]) == word[same]) ++same;
    if (same == length) return true;
  }
  return false;
}

// How far into a value a reference is looked for.
const size_t kReferenceLook = 256;

// Whether the unquoted value [start, end) is a configuration language's reference, whole: names
// of small letters, digits, '_' and '-' joined by dots, led by what the language reads values
// from ("var.db_password", "local.api_key", "module.db.password", "data.x.y.secret_string"), or
// a resource's type, its provider's prefix before a '_', its name and an attribute of it
// ("random_password.db.result"). A quoted text is a literal, and a person's dotted password
// ("acme.prod.secret") has no such lead.
bool IsConfigurationReference(const std::wstring& text, size_t start, size_t end) {
  // (std::wcschr finds the NUL that ends its marks too.)
  if (start > 0 && (text[start - 1] == L'"' || text[start - 1] == L'\'' || text[start - 1] == L'`' ||
                    text[start - 1] == L'\0'))
    return false;
  size_t parts = 0;
  size_t firstEnd = start;
  bool typed = false;
  for (size_t at = start; at < end; ++parts) {
    if (!IsLower(text[at]) && text[at] != L'_') return false;
    const size_t part = at;
    while (at < end && (IsLower(text[at]) || IsDigit(text[at]) || (text[at] == L'_' || text[at] == L'-'))) ++at;
    // An element of a list or a map ("aws_instance.web[0].id", "each.value["x"]") is written
    // in brackets after its name.
    if (at < end && text[at] == L'[') {
      while (at < end && text[at] != L']') ++at;
      if (at < end) ++at;
    }
    if (parts == 0) {
      firstEnd = at;
      typed = std::find(text.begin() + part, text.begin() + at, L'_') != text.begin() + at &&
              text[part] != L'_';
    }
    if (at < end && (text[at] != L'.' || ++at == end)) return false;
  }
  if (parts >= 2 && IsOneOfWords(text, start, firstEnd, {L"var", L"local", L"module", L"data",
                                                         L"each", L"count", L"self"}))
    return true;
  return parts >= 3 && typed;
}

namespace {

// Whether `c` is one of `marks` or NUL, as std::wcschr finds it, without a call.
bool IsAmong(wchar_t c, const wchar_t* marks) {
  for (; *marks != L'\0'; ++marks) {
    if (*marks == c) return true;
  }
  return c == L'\0';
}

bool IsMarkOf(wchar_t c, const wchar_t* marks) { return c != 0 && IsAmong(c, marks); }

// Whether `c` is one of a plain word's marks between references: "-_./:@~\"'".
bool IsPlainMark(wchar_t c) {
  constexpr unsigned long long kBelow64 = 1ull << L'-' | 1ull << L'.' | 1ull << L'/' | 1ull << L':' |
                                          1ull << L'"' | 1ull << L'\'';
  const auto u = static_cast<unsigned long long>(c);
  return u < 64 ? (kBelow64 >> u & 1) != 0 : c == L'_' || c == L'@' || c == L'~';
}

// Whether the literal `word` stands at `at`, as written (std::wstring::compare's equality).
template <size_t N>
bool LiteralAt(const std::wstring& text, size_t at, const wchar_t (&word)[N]) {
  if (at > text.size() || text.size() - at < N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    if (text[at + i] != word[i]) return false;
  }
  return true;
}

constexpr size_t kNone = std::wstring::npos;
bool IsQuoteMark(wchar_t c) { return c == L'"' || c == L'\''; }

bool IsLineEndMark(wchar_t c) { return c == L'\n' || c == L'\r'; }

// The end of the closer of `open` that balances it from `at` (just past the opener), before
// `end` and before a line end at `lineFrom` or after; kNone when the value never closes it.
size_t BalancedEnd(const std::wstring& text, size_t at, size_t end, wchar_t open, wchar_t close,
                   size_t lineFrom = kNone) {
  const size_t from = at;
  size_t found = kNone;
  for (size_t depth = 1; at < end; ++at) {
    if (text[at] == open) ++depth;
    if (text[at] == close && --depth == 0) {
      found = at + 1;
      break;
    }
    if (at >= lineFrom && IsLineEndMark(text[at])) break;
  }
  masking::CountWork(at - from);
  return found;
}

// The kinds of character a fish substitution's brackets hold, as ReferenceEnd reads them: any
// but a command line's (kOddMark), a blank, any but a word's letters and "_-".
constexpr unsigned kOddMark = 1;
constexpr unsigned kBlankMark = 2;
constexpr unsigned kNonWordMark = 4;
constexpr unsigned kKindsUnknown = ~0u;

class BracketedKinds {
  static constexpr MarkSet kCommandMarks{L"()<>|/._-:'\"=@~,$", false};

 public:
  constexpr BracketedKinds() {
    for (unsigned c = 0; c < 128; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool blank = c == ' ' || c == '\t';
      const bool mark = kCommandMarks.Holds(static_cast<wchar_t>(c));
      kinds_[c] = static_cast<unsigned char>((blank ? kBlankMark : 0u) |
                                             (letter || c == '_' || c == '-' ? 0u : kNonWordMark) |
                                             (letter || (c >= '0' && c <= '9') || blank || mark ? 0u : kOddMark));
    }
  }
  unsigned Of(wchar_t c) const {
    if (static_cast<unsigned long>(c) < 128) return kinds_[c];
    return kNonWordMark | (IsBlank(c) ? kBlankMark : kOddMark);
  }

 private:
  unsigned char kinds_[128] = {};
};
constexpr BracketedKinds kBracketedKinds;

// Whether brackets whose characters are of `kinds` hold a command's words: characters of a
// command line only, with a blank between words or letters alone.
bool HoldsCommandWords(unsigned kinds) {
  return (kinds & kOddMark) == 0 && ((kinds & kBlankMark) != 0 || (kinds & kNonWordMark) == 0);
}

// The end of the first "}}" from `at` before `end` and before a line end at `lineFrom` or after,
// or kNone.
size_t DoubleBraceEnd(const std::wstring& text, size_t at, size_t end, size_t lineFrom = kNone) {
  const size_t from = at;
  size_t found = kNone;
  for (; at + 2 <= end; ++at) {
    if (text[at] == L'}' && text[at + 1] == L'}') {
      found = at + 2;
      break;
    }
    if (at >= lineFrom && IsLineEndMark(text[at])) break;
  }
  masking::CountWork(at - from);
  return found;
}

// The end of the reference that begins at `at` of a value ending at `end`, or kNone: a shell's
// variable ("$TOKEN", "${VAR:?msg}"), its command's output ("$(cat token)", compose's
// "$$(...)", a backquote's), a workflow's or a template's expression ("${{ secrets.X }}",
// "{{ vault_password }}"), each closed within the value. A line end at `lineFrom` or after ends
// the look as `end` does. With `looks`, the looks for closers are those kept for its line.
size_t ReferenceEnd(const std::wstring& text, size_t at, size_t end, size_t valueStart,
                    size_t lineFrom = kNone, ValueLooks* looks = nullptr) {
  // Asked of each character of a value: one that begins none is passed at one look.
  const wchar_t c = text[at];
  if (c != L'`' && c != L'{' && c != L'$' && c != L'(') return kNone;
  if (c == L'`') return BalancedEnd(text, at + 1, end, 0, L'`', lineFrom);
  if (LiteralAt(text, at, L"{{")) {
    // A template's literal string filtered is the value written out ("{{ 'pw' | password_hash }}").
    size_t first = at + 2;
    while (first < end && IsBlank(text[first])) ++first;
    if (first < end && IsQuoteMark(text[first])) return kNone;
    return DoubleBraceEnd(text, at + 2, end, lineFrom);
  }
  // fish's substitution is a bracket alone ("set -gx TOKEN (security find-generic-password ...)").
  const bool fish = text[at] == L'(' && at == valueStart;
  if ((text[at] != L'$' && !fish) || at + 1 >= end) return kNone;
  size_t next = fish ? at : at + 1;
  if (text[next] == L'$' && next + 1 < end && text[next + 1] == L'(') ++next;
  if (text[next] == L'(') {
    // A command's output names its command first ("$(cat ...)", "$( security ...)", "$((1+2))"),
    // then words of a command line: a password's marks between "$(" and ")" are no command.
    if (next + 1 >= end || !(IsLetter(text[next + 1]) || IsMarkOf(text[next + 1], L" (</.~")))
      return kNone;
    unsigned kinds = kKindsUnknown;
    const size_t close = looks != nullptr ? looks->BalancedEnd(text, next, end, lineFrom, &kinds)
                                          : BalancedEnd(text, next + 1, end, L'(', L')', lineFrom);
    if (close == kNone) return kNone;
    // One that begins the value is a substitution whatever its command holds.
    if (at == valueStart && !fish) return close;
    if (kinds == kKindsUnknown) {
      kinds = 0;
      size_t c = next + 1;
      for (; c + 1 < close && (kinds & kOddMark) == 0; ++c) kinds |= kBracketedKinds.Of(text[c]);
      masking::CountWork(c - next - 1);
    }
    return HoldsCommandWords(kinds) ? close : kNone;
  }
  if (text[next] == L'{') {
    if (next + 1 < end && text[next + 1] == L'{')
      return looks != nullptr ? looks->DoubleBraceEnd(text, next + 2, end, lineFrom)
                              : DoubleBraceEnd(text, next + 2, end, lineFrom);
    // A variable's name first, then its closer or an operator ("${DB_PASSWORD:-...}", "${1}",
    // "${#list[@]}", "${PATH//:/ }").
    size_t name = next + 1;
    if (name < end && IsMarkOf(text[name], L"#!")) ++name;
    const size_t nameStart = name;
    while (name < end && (IsAlphaNumeric(text[name]) || text[name] == L'_')) ++name;
    if (name == nameStart || name >= end || !IsMarkOf(text[name], L"}:-=?+#%/["))
      return kNone;
    return looks != nullptr ? looks->BalancedEnd(text, next, end, lineFrom, nullptr)
                            : BalancedEnd(text, next + 1, end, L'{', L'}', lineFrom);
  }
  // A variable's name alone is a word of its own: no letter or digit glued before or after it
  // ("a$bc9", "$ecret123" are passwords).
  if (!(IsLetter(text[next]) || text[next] == L'_') || (at > valueStart && IsAlphaNumeric(text[at - 1])))
    return kNone;
  while (next < end && (IsLetter(text[next]) || text[next] == L'_')) ++next;
  return next < end && IsAlphaNumeric(text[next]) ? kNone : next;
}

// The environment read by a program's words at the value [start, end) (IsReference's last look).
inline bool ReadsEnvironment(const std::wstring& text, size_t start, size_t end);

}  // namespace

bool IsReference(const std::wstring& text, size_t start, size_t end) {
  if (end - start < 2) return false;
  // (Each part of a configuration's reference begins with a small letter or '_'.)
  if ((IsLower(text[start]) || text[start] == L'_') && IsConfigurationReference(text, start, end)) return true;
  // References whole, or joined by a plain word's marks and small letters ("pre-${{ runner.os
  // }}-build-", "${HOME}/.ssh"): a value holding one among a password's other characters
  // ("Tr4v${el}Mango22", "Tr4v$(elMango22", "x{{y") is a password. The look is bounded, so that a
  // value never closed costs each key that gives it no more than a word.
  const size_t lookEnd = std::min(end, start + kReferenceLook);
  size_t from = start;
  size_t to = lookEnd;
  if (to - from >= 2 && IsQuoteMark(text[from]) && text[to - 1] == text[from]) {
    ++from;
    --to;
  }
  // A piece between references is plain: small letters and a word's marks, or a path
  // ("/Users/\"${USERNAME}\"").
  bool referenced = false;
  bool plain = true;
  bool path = false;
  // A value that begins with a bracket, a command's output or a variable in braces is a
  // reference only when its closer stands in it; without one no plain piece begins so either.
  if (from < to && (text[from] == L'(' || (text[from] == L'$' && from + 1 < to && IsMarkOf(text[from + 1], L"({$"))) &&
      std::find_if(text.begin() + from, text.begin() + to, [](wchar_t c) { return c == L')' || c == L'}'; }) ==
          text.begin() + to)
    plain = false;
  for (size_t at = from; at < to && plain;) {
    const wchar_t c = text[at];
    const size_t referenceEnd =
        c == L'`' || c == L'{' || c == L'$' || c == L'(' ? ReferenceEnd(text, at, to, from) : kNone;
    if (referenceEnd != kNone && referenceEnd > at + 1) {
      referenced = true;
      at = referenceEnd;
      continue;
    }
    path = path || text[at] == L'/';
    plain = IsLower(text[at]) || IsPlainMark(text[at]) || (path && IsAlphaNumeric(text[at]));
    ++at;
  }
  if (referenced && plain && lookEnd == end) return true;
  return ReadsEnvironment(text, start, end);
}

namespace {

inline bool ReadsEnvironment(const std::wstring& text, size_t start, size_t end) {
  // The environment read by a program's own words ("ENV["TOKEN"]", "std::env::var("TOKEN")",
  // "os.environ["X"]", "process.env.X", "os.getenv("X")", "System.getenv("X")").
  size_t at = start;
  static constexpr MarkSet kOpenings(L"\"'`(", true);
  static constexpr MarkSet kReaders(L"EseopgS", false);
  while (at < end && kOpenings.Holds(text[at])) ++at;
  // Each reader's first letter is one of these.
  if (at >= text.size() || !kReaders.Holds(text[at])) return false;
  return LiteralAt(text, at, L"ENV[") || LiteralAt(text, at, L"ENV.fetch(") ||
         LiteralAt(text, at, L"std::env::var(") || LiteralAt(text, at, L"env::var(") ||
         LiteralAt(text, at, L"os.environ") || LiteralAt(text, at, L"process.env.") ||
         LiteralAt(text, at, L"os.getenv(") || LiteralAt(text, at, L"getenv(") ||
         LiteralAt(text, at, L"System.getenv(");
}

}  // namespace

namespace {
thread_local ValueLooksScope* g_valueLooksScope = nullptr;
}  // namespace

ValueLooksScope::ValueLooksScope(const std::wstring& text) : text_(text), before_(g_valueLooksScope) {
  g_valueLooksScope = this;
}

ValueLooksScope::~ValueLooksScope() { g_valueLooksScope = before_; }

ValueLooks* ValueLooksScope::For(const std::wstring& text) {
  ValueLooksScope* scope = g_valueLooksScope;
  return scope != nullptr && &scope->text_ == &text ? &scope->looks_ : nullptr;
}

template <typename Stops>
void ValueLooks::LookOn(Look& look, const std::wstring& text, size_t from, size_t limit, Stops stops) {
  if (look.text != &text || from < look.from || from > look.to) look = Look{&text, from, from, false};
  if (look.found || look.to >= limit) return;
  size_t at = look.to;
  while (at < limit && !stops(at)) ++at;
  masking::CountWork(at - look.to);
  look.to = at;
  look.found = at < limit;
}

bool ValueLooks::LooksForCloser(const std::wstring& text, wchar_t closer, size_t from, size_t bound) {
  Look& look = looks_[closer == L')' ? 0 : 1];
  LookOn(look, text, from, bound, [&](size_t at) { return text[at] == closer || IsLineEndMark(text[at]); });
  return look.to < bound && text[look.to] == closer;
}

void ValueLooks::MatchOn(Matches& m, const std::wstring& text, size_t index, size_t bound, wchar_t opener) {
  const wchar_t closer = opener == L'(' ? L')' : L'}';
  const size_t from = m.to;
  const wchar_t* const characters = text.data();
  size_t to = m.to;
  bool waiting = true;
  while (waiting && to < bound) {
    // Characters other than brackets and line ends are passed at once.
    for (; to < bound; ++to) {
      const wchar_t c = characters[to];
      if (c == opener || c == closer || c == L'\n' || c == L'\r') break;
    }
    if (to >= bound) break;
    const size_t at = to++;
    const wchar_t c = characters[at];
    if (c == opener) {
      m.openers.push_back(Matched{at, kNone, m.top, false});
      m.top = m.openers.size() - 1;
    } else if (c == closer) {
      if (m.top != kNone) {
        Matched& o = m.openers[m.top];
        waiting = m.top != index;
        m.top = o.below;
        o.end = at + 1;
        o.closed = true;
      }
    } else {
      for (; m.top != kNone; m.top = m.openers[m.top].below) m.openers[m.top].end = at;
      waiting = false;
    }
  }
  m.to = to;
  masking::CountWork(to - from);
}

size_t ValueLooks::BalancedEnd(const std::wstring& text, size_t open, size_t bound, size_t lineFrom,
                               unsigned* kinds) {
  // Matched in one pass from where the first value asked of began: an opener's closer depends
  // only on what follows it, so each later opener of the line is answered from the same pass.
  static const size_t kKept = 1024;
  const wchar_t opener = text[open];
  Matches& m = matches_[opener == L'(' ? 0 : 1];
  if (m.text != &text || open < m.from || open > m.to || m.openers.size() >= kKept) {
    m.text = &text;
    m.from = m.to = open;
    m.asked = 0;
    m.openers.clear();
    m.top = kNone;
  }
  // Values are asked of in order, mostly: the opener is the last one asked or one just after it.
  const size_t count = m.openers.size();
  size_t index = m.asked < count && m.openers[m.asked].at <= open ? m.asked : 0;
  for (size_t steps = 0; index < count && m.openers[index].at < open && steps < 4; ++steps) ++index;
  if (index < count && m.openers[index].at < open) {
    index = static_cast<size_t>(std::lower_bound(m.openers.begin() + index, m.openers.end(), open,
                                                 [](const Matched& o, size_t at) { return o.at < at; }) -
                                m.openers.begin());
  }
  m.asked = index;
  if (index >= count || m.openers[index].end == kNone) {
    MatchOn(m, text, index, bound, opener);
    if (index >= m.openers.size() || m.openers[index].end == kNone) return kNone;  // open to `bound`
  }
  const Matched& o = m.openers[index];
  if (o.closed) {
    if (o.end > bound) return kNone;
    if (kinds != nullptr) {
      // What the brackets hold: each kind of character whose first place after the opener is
      // before the closer. Asked of openers in order, each look goes on from the last.
      *kinds = 0;
      for (unsigned k = 0; k < 3; ++k) {
        if (FirstOfKind(text, k, open + 1, o.end - 1) < o.end - 1) *kinds |= 1u << k;
      }
    }
    return o.end;
  }
  // Left open by a line end: one within the value is no end of its look.
  if (o.end >= lineFrom || o.end >= bound) return kNone;
  return ::BalancedEnd(text, open + 1, bound, opener, opener == L'(' ? L')' : L'}', lineFrom);
}

size_t ValueLooks::FirstOfKind(const std::wstring& text, unsigned kind, size_t from, size_t limit) {
  Look& look = kinds_[kind];
  LookOn(look, text, from, limit, [&](size_t at) { return (kBracketedKinds.Of(text[at]) >> kind & 1) != 0; });
  return look.found ? look.to : limit;
}

size_t ValueLooks::DoubleBraceEnd(const std::wstring& text, size_t from, size_t bound, size_t lineFrom) {
  // A "}}" begins before bound - 1.
  LookOn(braces_, text, from, bound > 0 ? bound - 1 : 0, [&](size_t at) {
    return (text[at] == L'}' && text[at + 1] == L'}') || IsLineEndMark(text[at]);
  });
  if (!braces_.found) return kNone;
  if (text[braces_.to] == L'}') return braces_.to + 2 <= bound ? braces_.to + 2 : kNone;
  if (braces_.to >= lineFrom) return kNone;
  return ::DoubleBraceEnd(text, from, bound, lineFrom);
}

bool IsStatusWord(const std::wstring& text, size_t start, size_t end) {
  return IsOneOfWords(text, start, end, kStatusWords);
}

bool CountersOnly(const std::wstring& text, size_t start, size_t end) {
  size_t cookies = 0;
  for (size_t at = start; at < end;) {
    size_t sign = at;
    while (sign < end && (IsAlphaNumeric(text[sign]) || text[sign] == L'_' || text[sign] == L'-')) ++sign;
    if (sign == at || sign >= end || text[sign] != L'=') return false;
    size_t value = sign + 1;
    size_t tag = value;
    while (tag < end && tag - value < 4 && IsAlphaNumeric(text[tag])) ++tag;
    if (tag > value && (tag >= end || text[tag] != L'.')) tag = value;
    size_t dots = 0;
    size_t p = tag;
    while (p < end && (IsDigit(text[p]) || text[p] == L'.')) dots += text[p++] == L'.' ? 1 : 0;
    if (p == tag || dots < 2) return false;
    ++cookies;
    if (p == end) break;
    if (text[p] != L';') return false;
    while (p < end && (text[p] == L';' || text[p] == L' ')) ++p;
    at = p;
  }
  return cookies > 0;
}

namespace {

// Values that say a state or nothing ("yes", "(null)", "not supported").
constexpr auto kPlainValues = masking::WordsOf<false>({
    L"yes", L"no", L"true", L"false", L"on", L"off", L"enabled", L"disabled", L"(null)",
    L"<null>", L"null", L"nil", L"(nil)", L"<nil>", L"none", L"undefined", L"~", L"read",
    L"write", L"allowed", L"disallowed", L"denied", L"granted", L"required", L"optional", L"set",
    L"unset", L"escrowed", L"present", L"missing", L"valid", L"invalid", L"expired", L"revoked",
    L"pending", L"<private>", L"<redacted>", L"[redacted]", L"all", L"any", L"supported",
    L"unsupported", L"not", L"not supported"});

// Whether the value [start, end), of the marks `marks`, is a substitution whose words a reader of
// words cut ("-p$(cat" of "-p$(cat /run/pw)", fish's "(security" of "(security
// find-generic-password -w)"): one that closes on its line.
bool IsCutSubstitution(const std::wstring& text, size_t start, size_t end, const MarkSet& marks,
                       ValueLooks* looks) {
  if (end - start < 2 || !((text[start] == L'$' && IsMarkOf(text[start + 1], L"{(")) || text[start] == L'('))
    return false;
  // A command's line is long ("$(/usr/bin/curl -s -X POST ... )"): its closer is looked for
  // to a bound of its own, once for the word, and no further than the line's end after the
  // word.
  const size_t bound = end - start >= 16 * kReferenceLook ? end : std::min(text.size(), start + 16 * kReferenceLook);
  // A reader's values on one line look past each other: what the look from one found is kept
  // for the next (ValueLooks), and where no closer stands to the line's end none is sought.
  const wchar_t closer = text[start] == L'(' || text[start + 1] == L'(' ? L')' : L'}';
  if (looks == nullptr) looks = ValueLooksScope::For(text);
  const bool mayClose = looks == nullptr ||
                        (marks.Holds(closer) && std::find(text.begin() + start + 1, text.begin() + end, closer) != text.begin() + end) ||
                        looks->ClosesBefore(text, closer, end, bound);
  if (!mayClose) return false;
  const size_t close = ReferenceEnd(text, start, bound, start, end, looks);
  return close != kNone && close >= end;
}

// Whether the value [start, end), which begins with a '$', is a path built on a variable or a
// package's variable ("$HOME/.xsession", "$dir/private/x.pem", "$insta::newkey"), or a variable
// of the environment by its name ("$CR_PAT").
bool IsVariableWord(const std::wstring& text, size_t start, size_t end) {
  if (end - start > 2) {
    size_t name = start + 1;
    while (name < end && (IsAlphaNumeric(text[name]) || text[name] == L'_')) ++name;
    if (name > start + 1 && name < end &&
        (text[name] == L'/' || (text[name] == L':' && name + 1 < end && text[name + 1] == L':')))
      return true;
  }
  return end - start > 1 && std::all_of(text.begin() + start + 1, text.begin() + end,
                                        [](wchar_t c) { return IsUpper(c) || IsDigit(c) || c == L'_'; });
}

}  // namespace

bool CannotBeSecret(const std::wstring& text, size_t start, size_t end, bool kindOnly,
                    bool passwordOnly, ValueLooks* looks) {
  const bool listed = end > start && (text[end - 1] == L',' || text[end - 1] == L';');
  while (end > start && (text[end - 1] == L',' || text[end - 1] == L';')) --end;
  if (end == start) return true;
  // Under a key that only names a kind of thing, the shapes such keys hold, looked at first: each
  // is made of characters that no look before it hands on to a shorter part of the value (a
  // closing bracket, a quote), so that every other look finds what these do or nothing.
  if (kindOnly && end - start < 4) return true;  // (as below)
  // Under a key that only names a kind of thing, numbers of up to ten digits joined by blanks,
  // commas, dots or colons, a sign before them: a window's frame, a list of counts, a key's
  // version and number ("7:3178283765").
  if (kindOnly) {
    size_t run = 0;
    bool digit = false;
    size_t p = text[start] == L'-' ? start + 1 : start;
    for (; p < end; ++p) {
      if (IsDigit(text[p])) {
        digit = true;
        if (++run > 10) break;
      } else if (IsBlank(text[p]) || text[p] == L',' || text[p] == L'.' || text[p] == L':') {
        run = 0;
      } else {
        break;
      }
    }
    if (p == end && digit) return true;
  }
  // Under a key that only names a kind of thing, a word as people write it: of small letters,
  // the first maybe a capital ("saml", "Developer"). Capitals run together may be a key's
  // letters.
  if (kindOnly && end - start <= 24 &&
      std::all_of(text.begin() + start, text.begin() + end, IsLetter) &&
      std::all_of(text.begin() + start + 1, text.begin() + end, IsLower))
    return true;
  // ... or such words joined by '_' or '-', as a rule's tag is (auditd's key="priv_esc").
  if (kindOnly && end - start <= 32) {
    bool parts = true;
    size_t joins = 0;
    for (size_t at = start; parts && at < end;) {
      size_t partEnd = at;
      while (partEnd < end && IsLower(text[partEnd])) ++partEnd;
      parts = partEnd - at >= 2 && (partEnd == end || text[partEnd] == L'_' || text[partEnd] == L'-');
      joins += partEnd < end ? 1 : 0;
      at = partEnd + 1;
    }
    if (parts && joins > 0) return true;
  }
  // ... and a name made of such words ("CFBundleShortVersionString", "KSBrandID", "RedisKey"):
  // a key's name given as the value of another, or a type; a name of a resource under its
  // domain ("kubernetes.io/hostname"); anything shorter than four characters (a key binding's
  // "^R"): no key is that short.
  // A dotted name may end in its ':' as a key's part of it ("icom.apple.findmy:").
  if (kindOnly && (IsWordsName(text, start, end) || end - start < 4 || IsDottedName(text, start, end) ||
                   IsBundleIdentifier(text, start, end) || IsCamelName(text, start, end) ||
                   (end - start > 4 && text[end - 1] == L':' && IsDottedName(text, start, end - 1, false))))
    return true;
  // ... a constant's name after its framework's prefix of small letters ("dsAuthNodeNativeCanUseClearText").
  if (kindOnly) {
    size_t prefix = start;
    while (prefix < end && prefix - start < 4 && IsLower(text[prefix])) ++prefix;
    if (prefix > start && prefix - start <= 3 && prefix < end && IsWordsName(text, prefix, end)) return true;
  }
  // ... and an authentication mechanism's name, as SASL and D-Bus give them ("<auth>EXTERNAL</auth>").
  static constexpr auto kMechanisms = masking::WordsOf<false>(
      {L"external", L"anonymous", L"plain", L"login", L"gssapi", L"ntlm", L"cram-md5",
       L"digest-md5", L"scram-sha-1", L"scram-sha-256", L"oauthbearer", L"xoauth2",
       L"dbus_cookie_sha1", L"kerberos_v4"});
  if (kindOnly && kMechanisms.Holds(text, start, end)) return true;
  // ... and fields joined by '|', each of which cannot be one: a notification's key
  // ("0|com.example.app|121|null|10111", its user, package, number, tag and uid). The look
  // stops at the first character no field holds, so that a long value costs no more than its
  // first word.
  if (kindOnly) {
    bool bars = false;
    bool fields = true;
    for (size_t field = start; fields && field < end;) {
      size_t fieldEnd = field;
      while (fieldEnd < end && (IsAlphaNumeric(text[fieldEnd]) || IsField(text[fieldEnd]))) ++fieldEnd;
      if (field == start && fieldEnd == end) break;  // no '|': a field of its own
      fields = (fieldEnd == end || text[fieldEnd] == L'|') &&
               (fieldEnd == field || CannotBeSecret(text, field, fieldEnd, true, false, looks));
      bars = bars || fieldEnd < end;
      field = fieldEnd + 1;
    }
    if (bars && fields) return true;
  }
  if (kindOnly) {
    size_t slash = start;
    while (slash < end && (IsLower(text[slash]) || text[slash] == L'.' || text[slash] == L'-')) ++slash;
    if (slash < end && text[slash] == L'/' &&
        std::find(text.begin() + start, text.begin() + slash, L'.') != text.begin() + slash &&
        std::all_of(text.begin() + slash + 1, text.begin() + end,
                    [](wchar_t c) { return IsLower(c) || std::wcschr(L"/.-_", c); }))
      return true;
  }
  // The ASCII characters the value holds, taken in one look: a rule that needs one of them passes
  // a value without it at once, without walking it. A value longer than kReferenceLook is taken
  // to hold every one, and is walked by each rule as before.
  const MarkSet marks = end - start > kReferenceLook ? MarkSet::Every() : MarkSet::In(text, start, end);
  // A reference other than the environment's words holds one of "`{$(" or, a configuration's,
  // a '.' (IsReference); a cookie holds its '='. A value that opens a bracket it never closes
  // begins none (as IsReference finds).
  static constexpr MarkSet kReferenceMarks(L"`{$(.", false);
  static constexpr MarkSet kClosers(L")}", false);
  const bool mayReference = marks.HoldsAny(kReferenceMarks) && !(text[start] == L'(' && !marks.HoldsAny(kClosers));
  if ((mayReference ? IsReference(text, start, end) : end - start >= 2 && ReadsEnvironment(text, start, end)) ||
      (marks.Holds(L'=') && CountersOnly(text, start, end)))
    return true;
  // A status word, alone or as the last part of a name ("Auth-Failure"), and an Ansible Vault
  // tag before its encrypted block ("!vault |").
  {
    // The marks that close a sentence or the code around it ("required`);") aside.
    size_t last = end;
    static constexpr MarkSet kClosings(L"`);,.'\"", true);
    while (last > start && kClosings.Holds(text[last - 1])) --last;
    size_t part = last;
    while (part > start && IsLetter(text[part - 1])) --part;
    if (part < last && (part == start || text[part - 1] == L'-') && IsStatusWord(text, part, last))
      return true;
    if (text[start] == L'!' && (IsWord(text, start, end, L"!vault") || IsWord(text, start, end, L"!vault |")))
      return true;
  }
  // A value that opens a bracket ("(x", "(null)", fish's "(security ...)") is, of the rules
  // below, only a plain value or a substitution: each other asks for another first character, or
  // for a value with no '(' in it.
  if (text[start] == L'(') return kPlainValues.Holds(text, start, end) || IsCutSubstitution(text, start, end, marks, looks);
  // An authorization's scheme alone, the credentials joined after it in code ("Basic " +
  // "user:pw", "Bearer " + token): it says which scheme, no secret.
  if (masking::Folded(text[start]) == L'b') {
    size_t word = end;
    while (word > start && IsBlank(text[word - 1])) --word;
    if (masking::WordIsFolded(text, start, word, L"basic") ||
        masking::WordIsFolded(text, start, word, L"bearer"))
      return true;
  }
  // A secret's name in its store, a path of words in small letters ("--secret-id prod/db",
  // "SecretId: 'myapp/prod/db-creds'"): under a key that holds more than passwords, a name.
  if (!passwordOnly && end - start <= 64 && marks.Holds(L'/')) {
    size_t parts = 0;
    bool named = true;
    for (size_t at = start; named && at <= end;) {
      size_t partEnd = at;
      while (partEnd < end && (IsLower(text[partEnd]) || (partEnd > at && (IsDigit(text[partEnd]) ||
                                                                          text[partEnd] == L'-' || text[partEnd] == L'_'))))
        ++partEnd;
      named = partEnd - at >= 2 && (partEnd == end || text[partEnd] == L'/');
      ++parts;
      at = partEnd + 1;
    }
    if (named && parts >= 2) return true;
  }
  // A key of the Windows registry by its path from its hive ("HKEY_LOCAL_MACHINE\\Software\\..."):
  // a registry's key is a place, named.
  if (Lower(text[start]) == L'h') {
    for (const wchar_t* hive : {L"hkey_local_machine", L"hkey_current_user", L"hkey_classes_root", L"hkey_users",
                                L"hkey_current_config"}) {
      if (StandsAt(text, start, end, hive) && (start + std::wcslen(hive) == end || text[start + std::wcslen(hive)] == L'\\'))
        return true;
    }
  }
  // A resource's name in a cloud's form ("arn:aws:secretsmanager:us-east-1:123456789012:secret:prod/db-AbCdEf").
  if (end - start > 8 && LiteralAt(text, start, L"arn:") && IsLower(text[start + 4])) return true;
  // A version or a range of them a requirement gives after its operator ("google-auth==2.28.1",
  // the value after the key's '=' beginning with the second; "jsonwebtoken": "^9.0.0", pod's
  // '~> 1.6'): the key is a package's name.
  size_t version = start;
  static constexpr MarkSet kOperators(L"^~=<>", true);
  while (version < end && version - start < 3 && kOperators.Holds(text[version])) ++version;
  if (version > start && version < end && text[version] == L' ') ++version;
  if (!passwordOnly && version > start && end - version >= 3 && IsDigit(text[version])) {
    size_t at = version;
    size_t dots = 0;
    while (at < end && (IsDigit(text[at]) || text[at] == L'.')) dots += text[at++] == L'.' ? 1 : 0;
    while (at < end && (IsLower(text[at]) || IsDigit(text[at]))) ++at;  // "rc1", "post2"
    if (at == end && dots > 0) return true;
  }
  // A key's type as ssh writes it ("Server host key: ssh-ed25519 SHA256:..."): a name.
  if (IsAmong(Lower(text[start]), L"ses") &&
      (StandsAt(text, start, end, L"ssh-") || StandsAt(text, start, end, L"ecdsa-sha2-") ||
       StandsAt(text, start, end, L"sk-ssh-")) &&
      std::all_of(text.begin() + start, text.begin() + end,
                  [](wchar_t c) { return IsLower(c) || IsDigit(c) || c == L'-' || c == L'@' || c == L'.'; }))
    return true;
  // An age recipient, a public key ("age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p").
  if (end - start >= 50 && LiteralAt(text, start, L"age1") &&
      std::all_of(text.begin() + start + 4, text.begin() + end, [](wchar_t c) { return IsLower(c) || IsDigit(c); }))
    return true;
  // A closing bracket of the sentence around it ("(using password: NO)").
  if (end - start > 1 && end - start <= kReferenceLook && text[end - 1] == L')' &&
      std::find(text.begin() + start, text.begin() + end, L'(') == text.begin() + end)
    return CannotBeSecret(text, start, end - 1, kindOnly, passwordOnly, looks);
  // A value that begins with a '$' is, of the rules below, only a variable or a substitution: each
  // other asks for another first character.
  if (text[start] == L'$') return IsVariableWord(text, start, end) || IsCutSubstitution(text, start, end, marks, looks);
  // Python's string of characters or bytes as a value ("u'ed'"): what it holds.
  if (end - start >= 3 && (text[start] == L'u' || text[start] == L'b') &&
      (text[start + 1] == L'\'' || text[start + 1] == L'"') && text[end - 1] == text[start + 1])
    return CannotBeSecret(text, start + 2, end - 1, kindOnly, passwordOnly, looks);
  // A type in brackets, an array's or a dictionary's ("pinnedKeys: [SecKey]", "[ScreenKey:
  // SplitRatios]"), and a member of the type the code expects, called (".init(self)"): code
  // declares or builds what will hold the value.
  if (end - start >= 4 && text[start] == L'[' && text[end - 1] == L']' && end - start <= 64) {
    bool names = true;
    size_t name = start + 1;
    while (names && name < end - 1) {
      const size_t word = name;
      while (name < end - 1 && IsAlphaNumeric(text[name])) ++name;
      names = IsWordsName(text, word, name);
      while (name < end - 1 && (text[name] == L':' || IsBlank(text[name]))) ++name;
      names = names && (name == end - 1 || IsUpper(text[name]));
    }
    if (names) return true;
  }
  if (end - start >= 4 && text[start] == L'.' && IsLower(text[start + 1])) {
    size_t name = start + 1;
    while (name < end && IsLetter(text[name])) ++name;
    if (name < end && text[name] == L'(') return true;
  }
  // A comparison, not an assignment ("if password != confirm_password").
  static constexpr auto kComparisons = masking::WordsOf<false>(
      {L"!=", L"==", L"===", L"!==", L"<=", L">=", L"=~"});
  if (kComparisons.Holds(text, start, end)) return true;
  // A call's result assigned ("var session = URLSession(configuration: .ephemeral)"): a name
  // of letters before its bracket, as code calls one.
  if (IsLetter(text[start]) && marks.Holds(L'(')) {
    size_t name = start;
    // A path of Rust's or C++'s too ("Uuid::new_v4()"), digits after a name's first letter.
    while (name < end && (IsLetter(text[name]) || text[name] == L'.' || text[name] == L'_' ||
                          (name > start && (IsDigit(text[name]) || LiteralAt(text, name, L"::") ||
                                            (text[name] == L':' && text[name - 1] == L':')))))
      ++name;
    // After the bracket, nothing, or an argument's label of letters before its ':' (Swift's).
    size_t label = name + 1;
    while (label < end && IsLetter(text[label])) ++label;
    const bool called = label + 1 == end && (text[label] == L':' || text[label] == L')');
    if (name - start >= 3 && name < end && text[name] == L'(' && IsLetter(text[start]) &&
        called && (start == 0 || (text[start - 1] != L'"' && text[start - 1] != L'\'')) &&
        (IsWordsName(text, start, name) ||
         std::find_if(text.begin() + start, text.begin() + name, [](wchar_t c) { return c == L'.' || c == L':'; }) !=
             text.begin() + name))
      return true;
  }
  // A type a parameter or a field is declared with, before the ',' or ';' that ends it
  // ("password: BinaryLike,", "token: string;").
  static constexpr auto kTypes = masking::WordsOf<false>(
      {L"string", L"number", L"boolean", L"any", L"unknown", L"object", L"buffer", L"str", L"bytes",
       L"uint8array"});
  if (listed && (IsWordsName(text, start, end) || kTypes.Holds(text, start, end))) return true;
  // An address without a user's part ("proxy_pass http://localhost:5601;"): where the value is
  // sent, no password.
  if (marks.Holds(L':')) {
    size_t scheme = start;
    while (scheme < end && scheme - start < 10 && IsLower(text[scheme])) ++scheme;
    if (scheme > start && LiteralAt(text, scheme, L"://") && scheme + 3 < end &&
        std::find(text.begin() + scheme, text.begin() + end, L'@') == text.begin() + end &&
        std::none_of(text.begin() + scheme, text.begin() + end, [](wchar_t c) { return IsBlank(c); }))
      return true;
  }
  // What a build service writes for a secret it hid ("GITHUB_TOKEN=[secure]"), and a prompt's
  // placeholder of one letter ("%p", "%u").
  static constexpr auto kHidden = masking::WordsOf<false>(
      {L"[secure]", L"[filtered]", L"[masked]", L"[hidden]"});
  if (kHidden.Holds(text, start, end)) return true;
  if (end - start == 2 && text[start] == L'%' && IsLetter(text[start + 1])) return true;
  // A lone '-' has the program read the value from its standard input.
  if (end - start == 1 && text[start] == L'-') return true;
  // A value already masked ("Password: ********", as dscl writes it), or left unknown ("????",
  // a bundle's signature unset).
  if (std::all_of(text.begin() + start, text.begin() + end, [](wchar_t c) { return c == L'*'; }) ||
      std::all_of(text.begin() + start, text.begin() + end, [](wchar_t c) { return c == L'?'; }))
    return true;
  // A type's or a placeholder's name in angle brackets ("<AuthorizationRef>", "<password>"), and
  // a handle written in hexadecimal ("0x600003b4c000", "0x7a1"): a pointer or a number.
  if (end - start >= 3 && text[start] == L'<' && text[end - 1] == L'>' &&
      std::all_of(text.begin() + start + 1, text.begin() + end - 1,
                  [](wchar_t c) { return IsLetter(c) || c == L'_' || c == L'-'; }))
    return true;
  if (end - start >= 3 && end - start <= 18 && text[start] == L'0' && text[start + 1] == L'x' &&
      std::all_of(text.begin() + start + 2, text.begin() + end,
                  [](wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'f'); }))
    return true;
  // A placeholder of X's, in groups or not ("XXXXX-XXXXX-XXXXX", "xxxxxxxx").
  if (end - start >= 4 && (text[start] == L'X' || text[start] == L'x') &&
      std::all_of(text.begin() + start, text.begin() + end,
                  [&](wchar_t c) { return c == text[start] || c == L'-' || c == L'_'; }))
    return true;
  // ... and one written in words joined by '_' or '-' that asks for the value
  // ("your_mysql_root_password", "account_password_goes_here", "YOUR_API_KEY").
  if (marks.Holds(L'_') || marks.Holds(L'-')) {
    size_t parts = 0;
    size_t first = start;
    size_t lastPart = start;
    bool words = true;
    for (size_t at = start; words && at <= end;) {
      size_t partEnd = at;
      while (partEnd < end && IsLetter(text[partEnd])) ++partEnd;
      words = partEnd > at && (partEnd == end || text[partEnd] == L'_' || text[partEnd] == L'-');
      if (parts++ == 0) first = partEnd;
      lastPart = at;
      at = partEnd + 1;
    }
    if (words && parts >= 2 && (IsWord(text, start, first, L"your") || IsWord(text, lastPart, end, L"here")))
      return true;
  }
  if (kPlainValues.Holds(text, start, end)) return true;
  // A number: of one to three digits, a sign and a fraction aside (a PIN has four or more).
  size_t at = start;
  if (text[at] == L'-' || text[at] == L'+') ++at;
  size_t digits = at;
  while (digits < end && IsDigit(text[digits])) ++digits;
  if (digits > at) {
    size_t fraction = digits;
    if (fraction + 1 < end && text[fraction] == L'.') {
      ++fraction;
      while (fraction < end && IsDigit(text[fraction])) ++fraction;
    }
    // Under a password's key, a switch's 0 or 1 ("askForPassword = 1") is still no password.
    if (fraction == end && digits - at <= 3 &&
        (!passwordOnly || (end - start == 1 && (text[start] == L'0' || text[start] == L'1'))))
      return true;
  }
  // A path: from the root, a home or the working folder, of path characters, and of two
  // components or one plain name ("/tmp"). A password written as a path is no password.
  const bool rooted = text[start] == L'/' || (text[start] == L'~' && LiteralAt(text, start, L"~/")) ||
                      (text[start] == L'.' && (LiteralAt(text, start, L"./") || LiteralAt(text, start, L"../")));
  if (rooted) {
    size_t slashes = 0;
    bool plain = true;
    // A component of capitals, small letters and digits run together, six or more, is a piece
    // of a base64 key that begins with '/', no folder's name.
    bool keyPiece = false;
    size_t pieceStart = start;
    int kinds = 0;
    size_t p = start;
    for (; p < end; ++p) {
      const wchar_t c = text[p];
      if (c == L'/' || !(IsUpper(c) || IsLower(c) || IsDigit(c))) {
        keyPiece = keyPiece || (c == L'/' && kinds == 7 && p - pieceStart >= 6);
        kinds = c == L'/' ? 0 : 8;
        pieceStart = p + 1;
      } else if (kinds < 8) {
        kinds |= IsUpper(c) ? 1 : IsLower(c) ? 2 : 4;
      }
      if (c == L'/') {
        ++slashes;
      } else if (!IsAlphaNumeric(c) && c <= 0x7f && !std::wcschr(L"._-+@~%:,", c)) {
        break;
      }
      plain = plain && (c == L'/' || IsLower(c));
    }
    keyPiece = keyPiece || (kinds == 7 && end - pieceStart >= 6);
    if (p == end && (slashes >= 2 || plain) && !keyPiece) return true;
  }
  // (A digest's name begins with an 's' or an 'm'.)
  if ((Lower(text[start]) == L's' || Lower(text[start]) == L'm') && DigestEnd(text, start) == end) return true;
  if ((marks.Holds(L'@') || marks.Holds(L'{')) && IsObjectReference(text, start, end)) return true;
  // A class's name before the brace of its fields, as an object prints itself ("Token: Token {
  // kind: ContainerToken, ... }").
  if (end - start >= 3 && IsUpper(text[start]) &&
      std::all_of(text.begin() + start + 1, text.begin() + end, IsAlphaNumeric) &&
      (IsWordsName(text, start, end) ||
       std::all_of(text.begin() + start + 1, text.begin() + end, IsLower)) &&
      LiteralAt(text, end, L" {"))
    return true;
  // A reference to where the value is kept: a variable of the environment ("$CR_PAT",
  // "${DB_PASSWORD}", "${{ secrets.TOKEN }}", "$(cat token)", read above by their first
  // character), or a file of keys or certificates ("key.pem", "/etc/ssl/ca.crt", "release.jks").
  // A keychain's item or a variable named for a tool to read the password from
  // ("@keychain:AC_PASSWORD", "@env:AC_PASSWORD").
  if (text[start] == L'@' && (StandsAt(text, start, end, L"@keychain:") || StandsAt(text, start, end, L"@env:")))
    return true;
  // A Kerberos principal, its realm in capitals ("jdoe@CORP.EXAMPLE.COM").
  if (marks.Holds(L'@')) {
    size_t sign = start;
    while (sign < end && (IsLower(text[sign]) || IsDigit(text[sign]) || IsField(text[sign]) || text[sign] == L'/'))
      ++sign;
    size_t realm = sign + 1;
    bool dot = false;
    while (realm < end && (IsUpper(text[realm]) || IsDigit(text[realm]) || IsField(text[realm]))) {
      dot = dot || text[realm] == L'.';
      ++realm;
    }
    if (sign > start && sign < end && text[sign] == L'@' && realm == end && realm > sign + 1 && dot)
      return true;
  }
  // The extension begins at the value's last dot, nine characters from its end at most.
  {
    static constexpr auto kExtensions = masking::WordsOf<false>(
        {L".pem", L".key", L".crt", L".cer", L".der", L".p12", L".pfx", L".jks", L".p8", L".pub",
         L".csr", L".keystore"});
    size_t dot = marks.Holds(L'.') ? end : start;
    while (dot > start && end - dot < 9 && text[dot - 1] != L'.') --dot;
    if (dot > start + 1 && text[dot - 1] == L'.' && kExtensions.Holds(text, dot - 1, end) &&
        std::all_of(text.begin() + start, text.begin() + dot - 1,
                    [](wchar_t c) { return IsAlphaNumeric(c) || std::wcschr(L"/._-~", c); }))
      return true;
  }
  // Under a key that only names a kind of thing, a pair of another key's, a word of small letters
  // before its '=' that names no secret ("Created wheel for google-auth:
  // filename=google_auth-2.28.1-py3-none-any.whl"): its key says what the value is. (Its value
  // may hold what hands a shorter part on: it is looked at last.)
  if (kindOnly) {
    size_t sign = start;
    while (sign < end && sign - start <= 16 && IsLower(text[sign])) ++sign;
    if (sign - start >= 4 && sign + 1 < end && text[sign] == L'=' &&
        masking::SecretWordIn(text, start, sign) == masking::npos)
      return true;
  }
  return false;
}

size_t PublicFingerprintEnd(const std::wstring& text, size_t at) {
  if (at > 0 && IsAlphaNumeric(text[at - 1])) return at;
  const size_t end = DigestEnd(text, at);
  if (end == at) return at;
  // The words before, on the line, nearest first.
  size_t wordEnd = at;
  const size_t limit = at > kLookBack ? at - kLookBack : 0;
  for (size_t words = 0; words < kWordsBefore; ++words) {
    while (wordEnd > limit && IsBlank(text[wordEnd - 1])) --wordEnd;
    size_t wordStart = wordEnd;
    while (wordStart > limit && !IsBlank(text[wordStart - 1]) && text[wordStart - 1] != L'\n' &&
           text[wordStart - 1] != L'\r')
      --wordStart;
    if (wordStart == wordEnd) break;
    size_t bare = wordEnd;
    while (bare > wordStart && (text[bare - 1] == L':' || text[bare - 1] == L',')) --bare;
    if (IsKeyType(text, wordStart, bare) || IsWord(text, wordStart, bare, L"fingerprint"))
      return end;
    // A key's length in bits first on its line ("256 SHA256:... ann@mbp (ED25519)", as ssh-keygen
    // -l and ssh-add -l list keys).
    const bool lineStart = wordStart == 0 || text[wordStart - 1] == L'\n' || text[wordStart - 1] == L'\r';
    if (words == 0 && lineStart && bare - wordStart >= 3 && bare - wordStart <= 5 &&
        std::all_of(text.begin() + wordStart, text.begin() + bare, IsDigit))
      return end;
    if (wordStart == limit || lineStart) break;
    wordEnd = wordStart;
  }
  // ... or its type in brackets last on its line, within a comment's length after it.
  size_t lineEnd = end;
  while (lineEnd < text.size() && lineEnd - end < kLookBack && text[lineEnd] != L'\n' && text[lineEnd] != L'\r')
    ++lineEnd;
  while (lineEnd > end && IsBlank(text[lineEnd - 1])) --lineEnd;
  size_t last = lineEnd;
  while (last > end && !IsBlank(text[last - 1])) --last;
  if (last > end && text[last] == L'(' && text[lineEnd - 1] == L')' && IsKeyType(text, last, lineEnd))
    return end;
  return at;
}

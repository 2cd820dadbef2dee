// peluxdiagnose's record of the environment: env's output cut into variables, each written on
// its own with its credentials masked.
#include "DiagnoseEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "StringUtils.h"

namespace {

const size_t npos = std::wstring::npos;
const wchar_t kMask[] = L"***";

bool Contains(const std::wstring& text, const wchar_t* piece) { return text.find(piece) != npos; }

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsAsciiAlphaNumeric(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool IsSchemeCharacter(wchar_t c) {
  return IsAsciiAlphaNumeric(c) || c == L'+' || c == L'-' || c == L'.';
}

// Whether `word` (lower case) stands at `at`, in any case.
bool MatchesAt(const std::wstring& text, size_t at, const wchar_t* word) {
  for (size_t i = 0; word[i] != L'\0'; ++i) {
    if (at + i >= text.size()) return false;
    wchar_t c = text[at + i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != word[i]) return false;
  }
  return true;
}

size_t LineEnd(const std::wstring& text, size_t from) {
  const size_t end = text.find_first_of(L"\r\n", from);
  return end == npos ? text.size() : end;
}

// The log goes to support staff: variables that hold credentials are recorded by name only.
// CRED also covers CREDENTIAL; PWD masks the working folder's variables too, a small loss
// beside MYSQL_PWD and its kind.
bool IsSecretName(const std::wstring& name) {
  std::wstring upper = name;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  for (const wchar_t* word : {L"PASS", L"PWD", L"SECRET", L"TOKEN", L"KEY", L"CRED", L"AUTH"}) {
    if (Contains(upper, word)) return true;
  }
  return false;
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
  // The text with each run of overlapping or touching ranges written as one "***".
  std::wstring Done() {
    std::sort(ranges_.begin(), ranges_.end());
    std::wstring result;
    size_t copied = 0;
    for (size_t i = 0; i < ranges_.size();) {
      const size_t start = ranges_[i].first;
      size_t end = ranges_[i].second;
      for (++i; i < ranges_.size() && ranges_[i].first <= end; ++i)
        end = std::max(end, ranges_[i].second);
      result.append(text_, copied, start - copied);
      result += kMask;
      copied = end;
    }
    result.append(text_, copied, npos);
    return result;
  }

 private:
  const std::wstring& text_;
  std::vector<std::pair<size_t, size_t>> ranges_;
};

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

// Where a word of a value may begin: after white space or a separator of options, lists,
// assignments and quotes.
bool IsWordBoundary(wchar_t c) {
  return IsSpace(c) || (c != L'\0' && std::wcschr(L"=,;\"'<([", c) != nullptr);
}

// The closing quote of a text quoted from before `from`, a '\' taking the character after it
// ("pa\"ss w0rd" is one text), or the line's end when the quote is never closed.
size_t ClosingQuote(const std::wstring& text, size_t from, wchar_t quote) {
  for (size_t at = from; at < text.size(); ++at) {
    if (text[at] == L'\\')
      ++at;
    else if (text[at] == quote)
      return at;
  }
  return LineEnd(text, from);
}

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

// The password of every "scheme://user:password@" and scheme-relative "//user:password@" (after
// white space, a quote or a separator): a proxy's or a database's address carries one in a
// variable of any name. An address's user info ends at the last '@' of its authority, so the
// user name may hold an '@' or a '\' ("https://me@example.com:pw@git.example",
// "http://DOMAIN\me@corp:pw@proxy"): it ends at the first ':' with no '/' or white space before
// it. The password runs from there to the last '@' before the next white space or the next
// "://", so a password holding an '@' or a '/' is masked whole, several addresses in one value
// each, and a value of several lines line by line. Text after a port that holds an '@' is masked
// too ("http://me@host:8080/x?to=a@b" loses "8080/x?to=a"): more masked, never less.
void MaskAddressPasswords(const std::wstring& text, Masked& masked) {
  size_t at = 0;
  while ((at = text.find(L"//", at)) != npos) {
    const size_t slashes = at;
    const size_t user = at + 2;
    at = user;
    if (slashes > 0 && text[slashes - 1] == L':') {
      if (slashes < 2 || !IsSchemeCharacter(text[slashes - 2])) continue;
    } else if (slashes > 0 && !IsWordBoundary(text[slashes - 1])) {
      continue;
    }
    size_t colon = user;
    while (colon < text.size() && !IsSpace(text[colon]) && text[colon] != L':' &&
           text[colon] != L'/')
      ++colon;
    if (colon >= text.size() || text[colon] != L':') continue;
    const size_t sign = FindPasswordSpan(text, colon + 1).sign;
    if (sign == npos) continue;
    masked.Mask(colon + 1, sign);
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

// The words a secret key ends in, in any case, a '_' standing for '_' or '-' ("X-Api-Key").
// "token" also ends "access_token". "pwd" is a key before '=' only, as a connection string's
// "Pwd=" gives it: "PWD": "/home/me" names the working folder.
struct SecretKey {
  const wchar_t* word;
  bool equalsOnly;
};
const SecretKey kSecretKeys[] = {
    {L"password", false},      {L"passwd", false},      {L"secret", false},
    {L"token", false},         {L"api_key", false},     {L"apikey", false},
    {L"authorization", false}, {L"credentials", false}, {L"pwd", true},
};

bool MatchesKeyWordAt(const std::wstring& text, size_t at, const wchar_t* word) {
  for (size_t i = 0; word[i] != L'\0'; ++i) {
    if (at + i >= text.size()) return false;
    wchar_t c = text[at + i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (word[i] == L'_' ? c != L'_' && c != L'-' : c != word[i]) return false;
  }
  return true;
}

bool IsKeyCharacter(wchar_t c) {
  return IsAsciiAlphaNumeric(c) || c == L'-' || c == L'_' || c == L'.';
}

// Where the value of a secret key whose last word stands at `at` begins, or npos when no secret
// key ends there: "key=value", "key = value", "key: value" and JSON's "key": "value". A key ends
// in its word ("spring.datasource.password", "GITHUB_TOKEN", "-Ddb.passwd"), so that
// "PASSWORD_HINT_FILE=" and "max_tokens=" are no secret keys. A ':' takes a blank after it or a
// quoted key before it: "PATH=/srv/secret:/bin" keeps its next folder.
size_t KeyedValueAt(const std::wstring& text, size_t at) {
  for (const SecretKey& key : kSecretKeys) {
    if (!MatchesKeyWordAt(text, at, key.word)) continue;
    size_t next = at + std::wcslen(key.word);
    const bool quoted = next < text.size() && IsQuote(text[next]);
    if (quoted) ++next;
    while (next < text.size() && IsBlank(text[next])) ++next;
    if (next >= text.size()) continue;
    const bool colon = text[next] == L':' && !key.equalsOnly &&
                       (quoted || (next + 1 < text.size() && IsBlank(text[next + 1])));
    if (text[next] != L'=' && !colon) continue;
    for (++next; next < text.size() && IsBlank(text[next]);) ++next;
    return next;
  }
  return npos;
}

// Where the value of a long option named as a secret key and standing at `at` begins ("--password
// value", "--api-key value"; "--password=value" is a key before '='), or npos. A next word that
// is a long option itself is no value: "--no-password --verbose" keeps its option.
size_t OptionValueAt(const std::wstring& text, size_t at) {
  if (text.compare(at, 2, L"--") != 0 || (at > 0 && !IsWordBoundary(text[at - 1]))) return npos;
  size_t end = at + 2;
  while (end < text.size() && IsKeyCharacter(text[end])) ++end;
  if (end >= text.size() || !IsBlank(text[end])) return npos;
  bool secret = false;
  for (const SecretKey& key : kSecretKeys) {
    const size_t length = std::wcslen(key.word);
    secret = secret || (!key.equalsOnly && end - (at + 2) >= length &&
                        MatchesKeyWordAt(text, end - length, key.word));
  }
  if (!secret) return npos;
  while (end < text.size() && IsBlank(text[end])) ++end;
  if (end >= text.size() || IsSpace(text[end]) || text.compare(end, 2, L"--") == 0) return npos;
  return end;
}

// The value of every secret key (KeyedValueAt, OptionValueAt), as options ("-Ddb.password=",
// "--password=", "--token x"), connection strings ("Server=db;Pwd=...;"), URL queries
// ("?user=me&token=..."), headers, YAML and JSON give it. A quoted value runs to its closing
// quote (or the line's end); any other to white space, ';' or '&', and when the key stands just
// after a quote ('-H 'X-Api-Key: ...' -v'), to that quote. Either ends where another secret key
// or such an option begins: in "-Dpassword=a1,-Ddb.password=\"two w0rds\"" the first value must not swallow the
// second key, or the second value's quotes are never seen and half of it is left in the clear.
// What stands before that key (",-Ddb.") is masked with the first value: it may as well be the
// end of a credential of another shape whose mark the first value took.
void MaskKeyedValues(const std::wstring& text, Masked& masked) {
  size_t at = 0;
  while (at < text.size()) {
    size_t keyStart = at;
    size_t start = KeyedValueAt(text, at);
    if (start != npos) {
      while (keyStart > 0 && IsKeyCharacter(text[keyStart - 1])) --keyStart;
    } else {
      start = OptionValueAt(text, at);
    }
    if (start == npos) {
      ++at;
      continue;
    }
    const bool enclosed = keyStart > 0 && IsQuote(text[keyStart - 1]);
    const wchar_t enclosing = enclosed ? text[keyStart - 1] : L'\0';
    size_t limit = npos;
    if (start < text.size() && IsQuote(text[start])) {
      const wchar_t quote = text[start++];
      limit = ClosingQuote(text, start, quote);
    }
    size_t end = start;
    while (end < text.size() && end != limit && KeyedValueAt(text, end) == npos &&
           OptionValueAt(text, end) == npos &&
           (limit != npos || (!IsSpace(text[end]) && text[end] != L';' && text[end] != L'&' &&
                              !(enclosed && text[end] == enclosing))))
      ++end;
    if (end > start) masked.Mask(start, end);
    // The look goes on after the key, not after its value, so that no key is passed over
    // whatever a value took: as each shape, each key is found in the text as it stands.
    ++at;
  }
}

// What follows an "Authorization:" or "Proxy-Authorization:" header (any case) on its line: the
// scheme and the credentials, whatever the scheme. A header quoted as a whole ("-H 'Authorization:
// Basic ...' -v") ends at its closing quote.
void MaskAuthorization(const std::wstring& text, Masked& masked) {
  static const wchar_t kHeader[] = L"authorization:";
  size_t at = 0;
  while (at < text.size()) {
    if (!MatchesAt(text, at, kHeader)) {
      ++at;
      continue;
    }
    size_t name = at;
    while (name > 0 && (IsAsciiAlphaNumeric(text[name - 1]) || text[name - 1] == L'-')) --name;
    const wchar_t quote = name > 0 && IsQuote(text[name - 1]) ? text[name - 1] : L'\0';
    size_t start = at + std::wcslen(kHeader);
    while (start < text.size() && IsBlank(text[start])) ++start;
    size_t end = LineEnd(text, start);
    if (quote != L'\0') end = std::min(end, std::min(text.find(quote, start), text.size()));
    if (end > start) masked.Mask(start, end);
    at = std::max(end, start);
  }
}

bool IsTokenCharacter(wchar_t c) {
  return IsAsciiAlphaNumeric(c) || (c != L'\0' && std::wcschr(L"-._~+/=", c) != nullptr);
}

// Whether the word "Basic" at `word` stands where an authorization scheme does: first in the
// value, or after a ':' or '=' with blanks and a quote between ("Authorization":"Basic ...",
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

// The shapes a credential takes in a value of any name; each finds its ranges in the value as
// it stands.
void (*const kValueMasks[])(const std::wstring&, Masked&) = {
    MaskAddressPasswords, MaskBareAddressPasswords, MaskKeyedValues, MaskAuthorization,
    MaskSchemeTokens,
};

// The variable as the log records it: masked (MaskVariable), and when its bytes are not UTF-8
// written with those above 0x7f as \xHH and "\" as "\\" (so that an escape is never mistaken
// for the text): one value of another encoding costs the log nothing but itself.
std::wstring RecordedText(const std::string& bytes) {
  std::vector<Pelux::UTF32> units(bytes.size() + 1);
  const Pelux::UTF8* source = reinterpret_cast<const Pelux::UTF8*>(bytes.data());
  Pelux::UTF32* target = units.data();
  if (Pelux::ConvertUTF8toUTF32(&source, source + bytes.size(), &target, target + units.size(),
                                Pelux::strictConversion) == Pelux::conversionOK)
    return MaskVariable(std::wstring(units.data(), target));
  // Masked while each byte still stands for itself, escaped only then: escaped first, the host
  // of "app:s3cret@\xe9quipe.example" begins with a "\", which no host does, and the password
  // before it was left in the clear.
  std::wstring text;
  for (const char byte : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  std::wstring escaped;
  for (const wchar_t c : MaskVariable(text)) {
    if (c == L'\\') {
      escaped += L"\\\\";
    } else if (c >= 0x80) {
      wchar_t hex[5];
      std::swprintf(hex, 5, L"\\x%02x", static_cast<unsigned>(c));
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::wstring MaskVariable(const std::wstring& variable) {
  const size_t equals = variable.find(L'=');
  if (equals != npos && IsSecretName(variable.substr(0, equals)))
    return variable.substr(0, equals + 1) + kMask;
  const size_t valueStart = equals == npos ? 0 : equals + 1;
  const std::wstring value = variable.substr(valueStart);
  Masked masked(value);
  for (const auto mask : kValueMasks) mask(value, masked);
  return variable.substr(0, valueStart) + masked.Done();
}

std::vector<std::wstring> RecordedVariables(const std::string& output,
                                            const std::vector<std::string>& environment) {
  // env prints the entries in the environment's own order, so each is looked for only where
  // the one before it ended. Taken longest first, an entry holding another and the first line
  // of the next ("Z=1\nAPI_TOKEN=first" beside "Z=1" and "API_TOKEN=first\nsecondLine...")
  // took that line from its owner, and the owner's further lines were recorded as variables of
  // their own, unmasked. A line no entry begins at is a variable of its own.
  size_t next = 0;
  std::vector<std::wstring> recorded;
  size_t position = 0;
  while (position < output.size()) {
    std::string variable;
    bool ended = true;
    const std::string* whole = next < environment.size() ? &environment[next] : nullptr;
    if (whole != nullptr && output.compare(position, whole->size(), *whole) == 0 &&
        position + whole->size() < output.size() && output[position + whole->size()] == '\n') {
      variable = *whole;
      position += whole->size() + 1;
      ++next;
    } else {
      const size_t newline = output.find('\n', position);
      ended = newline != std::string::npos;
      const size_t end = ended ? newline : output.size();
      variable = output.substr(position, end - position);
      position = ended ? end + 1 : end;
    }
    recorded.push_back(RecordedText(variable) + (ended ? L"\n" : L""));
  }
  return recorded;
}

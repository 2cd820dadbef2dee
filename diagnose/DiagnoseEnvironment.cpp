// peluxdiagnose's record of the environment: env's output cut into variables, each written on
// its own with its credentials masked.
#include "DiagnoseEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>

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

// Collects the text with some of its ranges written as "***".
class Masked {
 public:
  explicit Masked(const std::wstring& text) : text_(text) {}
  // Masks [start, end) of the text; ranges come in order and do not overlap.
  void Mask(size_t start, size_t end) {
    result_.append(text_, copied_, start - copied_);
    result_ += kMask;
    copied_ = end;
  }
  std::wstring Done() {
    result_.append(text_, copied_, npos);
    return result_;
  }

 private:
  const std::wstring& text_;
  std::wstring result_;
  size_t copied_ = 0;
};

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

// The password of every "scheme://user:password@": a proxy's or a database's address carries
// one in a variable of any name. The user part (possibly empty) ends at the first ':' with no
// '/', '@' or white space before it; the password runs to the last '@' before the next white
// space or the next "://", so a password holding an '@' or a '/' is masked whole, several
// addresses in one value each, and a value of several lines line by line. Text after a port
// that holds an '@' is masked too: more masked, never less.
std::wstring MaskAddressPasswords(const std::wstring& text) {
  Masked masked(text);
  size_t at = 0;
  while ((at = text.find(L"://", at)) != npos) {
    const size_t user = at + 3;
    at = user;
    if (user == 3 || !IsSchemeCharacter(text[user - 4])) continue;
    size_t colon = user;
    while (colon < text.size() && !IsSpace(text[colon]) && text[colon] != L':' &&
           text[colon] != L'/' && text[colon] != L'@')
      ++colon;
    if (colon >= text.size() || text[colon] != L':') continue;
    const size_t sign = FindPasswordSpan(text, colon + 1).sign;
    if (sign == npos) continue;
    masked.Mask(colon + 1, sign);
    at = sign;
  }
  return masked.Done();
}

// Where a word of a value may begin: after white space or a separator of options, lists,
// assignments and quotes.
bool IsWordBoundary(wchar_t c) {
  return IsSpace(c) || (c != L'\0' && std::wcschr(L"=,;\"'<([", c) != nullptr);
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
std::wstring MaskBareAddressPasswords(const std::wstring& text) {
  Masked masked(text);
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
  return masked.Done();
}

// Where the value after a password key ("password=", "passwd=", "pwd=" in any case, after any
// prefix) standing at `at` begins, or npos when none stands there.
size_t PasswordValueAt(const std::wstring& text, size_t at) {
  for (const wchar_t* key : {L"password", L"passwd", L"pwd"}) {
    const size_t equals = at + std::wcslen(key);
    if (MatchesAt(text, at, key) && equals < text.size() && text[equals] == L'=') return equals + 1;
  }
  return npos;
}

// The value after "password=", "passwd=" or "pwd=" in any case and after any prefix, as options
// ("-Ddb.password=", "--password="), connection strings ("Server=db;Pwd=...;") and URL queries
// ("?user=me&password=...") give it. A quoted value runs to its closing quote (or the line's
// end); any other to white space, ';' or '&'. Either ends where another password key begins:
// in "-Dpassword=a1,-Ddb.password=\"two w0rds\"" the first value must not swallow the second
// key, or the second value's quotes are never seen and half of it is left in the clear. What
// stands before that key (",-Ddb.") is masked with the first value: it may as well be the end
// of a credential of another shape whose mark the first value took.
std::wstring MaskKeyedPasswords(const std::wstring& text) {
  Masked masked(text);
  size_t at = 0;
  while (at < text.size()) {
    size_t start = PasswordValueAt(text, at);
    if (start == npos) {
      ++at;
      continue;
    }
    size_t limit = npos;
    if (start < text.size() && (text[start] == L'"' || text[start] == L'\'')) {
      const wchar_t quote = text[start++];
      const size_t close = text.find(quote, start);
      limit = close == npos ? LineEnd(text, start) : close;
    }
    size_t end = start;
    while (end < text.size() && end != limit && PasswordValueAt(text, end) == npos &&
           (limit != npos ||
            (!IsSpace(text[end]) && text[end] != L';' && text[end] != L'&')))
      ++end;
    if (end > start) masked.Mask(start, end);
    at = std::max(end, start);
  }
  return masked.Done();
}

// What follows an "Authorization:" or "Proxy-Authorization:" header (any case) on its line: the
// scheme and the credentials, whatever the scheme. A header quoted as a whole ("-H 'Authorization:
// Basic ...' -v") ends at its closing quote.
std::wstring MaskAuthorization(const std::wstring& text) {
  static const wchar_t kHeader[] = L"authorization:";
  Masked masked(text);
  size_t at = 0;
  while (at < text.size()) {
    if (!MatchesAt(text, at, kHeader)) {
      ++at;
      continue;
    }
    size_t name = at;
    while (name > 0 && (IsAsciiAlphaNumeric(text[name - 1]) || text[name - 1] == L'-')) --name;
    const wchar_t quote = name > 0 && (text[name - 1] == L'"' || text[name - 1] == L'\'')
                              ? text[name - 1]
                              : L'\0';
    size_t start = at + std::wcslen(kHeader);
    while (start < text.size() && IsBlank(text[start])) ++start;
    size_t end = LineEnd(text, start);
    if (quote != L'\0') end = std::min(end, std::min(text.find(quote, start), text.size()));
    if (end > start) masked.Mask(start, end);
    at = std::max(end, start);
  }
  return masked.Done();
}

bool IsTokenCharacter(wchar_t c) {
  return IsAsciiAlphaNumeric(c) || (c != L'\0' && std::wcschr(L"-._~+/=", c) != nullptr);
}

// The token after the word "Bearer" (any case) and white space on its line, as an
// Authorization header's value is often kept alone.
std::wstring MaskBearerTokens(const std::wstring& text) {
  static const wchar_t kScheme[] = L"bearer";
  Masked masked(text);
  size_t at = 0;
  while (at < text.size()) {
    const size_t word = at++;
    if (!MatchesAt(text, word, kScheme) ||
        (word > 0 && (IsAsciiAlphaNumeric(text[word - 1]) || text[word - 1] == L'_')))
      continue;
    size_t start = word + std::wcslen(kScheme);
    if (start >= text.size() || !IsBlank(text[start])) continue;
    while (start < text.size() && IsBlank(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && IsTokenCharacter(text[end])) ++end;
    if (end == start) continue;
    // The look goes on inside the token: in "Bearer bearer s3cret" the token is the second
    // "bearer", and the credential follows it. A token ends at white space, so the next one
    // found begins after it.
    masked.Mask(start, end);
  }
  return masked.Done();
}

// The shapes a credential takes in a value of any name, masked in this order.
std::wstring (*const kValueMasks[])(const std::wstring&) = {
    MaskAddressPasswords, MaskBareAddressPasswords, MaskKeyedPasswords, MaskAuthorization,
    MaskBearerTokens,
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
  std::wstring value = variable.substr(valueStart);
  for (const auto mask : kValueMasks) value = mask(value);
  return variable.substr(0, valueStart) + value;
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

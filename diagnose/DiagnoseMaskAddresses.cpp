// peluxdiagnose's mask: the passwords of addresses, "scheme://user:password@host" and its kind.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

namespace {

// Where the password of an address may run from `from`: to the next white space or "://" (the
// limit); `sign` is the last '@' before the limit (npos for none).
struct PasswordSpan {
  size_t limit;
  size_t sign;
  wchar_t closing;  // the quote a word with no scheme ends at ('*': either; 0: an address's)
};

// Whether a field of the line ends at `at`, so that an address read across it would join two
// things: a JSON string's end before the next member or value ("\",\"", "\":"), or a pair's
// ", key=" after a comma. An address with no scheme is one word: it ends at `closing`, the quote
// that opened it, or at any quote when none did.
bool EndsField(const std::wstring& text, size_t at, wchar_t closing) {
  const wchar_t c = text[at];
  if (c == L'"' || c == L'\'') {
    if (c == closing || closing == L'*') return true;
    size_t next = at + 1;
    while (next < text.size() && IsBlank(text[next])) ++next;
    return next < text.size() && IsOneOf(text[next], L",:}]");
  }
  if (c != L',') return false;
  size_t key = at + 1;
  while (key < text.size() && IsBlank(text[key])) ++key;
  const size_t name = key;
  while (key < text.size() && key - name < 64 && (IsAsciiAlphaNumeric(text[key]) || IsOneOf(text[key], L"_-.")))
    ++key;
  return key > name && key < text.size() && text[key] == L'=';
}

PasswordSpan FindPasswordSpan(const std::wstring& text, size_t from, wchar_t closing) {
  PasswordSpan span{from, npos, closing};
  while (span.limit < text.size() && !IsSpace(text[span.limit]) &&
         text.compare(span.limit, 3, L"://") != 0 && !EndsField(text, span.limit, closing)) {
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

}  // namespace

void MaskAddressPasswords(const std::wstring& text, Masked& masked) {
  PasswordSpan span{0, npos, 0};
  // Where the look for a template's "}}" from `closeFrom` stopped: at the "}}", a line's end or
  // the text's last character. It holds for every later look from before it, so that a line of
  // many templates never closed is looked through once.
  size_t closeFrom = npos;
  size_t closeStop = 0;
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
    // A template's user ("mysql://{{ domain }}:1234@localhost") holds blanks inside its braces.
    if (text.compare(user, 2, L"{{") == 0) {
      if (user + 2 < closeFrom || user + 2 > closeStop) {
        closeFrom = user + 2;
        closeStop = closeFrom;
        while (closeStop + 1 < text.size() && !IsLineEnd(text[closeStop]) &&
               !(text[closeStop] == L'}' && text[closeStop + 1] == L'}'))
          ++closeStop;
        CountWork(closeStop - closeFrom);
      }
      const size_t close = std::min(closeStop, user + 128);
      if (text.compare(close, 2, L"}}") == 0) colon = close + 2;
    }
    while (colon < text.size() && !IsSpace(text[colon]) && text[colon] != L':' &&
           text[colon] != L'/')
      ++colon;
    if (colon < text.size() && text[colon] == L':') {
      // Within a run without white space or "://" the span found for an earlier address holds
      // for a later one (the same limit, the same last '@'): a long run is looked through once.
      if (colon + 1 >= span.limit) span = FindPasswordSpan(text, colon + 1, 0);
      const size_t passwordSign = span.sign != npos && span.sign > colon ? span.sign : npos;
      if (passwordSign != npos) {
        masked.Mask(web ? user : colon + 1, passwordSign);
        sign = sign == npos ? passwordSign : std::max(sign, passwordSign);
      }
    }
    if (sign == npos) continue;
    // A user that is a number or a mail address is an account's ("https://13677302374@host",
    // "https://ann%40example.com@host").
    const bool account = std::all_of(text.begin() + user, text.begin() + sign, IsDigit) ||
                         std::search(text.begin() + user, text.begin() + sign, std::begin(L"%40"),
                                     std::end(L"%40") - 1) != text.begin() + sign;
    // A prompt names the account it asks for ("Password for 'https://ann@github.com': "): the
    // user alone there is a name, the password is what the prompt waits for.
    size_t scheme = slashes > 0 ? slashes - 1 : 0;
    while (scheme > 0 && slashes - scheme < 12 && IsSchemeCharacter(text[scheme - 1])) --scheme;
    const bool prompted = scheme >= 5 && IsQuote(text[scheme - 1]) &&
                          text.compare(scheme - 5, 4, L"for ") == 0;
    if (web && !account && !prompted) masked.Mask(user, sign);
    at = sign;
  }
}

namespace {

// A user's name holds no bracket: "[WorkerReceiver[myid=3]:FastLeaderElection@542]" is a
// thread's name and where its line was logged from.
bool IsUserCharacterAsRead(wchar_t c) {
  return c != L'\0' && !IsWordBoundary(c) && !IsOneOf(c, L":/@)]}>");
}

// Asked of every character of a text: ASCII's answers are read from a table made once, at the
// program's start, so that the look is inlined with no guard of its own.
const std::array<bool, 0x80> kUserAscii = [] {
  std::array<bool, 0x80> table{};
  for (wchar_t k = 0; k < 0x80; ++k) table[static_cast<size_t>(k)] = IsUserCharacterAsRead(k);
  return table;
}();

inline bool IsUserCharacter(wchar_t c) {
  return c >= 0 && c < 0x80 ? kUserAscii[static_cast<size_t>(c)] : IsUserCharacterAsRead(c);
}

// URI schemes whose address is a person's "user@host" after one ':' and holds no password:
// "mailto:me@example.com" is no "user:password@host".
bool IsPersonAddressScheme(const std::wstring& word) {
  for (const wchar_t* scheme : {L"mailto", L"sip", L"sips", L"xmpp"}) {
    if (word.size() == std::wcslen(scheme) && MatchesAt(word, 0, scheme)) return true;
  }
  return false;
}

// Whether the blanks before `at` and the line's start hold nothing but blanks.
bool FirstOnLine(const std::wstring& text, size_t at) {
  while (at > 0 && IsBlank(text[at - 1])) --at;
  return at == 0 || IsLineEnd(text[at - 1]);
}

// Whether a value given whole begins at `at`: at a line's start, after '=', a quote or a
// separator of values or commands, or after the first word of its line ("export app:...@proxy").
// Elsewhere "a:b@c" is a word of a line of its own kind: a thread's name
// ("[LeaseRenewer:me@host:9000]"), an address and its interface ("to 10.0.0.5:8080@0").
bool BeginsBareValue(const std::wstring& text, size_t at) {
  if (at > 0 && IsOneOf(text[at - 1], L"=\"'&;,|")) return true;
  // After a key's " : " ("HTTPProxy : ann:...@proxy", as scutil writes a setting).
  if (at > 2 && text[at - 1] == L' ' && text[at - 2] == L':' && text[at - 3] == L' ') return true;
  if (FirstOnLine(text, at)) return true;
  if (!IsBlank(text[at - 1])) return false;
  while (at > 0 && IsBlank(text[at - 1])) --at;
  while (at > 0 && !IsSpace(text[at - 1])) --at;
  return FirstOnLine(text, at);
}

}  // namespace

void MaskBareAddressPasswords(const std::wstring& text, Masked& masked) {
  PasswordSpan span{0, npos, 0};
  size_t at = 0;
  while (at < text.size()) {
    const size_t word = at++;
    // Inside a run of user characters no value begins (no blank, mark or line end before it).
    if (!IsUserCharacter(text[word]) || (word > 0 && IsUserCharacter(text[word - 1])) ||
        !BeginsBareValue(text, word))
      continue;
    size_t colon = word;
    while (colon < text.size() && IsUserCharacter(text[colon])) ++colon;
    // A path after the ':' is a plane's or a volume's ("IOACPIPlane:/_SB/PCI0@0/RP03@104e3").
    if (colon == word || colon >= text.size() || text[colon] != L':' ||
        text.compare(colon, 2, L":/") == 0 ||
        IsPersonAddressScheme(text.substr(word, colon - word)))
      continue;
    // Words follow one another: within a run without white space the span found for an earlier
    // word holds for a later one (the same limit, the same last '@'), so that a long run of
    // words is looked through once, not once a word.
    const wchar_t closing = word > 0 && IsQuote(text[word - 1]) ? text[word - 1] : L'*';
    if (colon + 1 >= span.limit || closing != span.closing) span = FindPasswordSpan(text, colon + 1, closing);
    const size_t sign = span.sign;
    if (sign == npos || sign <= colon + 1 || sign + 1 >= span.limit) continue;
    const wchar_t host = text[sign + 1];
    if (!IsAsciiAlphaNumeric(host) && host != L'[' && host < 0x80) continue;
    // Digits alone after the '@' are a line's number or a count ("Election@542"), no host: a
    // host's address has its dots.
    size_t digits = sign + 1;
    while (digits < span.limit && IsDigit(text[digits])) ++digits;
    if (digits > sign + 1 &&
        (digits == span.limit || !(IsOneOf(text[digits], L".:-_") || IsAsciiAlphaNumeric(text[digits]))))
      continue;
    // A digest after the '@' pins an image or a package ("redis:alpine@sha256:4b2d..."): the
    // name and its tag before it.
    if (MatchesAt(text, sign + 1, L"sha256:") || MatchesAt(text, sign + 1, L"sha512:")) continue;
    // A realm in capitals after the '@' makes a Kerberos name ("Kerberos:ann@LKDC:SHA1.4F2A").
    size_t realm = sign + 1;
    while (realm < span.limit && (IsUpper(text[realm]) || IsDigit(text[realm]) || text[realm] == L'.'))
      ++realm;
    if (realm > sign + 1 && IsUpper(host) && (realm == span.limit || !IsLower(text[realm])) &&
        (realm == span.limit || !IsOneOf(text[realm], L"-_")))
      continue;
    masked.Mask(colon + 1, sign);
    at = sign + 1;
  }
}

}  // namespace masking

// peluxdiagnose's mask: the credentials of HTTP headers and of the schemes that give a token.
#include "DiagnoseMaskFind.h"
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

namespace {

// Whether a header whose name begins at `name` stands where headers do: first on its line, after
// a blank, a quote ("-H 'Cookie: ..."), a '{', a ',' or another separator. Glued to a name
// before it, dotted or bracketed ("[com.apple.Authorization:authd]", "x.Cookie:"), it is a
// word of that name.
bool StandsAsHeader(const std::wstring& text, size_t name) {
  return name == 0 || !(IsWordCharacter(text[name - 1]) || IsOneOf(text[name - 1], L".[:/@\\_"));
}

}  // namespace

void MaskHeaders(const std::wstring& text, Masked& masked) {
  for (const wchar_t* header : {L"authorization:", L"cookie:"}) {
    // Only where the header's first two letters stand, in either case, is it looked for.
    const wchar_t first = header[0];
    const wchar_t second = header[1];
    const auto maybe = [first, second](const wchar_t* p) {
      return IsFoldedLetter(p[0], first) & IsFoldedLetter(p[1], second);
    };
    auto places = MaybePlacesOf<1>(text, maybe);
    size_t at = 0;
    while (at < text.size()) {
      at = places.From(at);
      if (at == npos) break;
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
      // A credential already masked, after its scheme or not ("AUTHORIZATION: basic ***"), stays
      // as the text gives it.
      size_t credential = start;
      while (credential < end && IsAsciiAlphaNumeric(text[credential])) ++credential;
      if (credential < end && IsBlank(text[credential])) {
        while (credential < end && IsBlank(text[credential])) ++credential;
      } else {
        credential = start;
      }
      size_t stars = credential;
      while (stars < end && text[stars] == L'*') ++stars;
      while (stars < end && IsBlank(text[stars])) ++stars;
      // ... and a reference to where it is kept ("Authorization: Bearer ${api_token}") holds none.
      size_t credentialEnd = credential;
      while (credentialEnd < end && !IsBlank(text[credentialEnd])) ++credentialEnd;
      const bool alreadyMasked = (stars > credential && stars == end) ||
                                 text.compare(credential, 9, L"<private>") == 0 ||
                                 (credentialEnd > credential && IsReference(text, credential, credentialEnd));
      // A sentence after the name is no header's value: four words or more, none of them a
      // parameter ("Authorization: User admin authorized with right ..."), while a scheme's
      // parameters are given with '=' (Digest's, AWS4-HMAC-SHA256's).
      size_t words = 0;
      bool parameter = false;
      for (size_t p = start; p < end; ++p) {
        if (!IsBlank(text[p]) && (p == start || IsBlank(text[p - 1]))) ++words;
        parameter = parameter || IsOneOf(text[p], L"=\"");
      }
      const bool sentence = words >= 4 && !parameter;
      const bool counters = header[0] == L'c' && CountersOnly(text, start, end);
      if (end > start && !alreadyMasked && !sentence && !counters) masked.Mask(start, end);
      at = std::max(end, start);
    }
  }
}

namespace {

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

}  // namespace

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
    // The scheme ends a string code joins to the next ("Basic " + "user:pw"): the credentials
    // are that string's, a user's password after its ':'; the quote after the scheme is the
    // closing one.
    if (start < text.size() && IsQuote(text[start]) && word > 0 && text[word - 1] == text[start]) {
      size_t next = start + 1;
      while (next < text.size() && IsBlank(text[next])) ++next;
      if (next >= text.size() || text[next] != L'+') continue;
      ++next;
      while (next < text.size() && IsBlank(text[next])) ++next;
      if (next >= text.size() || !IsQuote(text[next])) continue;
      const size_t end = ClosingQuote(text, next + 1, text[next]);
      const size_t colon = std::find(text.begin() + next + 1, text.begin() + end, L':') - text.begin();
      const size_t secret = colon < end ? colon + 1 : next + 1;
      if (end > secret && !IsReference(text, next + 1, end)) masked.Mask(secret, end);
      continue;
    }
    if (start < text.size() && IsQuote(text[start])) {
      const size_t end = ClosingQuote(text, start + 1, text[start]);
      if (end > start + 1 && !IsReference(text, start + 1, end)) masked.Mask(start + 1, end);
      continue;
    }
    size_t end = start;
    while (end < text.size() && IsTokenCharacter(text[end])) ++end;
    // A reference is the whole of what follows the scheme or none of it: a '$' inside the token
    // is one of its characters ("Bearer ab${cd" is masked whole, "Bearer ${TOKEN}" stays).
    if (end < text.size() && text[end] == L'$') {
      size_t wordEnd = end;
      while (wordEnd < text.size() && !IsSpace(text[wordEnd]) && !IsQuote(text[wordEnd]) &&
             !IsOneOf(text[wordEnd], L",;"))
        ++wordEnd;
      if (IsReference(text, start, wordEnd) ||
          (text[start] == L'$' && CannotBeSecret(text, start, wordEnd, false)))
        continue;
      end = wordEnd;
    }
    // The word that names what the scheme gives is none of it, in any case ("Invalid Bearer
    // token", "a bearer token.", "API Bearer Tokens", "Basic auth is off"), nor a tool's name
    // in capitals ("Bearer CLI").
    size_t wordEnd = end;
    while (wordEnd > start && IsOneOf(text[wordEnd - 1], L".,")) --wordEnd;
    bool named = wordEnd > start && wordEnd - start <= 5 &&
                 std::all_of(text.begin() + start, text.begin() + wordEnd, IsUpper);
    for (const wchar_t* word : {L"token", L"tokens", L"auth", L"authentication", L"credentials",
                                L"thread", L"scheme", L"header", L"realm"})
      named = named || WordIsFolded(text, start, wordEnd, word);
    // A challenge's parameter ("WWW-Authenticate: Bearer realm="api"") is none either.
    for (size_t p = start; p < end && p + 1 < text.size() && !named; ++p)
      named = text[p] == L'=' && IsQuote(text[p + 1]);
    if (end > start && !named) masked.Mask(start, end);
  }
}

}  // namespace masking

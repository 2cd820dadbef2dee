// peluxdiagnose's mask: tokens of a well-known make, web tokens and webhook addresses.
#include "DiagnoseMaskFind.h"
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

bool IsTokenMakeCharacter(wchar_t c, const wchar_t* kind) {
  if (kind[0] == L'A') return IsUpper(c) || IsDigit(c);
  if (kind[0] == L'0') return IsAsciiAlphaNumeric(c);
  return IsAsciiAlphaNumeric(c) || c == L'_' || c == L'-' || (kind[0] == L'.' && c == L'.');
}

}  // namespace

void MaskPrefixedTokens(const std::wstring& text, Masked& masked) {
  // The ASCII characters a make's prefix begins with, taken once: every word's start is asked,
  // and most begin with none of them.
  static const std::array<bool, 0x80> begins = [] {
    std::array<bool, 0x80> table{};
    for (const TokenMake& make : kTokenMakes) {
      if (make.prefix[0] >= 0 && make.prefix[0] < 0x80) table[static_cast<size_t>(make.prefix[0])] = true;
    }
    return table;
  }();
  static const bool beginsBeyondAscii = std::any_of(
      kTokenMakes.begin(), kTokenMakes.end(),
      [](const TokenMake& make) { return make.prefix[0] < 0 || make.prefix[0] >= 0x80; });
  for (size_t at = 0; at < text.size(); ++at) {
    if (at > 0 && IsAsciiAlphaNumeric(text[at - 1])) continue;
    const wchar_t first = text[at];
    if (first >= 0 && first < 0x80 ? !begins[static_cast<size_t>(first)] : !beginsBeyondAscii) continue;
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
  // A chat bot's token: its bot's number, ":AA" and 33 characters of base64url, wherever it
  // stands ("https://api.telegram.org/bot8228744735:AAOdwq.../sendMessage"); the number is
  // public, the rest lets whoever holds it speak as the bot.
  for (size_t at = text.find(L":AA"); at != npos; at = text.find(L":AA", at + 1)) {
    size_t digits = at;
    while (digits > 0 && at - digits < 12 && IsDigit(text[digits - 1])) --digits;
    if (at - digits < 8 || (digits > 0 && IsAsciiAlphaNumeric(text[digits - 1]) &&
                            !(digits >= 3 && text.compare(digits - 3, 3, L"bot") == 0)))
      continue;
    size_t end = at + 3;
    while (end < text.size() && end - at < 64 &&
           (IsAsciiAlphaNumeric(text[end]) || text[end] == L'_' || text[end] == L'-'))
      ++end;
    if (end - at - 3 >= 30) masked.Mask(at + 1, end);
  }
}

namespace {

bool IsBase64UrlCharacter(wchar_t c) { return IsAsciiAlphaNumeric(c) || c == L'_' || c == L'-'; }

}  // namespace

void MaskWebTokens(const std::wstring& text, Masked& masked) {
  static const FixedText kHeader(L"eyJ");  // '{"' in base64url: a token's header
  for (size_t at = kHeader.In(text); at != npos; at = kHeader.In(text, at + 1)) {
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

namespace {

bool EndsAddress(wchar_t c) { return IsSpace(c) || IsQuote(c) || IsOneOf(c, L"<>`"); }

}  // namespace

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

}  // namespace masking

// CStringUtils: outside bytes written for a console or a log, escaped so that they keep to their line.
#include "StringUtils.h"

#include <utf8.h>

namespace {

const char kHex[] = "0123456789abcdef";

// Whether the character would act on a terminal or break a line rather than show: C0, DEL, C1.
bool IsControl(unsigned long c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

void AppendHex(unsigned long value, std::string& out) {
  out += "\\x";
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

}  // namespace

bool CStringUtils::EndsOrReordersLine(char32_t c) {
  return c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string CStringUtils::UnicodeEscape(char32_t c) {
  std::string escape = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) escape += kHex[(c >> shift) & 15];
  return escape;
}

namespace {

// Escaped, or (`wholeLine`) OnOneLine: "\\" and a tab written as themselves.
std::string EscapedNarrow(const std::string& text, bool wholeLine) {
  std::string escaped;
  escaped.reserve(text.size());
  auto at = text.begin();
  while (at != text.end()) {
    const auto bad = utf8::find_invalid(at, text.end());
    while (at != bad) {
      const auto start = at;
      const unsigned long c = utf8::unchecked::next(at);
      if (c == '\\' && !wholeLine)
        escaped += "\\\\";
      else if (IsControl(c) && !(c == '\t' && wholeLine))
        AppendHex(c, escaped);
      else if (CStringUtils::EndsOrReordersLine(static_cast<char32_t>(c)))
        escaped += CStringUtils::UnicodeEscape(static_cast<char32_t>(c));
      else
        escaped.append(start, at);
    }
    if (bad == text.end()) break;
    // A byte that starts no character (or one cut off) is written alone; the next byte may
    // begin a character again.
    AppendHex(static_cast<unsigned char>(*bad), escaped);
    at = bad + 1;
  }
  return escaped;
}

}  // namespace

std::string CStringUtils::Escaped(const std::string& text) { return EscapedNarrow(text, false); }

std::string CStringUtils::OnOneLine(const std::string& text) { return EscapedNarrow(text, true); }

std::wstring CStringUtils::Escaped(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (const wchar_t unit : text) {
    const unsigned long c = static_cast<unsigned long>(static_cast<uint32_t>(unit));
    std::string ascii;
    if (c == L'\\') {
      escaped += L"\\\\";
    } else if (IsControl(c)) {
      AppendHex(c, ascii);
    } else if (EndsOrReordersLine(static_cast<char32_t>(c))) {
      ascii = UnicodeEscape(static_cast<char32_t>(c));
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      // No character: as UTF-8 it would cost the whole line its conversion.
      escaped += L'\xFFFD';
    } else {
      escaped += unit;
    }
    escaped.append(ascii.begin(), ascii.end());
  }
  return escaped;
}

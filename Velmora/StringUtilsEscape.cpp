// CStringUtils: outside bytes written for a console or a log, escaped so that they keep to their line.
#include "StringUtils.h"

#include <utf8.h>

namespace {

// Whether the character would act on a terminal or break a line rather than show: C0, DEL, C1.
bool IsControl(unsigned long c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

void AppendHex(unsigned long value, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

}  // namespace

std::string CStringUtils::Escaped(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  auto at = text.begin();
  while (at != text.end()) {
    const auto bad = utf8::find_invalid(at, text.end());
    while (at != bad) {
      const auto start = at;
      const unsigned long c = utf8::unchecked::next(at);
      if (c == '\\')
        escaped += "\\\\";
      else if (IsControl(c))
        AppendHex(c, escaped);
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

std::wstring CStringUtils::Escaped(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (const wchar_t unit : text) {
    const unsigned long c = static_cast<unsigned long>(static_cast<uint32_t>(unit));
    if (c == L'\\') {
      escaped += L"\\\\";
    } else if (IsControl(c)) {
      std::string hex;
      AppendHex(c, hex);
      escaped.append(hex.begin(), hex.end());
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      // No character: as UTF-8 it would cost the whole line its conversion.
      escaped += L'\xFFFD';
    } else {
      escaped += unit;
    }
  }
  return escaped;
}

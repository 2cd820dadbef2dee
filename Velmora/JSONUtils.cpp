// JSON reader and writer over typeProperty trees of tagged texts.
#include "JSONUtils.h"

#include <algorithm>
#include <vector>

#include "ErrorInfo.h"
#include "FileUtils.h"
#include "Property.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

// typeProperty kinds.
enum : int { kEmpty = 0, kInteger = 1, kTime = 2, kString = 3, kBytes = 4, kVector = 5, kMap = 6 };

const wchar_t kQuote = L'"';
const wchar_t kBackslash = L'\\';

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool IsNumberChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.' || c == L'e' ||
         c == L'E';
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

wchar_t CombineSurrogates(uint32_t high, uint32_t low) {
  return static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

// True when `text` holds "\u" and four hexadecimal digits at `pos`; `code` gets their value.
bool HexEscapeAt(const std::wstring& text, size_t pos, uint32_t& code) {
  if (pos + 6 > text.size() || text[pos] != kBackslash || text[pos + 1] != L'u') return false;
  code = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    wchar_t c = text[i];
    if (!IsHexDigit(c)) return false;
    code = code * 16 + static_cast<uint32_t>(c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
  }
  return true;
}

void AppendHexEscape(std::wstring& out, uint32_t code) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  out += kBackslash;
  out += L'u';
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0xF];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reader

void CJSONUtils::IgnoreWhitespace(const std::wstring& text, size_t& pos) {
  while (pos < text.size() && static_cast<uint32_t>(text[pos]) <= 0x20) ++pos;
}

int32_t CJSONUtils::ConvertJSONFileToTypeProperty(const std::wstring& path, typeProperty& out) {
  std::wstring text;
  int32_t rc = CFileUtils::ReadFromTextFileWithin(path, text, CFileUtils::kMaxJsonSize);
  if (rc < 0) return PELUX_FUNNEL(rc);
  CStringUtils::ReplaceAll(text, L"\n", L" ");
  size_t pos = 0;
  return PELUX_FUNNEL(ConvertDataToTypeProperty(text, pos, out));
}

int32_t CJSONUtils::ConvertDataToTypeProperty(const std::wstring& text, size_t& pos,
                                              typeProperty& out) {
  return ReadValue(text, pos, out, 0);
}

int32_t CJSONUtils::ConvertDataToVector(const std::wstring& text, size_t& pos,
                                        typeProperty& out) {
  return ReadVector(text, pos, out, 1);
}

int32_t CJSONUtils::ConvertDataToMap(const std::wstring& text, size_t& pos, typeProperty& out) {
  return ReadMap(text, pos, out, 1);
}

int32_t CJSONUtils::ReadValue(const std::wstring& text, size_t& pos, typeProperty& out,
                              int32_t depth) {
  IgnoreWhitespace(text, pos);
  if (pos < text.size() && text[pos] == L'(') ++pos;

  const wchar_t c = pos < text.size() ? text[pos] : L'\0';
  std::wstring leaf;
  int32_t rc;
  switch (c) {
    case L'"':
      ++pos;
      rc = ConvertDataToString(text, pos, leaf);
      break;
    case L'[':
    case L'{':
      // Each level of nesting costs stack; a text nested deeper than any real file is refused.
      if (depth >= MaxNestingDepth) return PELUX_FUNNEL(PRC_ERR_GENERAL);
      ++pos;
      rc = c == L'[' ? ReadVector(text, pos, out, depth + 1) : ReadMap(text, pos, out, depth + 1);
      return PELUX_FUNNEL(rc);
    case L'f':
    case L'n':
    case L't':
      ++pos;
      rc = ConvertDataToSpecialCase(text, pos, leaf);
      break;
    default:
      rc = ConvertDataToNumber(text, pos, leaf);
      break;
  }
  if (rc < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out.setVal(leaf);
  return PRC_OK;
}

int32_t CJSONUtils::ReadVector(const std::wstring& text, size_t& pos, typeProperty& out,
                               int32_t depth) {
  out.clear();
  out.changeTypeToVec();
  for (;;) {
    IgnoreWhitespace(text, pos);
    if (pos < text.size() && text[pos] == L']') {
      ++pos;
      return PRC_OK;
    }
    typeProperty element;
    if (ReadValue(text, pos, element, depth) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.addVecVal(element);

    IgnoreWhitespace(text, pos);
    if (pos < text.size() && text[pos] == L',') {
      ++pos;
      IgnoreWhitespace(text, pos);
      if (pos < text.size() && text[pos] == L']') return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    // Without a comma the next value follows directly.
  }
}

int32_t CJSONUtils::ReadMap(const std::wstring& text, size_t& pos, typeProperty& out,
                            int32_t depth) {
  out.clear();
  out.changeTypeToMap();
  for (;;) {
    IgnoreWhitespace(text, pos);
    if (pos < text.size() && text[pos] == L'}') {
      ++pos;
      return PRC_OK;
    }

    // A member without a quoted name is stored under the empty key.
    std::wstring key;
    if (pos < text.size() && text[pos] == kQuote) {
      ++pos;
      if (ConvertDataToString(text, pos, key) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }

    IgnoreWhitespace(text, pos);
    if (pos >= text.size() || text[pos] != L':') return PELUX_FUNNEL(PRC_ERR_GENERAL);
    ++pos;

    typeProperty value;
    if (ReadValue(text, pos, value, depth) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    out.addMapVal(key, value);

    IgnoreWhitespace(text, pos);
    if (pos < text.size() && text[pos] == L',') {
      ++pos;
      IgnoreWhitespace(text, pos);
      if (pos < text.size() && text[pos] == L'}') return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
  }
}

int32_t CJSONUtils::ConvertDataToString(const std::wstring& text, size_t& pos,
                                        std::wstring& out) {
  std::wstring decoded;
  for (;;) {
    if (pos >= text.size()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    const wchar_t c = text[pos];
    if (c == kQuote) {
      ++pos;
      out = L"\\s" + decoded;
      return PRC_OK;
    }
    if (static_cast<uint32_t>(c) < 0x20) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    ++pos;
    if (c != kBackslash) {
      decoded += c;
      continue;
    }

    if (pos >= text.size()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    const wchar_t e = text[pos++];
    switch (e) {
      case L'b': decoded += L'\b'; break;
      case L'f': decoded += L'\f'; break;
      case L'n': decoded += L'\n'; break;
      case L'r': decoded += L'\r'; break;
      case L't': decoded += L'\t'; break;
      case L'u': {
        wchar_t code = 0;
        if (ConvertDataToHexQuad(text.substr(pos, 4), code) < 0)
          return PELUX_FUNNEL(PRC_ERR_GENERAL);
        pos += 4;
        const uint32_t first = static_cast<uint32_t>(code);
        if (IsLowSurrogate(first)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
        if (IsHighSurrogate(first)) {
          // Only a high half followed at once by an escaped low half makes a character.
          uint32_t second = 0;
          if (!HexEscapeAt(text, pos, second) || !IsLowSurrogate(second))
            return PELUX_FUNNEL(PRC_ERR_GENERAL);
          pos += 6;
          code = CombineSurrogates(first, second);
        }
        decoded += code;
        break;
      }
      default:
        // Quotation mark, backslash, slash and any other character stand for themselves.
        decoded += e;
        break;
    }
  }
}

int32_t CJSONUtils::ConvertDataToNumber(const std::wstring& text, size_t& pos,
                                        std::wstring& out) {
  const size_t start = pos;
  while (pos < text.size() && IsNumberChar(text[pos])) ++pos;
  if (pos == start) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = L"\\d" + text.substr(start, pos - start);
  return PRC_OK;
}

int32_t CJSONUtils::ConvertDataToSpecialCase(const std::wstring& text, size_t& pos,
                                             std::wstring& out) {
  if (pos > text.size()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (text.compare(pos, 3, L"rue") == 0) {
    out = L"\\btrue";
    pos += 3;
  } else if (text.compare(pos, 3, L"ull") == 0) {
    out = L"\\bnull";
    pos += 3;
  } else if (text.compare(pos, 4, L"alse") == 0) {
    out = L"\\bfalse";
    pos += 4;
  } else {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PRC_OK;
}

int32_t CJSONUtils::ConvertDataToHexQuad(const std::wstring& quad, wchar_t& out) {
  if (quad.size() != 4) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  uint32_t code = 0;
  if (!HexEscapeAt(L"\\u" + quad, 0, code)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  out = static_cast<wchar_t>(code);
  return PRC_OK;
}

// ---------------------------------------------------------------------------------------------
// Text operations

int32_t CJSONUtils::UnescapeJSONString(std::wstring& text) {
  std::wstring result;
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != kBackslash || pos + 1 >= text.size() || text[pos + 1] != L'u') {
      result += text[pos++];
      continue;
    }
    uint32_t code = 0;
    if (!HexEscapeAt(text, pos, code) || IsLowSurrogate(code)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    pos += 6;
    if (IsHighSurrogate(code)) {
      uint32_t low = 0;
      if (!HexEscapeAt(text, pos, low) || !IsLowSurrogate(low))
        return PELUX_FUNNEL(PRC_ERR_GENERAL);
      pos += 6;
      result += CombineSurrogates(code, low);
    } else {
      result += static_cast<wchar_t>(code);
    }
  }
  text.swap(result);
  return PRC_OK;
}

int32_t CJSONUtils::EscapeJSONString(std::wstring& text) {
  std::wstring result;
  result.reserve(text.size() + text.size() / 8 + 2);
  for (wchar_t c : text) {
    const uint32_t code = static_cast<uint32_t>(c);
    switch (c) {
      case L'"': result += L"\\\""; break;
      case L'\\': result += L"\\\\"; break;
      case L'\b': result += L"\\b"; break;
      case L'\t': result += L"\\t"; break;
      case L'\n': result += L"\\n"; break;
      case L'\f': result += L"\\f"; break;
      case L'\r': result += L"\\r"; break;
      default:
        if (code >= 0x20 && code <= 0x7E) {
          result += c;
        } else if (code <= 0xFFFF) {
          AppendHexEscape(result, code);
        } else if (code <= 0x10FFFF) {
          // Beyond four hexadecimal digits: the UTF-16 surrogate pair, as JSON writes it.
          const uint32_t v = code - 0x10000;
          AppendHexEscape(result, 0xD800 + (v >> 10));
          AppendHexEscape(result, 0xDC00 + (v & 0x3FF));
        } else {
          // Not a Unicode character at all: the replacement character.
          AppendHexEscape(result, 0xFFFD);
        }
        break;
    }
  }
  text.swap(result);
  return PRC_OK;
}

void CJSONUtils::ApplyIndentAmouont(std::wstring& text, int32_t count) {
  text += L'\n';
  if (count > 0) text.append(static_cast<size_t>(count), L'\t');
}

// ---------------------------------------------------------------------------------------------
// Writer

int32_t CJSONUtils::ConvertJSONDataToString(const typeProperty& value, std::wstring& text,
                                            int32_t indent) {
  switch (value.getType()) {
    case kString:
      return PELUX_FUNNEL(ConvertJSONStringToString(value, text));
    case kVector:
      return PELUX_FUNNEL(ConvertJSONVectorToString(value, text, indent));
    case kMap:
      return PELUX_FUNNEL(ConvertJSONMapToString(value, text, indent));
    case kInteger: {
      int number = 0;
      value.getVal(number);
      text += CStringUtils::I32ToStr(number);
      return PRC_OK;
    }
    default:
      // Empty values, times and byte streams have no JSON form.
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
}

int32_t CJSONUtils::ConvertJSONStringToString(const typeProperty& value, std::wstring& text) {
  std::wstring tagged;
  if (value.getVal(tagged) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (CStringUtils::BeginsWith(tagged, L"\\s", 0)) {
    std::wstring body = tagged.substr(2);
    EscapeJSONString(body);
    text += kQuote;
    text += body;
    text += kQuote;
    return PRC_OK;
  }
  if (CStringUtils::BeginsWith(tagged, L"\\b", 0) || CStringUtils::BeginsWith(tagged, L"\\d", 0)) {
    text.append(tagged, 2, std::wstring::npos);
    return PRC_OK;
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

int32_t CJSONUtils::ConvertJSONVectorToString(const typeProperty& value, std::wstring& text,
                                              int32_t indent) {
  text += L"[ ";
  int size = 0;
  if (value.getVecSize(size) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (int i = 0; i < size; ++i) {
    if (i > 0) text += L',';
    typeProperty element;
    if (value.getVecVal(i, element) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (ConvertJSONDataToString(element, text, indent) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  text += L']';
  return PRC_OK;
}

int32_t CJSONUtils::ConvertJSONMapToString(const typeProperty& value, std::wstring& text,
                                           int32_t indent) {
  text += L'{';
  std::vector<std::wstring> keys;
  if (value.getMapKeys(keys) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::sort(keys.begin(), keys.end(), structKeySorter());
  for (size_t i = 0; i < keys.size(); ++i) {
    ApplyIndentAmouont(text, indent + 1);
    if (ConvertJSONStringToString(typeProperty(keys[i]), text) < 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    text += L": ";
    typeProperty entry;
    if (value.getMapVal(keys[i], entry) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (ConvertJSONDataToString(entry, text, indent + 1) < 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (i + 1 < keys.size()) text += L", ";
  }
  ApplyIndentAmouont(text, indent);
  text += L'}';
  return PRC_OK;
}

}  // namespace Pelux

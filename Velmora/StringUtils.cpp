// Text encodings, numbers and characters: the UTF conversion routines and the conversion half
// of CStringUtils.
#include "StringUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <iterator>
#include <new>

#include <utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PeluxTypes.h"

namespace Pelux {

const UTF32 offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                  0x03C82080UL, 0xFA082080UL, 0x82082080UL};

const char trailingBytesForUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

const UTF8 firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

}  // namespace Pelux

namespace {

using Pelux::ConversionFlags;
using Pelux::ConversionResult;
using Pelux::UTF16;
using Pelux::UTF32;
using Pelux::UTF8;

const UTF32 kReplacementChar = 0x0000FFFDUL;
const UTF32 kMaxBmp = 0x0000FFFFUL;
const UTF32 kMaxUtf16 = 0x0010FFFFUL;
const UTF32 kMaxLegalUtf32 = 0x0010FFFFUL;
const UTF32 kSurHighStart = 0xD800;
const UTF32 kSurHighEnd = 0xDBFF;
const UTF32 kSurLowStart = 0xDC00;
const UTF32 kSurLowEnd = 0xDFFF;
const int kHalfShift = 10;
const UTF32 kHalfBase = 0x0010000UL;
const UTF32 kHalfMask = 0x3FFUL;

bool IsSurrogate(UTF32 ch) { return ch >= kSurHighStart && ch <= kSurLowEnd; }

// Allowed range of the byte after a lead byte (the second byte of a sequence).
bool SecondByteFits(UTF8 lead, UTF8 second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;  // no overlong 3-byte forms
    case 0xED: return second >= 0x80 && second <= 0x9F;  // no surrogates
    case 0xF0: return second >= 0x90 && second <= 0xBF;  // no overlong 4-byte forms
    case 0xF4: return second >= 0x80 && second <= 0x8F;  // nothing above U+10FFFF
    default: return second >= 0x80 && second <= 0xBF;
  }
}

// A lead byte that can start a well-formed sequence: 00-7F and C2-F4.
bool LeadByteFits(UTF8 lead) { return lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4); }

// Well-formedness of a complete sequence of `length` bytes (1 to 4; longer forms are illegal).
bool IsLegalUTF8(const UTF8* source, int length) {
  if (length < 1 || length > 4) return false;
  if (!LeadByteFits(source[0])) return false;
  if (length == 1) return source[0] < 0x80;
  if (!SecondByteFits(source[0], source[1])) return false;
  for (int i = 2; i < length; ++i) {
    if (source[i] < 0x80 || source[i] > 0xBF) return false;
  }
  return true;
}

// The source ends inside a sequence: it is merely incomplete when what is there could still
// begin a well-formed sequence, and illegal when it already cannot.
ConversionResult ClassifyTruncated(const UTF8* source, const UTF8* sourceEnd) {
  const long available = sourceEnd - source;
  if (!LeadByteFits(source[0])) return Pelux::sourceIllegal;
  if (available >= 2 && !SecondByteFits(source[0], source[1])) return Pelux::sourceIllegal;
  for (long i = 2; i < available; ++i) {
    if (source[i] < 0x80 || source[i] > 0xBF) return Pelux::sourceIllegal;
  }
  return Pelux::sourceExhausted;
}

// Decodes one sequence at *source (already checked to be complete and legal) and moves past it.
UTF32 DecodeSequence(const UTF8*& source, int extraBytes) {
  UTF32 ch = 0;
  for (int i = 0; i <= extraBytes; ++i) {
    ch += *source++;
    if (i < extraBytes) ch <<= 6;
  }
  return ch - Pelux::offsetsFromUTF8[extraBytes];
}

// UTF-8 to 32-bit units; `Unit` is UTF32 or the 4-byte wchar_t.
template <typename Unit>
ConversionResult Utf8ToUtf32(const UTF8** sourceStart, const UTF8* sourceEnd, Unit** targetStart,
                             Unit* targetEnd, ConversionFlags flags) {
  ConversionResult result = Pelux::conversionOK;
  const UTF8* source = *sourceStart;
  Unit* target = *targetStart;
  while (source < sourceEnd) {
    const int extraBytes = Pelux::trailingBytesForUTF8[*source];
    if (extraBytes >= sourceEnd - source) {
      result = ClassifyTruncated(source, sourceEnd);
      break;
    }
    if (!IsLegalUTF8(source, extraBytes + 1)) {
      result = Pelux::sourceIllegal;
      break;
    }
    if (target >= targetEnd) {
      result = Pelux::targetExhausted;
      break;
    }
    const UTF8* const sequenceStart = source;
    const UTF32 ch = DecodeSequence(source, extraBytes);
    if (ch <= kMaxLegalUtf32) {
      if (IsSurrogate(ch)) {
        if (flags == Pelux::strictConversion) {
          source = sequenceStart;
          result = Pelux::sourceIllegal;
          break;
        }
        *target++ = static_cast<Unit>(kReplacementChar);
      } else {
        *target++ = static_cast<Unit>(ch);
      }
    } else {
      result = Pelux::sourceIllegal;
      *target++ = static_cast<Unit>(kReplacementChar);
    }
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

// Writes `ch` (at most U+10FFFF) as `bytes` UTF-8 bytes at target.
void EncodeSequence(UTF8* target, UTF32 ch, int bytes) {
  const UTF32 byteMask = 0xBF;
  const UTF32 byteMark = 0x80;
  for (int i = bytes - 1; i > 0; --i) {
    target[i] = static_cast<UTF8>((ch | byteMark) & byteMask);
    ch >>= 6;
  }
  target[0] = static_cast<UTF8>(ch | Pelux::firstByteMark[bytes]);
}

int Utf8Length(UTF32 ch) {
  if (ch < 0x80) return 1;
  if (ch < 0x800) return 2;
  if (ch < 0x10000) return 3;
  return 4;
}

// 32-bit units to UTF-8; `Unit` is UTF32 or the 4-byte wchar_t (a negative wchar_t is out of
// range like any value above U+10FFFF).
template <typename Unit>
ConversionResult Utf32ToUtf8(const Unit** sourceStart, const Unit* sourceEnd, UTF8** targetStart,
                             UTF8* targetEnd, ConversionFlags flags) {
  ConversionResult result = Pelux::conversionOK;
  const Unit* source = *sourceStart;
  UTF8* target = *targetStart;
  while (source < sourceEnd) {
    UTF32 ch = static_cast<UTF32>(*source);
    if (IsSurrogate(ch)) {
      if (flags == Pelux::strictConversion) {
        result = Pelux::sourceIllegal;
        break;
      }
      ch = kReplacementChar;
    } else if (ch > kMaxLegalUtf32) {
      // Replaced, and reported, but the conversion goes on.
      ch = kReplacementChar;
      result = Pelux::sourceIllegal;
    }
    const int bytes = Utf8Length(ch);
    if (targetEnd - target < bytes) {
      result = Pelux::targetExhausted;
      break;
    }
    EncodeSequence(target, ch, bytes);
    target += bytes;
    ++source;
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

}  // namespace

namespace Pelux {

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd,
                                    UTF32** targetStart, UTF32* targetEnd,
                                    ConversionFlags flags) {
  return Utf8ToUtf32<UTF32>(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd,
                                    UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags) {
  return Utf32ToUtf8<UTF32>(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd,
                                    UTF16** targetStart, UTF16* targetEnd,
                                    ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF8* source = *sourceStart;
  UTF16* target = *targetStart;
  while (source < sourceEnd) {
    const int extraBytes = trailingBytesForUTF8[*source];
    if (extraBytes >= sourceEnd - source) {
      result = ClassifyTruncated(source, sourceEnd);
      break;
    }
    if (!IsLegalUTF8(source, extraBytes + 1)) {
      result = sourceIllegal;
      break;
    }
    if (target >= targetEnd) {
      result = targetExhausted;
      break;
    }
    const UTF8* const sequenceStart = source;
    const UTF32 ch = DecodeSequence(source, extraBytes);
    if (ch <= kMaxBmp) {
      if (IsSurrogate(ch)) {
        if (flags == strictConversion) {
          source = sequenceStart;
          result = sourceIllegal;
          break;
        }
        *target++ = static_cast<UTF16>(kReplacementChar);
      } else {
        *target++ = static_cast<UTF16>(ch);
      }
    } else if (ch > kMaxUtf16) {
      if (flags == strictConversion) {
        source = sequenceStart;
        result = sourceIllegal;
        break;
      }
      *target++ = static_cast<UTF16>(kReplacementChar);
    } else {
      if (targetEnd - target < 2) {
        source = sequenceStart;
        result = targetExhausted;
        break;
      }
      const UTF32 offset = ch - kHalfBase;
      *target++ = static_cast<UTF16>((offset >> kHalfShift) + kSurHighStart);
      *target++ = static_cast<UTF16>((offset & kHalfMask) + kSurLowStart);
    }
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd,
                                    UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF16* source = *sourceStart;
  UTF8* target = *targetStart;
  while (source < sourceEnd) {
    const UTF16* const unitStart = source;
    UTF32 ch = *source++;
    if (ch >= kSurHighStart && ch <= kSurHighEnd) {
      if (source >= sourceEnd) {
        source = unitStart;
        result = sourceExhausted;
        break;
      }
      const UTF32 low = *source;
      if (low >= kSurLowStart && low <= kSurLowEnd) {
        ch = ((ch - kSurHighStart) << kHalfShift) + (low - kSurLowStart) + kHalfBase;
        ++source;
      } else if (flags == strictConversion) {
        source = unitStart;
        result = sourceIllegal;
        break;
      } else {
        ch = kReplacementChar;  // unpaired high surrogate
      }
    } else if (ch >= kSurLowStart && ch <= kSurLowEnd) {
      if (flags == strictConversion) {
        source = unitStart;
        result = sourceIllegal;
        break;
      }
      ch = kReplacementChar;  // unpaired low surrogate
    }
    const int bytes = Utf8Length(ch);
    if (targetEnd - target < bytes) {
      source = unitStart;
      result = targetExhausted;
      break;
    }
    EncodeSequence(target, ch, bytes);
    target += bytes;
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

}  // namespace Pelux

// ---------------------------------------------------------------------------------------------
// Text conversions

bool CStringUtils::StringToWString(const char* bytes, uint64_t length, std::wstring& out) {
  out.clear();
  if (bytes == nullptr || length == 0) return true;
  if (length >= out.max_size()) length = out.max_size() - 1;

  // Text that is ASCII throughout converts byte by byte, up to a NUL byte.
  const unsigned char* const unsignedBytes = reinterpret_cast<const unsigned char*>(bytes);
  uint64_t nul = length;
  uint64_t i = 0;
  for (; i < length && unsignedBytes[i] < 0x80; ++i)
    if (unsignedBytes[i] == 0 && nul == length) nul = i;
  if (i == length) {
    out.assign(unsignedBytes, unsignedBytes + nul);
    return true;
  }

  // One wide character per byte at most, plus the terminating 0: the target is never full.
  out.assign(static_cast<size_t>(length) + 1, L'\0');
  const UTF8* source = reinterpret_cast<const UTF8*>(bytes);
  wchar_t* target = &out[0];
  const ConversionResult result = Utf8ToUtf32<wchar_t>(
      &source, source + length, &target, target + out.size(), Pelux::strictConversion);
  *target = L'\0';

  if (result != Pelux::sourceIllegal) {
    // A NUL byte ends the text; an incomplete sequence at the end was not converted.
    out.resize(out.find(L'\0'));
    return true;
  }
  // Ill-formed UTF-8: the locale's conversion of the text up to its first NUL byte.
  out = MbcsStringToWString(std::string(bytes, strnlen(bytes, static_cast<size_t>(length))));
  return true;
}

std::wstring CStringUtils::StringToWString(const std::string& text) {
  std::wstring out;
  StringToWString(text.data(), text.size(), out);
  return out;
}

bool CStringUtils::DecodeUtf8Strict(const std::string& text, std::wstring& out, size_t* badOffset) {
  const std::string::const_iterator invalid = utf8::find_invalid(text.begin(), text.end());
  const std::string::const_iterator bad = std::find(text.begin(), invalid, '\0');
  if (bad != text.end()) {
    if (badOffset != nullptr) *badOffset = static_cast<size_t>(bad - text.begin());
    return false;
  }
  std::wstring decoded;
  decoded.reserve(text.size());
  utf8::unchecked::utf8to32(text.begin(), text.end(), std::back_inserter(decoded));
  out.swap(decoded);
  return true;
}

bool CStringUtils::EncodeUtf8Strict(const std::wstring& text, std::string& out, size_t* badIndex) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t point = static_cast<uint32_t>(text[i]);
    if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      if (badIndex != nullptr) *badIndex = i;
      return false;
    }
  }
  std::string encoded;
  encoded.reserve(text.size());
  utf8::unchecked::utf32to8(text.begin(), text.end(), std::back_inserter(encoded));
  out.swap(encoded);
  return true;
}

namespace {

// Writes the 16 characters at `from` as bytes at `to` when every one is ASCII other than 0, and
// says whether it did (writing nothing when not).
bool NarrowAsciiBlock(const wchar_t* from, UTF8* to) {
#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 4
  // Packed with saturation: a character beyond ASCII becomes a byte of 128 or more, a negative
  // one 0.
  const __m128i* words = reinterpret_cast<const __m128i*>(from);
  const __m128i bytes =
      _mm_packus_epi16(_mm_packs_epi32(_mm_loadu_si128(words), _mm_loadu_si128(words + 1)),
                       _mm_packs_epi32(_mm_loadu_si128(words + 2), _mm_loadu_si128(words + 3)));
  if (_mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) != 0)
    return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  return true;
#else
  unsigned other = 0;
  for (size_t k = 0; k < 16; ++k) other |= static_cast<uint32_t>(from[k]) - 1 >= 0x7f;
  if (other != 0) return false;
  for (size_t k = 0; k < 16; ++k) to[k] = static_cast<UTF8>(from[k]);
  return true;
#endif
}

}  // namespace

std::string CStringUtils::WStringToString(const std::wstring& text) {
  if (text.empty()) return std::string();
  std::string out;
  if (text.size() > (out.max_size() - 1) / 4) return std::string();
  const wchar_t* const source = text.data();
  const size_t size = text.size();

  // A run of ASCII, most of any text, is written a byte a character into room of a byte a
  // character, sixteen at a step while none is 0 or beyond ASCII; an embedded 0 in it ends the
  // text there, as it would after the whole conversion.
  out.resize(size);
  UTF8* const begin = reinterpret_cast<UTF8*>(&out[0]);
  size_t ascii = 0;
  while (ascii + 16 <= size && NarrowAsciiBlock(source + ascii, begin + ascii)) ascii += 16;
  for (; ascii < size; ++ascii) {
    const auto code = static_cast<uint32_t>(source[ascii]);
    if (code >= 0x80) break;
    if (code == 0) {
      out.resize(ascii);
      return out;
    }
    begin[ascii] = static_cast<UTF8>(code);
  }
  if (ascii == size) return out;

  // The rest: the bytes each character takes, and whether any has no UTF-8 form (a surrogate,
  // a value above U+10FFFF), which the locale's conversion is left to write. Counted sixteen at
  // a step, a loop of a fixed count that the compiler writes as vector compares.
  size_t bytes = size;
  unsigned illegal = 0;
  size_t i = ascii;
  const auto count = [&bytes, &illegal](const wchar_t* from, size_t length) {
    uint32_t more = 0;
    for (size_t k = 0; k < length; ++k) {
      const auto code = static_cast<uint32_t>(from[k]);
      more += (code >= 0x80) + (code >= 0x800) + (code >= 0x10000);
      illegal |= (code - kSurHighStart <= kSurLowEnd - kSurHighStart) | (code > kMaxLegalUtf32);
    }
    bytes += more;
  };
  for (; i + 16 <= size; i += 16) count(source + i, 16);
  count(source + i, size - i);
  if (illegal == 0) {
    out.resize(bytes);
    UTF8* const whole = reinterpret_cast<UTF8*>(&out[0]);
    UTF8* target = whole + ascii;
    for (i = ascii; i < size;) {
      // Runs of ASCII among the rest go sixteen at a step too; past a step that holds another
      // character, sixteen go one at a time, so a text of few ASCII runs pays one look in sixteen.
      if (i + 16 <= size && NarrowAsciiBlock(source + i, target)) {
        target += 16;
        i += 16;
        continue;
      }
      for (const size_t stop = std::min(size, i + 16); i < stop; ++i) {
        const auto code = static_cast<uint32_t>(source[i]);
        if (code == 0) {  // an embedded 0 character ends the text
          out.resize(static_cast<size_t>(target - whole));
          return out;
        }
        const int length = Utf8Length(code);
        EncodeSequence(target, code, length);
        target += length;
      }
    }
    out.resize(static_cast<size_t>(target - whole));
    return out;
  }

  // A surrogate or a value above U+10FFFF: the locale's wide-to-multibyte conversion.
  const size_t needed = wcstombs(nullptr, text.c_str(), 0);
  if (needed == static_cast<size_t>(-1)) return std::string();
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[needed + 1]);
  if (!buffer) return std::string();
  if (wcstombs(buffer.get(), text.c_str(), needed + 1) != needed) return std::string();
  return std::string(buffer.get(), needed);
}

std::wstring CStringUtils::MbcsStringToWString(const std::string& text) {
  const size_t needed = mbstowcs(nullptr, text.c_str(), 0);
  if (needed == static_cast<size_t>(-1)) return std::wstring();
  std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[needed + 1]);
  if (!buffer) return std::wstring();
  if (mbstowcs(buffer.get(), text.c_str(), needed + 1) != needed) return std::wstring();
  return std::wstring(buffer.get(), needed);
}

int32_t CStringUtils::ReadFileBufferIntoString(const typeByteStream& buffer, std::wstring& out) {
  const unsigned char* bytes = buffer.getConstPtr();
  const int32_t size = bytes != nullptr ? buffer.getSize() : 0;

  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // 16-bit little-endian units, one character each, appended; an odd last byte is ignored.
    out.reserve(out.size() + static_cast<size_t>(size - 2) / 2);
    for (int32_t offset = 2; offset < size - 1; offset += 2) {
      out.push_back(static_cast<wchar_t>(bytes[offset] | (bytes[offset + 1] << 8)));
    }
    return 0;
  }

  int32_t start = 0;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  std::wstring text;
  if (size > start) {
    StringToWString(reinterpret_cast<const char*>(bytes) + start,
                    static_cast<uint64_t>(size - start), text);
  }
  out = text;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Numbers and text

int32_t CStringUtils::StrToI32(std::wstring text) {
  errno = 0;
  const long value = wcstol(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

int64_t CStringUtils::StrToI64(std::wstring text) {
  errno = 0;
  return static_cast<int64_t>(wcstoll(text.c_str(), nullptr, 10));
}

uint64_t CStringUtils::StrToUI64(std::wstring text) {
  errno = 0;
  return static_cast<uint64_t>(wcstoll(text.c_str(), nullptr, 10));
}

double CStringUtils::StrToDouble(std::wstring text) {
  return atof(WStringToString(text).c_str());
}

// std::to_wstring formats integers with "%d"-style conversions: no grouping, no fill,
// whatever the locale.
std::wstring CStringUtils::I32ToStr(int32_t value) { return std::to_wstring(value); }

std::wstring CStringUtils::I64ToStr(int64_t value) {
  return std::to_wstring(static_cast<long long>(value));
}

std::wstring CStringUtils::UI32ToStr(uint32_t value) { return std::to_wstring(value); }

std::wstring CStringUtils::I32ToStrPadLeft(int32_t value, uint64_t width, wchar_t pad) {
  std::wstring text = I32ToStr(value);
  if (text.size() < width) text.insert(0, static_cast<size_t>(width - text.size()), pad);
  return text;
}

std::wstring CStringUtils::I32ToHex(int32_t value) {
  char text[16];  // "0x" and eight digits always fit
  snprintf(text, sizeof text, "0x%.8X", static_cast<unsigned>(value));
  return std::wstring(text, text + strlen(text));
}

std::wstring CStringUtils::DoubleToStr(double value) {
  // Sized from the value itself: a large magnitude has hundreds of digits.
  char small[64];
  const int needed = snprintf(small, sizeof small, "%lf", value);
  if (needed < 0) return std::wstring();
  if (static_cast<size_t>(needed) < sizeof small) return StringToWString(std::string(small));
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  snprintf(&text[0], text.size(), "%lf", value);
  text.resize(static_cast<size_t>(needed));
  return StringToWString(text);
}

// ---------------------------------------------------------------------------------------------
// Characters and case

bool CStringUtils::IsAlpha(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool CStringUtils::IsAlphaNumeric(wchar_t c) { return IsAlpha(c) || (c >= L'0' && c <= L'9'); }

bool CStringUtils::IsWhitespace(wchar_t c) {
  return c == L'\n' || c == L'\r' || c == L'\t' || c == L' ';
}

const std::vector<char32_t>& CStringUtils::UnicodeBlanks() {
  static const std::vector<char32_t> blanks = [] {
    std::vector<char32_t> characters = {0x20,   0x85,   0xA0,   0x1680, 0x200B, 0x2028,
                                        0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (char32_t c = 0x09; c <= 0x0D; ++c) characters.push_back(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c) characters.push_back(c);
    return characters;
  }();
  return blanks;
}

bool CStringUtils::IsUnicodeBlank(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);  // most characters, at once
  if (c != 0x85 && c != 0xA0 && c < 0x1680) return false;
  const std::vector<char32_t>& blanks = UnicodeBlanks();
  return std::find(blanks.begin(), blanks.end(), c) != blanks.end();
}

// tolower and toupper are defined for byte values only; any other character stays as it is.
void CStringUtils::ToLower(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= 0 && c <= 0xFF) c = static_cast<wchar_t>(tolower(static_cast<int>(c)));
  }
}

void CStringUtils::ToUpper(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= 0 && c <= 0xFF) c = static_cast<wchar_t>(toupper(static_cast<int>(c)));
  }
}

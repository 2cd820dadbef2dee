// String utilities: encodings, numbers and characters; searching, splitting and text parsing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class typeByteStream;

namespace Pelux {

// ---- UTF conversion routines ----
// Each routine converts from *sourceStart up to sourceEnd into *targetStart up to targetEnd,
// stops at the end of the source or at the first stop condition, leaves both cursors where it
// stopped and returns what happened.
typedef uint32_t UTF32;
typedef uint16_t UTF16;
typedef uint8_t UTF8;

typedef enum {
  conversionOK = 0,     // everything converted
  sourceExhausted = 1,  // the source ends inside a character
  targetExhausted = 2,  // no room in the target for the next character
  sourceIllegal = 3     // ill-formed source
} ConversionResult;

typedef enum { strictConversion = 0, lenientConversion = 1 } ConversionFlags;

// Offsets subtracted after accumulating a sequence, by count of continuation bytes.
extern const UTF32 offsetsFromUTF8[6];
// Continuation bytes announced by each lead byte (0 to 5).
extern const char trailingBytesForUTF8[256];
// Lead-byte marks by sequence length (index 1 to 6).
extern const UTF8 firstByteMark[7];

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd,
                                    UTF32** targetStart, UTF32* targetEnd,
                                    ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd,
                                    UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd,
                                    UTF16** targetStart, UTF16* targetEnd,
                                    ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd,
                                    UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags);

}  // namespace Pelux

class CStringUtils {
 public:
  // ---- encodings, numbers and characters ----
  // None of these records anything in the error trail.

  // Strict UTF-8 decoding of `length` bytes into `out`. A NUL byte ends the text and an
  // incomplete sequence at the end is dropped; on an ill-formed sequence the bytes (up to the
  // first NUL) go through the locale's multibyte conversion instead. Always returns true.
  static bool StringToWString(const char* bytes, uint64_t length, std::wstring& out);
  static std::wstring StringToWString(const std::string& text);
  // Strict UTF-8 encoding; a surrogate or out-of-range value sends the whole text through the
  // locale's wide-to-multibyte conversion (empty string when that fails).
  static std::string WStringToString(const std::wstring& text);
  // Strict UTF-8 decoding of the whole of `text`, for text that decides something (a name, a
  // path, a rule, a table): false, `out` untouched, at a byte that is not part of a well-formed
  // sequence (a surrogate or a value past U+10FFFF included), at a sequence cut off by the end,
  // and at a NUL byte; `badOffset`, when given, is then the offset of that first byte. Never the
  // locale's conversion, never an empty text in place of a failure.
  static bool DecodeUtf8Strict(const std::string& text, std::wstring& out,
                               size_t* badOffset = nullptr);
  // Strict UTF-8 encoding of the whole of `text`: false, `out` untouched, at a surrogate, a NUL
  // or a value past U+10FFFF; `badIndex`, when given, is then the index of that character.
  static bool EncodeUtf8Strict(const std::wstring& text, std::string& out,
                               size_t* badIndex = nullptr);
  // Appends `code` (below 0x200000) to `out` in UTF-8's form, unjudged: a surrogate is written
  // as its three bytes. For callers that have judged the value or must keep it as it came.
  // Inline, so that the build's own tools that take no part of the library use it too.
  static void AppendCodePointUtf8(unsigned long code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Outside bytes (a path, a bundle or product name, a line of a user's file, a system message
  // holding them) as a console or log shows them: "\" as "\\", each control character (C0,
  // DEL, C1) as \xHH of its value, each character that ends a line or reorders one beyond them
  // (EndsOrReordersLine) as \uHHHH, and in the narrow form each byte that is not part of UTF-8
  // text as \xHH of the byte (lower-case hex). A name holding a line feed, a line separator, a
  // direction override or an escape sequence then keeps to its line, shows in the order it was
  // written and moves no cursor. In the wide form a unit that is no character (a lone surrogate,
  // a value past U+10FFFF) is written as U+FFFD.
  static std::string Escaped(const std::string& text);
  static std::wstring Escaped(const std::wstring& text);
  // A text made of such escaped pieces and fixed words, as one line of a log writes it: as
  // Escaped, but "\" stays itself (the pieces escaped it already) and so does a tab. Whatever a
  // caller left unescaped (a line feed, a carriage return, a line separator, a byte that is no
  // UTF-8) then cannot end the line and begin one that looks like the log's own.
  static std::string OnOneLine(const std::string& text);
  // Whether a character above the C1 controls ends a line or reorders what a viewer shows of
  // one: U+2028 and U+2029, which end a line for readers that split lines the Unicode way, and
  // the direction controls (Unicode's Bidi_Control: U+061C, U+200E, U+200F, U+202A to U+202E,
  // U+2066 to U+2069).
  static bool EndsOrReordersLine(char32_t c);
  // \uHHHH (lower-case hex) of a character of the Basic Multilingual Plane.
  static std::string UnicodeEscape(char32_t c);
  // The locale's multibyte-to-wide conversion; empty string when the text is invalid there.
  static std::wstring MbcsStringToWString(const std::string& text);
  // Decodes a file's bytes by their byte-order mark: FF FE appends 16-bit little-endian units
  // to `out`; otherwise UTF-8 (an EF BB BF mark skipped) replaces `out`. Returns 0.
  static int32_t ReadFileBufferIntoString(const typeByteStream& buffer, std::wstring& out);

  // Decimal parsers: errno is cleared first and may be read afterwards.
  static int32_t StrToI32(std::wstring text);    // low 32 bits of the 64-bit conversion
  static int64_t StrToI64(std::wstring text);
  static uint64_t StrToUI64(std::wstring text);  // signed conversion, bits taken as unsigned
  static double StrToDouble(std::wstring text);

  static std::wstring I32ToStr(int32_t value);
  static std::wstring I64ToStr(int64_t value);
  static std::wstring UI32ToStr(uint32_t value);
  // `pad` is put in front (before any minus sign) until the text is `width` long.
  static std::wstring I32ToStrPadLeft(int32_t value, uint64_t width, wchar_t pad);
  static std::wstring I32ToHex(int32_t value);  // "0x" and eight upper-case digits
  static std::wstring DoubleToStr(double value); // six decimals

  static bool IsAlpha(wchar_t c);         // A-Z, a-z
  static bool IsAlphaNumeric(wchar_t c);  // A-Z, a-z, 0-9
  static bool IsWhitespace(wchar_t c);    // newline, carriage return, tab, space
  // What a user types as a blank: every Unicode White_Space character (Option-Space types
  // U+00A0 on the Mac, and the typographic and ideographic spaces look just like a space) and
  // the invisible U+200B and U+FEFF; line ends among them. Fixed, never the locale's.
  static bool IsUnicodeBlank(char32_t c);
  static const std::vector<char32_t>& UnicodeBlanks();  // every one of them
  // In place, character by character, with the C library's tolower/toupper.
  static void ToLower(std::wstring& text);
  static void ToUpper(std::wstring& text);

  // ---- searching, splitting and text parsing ----
  // Positions are character indexes; std::wstring::npos (all bits set) means "no position".
  // Comparisons are exact unless a function says otherwise.

  // Replaces every occurrence of `search` by `replacement`, scanning on after each inserted
  // replacement; returns the count. An empty search text replaces nothing and returns 0.
  static uint32_t ReplaceAll(std::wstring& text, const std::wstring& search,
                             const std::wstring& replacement);
  // Position of `what` in `where`, both lower-cased first; npos when absent.
  static uint64_t CaseInsensitiveFind(std::wstring what, std::wstring where);
  // Copy of `text` without leading and trailing characters from `chars`.
  static std::wstring Trim(const std::wstring& text, const std::wstring& chars);
  // Trim with space, tab and newline (a carriage return stays).
  static std::wstring Trim(const std::wstring& text);
  // caseFlag 1: compare upper-cased; any other value: exact.
  static bool BeginsWith(const std::wstring& text, const std::wstring& prefix, int8_t caseFlag);
  static bool EndsWith(const std::wstring& text, const std::wstring& suffix, int8_t caseFlag);
  // Appends "/" to a non-empty path that ends in neither "/" nor a backslash.
  static void EnsurePathFormat(std::wstring& path);

  // The non-empty runs of characters not in `delimiters`, in order.
  static std::vector<std::wstring> Separate(const std::wstring& text,
                                            const std::wstring& delimiters);
  static std::wstring ExtractStringBetween(const std::wstring& text, const std::wstring& begin,
                                           const std::wstring& end);
  // Empty begin marker: from the start of the text; empty end marker: to its end.
  static std::wstring ExtractStringBetweenEnhance(const std::wstring& text,
                                                  const std::wstring& begin,
                                                  const std::wstring& end);
  // As ExtractStringBetweenEnhance, searching for the last occurrences.
  static std::wstring ExtractStringBetweenReverse(const std::wstring& text,
                                                  const std::wstring& begin,
                                                  const std::wstring& end);
  // Text after `first` (searched from 0) and `second`, up to `end` or the end of the text.
  // `start` (read only) is where the scan begins when `first` is empty.
  static std::wstring ParseSubstringFromString(const std::wstring& text, const std::wstring& first,
                                               const std::wstring& second,
                                               const std::wstring& end,
                                               const uint64_t* start = nullptr);
  // Every piece ParseSubstringFromString finds along the text; 0 or -1.
  static int32_t ParseSubstringFromStringEx(const std::wstring& text,
                                            std::vector<std::wstring>& items,
                                            const std::wstring& first, const std::wstring& second,
                                            const std::wstring& end, int32_t keepRest,
                                            int32_t keepEmpty);
  // The non-empty lines, each trimmed, joined with single spaces.
  static std::wstring ReformatText(const std::wstring& text);

  // Value of `key` in `[section]` of INI text: 0, -1 (section repeated) or -6 (not found).
  static int32_t ParseIniFileForValue(const std::wstring& iniText, const std::wstring& section,
                                      const std::wstring& key, std::wstring& value);
  // Not available on this platform: leaves `value` untouched and returns -1.
  static int32_t GetIniString(const std::wstring& iniText, const std::wstring& section,
                              const std::wstring& key, std::wstring& value);
  // First version number ("5.400.1016") in the text: 0 or -1.
  static int32_t GetVersionFromString(const std::wstring& text, std::wstring& version);
  // Month 1..12 of an English month name or abbreviation: 0 or -1.
  static int32_t ConvertMonthToLong(std::wstring text, int32_t& month);
  // Lower-cased scheme and host of a URL ("http://" added when there is no scheme).
  static int32_t BaseURLbyUpdateServerPolicy(const std::wstring& url, std::wstring& baseUrl);
  // Text without terminal escape sequences (each becomes a newline) and carriage returns.
  static int32_t RemoveNcurses(const std::wstring& text, std::wstring& cleaned);
  static std::wstring RemoveNcurses(const std::wstring& text);
  // Position of the bracket closing the one at `start` ("[", "(", "{" or "<"): 0 or -1.
  static int32_t FindEndOfBlock(const std::wstring& text, uint64_t& start, uint64_t& end);
};

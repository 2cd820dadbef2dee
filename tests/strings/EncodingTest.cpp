// UTF conversion routines, wide/narrow text conversions, file-buffer decoding, number texts and
// character classes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <climits>
#include <string>
#include <vector>

#include "PeluxTypes.h"
#include "StringUtils.h"

using namespace Pelux;

namespace {

// Pins the C library's locale for one test and restores the previous one afterwards.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : m_saved(setlocale(LC_ALL, nullptr)) {
    m_ok = setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { setlocale(LC_ALL, m_saved.c_str()); }
  bool ok() const { return m_ok; }

 private:
  std::string m_saved;
  bool m_ok;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  ConversionResult result;
  std::vector<UTF32> units;  // converted before the stop
  size_t consumed;           // source bytes used
};

}  // namespace

TEST(UtfRoutines, Utf8ToUtf32WellFormednessInBothModes) {
  const std::vector<Utf8Case> cases = {
      {"two-byte", Bytes({0xC3, 0xA9}), conversionOK, {0xE9}, 2},
      {"four-byte", Bytes({0xF0, 0x9F, 0x98, 0x80}), conversionOK, {0x1F600}, 4},
      {"largest", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), conversionOK, {0x10FFFF}, 4},
      {"truncated", Bytes({'a', 0xE2, 0x82}), sourceExhausted, {'a'}, 1},
      {"overlong two-byte", Bytes({0xC0, 0xAF}), sourceIllegal, {}, 0},
      {"overlong three-byte", Bytes({'x', 0xE0, 0x80, 0xAF}), sourceIllegal, {'x'}, 1},
      {"overlong four-byte", Bytes({0xF0, 0x80, 0x80, 0xAF}), sourceIllegal, {}, 0},
      {"encoded surrogate", Bytes({0xED, 0xA0, 0x80}), sourceIllegal, {}, 0},
      {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), sourceIllegal, {}, 0},
      {"five-byte form", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), sourceIllegal, {}, 0},
      {"lone continuation", Bytes({0x80}), sourceIllegal, {}, 0},
      {"bad continuation", Bytes({0xC3, 0x41}), sourceIllegal, {}, 0},
      {"FF near the end", Bytes({'a', 0xFF, 'b'}), sourceIllegal, {'a'}, 1},
      {"short and broken", Bytes({0xE2, 0x41}), sourceIllegal, {}, 0},
  };
  for (ConversionFlags flags : {strictConversion, lenientConversion}) {
    for (const Utf8Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<UTF32> out(8, 0);
      const UTF8* src = reinterpret_cast<const UTF8*>(c.bytes.data());
      UTF32* tgt = out.data();
      EXPECT_EQ(c.result, ConvertUTF8toUTF32(&src, src + c.bytes.size(), &tgt,
                                             out.data() + out.size(), flags));
      EXPECT_EQ(c.consumed, static_cast<size_t>(src - reinterpret_cast<const UTF8*>(c.bytes.data())));
      EXPECT_EQ(c.units, std::vector<UTF32>(out.data(), tgt));
    }
  }
}

TEST(UtfRoutines, Utf32ToUtf8SurrogatesAndRange) {
  auto run = [](std::vector<UTF32> in, ConversionFlags flags, size_t room, std::string* out,
                size_t* consumed) {
    std::vector<UTF8> buf(room);
    const UTF32* src = in.data();
    UTF8* tgt = buf.data();
    ConversionResult r = ConvertUTF32toUTF8(&src, in.data() + in.size(), &tgt, buf.data() + room, flags);
    out->assign(buf.data(), tgt);
    *consumed = static_cast<size_t>(src - in.data());
    return r;
  };
  std::string out;
  size_t used = 0;
  EXPECT_EQ(conversionOK, run({0xE9, 0x1F600}, strictConversion, 16, &out, &used));
  EXPECT_EQ(Bytes({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}), out);

  // A surrogate stops a strict conversion at itself; lenient mode replaces it.
  EXPECT_EQ(sourceIllegal, run({'a', 0xD800, 'b'}, strictConversion, 16, &out, &used));
  EXPECT_EQ("a", out);
  EXPECT_EQ(1u, used);
  EXPECT_EQ(conversionOK, run({'a', 0xDFFF, 'b'}, lenientConversion, 16, &out, &used));
  EXPECT_EQ(Bytes({'a', 0xEF, 0xBF, 0xBD, 'b'}), out);

  // Above U+10FFFF: replaced and reported, and the conversion goes on.
  EXPECT_EQ(sourceIllegal, run({0x110000, 'b'}, strictConversion, 16, &out, &used));
  EXPECT_EQ(Bytes({0xEF, 0xBF, 0xBD, 'b'}), out);
  EXPECT_EQ(2u, used);

  // No room for a whole character: nothing of it is written.
  EXPECT_EQ(targetExhausted, run({'a', 0x1F600}, strictConversion, 4, &out, &used));
  EXPECT_EQ("a", out);
  EXPECT_EQ(1u, used);
}

TEST(UtfRoutines, Utf16PairRoundTripsAndStops) {
  const std::string smile = Bytes({'a', 0xF0, 0x9F, 0x98, 0x80});
  UTF16 units[4] = {};
  const UTF8* s8 = reinterpret_cast<const UTF8*>(smile.data());
  UTF16* t16 = units;
  ASSERT_EQ(conversionOK, ConvertUTF8toUTF16(&s8, s8 + smile.size(), &t16, units + 4, strictConversion));
  ASSERT_EQ(3, t16 - units);
  EXPECT_EQ(0xD83D, units[1]);
  EXPECT_EQ(0xDE00, units[2]);

  UTF8 back[8] = {};
  const UTF16* s16 = units;
  UTF8* t8 = back;
  ASSERT_EQ(conversionOK, ConvertUTF16toUTF8(&s16, units + 3, &t8, back + 8, strictConversion));
  EXPECT_EQ(smile, std::string(reinterpret_cast<char*>(back), reinterpret_cast<char*>(t8)));

  // A pair needs two units of room.
  s8 = reinterpret_cast<const UTF8*>(smile.data());
  t16 = units;
  EXPECT_EQ(targetExhausted, ConvertUTF8toUTF16(&s8, s8 + smile.size(), &t16, units + 2, strictConversion));
  EXPECT_EQ(1, t16 - units);
  EXPECT_EQ(1, s8 - reinterpret_cast<const UTF8*>(smile.data()));

  // A high surrogate at the very end is incomplete; an unpaired low one is illegal (strict) or
  // replaced (lenient).
  const UTF16 highAtEnd[] = {'a', 0xD83D};
  s16 = highAtEnd;
  t8 = back;
  EXPECT_EQ(sourceExhausted, ConvertUTF16toUTF8(&s16, highAtEnd + 2, &t8, back + 8, strictConversion));
  EXPECT_EQ(1, s16 - highAtEnd);
  const UTF16 lone[] = {0xDE00, 'b'};
  s16 = lone;
  t8 = back;
  EXPECT_EQ(sourceIllegal, ConvertUTF16toUTF8(&s16, lone + 2, &t8, back + 8, strictConversion));
  EXPECT_EQ(lone, s16);
  t8 = back;
  EXPECT_EQ(conversionOK, ConvertUTF16toUTF8(&s16, lone + 2, &t8, back + 8, lenientConversion));
  EXPECT_EQ(Bytes({0xEF, 0xBF, 0xBD, 'b'}), std::string(reinterpret_cast<char*>(back), reinterpret_cast<char*>(t8)));
}

TEST(TextConversion, StringToWStringCases) {
  ScopedLocale locale("C");
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", L""},
      {"two-byte", Bytes({0xC3, 0xA9}), L"\u00E9"},
      {"supplementary", Bytes({0xF0, 0x9F, 0x98, 0x80}), std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"NUL ends the text", std::string("ab\0cd", 5), L"ab"},
      {"incomplete tail dropped", Bytes({'a', 0xE2, 0x82}), L"a"},
      {"illegal, C locale refuses", Bytes({'a', 0xFF, 'b'}), L""},
      {"overlong, C locale refuses", Bytes({'a', 0xC0, 0xAF}), L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring out = L"old";
    EXPECT_TRUE(CStringUtils::StringToWString(c.bytes.data(), c.bytes.size(), out));
    EXPECT_EQ(c.expected, out);
    EXPECT_EQ(c.expected, CStringUtils::StringToWString(c.bytes));
  }
}

TEST(TextConversion, IllegalUtf8FallsBackToLocaleUpToFirstNul) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  // Above U+10FFFF is illegal for the strict decoder; this C library's UTF-8 locale accepts it.
  const std::string bytes("a\xF4\x90\x80\x80\0zz", 8);
  std::wstring out;
  CStringUtils::StringToWString(bytes.data(), bytes.size(), out);
  EXPECT_EQ(std::wstring(L"a") + static_cast<wchar_t>(0x110000), out);
  // Not NUL-terminated within the given length: only `length` bytes are read.
  const char unterminated[3] = {'a', '\xFF', 'b'};
  CStringUtils::StringToWString(unterminated, 3, out);
  EXPECT_EQ(L"", out);
}

TEST(TextConversion, WStringToStringCases) {
  ScopedLocale locale("C");
  EXPECT_EQ(Bytes({0xC3, 0xA9}), CStringUtils::WStringToString(L"\u00E9"));
  EXPECT_EQ("", CStringUtils::WStringToString(L""));
  EXPECT_EQ("ab", CStringUtils::WStringToString(std::wstring(L"ab\0cd", 5)));
  // Surrogates and out-of-range values go to the locale conversion, which "C" refuses.
  EXPECT_EQ("", CStringUtils::WStringToString(std::wstring(L"a") + static_cast<wchar_t>(0xD800)));
  EXPECT_EQ("", CStringUtils::WStringToString(std::wstring(L"a") + static_cast<wchar_t>(0x110000)));
  EXPECT_EQ("", CStringUtils::WStringToString(std::wstring(1, static_cast<wchar_t>(-1))));
}

TEST(TextConversion, WStringToStringFallbackUsesLocale) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  // The strict encoder would write U+FFFD; the locale conversion writes the value itself.
  EXPECT_EQ("a\xF4\x90\x80\x80",
            CStringUtils::WStringToString(std::wstring(L"a") + static_cast<wchar_t>(0x110000)));
  EXPECT_EQ("", CStringUtils::WStringToString(std::wstring(L"a") + static_cast<wchar_t>(0xD800)));
}

TEST(TextConversion, EveryScalarValueRoundTrips) {
  std::wstring all;
  for (wchar_t c = 1; c <= 0x10FFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  }
  const std::string narrow = CStringUtils::WStringToString(all);
  EXPECT_EQ(all, CStringUtils::StringToWString(narrow));
}

TEST(TextConversion, StrictConversionsFailWithTheOffsetInsteadOfAnEmptyText) {
  struct Case {
    std::string bytes;
    bool decodes;
    size_t offset;
  };
  const Case cases[] = {
      {"", true, 0},
      {"Acme \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80", true, 0},
      {"caf\xe9", false, 3},              // Latin-1
      {"ab\xff", false, 2},
      {std::string("a\0b", 3), false, 1},  // NUL
      {"\xed\xa0\x80", false, 0},          // a surrogate
      {"\xf4\x90\x80\x80", false, 0},      // past U+10FFFF
      {"ok\xe2\x82", false, 2},            // cut off at the end
      {"\xc0\xaf", false, 0},              // overlong
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::wstring out = L"kept";
    size_t offset = 99;
    EXPECT_EQ(c.decodes, CStringUtils::DecodeUtf8Strict(c.bytes, out, &offset));
    if (c.decodes) {
      EXPECT_EQ(CStringUtils::StringToWString(c.bytes), out);
    } else {
      EXPECT_EQ(c.offset, offset);
      EXPECT_EQ(L"kept", out);
    }
  }
  std::string narrow = "kept";
  size_t index = 99;
  EXPECT_FALSE(CStringUtils::EncodeUtf8Strict(std::wstring(L"ab") + wchar_t(0xD800), narrow, &index));
  EXPECT_EQ(2u, index);
  EXPECT_EQ("kept", narrow);
  EXPECT_FALSE(CStringUtils::EncodeUtf8Strict(std::wstring(L"a\0", 2), narrow, &index));
  EXPECT_EQ(1u, index);
  EXPECT_TRUE(CStringUtils::EncodeUtf8Strict(L"\u00e9\U0001F600", narrow));
  EXPECT_EQ("\xc3\xa9\xf0\x9f\x98\x80", narrow);
}

TEST(TextConversion, MbcsStringToWString) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  EXPECT_EQ(L"\u00E9t\u00E9", CStringUtils::MbcsStringToWString("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(L"", CStringUtils::MbcsStringToWString("a\xFF"));
  EXPECT_EQ(L"", CStringUtils::MbcsStringToWString(""));
}

TEST(TextConversion, ReadFileBufferIntoString) {
  ScopedLocale locale("C");
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring before;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"UTF-16LE", Bytes({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}), L"", L"AB"},
      {"UTF-16LE high byte used", Bytes({0xFF, 0xFE, 0x2D, 0x4E}), L"", L"\u4E2D"},
      {"UTF-16LE appends", Bytes({0xFF, 0xFE, 0xE9, 0x00}), L"x", L"x\u00E9"},
      {"UTF-16LE odd byte ignored", Bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), L"", L"A"},
      {"mark only", Bytes({0xFF, 0xFE}), L"keep", L"keep"},
      {"UTF-8 mark skipped", Bytes({0xEF, 0xBB, 0xBF, 0x41}), L"old", L"A"},
      {"incomplete mark is illegal UTF-8", Bytes({0xEF, 0xBB, 0x41}), L"old", L""},
      {"no mark", Bytes({0xC3, 0xA9, 0x00, 'z'}), L"old", L"\u00E9"},
      {"big-endian mark not recognised", Bytes({0xFE, 0xFF, 0x00, 0x41}), L"old", L""},
      {"empty", "", L"old", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    typeByteStream stream(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                          static_cast<int32_t>(c.bytes.size()));
    std::wstring out = c.before;
    EXPECT_EQ(0, CStringUtils::ReadFileBufferIntoString(stream, out));
    EXPECT_EQ(c.expected, out);
  }
}

TEST(NumberText, Parsers) {
  struct Case {
    const wchar_t* text;
    int32_t i32;
    int64_t i64;
    uint64_t u64;
  };
  const std::vector<Case> cases = {
      {L"  42abc", 42, 42, 42},
      {L"abc", 0, 0, 0},
      {L"-7", -7, -7, 18446744073709551609ULL},
      {L"4294967297", 1, 4294967297LL, 4294967297ULL},
      {L"-1", -1, -1, 18446744073709551615ULL},
      {L"99999999999999999999", -1, INT64_MAX, 9223372036854775807ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(c.i32, CStringUtils::StrToI32(c.text));
    EXPECT_EQ(c.i64, CStringUtils::StrToI64(c.text));
    EXPECT_EQ(c.u64, CStringUtils::StrToUI64(c.text));
  }
  // errno is cleared first and reports saturation.
  errno = EINVAL;
  CStringUtils::StrToI64(L"5");
  EXPECT_EQ(0, errno);
  CStringUtils::StrToUI64(L"99999999999999999999");
  EXPECT_EQ(ERANGE, errno);

  ScopedLocale locale("C");
  EXPECT_DOUBLE_EQ(3.25, CStringUtils::StrToDouble(L" 3.25xyz"));
  EXPECT_DOUBLE_EQ(0.0, CStringUtils::StrToDouble(L"x"));
}

TEST(NumberText, Formatters) {
  ScopedLocale locale("C");
  EXPECT_EQ(L"-2147483648", CStringUtils::I32ToStr(INT32_MIN));
  EXPECT_EQ(L"-9223372036854775808", CStringUtils::I64ToStr(INT64_MIN));
  EXPECT_EQ(L"4294967295", CStringUtils::UI32ToStr(UINT32_MAX));
  EXPECT_EQ(L"1234567", CStringUtils::I32ToStr(1234567));

  EXPECT_EQ(L"007", CStringUtils::I32ToStrPadLeft(7, 3, L'0'));
  EXPECT_EQ(L"1234", CStringUtils::I32ToStrPadLeft(1234, 2, L'0'));
  EXPECT_EQ(L"00-5", CStringUtils::I32ToStrPadLeft(-5, 4, L'0'));
  EXPECT_EQ(L"**9", CStringUtils::I32ToStrPadLeft(9, 3, L'*'));

  EXPECT_EQ(L"0x0000001A", CStringUtils::I32ToHex(26));
  EXPECT_EQ(L"0xFFFFFFFF", CStringUtils::I32ToHex(-1));
  EXPECT_EQ(L"0x80000000", CStringUtils::I32ToHex(INT32_MIN));

  EXPECT_EQ(L"0.500000", CStringUtils::DoubleToStr(0.5));
  EXPECT_EQ(L"3.140000", CStringUtils::DoubleToStr(3.14));
  EXPECT_EQ(L"-0.000001", CStringUtils::DoubleToStr(-0.000001));
  // Magnitudes whose text is far longer than a small fixed buffer.
  const std::wstring big = CStringUtils::DoubleToStr(1e300);
  EXPECT_EQ(308u, big.size());
  EXPECT_EQ(L"1000000000", big.substr(0, 10));
  EXPECT_EQ(L".000000", big.substr(big.size() - 7));
  const std::wstring most = CStringUtils::DoubleToStr(-DBL_MAX);
  EXPECT_EQ(L'-', most[0]);
  EXPECT_EQ(317u, most.size());
}

TEST(Characters, ClassesAndCase) {
  struct Case {
    wchar_t c;
    bool alpha, alnum, white;
  };
  const std::vector<Case> cases = {
      {L'A', true, true, false},  {L'z', true, true, false},  {L'5', false, true, false},
      {L'_', false, false, false}, {0xE9, false, false, false}, {L' ', false, false, true},
      {L'\t', false, false, true}, {L'\n', false, false, true}, {L'\r', false, false, true},
      {11, false, false, false},   {12, false, false, false},  {0xA0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(c.alpha, CStringUtils::IsAlpha(c.c));
    EXPECT_EQ(c.alnum, CStringUtils::IsAlphaNumeric(c.c));
    EXPECT_EQ(c.white, CStringUtils::IsWhitespace(c.c));
  }

  ScopedLocale locale("C");
  std::wstring text = std::wstring(L"aZ\u00E9\u00C9 1-\u4E2D") + static_cast<wchar_t>(-5);
  std::wstring upper = text;
  CStringUtils::ToUpper(upper);
  EXPECT_EQ(std::wstring(L"AZ\u00E9\u00C9 1-\u4E2D") + static_cast<wchar_t>(-5), upper);
  CStringUtils::ToLower(text);
  EXPECT_EQ(std::wstring(L"az\u00E9\u00C9 1-\u4E2D") + static_cast<wchar_t>(-5), text);
}

namespace {

// Outside bytes as a console or a log shows them: whatever a name holds, it keeps to its line and
// moves no cursor, and what was not text is still told byte by byte.
TEST(EscapedText, ControlsBackslashesAndBytesThatAreNotUtf8) {
  const struct {
    const char* what;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain text", "/Applications/Caf\xC3\xA9 Tool.app", "/Applications/Caf\xC3\xA9 Tool.app"},
      {"a line feed and a forged log line", "Tool\nWed Dec 16 09:00:00 2026 done.app",
       "Tool\\x0aWed Dec 16 09:00:00 2026 done.app"},
      {"cursor movement", "Tool\x1b[1A\x1b[2K.app", "Tool\\x1b[1A\\x1b[2K.app"},
      {"a carriage return, a tab and a NUL", Bytes({'a', '\r', 'b', '\t', 0, 'c'}), "a\\x0db\\x09\\x00c"},
      {"DEL and a C1 control (U+009B)", "x\x7f" "y\xC2\x9B" "z", "x\\x7fy\\x9bz"},
      {"a backslash", "C:\\x41", "C:\\\\x41"},
      {"a stray byte and a cut character", "a\xFF" "b\xC3", "a\\xffb\\xc3"},
      {"an encoded surrogate", "\xED\xA0\x80!", "\\xed\\xa0\\x80!"},
      {"an overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown, CStringUtils::Escaped(c.bytes));
  }
  // A character that ends a line for a reader splitting lines the Unicode way, or reorders what a
  // viewer shows of one, is written \uHHHH, in both forms; the invisible ones that do neither stay.
  const struct {
    char32_t c;
    const char* shown;
  } lineAndDirection[] = {
      {0x2028, "\\u2028"}, {0x2029, "\\u2029"}, {0x061C, "\\u061c"}, {0x200E, "\\u200e"},
      {0x200F, "\\u200f"}, {0x202A, "\\u202a"}, {0x202B, "\\u202b"}, {0x202C, "\\u202c"},
      {0x202D, "\\u202d"}, {0x202E, "\\u202e"}, {0x2066, "\\u2066"}, {0x2067, "\\u2067"},
      {0x2068, "\\u2068"}, {0x2069, "\\u2069"}, {0x0085, "\\x85"},   {0x200B, "\xe2\x80\x8b"},
      {0x2060, "\xe2\x81\xa0"},
  };
  for (const auto& c : lineAndDirection) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::string bytes = "Tool";
    CStringUtils::AppendCodePointUtf8(c.c, bytes);
    bytes += "Wed Dec 16 09:00:00 2026 removed.app";
    const std::string shown = std::string("Tool") + c.shown + "Wed Dec 16 09:00:00 2026 removed.app";
    EXPECT_EQ(shown, CStringUtils::Escaped(bytes));
    EXPECT_EQ(CStringUtils::StringToWString(shown),
              CStringUtils::Escaped(CStringUtils::StringToWString(bytes)));
  }
  // The wide form writes the same for every character; a unit that is no character becomes U+FFFD,
  // so that the line it is in still converts.
  EXPECT_EQ(L"Tool\\x0a\\x1b[2K\\\\caf\u00e9\\x85", CStringUtils::Escaped(std::wstring(L"Tool\n\x1b[2K\\caf\u00e9\x85")));
  const std::wstring lone{L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(L"a\uFFFDb\uFFFD", CStringUtils::Escaped(lone));
}

}  // namespace

// Searching, splitting and text parsing in CStringUtils.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "Pelux_Defs.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using testsupport::TrailCode;

namespace {

typedef std::vector<std::wstring> Items;

TEST(StringSearch, ReplaceAllResumesAfterReplacement) {
  std::wstring text = L"aXa";
  EXPECT_EQ(2u, CStringUtils::ReplaceAll(text, L"a", L"aa"));
  EXPECT_EQ(L"aaXaa", text);

  text = L"one two one";
  EXPECT_EQ(2u, CStringUtils::ReplaceAll(text, L"one", L""));
  EXPECT_EQ(L" two ", text);

  text = L"abc";
  EXPECT_EQ(0u, CStringUtils::ReplaceAll(text, L"x", L"y"));
  EXPECT_EQ(L"abc", text);
}

TEST(StringSearch, ReplaceAllWithEmptySearchTextReplacesNothing) {
  std::wstring text = L"abc";
  EXPECT_EQ(0u, CStringUtils::ReplaceAll(text, L"", L"x"));
  EXPECT_EQ(L"abc", text);
}

TEST(StringSearch, CaseInsensitiveFind) {
  EXPECT_EQ(4u, CStringUtils::CaseInsensitiveFind(L"WORLD", L"big World"));
  EXPECT_EQ(std::wstring::npos, CStringUtils::CaseInsensitiveFind(L"x", L"abc"));
}

TEST(StringSearch, Trim) {
  EXPECT_EQ(L"", CStringUtils::Trim(L" \t \t"));
  EXPECT_EQ(L"a b\r", CStringUtils::Trim(L"\n a b\r\t"));
  EXPECT_EQ(L"b", CStringUtils::Trim(L"xyxbyy", L"xy"));
  EXPECT_EQ(L"", CStringUtils::Trim(L"", L"xy"));
  EXPECT_EQ(L" a ", CStringUtils::Trim(L" a ", L""));
}

TEST(StringSearch, BeginsWithAndEndsWith) {
  struct Case {
    const wchar_t* text;
    const wchar_t* part;
    int8_t flag;
    bool begins;
    bool ends;
  };
  const Case cases[] = {
      {L"Applications", L"app", 0, false, false},
      {L"Applications", L"app", 1, true, false},
      {L"Applications", L"APP", 2, false, false},
      {L"Applications", L"Applications", 0, true, true},
      {L"abcabc", L"abc", 0, true, true},
      {L"abcABC", L"abc", 1, true, true},
      {L"abcABC", L"abc", 0, true, false},
      {L"ab", L"abc", 0, false, false},
      {L"ab", L"", 0, true, true},
      {L"", L"", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << c.text << " part " << c.part << " flag "
                                    << int(c.flag));
    EXPECT_EQ(c.begins, CStringUtils::BeginsWith(c.text, c.part, c.flag));
    EXPECT_EQ(c.ends, CStringUtils::EndsWith(c.text, c.part, c.flag));
  }
}

TEST(StringSearch, EnsurePathFormat) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"", L""}, {L"/tmp", L"/tmp/"}, {L"/tmp/", L"/tmp/"}, {L"C:\\x\\", L"C:\\x\\"}};
  for (const auto& c : cases) {
    std::wstring path = c.first;
    CStringUtils::EnsurePathFormat(path);
    EXPECT_EQ(c.second, path);
  }
}

TEST(StringSearch, Separate) {
  EXPECT_EQ((Items{L"a", L"b"}), CStringUtils::Separate(L"|a||b|", L"|"));
  EXPECT_EQ(Items{}, CStringUtils::Separate(L"|a||b|", L""));
  EXPECT_EQ(Items{}, CStringUtils::Separate(L"||", L"|"));
  EXPECT_EQ((Items{L"a", L"b", L"c d"}), CStringUtils::Separate(L"a,b;c d", L",;"));
  EXPECT_EQ((Items{L"abc"}), CStringUtils::Separate(L"abc", L"|"));
}

TEST(StringSearch, ExtractBetweenFamily) {
  struct Case {
    const wchar_t* text;
    const wchar_t* begin;
    const wchar_t* end;
    const wchar_t* plain;
    const wchar_t* enhance;
    const wchar_t* reverse;
  };
  const Case cases[] = {
      {L"key=value;", L"key=", L";", L"value", L"value", L"value"},
      {L"key=value;", L"nokey", L";", L"", L"", L""},
      {L"key=value;", L"", L";", L"", L"key=value", L"key=value"},
      {L"key=value;", L"key=", L"", L"value;", L"value;", L"value;"},
      {L"key=value;", L"key=", L"#", L"", L"", L""},
      {L"key=value;", L"", L"", L"", L"", L""},
      {L"a[b]c", L"", L"[", L"", L"a", L"a"},
      {L"a[b]c", L"]", L"", L"c", L"c", L"c"},
      {L"(1)(2)", L"(", L")", L"1", L"1", L"2"},
      {L"x;y;z", L"", L";", L"", L"x", L"x;y"},
      {L"x;y;z", L";", L"", L"y;z", L"y;z", L"z"},
      // The end marker must follow the begin marker.
      {L")ab(", L"(", L")", L"", L"", L""},
      // An end marker at position 0 leaves nothing in front of it.
      {L"]x", L"", L"]", L"", L"", L""},
      {L"]x", L"x", L"]", L"", L"", L""},
      // The begin marker's end overlapping the end marker.
      {L"abc", L"ab", L"bc", L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << c.text << " begin " << c.begin << " end "
                                    << c.end);
    EXPECT_EQ(c.plain, CStringUtils::ExtractStringBetween(c.text, c.begin, c.end));
    EXPECT_EQ(c.enhance, CStringUtils::ExtractStringBetweenEnhance(c.text, c.begin, c.end));
    EXPECT_EQ(c.reverse, CStringUtils::ExtractStringBetweenReverse(c.text, c.begin, c.end));
  }
}

TEST(StringSearch, ParseSubstringFromString) {
  const std::wstring text = L"Version: 1.2 (build 5)";
  EXPECT_EQ(L" 1.2 ", CStringUtils::ParseSubstringFromString(text, L"Version:", L"", L"("));
  EXPECT_EQ(L" 1.2 (build 5)",
            CStringUtils::ParseSubstringFromString(text, L"Version:", L"", L"]"));
  EXPECT_EQ(L"5", CStringUtils::ParseSubstringFromString(text, L"Version:", L"build ", L")"));
  EXPECT_EQ(L"", CStringUtils::ParseSubstringFromString(text, L"Release:", L"", L"("));
  EXPECT_EQ(L"", CStringUtils::ParseSubstringFromString(text, L"Version:", L"nope", L"("));
  EXPECT_EQ(text, CStringUtils::ParseSubstringFromString(text, L"", L"", L""));

  // The start position applies only when the first marker is empty.
  const std::wstring twice = L"a=1;a=2;";
  const uint64_t start = 3;
  EXPECT_EQ(L"2", CStringUtils::ParseSubstringFromString(twice, L"", L"a=", L";", &start));
  EXPECT_EQ(L"1", CStringUtils::ParseSubstringFromString(twice, L"a=", L"", L";", &start));
  EXPECT_EQ(3u, start);

  const uint64_t atEnd = twice.size();
  const uint64_t beyond = twice.size() + 5;
  EXPECT_EQ(L"", CStringUtils::ParseSubstringFromString(twice, L"", L"", L";", &atEnd));
  EXPECT_EQ(L"", CStringUtils::ParseSubstringFromString(twice, L"", L"", L";", &beyond));
}

TEST(StringSearch, ParseSubstringFromStringEx) {
  struct Case {
    const wchar_t* text;
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* end;
    int32_t keepRest;
    int32_t keepEmpty;
    Items items;
    int32_t rc;
  };
  const Case cases[] = {
      {L"a,b,,c", L"", L"", L",", 1, 0, {L"a", L"b", L"c"}, 0},
      {L"a,b,,c", L"", L"", L",", 1, 1, {L"a", L"b", L"", L"c"}, 0},
      {L"a,b,,c", L"", L"", L",", 0, 0, {L"a", L"b"}, -1},
      {L"a,b,", L"", L"", L",", 1, 0, {L"a", L"b"}, 0},
      {L"a,b,", L"", L"", L",", 1, 1, {L"a", L"b", L""}, 0},
      {L"", L"", L"", L",", 0, 0, {}, 0},
      // A missing leading marker stops the walk with 0 and drops the rest.
      {L"<1> <2> tail", L"<", L"", L">", 0, 0, {L"1", L"2"}, 0},
      {L"<1> <2> tail", L"<", L"", L">", 1, 1, {L"1", L"2"}, 0},
      {L"k=1;k=2;x", L"k", L"=", L";", 1, 0, {L"1", L"2"}, 0},
      // No end marker: only the rest after the leading markers.
      {L"id: 42", L"id:", L"", L"", 1, 0, {L" 42"}, 0},
      {L"id: 42", L"id:", L"", L"", 0, 0, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << c.text << " keepRest " << c.keepRest
                                    << " keepEmpty " << c.keepEmpty);
    Items items{L"stale"};
    EXPECT_EQ(c.rc, CStringUtils::ParseSubstringFromStringEx(c.text, items, c.first, c.second,
                                                             c.end, c.keepRest, c.keepEmpty));
    EXPECT_EQ(c.items, items);
  }
}

TEST(StringSearch, ReformatText) {
  EXPECT_EQ(L"first line second third",
            CStringUtils::ReformatText(L"  first line \n\n\tsecond\nthird\n"));
  EXPECT_EQ(L"", CStringUtils::ReformatText(L"\n\n"));
}

TEST(StringSearch, ParseIniFileForValue) {
  const std::wstring ini =
      L"Top = 1\r\n"
      L"; comment\r\n"
      L"[General]\r\n"
      L"  # another comment\n"
      L"Flag\n"
      L"Name = Foo ; note\r\n"
      L"Path=/a/b # trailing\n"
      L"Name = Second\n"
      L"[Other]\n"
      L"Late = 2\n";
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    int32_t rc;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"General", L"Name", 0, L"Foo"},
      {L"General", L"Path", 0, L"/a/b"},
      {L"General", L"Flag", 0, L""},
      {L"General", L"name", -6, L"untouched"},
      {L"General", L"Late", -6, L"untouched"},
      {L"Other", L"Late", 0, L"2"},
      {L"general", L"Name", -6, L"untouched"},
      {L"General", L"Top", -6, L"untouched"},
      {L"Missing", L"Name", -6, L"untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "section " << c.section << " key " << c.key);
    std::wstring value = L"untouched";
    EXPECT_EQ(c.rc, CStringUtils::ParseIniFileForValue(ini, c.section, c.key, value));
    EXPECT_EQ(c.value, value);
  }

  // The section beginning a second time before the key was found.
  std::wstring value = L"untouched";
  EXPECT_EQ(-1, CStringUtils::ParseIniFileForValue(L"[General]\nA=1\n[General]\nName=Foo\n",
                                                   L"General", L"Name", value));
  EXPECT_EQ(L"untouched", value);
  // A header without "]" runs to the end of its line.
  EXPECT_EQ(0, CStringUtils::ParseIniFileForValue(L"[General\nName=Foo\n", L"General", L"Name",
                                                  value));
  EXPECT_EQ(L"Foo", value);
}

TEST(StringSearch, GetIniStringIsNotAvailable) {
  CErrorInfo::clear();
  std::wstring value = L"untouched";
  EXPECT_EQ(PRC_ERR_GENERAL, CStringUtils::GetIniString(L"[a]\nb=c\n", L"a", L"b", value));
  EXPECT_EQ(L"untouched", value);
  EXPECT_EQ(PRC_ERR_GENERAL, TrailCode());
  CErrorInfo::clear();
}

TEST(StringSearch, GetVersionFromString) {
  const std::pair<const wchar_t*, const wchar_t*> found[] = {
      {L"Engine 5.400.1016 ready", L"5.400.1016"},
      {L"10.5.8 (build", L"10.5.8"},
      {L"1..", L"1.."},
      {L"v2.0", L"2.0"},
  };
  for (const auto& c : found) {
    std::wstring version;
    EXPECT_EQ(0, CStringUtils::GetVersionFromString(c.first, version)) << c.first;
    EXPECT_EQ(c.second, version);
  }
  for (const wchar_t* text : {L"v.5", L"Mac OS X. Version 10.5", L"no dot", L"5.", L""}) {
    std::wstring version = L"untouched";
    EXPECT_EQ(-1, CStringUtils::GetVersionFromString(text, version)) << text;
    EXPECT_EQ(L"untouched", version);
  }
}

TEST(StringSearch, ConvertMonthToLong) {
  const std::pair<const wchar_t*, int32_t> cases[] = {
      {L"January", 1}, {L"JAN", 1}, {L"Jan 5", 1}, {L"mayday", 5},  {L"Sept", 9},
      {L"dec", 12},    {L"Ma", -1}, {L"", -1},     {L"Month", -1}, {L"xjan", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << c.first);
    CErrorInfo::clear();
    int32_t month = 77;
    const int32_t rc = CStringUtils::ConvertMonthToLong(c.first, month);
    if (c.second > 0) {
      EXPECT_EQ(0, rc);
      EXPECT_EQ(c.second, month);
      EXPECT_EQ(0, TrailCode());
    } else {
      EXPECT_EQ(-1, rc);
      EXPECT_EQ(77, month);
      EXPECT_EQ(-1, TrailCode());
    }
  }
  CErrorInfo::clear();
}

TEST(StringSearch, BaseURLbyUpdateServerPolicy) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Update.Example.COM/path/file.xml", L"http://update.example.com"},
      {L"HTTPS://Host.Example/a/b", L"https://host.example"},
      {L"ftp://host", L"ftp://host"},
      {L"host.example ", L"http://host.example"},
  };
  for (const auto& c : cases) {
    std::wstring base = L"stale";
    EXPECT_EQ(0, CStringUtils::BaseURLbyUpdateServerPolicy(c.first, base));
    EXPECT_EQ(c.second, base);
  }
}

TEST(StringSearch, RemoveNcurses) {
  const std::wstring esc(1, wchar_t(27));
  struct Case {
    std::wstring text;
    int32_t rc;
    std::wstring output;
  };
  const Case cases[] = {
      {esc + L"[1;32mOK" + esc + L"[0m", 0, L"\nOK\n"},
      {L"a\r\nb", 0, L"a\nb"},
      {L"x" + esc + L">y", 0, L"x\ny"},
      {esc + L"(Bz" + esc + L")0", 0, L"\nz\n"},
      {esc + L"[@", 0, L"\n"},
      {L"OK" + esc, -1, L"OK"},
      {L"OK" + esc + L"x", -1, L"OK"},
      {L"OK" + esc + L"[12;", -1, L"OK"},
      {L"OK" + esc + L"(", -1, L"OK"},
  };
  for (const Case& c : cases) {
    CErrorInfo::clear();
    std::wstring output = L"stale";
    EXPECT_EQ(c.rc, CStringUtils::RemoveNcurses(c.text, output));
    EXPECT_EQ(c.output, output);
    EXPECT_EQ(c.rc, TrailCode());
    EXPECT_EQ(c.rc == 0 ? c.output : L"", CStringUtils::RemoveNcurses(c.text));
  }
  CErrorInfo::clear();
}

TEST(StringSearch, FindEndOfBlock) {
  struct Case {
    const wchar_t* text;
    uint64_t start;
    int32_t rc;
    uint64_t end;
  };
  const Case cases[] = {
      {L"{a{b}c}", 0, 0, 6},
      {L"{a{b}c}", 2, 0, 4},
      {L"x[a(]b)]", 1, 0, 4},
      {L"<a<b>>", 0, 0, 5},
      {L"(a]", 0, -1, 2},
      {L"x", 0, -1, 0},
      {L"(", 0, -1, 0},
      {L"()", 5, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << c.text << " from " << c.start);
    uint64_t start = c.start;
    uint64_t end = 99;
    EXPECT_EQ(c.rc, CStringUtils::FindEndOfBlock(c.text, start, end));
    EXPECT_EQ(c.end, end);
    EXPECT_EQ(c.start, start);
  }
  CErrorInfo::clear();
}

}  // namespace

// JSON reader: texts into typeProperty trees of tagged texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "JSONUtils.h"
#include "Property.h"
#include "StringUtils.h"
#include "TestHelpers.h"

using namespace Pelux;

namespace {

// Compact form of a tree: the tagged text itself for a leaf, [a,b] for a vector, {k=v,...}
// with the keys sorted for a map.
std::wstring Describe(const typeProperty& value) {
  switch (value.getType()) {
    case 3: {
      std::wstring s;
      value.getVal(s);
      return s;
    }
    case 5: {
      std::vector<typeProperty> items;
      value.getVal(items);
      std::wstring out = L"[";
      for (size_t i = 0; i < items.size(); ++i) out += (i ? L"," : L"") + Describe(items[i]);
      return out + L"]";
    }
    case 6: {
      std::vector<std::wstring> keys;
      value.getMapKeys(keys);
      std::sort(keys.begin(), keys.end());
      std::wstring out = L"{";
      for (size_t i = 0; i < keys.size(); ++i) {
        typeProperty v;
        value.getMapVal(keys[i], v);
        out += (i ? L"," : L"") + keys[i] + L"=" + Describe(v);
      }
      return out + L"}";
    }
    default:
      return L"?";
  }
}

std::string Narrow(const std::wstring& text) { return CStringUtils::WStringToString(text); }

// Reads one value from `text` into a value that starts as the text "old".
int Read(const std::wstring& text, std::wstring& described, size_t* end = nullptr) {
  typeProperty out(L"old");
  size_t pos = 0;
  int rc = CJSONUtils::ConvertDataToTypeProperty(text, pos, out);
  described = Describe(out);
  if (end) *end = pos;
  return rc;
}

TEST(JsonReader, Values) {
  struct Case {
    const wchar_t* text;
    int rc;
    const wchar_t* tree;
  };
  const Case cases[] = {
      {LR"({"a":1})", 0, LR"({\sa=\d1})"},
      {LR"(  -0.50e+3  )", 0, LR"(\d-0.50e+3)"},
      {LR"(1-2)", 0, LR"(\d1-2)"},
      {LR"([true, false ,null])", 0, LR"([\btrue,\bfalse,\bnull])"},
      {LR"(nrue)", 0, LR"(\btrue)"},
      {LR"([])", 0, LR"([])"},
      {LR"({ })", 0, LR"({})"},
      {LR"([[1],{"b":[]},"c"])", 0, LR"([[\d1],{\sb=[]},\sc])"},
      {LR"([1 2])", 0, LR"([\d1,\d2])"},
      {LR"({"a":1 "b":2})", 0, LR"({\sa=\d1,\sb=\d2})"},
      {LR"({"a":1,"a":[2]})", 0, LR"({\sa=[\d2]})"},
      {LR"({:1})", 0, LR"({=\d1})"},
      {LR"((1))", 0, LR"(\d1)"},
      {LR"([(1,(2])", 0, LR"([\d1,\d2])"},
      // Strings and escapes.
      {LR"("\u00e9\u00C9")", 0, L"\\s\u00e9\u00c9"},
      {LR"("\ud83d\ude00")", 0, L"\\s\U0001F600"},
      {LR"("\\u0041")", 0, LR"(\s\u0041)"},
      {LR"("\"\/\\\b\f\n\r\t\q")", 0, L"\\s\"/\\\b\f\n\r\tq"},
      {L"\"\u00e9\U0001F600\"", 0, L"\\s\u00e9\U0001F600"},
      // Failures: the value keeps what was read before the error.
      {LR"([1,])", -1, LR"([\d1])"},
      {LR"({"a":1,})", -1, LR"({\sa=\d1})"},
      {LR"([1,2,x])", -1, LR"([\d1,\d2])"},
      {LR"({"a" 1})", -1, LR"({})"},
      {LR"({a:1})", -1, LR"({})"},
      {LR"([1)", -1, LR"([\d1])"},
      {LR"({"a":1)", -1, LR"({\sa=\d1})"},
      {LR"({"a)", -1, LR"({})"},
      {LR"("abc)", -1, L"old"},
      {LR"("ab\)", -1, L"old"},
      {LR"("\ud83d")", -1, L"old"},
      {LR"("\ude00")", -1, L"old"},
      {LR"("\ud83dx")", -1, L"old"},
      {LR"("\ud83d\u0041")", -1, L"old"},
      {LR"("\ud83d\ud83d")", -1, L"old"},
      {LR"("\u00g1")", -1, L"old"},
      {LR"("\u00e)", -1, L"old"},
      {L"\"a\tb\"", -1, L"old"},
      {LR"(tru)", -1, L"old"},
      {LR"(x)", -1, L"old"},
      {LR"(( 1)", -1, L"old"},
      {L"", -1, L"old"},
      {L" \t\r ", -1, L"old"},
  };
  for (const Case& c : cases) {
    std::wstring tree;
    EXPECT_EQ(c.rc, Read(c.text, tree)) << Narrow(c.text);
    EXPECT_EQ(std::wstring(c.tree), tree) << Narrow(c.text);
  }
}

TEST(JsonReader, PositionEndsJustAfterTheValue) {
  std::wstring tree;
  size_t end = 0;
  EXPECT_EQ(0, Read(L" (1) tail", tree, &end));
  EXPECT_EQ(3u, end);
  EXPECT_EQ(0, Read(LR"({"a":"b"}  x)", tree, &end));
  EXPECT_EQ(9u, end);

  // The part readers continue from the given position.
  typeProperty out;
  size_t pos = 1;
  EXPECT_EQ(0, CJSONUtils::ConvertDataToVector(L"[1,2] ", pos, out));
  EXPECT_EQ(5u, pos);
  EXPECT_EQ(LR"([\d1,\d2])", Describe(out));
  pos = 1;
  std::wstring text;
  EXPECT_EQ(0, CJSONUtils::ConvertDataToSpecialCase(L"false,", pos, text));
  EXPECT_EQ(5u, pos);
  EXPECT_EQ(L"\\bfalse", text);

  // A position past the end reads nothing.
  pos = 9;
  EXPECT_EQ(-1, CJSONUtils::ConvertDataToSpecialCase(L"t", pos, text));
  EXPECT_EQ(-1, CJSONUtils::ConvertDataToString(L"\"", pos, text));
  EXPECT_EQ(-1, CJSONUtils::ConvertDataToNumber(L"1", pos, text));
}

TEST(JsonReader, DeepNestingIsRefusedWithoutCrash) {
  const int limit = CJSONUtils::MaxNestingDepth;
  std::wstring tree;
  EXPECT_EQ(0, Read(std::wstring(limit, L'[') + std::wstring(limit, L']'), tree));
  EXPECT_EQ(-1, Read(std::wstring(limit + 1, L'[') + std::wstring(limit + 1, L']'), tree));
  EXPECT_EQ(-1, Read(std::wstring(2000, L'['), tree));

  std::wstring objects;
  for (int i = 0; i < 2000; ++i) objects += LR"({"a":)";
  EXPECT_EQ(-1, Read(objects + L"1" + std::wstring(2000, L'}'), tree));
}

TEST(JsonReader, HexQuad) {
  struct Case {
    const wchar_t* quad;
    int rc;
    wchar_t value;
  };
  const Case cases[] = {{L"00e9", 0, 0xe9}, {L"FFfF", 0, 0xffff}, {L"0041", 0, L'A'},
                        {L"0e9", -1, 0},    {L"00e9a", -1, 0},   {L"00g9", -1, 0},
                        {L"", -1, 0},       {L" 0e9", -1, 0}};
  for (const Case& c : cases) {
    wchar_t value = 0;
    EXPECT_EQ(c.rc, CJSONUtils::ConvertDataToHexQuad(c.quad, value)) << Narrow(c.quad);
    if (c.rc == 0) {
      EXPECT_EQ(c.value, value) << Narrow(c.quad);
    }
  }
}

TEST(JsonReader, UnescapeJSONString) {
  struct Case {
    const wchar_t* text;
    int rc;
    const wchar_t* result;
  };
  const Case cases[] = {
      {LR"(a\u0041b\n)", 0, LR"(aAb\n)"},
      {LR"(\\u0041)", 0, LR"(\A)"},
      {LR"(\u005cu0041)", 0, LR"(\u0041)"},
      {LR"(\ud83d\ude00!)", 0, L"\U0001F600!"},
      {LR"(x\u00zz)", -1, LR"(x\u00zz)"},
      {LR"(\u00e)", -1, LR"(\u00e)"},
      {LR"(A\u0041\udc00)", -1, LR"(A\u0041\udc00)"},
      {LR"(\ud800)", -1, LR"(\ud800)"},
      {LR"(end\)", 0, LR"(end\)"},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    EXPECT_EQ(c.rc, CJSONUtils::UnescapeJSONString(text)) << Narrow(c.text);
    EXPECT_EQ(std::wstring(c.result), text) << Narrow(c.text);
  }
}

TEST(JsonReader, FailureIsRecordedInTheErrorTrail) {
  CErrorInfo::clear();
  std::wstring tree;
  ASSERT_EQ(-1, Read(LR"([[1,]])", tree));
  int code = 0;
  std::wstring trail;
  CErrorInfo::toString(code, trail);
  EXPECT_EQ(-1, code);
  CErrorInfo::clear();
}

class JsonFile : public ::testing::Test {
 protected:
  std::wstring Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return CStringUtils::StringToWString(path);
  }

  testsupport::TempFolder dir;
};

TEST_F(JsonFile, ReadsAWholeFile) {
  typeProperty out;
  const std::wstring path = Write("state.json",
                                  "{\n  \"profile\": {\"info_cache\": {\"Default\": "
                                  "{\"name\": \"Caf\xc3\xa9\nPerson\"}},\n"
                                  "  \"profiles_created\": 2}\n} trailing");
  ASSERT_EQ(0, CJSONUtils::ConvertJSONFileToTypeProperty(path, out));
  EXPECT_EQ(L"{\\sprofile={\\sinfo_cache={\\sDefault={\\sname=\\sCaf\u00e9 Person}},"
            L"\\sprofiles_created=\\d2}}",
            Describe(out));
}

TEST_F(JsonFile, Utf16WithByteOrderMark) {
  typeProperty out;
  const std::wstring path = Write("utf16.json", std::string("\xff\xfe[\0\"\0\xe9\0\"\0]\0", 12));
  ASSERT_EQ(0, CJSONUtils::ConvertJSONFileToTypeProperty(path, out));
  EXPECT_EQ(L"[\\s\u00e9]", Describe(out));
}

TEST_F(JsonFile, EmptyBadOrMissingFilesFail) {
  typeProperty out;
  EXPECT_EQ(-1, CJSONUtils::ConvertJSONFileToTypeProperty(Write("empty.json", ""), out));
  EXPECT_EQ(-1, CJSONUtils::ConvertJSONFileToTypeProperty(Write("blank.json", " \n\t"), out));
  EXPECT_EQ(-1, CJSONUtils::ConvertJSONFileToTypeProperty(Write("bad.json", "[1,]"), out));
  EXPECT_GT(0, CJSONUtils::ConvertJSONFileToTypeProperty(
                   CStringUtils::StringToWString(dir / "missing.json"), out));
}

}  // namespace

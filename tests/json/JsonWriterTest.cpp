// JSON writer: typeProperty trees of tagged texts written as indented JSON text.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "JSONUtils.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "StringUtils.h"

using namespace Pelux;

namespace {

std::string Narrow(const std::wstring& text) { return CStringUtils::WStringToString(text); }

typeProperty Text(const wchar_t* tagged) { return typeProperty(tagged); }

std::wstring Write(const typeProperty& value, int& rc, int indent = 0) {
  std::wstring text;
  rc = CJSONUtils::ConvertJSONDataToString(value, text, indent);
  return text;
}

TEST(JsonWriter, EscapeJSONString) {
  struct Case {
    std::wstring text;
    std::wstring escaped;
  };
  const Case cases[] = {
      {L"plain ~text!", L"plain ~text!"},
      {L"\"q\" \\", L"\\\"q\\\" \\\\"},
      {L"\b\t\n\f\r", L"\\b\\t\\n\\f\\r"},
      {std::wstring(1, L'\0') + L"\x1f", L"\\u0000\\u001f"},
      {L"\x7f\u00e9\uFFFF", L"\\u007f\\u00e9\\uffff"},
      {L"\U0001F600", L"\\ud83d\\ude00"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), L"\\ufffd"},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    EXPECT_EQ(0, CJSONUtils::EscapeJSONString(text));
    EXPECT_EQ(c.escaped, text) << Narrow(c.escaped);
  }
}

TEST(JsonWriter, Leaves) {
  struct Case {
    typeProperty value;
    int rc;
    std::wstring text;
  };
  const Case cases[] = {
      {Text(L"\\sCaf\u00e9 \"x\""), 0, L"\"Caf\\u00e9 \\\"x\\\"\""},
      {Text(L"\\s"), 0, L"\"\""},
      {Text(L"\\d-0.50e+3"), 0, L"-0.50e+3"},
      {Text(L"\\btrue"), 0, L"true"},
      {Text(L"\\b1"), 0, L"1"},
      {typeProperty(-42), 0, L"-42"},
      {Text(L"plain"), -1, L""},
      {Text(L"\\i5"), -1, L""},
      {Text(L"\\S"), -1, L""},
      {typeProperty(), -1, L""},
      {typeProperty(typeTime(static_cast<time_t>(86400))), -1, L""},
      {typeProperty(typeByteStream(reinterpret_cast<const unsigned char*>("ab"), 2)), -1, L""},
  };
  for (const Case& c : cases) {
    int rc = 0;
    EXPECT_EQ(c.text, Write(c.value, rc)) << Narrow(c.text);
    EXPECT_EQ(c.rc, rc) << Narrow(c.text);
  }
}

TEST(JsonWriter, VectorsStayOnOneLine) {
  typeProperty list;
  list.changeTypeToVec();
  int rc = 0;
  EXPECT_EQ(L"[ ]", Write(list, rc));
  EXPECT_EQ(0, rc);

  list.addVecVal(L"\\sx");
  list.addVecVal(7);
  list.addVecVal(L"\\bnull");
  EXPECT_EQ(L"[ \"x\",7,null]", Write(list, rc, 3));
  EXPECT_EQ(0, rc);

  // A failing element ends the list; the text written so far stays.
  list.addVecVal(typeTime(static_cast<time_t>(0)));
  list.addVecVal(L"\\s y");
  std::wstring text = L"prefix";
  EXPECT_EQ(-1, CJSONUtils::ConvertJSONVectorToString(list, text, 0));
  EXPECT_EQ(L"prefix[ \"x\",7,null,", text);
}

TEST(JsonWriter, MapsAreIndentedWithSortedKeys) {
  typeProperty empty;
  empty.changeTypeToMap();
  int rc = 0;
  EXPECT_EQ(L"{\n}", Write(empty, rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(L"{\n\t\t}", Write(empty, rc, 2));

  typeProperty list;
  list.addVecVal(L"\\sx");
  list.addVecVal(L"\\btrue");
  typeProperty map;
  map.addMapVal(L"\\sb", Text(L"\\d2"));
  map.addMapVal(L"\\sa", list);
  EXPECT_EQ(L"{\n\t\"a\": [ \"x\",true], \n\t\"b\": 2\n}", Write(map, rc));
  EXPECT_EQ(0, rc);

  typeProperty inner;
  inner.addMapVal(L"\\sz", Text(L"\\d1"));
  inner.addMapVal(L"\\sB", Text(L"\\d2"));
  typeProperty outer;
  outer.addMapVal(L"\\sa", Text(L"\\sv"));
  outer.addMapVal(L"\\sin", inner);
  EXPECT_EQ(L"{\n\t\"a\": \"v\", \n\t\"in\": {\n\t\t\"B\": 2, \n\t\t\"z\": 1\n\t}\n}",
            Write(outer, rc));
  EXPECT_EQ(0, rc);

  // Maps inside a list open at the list's indent.
  typeProperty wrapped;
  wrapped.addVecVal(inner);
  EXPECT_EQ(L"[ {\n\t\t\"B\": 2, \n\t\t\"z\": 1\n\t}]", Write(wrapped, rc, 1));
}

TEST(JsonWriter, MapFailuresKeepTheTextWritten) {
  typeProperty map;
  map.addMapVal(L"\\sa", Text(L"\\d1"));
  map.addMapVal(L"\\sb", typeProperty());
  int rc = 0;
  EXPECT_EQ(L"{\n\t\"a\": 1, \n\t\"b\": ", Write(map, rc));
  EXPECT_EQ(-1, rc);

  typeProperty untagged;
  untagged.addMapVal(L"key", Text(L"\\d1"));
  EXPECT_EQ(L"{\n\t", Write(untagged, rc));
  EXPECT_EQ(-1, rc);

  std::wstring text;
  EXPECT_EQ(-1, CJSONUtils::ConvertJSONMapToString(Text(L"\\sx"), text, 0));
  EXPECT_EQ(L"{", text);
}

TEST(JsonWriter, WrittenTextReadsBackToTheSameTree) {
  const std::wstring source =
      LR"({"name": "Caf\u00e9 \"\ud83d\ude00\"\t", "n": [1, -2.5e3, true, null, []],)"
      LR"( "deep": {"x": {}, "y": [{"k": false}]}, "": "empty key"})";
  typeProperty tree;
  size_t pos = 0;
  ASSERT_EQ(0, CJSONUtils::ConvertDataToTypeProperty(source, pos, tree));

  int rc = 0;
  const std::wstring written = Write(tree, rc);
  ASSERT_EQ(0, rc);
  typeProperty again;
  pos = 0;
  ASSERT_EQ(0, CJSONUtils::ConvertDataToTypeProperty(written, pos, again)) << Narrow(written);
  EXPECT_TRUE(tree == again) << Narrow(written);
  EXPECT_EQ(written, Write(again, rc));
}

}  // namespace

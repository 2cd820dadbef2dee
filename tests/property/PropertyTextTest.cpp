// Plain, readable and signature text forms of typeProperty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Property.h"
#include "TestHelpers.h"

using testsupport::PinTimeZone;

namespace {

class PropertyTextTest : public ::testing::Test {
 protected:
  void SetUp() override { PinTimeZone("UTC"); }
};

struct TextCase {
  const char* name;
  typeProperty value;
  std::wstring plain;
  std::wstring pretty;
  std::wstring signature;
};

typeProperty Bytes(std::initializer_list<unsigned char> bytes) {
  std::vector<unsigned char> raw(bytes);
  return typeProperty(typeByteStream(raw.data(), static_cast<int32_t>(raw.size())));
}

typeProperty Vec(std::initializer_list<typeProperty> items) {
  typeProperty v;
  v.changeTypeToVec();
  for (const typeProperty& item : items) v.addVecVal(item);
  return v;
}

typeProperty OneEntryMap(const wchar_t* key, const typeProperty& value) {
  typeProperty m;
  m.addMapVal(key, value);
  return m;
}

typeProperty EmptyMap() {
  typeProperty m;
  m.changeTypeToMap();
  return m;
}

}  // namespace

TEST_F(PropertyTextTest, FormsByKind) {
  const TextCase cases[] = {
      {"empty", typeProperty(), L"", L"", L"UNINITIALIZED"},
      {"int", typeProperty(-42), L"-42", L"-42", L"UI32"},
      {"time", typeProperty(typeTime(0, 9, 7, 14, 5, 3, 2012)), L"2012/03/05 14:07:09",
       L"2012/03/05 14:07:09", L"Time"},
      {"string", typeProperty(L"a \"quoted\" word"), L"a \"quoted\" word",
       L"\"a \"quoted\" word\"", L"String"},
      {"bytes", Bytes({0, 10, 255}), L"{0x00,0x0A,0xFF}", L"{0x00,0x0A,0xFF}", L"ByteStream"},
      {"one byte", Bytes({7}), L"{0x07}", L"{0x07}", L"ByteStream"},
      {"no bytes", typeProperty(typeByteStream()), L"{}", L"{}", L"ByteStream"},
      {"vector", Vec({typeProperty(1), typeProperty(L"a")}), L"<1,a>", L"<1,\n\"a\">",
       L"Vector<UI32,String>"},
      {"empty vector", Vec({}), L"<>", L"<>", L"Vector<>"},
      {"map", OneEntryMap(L"k", typeProperty(2)), L"[k=2]", L"[k=2]", L"Map[k=UI32]"},
      {"empty map", EmptyMap(), L"[]", L"[]", L"Map[]"},
      {"nested", OneEntryMap(L"list", Vec({typeProperty(L"x"), Vec({typeProperty(3)})})),
       L"[list=<x,<3>>]", L"[list=<\"x\",\n<3>>]", L"Map[list=Vector<String,Vector<UI32>>]"},
      {"vector of empties", Vec({typeProperty(), typeProperty()}), L"<,>", L"<,\n>",
       L"Vector<UNINITIALIZED,UNINITIALIZED>"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.toString(), c.plain);
    EXPECT_EQ(c.value.toPrettyString(0), c.pretty);
    EXPECT_EQ(c.value.toPrettyString(3), c.pretty);  // the indent adds no blanks
    EXPECT_EQ(c.value.toSignatureString(), c.signature);

    // The C-string twins give the same texts.
    wchar_t* plain = c.value.toNoStlString();
    wchar_t* pretty = c.value.toPrettyNoStlString(1);
    wchar_t* signature = c.value.toSignatureNoStlString();
    EXPECT_EQ(std::wstring(plain), c.plain);
    EXPECT_EQ(std::wstring(pretty), c.pretty);
    EXPECT_EQ(std::wstring(signature), c.signature);
    delete[] plain;
    delete[] pretty;
    delete[] signature;
  }
}

TEST_F(PropertyTextTest, MapEntriesFollowIterationOrder) {
  typeProperty m;
  m.addMapVal(L"a", 1);
  m.addMapVal(L"b", L"x");
  m.addMapVal(L"c", Vec({}));
  std::vector<std::wstring> keys;
  ASSERT_EQ(m.getMapKeys(keys), 0);

  std::wstring plain = L"[", pretty = L"[", signature = L"Map[";
  for (size_t n = 0; n < keys.size(); ++n) {
    typeProperty value;
    m.getMapVal(keys[n], value);
    if (n > 0) {
      plain += L",";
      pretty += L", \n";
      signature += L",";
    }
    plain += keys[n] + L"=" + value.toString();
    pretty += keys[n] + L"=" + value.toPrettyString(0);
    signature += keys[n] + L"=" + value.toSignatureString();
  }
  EXPECT_EQ(m.toString(), plain + L"]");
  EXPECT_EQ(m.toPrettyString(0), pretty + L"]");
  EXPECT_EQ(m.toSignatureString(), signature + L"]");
}

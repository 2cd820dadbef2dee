// CXmlUtils: elements, attributes and values found in XML text by searching for markers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ErrorInfo.h"
#include "Pelux_Defs.h"
#include "TestHelpers.h"
#include "XmlUtils.h"

using testsupport::TrailCode;

namespace {

typedef std::vector<std::wstring> Items;
typedef std::vector<std::pair<uint32_t, uint32_t>> Spans;
const uint64_t kNoPos = std::wstring::npos;

class XmlScan : public testing::Test {
 protected:
  void SetUp() override { CErrorInfo::clear(); }
  void TearDown() override { CErrorInfo::clear(); }
};

TEST_F(XmlScan, ElementPosSkipsLongerNamesAndHonoursTheLimit) {
  const std::wstring xml = L"<items><item a=\"1\"/></items>";
  uint64_t start = 0, end = 0;
  ASSERT_EQ(0, CXmlUtils::GetElementPos(xml, L"item", 0, kNoPos, start, end));
  EXPECT_EQ(7u, start);
  EXPECT_EQ(20u, end);  // one past the ">" of "/>"

  ASSERT_EQ(0, CXmlUtils::GetElementPos(xml, L"items", 0, kNoPos, start, end));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(xml.size() - 1, end);

  // An element starting at or after the limit is not found.
  EXPECT_EQ(PRC_ERR_NOT_FOUND, CXmlUtils::GetElementPos(xml, L"item", 0, 7, start, end));
  EXPECT_EQ(kNoPos, end);
  EXPECT_EQ(PRC_ERR_NOT_FOUND, CXmlUtils::GetElementPos(xml, L"item", 8, kNoPos, start, end));
  EXPECT_EQ(kNoPos, start);
  EXPECT_EQ(PRC_ERR_NOT_FOUND, TrailCode());
}

TEST_F(XmlScan, ElementPosUnterminatedMarkup) {
  uint64_t start = 0, end = 42;
  // No ">" after the name: the end is left as it was.
  EXPECT_EQ(PRC_ERR_INVALIDARGS, CXmlUtils::GetElementPos(L"<a x", L"a", 0, kNoPos, start, end));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(42u, end);
  // No end tag.
  EXPECT_EQ(PRC_ERR_INVALIDARGS, CXmlUtils::GetElementPos(L"<a>t", L"a", 0, kNoPos, start, end));
  EXPECT_EQ(kNoPos, end);
  // An end tag that lies beyond the limit: the end is where it was found.
  EXPECT_EQ(PRC_ERR_INVALIDARGS,
            CXmlUtils::GetElementPos(L"<a>text</a>", L"a", 0, 4, start, end));
  EXPECT_EQ(7u, end);
  EXPECT_EQ(PRC_ERR_INVALIDARGS, TrailCode());
}

TEST_F(XmlScan, ElementsPosAndElements) {
  Spans spans{{9, 9}};
  EXPECT_EQ(0, CXmlUtils::GetElementsPos(L"<r><a>1</a><a/>x</r>", 0, kNoPos, L"a", spans));
  EXPECT_EQ((Spans{{3, 10}, {11, 15}}), spans);

  EXPECT_EQ(0, CXmlUtils::GetElementsPos(L"<r/>", 0, kNoPos, L"a", spans));
  EXPECT_TRUE(spans.empty());
  EXPECT_EQ(PRC_ERR_INVALIDARGS, CXmlUtils::GetElementsPos(L"<a>", 0, kNoPos, L"a", spans));
  EXPECT_TRUE(spans.empty());
  // A later unterminated element does not spoil the spans already found.
  EXPECT_EQ(0, CXmlUtils::GetElementsPos(L"<a>1</a><a>", 0, kNoPos, L"a", spans));
  EXPECT_EQ((Spans{{0, 7}}), spans);

  Items elements{L"stale"};
  EXPECT_EQ(0, CXmlUtils::GetElements(L"<a/>b", L"a", elements));
  EXPECT_EQ(Items{L"<a/>b"}, elements);
  EXPECT_EQ(0, CXmlUtils::GetElements(L"<a/>", L"a", elements));
  EXPECT_EQ(Items{L"<a/>"}, elements);
  EXPECT_EQ(0, CXmlUtils::GetElements(L"<r><a>1</a><b/><a x=\"2\">3</a></r>", L"a", elements));
  EXPECT_EQ((Items{L"<a>1</a>", L"<a x=\"2\">3</a>"}), elements);
  EXPECT_EQ(PRC_ERR_INVALIDARGS, CXmlUtils::GetElements(L"<a>", L"a", elements));
  EXPECT_TRUE(elements.empty());
}

TEST_F(XmlScan, AttributeLookups) {
  struct Case {
    const wchar_t* xml;
    const wchar_t* name;
    int32_t rc;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"<a x=\"1\" y=\"2\">t</a>", L"y", 0, L"2"},
      {L"<a x=\"\"/>", L"x", 0, L""},
      {L"<a xy=\"1\" x=\"2\"/>", L"x", 0, L"2"},
      {L"<a x='1'/>", L"x", PRC_ERR_INVALIDARGS, L""},
      {L"<a x=\"1/>", L"x", PRC_ERR_INVALIDARGS, L""},
      {L"<a y=\"1\"/>", L"x", PRC_ERR_NOT_FOUND, L""},
      // No "=" is needed between the name and the quote.
      {L"<a x \"5\"/>", L"x", 0, L"5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xml " << c.xml << " attribute " << c.name);
    std::wstring value = L"stale";
    EXPECT_EQ(c.rc, CXmlUtils::GetAttribute(c.xml, c.name, value));
    EXPECT_EQ(c.value, value);
  }

  // The closing quote must lie before the limit.
  uint64_t start = 0, end = 0;
  EXPECT_EQ(PRC_ERR_INVALIDARGS,
            CXmlUtils::GetAttributePos(L"<a x=\"123\"/>", L"x", 0, 8, start, end));
  EXPECT_EQ(kNoPos, end);
  EXPECT_EQ(0, CXmlUtils::GetAttributePos(L"<a x=\"123\"/>", L"x", 0, 10, start, end));
  EXPECT_EQ(6u, start);
  EXPECT_EQ(8u, end);
}

TEST_F(XmlScan, ValueLookups) {
  std::wstring value = L"stale";
  EXPECT_EQ(0, CXmlUtils::GetValue(L"<r><a>1</a></r>", value));
  EXPECT_EQ(L"<a>1</a>", value);
  EXPECT_EQ(0, CXmlUtils::GetValue(L"<a/>", value));
  EXPECT_EQ(L"", value);
  EXPECT_EQ(PRC_ERR_INVALIDARGS, CXmlUtils::GetValue(L"text only", value));
  EXPECT_EQ(L"", value);

  uint64_t start = 0, end = 0;
  // A self-closing tag holds the empty value: end one less than start.
  EXPECT_EQ(0, CXmlUtils::GetValuePos(L"<a/><b>x</b>", 0, kNoPos, start, end));
  EXPECT_EQ(4u, start);
  EXPECT_EQ(3u, end);
  // A ">" at position 0 has nothing before it and is not self-closing.
  EXPECT_EQ(0, CXmlUtils::GetValuePos(L">ab<", 0, kNoPos, start, end));
  EXPECT_EQ(1u, start);
  EXPECT_EQ(2u, end);
  // No "<" at or before the limit.
  EXPECT_EQ(PRC_ERR_INVALIDARGS, CXmlUtils::GetValuePos(L"a>b", 0, kNoPos, start, end));
  EXPECT_EQ(kNoPos, end);
}

TEST_F(XmlScan, FirstElementValue) {
  struct Case {
    const wchar_t* xml;
    const wchar_t* element;
    const wchar_t* attribute;
    int32_t rc;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"<a x=\"1\" y=\"2\">t</a>", L"a", L"y", 0, L"2"},
      {L"<a x=\"1\" y=\"2\">t</a>", L"a", L"", 0, L"t"},
      {L"<a x=\"1\" y=\"2\">t</a>", L"b", L"x", PRC_ERR_NOT_FOUND, L""},
      {L"<a x=\"1\" y=\"2\">t</a>", L"b", L"", PRC_ERR_INVALIDARGS, L""},
      {L"<a></a>", L"a", L"", PRC_ERR_INVALIDARGS, L""},
      {L"<a/>", L"a", L"", PRC_ERR_INVALIDARGS, L""},
      {L"<a x=\"\"/>", L"a", L"x", PRC_ERR_INVALIDARGS, L""},
      {L"<a/><b x=\"1\"/>", L"a", L"x", PRC_ERR_NOT_FOUND, L""},
      {L"<lib><ver v=\"2\"/></lib><library version=\"3.1\">", L"library", L"version", 0,
       L"3.1"},
      // A start tag without ">": the lookups run over the rest of the text.
      {L"x<a y=\"7\" z", L"a", L"y", 0, L"7"},
      // A value span ending before its start gives the empty text.
      {L"x<a>t", L"a", L"", PRC_ERR_INVALIDARGS, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xml " << c.xml << " element " << c.element
                                    << " attribute " << c.attribute);
    std::wstring value = L"stale";
    EXPECT_EQ(c.rc, CXmlUtils::GetFirstElementValue(c.xml, c.element, c.attribute, value));
    EXPECT_EQ(c.value, value);
  }
}

TEST_F(XmlScan, FirstElementValueWithoutEndTagKeepsTheFailureInTheTrail) {
  std::wstring value;
  EXPECT_EQ(0, CXmlUtils::GetFirstElementValue(L"<a>t", L"a", L"", value));
  EXPECT_EQ(L"t", value);
  EXPECT_EQ(PRC_ERR_INVALIDARGS, TrailCode());
}

TEST_F(XmlScan, ElementValue) {
  struct Case {
    const wchar_t* xml;
    const wchar_t* attribute;
    int32_t rc;
    Items values;
  };
  const Case cases[] = {
      {L"<a>t</a><a/><a>u</a>", L"", 0, {L"t", L"", L"u"}},
      {L"<a>t</a><a/>", L"", 0, {L"t", L""}},
      {L"<a x=\"1\"/><a/>", L"x", 0, {L"1", L""}},
      {L"<a x='1'/><a x=\"2\"/>", L"x", 0, {L"2"}},
      {L"<r/>", L"x", 0, {}},
      {L"<a>", L"", PRC_ERR_INVALIDARGS, {}},
      // Nothing appended, but the walk ended on a missing element: success.
      {L"<a x='1'/>", L"x", 0, {}},
      {L"<a x='1'/><a>", L"x", PRC_ERR_INVALIDARGS, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "xml " << c.xml << " attribute " << c.attribute);
    Items values{L"stale"};
    EXPECT_EQ(c.rc, CXmlUtils::GetElementValue(c.xml, L"a", c.attribute, values));
    EXPECT_EQ(c.values, values);
  }

  // A missing attribute inside a successful walk still leaves its trace.
  Items values;
  CErrorInfo::clear();
  EXPECT_EQ(0, CXmlUtils::GetElementValue(L"<a x=\"1\"/><a/>", L"a", L"x", values));
  EXPECT_EQ(PRC_ERR_NOT_FOUND, TrailCode());
}

}  // namespace

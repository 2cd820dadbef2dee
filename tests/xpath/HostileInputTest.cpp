// Expressions and documents made to exhaust the XPath recogniser and TinyXML: nested
// parentheses, long predicates, and elements nested deeper than a worker thread's stack holds.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorInfo.h"
#include "HostileInputs.h"
#include "TestHelpers.h"
#include "XPathUtils.h"
#include "xpath_processor.h"

using namespace testsupport;

namespace {

const char* kRows = "<r><a x='5'/><a x='150'/><a x='100'/><b/></r>";

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Depth of the deepest element of a parsed document, walked without recursion.
size_t TreeDepth(const TiXmlNode* top) {
  size_t deepest = 0, depth = 0;
  const TiXmlNode* node = top->FirstChild();
  while (node != nullptr) {
    if (node->Type() == TiXmlNode::TINYXML_ELEMENT) {
      ++depth;
      deepest = std::max(deepest, depth);
      if (node->FirstChild() != nullptr) {
        node = node->FirstChild();
        continue;
      }
      --depth;
    }
    while (node != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node == top) return deepest;
      if (node->Type() == TiXmlNode::TINYXML_ELEMENT) --depth;
    }
    if (node != nullptr) node = node->NextSibling();
  }
  return deepest;
}

}  // namespace

TEST(XPathHostile, ExpressionsOnceStoppedByTheCallCap) {
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(kRows));
  std::vector<std::wstring> values;
  // Ten levels of parentheses.
  ASSERT_EQ(0, xml.RunXPath(Wide(NestedParenthesesXPath(10, "count(/r/a)")), values));
  EXPECT_EQ(std::vector<std::wstring>{L"3"}, values);
  // A predicate of 100 "or" terms.
  const std::wstring predicate = Wide(ManyOrTermsXPath("/r/a", 100));
  ASSERT_EQ(0, xml.RunXPath(predicate + L"/@x", values));
  EXPECT_EQ((std::vector<std::wstring>{L"5", L"100"}), values);
  std::vector<TiXmlNode*> nodes;
  ASSERT_EQ(0, xml.RunXPath(predicate, nodes));
  EXPECT_EQ(2u, nodes.size());
}

TEST(XPathHostile, RecogniserLimitsAreErrorsNotEmptyResults) {
  CErrorInfo::clear();
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(kRows));
  const std::wstring tooDeep = Wide(NestedParenthesesXPath(200, "/r/a"));
  std::vector<TiXmlNode*> nodes(1, nullptr);
  EXPECT_EQ(-1, xml.RunXPath(tooDeep, nodes));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(-1, TrailCode());
  std::vector<std::wstring> values(1, L"old");
  EXPECT_EQ(-1, xml.RunXPath(tooDeep, values));
  EXPECT_TRUE(values.empty());
  std::wstring value = L"untouched";
  EXPECT_EQ(-1, xml.RunXPath(tooDeep, value));
  EXPECT_EQ(L"untouched", value);
  EXPECT_EQ(-1, xml.GetValue(tooDeep, value));
  // A malformed expression still selects nothing without an error.
  EXPECT_EQ(0, xml.RunXPath(L"/r/a[", nodes));
  EXPECT_TRUE(nodes.empty());
  CErrorInfo::clear();
}

// A long chain of one level's operators is run without a call per operator: 3000 terms answer
// on a worker's stack, where a call per operator ran off it after some 1500. "and" and "or" also
// with the evaluation shortcuts off.
TEST(XPathHostile, LongOperatorChainsOnAWorkerStack) {
  const struct {
    const char* op;
    const char* value;
    bool shortcuts;
  } cases[] = {{" + ", "3000", true},  {" - ", "-2998", true},
               {" * ", "1", true},     {" div ", "1.000000e+00", true},
               {" mod ", "0", true},   {" = ", "1", true},
               // (1 != 1) is false, (false != 1) true, and so on: 2999 operators end false.
               {" != ", "0", true},    {" < ", "0", true},
               {" and ", "1", true},   {" or ", "1", true},
               {" and ", "1", false},  {" or ", "1", false}};
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(kRows));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + (c.shortcuts ? "" : "(shortcuts off)"));
    std::string expression = "1";
    for (int i = 1; i < 3000; ++i) expression += std::string(c.op) + "1";
    std::vector<std::wstring> values;
    int rc = 99;
    RunOnThreadWithStack(kSmallThreadStack, [&] {
      XPathEngine::v_set_evaluation_shortcuts(c.shortcuts);
      rc = xml.RunXPath(Wide(expression), values);
      XPathEngine::v_set_evaluation_shortcuts(true);
    });
    EXPECT_EQ(0, rc);
    EXPECT_EQ(std::vector<std::wstring>{Wide(c.value)}, values);
  }
}

TEST(XPathHostile, DocumentNestingIsCappedOnAWorkerStack) {
  TempFolder folder;
  const struct {
    size_t depth;
    int expected;
  } cases[] = {{1000, 0}, {1001, -1}, {50000, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string xml = NestedElementsXml(c.depth);
    const std::string path = folder / "nested.xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(xml.data(), 1, xml.size(), file);
    std::fclose(file);
    int fromText = 99, fromFile = 99;
    size_t found = 0;
    RunOnThreadWithStack(kSmallThreadStack, [&] {
      CXpathUtils doc;
      fromText = doc.LoadXml(xml.c_str());
      std::vector<TiXmlNode*> nodes;
      if (fromText == 0 && doc.RunXPath(L"//e", nodes) == 0) found = nodes.size();
      CXpathUtils copy(doc);
      fromFile = copy.LoadXml(std::wstring(path.begin(), path.end()));
    });
    EXPECT_EQ(c.expected, fromText);
    EXPECT_EQ(c.expected, fromFile);
    if (c.expected == 0) {
      EXPECT_EQ(c.depth, found);
    }
  }
  CErrorInfo::clear();
}

TEST(XPathHostile, MarkupCannotHideNesting) {
  // 999 levels around each case (998 and the top): a case adding two levels must be refused, one
  // that only seems to add levels or to close some must not change the count.
  std::string around, close;
  for (int i = 0; i < 998; ++i) around += "<w>", close += "</w>";
  const struct {
    const char* what;
    std::string inner;
    int expected;
  } cases[] = {
      {"two more levels", "<e><e/></e>", -1},
      {"end tags in a comment", "<e><!-- </e></w></w> --><e/></e>", -1},
      {"end tags in CDATA", "<e><![CDATA[</e></w></w>]]><e/></e>", -1},
      {"end tags in quoted values", "<e a='</e></w>' b=\"</w>\"><e/></e>", -1},
      {"'>' in a quoted value", "<e a='>'><e c=\"x>y\"/></e>", -1},
      {"end tags in a declaration", "<e><?xml version='</w></w>'?><e/></e>", -1},
      {"unquoted values", "<e a=b><e a=c/></e>", -1},
      {"start tags in a comment", "<e><!-- <e><e><e> --></e>", 0},
      {"start tags in quoted values", "<e a='<e><e>'/>", 0},
      {"start tags in CDATA", "<e><![CDATA[<e><e>]]></e>", 0},
      {"an entity before a tag", "<e>&#x41;&amp;<e/></e>", -1},
      {"a UTF-8 character before a tag", "<e>\xC3\xA9<e/></e>", -1},
      {"a lead byte hiding an end tag", "<e>\xE0</e></w><e/></e>", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CXpathUtils xml;
    std::string doc = "<top>" + around + c.inner + close + "</top>";
    EXPECT_EQ(c.expected, xml.LoadXml(doc.c_str()));
  }
  CErrorInfo::clear();
}

TEST(XPathHostile, DepthCheckAgreesWithTinyXml) {
  // Random fragments inside 998 levels: a document loads exactly when TinyXML parses it and its
  // elements nest at most 1000 deep.
  const char* const pieces[] = {"<e>",  "</e>", "<e/>",        "<e a='", "'",   "\"",  "<!--", "-->",
                                "<![CDATA[", "]]>", "<?xml v='", "?>",     "<!x", ">",   "a=", " ",
                                "\xC3", "\xE2\x82", "&#x3c;", "&#", ";",    "t",    "</w>", "<w>"};
  std::string around, close;
  for (int i = 0; i < 998; ++i) around += "<w>", close += "</w>";
  std::mt19937 rng(11);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string inner;
    int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) inner += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    std::string doc = "<top>" + around + inner + close + "</top>";
    TiXmlDocument reference;
    reference.Parse(doc.c_str(), nullptr, TIXML_ENCODING_UTF8);
    bool fits = !reference.Error() && TreeDepth(&reference) <= 1000;
    CXpathUtils xml;
    int rc = xml.LoadXml(doc.c_str());
    EXPECT_EQ(fits ? 0 : -1, rc) << inner;
    (rc == 0 ? loaded : refused)++;
  }
  // Both outcomes were seen often.
  EXPECT_GT(loaded, 20);
  EXPECT_GT(refused, 20);
  CErrorInfo::clear();
}

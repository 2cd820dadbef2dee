// CXpathUtils: loading, the three query forms and the attribute and child readers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorInfo.h"
#include "TestHelpers.h"
#include "XPathUtils.h"
#include "xpath_processor.h"

using testsupport::TempFolder;
using testsupport::TrailCode;

namespace {

const char* kTables =
    "<Data Version='7'><Tables><Modules>"
    "<Module ModuleId='3' ModuleName='Impl\xC3\xA9' Count='42' Part='4x' Bad='x4'/>"
    "<Module ModuleId='4' ModuleName='Other'/>"
    "<Module ModuleId='3' ModuleName='Third'/>"
    "</Modules><Mixed><!--c--><e/>text</Mixed></Tables></Data>";

class XPathUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    CErrorInfo::clear();
    ASSERT_EQ(0, xml.LoadXml(kTables));
  }
  void TearDown() override { CErrorInfo::clear(); }
  TiXmlNode* FirstModule() {
    std::vector<TiXmlNode*> nodes;
    xml.RunXPath(L"/Data/Tables/Modules/Module", nodes);
    return nodes.empty() ? nullptr : nodes[0];
  }
  CXpathUtils xml;
};

}  // namespace

TEST(XPathUtilsEmpty, QueriesWithoutDocument) {
  CXpathUtils empty;
  std::vector<TiXmlNode*> nodes(1, nullptr);
  EXPECT_EQ(0, empty.RunXPath(L"/*", nodes));
  EXPECT_TRUE(nodes.empty());
  std::vector<std::wstring> values(1, L"old");
  EXPECT_EQ(-3, empty.RunXPath(L"/*", values));
  EXPECT_TRUE(values.empty());
  std::wstring value = L"untouched";
  EXPECT_EQ(0, empty.RunXPath(L"/*", value));
  EXPECT_EQ(L"untouched", value);
  EXPECT_EQ(-1, empty.GetValue(L"/*", value));

  // Copies of an object without a document are empty too.
  CXpathUtils copy(empty);
  EXPECT_EQ(-3, copy.RunXPath(L"/*", values));
  CXpathUtils assigned;
  assigned.LoadXml("<a/>");
  assigned = empty;
  EXPECT_EQ(-3, assigned.RunXPath(L"/*", values));
  CErrorInfo::clear();
}

TEST(XPathUtilsEmpty, LoadFailuresAndFiles) {
  CErrorInfo::clear();
  CXpathUtils xml;
  EXPECT_EQ(-1, xml.LoadXml(""));
  EXPECT_EQ(-1, TrailCode());
  EXPECT_EQ(-1, xml.LoadXml("<a><b></a>"));
  std::vector<std::wstring> values;
  EXPECT_EQ(-3, xml.RunXPath(L"/*", values));
  EXPECT_EQ(-1, xml.LoadXml(L"/nonexistent/file.xml"));

  TempFolder folder;
  std::string path = folder / "d\xC3\xA4ta.xml";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs("<?xml version='1.0' encoding='UTF-8'?><root><item v='\xC3\xA4'/></root>", f);
  std::fclose(f);
  std::wstring widePath(folder.path().begin(), folder.path().end());
  widePath += L"/d\u00e4ta.xml";
  ASSERT_EQ(0, xml.LoadXml(widePath));
  ASSERT_EQ(0, xml.RunXPath(L"/root/item/@v", values));
  EXPECT_EQ(std::vector<std::wstring>({L"\u00e4"}), values);
  // Loading again replaces the document.
  ASSERT_EQ(0, xml.LoadXml("<other/>"));
  EXPECT_EQ(0, xml.RunXPath(L"/root/item/@v", values));
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(0, xml.UnloadXml());
  EXPECT_EQ(-3, xml.RunXPath(L"/*", values));
  CErrorInfo::clear();
}

TEST_F(XPathUtils, StringsForm) {
  struct {
    const wchar_t* expression;
    std::vector<std::wstring> values;
  } cases[] = {
      {L"1 = 1", {L"1"}},
      {L"1 = 2", {L"0"}},
      {L"count(/Data/Tables/Modules/Module)", {L"3"}},
      {L"/Data/Tables/Modules/Module/@ModuleName", {L"Impl\u00e9", L"Other", L"Third"}},
      {L"/Data/Tables/Modules/Module[@ModuleId='3']/@ModuleName", {L"Impl\u00e9", L"Third"}},
      {L"/Data/Tables/Modules/Module[@ModuleId='9']", {}},
      {L"concat('a', '\u00e9')", {L"a\u00e9"}},
      {L"5 div 2", {L"2.500000e+00"}},
      {L"-7 mod 3", {L"-1"}},
      {L"/Data/Tables/Modules/Module[1]", {L"Module"}},  // an element's value is its name
      {L"/Data/Tables/Modules/Module[", {}},
      {L"/Data/@Version = /Data/@Version", {}},  // unsupported: as a bad expression
      {L"/*/namespace::x", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> values(2, L"stale");
    EXPECT_EQ(0, xml.RunXPath(c.expression, values));
    EXPECT_EQ(c.values, values) << std::string(c.expression, c.expression + wcslen(c.expression));
  }
}

TEST_F(XPathUtils, NodeAndSingleStringForms) {
  std::vector<TiXmlNode*> nodes;
  EXPECT_EQ(0, xml.RunXPath(L"/Data/Tables/Modules/Module[@ModuleId=\"3\"]", nodes));
  ASSERT_EQ(2u, nodes.size());
  EXPECT_EQ(L"Third", CXpathUtils::getAttribute(nodes[1], L"ModuleName"));
  // Attributes are not nodes; bad and unsupported expressions select nothing.
  EXPECT_EQ(0, xml.RunXPath(L"/Data/Tables/Modules/Module/@ModuleId", nodes));
  EXPECT_EQ(std::vector<TiXmlNode*>({nullptr, nullptr, nullptr}), nodes);
  EXPECT_EQ(0, xml.RunXPath(L"count(/Data)", nodes));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(0, xml.RunXPath(L"/Data/Tables/Modules/Module[@ModuleId='3' and @Count='42' and]",
                            nodes));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(0, xml.RunXPath(L"/*/namespace::x", nodes));
  EXPECT_TRUE(nodes.empty());

  std::wstring value;
  EXPECT_EQ(0, xml.RunXPath(L"/Data/Tables/Modules/Module[@ModuleId='4']/@ModuleName", value));
  EXPECT_EQ(L"Other", value);
  EXPECT_EQ(0, xml.RunXPath(L"/Data/*/namespace::x", value));
  EXPECT_EQ(L"", value);

  EXPECT_EQ(0, xml.GetValue(L"/Data/Tables/Mixed", value));
  EXPECT_EQ(L"c", value);
  EXPECT_EQ(-1, xml.GetValue(L"/Data/Tables/Modules/Module", value));
  EXPECT_EQ(L"", value);
  EXPECT_EQ(-1, xml.GetValue(L"/Data/None", value));
}

TEST_F(XPathUtils, AttributeReaders) {
  TiXmlNode* module = FirstModule();
  ASSERT_NE(nullptr, module);
  std::wstring text = L"old";
  EXPECT_EQ(0, CXpathUtils::getAttribute(module, L"ModuleName", text));
  EXPECT_EQ(L"Impl\u00e9", text);
  EXPECT_EQ(-6, CXpathUtils::getAttribute(module, L"Missing", text));
  EXPECT_EQ(L"", text);
  EXPECT_EQ(0, TrailCode());  // the text form records nothing for a missing attribute
  EXPECT_EQ(L"", CXpathUtils::getAttribute(module, L"Missing"));

  struct {
    const wchar_t* name;
    int result;
    int value;
  } ints[] = {{L"Count", 0, 42}, {L"Part", 0, 4}, {L"Bad", -3, 0}, {L"Missing", -6, 0}};
  for (const auto& c : ints) {
    CErrorInfo::clear();
    int value = 99;
    EXPECT_EQ(c.result, CXpathUtils::getAttribute(module, c.name, value));
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.result, TrailCode());
  }

  // Null and non-element nodes are refused.
  int number = 5;
  EXPECT_EQ(-3, CXpathUtils::getAttribute(nullptr, L"x", number));
  EXPECT_EQ(0, number);
  EXPECT_EQ(-3, CXpathUtils::getAttribute(nullptr, L"x", text));
  EXPECT_EQ(L"", CXpathUtils::getAttribute(nullptr, L"x"));
  std::vector<TiXmlNode*> children(1, nullptr);
  EXPECT_EQ(-3, CXpathUtils::getChildren(nullptr, children));
  EXPECT_TRUE(children.empty());
}

TEST_F(XPathUtils, ChildrenAndCopies) {
  std::vector<TiXmlNode*> mixed;
  xml.RunXPath(L"/Data/Tables/Mixed", mixed);
  ASSERT_EQ(1u, mixed.size());
  std::vector<TiXmlNode*> children;
  EXPECT_EQ(0, CXpathUtils::getChildren(mixed[0], children));
  ASSERT_EQ(3u, children.size());
  EXPECT_EQ(TiXmlNode::TINYXML_COMMENT, children[0]->Type());
  EXPECT_EQ(TiXmlNode::TINYXML_ELEMENT, children[1]->Type());
  EXPECT_EQ(TiXmlNode::TINYXML_TEXT, children[2]->Type());
  EXPECT_EQ(-3, CXpathUtils::getChildren(children[2], children));

  // A copy owns its own document and answers after the original is gone.
  CXpathUtils* original = new CXpathUtils();
  ASSERT_EQ(0, original->LoadXml("<a><b n='1'/></a>"));
  CXpathUtils copy(*original);
  CXpathUtils assigned;
  assigned = *original;
  delete original;
  std::vector<std::wstring> values;
  EXPECT_EQ(0, copy.RunXPath(L"/a/b/@n", values));
  EXPECT_EQ(std::vector<std::wstring>({L"1"}), values);
  EXPECT_EQ(0, assigned.RunXPath(L"/a/b/@n", values));
  EXPECT_EQ(std::vector<std::wstring>({L"1"}), values);
}

// A row picked by three attribute tests, as the data tables ask for it: the row, through the
// tree walk and through the engine alike.
TEST(XPathUtilsChains, ThreeTestPredicateReturnsTheRow) {
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml("<Data><Tables><Methods>"
                           "<Method SecIntId='5' MethodId='1' Name='Close'/>"
                           "<Method SecIntId='5' MethodId='1' Name='Open' Impl='first'/>"
                           "<Method SecIntId='6' MethodId='1' Name='Open'/>"
                           "<Method SecIntId='5' MethodId='2' Name='Open'/>"
                           "</Methods></Tables></Data>"));
  const std::wstring query =
      L"/Data/Tables/Methods/Method[@SecIntId=\"5\" and @MethodId=\"1\" and @Name=\"Open\"]";
  for (bool shortcuts : {true, false}) {
    SCOPED_TRACE(shortcuts ? "shortcuts" : "full evaluation");
    XPathEngine::v_set_evaluation_shortcuts(shortcuts);
    std::vector<TiXmlNode*> nodes;
    EXPECT_EQ(0, xml.RunXPath(query, nodes));
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(L"first", CXpathUtils::getAttribute(nodes[0], L"Impl"));
    std::vector<std::wstring> values;
    EXPECT_EQ(0, xml.RunXPath(query + L"/@Impl", values));
    EXPECT_EQ(std::vector<std::wstring>{L"first"}, values);
    std::wstring value;
    EXPECT_EQ(0, xml.RunXPath(L"count(" + query + L")", value));
    EXPECT_EQ(L"1", value);
  }
  XPathEngine::v_set_evaluation_shortcuts(true);
}

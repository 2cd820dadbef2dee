// Evaluation of location paths, steps, predicates and the entry operations.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XPathTestSupport.h"

using namespace XPathEngine;
using xpathtest::Eval;
using xpathtest::Outcome;

namespace {

const char* kTables =
    "<Data Version='7'>"
    "<Tables>"
    "<Inputs>"
    "<Input InputId='12' Name='first'/><Input InputId='3' Name='other'/>"
    "<Input InputId='12' Name='second'/><Input InputId='120' Name='longer'/>"
    "</Inputs>"
    "<Modules>"
    "<Module ModuleId='3' ModuleName='ImplFoo'/><Module ModuleId='4' ModuleName='ImplBar'/>"
    "<Module ModuleId='3' ModuleName='ImplBaz'/>"
    "</Modules>"
    "</Tables>"
    "</Data>";

class XPathEvaluator : public ::testing::Test {
 protected:
  void SetUp() override { doc = xpathtest::Parse(kTables); }
  const TiXmlElement* Top() const { return doc->FirstChildElement(); }
  // The Name attribute of each element selected.
  std::vector<std::string> Names(const std::string& expression) {
    xpath_processor processor(Top(), expression.c_str());
    std::vector<std::string> out;
    unsigned n = processor.u_compute_xpath_node_set();
    for (unsigned i = 0; i < n; ++i) {
      TiXmlNode* node = processor.XNp_get_xpath_node(i);
      const char* name = node && node->ToElement() ? node->ToElement()->Attribute("Name") : nullptr;
      out.push_back(name ? name : "?");
    }
    return out;
  }
  std::unique_ptr<TiXmlDocument> doc;
};

}  // namespace

TEST_F(XPathEvaluator, AttributePredicateSelectsRowsInDocumentOrder) {
  EXPECT_EQ(std::vector<std::string>({"first", "second"}),
            Names("/Data/Tables/Inputs/Input[@InputId=\"12\"]"));
  Outcome none = Eval(Top(), "/Data/Tables/Inputs/Input[@InputId=\"99\"]");
  EXPECT_EQ(0, none.status);
  EXPECT_EQ(4, none.type);
  EXPECT_TRUE(none.values.empty());
  // Two predicates, and one predicate joined by "and".
  EXPECT_EQ(std::vector<std::string>({"second"}),
            Names("/Data/Tables/Inputs/Input[@InputId='12'][@Name='second']"));
  EXPECT_EQ(std::vector<std::string>({"second"}),
            Names("/Data/Tables/Inputs/Input[@InputId='12' and @Name='second']"));
}

TEST_F(XPathEvaluator, TrailingAttributeStep) {
  const char* expression = "/Data/Tables/Modules/Module[@ModuleId=\"3\"]/@ModuleName";
  Outcome o = Eval(Top(), expression);
  EXPECT_EQ(std::vector<std::string>({"ImplFoo", "ImplBaz"}), o.values);
  xpath_processor processor(Top(), expression);
  EXPECT_EQ("ImplFoo", processor.S_compute_xpath());
  EXPECT_EQ(nullptr, processor.XNp_get_xpath_node(0));
  ASSERT_NE(nullptr, processor.XAp_get_xpath_attribute(1));
  EXPECT_STREQ("ImplBaz", processor.XAp_get_xpath_attribute(1)->Value());
  EXPECT_EQ(nullptr, processor.XAp_get_xpath_attribute(2));
}

TEST_F(XPathEvaluator, EntryCases) {
  EXPECT_EQ(4u, Eval(Top(), "//Input").values.size());
  EXPECT_EQ(std::vector<std::string>({"Data"}), Eval(Top(), "/*").values);
  // A relative path starts at the top element.
  EXPECT_EQ(std::vector<std::string>({"Tables"}), Eval(Top(), "Tables").values);

  Outcome slash = Eval(Top(), "/");
  EXPECT_EQ(4, slash.status);
  EXPECT_EQ(5, slash.type);

  // Over the document itself there is no parent: every expression fails.
  Outcome overDocument = Eval(doc.get(), "1");
  EXPECT_EQ(3, overDocument.status);
  EXPECT_EQ(5, overDocument.type);
  xpath_processor nobase(nullptr, "1");
  nobase.er_compute_xpath();
  EXPECT_EQ(3, nobase.i_get_error_status());

  // Entry operations and a second evaluation by the same processor.
  xpath_processor count(Top(), "count(//Input) + 0.5");
  EXPECT_DOUBLE_EQ(4.5, count.d_compute_xpath());
  EXPECT_EQ(4, count.i_compute_xpath());
  EXPECT_TRUE(count.o_compute_xpath());
  EXPECT_EQ(0u, count.u_compute_xpath_node_set());
  EXPECT_EQ(nullptr, count.XNp_get_xpath_node(0));
}

TEST_F(XPathEvaluator, LeftoverTokensAreAnError) {
  // Without the rule these would select every row.
  const char* cases[] = {
      "/Data/Tables/Inputs/Input[@InputId=\"12\"] @Name=\"x\"",
      "/Data/Tables/Inputs/Input[@InputId=\"12",
      "/Data/Tables/Inputs/Input[@InputId = 12 12]",
  };
  for (const char* expression : cases) {
    Outcome o = Eval(Top(), expression);
    EXPECT_EQ(1, o.status) << expression;
    EXPECT_EQ(5, o.type) << expression;
  }
}

TEST(XPathPositions, SiblingPositions) {
  auto doc = xpathtest::Parse("<r><a i='1'/><b/><a i='2'/></r>");
  auto first = [&](const char* expression) {
    xpath_processor processor(doc->FirstChildElement(), expression);
    unsigned n = processor.u_compute_xpath_node_set();
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
      const char* id = processor.XNp_get_xpath_node(i)->ToElement()->Attribute("i");
      out += id ? id : "-";
    }
    return out;
  };
  EXPECT_EQ("2", first("a[2]"));
  EXPECT_EQ("2", first("*[3]"));
  EXPECT_EQ("2", first("a[2.7]"));
  EXPECT_EQ("", first("a[last()]"));  // last() counts all three children
  EXPECT_EQ("-", first("*[last() - 1]"));
  EXPECT_EQ("1", first("a[position() = 1]"));
  EXPECT_EQ("2", first("*[position() = 3]"));
}

TEST(XPathContext, ArgumentsRunLastFirstAndPredicatesClearTheContext) {
  auto doc = xpathtest::Parse("<Data><b/><b/><c/></Data>");
  const TiXmlElement* top = doc->FirstChildElement();
  EXPECT_EQ(3, Eval(top, "concat(name(), /*[1])").status);
  Outcome o = Eval(top, "concat(/*[1], name())");
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("DataData", o.text);
  // A relative step after a predicate has no context element: an error, not a crash.
  EXPECT_EQ(3, Eval(top, "concat(b, /*[1])").status);
  EXPECT_EQ(3, Eval(top, "concat(text(), /*[1])").status);

  EXPECT_EQ("2", Eval(top, "count(b)").text);
  EXPECT_EQ("false", Eval(top, "1 = count(b)").text);
  EXPECT_EQ("false", Eval(top, "count(b) = 1").text);
  EXPECT_EQ("true", Eval(top, "2 = count(b)").text);
  EXPECT_EQ("true", Eval(top, "count(b) = 2").text);
}

TEST(XPathAxes, UnsupportedAxesLeaveTheEngine) {
  auto doc = xpathtest::Parse("<a><b/></a>");
  xpath_processor ns(doc->FirstChildElement(), "/*/namespace::x");
  EXPECT_THROW(ns.er_compute_xpath(), error_not_yet);
  xpath_processor pi(doc->FirstChildElement(), "/*/processing-instruction()");
  EXPECT_THROW(pi.er_compute_xpath(), error_not_yet);
  xpath_processor sets(doc->FirstChildElement(), "/a = /a");
  EXPECT_THROW(sets.er_compute_xpath(), error_not_yet);
  // No source node reaches the axis.
  Outcome none = Eval(doc->FirstChildElement(), "/none/namespace::x");
  EXPECT_EQ(0, none.status);
  EXPECT_EQ(4, none.type);
  EXPECT_TRUE(none.values.empty());
}

TEST(XPathAxes, AxisTable) {
  auto doc = xpathtest::Parse(
      "<r><p1><c1/></p1><m><x><y/></x><!--note-->t1<z/></m><p2><c2/></p2><m/></r>");
  const TiXmlElement* top = doc->FirstChildElement();
  struct {
    const char* expression;
    std::vector<std::string> values;
  } cases[] = {
      {"/r/m/x/y/ancestor::*", {"x", "m", "r"}},  // up to the document, not included
      {"/r/m/x/y/ancestor-or-self::*", {"y", "x", "m", "r"}},
      {"/r/m/x/ancestor::r", {"r"}},
      {"/r/m/descendant::*", {"x", "y", "z"}},
      {"/r/m/descendant-or-self::*", {"m", "x", "y", "z", "m"}},
      {"/r/p1/following-sibling::*", {"m", "p2", "m"}},
      {"/r/p2/preceding-sibling::*", {"m", "p1"}},
      {"/r/m/x/parent::*", {"m"}},
      {"/r/m/x/parent::m", {"m"}},
      {"/r/m/x/parent::q", {}},
      {"/r/parent::*", {""}},  // the document, whose value is its (empty) file name
      {"/r/m/self::m", {"m", "m"}},
      {"/r/m/child::z", {"z"}},
      {"/r/m/x/following::*", {"z", "p2", "c2", "m"}},
      {"/r/p2/preceding::*", {"m", "x", "z", "p1", "c1"}},
      {"/r/m/comment()", {"note"}},
      {"/r/m/text()", {"t1"}},
      {"/r/m/node()", {"x", "note", "t1", "z"}},
      {"/r/m/attribute::*", {}},
  };
  for (const auto& c : cases) {
    Outcome o = Eval(top, c.expression);
    EXPECT_EQ(0, o.status) << c.expression;
    EXPECT_EQ(c.values, o.values) << c.expression;
  }
}

TEST(XPathPaths, AbbreviationsAndOpenRecordKinds) {
  auto doc = xpathtest::Parse(
      "<r id='top'><a n='1'><b n='2'><c n='3'/></b></a><a n='4'><c n='5'/></a></r>");
  const TiXmlElement* top = doc->FirstChildElement();
  auto attr = [&](const std::string& expression) {
    return Eval(top, expression + "/@n").values;
  };
  typedef std::vector<std::string> V;
  EXPECT_EQ(V({"3", "5"}), attr("/r//c"));                // "//" between steps
  EXPECT_EQ(V({"3", "5"}), attr("//a//c"));
  EXPECT_EQ(V({"2"}), attr("/r/a/b/."));                  // "." is the node itself
  EXPECT_EQ(V({"2"}), attr("/r/a/b/c/.."));               // ".." its parent
  EXPECT_EQ(V({"1", "4"}), attr("a"));                    // relative, one step
  EXPECT_EQ(V({"2"}), attr("a/b"));                       // relative, several steps
  EXPECT_EQ(V({"3", "5"}), attr("a//c"));
  EXPECT_EQ(V({"1", "4"}), Eval(top, "a/@n/../@n").values);
  EXPECT_EQ("2", Eval(top, "count(a/b/c | a/c)").text);
  EXPECT_EQ("true", Eval(top, "count(./a) = 2").text);
  EXPECT_EQ(V({"top"}), Eval(top, "/r/a/../@id").values);
  // A filter expression with a predicate counts positions in the set, in document order.
  EXPECT_EQ(V({"5"}), attr("(//c)[2]"));
  EXPECT_EQ(V({"3"}), attr("(//c)[@n = 3]"));
  // A path that continues a filter expression.
  EXPECT_EQ(V({"2"}), attr("(/r/a)/b"));
  EXPECT_EQ(V({"3", "5"}), attr("(/r/a)//c"));
  EXPECT_EQ(3, Eval(top, "(1)[1]").status);
  // A variable reference and "prefix:*" are not evaluated.
  EXPECT_EQ(3, Eval(top, "$v").status);
  EXPECT_EQ(3, Eval(top, "/r/p:*").status);
}

TEST(XPathPaths, UnionOrderAndDocumentOrder) {
  auto doc = xpathtest::Parse("<a><b/><c/><b/></a>");
  Outcome o = Eval(doc->FirstChildElement(), "/a/b | /a/c");
  EXPECT_EQ(std::vector<std::string>({"c", "b", "b"}), o.values);
  // Its string is the first entry in document order.
  EXPECT_EQ("b", o.text);
  EXPECT_EQ(3, Eval(doc->FirstChildElement(), "/a/b | 1").status);
  EXPECT_EQ(std::vector<std::string>({"c"}), Eval(doc->FirstChildElement(), "1 | /a/c").values);
}

TEST(XPathPaths, LargeDocumentStaysLinear) {
  std::string xml = "<r>";
  for (int i = 0; i < 20000; ++i) xml += "<row i='" + std::to_string(i) + "'><v/></row>";
  xml += "</r>";
  auto doc = xpathtest::Parse(xml.c_str());
  const TiXmlElement* top = doc->FirstChildElement();
  EXPECT_EQ("40000", Eval(top, "count(//row | //v)").text);
  // The union lists the v elements first; document order puts row 0 first.
  EXPECT_EQ("row", Eval(top, "//v | //row").text);
  EXPECT_EQ("19999", Eval(top, "/r/row[@i = 19999]/@i").text);
}

TEST(XPathPaths, StepsInsidePredicatesRunForEachElementAndEachEvaluation) {
  auto doc = xpathtest::Parse(
      "<top><p x='1'><x1><g1><gg/></g1></x1>text<n><k/></n></p><q/>"
      "<p x='2'><k a='3'/><k/><n:m v='w'/></p></top>");
  // Each entry: an element's tag and first attribute value, or an attribute's value.
  const struct {
    const char* expression;
    std::vector<std::string> selected;
  } cases[] = {
      {"/top/p[x1/g1/gg]/@x", {"1"}},
      {"/top/p[k/@a=3]/@x", {"2"}},
      {"/top/p[text()='text']/@x", {"1"}},
      {"/top/p[attribute::x=2]/k", {"k3", "k"}},
      {"//k[ancestor::p/@x=2]", {"k3", "k"}},
      {"//k[following-sibling::k]", {"k3"}},
      {"/top/p/*[self::k]", {"k3", "k"}},
      {"/top/p[@x=1]/n/k | /top/q", {"q", "k"}},
      {"/top/p[@*='2']/k[@a]/@a", {"3"}},
      // A prefixed name inside a predicate, read again for each element.
      {"/top/p[n:m/@v = 'w']/@x", {"2"}},
      {"/top/*[self::n:m]", {}},
  };
  for (const auto& c : cases) {
    xpath_processor processor(doc->FirstChildElement(), c.expression);
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> selected;
      unsigned n = processor.u_compute_xpath_node_set();
      for (unsigned i = 0; i < n; ++i) {
        if (const TiXmlAttribute* attrib = processor.XAp_get_xpath_attribute(i)) {
          selected.push_back(attrib->ValueStr());
          continue;
        }
        const TiXmlElement* element = processor.XNp_get_xpath_node(i)->ToElement();
        ASSERT_NE(nullptr, element) << c.expression;
        selected.push_back(element->ValueStr() +
                           (element->FirstAttribute() ? element->FirstAttribute()->ValueStr()
                                                      : std::string()));
      }
      EXPECT_EQ(c.selected, selected) << c.expression << " round " << round;
    }
  }
  // A failure inside a predicate is the same failure on every evaluation.
  xpath_processor failing(doc->FirstChildElement(), "/top/p[k mod 0]");
  for (int round = 0; round < 2; ++round) {
    failing.er_compute_xpath();
    EXPECT_EQ(e_error_execution, failing.i_get_error_status()) << round;
  }
}

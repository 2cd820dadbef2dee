// Node sets, expression results, the value stack and sibling counting.
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "XPathTestSupport.h"
#include "xpath_expression.h"
#include "xpath_xml_util.h"

using namespace XPathEngine;

namespace {

expression_result MakeString(const char* text) {
  expression_result r;
  r.v_set_string(text);
  return r;
}

expression_result MakeDouble(double d) {
  expression_result r;
  r.v_set_double(d);
  return r;
}

}  // namespace

TEST(XPathValues, NodeSetKeepsOrderWithoutDuplicates) {
  auto doc = xpathtest::Parse("<r><a/><b/><c/></r>");
  const TiXmlElement* r = doc->FirstChildElement();
  const TiXmlElement* a = r->FirstChildElement("a");
  const TiXmlElement* c = r->FirstChildElement("c");
  node_set set;
  set.v_add_node_in_set(c);
  set.v_add_node_in_set(a);
  set.v_add_node_in_set(c);
  ASSERT_EQ(2u, set.u_get_nb_node_in_set());
  EXPECT_EQ(c, set.XNp_get_node_in_set(0));
  EXPECT_EQ(a, set.XNp_get_node_in_set(1));

  // Large sets keep the same rules (the membership index takes over).
  std::string xml = "<r>";
  for (int i = 0; i < 100; ++i) xml += "<e/>";
  xml += "</r>";
  auto big = xpathtest::Parse(xml.c_str());
  node_set many;
  for (int round = 0; round < 2; ++round)
    for (const TiXmlElement* e = big->FirstChildElement()->FirstChildElement(); e;
         e = e->NextSiblingElement())
      many.v_add_node_in_set(e);
  EXPECT_EQ(100u, many.u_get_nb_node_in_set());
  node_set copy(many);
  copy.v_add_node_in_set(big->FirstChildElement()->FirstChildElement());
  EXPECT_EQ(100u, copy.u_get_nb_node_in_set());
  EXPECT_TRUE(copy.o_exist_in_set(big->FirstChildElement()->LastChild()));
  EXPECT_FALSE(copy.o_exist_in_set(big->FirstChildElement()));
}

TEST(XPathValues, NodeSetStringIsFirstInDocumentOrder) {
  auto doc = xpathtest::Parse("<a x='5'><b>text</b><c/></a>");
  const TiXmlElement* a = doc->FirstChildElement();
  const TiXmlElement* b = a->FirstChildElement("b");
  const TiXmlElement* c = a->FirstChildElement("c");

  expression_result result(a);
  node_set set;
  set.v_add_node_in_set(c);
  set.v_add_node_in_set(b);
  result.v_set_node_set(&set);
  EXPECT_EQ("b", result.S_get_string());
  // The result was put into document order in place.
  EXPECT_EQ(b, result.nsp_get_node_set()->XNp_get_node_in_set(0));

  node_set attribs;
  attribs.v_add_node_in_set(c);
  attribs.v_add_attrib_in_set(a->FirstAttribute());
  expression_result withAttrib(a);
  withAttrib.v_set_node_set(&attribs);
  EXPECT_EQ("5", withAttrib.S_get_string());
  EXPECT_EQ(5, withAttrib.i_get_int());
  EXPECT_TRUE(withAttrib.o_get_bool());

  // Text nodes' values concatenate; other entries add nothing.
  node_set texts;
  texts.v_add_node_in_set(b->FirstChild());
  texts.v_add_node_in_set(c);
  EXPECT_EQ("text", texts.S_get_string_value());

  // Entries outside the root go last in their order.
  node_set outside;
  outside.v_add_node_in_set(doc.get());
  outside.v_add_node_in_set(c);
  outside.v_add_node_in_set(b);
  outside.v_document_sort(a);
  EXPECT_EQ(b, outside.XNp_get_node_in_set(0));
  EXPECT_EQ(c, outside.XNp_get_node_in_set(1));
  EXPECT_EQ(doc.get(), outside.XNp_get_node_in_set(2));

  // The pairwise document-order comparison: the node, its attributes, then its children.
  const TiXmlAttribute* x = a->FirstAttribute();
  const struct {
    const TiXmlNode* root;
    const TiXmlBase* first;
    const TiXmlBase* second;
    int expected;
  } order[] = {
      {a, b, c, 1}, {a, c, b, 2}, {a, x, b, 1}, {a, b, x, 2}, {a, a, x, 1},
      {a, c, c, 3}, {b, c, doc.get(), 0}, {b, c, b->FirstChild(), 2},
      {a, nullptr, b, 0}, {nullptr, b, c, 0},
  };
  for (const auto& o : order)
    EXPECT_EQ(o.expected, i_compare_node_in_tree(o.root, o.first, o.second))
        << static_cast<const void*>(o.first) << " " << static_cast<const void*>(o.second);
}

TEST(XPathValues, Conversions) {
  EXPECT_TRUE(MakeDouble(0.5).o_get_bool());
  EXPECT_FALSE(MakeDouble(0.0).o_get_bool());
  EXPECT_FALSE(MakeDouble(std::nan("")).o_get_bool());
  EXPECT_EQ(-2, MakeDouble(-2.7).i_get_int());
  EXPECT_EQ(INT_MIN, MakeDouble(std::nan("")).i_get_int());
  EXPECT_EQ(INT_MIN, MakeDouble(3e9).i_get_int());
  EXPECT_EQ(INT_MIN, MakeDouble(-3e9).i_get_int());
  EXPECT_EQ(2147483647, MakeDouble(2147483647.9).i_get_int());
  EXPECT_EQ(42, MakeString(" 42x").i_get_int());
  EXPECT_EQ(0, MakeString("x").i_get_int());
  EXPECT_DOUBLE_EQ(3.9, MakeString(" 3.9").d_get_double());
  EXPECT_EQ(3, MakeString(" 3.9").i_get_int());
  EXPECT_FALSE(MakeString("").o_get_bool());
  EXPECT_TRUE(MakeString("0").o_get_bool());

  expression_result b;
  b.v_set_bool(true);
  EXPECT_EQ("true", b.S_get_string());
  EXPECT_EQ(1, b.i_get_int());
  expression_result invalid;
  EXPECT_EQ(5, invalid.i_get_type());
  EXPECT_EQ("", invalid.S_get_string());
  EXPECT_FALSE(invalid.o_get_bool());

  struct {
    double value;
    const char* text;
  } doubles[] = {{2.0, "2"},     {0.25, "0.25"},     {2.5, "2.5"},   {0.1, "0.1"},
                 {1.0 / 3.0, "0.333333"}, {100.0, "100"}, {-0.0, "-0"}, {1e20, "100000000000000000000"}};
  for (const auto& d : doubles) EXPECT_EQ(d.text, MakeDouble(d.value).S_get_string()) << d.value;
  std::string text;
  v_assign_int_to_string(text, -17);
  EXPECT_EQ("-17", text);
}

TEST(XPathValues, StackErrorsAndPops) {
  xpath_stack stack;
  try {
    stack.erp_top();
    FAIL() << "no throw";
  } catch (execution_error& e) {
    EXPECT_EQ(34, e.i_get_code());
  }
  try {
    stack.v_pop_one();
    FAIL() << "no throw";
  } catch (execution_error& e) {
    EXPECT_EQ(35, e.i_get_code());
  }
  stack.v_push_string("s");
  stack.v_push_int(3, "three");
  EXPECT_EQ(3, stack.i_top_int());
  EXPECT_EQ(2u, stack.u_get_size());
  EXPECT_EQ("s", stack.erp_previous(1)->S_get_string());
  EXPECT_EQ(3, stack.i_pop_int());
  // A string popped as a node set gives an empty set and is popped all the same.
  EXPECT_EQ(0u, stack.ns_pop_node_set().u_get_nb_node_in_set());
  EXPECT_EQ(0u, stack.u_get_size());
}

TEST(XPathValues, SiblingCounting) {
  auto doc = xpathtest::Parse("<p><a/><b/><c/><b/></p>");
  const TiXmlElement* secondB = doc->FirstChildElement()->FirstChildElement("b")
                                    ->NextSiblingElement("b");
  EXPECT_EQ(4, i_xml_cardinality(secondB, false));
  EXPECT_EQ(2, i_xml_cardinality(secondB, true));
  EXPECT_EQ(4, i_xml_family_size(secondB));
  EXPECT_EQ(4, i_xml_family_size(doc->FirstChildElement()->FirstChildElement()));
}

TEST(XPathValues, CollectingOperations) {
  auto doc = xpathtest::Parse(
      "<top><p><x1><g1><gg/></g1></x1><x2/><n><k/></n><y/></p><q/></top>");
  const TiXmlElement* p = doc->FirstChildElement()->FirstChildElement("p");
  const TiXmlElement* n = p->FirstChildElement("n");
  auto names = [](const node_set& set) {
    std::string out;
    for (unsigned i = 0; i < set.u_get_nb_node_in_set(); ++i) {
      if (!out.empty()) out += ",";
      out += set.S_get_value(i);
    }
    return out;
  };
  // Preceding: the earlier siblings (nearest first) with their children, no grandchildren,
  // nothing outside the parent.
  node_set prec;
  prec.v_add_all_prec_node(n, "*");
  EXPECT_EQ("x2,x1,g1", names(prec));
  node_set precAll;
  precAll.v_add_all_prec_node(n->FirstChildElement(), "*");
  EXPECT_EQ("", names(precAll));

  node_set foll;
  foll.v_add_all_foll_node(n->FirstChildElement("k"), "*");
  EXPECT_EQ("y,q", names(foll));

  node_set desc;
  desc.v_copy_selected_node_recursive_no_attrib(p, nullptr);
  EXPECT_EQ("x1,g1,gg,x2,n,k,y", names(desc));

  node_set all;
  auto attrs = xpathtest::Parse("<a i='1'><b j='2'/></a>");
  all.v_copy_selected_node_recursive_root_only(attrs.get(), attrs->FirstChildElement());
  EXPECT_EQ(4u + 1u, all.u_get_nb_node_in_set());
  EXPECT_TRUE(all.o_is_attrib(2));
  EXPECT_EQ("1", all.S_get_value(2));
}

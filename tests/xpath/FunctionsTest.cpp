// The core functions and the operators.
#include <string>

#include <gtest/gtest.h>

#include "XPathTestSupport.h"

using namespace XPathEngine;
using xpathtest::Eval;
using xpathtest::Outcome;

namespace {

const char* kDoc =
    "<r><a/><v>1</v><v>2</v><w>1.5</w><w>2</w>"
    "<e x='2.9' y='2.0' z='5'/><t>  lead <i/>tail\n more</t></r>";

}  // namespace

TEST(XPathFunctions, Results) {
  auto doc = xpathtest::Parse(kDoc);
  const TiXmlElement* top = doc->FirstChildElement();
  struct {
    const char* expression;
    int type;
    const char* text;
  } cases[] = {
      // strings
      {"contains('abc', '')", e_bool, "true"},
      {"starts-with('abc', '')", e_bool, "true"},
      {"starts-with('abc', 'ab')", e_bool, "true"},
      {"starts-with('ab', 'abc')", e_bool, "false"},
      {"contains(/a, 'a')", e_bool, "false"},
      {"contains(/r, 'r')", e_bool, "true"},  // an element's string is its name
      {"substring('12345', 2, 3)", e_string, "234"},
      {"substring('12345', 0, 3)", e_string, ""},
      {"substring('12345', 6)", e_string, ""},
      {"substring('12345', 1.9)", e_string, "12345"},
      {"substring('12345', 2, 0)", e_string, ""},
      {"substring('12345', 2, -1)", e_string, ""},
      {"substring('12345', 4, 9)", e_string, "45"},
      {"translate('bar', 'abc', 'AB')", e_string, "BAr"},
      {"translate('abc', 'abc', 'A')", e_string, "A"},
      {"normalize-space(' a   b ')", e_string, "a b"},
      {"normalize-space(/r/t/text())", e_string, "lead"},
      {"concat('a')", e_string, "a"},
      {"concat('a', 1, 2.5, true())", e_string, "a12.5true"},
      {"string-length('abc')", e_int, "3"},
      {"string-length('\xC3\xA9')", e_int, "2"},
      {"name(/r/e/@x)", e_string, "x"},
      {"name(/r)", e_string, "r"},
      {"name('x')", e_string, ""},
      {"name(/none)", e_string, ""},
      {"name()", e_string, "r"},
      {"text()", e_string, ""},
      // numbers
      {"count(1)", e_int, "0"},
      {"count(/r/v)", e_int, "2"},
      {"sum(/r/v/text())", e_int, "3"},
      {"sum(/r/w/text())", e_double, "3.5"},
      {"sum(/r/v)", e_int, "0"},  // element values are names
      {"ceiling(2.1)", e_int, "3"},
      {"ceiling('2.1')", e_int, "0"},
      {"ceiling(true())", e_int, "1"},
      {"ceiling(7)", e_int, "7"},
      {"floor(-2.5)", e_int, "-3"},
      {"floor(1 div 3)", e_int, "0"},
      {"last()", e_int, "1"},
      {"position()", e_int, "1"},
      {"not(0)", e_bool, "true"},
      {"not('')", e_bool, "true"},
      {"true()", e_bool, "true"},
      {"false()", e_bool, "false"},
      // operators
      {"7 mod 3", e_int, "1"},
      {"-7 mod 3", e_int, "-1"},
      {"7 mod -3", e_int, "1"},
      {"7.5 mod 2", e_double, "1"},
      {"3 div 2", e_double, "1.5"},
      {"4 div 2", e_double, "2"},
      {"1 div 0.000001", e_double, "1000000"},
      {"2147483647 + 1", e_int, "-2147483648"},
      {"-2147483647 - 2", e_int, "2147483647"},
      {"65536 * 65536", e_int, "0"},
      {"-(-2147483647 - 1)", e_int, "-2147483648"},
      {"(-2147483647 - 1) mod -1", e_int, "0"},
      {"2 * 1.5", e_double, "3"},
      {"1 - 0.5", e_double, "0.5"},
      {"- 1.5", e_double, "-1.5"},
      {"'3' + '4'", e_int, "7"},
      {"1 or 0", e_bool, "true"},
      {"0 and 1", e_bool, "false"},
      {"'10' < '9'", e_bool, "false"},
      {"'1.5' < 1.7", e_bool, "true"},
      {"'1.5' < 1", e_bool, "false"},
      {"2 >= 2", e_bool, "true"},
      {"2 <= 1", e_bool, "false"},
      {"1 > 0.5", e_bool, "true"},
      {"/r/e/@x = 2", e_bool, "true"},
      {"/r/e/@y = '2'", e_bool, "false"},
      {"/r/e/@y = '2.0'", e_bool, "true"},
      {"/r/e/@z != 5", e_bool, "false"},
      {"/r/none = 'x'", e_bool, "false"},
      {"/r/none = 0", e_bool, "false"},
      {"/r/none = false()", e_bool, "true"},
      {"/r/a = true()", e_bool, "true"},
      {"true() = 'x'", e_bool, "true"},
      {"'a' = 'a'", e_bool, "true"},
      {"1 = 1.0", e_bool, "true"},
      {"'1' = 1.0", e_bool, "true"},
      {"'1.0' = '1'", e_bool, "false"},
      {"1 != 2", e_bool, "true"},
  };
  for (const auto& c : cases) {
    Outcome o = Eval(top, c.expression);
    EXPECT_EQ(0, o.status) << c.expression;
    EXPECT_EQ(c.type, o.type) << c.expression;
    EXPECT_EQ(c.text, o.text) << c.expression;
  }
}

// Operators of one level chain to the left, as XPath 1.0 has it: each chain answers what its
// left-parenthesised form (one operator per level, as the engine once read them) answers, with
// the evaluation shortcuts on and off. Where the right-parenthesised form differs, the expected
// text tells the two apart.
TEST(XPathFunctions, OperatorChainsAnswerAsTheirLeftParenthesisedForms) {
  auto doc = xpathtest::Parse(
      "<r><row a='1' b='2' c='3' d='4'/><row a='1' b='2' c='x' d='4'/>"
      "<row a='1' b='2' c='3' d='5'/><row a='1' b='2' c='3' d='4'/></r>");
  const TiXmlElement* top = doc->FirstChildElement();
  struct {
    const char* chain;
    const char* parenthesised;
    const char* text;
  } cases[] = {
      {"2 * 3 * 4", "(2 * 3) * 4", "24"},
      {"10 div 2 div 5", "(10 div 2) div 5", "1"},
      {"100 div 10 div 5", "(100 div 10) div 5", "2"},
      {"17 mod 10 mod 4", "(17 mod 10) mod 4", "3"},
      {"24 div 4 * 2", "(24 div 4) * 2", "12"},
      {"7 mod 4 * 3", "(7 mod 4) * 3", "9"},
      {"2 * 3 div 4", "(2 * 3) div 4", "1.5"},
      {"65536 * 65536 * 2", "(65536 * 65536) * 2", "0"},  // integer arithmetic wraps
      {"1 = 1 = 1", "(1 = 1) = 1", "true"},
      {"1 = 2 = 0", "(1 = 2) = 0", "true"},
      {"1 != 2 = 1", "(1 != 2) = 1", "true"},
      {"'a' = 'a' != 'a'", "('a' = 'a') != 'a'", "false"},
      {"1 < 2 < 3", "(1 < 2) < 3", "true"},
      {"3 < 2 < 1", "(3 < 2) < 1", "true"},
      {"3 > 2 > 1", "(3 > 2) > 1", "false"},
      {"1 <= 1 >= 1 < 2", "((1 <= 1) >= 1) < 2", "true"},
      {"1 - 2 - 3", "(1 - 2) - 3", "-4"},
      {"1 and 1 and 0", "(1 and 1) and 0", "false"},
      {"1 and 1 and 1 and 1", "((1 and 1) and 1) and 1", "true"},
      {"0 and 1 and 1 or 1", "((0 and 1) and 1) or 1", "true"},
      {"1 + 2 * 3 * 4 = 25 and 1 < 2 < 3", "((1 + ((2 * 3) * 4)) = 25) and ((1 < 2) < 3)",
       "true"},
      {"1 + 2 * 3 * 4 = 25 = 1 > 0", "((1 + ((2 * 3) * 4)) = 25) = (1 > 0)", "true"},
      {"-2 * -3 * -1", "((-2) * (-3)) * (-1)", "-6"},
      {"count(/r/row) * 2 * 3", "(count(/r/row) * 2) * 3", "24"},
      {"/r/row/@a = 1 = /r/row/@b", "(/r/row/@a = 1) = /r/row/@b", "true"},
      {"count(/r/row[@a='1' and @b='2' and @c='3'])",
       "count(/r/row[(@a='1' and @b='2') and @c='3'])", "3"},
      {"count(/r/row[@a='1' and @b='2' and @c='3' and @d='4'])",
       "count(/r/row[((@a='1' and @b='2') and @c='3') and @d='4'])", "2"},
      {"count(/r/row[@a='1' and not(@c='x') and @d='4' and position() > 1])",
       "count(/r/row[((@a='1' and not(@c='x')) and @d='4') and position() > 1])", "1"},
      {"count(/r/row[@c='x' or @d='5' or @a='2'])", "count(/r/row[(@c='x' or @d='5') or @a='2'])",
       "2"},
  };
  for (bool shortcuts : {true, false}) {
    XPathEngine::v_set_evaluation_shortcuts(shortcuts);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.chain) + (shortcuts ? " (shortcuts)" : ""));
      const Outcome chain = Eval(top, c.chain);
      const Outcome reference = Eval(top, c.parenthesised);
      EXPECT_EQ(0, chain.status);
      EXPECT_EQ(0, reference.status);
      EXPECT_EQ(reference.type, chain.type);
      EXPECT_EQ(reference.text, chain.text);
      EXPECT_EQ(c.text, chain.text);
    }
  }
  XPathEngine::v_set_evaluation_shortcuts(true);
  // The rows themselves, in document order.
  const Outcome rows = Eval(top, "/r/row[@a='1' and @b='2' and @c='3' and @d='4']/@d");
  EXPECT_EQ(std::vector<std::string>({"4", "4"}), rows.values);
}

TEST(XPathFunctions, ExecutionErrors) {
  auto doc = xpathtest::Parse(kDoc);
  const TiXmlElement* top = doc->FirstChildElement();
  const char* cases[] = {
      "concat()",          "count()",        "ceiling()",       "floor(1, 2)",
      "contains('a')",     "starts-with()",  "last(1)",         "position(1)",
      "name(1, 2)",        "normalize-space()", "not()",        "true(1)",
      "false(1)",          "string-length()", "substring('a')", "substring('a',1,2,3)",
      "sum()",             "sum(1)",         "text(1)",         "translate('a', 'b')",
      "unknown()",         "p:count(/r)",    "node()",          "5 mod 0",
      "1 div 0",           "1 div 0.0000001", "5.5 mod 0.5",    "/r/x/y | 'x'",
  };
  for (const char* expression : cases) {
    Outcome o = Eval(top, expression);
    EXPECT_EQ(3, o.status) << expression;
    EXPECT_EQ(5, o.type) << expression;
  }
  // A NaN divisor is not near zero: the result is NaN, whose text is the C library's.
  Outcome nan = Eval(top, "1 div 'nan'");
  EXPECT_EQ(0, nan.status);
  EXPECT_EQ(e_double, nan.type);
  EXPECT_NE(std::string::npos, nan.text.find("nan"));
}

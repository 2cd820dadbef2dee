// The evaluator's shortcuts (attribute-test predicates answered from the attributes, and simple
// paths answered by walking the tree) give what the full evaluation gives, on generated queries
// and on operands that fail or clear the context after the deciding one.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XPathTestSupport.h"
#include "XPathUtils.h"
#include "xpath_lex_util.h"
#include "xpath_processor.h"

namespace {

const char* kDocument =
    "<Data><Tables><Rows>"
    "<Row ProdId='1' SecIntId='9' MethodId='2' Name='a'/>"
    "<Row ProdId='1' SecIntId='9' MethodId='3'/>"
    "<Row SecIntId='9' ProdId='2' MethodId='2' Name='b'/>"
    "<Row ProdId='2' MethodId='3'/>"
    "<Row ProdId='02' SecIntId='9' MethodId='2' Name=''/>"
    "<Other ProdId='1' SecIntId='9' MethodId='2'/>"
    "<!--Row ProdId='1'-->"
    "<Row ProdId='3' SecIntId='1' MethodId='2' Name='a b'><Row ProdId='1' SecIntId='9'/></Row>"
    "<Row/>"
    "<Row ProdId='1' SecIntId='x' MethodId='2' Name='&quot;q&apos;'/>"
    "</Rows></Tables></Data>";

// A predicate made of attribute tests and other terms, joined by and / or, sometimes in
// parentheses.
std::string Term(std::mt19937& random, int depth) {
  const char* names[] = {"ProdId", "SecIntId", "MethodId", "Name", "Missing"};
  const char* values[] = {"1", "2", "9", "02", "a", "", "3", "x"};
  switch (depth > 2 ? random() % 3 : random() % 7) {
    case 0:
    case 1:
      return std::string("@") + names[random() % 5] + "=\"" + values[random() % 8] + "\"";
    case 2:
      return std::string("@") + names[random() % 5] + "!=\"" + values[random() % 8] + "\"";
    case 3:
      return "(" + Term(random, depth + 1) + (random() % 2 ? " and " : " or ") +
             Term(random, depth + 1) + ")";
    case 4:
      return std::string("not(@") + names[random() % 5] + ")";
    case 5:
      return std::string("@") + names[random() % 5];
    default:
      return std::string("\"") + values[random() % 8] + "\"=@" + names[random() % 5];
  }
}

std::string Predicate(std::mt19937& random) {
  std::string predicate = Term(random, 0);
  if (random() % 2) predicate += (random() % 2 ? " and " : " or ") + Term(random, 1);
  return "[" + predicate + "]";
}

std::vector<std::wstring> Queries() {
  std::mt19937 random(2026);
  const char* paths[] = {"/Data/Tables/Rows/Row", "/Data/Tables/Rows/*", "//Row",
                         "/Data/Tables/Rows/Row"};
  std::vector<std::wstring> queries;
  for (int i = 0; i < 400; i++) {
    std::string query = paths[random() % 4] + Predicate(random);
    if (random() % 4 == 0) query += Predicate(random);
    if (random() % 5 == 0) query += "/@Name";
    if (random() % 7 == 0) query = "count(" + query + ")";
    queries.push_back(std::wstring(query.begin(), query.end()));
  }
  // The shapes the data tables use.
  queries.push_back(L"/Data/Tables/Rows/Row[@ProdId=\"1\"]");
  queries.push_back(L"/Data/Tables/Rows/Row[@ProdId=\"1\" and (@SecIntId=\"9\" and @MethodId=\"2\")]");
  queries.push_back(L"/Data/Tables/Rows/Row[@ProdId=\"1\" and @MethodId=\"2\"]/@Name");
  return queries;
}

struct Answer {
  std::vector<TiXmlNode*> nodes;
  std::vector<std::wstring> values;
  std::wstring value;
  std::vector<int> results;  // of the three forms
};

Answer Ask(CXpathUtils& xml, const std::wstring& query) {
  Answer answer;
  answer.results.push_back(xml.RunXPath(query, answer.nodes));
  answer.results.push_back(xml.RunXPath(query, answer.values));
  answer.results.push_back(xml.RunXPath(query, answer.value));
  return answer;
}

// The query's answer with the shortcuts, checked against the full evaluation's, which is
// returned.
Answer AskBothWays(CXpathUtils& xml, const std::wstring& query) {
  XPathEngine::v_set_evaluation_shortcuts(false);
  const Answer full = Ask(xml, query);
  XPathEngine::v_set_evaluation_shortcuts(true);
  const Answer quick = Ask(xml, query);
  const std::string what(query.begin(), query.end());
  EXPECT_EQ(full.nodes, quick.nodes) << what;
  EXPECT_EQ(full.values, quick.values) << what;
  EXPECT_EQ(full.value, quick.value) << what;
  EXPECT_EQ(full.results, quick.results) << what;
  return full;
}

// The engine's own answer (status, kind, text and the set's values, or the comparison it
// leaves unanswered) with the shortcuts, checked against the full evaluation's.
xpathtest::Outcome EvalOrNotYet(const TiXmlDocument& document, const std::string& query) {
  try {
    return xpathtest::Eval(document, query);
  } catch (XPathEngine::error_not_yet&) {
    return xpathtest::Outcome{-2, -2, "", {}};
  }
}

void EngineBothWays(const TiXmlDocument& document, const std::string& query) {
  XPathEngine::v_set_evaluation_shortcuts(false);
  const xpathtest::Outcome full = EvalOrNotYet(document, query);
  XPathEngine::v_set_evaluation_shortcuts(true);
  const xpathtest::Outcome quick = EvalOrNotYet(document, query);
  EXPECT_EQ(full.status, quick.status) << query;
  EXPECT_EQ(full.type, quick.type) << query;
  EXPECT_EQ(full.text, quick.text) << query;
  EXPECT_EQ(full.values, quick.values) << query;
}

TEST(XPathShortcuts, GeneratedQueriesMatchTheFullEvaluation) {
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(kDocument));
  int nonEmpty = 0;
  for (const std::wstring& query : Queries()) {
    const Answer full = AskBothWays(xml, query);
    if (!full.values.empty() && !(full.values.size() == 1 && full.values[0] == L"0")) ++nonEmpty;
  }
  // The queries select something often enough to mean something.
  EXPECT_GT(nonEmpty, 100);
}

// Queries of the shape answered by walking the tree, and ones just outside it, on a document
// with two top elements, nested rows of one name, attributes with quotes and odd spacing.
TEST(XPathShortcuts, TreeWalkedQueriesMatchTheFullEvaluation) {
  const char* document =
      "<?xml version='1.0'?><!--top--><Data><T_1><Row a='1' b='x y'/><Row a='2'/>"
      "<Row a='1' b=']'><Row a='1'/></Row><and a='1'/></T_1><T_1><Row a='1' b=\" and \"/></T_1>"
      "</Data><Data><T_1><Row a='1' b='&apos;'/></T_1></Data>";
  const std::vector<std::wstring> queries = {
      L"/Data", L"/Data/T_1/Row", L"/Data/T_1/Row[@a=\"1\"]", L"/Data/T_1/Row[@a='1']",
      L"/Data/T_1/Row[@a=\"1\" and @b=\"]\"]", L"/Data/T_1/Row[@b=\" and \"]",
      L"/Data/T_1/Row[@a=\"1\" and @b=\"'\"]/@b", L"/Data/T_1/Row/@b", L"/Data/T_1/Row/@c",
      L"/Data/T_1/Row[@b=\"\"]", L"/Data/T_1/Row[@a=\"1\"]/Row", L"/Data/T_1/and",
      L"/Data/T_1/Row[@a=\"1\"and @b=\"x y\"]", L"/Data/T_1/Row[ @a=\"1\"]",
      L"/Data/T_1/Row [@a=\"1\"]", L"/Data/T_1/Row[@a = \"1\"]", L"/Data//Row[@a=\"1\"]",
      L"/Data/T_1/Row[@a=\"1\" and @a=\"1\" and @a=\"1\"]",
      L"/Data/T_1/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row/Row",
      L"/Data/T_1/Row[@a=\"1\"]/@a/@b", L"/Data/T_1/Row[@a=\"1\"", L"/Data/T_1/Row/",
      L"/", L"Data/T_1/Row", L"/Data/T_1/Row[@a=\"1\"][@b=\"]\"]"};
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(document));
  for (const std::wstring& query : queries) AskBothWays(xml, query);
  // At the walk's bounds: long names and literals, and the most steps it takes.
  const std::wstring name(50, L'n');
  std::wstring deep;
  for (int i = 0; i < 16; ++i) deep += L"/" + name;
  AskBothWays(xml, deep + L"[@" + name + L"=\"" + std::wstring(30, L'v') + L"\" and @a=\"1\"]");
  AskBothWays(xml, deep + L"/@" + name);
  AskBothWays(xml, L"/Data/T_1/Row[@a=\"" + std::wstring(1000, L'v') + L"\"]");
  // Chains of tests up to the walk's bound and just past it.
  for (size_t count : {3u, 4u, 16u, 17u}) {
    std::wstring tests = L"@a=\"1\"";
    for (size_t i = 1; i < count; ++i) tests += i == count - 1 ? L" and @b=\"x y\"" : L" and @a=\"1\"";
    AskBothWays(xml, L"/Data/T_1/Row[" + tests + L"]");
    AskBothWays(xml, L"/Data/T_1/Row[" + tests + L"]/@b");
  }
}

// Every name the engine's lexer reads as a keyword (operators, axes, node types), as an element
// name and as an attribute name at each place of the walked shape: the walk leaves to the engine
// what the engine reads otherwise ("/Data/child" is not a child step named "child" to it).
TEST(XPathShortcuts, KeywordNamesMatchTheFullEvaluation) {
  std::vector<std::string> keywords;
  for (int lex = XPathEngine::lex_or; lex <= XPathEngine::lex_text; ++lex)
    keywords.push_back(XPathEngine::cp_disp_class_lex(static_cast<XPathEngine::lexico>(lex)));
  std::string document = "<Data><E a='1'";
  for (const std::string& k : keywords) document += " " + k + "='1'";
  document += "/>";
  for (const std::string& k : keywords)
    document += "<" + k + " " + k + "='1' a='1'><" + k + " " + k + "='2'/><E " + k + "='3'/></" +
                k + ">";
  document += "</Data>";
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(document.c_str()));
  int selected = 0;
  for (const std::string& k : keywords) {
    const std::string test = "[@" + k + "=\"1\"]";
    const std::string queries[] = {
        "/" + k,
        "/Data/" + k,
        "/Data/" + k + "/" + k,
        "/Data/" + k + "/E",
        "/Data/" + k + test,
        "/Data/E" + test,
        "/Data/E[@a=\"1\" and @" + k + "=\"1\"]",
        "/Data/E[@" + k + "=\"1\" and @a=\"1\"]",
        "/Data/E/@" + k,
        "/Data/" + k + "/@" + k,
        "/Data/" + k + "/" + k + "[@" + k + "=\"2\"]/@" + k,
        "/Data/" + k + "/E[@" + k + "=\"3\" and @" + k + "=\"3\" and @" + k + "=\"3\"]",
    };
    for (const std::string& query : queries) {
      const Answer full = AskBothWays(xml, std::wstring(query.begin(), query.end()));
      if (!full.values.empty()) ++selected;
    }
  }
  // The names that are plain to the lexer where they stand ("text" not before "(") select rows.
  EXPECT_GT(selected, 0);
}

// The engine evaluates every operand of "and" and "or", whatever the first one gives, right
// ones first: an operand that fails after the deciding one fails the whole expression, and one
// that runs a predicate leaves no context element for the operands after it. The shortcuts
// answer the same, on these shapes in a predicate and at the top, nested and chained.
TEST(XPathShortcuts, OperandsAfterTheDecidingOneAnswerAsTheEngine) {
  const char* document = "<r><a x='1' y='2'>t</a><b/><a x='2'/><c><a x='1'/></c></r>";
  // Operands the engine cannot evaluate: an execution error (division by zero, an unknown
  // function, a step without a context element) and a comparison it leaves unanswered.
  const std::vector<std::string> failing = {"1 div 0 = 1", "//a = //b", "unknown()",
                                            "/r/namespace::x", "5 mod 0"};
  std::vector<std::string> shapes;
  for (const std::string& f : failing) {
    const std::string settled[] = {
        "true() or " + f,
        "false() and " + f,
        f + " or true()",
        f + " and false()",
        "true() or false() or " + f,
        "false() and true() and " + f,
        "true() or " + f + " or false()",
        "(true() or " + f + ") and true()",
        "false() and (true() or " + f + ")",
        "true() or (false() and " + f + ")",
        "not(false() and " + f + ")",
        "@x=\"1\" or " + f,
        "@x=\"2\" and " + f,
        "@x=\"1\" and (@y=\"2\" or " + f + ")",
    };
    for (const std::string& s : settled) {
      shapes.push_back("/r/a[" + s + "]");
      shapes.push_back("//a[" + s + "]/@x");
      shapes.push_back("count(/r/a[" + s + "])");
      shapes.push_back(s);
    }
  }
  // Operands that run a predicate: the context element is gone for those evaluated after them.
  for (const char* s : {"name() = \"a\" or b[1]", "b[1] or name() = \"a\"",
                        "name() = \"a\" and /r/a[@x=\"1\"]", "/r/a[@x=\"1\"] and name() = \"a\"",
                        "true() or /r/a[@x=\"1\"] or @x", "concat(name(), /r/a[@x=\"1\"])",
                        "concat(/r/a[@x=\"1\"], name())"}) {
    shapes.push_back(s);
    shapes.push_back(std::string("/r/a[") + s + "]");
  }
  CXpathUtils xml;
  ASSERT_EQ(0, xml.LoadXml(document));
  const auto parsed = xpathtest::Parse(document);
  for (const std::string& shape : shapes) {
    AskBothWays(xml, std::wstring(shape.begin(), shape.end()));
    EngineBothWays(*parsed, shape);
  }
  // Either way a failing operand after the deciding one fails the predicate, and so the query:
  // nothing is selected.
  std::vector<TiXmlNode*> nodes;
  for (const wchar_t* query : {L"/r/a[true() or //a = //b]", L"/r/a[true() or 1 div 0 = 1]",
                               L"/r/a[false() and unknown()]"}) {
    EXPECT_EQ(0, xml.RunXPath(query, nodes));
    EXPECT_TRUE(nodes.empty());
  }
}

}  // namespace

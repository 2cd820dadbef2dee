// Lexer, token clean-up and recogniser records.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XPathTestSupport.h"
#include "xpath_lex_util.h"
#include "xpath_syntax.h"

using namespace XPathEngine;

namespace {

// A stream that keeps its records in a vector, and shows its tokens.
class RecordingStream : public xpath_stream {
 public:
  struct Record {
    int construct, sub, counter;
    std::string text;
    bool operator==(const Record& o) const {
      return construct == o.construct && sub == o.sub && counter == o.counter && text == o.text;
    }
  };

  explicit RecordingStream(const char* expression) : xpath_stream(expression) {}
  void v_action(xpath_construct c, unsigned sub, unsigned counter, const char* text) override {
    records.push_back({c, static_cast<int>(sub), static_cast<int>(counter), text});
  }
  int i_get_action_counter() override { return static_cast<int>(records.size()); }

  // Lexes (and cleans up when asked) and returns "class:text" per token.
  std::vector<std::string> Tokens(bool cleanUp) {
    v_lexico_decode();
    if (cleanUp) tlp_list->v_tokenize_expression();
    std::vector<std::string> out;
    for (lex_token* t = tlp_list->ltp_first(); t; t = t->ltp_get_next(1))
      out.push_back(std::to_string(t->lex_get_value()) + ":" + t->cp_get_literal());
    return out;
  }
  token_syntax_decoder* Decoder() { return tlp_list; }

  std::vector<Record> records;
};

std::vector<std::string> Tokens(const char* expression, bool cleanUp = true) {
  RecordingStream stream(expression);
  return stream.Tokens(cleanUp);
}

}  // namespace

TEST(XPathLexer, DisplayTextsAndByteClasses) {
  EXPECT_STREQ("null", cp_disp_class_lex(lex_null));
  EXPECT_STREQ("<small>none</small>", cp_disp_class_lex(lex_none));
  EXPECT_STREQ("or character (|)", cp_disp_class_lex(lex_orchar));
  EXPECT_STREQ("exclamation (!)", cp_disp_class_lex(lex_excl));
  EXPECT_STREQ("processing-instruction", cp_disp_class_lex(lex_processing_instruction));
  EXPECT_STREQ("text", cp_disp_class_lex(lex_text));
  EXPECT_STREQ("???", cp_disp_class_lex(static_cast<lexico>(58)));

  struct {
    unsigned byte;
    lexico lex;
  } cases[] = {{0x00, lex_null},   {0x09, lex_space},  {0x0D, lex_space},  {'7', lex_digit},
               {'q', lex_bchar},   {0xC0, lex_bchar},  {0xD7, lex_none},   {0xF7, lex_none},
               {0xFF, lex_bchar},  {0xB7, lex_extend}, {0xB6, lex_none},   {0x80, lex_none},
               {'/', lex_slash},   {'_', lex_under},   {'"', lex_dquote},  {'\'', lex_squote},
               {'|', lex_orchar},  {'!', lex_excl},    {'#', lex_none},    {'~', lex_none},
               {'{', lex_none},    {']', lex_cbrack}};
  for (const auto& c : cases)
    EXPECT_EQ(c.lex, lex_get_class(static_cast<unsigned char>(c.byte))) << std::hex << c.byte;

  EXPECT_TRUE(o_is_axis_name(lex_ancestor));
  EXPECT_TRUE(o_is_axis_name(lex_self));
  EXPECT_FALSE(o_is_axis_name(lex_div));
  EXPECT_FALSE(o_is_axis_name(lex_processing_instruction));
}

TEST(XPathLexer, KeywordsAndText) {
  auto id = [](const char* name, lexico next) {
    return lex_test_id(reinterpret_cast<const unsigned char*>(name),
                       static_cast<unsigned>(std::string(name).size()), next);
  };
  EXPECT_EQ(lex_or, id("or", lex_space));
  EXPECT_EQ(lex_ancestor_or_self, id("ancestor-or-self", lex_colon));
  EXPECT_EQ(lex_node, id("node", lex_slash));
  EXPECT_EQ(lex_text, id("text", lex_oparen));
  EXPECT_EQ(lex_ncname, id("text", lex_space));
  EXPECT_EQ(lex_ncname, id("nodes", lex_oparen));

  EXPECT_EQ(std::vector<std::string>({"57:text", "16:(", "17:)"}), Tokens("text()"));
  EXPECT_EQ(std::vector<std::string>({"28:text", "16:(", "17:)"}), Tokens("text ()"));
}

TEST(XPathLexer, TokenCases) {
  struct {
    const char* expression;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a - b", {"28:a", "9:-", "28:b"}},
      {"a-b", {"28:a-b"}},
      {"5-3", {"29:5", "9:-", "29:3"}},
      {"1.2.3", {"29:1.2", "29:.3"}},
      {".5", {"29:.5"}},
      {"a.b", {"28:a.b"}},
      {"'it\"s'", {"30:it\"s"}},
      {"\"x\" = 'y'", {"30:x", "23:=", "30:y"}},
      {"@a=\"1", {"7:@", "28:a", "23:="}},  // the unclosed literal is dropped
      {"1 <= 2", {"29:1", "35:<=", "29:2"}},
      {"1 < = 2", {"29:1", "21:<", "23:=", "29:2"}},
      {"//a/..", {"32://", "28:a", "6:/", "33:.."}},
      {"///", {"32://", "6:/"}},
      {"child::x", {"44:child", "31:::", "28:x"}},
      {"a != b", {"28:a", "34:!=", "28:b"}},
      {"a >= b", {"28:a", "36:>=", "28:b"}},
      {"a#b", {"28:a", "1:#", "28:b"}},
      {"a ", {"28:a", "2: "}},  // the last token is never cleaned up
      {"caf\xC3\xA9", {"28:caf\xC3", "1:\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.tokens, Tokens(c.expression)) << c.expression;
  EXPECT_EQ(std::vector<std::string>({"28:a", "2: ", "9:-", "2: ", "28:b"}),
            Tokens("a - b", false));
}

TEST(XPathRecogniser, AbsolutePathRecords) {
  RecordingStream stream("/a/b");
  stream.v_evaluate();
  typedef RecordingStream::Record R;
  std::vector<R> expected = {
      {13, 1, 0, ""},  {5, 20, 0, ""}, {208, 0, 0, "a"}, {206, 17, 0, ""}, {37, 15, 0, ""},
      {7, 32, 0, ""},  {4, 7, 0, ""},  {13, 1, 0, ""},   {5, 20, 0, ""},   {208, 0, 0, "b"},
      {206, 17, 0, ""}, {37, 15, 0, ""}, {7, 32, 0, ""},  {4, 7, 0, ""},    {3, 5, 7, ""},
      {3, 3, 0, ""},   {2, 0, 0, ""},  {1, 28, 0, ""},   {19, 21, 0, ""},  {18, 36, 0, ""},
      {27, 53, 0, ""}, {26, 55, 0, ""}, {25, 38, 0, ""}, {24, 48, 0, ""},  {23, 35, 0, ""},
      {22, 46, 0, ""}, {21, 43, 0, ""}, {14, 0, 0, ""}};
  EXPECT_EQ(expected, stream.records);
}

// Records of an expression as "construct,sub[,counter][,'text']".
std::vector<std::string> Records(const char* expression) {
  RecordingStream stream(expression);
  stream.v_evaluate();
  std::vector<std::string> out;
  for (const auto& r : stream.records) {
    std::string s = std::to_string(r.construct) + "," + std::to_string(r.sub);
    if (r.counter) s += "," + std::to_string(r.counter);
    if (!r.text.empty()) s += ",'" + r.text + "'";
    out.push_back(s);
  }
  return out;
}

// Whether `part` occurs as a contiguous run in `all`.
bool HasRun(const std::vector<std::string>& all, const std::vector<std::string>& part) {
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

TEST(XPathRecogniser, RecordShapes) {
  struct {
    const char* expression;
    std::vector<std::string> run;
  } cases[] = {
      {"/", {"2,1", "1,28", "19,21"}},
      {"//a", {"4,7", "3,5", "10,0", "2,2", "1,28"}},
      {"@x", {"5,18", "208,0,'x'", "206,17", "37,15", "7,32", "4,7", "3,5", "1,27"}},
      {"child::x", {"6,0,44", "5,19", "208,0,'x'"}},
      {"a[1][2]", {"9,0", "8,0", "4,7,2"}},
      {"p:q", {"207,0,'p'", "208,0,'q'", "206,16", "37,15"}},
      {"p:*", {"13,1", "5,20", "37,14", "7,32"}},
      {"a/processing-instruction('x')", {"13,1", "5,20", "7,31,54,'x'", "4,7"}},
      {"a/text()", {"7,29,57", "4,7"}},
      {"text()", {"208,0,'text'", "206,17", "16,0", "15,12", "20,25", "19,22"}},
      {"f(1, 'a')", {"14,0", "17,0", "15,10,'a'"}},
      {"f(1, 'a')", {"17,0", "16,1,2", "15,12"}},
      {"1 or 2 or 3", {"21,44", "15,11,'3'"}},
      {"1 or 2 or 3", {"21,45", "14,0"}},
      {"1 - 2 + 3", {"25,40", "15,11,'3'"}},
      {"1 - 2 + 3", {"25,41", "24,48"}},
      // The other levels chain the same way: the first operator's record, then a further one's.
      {"1 and 2 and 3", {"22,47", "15,11,'3'"}},
      {"1 and 2 and 3", {"22,59", "21,43"}},
      {"1 = 2 != 3", {"23,33", "15,11,'3'"}},
      {"1 = 2 != 3", {"23,61", "22,46"}},
      {"1 < 2 >= 3", {"24,49", "15,11,'3'"}},
      {"1 < 2 >= 3", {"24,65", "23,35"}},
      {"2 * 3 div 4", {"26,56", "15,11,'4'"}},
      {"2 * 3 div 4", {"26,67", "25,38"}},
      {"-1", {"27,53", "27,54", "26,55"}},
      {"a | b", {"18,36", "18,37"}},
      {"(1)[1]", {"15,9", "15,11,'1'"}},
      {"(1)[1]", {"8,0", "20,26", "19,22"}},
      {"f()/x", {"16,0", "15,12", "20,25", "13,1"}},
      {"f()/x", {"4,7", "3,5,5", "19,23"}},
      {"a/./..", {"12,0", "4,6"}},
      {"a/./..", {"12,1", "4,6", "3,5,9", "3,3,7", "3,3", "1,27"}},
      {"$v", {"208,0,'v'", "206,17", "36,0", "15,8"}},
      {"1 <= 2", {"24,51"}},
      {"2 mod 3", {"26,58"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> all = Records(c.expression);
    EXPECT_TRUE(HasRun(all, c.run)) << c.expression << ": " << ::testing::PrintToString(all);
  }
  // "a//b" between steps, with the start of the rest of the path as counter.
  EXPECT_EQ("3,4", Records("a//b").at(15).substr(0, 3));
}

TEST(XPathRecogniser, RejectedExpressions) {
  const char* cases[] = {"",        "   ",           "/a[",          "a and b and",
                         "1 = = 2", "1 < 2 <",       "1 * 2 * * 3",  "1 < = 2",
                         "/T/X[@a=\"1\" and @b=\"2\" and]",  "/a[@x=\"1]",
                         "child",   "/r/div",        "f(1,)",        "a#b",
                         "p:",      "/a b",          "1 div div 2",  "1 mod"};
  for (const char* expression : cases) {
    RecordingStream stream(expression);
    EXPECT_THROW(stream.v_evaluate(), syntax_error) << expression;
  }
  // A trailing blank is not left over.
  RecordingStream trailing("/a ");
  EXPECT_NO_THROW(trailing.v_evaluate());
}

TEST(XPathRecogniser, NestingAndLengthCostInProportion) {
  // Trials are remembered, so parentheses no longer double the work at each level.
  for (int levels : {10, 20, 60}) {
    std::string nested = std::string(levels, '(') + "1" + std::string(levels, ')');
    RecordingStream parens(nested.c_str());
    EXPECT_NO_THROW(parens.v_evaluate()) << levels;
  }
  // Each level of parentheses adds the same records, remembered trials or not.
  const size_t one = Records("(1)").size(), two = Records("((1))").size(), three = Records("(((1)))").size();
  EXPECT_EQ(three - two, two - one);

  // A long flat sum stays within the calls allowed for its length.
  std::string sum = "1";
  for (int i = 0; i < 2000; ++i) sum += "+1";
  RecordingStream flat(sum.c_str());
  EXPECT_NO_THROW(flat.v_evaluate());
}

TEST(XPathRecogniser, CallLimitAndDepthLimit) {
  // Deep nesting ends before the stack does.
  std::string minus(5000, '-');
  minus += "1";
  RecordingStream deep(minus.c_str());
  EXPECT_THROW(deep.v_evaluate(), syntax_overflow);
  std::string parens = std::string(200, '(') + "1" + std::string(200, ')');
  RecordingStream nested(parens.c_str());
  EXPECT_THROW(nested.v_evaluate(), syntax_overflow);

  // The call counter counts trials too: exactly 10000 calls pass, the next one throws.
  RecordingStream counted("1");
  counted.v_lexico_decode();
  token_syntax_decoder* decoder = counted.Decoder();
  decoder->v_tokenize_expression();
  for (unsigned i = 0; i < 10000; ++i) {
    decoder->ltp_current = decoder->ltp_first();
    ASSERT_NO_THROW(decoder->o_recognize(xpath_number, false));
  }
  EXPECT_THROW(decoder->o_recognize(xpath_number, false), syntax_overflow);
}

TEST(XPathRecogniser, EvaluatorStatusForSyntaxFailures) {
  auto doc = xpathtest::Parse("<r><a/></r>");
  EXPECT_EQ(1, xpathtest::Eval(*doc, "").status);
  EXPECT_EQ(1, xpathtest::Eval(*doc, "a and a and").status);
  EXPECT_EQ(5, xpathtest::Eval(*doc, "a and a and").type);
  EXPECT_EQ(2, xpathtest::Eval(*doc, std::string(3000, '-') + "1").status);
}

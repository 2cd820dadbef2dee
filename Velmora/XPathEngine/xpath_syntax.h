// The XPath recogniser: checks the token list against the XPath 1.0 grammar and writes one action
// record per accepted production, parts first, so that the records are the expression in postfix
// order.
#pragma once

#include <map>
#include <utility>

#include "xpath_constructs.h"
#include "xpath_errors.h"
#include "xpath_tokens.h"

namespace XPathEngine {

// An operator of the levels read as left-associative chains (or, and, equality, relational,
// additive, multiplicative): "a op b op c" is "(a op b) op c", as XPath 1.0's grammar has it. Its
// record's sub-code is `first` for the chain's first operator, whose operands are both of the
// level below, and `more` for a further one, whose left operand is the chain so far.
struct chain_operator {
  xpath_construct xc_level;
  lexico lex;
  xpath_sub_code first;
  xpath_sub_code more;
};

// The operator of `xc_level` that the token `lex` stands for, or null.
const chain_operator* cop_chain_operator_for_token(xpath_construct xc_level, lexico lex);
// The operator of `xc_level` whose record has the sub-code `i_sub` (o_more telling which of its
// two), or null.
const chain_operator* cop_chain_operator_for_record(xpath_construct xc_level, int i_sub,
                                                    bool& o_more);

class token_syntax_decoder : public token_list {
 public:
  token_syntax_decoder();
  ~token_syntax_decoder() override;

  // Records one action.
  virtual void v_action(xpath_construct construct, unsigned sub, unsigned counter,
                        const char* text) = 0;
  // The number of records so far.
  virtual int i_get_action_counter() = 0;

  // Cleans the token list and recognises one Expr in final mode; throws syntax_error when it is
  // not recognised or tokens are left after it, syntax_overflow when the recogniser works too
  // long or nests too deep.
  void v_syntax_decode();
  // Recognises one production at the current token. In final mode (o_final) the production's
  // records are written; a trial only moves the current token. A trial's outcome depends on
  // the production and the token it starts at only, so each is worked out once and then
  // remembered: recognition takes time in proportion to the expression, however its
  // parentheses nest.
  bool o_recognize(xpath_construct construct, bool o_final);

  // Limits of one recognition: the calls (trials and remembered trials included) of an
  // expression of n tokens, u_max_calls + n * u_max_calls_per_token, and the calls open at
  // once.
  static const unsigned u_max_calls = 10000;
  static const unsigned u_max_calls_per_token = 200;
  static const unsigned u_max_depth = 1000;

 private:
  void v_advance();
  bool o_is(lexico lex) const;
  bool o_recognize_production(xpath_construct construct, bool o_final);
  // One level's chain: operands of `xc_operand` joined by the level's operators; `single` is
  // the record of an operand without operator.
  bool o_recognize_chain(xpath_construct xc_level, xpath_construct xc_operand,
                         xpath_sub_code single, bool o_final);

  unsigned u_nb_recurse;  // calls so far, trials included
  unsigned u_call_limit;  // calls allowed for the expression being recognised
  unsigned u_depth;       // calls now open
  // Trials worked out: (production, first token) -> (recognised, token after it).
  std::map<std::pair<unsigned, const lex_token*>, std::pair<bool, lex_token*>> m_trials;
};

class xpath_stream;

// The recogniser that forwards its records to the stream it was made for.
class token_redef : public token_syntax_decoder {
 public:
  explicit token_redef(xpath_stream* stream) : xsp_stream(stream) {}
  ~token_redef() override;
  void v_action(xpath_construct construct, unsigned sub, unsigned counter,
                const char* text) override;
  int i_get_action_counter() override;

 private:
  xpath_stream* xsp_stream;
};

// One expression: its bytes and its recogniser. The evaluator derives from it and stores the
// records.
class xpath_stream : public byte_stream {
 public:
  explicit xpath_stream(const char* expression);
  virtual ~xpath_stream();
  xpath_stream(const xpath_stream&) = delete;
  xpath_stream& operator=(const xpath_stream&) = delete;

  virtual void v_action(xpath_construct construct, unsigned sub, unsigned counter,
                        const char* text) = 0;
  virtual int i_get_action_counter() = 0;

  // Fills the token list from the bytes.
  void v_lexico_decode();
  // Lexes, then recognises.
  void v_evaluate();

 protected:
  token_redef* tlp_list;
};

}  // namespace XPathEngine

#include "xpath_syntax.h"

#include <cstring>

namespace XPathEngine {

// ---- chain operators ----

namespace {

const chain_operator chain_operators[] = {
    {xpath_or_expr, lex_or, xpath_or_or, xpath_or_more_or},
    {xpath_and_expr, lex_and, xpath_and_and, xpath_and_more_and},
    {xpath_equality_expr, lex_equal, xpath_equality_equal, xpath_equality_more_equal},
    {xpath_equality_expr, lex_not_equal, xpath_equality_not_equal, xpath_equality_more_not_equal},
    {xpath_relational_expr, lex_lt, xpath_relational_lt, xpath_relational_more_lt},
    {xpath_relational_expr, lex_gt, xpath_relational_gt, xpath_relational_more_gt},
    {xpath_relational_expr, lex_lt_equal, xpath_relational_le, xpath_relational_more_le},
    {xpath_relational_expr, lex_gt_equal, xpath_relational_ge, xpath_relational_more_ge},
    {xpath_additive_expr, lex_plus, xpath_additive_plus, xpath_additive_more_plus},
    {xpath_additive_expr, lex_minus, xpath_additive_minus, xpath_additive_more_minus},
    {xpath_multiplicative_expr, lex_star, xpath_multiplicative_mult,
     xpath_multiplicative_more_mult},
    {xpath_multiplicative_expr, lex_div, xpath_multiplicative_div, xpath_multiplicative_more_div},
    {xpath_multiplicative_expr, lex_mod, xpath_multiplicative_mod, xpath_multiplicative_more_mod},
};

}  // namespace

const chain_operator* cop_chain_operator_for_token(xpath_construct xc_level, lexico lex) {
  for (const chain_operator& op : chain_operators)
    if (op.xc_level == xc_level && op.lex == lex) return &op;
  return nullptr;
}

const chain_operator* cop_chain_operator_for_record(xpath_construct xc_level, int i_sub,
                                                    bool& o_more) {
  for (const chain_operator& op : chain_operators) {
    if (op.xc_level != xc_level) continue;
    if (op.first == i_sub || op.more == i_sub) {
      o_more = op.more == i_sub;
      return &op;
    }
  }
  return nullptr;
}

// ---- syntax_error ----

syntax_error::syntax_error(const char* message) {
  c_message[0] = 0;
  if (message && std::strlen(message) <= sizeof(c_message) - 2) std::strcpy(c_message, message);
}

// ---- xpath_stream ----

xpath_stream::xpath_stream(const char* expression) : byte_stream(expression) {
  tlp_list = new token_redef(this);
}

xpath_stream::~xpath_stream() { delete tlp_list; }

void xpath_stream::v_lexico_decode() {
  enum { s_start, s_name, s_number, s_squote, s_dquote, s_end } state = s_start;
  const char* start = nullptr;
  unsigned length = 0;
  bool point_seen = false;
  while (state != s_end) {
    lexico lex = lex_top();
    switch (state) {
      case s_start:
        if (lex == lex_null) {
          state = s_end;
        } else if (lex == lex_digit) {
          start = cp_get_cursor();
          length = 1;
          point_seen = false;
          state = s_number;
          v_skip();
        } else if (lex == lex_bchar || lex == lex_under) {
          start = cp_get_cursor();
          length = 1;
          state = s_name;
          v_skip();
        } else if (lex == lex_dot && lex_next() == lex_digit) {
          start = cp_get_cursor();
          length = 1;
          point_seen = true;
          state = s_number;
          v_skip();
        } else if (lex == lex_dquote || lex == lex_squote) {
          state = lex == lex_dquote ? s_dquote : s_squote;
          v_skip();
          start = cp_get_cursor();
          length = 0;
        } else {
          tlp_list->v_add_token(lex, cp_get_cursor(), 1);
          v_skip();
        }
        break;
      case s_name:
        if (lex == lex_digit || lex == lex_bchar || lex == lex_extend || lex == lex_dot ||
            lex == lex_minus || lex == lex_under) {
          ++length;
          v_skip();
        } else {
          lexico name_class =
              lex_test_id(reinterpret_cast<const unsigned char*>(start), length, lex);
          tlp_list->v_add_token(name_class, start, length);
          state = s_start;
        }
        break;
      case s_number:
        if (lex == lex_digit || (lex == lex_dot && !point_seen)) {
          if (lex == lex_dot) point_seen = true;
          ++length;
          v_skip();
        } else {
          tlp_list->v_add_token(lex_number, start, length);
          state = s_start;
        }
        break;
      case s_squote:
      case s_dquote:
        if (lex == lex_null) {
          state = s_end;  // an unclosed literal gives no token
        } else if (lex == (state == s_dquote ? lex_dquote : lex_squote)) {
          tlp_list->v_add_token(lex_literal, start, length);
          v_skip();
          state = s_start;
        } else {
          ++length;
          v_skip();
        }
        break;
      case s_end:
        break;
    }
  }
}

void xpath_stream::v_evaluate() {
  v_lexico_decode();
  tlp_list->v_syntax_decode();
}

// ---- token_redef ----

token_redef::~token_redef() {}

void token_redef::v_action(xpath_construct construct, unsigned sub, unsigned counter,
                           const char* text) {
  xsp_stream->v_action(construct, sub, counter, text);
}

int token_redef::i_get_action_counter() { return xsp_stream->i_get_action_counter(); }

// ---- token_syntax_decoder ----

token_syntax_decoder::token_syntax_decoder() : u_nb_recurse(0), u_call_limit(u_max_calls), u_depth(0) {}

token_syntax_decoder::~token_syntax_decoder() {}

void token_syntax_decoder::v_syntax_decode() {
  v_tokenize_expression();
  ltp_current = ltp_first();
  u_nb_recurse = 0;
  u_depth = 0;
  m_trials.clear();
  // With trials remembered, a recognition makes a few dozen calls per token at most.
  unsigned u_nb_token = 0;
  for (lex_token* token = ltp_current; token && u_nb_token < 1000000; token = token->ltp_get_next(1))
    ++u_nb_token;
  u_call_limit = u_max_calls + u_nb_token * u_max_calls_per_token;
  if (!o_recognize(xpath_expr, true)) throw syntax_error("main level");
  // Whatever follows a complete expression makes it malformed; only a blank at the very end,
  // which the clean-up leaves in place, is allowed.
  for (lex_token* token = ltp_current; token; token = token->ltp_get_next(1))
    if (token->lex_get_value() != lex_space) throw syntax_error("main level");
}

void token_syntax_decoder::v_advance() {
  if (ltp_current) ltp_current = ltp_current->ltp_get_next(1);
}

bool token_syntax_decoder::o_is(lexico lex) const {
  return ltp_current && ltp_current->lex_get_value() == lex;
}

bool token_syntax_decoder::o_recognize(xpath_construct construct, bool o_final) {
  if (++u_nb_recurse > u_call_limit) throw syntax_overflow();
  if (u_depth >= u_max_depth) throw syntax_overflow();
  const std::pair<unsigned, const lex_token*> key(static_cast<unsigned>(construct), ltp_current);
  if (!o_final) {
    auto found = m_trials.find(key);
    if (found != m_trials.end()) {
      ltp_current = found->second.second;
      return found->second.first;
    }
  }
  ++u_depth;
  bool o_res = o_recognize_production(construct, o_final);
  --u_depth;
  if (!o_final) m_trials[key] = std::make_pair(o_res, ltp_current);
  return o_res;
}

bool token_syntax_decoder::o_recognize_production(xpath_construct construct, bool o_final) {
  const int k = i_get_action_counter();
  auto action = [&](xpath_construct c, unsigned sub, unsigned counter = 0,
                    const char* text = "") {
    if (o_final) v_action(c, sub, counter, text);
  };
  lex_token* ltp_freeze;

  switch (construct) {
    case xpath_location_path:
      if (!ltp_current) return false;
      if (o_is(lex_slash) || o_is(lex_2_slash)) {
        if (!o_recognize(xpath_absolute_location_path, o_final)) return false;
        action(xpath_location_path, xpath_location_absolute);
      } else {
        if (!o_recognize(xpath_relative_location_path, o_final)) return false;
        action(xpath_location_path, xpath_location_relative);
      }
      return true;

    case xpath_absolute_location_path:
      if (o_is(lex_slash)) {
        v_advance();
        ltp_freeze = ltp_current;
        if (o_recognize(xpath_relative_location_path, false)) {
          ltp_current = ltp_freeze;
          if (!o_recognize(xpath_relative_location_path, o_final)) return false;
          action(xpath_absolute_location_path, xpath_abs_path_relative, k);
        } else {
          ltp_current = ltp_freeze;
          action(xpath_absolute_location_path, xpath_abs_path_slash_only, k);
        }
        return true;
      }
      if (o_is(lex_2_slash)) {
        if (!o_recognize(xpath_abbreviated_absolute_location_path, o_final)) return false;
        action(xpath_absolute_location_path, xpath_abs_path_double_slash, k);
        return true;
      }
      return false;

    case xpath_abbreviated_absolute_location_path:
      if (!o_is(lex_2_slash)) return false;
      v_advance();
      if (!o_recognize(xpath_relative_location_path, o_final)) return false;
      action(xpath_abbreviated_absolute_location_path, 0);
      return true;

    case xpath_relative_location_path:
      if (!o_recognize(xpath_step, o_final)) return false;
      if (o_is(lex_slash) || o_is(lex_2_slash)) {
        unsigned sub = o_is(lex_slash) ? xpath_rel_path_slash : xpath_rel_path_double_slash;
        v_advance();
        if (!o_recognize(xpath_relative_location_path, o_final)) return false;
        action(xpath_relative_location_path, sub, k);
      } else {
        action(xpath_relative_location_path, xpath_rel_path_single, k);
      }
      return true;

    case xpath_step: {
      if (o_is(lex_dot) || o_is(lex_2_dot)) {
        if (!o_recognize(xpath_abbreviated_step, o_final)) return false;
        action(xpath_step, xpath_step_abbrev);
        return true;
      }
      if (!o_recognize(xpath_axis_specifier, o_final)) return false;
      if (!o_recognize(xpath_node_test, o_final)) return false;
      unsigned u_nb_pred = 0;
      for (;;) {
        if (!o_is(lex_obrack)) break;
        ltp_freeze = ltp_current;
        if (!o_recognize(xpath_predicate, false)) {
          ltp_current = ltp_freeze;
          break;
        }
        ltp_current = ltp_freeze;
        if (!o_recognize(xpath_predicate, o_final)) return false;
        ++u_nb_pred;
      }
      action(xpath_step, xpath_step_full, u_nb_pred);
      return true;
    }

    case xpath_abbreviated_step:
      if (o_is(lex_dot)) {
        v_advance();
        action(xpath_abbreviated_step, 0);
        return true;
      }
      if (o_is(lex_2_dot)) {
        v_advance();
        action(xpath_abbreviated_step, 1);
        return true;
      }
      return false;

    case xpath_axis_specifier:
      if (o_is(lex_at)) {
        v_advance();
        action(xpath_axis_specifier, xpath_axis_at);
        return true;
      }
      if (ltp_current && o_is_axis_name(ltp_current->lex_get_value())) {
        if (!o_recognize(xpath_axis_name, o_final)) return false;
        if (!o_is(lex_2_colon)) return false;
        v_advance();
        action(xpath_axis_specifier, xpath_axis_named);
        return true;
      }
      action(xpath_abbreviated_axis_specifier, 1);
      action(xpath_axis_specifier, xpath_axis_default);
      return true;

    case xpath_axis_name:
      if (!ltp_current || !o_is_axis_name(ltp_current->lex_get_value())) return false;
      action(xpath_axis_name, 0, ltp_current->lex_get_value());
      v_advance();
      return true;

    case xpath_node_test:
      if (!ltp_current) return false;
      if (o_is(lex_processing_instruction)) {
        lex_token* ltp_third = ltp_current->ltp_get_next(2);
        if (ltp_third && ltp_third->lex_get_value() == lex_cparen) {
          v_advance();
          v_advance();
          v_advance();
          action(xpath_node_test, xpath_node_test_pi, lex_processing_instruction);
          return true;
        }
        if (!ltp_current->ltp_get_next(3)) return false;
        std::string S_literal = ltp_current->ltp_get_next(2)->cp_get_literal();
        v_advance();
        v_advance();
        v_advance();
        v_advance();
        action(xpath_node_test, xpath_node_test_pi_literal, lex_processing_instruction,
               S_literal.c_str());
        return true;
      }
      if (o_is(lex_comment) || o_is(lex_node) || o_is(lex_text)) {
        unsigned u_type = ltp_current->lex_get_value();
        v_advance();
        v_advance();
        v_advance();
        action(xpath_node_test, xpath_node_test_type, u_type);
        return true;
      }
      if (!o_recognize(xpath_name_test, o_final)) return false;
      action(xpath_node_test, xpath_node_test_name);
      return true;

    case xpath_name_test:
      if (o_is(lex_star)) {
        v_advance();
        action(xpath_name_test, xpath_name_test_star);
        return true;
      }
      if (o_is(lex_ncname)) {
        lex_token* ltp_colon = ltp_current->ltp_get_next(1);
        lex_token* ltp_star = ltp_current->ltp_get_next(2);
        if (ltp_colon && ltp_star && ltp_colon->lex_get_value() == lex_colon &&
            ltp_star->lex_get_value() == lex_star) {
          v_advance();
          v_advance();
          v_advance();
          action(xpath_name_test, xpath_name_test_prefix_star);
          return true;
        }
        if (!o_recognize(xpath_xml_q_name, o_final)) return false;
        action(xpath_name_test, xpath_name_test_qname);
        return true;
      }
      return false;

    case xpath_xml_q_name: {
      if (!o_is(lex_ncname)) return false;
      lex_token* ltp_colon = ltp_current->ltp_get_next(1);
      lex_token* ltp_local = ltp_current->ltp_get_next(2);
      if (ltp_colon && ltp_local && ltp_colon->lex_get_value() == lex_colon &&
          ltp_local->lex_get_value() == lex_ncname) {
        action(xpath_xml_prefix, 0, 0, ltp_current->cp_get_literal());
        action(xpath_xml_local_part, 0, 0, ltp_local->cp_get_literal());
        action(xpath_xml_q_name, xpath_qname_prefixed);
        v_advance();
        v_advance();
        v_advance();
        return true;
      }
      action(xpath_xml_local_part, 0, 0, ltp_current->cp_get_literal());
      action(xpath_xml_q_name, xpath_qname_simple);
      v_advance();
      return true;
    }

    case xpath_predicate:
      if (!o_is(lex_obrack)) return false;
      v_advance();
      if (!o_recognize(xpath_predicate_expr, o_final)) return false;
      if (!o_is(lex_cbrack)) return false;
      v_advance();
      action(xpath_predicate, 0);
      return true;

    case xpath_predicate_expr:
      if (!o_recognize(xpath_expr, o_final)) return false;
      action(xpath_predicate_expr, 0);
      return true;

    case xpath_expr:
      if (!ltp_current) return false;
      if (!o_recognize(xpath_or_expr, o_final)) return false;
      action(xpath_expr, 0);
      return true;

    case xpath_or_expr:
      return o_recognize_chain(xpath_or_expr, xpath_and_expr, xpath_or_single, o_final);
    case xpath_and_expr:
      return o_recognize_chain(xpath_and_expr, xpath_equality_expr, xpath_and_single, o_final);
    case xpath_equality_expr:
      return o_recognize_chain(xpath_equality_expr, xpath_relational_expr, xpath_equality_single,
                               o_final);
    case xpath_relational_expr:
      return o_recognize_chain(xpath_relational_expr, xpath_additive_expr,
                               xpath_relational_single, o_final);
    case xpath_additive_expr:
      return o_recognize_chain(xpath_additive_expr, xpath_multiplicative_expr,
                               xpath_additive_single, o_final);
    case xpath_multiplicative_expr:
      return o_recognize_chain(xpath_multiplicative_expr, xpath_unary_expr,
                               xpath_multiplicative_single, o_final);

    case xpath_unary_expr:
      if (o_is(lex_minus)) {
        v_advance();
        if (!o_recognize(xpath_unary_expr, o_final)) return false;
        action(xpath_unary_expr, xpath_unary_minus);
        return true;
      }
      if (!o_recognize(xpath_union_expr, o_final)) return false;
      action(xpath_unary_expr, xpath_unary_simple);
      return true;

    case xpath_union_expr:
      if (!o_recognize(xpath_path_expr, o_final)) return false;
      if (o_is(lex_orchar)) {
        v_advance();
        if (!o_recognize(xpath_union_expr, o_final)) return false;
        action(xpath_union_expr, xpath_union_union);
      } else {
        action(xpath_union_expr, xpath_union_single);
      }
      return true;

    case xpath_path_expr:
      ltp_freeze = ltp_current;
      if (o_recognize(xpath_filter_expr, false)) {
        ltp_current = ltp_freeze;
        if (o_recognize(xpath_filter_expr, o_final)) {
          if (o_is(lex_slash) || o_is(lex_2_slash)) {
            unsigned sub =
                o_is(lex_slash) ? xpath_path_filter_slash : xpath_path_filter_double_slash;
            v_advance();
            if (o_recognize(xpath_relative_location_path, o_final)) {
              action(xpath_path_expr, sub);
              return true;
            }
          } else {
            action(xpath_path_expr, xpath_path_filter);
            return true;
          }
        }
      }
      ltp_current = ltp_freeze;
      if (!o_recognize(xpath_location_path, o_final)) return false;
      action(xpath_path_expr, xpath_path_location);
      return true;

    case xpath_filter_expr:
      if (!o_recognize(xpath_primary_expr, o_final)) return false;
      if (o_is(lex_obrack)) {
        ltp_freeze = ltp_current;
        if (o_recognize(xpath_predicate, false)) {
          ltp_current = ltp_freeze;
          if (!o_recognize(xpath_predicate, o_final)) return false;
          action(xpath_filter_expr, xpath_filter_predicate);
          return true;
        }
        ltp_current = ltp_freeze;
      }
      action(xpath_filter_expr, xpath_filter_primary);
      return true;

    case xpath_primary_expr:
      if (!ltp_current) return false;
      if (o_is(lex_dollar)) {
        if (!o_recognize(xpath_variable_reference, o_final)) return false;
        action(xpath_primary_expr, xpath_primary_variable);
        return true;
      }
      if (o_is(lex_oparen)) {
        v_advance();
        if (!o_recognize(xpath_expr, o_final)) return false;
        if (!o_is(lex_cparen)) return false;
        v_advance();
        action(xpath_primary_expr, xpath_primary_parenthesis);
        return true;
      }
      if (o_is(lex_literal) || o_is(lex_number)) {
        unsigned sub = o_is(lex_literal) ? xpath_primary_literal : xpath_primary_number;
        action(xpath_primary_expr, sub, 0, ltp_current->cp_get_literal());
        v_advance();
        return true;
      }
      if (!o_recognize(xpath_function_call, o_final)) return false;
      action(xpath_primary_expr, xpath_primary_function);
      return true;

    case xpath_variable_reference:
      if (!o_is(lex_dollar)) return false;
      v_advance();
      if (!ltp_current) return false;
      if (!o_recognize(xpath_xml_q_name, o_final)) return false;
      action(xpath_variable_reference, 0);
      return true;

    case xpath_function_call: {
      if (!ltp_current) return false;
      lexico lex = ltp_current->lex_get_value();
      if (lex >= lex_processing_instruction && lex <= lex_text) {
        action(xpath_xml_local_part, 0, 0, ltp_current->cp_get_literal());
        action(xpath_xml_q_name, xpath_qname_simple);
        v_advance();
      } else if (!o_recognize(xpath_xml_q_name, o_final)) {
        return false;
      }
      if (!o_is(lex_oparen)) return false;
      v_advance();
      if (o_is(lex_cparen)) {
        v_advance();
        action(xpath_function_call, xpath_function_no_arg);
        return true;
      }
      unsigned u_nb_arg = 0;
      ltp_freeze = ltp_current;
      for (;;) {
        if (!o_recognize(xpath_argument, o_final)) {
          ltp_current = ltp_freeze;
          break;
        }
        ++u_nb_arg;
        ltp_freeze = ltp_current;
        if (!o_is(lex_comma)) break;
        v_advance();
      }
      if (!o_is(lex_cparen)) return false;
      v_advance();
      action(xpath_function_call, xpath_function_args, u_nb_arg);
      return true;
    }

    case xpath_argument:
      if (!o_recognize(xpath_expr, o_final)) return false;
      action(xpath_argument, 0);
      return true;

    default:
      action(xpath_null, 0);
      return false;
  }
}

// The records of "a op1 b op2 c": a's, b's, op1's (first), c's, op2's (more); those of a lone
// operand: its own, then `single`.
bool token_syntax_decoder::o_recognize_chain(xpath_construct xc_level, xpath_construct xc_operand,
                                             xpath_sub_code single, bool o_final) {
  if (!o_recognize(xc_operand, o_final)) return false;
  unsigned u_nb_op = 0;
  while (const chain_operator* op =
             ltp_current ? cop_chain_operator_for_token(xc_level, ltp_current->lex_get_value())
                         : nullptr) {
    v_advance();
    if (!o_recognize(xc_operand, o_final)) return false;
    if (o_final) v_action(xc_level, u_nb_op ? op->more : op->first, 0, "");
    ++u_nb_op;
  }
  if (!u_nb_op && o_final) v_action(xc_level, single, 0, "");
  return true;
}

}  // namespace XPathEngine

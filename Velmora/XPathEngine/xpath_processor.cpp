#include "xpath_processor.h"

#include <atomic>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "xpath_xml_util.h"

namespace XPathEngine {

namespace {

// Whether an element passes a name test; a null name means any name.
bool o_matches(const TiXmlNode* node, const char* name) {
  return o_is_element(node) && (!name || node->ValueStr() == name);
}

// Every node below `node` (all kinds, attributes aside), in document order.
void v_add_all_descendants(node_set& ns_out, const TiXmlNode* node) {
  for (const TiXmlNode* current = node->FirstChild(); current;
       current = XNp_next_in_subtree(current, node))
    ns_out.v_add_node_in_set(current);
}

// The element below `root` that holds the attribute, or null.
const TiXmlElement* XEp_find_attribute_owner(const TiXmlNode* root, const TiXmlAttribute* attrib) {
  for (const TiXmlNode* current = root; current; current = XNp_next_in_subtree(current, root)) {
    if (o_is_element(current)) {
      const TiXmlElement* element = static_cast<const TiXmlElement*>(current);
      for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (a == attrib) return element;
    }
  }
  return nullptr;
}

}  // namespace

xpath_processor::xpath_processor(const TiXmlNode* XNp_source_tree, const char* cp_xpath_expr)
    : xpath_stream(cp_xpath_expr),
      i_error_status(e_no_error),
      XEp_context(nullptr),
      o_is_context_by_name(false),
      XNp_base(XNp_source_tree && cp_xpath_expr ? XNp_source_tree : nullptr),
      XNp_base_parent(nullptr),
      i_decode_state(0) {
  xs_stack.v_set_root(XNp_base);
  er_result.v_set_root(XNp_base);
}

xpath_processor::~xpath_processor() {}

void xpath_processor::v_action(xpath_construct construct, unsigned sub, unsigned counter,
                               const char* text) {
  as_action_store.v_add(construct, static_cast<int>(sub), static_cast<int>(counter), text);
}

int xpath_processor::i_get_action_counter() { return as_action_store.i_get_size(); }

void xpath_processor::v_set_context(const TiXmlElement* XEp_in, bool o_by_name) {
  XEp_context = XEp_in;
  o_is_context_by_name = o_by_name;
}

void xpath_processor::v_build_root() {
  XNp_base_parent = XNp_base ? XNp_base->Parent() : nullptr;
  if (!XNp_base || !XNp_base_parent) throw execution_error(1);
  if (o_is_element(XNp_base)) XEp_context = static_cast<const TiXmlElement*>(XNp_base);
}

// ---- entry operations ----

expression_result xpath_processor::er_compute_xpath() {
  try {
    v_build_root();
    if (i_decode_state == 0) {
      i_decode_state = -1;
      try {
        v_evaluate();
      } catch (syntax_error&) {
        i_decode_state = e_error_syntax;
        throw;
      } catch (syntax_overflow&) {
        i_decode_state = e_error_overflow;
        throw;
      }
    } else if (i_decode_state == e_error_syntax) {
      throw syntax_error("main level");
    } else if (i_decode_state == e_error_overflow) {
      throw syntax_overflow();
    }
    while (xs_stack.u_get_size()) xs_stack.v_pop_one();
    if (vec_step_layout.size() != static_cast<size_t>(as_action_store.i_get_size())) {
      vec_step_layout.assign(static_cast<size_t>(as_action_store.i_get_size()), step_layout());
      vec_chain_end.assign(static_cast<size_t>(as_action_store.i_get_size()), chain_end());
    }
    sp_order = std::make_shared<document_order>(XNp_base);
    xs_stack.v_set_order(sp_order.get());
    v_execute_stack();
    if (xs_stack.u_get_size() == 1) {
      er_result = xs_stack.er_pop();
      // The result is handed out: it takes its share of the index.
      er_result.v_set_order(sp_order);
      i_error_status = e_no_error;
    } else {
      er_result = expression_result();
      i_error_status = e_error_stack;
    }
  } catch (syntax_error&) {
    er_result = expression_result();
    i_error_status = e_error_syntax;
  } catch (syntax_overflow&) {
    er_result = expression_result();
    i_error_status = e_error_overflow;
  } catch (execution_error&) {
    er_result = expression_result();
    i_error_status = e_error_execution;
  }
  return er_result;
}

unsigned xpath_processor::u_compute_xpath_node_set() {
  er_compute_xpath();
  if (er_result.e_get_type() != e_node_set) return 0;
  return er_result.u_get_nb_node_in_set();
}

void xpath_processor::v_get_xpath_base(unsigned u_which, const TiXmlBase*& XBp_res,
                                       bool& o_attrib) {
  XBp_res = nullptr;
  o_attrib = false;
  if (er_result.e_get_type() != e_node_set) return;
  const node_set* nsp_set = er_result.nsp_get_node_set();
  if (u_which >= nsp_set->u_get_nb_node_in_set()) return;
  XBp_res = nsp_set->XBp_get_base_in_set(u_which);
  o_attrib = nsp_set->o_is_attrib(u_which);
}

TiXmlNode* xpath_processor::XNp_get_xpath_node(unsigned u_which) {
  const TiXmlBase* XBp_base;
  bool o_attrib;
  v_get_xpath_base(u_which, XBp_base, o_attrib);
  if (!XBp_base || o_attrib) return nullptr;
  return const_cast<TiXmlNode*>(static_cast<const TiXmlNode*>(XBp_base));
}

TiXmlAttribute* xpath_processor::XAp_get_xpath_attribute(unsigned u_which) {
  const TiXmlBase* XBp_base;
  bool o_attrib;
  v_get_xpath_base(u_which, XBp_base, o_attrib);
  if (!XBp_base || !o_attrib) return nullptr;
  return const_cast<TiXmlAttribute*>(static_cast<const TiXmlAttribute*>(XBp_base));
}

std::string xpath_processor::S_compute_xpath() {
  er_compute_xpath();
  return er_result.S_get_string();
}

int xpath_processor::i_compute_xpath() {
  er_compute_xpath();
  return er_result.i_get_int();
}

double xpath_processor::d_compute_xpath() {
  er_compute_xpath();
  return er_result.d_get_double();
}

bool xpath_processor::o_compute_xpath() {
  er_compute_xpath();
  return er_result.o_get_bool();
}

// ---- record access ----

void xpath_processor::v_pop_one_action(xpath_construct& construct, int& sub, int& counter,
                                       std::string& text) {
  const action_item& item = ai_pop_one_action();
  construct = item.xc_construct;
  sub = item.i_sub;
  counter = item.i_counter;
  text = item.S_text;
}

// ---- replay ----

void xpath_processor::v_execute_stack() {
  as_action_store.v_set_position(as_action_store.i_get_size() - 1);
  v_execute_one(xpath_expr, false);
}

void xpath_processor::v_execute_one(xpath_construct xc_rule, bool o_skip) {
  // A record that only passes on to one part is followed in this loop rather than by a call.
  // Such a chain depends on the records alone: where it ends is noted at its first record the
  // first time it is followed, and later runs go there at once.
  const int i_start = as_action_store.i_get_position();
  chain_end* cep_chain =
      i_start >= 0 && static_cast<size_t>(i_start) < vec_chain_end.size()
          ? &vec_chain_end[static_cast<size_t>(i_start)]
          : nullptr;
  const xpath_construct xc_entry = xc_rule;
  if (cep_chain && cep_chain->i_position >= 0 && cep_chain->xc_entry == xc_entry) {
    as_action_store.v_set_position(cep_chain->i_position);
    xc_rule = cep_chain->xc_rule;
    cep_chain = nullptr;
  }
  for (;;) {
    if (cep_chain && as_action_store.i_get_position() != i_start) {
      cep_chain->i_position = as_action_store.i_get_position();
      cep_chain->xc_entry = xc_entry;
      cep_chain->xc_rule = xc_rule;
    }
    const action_item& item = ai_pop_one_action();
    if (item.xc_construct != xc_rule) throw execution_error(2);
    const int i_sub = item.i_sub;
    const int i_counter = item.i_counter;

    switch (xc_rule) {
      case xpath_expr:
      case xpath_argument:
      case xpath_predicate_expr:
        xc_rule = xc_rule == xpath_predicate_expr || xc_rule == xpath_argument ? xpath_expr
                                                                               : xpath_or_expr;
        continue;

      case xpath_predicate:
        xc_rule = xpath_predicate_expr;
        continue;

      case xpath_or_expr:
        if (i_sub == xpath_or_single) {
          xc_rule = xpath_and_expr;
          continue;
        }
        v_execute_chain(xpath_or_expr, xpath_and_expr, i_sub, 3, o_skip);
        return;

      case xpath_and_expr:
        if (i_sub == xpath_and_single) {
          xc_rule = xpath_equality_expr;
          continue;
        }
        v_execute_chain(xpath_and_expr, xpath_equality_expr, i_sub, 4, o_skip);
        return;

      case xpath_equality_expr:
        if (i_sub == xpath_equality_single) {
          xc_rule = xpath_relational_expr;
          continue;
        }
        v_execute_chain(xpath_equality_expr, xpath_relational_expr, i_sub, 5, o_skip);
        return;

      case xpath_relational_expr:
        if (i_sub == xpath_relational_single) {
          xc_rule = xpath_additive_expr;
          continue;
        }
        v_execute_chain(xpath_relational_expr, xpath_additive_expr, i_sub, 6, o_skip);
        return;

      case xpath_additive_expr:
        if (i_sub == xpath_additive_single) {
          xc_rule = xpath_multiplicative_expr;
          continue;
        }
        v_execute_chain(xpath_additive_expr, xpath_multiplicative_expr, i_sub, 7, o_skip);
        return;

      case xpath_multiplicative_expr:
        if (i_sub == xpath_multiplicative_single) {
          xc_rule = xpath_unary_expr;
          continue;
        }
        v_execute_chain(xpath_multiplicative_expr, xpath_unary_expr, i_sub, 8, o_skip);
        return;

      case xpath_unary_expr:
        if (i_sub == xpath_unary_simple) {
          xc_rule = xpath_union_expr;
          continue;
        } else if (i_sub == xpath_unary_minus) {
          v_execute_one(xpath_unary_expr, o_skip);
          if (!o_skip) v_function_opposite();
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_union_expr:
        if (i_sub == xpath_union_single) {
          xc_rule = xpath_path_expr;
          continue;
        } else if (i_sub == xpath_union_union) {
          if (o_skip) {
            v_execute_one(xpath_union_expr, true);
            v_execute_one(xpath_path_expr, true);
            return;
          }
          v_execute_one(xpath_union_expr, false);
          if (xs_stack.erp_top()->e_get_type() != e_node_set) throw execution_error(9);
          node_set ns_right = xs_stack.ns_pop_node_set();
          v_execute_one(xpath_path_expr, false);
          node_set ns_left = xs_stack.ns_pop_node_set();
          v_function_union(ns_left, ns_right);
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_path_expr:
        if (i_sub == xpath_path_location) {
          xc_rule = xpath_location_path;
          continue;
        } else if (i_sub == xpath_path_filter) {
          xc_rule = xpath_filter_expr;
          continue;
        } else if (i_sub == xpath_path_filter_slash || i_sub == xpath_path_filter_double_slash) {
          v_execute_filter_path(i_sub == xpath_path_filter_double_slash, o_skip);
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_filter_expr:
        if (i_sub == xpath_filter_primary) {
          xc_rule = xpath_primary_expr;
          continue;
        } else if (i_sub == xpath_filter_predicate) {
          v_execute_filter_predicate(o_skip);
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_primary_expr:
        switch (i_sub) {
          case xpath_primary_variable:
            xc_rule = xpath_variable_reference;
            continue;
          case xpath_primary_parenthesis:
            xc_rule = xpath_expr;
            continue;
          case xpath_primary_literal:
            if (!o_skip) v_push_string(item.S_text);
            return;
          case xpath_primary_number:
            if (!o_skip) {
              if (item.S_text.find('.') != std::string::npos)
                xs_stack.v_push_double(std::atof(item.S_text.c_str()));
              else
                xs_stack.v_push_int(i_string_to_int(item.S_text.c_str()), "number");
            }
            return;
          case xpath_primary_function:
            xc_rule = xpath_function_call;
            continue;
          default:
            throw execution_error(12);
        }

      case xpath_function_call:
        if (i_sub == xpath_function_no_arg)
          v_execute_function_call(0, o_skip);
        else if (i_sub == xpath_function_args)
          v_execute_function_call(i_counter, o_skip);
        else
          throw execution_error(12);
        return;

      case xpath_location_path:
        if (i_sub == xpath_location_relative) {
          xc_rule = xpath_relative_location_path;
          continue;
        } else if (i_sub == xpath_location_absolute) {
          xc_rule = xpath_absolute_location_path;
          continue;
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_absolute_location_path:
        v_execute_absolute_path(i_counter, i_sub, o_skip);
        return;

      case xpath_relative_location_path: {
        int i_relative = -2;
        if (i_sub == xpath_rel_path_single) {
          v_execute_step(i_relative, o_skip);
        } else if (i_sub == xpath_rel_path_slash || i_sub == xpath_rel_path_double_slash) {
          // A path of several steps from the context element: the record just read is its
          // outermost relative-path record.
          v_execute_relative_walk(as_action_store.i_get_position() + 1, i_relative, o_skip);
        } else {
          throw execution_error(12);
        }
        return;
      }

      case xpath_axis_specifier:
        if (i_sub == xpath_axis_at) {
          if (!o_skip) xs_stack.v_push_int(1, "axis");
        } else if (i_sub == xpath_axis_named) {
          xc_rule = xpath_axis_name;
          continue;
        } else if (i_sub == xpath_axis_default) {
          if (!o_skip) xs_stack.v_push_int(0, "axis");
          if (ai_pop_one_action().xc_construct != xpath_abbreviated_axis_specifier)
            throw execution_error(2);
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_axis_name:
        if (!o_skip) xs_stack.v_push_int(i_counter, "axis");
        return;

      case xpath_node_test:
        if (i_sub == xpath_node_test_type || i_sub == xpath_node_test_pi ||
            i_sub == xpath_node_test_pi_literal) {
          if (!o_skip) {
            xs_stack.v_pop_one();
            xs_stack.v_push_int(i_counter, "axis");
            v_push_string(i_sub == xpath_node_test_pi_literal ? item.S_text : std::string("*"));
          }
        } else if (i_sub == xpath_node_test_name) {
          xc_rule = xpath_name_test;
          continue;
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_name_test:
        if (i_sub == xpath_name_test_star) {
          if (!o_skip) v_push_string("*");
        } else if (i_sub == xpath_name_test_qname) {
          xc_rule = xpath_xml_q_name;
          continue;
        } else {
          throw execution_error(12);  // "prefix:*" carries no prefix to test
        }
        return;

      case xpath_xml_q_name:
        if (i_sub == xpath_qname_prefixed) {
          v_execute_one(xpath_xml_local_part, o_skip);
          cep_chain = nullptr;  // the chain stops here: the local part has just been run
          xc_rule = xpath_xml_prefix;
          continue;
        } else if (i_sub == xpath_qname_simple) {
          xc_rule = xpath_xml_local_part;
          continue;
        } else {
          throw execution_error(12);
        }
        return;

      case xpath_xml_local_part:
        if (!o_skip) v_push_string(item.S_text);
        return;

      case xpath_xml_prefix:
        if (!o_skip) {
          std::string S_local = xs_stack.S_pop_string();
          v_push_string(item.S_text + ":" + S_local);
        }
        return;

      default:
        throw execution_error(12);
    }
  }
}

// A chain of one level's operators, ((a op1 b) op2 c) op3 d, whose records are a's, b's, op1's,
// c's, op2's, d's, then op3's, read from op3's down. It is run in a loop rather than by a call
// per operator: a long chain of terms in an outside expression cannot run the evaluator off a
// worker thread's stack. The operands are run in the order a call per operator would run
// them: the right ones from the last down, then the first. "and" and "or" run every operand as
// well, whatever the ones before gave (there is no short-circuit): an operand after the deciding
// one still fails the expression when it fails, and one that checks a predicate still clears the
// context element for the operands run after it.
void xpath_processor::v_execute_chain(xpath_construct xc_level, xpath_construct xc_operand,
                                      int i_sub, int i_code, bool o_skip) {
  try {
    std::vector<const chain_operator*> vec_operators;
    std::vector<expression_result> vec_right;  // values of the right operands, last one first
    for (;;) {
      bool o_more = false;
      const chain_operator* op = cop_chain_operator_for_record(xc_level, i_sub, o_more);
      if (!op) throw execution_error(12);
      vec_operators.push_back(op);
      v_execute_one(xc_operand, o_skip);
      if (!o_skip) vec_right.push_back(xs_stack.er_pop());
      if (!o_more) break;
      const action_item& item = ai_pop_one_action();
      if (item.xc_construct != xc_level) throw execution_error(2);
      i_sub = item.i_sub;
    }
    // The first operand: its records end the chain's.
    v_execute_one(xc_operand, o_skip);
    if (o_skip) return;
    expression_result er_left = xs_stack.er_pop();
    for (size_t i = vec_operators.size(); i-- > 0;) {
      expression_result* erpp_arg[2] = {&er_left, &vec_right[i]};
      const int i_operator = vec_operators[i]->first;
      switch (i_operator) {
        case xpath_or_or: v_function_or(erpp_arg); break;
        case xpath_and_and: v_function_and(erpp_arg); break;
        case xpath_equality_equal: v_function_equal(erpp_arg); break;
        case xpath_equality_not_equal: v_function_not_equal(erpp_arg); break;
        case xpath_relational_lt:
        case xpath_relational_gt:
        case xpath_relational_le:
        case xpath_relational_ge: v_function_relational(erpp_arg, i_operator); break;
        case xpath_additive_plus: v_function_plus(erpp_arg); break;
        case xpath_additive_minus: v_function_minus(erpp_arg); break;
        case xpath_multiplicative_mult:
        case xpath_multiplicative_div:
        case xpath_multiplicative_mod: v_function_mult(erpp_arg, i_operator); break;
        default: throw execution_error(12);
      }
      // The chain so far is the next operator's left operand; the last result stays pushed.
      if (i > 0) er_left = xs_stack.er_pop();
    }
  } catch (execution_error&) {
    throw execution_error(i_code);
  }
}

void xpath_processor::v_execute_function_call(int i_nb_arg, bool o_skip) {
  try {
    if (o_skip) {
      for (int i = 0; i < i_nb_arg; ++i) v_execute_one(xpath_argument, true);
      v_execute_one(xpath_xml_q_name, true);
      return;
    }
    std::vector<expression_result> er_args(static_cast<size_t>(i_nb_arg));
    for (int i = 0; i < i_nb_arg; ++i) {
      v_execute_one(xpath_argument, false);
      if (!xs_stack.u_get_size()) throw execution_error(10);
      er_args[static_cast<size_t>(i_nb_arg - 1 - i)] = xs_stack.er_pop();
    }
    v_execute_one(xpath_xml_q_name, false);
    std::string S_name = xs_stack.S_pop_string();
    std::vector<expression_result*> erp_args(static_cast<size_t>(i_nb_arg));
    for (size_t i = 0; i < erp_args.size(); ++i) erp_args[i] = &er_args[i];
    v_execute_function(S_name, static_cast<unsigned>(i_nb_arg), erp_args.data());
  } catch (execution_error&) {
    throw execution_error(11);
  }
}

void xpath_processor::v_execute_absolute_path(int i_start, int i_sub, bool o_skip) {
  if (i_sub == xpath_abs_path_slash_only) return;  // "/" alone leaves no value
  int i_relative;
  int i_outer = as_action_store.i_get_position();
  if (i_sub == xpath_abs_path_relative) {
    i_relative = 0;
  } else if (i_sub == xpath_abs_path_double_slash) {
    if (ai_peek_action(i_outer).xc_construct != xpath_abbreviated_absolute_location_path)
      throw execution_error(2);
    i_relative = -1;
    --i_outer;
  } else {
    throw execution_error(12);
  }
  v_execute_relative_walk(i_outer, i_relative, o_skip);
  as_action_store.v_set_position(i_start - 1);
}

// The records of a path of n steps end with n nested relative-path records (innermost first),
// each counting where its part of the path starts; below them lie the steps, the first lowest.
// The step that ends just below each start is run in turn, then the last one.
void xpath_processor::v_execute_relative_walk(int i_outer, int& i_relative, bool o_skip) {
  const action_item& outer = ai_peek_action(i_outer);
  if (outer.xc_construct != xpath_relative_location_path) throw execution_error(2);
  const int i_first = outer.i_counter;
  int i_nb_step = 0;
  for (int j = i_outer;
       j >= 0 && ai_peek_action(j).xc_construct == xpath_relative_location_path; --j)
    ++i_nb_step;
  for (int i = 1; i <= i_nb_step; ++i) {
    int i_step_top =
        i < i_nb_step ? ai_peek_action(i_outer - i).i_counter - 1 : i_outer - i_nb_step;
    as_action_store.v_set_position(i_step_top);
    v_execute_step(i_relative, o_skip);
    // "//" between this step and the next: descendant-or-self::node() in between.
    if (i < i_nb_step && !o_skip &&
        ai_peek_action(i_outer - (i - 1)).i_sub == xpath_rel_path_double_slash)
      v_expand_descendants();
  }
  as_action_store.v_set_position(i_first - 1);
}

void xpath_processor::v_expand_descendants() {
  node_set ns_source = xs_stack.ns_pop_node_set();
  node_set ns_target;
  for (unsigned i = 0; i < ns_source.u_get_nb_node_in_set(); ++i) {
    if (ns_source.o_is_attrib(i)) {
      ns_target.v_add_attrib_in_set(ns_source.XAp_get_attribute_in_set(i));
      continue;
    }
    const TiXmlNode* node = ns_source.XNp_get_node_in_set(i);
    ns_target.v_add_node_in_set(node);
    v_add_all_descendants(ns_target, node);
  }
  xs_stack.v_push_node_set(std::move(ns_target));
}

void xpath_processor::v_execute_step(int& i_relative, bool o_skip) {
  // The step's source: one node (a path's first step), or a node set.
  const TiXmlNode* XNp_single = nullptr;
  node_set ns_source;
  if (!o_skip) {
    switch (i_relative) {
      case -1:
        ns_source.v_copy_selected_node_recursive_root_only(XNp_base_parent, XNp_base);
        break;
      case 0:
        XNp_single = XNp_base_parent;
        break;
      case -2:
        if (!XEp_context) throw execution_error(12);
        XNp_single = XEp_context;
        break;
      default:
        ns_source = xs_stack.ns_pop_node_set();
        break;
    }
  }
  if (i_relative == -1 || i_relative == 0 || i_relative == -2) i_relative = 1;

  const int i_step_index = as_action_store.i_get_position();
  const action_item& step = ai_pop_one_action();
  if (step.xc_construct != xpath_step) throw execution_error(2);

  if (step.i_sub == xpath_step_abbrev) {
    // "." is self::node(), ".." parent::node().
    const action_item& abbrev = ai_pop_one_action();
    if (abbrev.xc_construct != xpath_abbreviated_step) throw execution_error(2);
    if (o_skip) return;
    if (XNp_single) ns_source.v_add_node_in_set(XNp_single);
    node_set ns_target;
    for (unsigned i = 0; i < ns_source.u_get_nb_node_in_set(); ++i) {
      bool o_attrib = ns_source.o_is_attrib(i);
      if (abbrev.i_sub == 0) {
        ns_target.v_add_base_in_set(ns_source.XBp_get_base_in_set(i), o_attrib);
      } else if (o_attrib) {
        const TiXmlElement* owner =
            XEp_find_attribute_owner(XNp_base_parent, ns_source.XAp_get_attribute_in_set(i));
        if (owner) ns_target.v_add_node_in_set(owner);
      } else if (const TiXmlNode* parent = ns_source.XNp_get_node_in_set(i)->Parent()) {
        ns_target.v_add_node_in_set(parent);
      }
    }
    xs_stack.v_push_node_set(std::move(ns_target));
    return;
  }
  if (step.i_sub != xpath_step_full) throw execution_error(12);

  // The step's layout, axis and name depend on its records alone: they are read the first time
  // the step runs and kept (steps inside predicates run once per element).
  step_layout local_layout;
  step_layout& layout =
      i_step_index >= 0 && static_cast<size_t>(i_step_index) < vec_step_layout.size()
          ? vec_step_layout[static_cast<size_t>(i_step_index)]
          : local_layout;
  if (!layout.o_laid_out || (!o_skip && !layout.o_decoded)) {
    // Predicates lie above the node test, the node test above the axis specifier.
    const int i_nb_pred = step.i_counter;
    std::vector<int> pred_position(static_cast<size_t>(i_nb_pred > 0 ? i_nb_pred : 0));
    std::vector<attribute_test> vec_attribute_test(pred_position.size());
    for (int i = 0; i < i_nb_pred; ++i) {
      const int i_start = as_action_store.i_get_position();
      pred_position[static_cast<size_t>(i_nb_pred - 1 - i)] = i_start;
      v_execute_one(xpath_predicate, true);
      o_read_attribute_test(i_start, as_action_store.i_get_position(),
                            vec_attribute_test[static_cast<size_t>(i_nb_pred - 1 - i)]);
    }
    const int i_node_test = as_action_store.i_get_position();
    v_execute_one(xpath_node_test, true);
    v_execute_one(xpath_axis_specifier, o_skip);
    const int i_step_end = as_action_store.i_get_position();
    as_action_store.v_set_position(i_node_test);
    v_execute_one(xpath_node_test, o_skip);
    layout.pred_position.swap(pred_position);
    layout.vec_attribute_test.swap(vec_attribute_test);
    layout.i_step_end = i_step_end;
    layout.o_laid_out = true;
    if (!o_skip) {
      layout.S_name = xs_stack.S_pop_string();
      layout.i_axis = xs_stack.i_pop_int();
      layout.o_by_name = layout.S_name != "*";
      layout.o_decoded = true;
    }
  }
  const int i_step_end = layout.i_step_end;
  if (o_skip) {
    as_action_store.v_set_position(i_step_end);
    return;
  }

  const std::vector<int>& pred_position = layout.pred_position;
  const int i_nb_pred = static_cast<int>(pred_position.size());
  const std::string& S_name = layout.S_name;
  const int i_axis = layout.i_axis;
  const bool o_by_name = layout.o_by_name;
  const char* cp_name = o_by_name ? S_name.c_str() : nullptr;

  // Whether an element passes every predicate of the step, tested in their order.
  const bool o_shortcuts = o_evaluation_shortcuts();
  const std::vector<attribute_test>& vec_attribute_test = layout.vec_attribute_test;
  auto o_passes = [&](const TiXmlElement* element) {
    for (size_t i = 0; i < pred_position.size(); ++i) {
      if (o_shortcuts && vec_attribute_test[i].o_valid) {
        // The context is left as the full check leaves it: none, so that an operand evaluated
        // after this step (name() in 'concat(name(), a[@x="1"])') fails as it does there.
        XEp_context = nullptr;
        o_is_context_by_name = false;
        if (!o_attribute_test_holds(element, vec_attribute_test[i])) return false;
        continue;
      }
      as_action_store.v_set_position(pred_position[i]);
      if (!o_check_predicate(element, o_by_name)) return false;
    }
    return true;
  };

  // The source's entries are distinct, so the children (and the attributes) of its nodes are:
  // those two axes append without a membership test. Children are tested against the
  // predicates as they are met, in the order the selection would list them.
  const bool o_filter_children = i_nb_pred > 0 && (i_axis == 0 || i_axis == lex_child);
  node_set ns_target;
  node_set ns_result;
  const unsigned u_nb_source = XNp_single ? 1 : ns_source.u_get_nb_node_in_set();
  for (unsigned i = 0; i < u_nb_source; ++i) {
    const TiXmlNode* node = XNp_single;
    if (!node) {
      if (ns_source.o_is_attrib(i)) continue;
      node = ns_source.XNp_get_node_in_set(i);
    }
    switch (i_axis) {
      case 0:
      case lex_child:
        if (!o_filter_children) {
          ns_target.v_append_new_children(node, o_by_name ? &S_name : nullptr);
          break;
        }
        for (const TiXmlElement* child = node->FirstChildElement(); child;
             child = child->NextSiblingElement())
          if ((!o_by_name || o_same_text(child->ValueStr(), S_name)) && o_passes(child))
            ns_result.v_append_new_node(child);
        break;
      case 1:
      case lex_attribute:
        if (o_is_element(node)) {
          for (const TiXmlAttribute* attrib =
                   static_cast<const TiXmlElement*>(node)->FirstAttribute();
               attrib; attrib = attrib->Next())
            if (!o_by_name || o_same_text(attrib->NameTStr(), S_name))
              ns_target.v_append_new_attrib(attrib);
        }
        break;
      case lex_ancestor_or_self:
        if (node != XNp_base_parent && o_matches(node, cp_name))
          ns_target.v_add_node_in_set(node);
        // fall through
      case lex_ancestor:
        for (const TiXmlNode* parent = node->Parent(); parent && parent != XNp_base_parent;
             parent = parent->Parent())
          if (o_matches(parent, cp_name)) ns_target.v_add_node_in_set(parent);
        break;
      case lex_descendant_or_self:
        if (o_is_element(node) && node != XNp_base_parent && o_matches(node, cp_name))
          ns_target.v_add_node_in_set(node);
        // fall through
      case lex_descendant:
        if (o_is_element(node)) ns_target.v_copy_selected_node_recursive_no_attrib(node, cp_name);
        break;
      case lex_following:
        ns_target.v_add_all_foll_node(node, S_name);
        break;
      case lex_following_sibling:
        for (const TiXmlElement* sibling = node->NextSiblingElement(); sibling;
             sibling = sibling->NextSiblingElement())
          if (o_matches(sibling, cp_name)) ns_target.v_add_node_in_set(sibling);
        break;
      case lex_parent:
        if (const TiXmlNode* parent = node->Parent())
          if (!o_by_name || o_matches(parent, cp_name)) ns_target.v_add_node_in_set(parent);
        break;
      case lex_preceding:
        ns_target.v_add_all_prec_node(node, S_name);
        break;
      case lex_preceding_sibling:
        for (const TiXmlNode* sibling = node->PreviousSibling(); sibling;
             sibling = sibling->PreviousSibling())
          if (o_matches(sibling, cp_name)) ns_target.v_add_node_in_set(sibling);
        break;
      case lex_self:
        if (node != XNp_base_parent && o_matches(node, cp_name)) ns_target.v_add_node_in_set(node);
        break;
      case lex_comment:
      case lex_node:
      case lex_text:
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
          if (i_axis == lex_node || (i_axis == lex_comment &&
                                     child->Type() == TiXmlNode::TINYXML_COMMENT) ||
              (i_axis == lex_text && child->Type() == TiXmlNode::TINYXML_TEXT))
            ns_target.v_add_node_in_set(child);
        }
        break;
      default:
        throw error_not_yet();
    }
  }

  if (i_nb_pred == 0) {
    xs_stack.v_push_node_set(std::move(ns_target));
  } else {
    for (unsigned i = 0; i < ns_target.u_get_nb_node_in_set(); ++i) {
      if (ns_target.o_is_attrib(i)) continue;
      const TiXmlNode* node = ns_target.XNp_get_node_in_set(i);
      if (!o_is_element(node)) continue;
      const TiXmlElement* element = static_cast<const TiXmlElement*>(node);
      if (o_passes(element)) ns_result.v_append_new_node(element);  // a subset of distinct entries
    }
    xs_stack.v_push_node_set(std::move(ns_result));
  }
  as_action_store.v_set_position(i_step_end);
}

bool xpath_processor::o_check_predicate(const TiXmlElement* XEp_elem, bool o_by_name) {
  return o_predicate_holds(XEp_elem, o_by_name, 0);
}

bool xpath_processor::o_predicate_holds(const TiXmlElement* XEp_elem, bool o_by_name,
                                        int i_position) {
  XEp_context = XEp_elem;
  o_is_context_by_name = o_by_name;
  v_execute_one(xpath_predicate, false);
  XEp_context = nullptr;
  o_is_context_by_name = false;
  expression_result* erp_top = xs_stack.erp_top();
  bool o_res;
  if (erp_top->e_get_type() == e_int || erp_top->e_get_type() == e_double)
    o_res = erp_top->i_get_int() ==
            (i_position > 0 ? i_position : i_xml_cardinality(XEp_elem, o_by_name));
  else
    o_res = erp_top->o_get_bool();
  xs_stack.v_pop_one();
  return o_res;
}

// A primary expression with one predicate: a number selects by position within the set in
// document order, anything else by its boolean value for each element.
void xpath_processor::v_execute_filter_predicate(bool o_skip) {
  const int i_predicate = as_action_store.i_get_position();
  v_execute_one(xpath_predicate, true);
  v_execute_one(xpath_primary_expr, o_skip);
  if (o_skip) return;
  const int i_end = as_action_store.i_get_position();
  if (xs_stack.erp_top()->e_get_type() != e_node_set) throw execution_error(12);
  node_set ns_source = xs_stack.ns_pop_node_set();
  ns_source.v_document_sort(XNp_base, sp_order.get());
  node_set ns_result;
  for (unsigned i = 0; i < ns_source.u_get_nb_node_in_set(); ++i) {
    if (ns_source.o_is_attrib(i)) continue;
    const TiXmlNode* node = ns_source.XNp_get_node_in_set(i);
    if (!o_is_element(node)) continue;
    as_action_store.v_set_position(i_predicate);
    if (o_predicate_holds(static_cast<const TiXmlElement*>(node), false, static_cast<int>(i + 1)))
      ns_result.v_append_new_node(node);  // a subset of distinct entries
  }
  xs_stack.v_push_node_set(std::move(ns_result));
  as_action_store.v_set_position(i_end);
}

// A path that continues a filter expression: the filter's node set is the first step's source.
void xpath_processor::v_execute_filter_path(bool o_double_slash, bool o_skip) {
  const int i_outer = as_action_store.i_get_position();
  const action_item& outer = ai_peek_action(i_outer);
  if (outer.xc_construct != xpath_relative_location_path) throw execution_error(2);
  as_action_store.v_set_position(outer.i_counter - 1);
  v_execute_one(xpath_filter_expr, o_skip);
  const int i_end = as_action_store.i_get_position();
  if (!o_skip) {
    if (xs_stack.erp_top()->e_get_type() != e_node_set) throw execution_error(12);
    if (o_double_slash) v_expand_descendants();
  }
  int i_relative = 1;
  v_execute_relative_walk(i_outer, i_relative, o_skip);
  as_action_store.v_set_position(i_end);
}

// ---- attribute-test predicates ----

namespace {
std::atomic<bool> o_shortcuts_on(true);
}  // namespace

void v_set_evaluation_shortcuts(bool o_on) { o_shortcuts_on.store(o_on); }

bool o_evaluation_shortcuts() { return o_shortcuts_on.load(std::memory_order_relaxed); }

bool xpath_processor::o_read_record(int& i_position, xpath_construct construct, int sub) const {
  const action_item* item = as_action_store.aip_get(i_position);
  if (!item || item->xc_construct != construct || item->i_sub != sub) return false;
  --i_position;
  return true;
}

bool xpath_processor::o_read_attribute_test(int i_position, int i_end,
                                            attribute_test& test) const {
  test = attribute_test();
  int i_at = i_position;
  const bool o_read = o_read_record(i_at, xpath_predicate, 0) &&
                      o_read_record(i_at, xpath_predicate_expr, 0) &&
                      o_read_record(i_at, xpath_expr, 0) &&
                      o_read_attribute_conjunction(i_at, test, 0);
  test.o_valid = o_read && i_at == i_end && !test.vec_pairs.empty();
  if (!test.o_valid) test.vec_pairs.clear();
  return test.o_valid;
}

// An "or" level with one operand, then an "and" chain of equality levels.
bool xpath_processor::o_read_attribute_conjunction(int& i_position, attribute_test& test,
                                                   int i_depth) const {
  if (i_depth > 32 || !o_read_record(i_position, xpath_or_expr, xpath_or_single)) return false;
  if (o_read_record(i_position, xpath_and_expr, xpath_and_single))
    return o_read_attribute_equality(i_position, test, i_depth);
  // Several operands: the last one's records come first, the first one's last. The pairs are
  // kept in the order the expression names them, so the first test of a query rejects most
  // rows.
  std::vector<attribute_test> vec_right(1);
  while (o_read_record(i_position, xpath_and_expr, xpath_and_more_and)) {
    if (!o_read_attribute_equality(i_position, vec_right.back(), i_depth)) return false;
    vec_right.emplace_back();
  }
  if (!o_read_record(i_position, xpath_and_expr, xpath_and_and) ||
      !o_read_attribute_equality(i_position, vec_right.back(), i_depth) ||
      !o_read_attribute_equality(i_position, test, i_depth))
    return false;
  for (auto it = vec_right.rbegin(); it != vec_right.rend(); ++it)
    test.vec_pairs.insert(test.vec_pairs.end(), it->vec_pairs.begin(), it->vec_pairs.end());
  return true;
}

// @name = "literal", or a parenthesised conjunction of such tests.
bool xpath_processor::o_read_attribute_equality(int& i_position, attribute_test& test,
                                                int i_depth) const {
  // The levels between an equality and a primary expression or path, each with one operand.
  auto o_single_levels = [&](int& i_at) {
    return o_read_record(i_at, xpath_relational_expr, xpath_relational_single) &&
           o_read_record(i_at, xpath_additive_expr, xpath_additive_single) &&
           o_read_record(i_at, xpath_multiplicative_expr, xpath_multiplicative_single) &&
           o_read_record(i_at, xpath_unary_expr, xpath_unary_simple) &&
           o_read_record(i_at, xpath_union_expr, xpath_union_single);
  };
  if (o_read_record(i_position, xpath_equality_expr, xpath_equality_single)) {
    return o_single_levels(i_position) &&
           o_read_record(i_position, xpath_path_expr, xpath_path_filter) &&
           o_read_record(i_position, xpath_filter_expr, xpath_filter_primary) &&
           o_read_record(i_position, xpath_primary_expr, xpath_primary_parenthesis) &&
           o_read_record(i_position, xpath_expr, 0) &&
           o_read_attribute_conjunction(i_position, test, i_depth + 1);
  }
  if (!o_read_record(i_position, xpath_equality_expr, xpath_equality_equal)) return false;
  // Right operand: a literal.
  if (!o_single_levels(i_position) ||
      !o_read_record(i_position, xpath_path_expr, xpath_path_filter) ||
      !o_read_record(i_position, xpath_filter_expr, xpath_filter_primary))
    return false;
  const action_item* literal = as_action_store.aip_get(i_position);
  if (!o_read_record(i_position, xpath_primary_expr, xpath_primary_literal)) return false;
  // Left operand: one attribute step by plain name, without predicates.
  if (!o_single_levels(i_position) ||
      !o_read_record(i_position, xpath_path_expr, xpath_path_location) ||
      !o_read_record(i_position, xpath_location_path, xpath_location_relative))
    return false;
  const action_item* path = as_action_store.aip_get(i_position);
  if (!path || path->xc_construct != xpath_relative_location_path ||
      path->i_sub != xpath_rel_path_single)
    return false;
  --i_position;
  const action_item* step = as_action_store.aip_get(i_position);
  if (!step || step->xc_construct != xpath_step || step->i_sub != xpath_step_full ||
      step->i_counter != 0)
    return false;
  --i_position;
  if (!o_read_record(i_position, xpath_node_test, xpath_node_test_name) ||
      !o_read_record(i_position, xpath_name_test, xpath_name_test_qname) ||
      !o_read_record(i_position, xpath_xml_q_name, xpath_qname_simple))
    return false;
  const action_item* name = as_action_store.aip_get(i_position);
  if (!o_read_record(i_position, xpath_xml_local_part, 0) ||
      !o_read_record(i_position, xpath_axis_specifier, xpath_axis_at))
    return false;
  if (name->S_text.empty() || name->S_text == "*") return false;
  test.vec_pairs.emplace_back(name->S_text, literal->S_text);
  return true;
}

// Every pair holds: the element has an attribute of that name whose value is the literal.
bool xpath_processor::o_attribute_test_holds(const TiXmlElement* XEp_elem,
                                             const attribute_test& test) {
  for (const auto& pair : test.vec_pairs) {
    // An element holds each attribute name once.
    const TiXmlAttribute* attrib = XEp_elem->FirstAttribute();
    while (attrib && !o_same_text(attrib->NameTStr(), pair.first)) attrib = attrib->Next();
    if (!attrib || attrib->ValueStr() != pair.second) return false;
  }
  return true;
}

}  // namespace XPathEngine

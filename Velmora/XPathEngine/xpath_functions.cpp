// The core function library and the operators of the XPath evaluator. Each operation pushes
// exactly one result on the value stack or throws.
#include <cmath>
#include <cstring>

#include "xpath_processor.h"
#include "xpath_xml_util.h"

namespace XPathEngine {

namespace {

// Wrapping 32-bit arithmetic.
int i_wrap_add(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}
int i_wrap_sub(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}
int i_wrap_mult(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
}
// The remainder with the sign of the dividend; the divisor is not 0.
int i_remainder(int a, int b) { return b == -1 ? 0 : a % b; }

}  // namespace

void xpath_processor::v_execute_function(const std::string& S_name, unsigned u_nb_arg,
                                         expression_result** erpp_arg) {
  if (S_name == "ceiling")
    v_function_ceiling(u_nb_arg, erpp_arg);
  else if (S_name == "concat")
    v_function_concat(u_nb_arg, erpp_arg);
  else if (S_name == "contains")
    v_function_contains(u_nb_arg, erpp_arg);
  else if (S_name == "count")
    v_function_count(u_nb_arg, erpp_arg);
  else if (S_name == "false")
    v_function_false(u_nb_arg, erpp_arg);
  else if (S_name == "floor")
    v_function_floor(u_nb_arg, erpp_arg);
  else if (S_name == "last")
    v_function_last(u_nb_arg, erpp_arg);
  else if (S_name == "name")
    v_function_name(u_nb_arg, erpp_arg);
  else if (S_name == "normalize-space")
    v_function_normalize_space(u_nb_arg, erpp_arg);
  else if (S_name == "not")
    v_function_not(u_nb_arg, erpp_arg);
  else if (S_name == "position")
    v_function_position(u_nb_arg, erpp_arg);
  else if (S_name == "starts-with")
    v_function_starts_with(u_nb_arg, erpp_arg);
  else if (S_name == "string-length")
    v_function_string_length(u_nb_arg, erpp_arg);
  else if (S_name == "substring")
    v_function_substring(u_nb_arg, erpp_arg);
  else if (S_name == "sum")
    v_function_sum(u_nb_arg, erpp_arg);
  else if (S_name == "text")
    v_function_text(u_nb_arg, erpp_arg);
  else if (S_name == "translate")
    v_function_translate(u_nb_arg, erpp_arg);
  else if (S_name == "true")
    v_function_true(u_nb_arg, erpp_arg);
  else
    throw execution_error(13);
}

// ---- functions ----

void xpath_processor::v_function_ceiling(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 1) throw execution_error(14);
  expression_result* arg = erpp_arg[0];
  int i_res = 0;
  switch (arg->e_get_type()) {
    case e_int: i_res = arg->i_get_int(); break;
    case e_double: i_res = i_double_to_int(std::ceil(arg->d_get_double())); break;
    case e_bool: i_res = arg->o_get_bool() ? 1 : 0; break;
    default: break;
  }
  xs_stack.v_push_int(i_res, "ceiling");
}

void xpath_processor::v_function_floor(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 1) throw execution_error(19);
  expression_result* arg = erpp_arg[0];
  int i_res = 0;
  switch (arg->e_get_type()) {
    case e_int: i_res = arg->i_get_int(); break;
    case e_double: i_res = i_double_to_int(std::floor(arg->d_get_double())); break;
    case e_bool: i_res = arg->o_get_bool() ? 1 : 0; break;
    default: break;
  }
  xs_stack.v_push_int(i_res, "floor");
}

void xpath_processor::v_function_concat(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg < 1) throw execution_error(15);
  std::string S_res;
  for (unsigned i = 0; i < u_nb_arg; ++i) S_res += erpp_arg[i]->S_get_string();
  v_push_string(S_res);
}

void xpath_processor::v_function_contains(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 2) throw execution_error(16);
  std::string S_text = erpp_arg[0]->S_get_string();
  std::string S_part = erpp_arg[1]->S_get_string();
  xs_stack.v_push_bool(S_text.find(S_part) != std::string::npos);
}

void xpath_processor::v_function_starts_with(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 2) throw execution_error(27);
  std::string S_text = erpp_arg[0]->S_get_string();
  std::string S_start = erpp_arg[1]->S_get_string();
  xs_stack.v_push_bool(S_text.compare(0, S_start.size(), S_start) == 0 &&
                       S_text.size() >= S_start.size());
}

void xpath_processor::v_function_count(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg < 1) throw execution_error(17);
  int i_res = 0;
  if (erpp_arg[0]->e_get_type() == e_node_set)
    i_res = static_cast<int>(erpp_arg[0]->u_get_nb_node_in_set());
  xs_stack.v_push_int(i_res, "count");
}

void xpath_processor::v_function_last(unsigned u_nb_arg, expression_result**) {
  if (u_nb_arg != 0) throw execution_error(20);
  if (!XEp_context) throw execution_error(21);
  xs_stack.v_push_int(i_xml_family_size(XEp_context), "last");
}

void xpath_processor::v_function_position(unsigned u_nb_arg, expression_result**) {
  if (u_nb_arg != 0) throw execution_error(25);
  if (!XEp_context) throw execution_error(26);
  xs_stack.v_push_int(i_xml_cardinality(XEp_context, o_is_context_by_name), "position");
}

void xpath_processor::v_function_name(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg > 1) throw execution_error(22);
  if (u_nb_arg == 0) {
    if (!XEp_context) throw execution_error(22);
    v_push_string(XEp_context->ValueStr());
    return;
  }
  std::string S_res;
  expression_result* arg = erpp_arg[0];
  if (arg->e_get_type() == e_node_set && arg->u_get_nb_node_in_set()) {
    const node_set* nsp_set = arg->nsp_get_node_set();
    if (nsp_set->o_is_attrib(0))
      S_res = nsp_set->XAp_get_attribute_in_set(0)->NameTStr();
    else
      S_res = nsp_set->XNp_get_node_in_set(0)->ValueStr();
  }
  v_push_string(S_res);
}

void xpath_processor::v_function_normalize_space(unsigned u_nb_arg,
                                                 expression_result** erpp_arg) {
  if (u_nb_arg != 1) throw execution_error(23);
  v_push_string(S_remove_lead_trail(erpp_arg[0]->S_get_string().c_str()));
}

void xpath_processor::v_function_not(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 1) throw execution_error(24);
  xs_stack.v_push_bool(!erpp_arg[0]->o_get_bool());
}

void xpath_processor::v_function_true(unsigned u_nb_arg, expression_result**) {
  if (u_nb_arg != 0) throw execution_error(32);
  xs_stack.v_push_bool(true);
}

void xpath_processor::v_function_false(unsigned u_nb_arg, expression_result**) {
  if (u_nb_arg != 0) throw execution_error(18);
  xs_stack.v_push_bool(false);
}

void xpath_processor::v_function_string_length(unsigned u_nb_arg,
                                               expression_result** erpp_arg) {
  if (u_nb_arg != 1) throw execution_error(28);
  xs_stack.v_push_int(static_cast<int>(erpp_arg[0]->S_get_string().size()), "string-length");
}

void xpath_processor::v_function_substring(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 2 && u_nb_arg != 3) throw execution_error(29);
  std::string S_text = erpp_arg[0]->S_get_string();
  int i_start = erpp_arg[1]->i_get_int();
  std::string S_res;
  if (i_start > 0 && static_cast<size_t>(i_start) - 1 < S_text.size()) {
    S_res = S_text.substr(static_cast<size_t>(i_start) - 1);
    if (u_nb_arg == 3) {
      int i_length = erpp_arg[2]->i_get_int();
      // A negative length keeps nothing.
      if (i_length <= 0)
        S_res.clear();
      else if (static_cast<size_t>(i_length) < S_res.size())
        S_res.resize(static_cast<size_t>(i_length));
    }
  }
  v_push_string(S_res);
}

void xpath_processor::v_function_sum(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 1) throw execution_error(30);
  if (erpp_arg[0]->e_get_type() != e_node_set) throw execution_error(31);
  const node_set* nsp_set = erpp_arg[0]->nsp_get_node_set();
  int i_sum = 0;
  double d_sum = 0.0;
  bool o_has_point = false;
  for (unsigned i = 0; i < nsp_set->u_get_nb_node_in_set(); ++i) {
    i_sum = i_wrap_add(i_sum, nsp_set->i_get_value(i));
    d_sum += nsp_set->d_get_value(i);
    if (nsp_set->S_get_value(i).find('.') != std::string::npos) o_has_point = true;
  }
  if (o_has_point)
    xs_stack.v_push_double(d_sum);
  else
    xs_stack.v_push_int(i_sum, "sum");
}

void xpath_processor::v_function_text(unsigned u_nb_arg, expression_result**) {
  if (u_nb_arg != 0) throw execution_error(38);
  if (!XEp_context) throw execution_error(39);
  std::string S_res;
  for (const TiXmlNode* child = XEp_context->FirstChild(); child; child = child->NextSibling())
    if (child->Type() == TiXmlNode::TINYXML_TEXT) S_res += child->ValueStr();
  v_push_string(S_res);
}

void xpath_processor::v_function_translate(unsigned u_nb_arg, expression_result** erpp_arg) {
  if (u_nb_arg != 3) throw execution_error(40);
  std::string S_text = erpp_arg[0]->S_get_string();
  std::string S_from = erpp_arg[1]->S_get_string();
  std::string S_to = erpp_arg[2]->S_get_string();
  std::string S_res;
  for (char c : S_text) {
    size_t u_index = S_from.find(c);
    if (u_index == std::string::npos)
      S_res += c;
    else if (u_index < S_to.size())
      S_res += S_to[u_index];
  }
  v_push_string(S_res);
}

// ---- operators ----

void xpath_processor::v_function_or(expression_result** erpp_arg) {
  xs_stack.v_push_bool(erpp_arg[0]->o_get_bool() || erpp_arg[1]->o_get_bool());
}

void xpath_processor::v_function_and(expression_result** erpp_arg) {
  xs_stack.v_push_bool(erpp_arg[0]->o_get_bool() && erpp_arg[1]->o_get_bool());
}

void xpath_processor::v_function_equal(expression_result** erpp_arg) {
  expression_result* left = erpp_arg[0];
  expression_result* right = erpp_arg[1];
  e_expression_type e_left = left->e_get_type();
  e_expression_type e_right = right->e_get_type();
  bool o_res = false;
  if (e_left == e_node_set && e_right == e_node_set) throw error_not_yet();
  if (e_left == e_node_set || e_right == e_node_set) {
    const node_set* nsp_set = (e_left == e_node_set ? left : right)->nsp_get_node_set();
    expression_result* value = e_left == e_node_set ? right : left;
    unsigned u_nb = nsp_set->u_get_nb_node_in_set();
    switch (value->e_get_type()) {
      case e_string: {
        std::string S_value = value->S_get_string();
        for (unsigned i = 0; i < u_nb && !o_res; ++i) o_res = nsp_set->S_get_value(i) == S_value;
        break;
      }
      case e_bool:
        o_res = value->o_get_bool() == (u_nb != 0);
        break;
      case e_int:
      case e_double: {
        int i_value = value->i_get_int();
        for (unsigned i = 0; i < u_nb && !o_res; ++i) o_res = nsp_set->i_get_value(i) == i_value;
        break;
      }
      default:
        break;
    }
  } else if (e_left == e_bool || e_right == e_bool) {
    o_res = left->o_get_bool() == right->o_get_bool();
  } else if (e_left != e_int && e_left != e_double && e_right != e_int && e_right != e_double) {
    o_res = left->S_get_string() == right->S_get_string();
  } else {
    o_res = left->d_get_double() == right->d_get_double();
  }
  xs_stack.v_push_bool(o_res);
}

void xpath_processor::v_function_not_equal(expression_result** erpp_arg) {
  v_function_equal(erpp_arg);
  bool o_equal = xs_stack.o_pop_bool();
  xs_stack.v_push_bool(!o_equal);
}

void xpath_processor::v_function_relational(expression_result** erpp_arg, int i_sub) {
  expression_result* left = erpp_arg[0];
  expression_result* right = erpp_arg[1];
  bool o_res;
  if (left->e_get_type() != e_double && right->e_get_type() != e_double) {
    int i_left = left->i_get_int();
    int i_right = right->i_get_int();
    switch (i_sub) {
      case xpath_relational_lt: o_res = i_left < i_right; break;
      case xpath_relational_gt: o_res = i_left > i_right; break;
      case xpath_relational_le: o_res = i_left <= i_right; break;
      default: o_res = i_left >= i_right; break;
    }
  } else {
    double d_left = left->d_get_double();
    double d_right = right->d_get_double();
    switch (i_sub) {
      case xpath_relational_lt: o_res = d_left < d_right; break;
      case xpath_relational_gt: o_res = d_left > d_right; break;
      case xpath_relational_le: o_res = d_left <= d_right; break;
      default: o_res = d_left >= d_right; break;
    }
  }
  xs_stack.v_push_bool(o_res);
}

void xpath_processor::v_function_plus(expression_result** erpp_arg) {
  if (erpp_arg[0]->e_get_type() != e_double && erpp_arg[1]->e_get_type() != e_double)
    xs_stack.v_push_int(i_wrap_add(erpp_arg[0]->i_get_int(), erpp_arg[1]->i_get_int()), "+");
  else
    xs_stack.v_push_double(erpp_arg[0]->d_get_double() + erpp_arg[1]->d_get_double());
}

void xpath_processor::v_function_minus(expression_result** erpp_arg) {
  if (erpp_arg[0]->e_get_type() != e_double && erpp_arg[1]->e_get_type() != e_double)
    xs_stack.v_push_int(i_wrap_sub(erpp_arg[0]->i_get_int(), erpp_arg[1]->i_get_int()), "-");
  else
    xs_stack.v_push_double(erpp_arg[0]->d_get_double() - erpp_arg[1]->d_get_double());
}

void xpath_processor::v_function_mult(expression_result** erpp_arg, int i_sub) {
  expression_result* left = erpp_arg[0];
  expression_result* right = erpp_arg[1];
  const bool o_integer = left->e_get_type() != e_double && right->e_get_type() != e_double;
  switch (i_sub) {
    case xpath_multiplicative_mult:
      if (o_integer)
        xs_stack.v_push_int(i_wrap_mult(left->i_get_int(), right->i_get_int()), "*");
      else
        xs_stack.v_push_double(left->d_get_double() * right->d_get_double());
      return;
    case xpath_multiplicative_div: {
      double d_right = right->d_get_double();
      if (std::fabs(d_right) < 0.000001) throw execution_error(33);
      xs_stack.v_push_double(left->d_get_double() / d_right);
      return;
    }
    case xpath_multiplicative_mod:
      if (o_integer) {
        int i_right = right->i_get_int();
        if (i_right == 0) throw execution_error(33);
        xs_stack.v_push_int(i_remainder(left->i_get_int(), i_right), "mod");
      } else {
        int i_right = i_double_to_int(right->d_get_double());
        if (i_right == 0) throw execution_error(33);
        xs_stack.v_push_double(i_remainder(i_double_to_int(left->d_get_double()), i_right));
      }
      return;
    default:
      throw execution_error(12);
  }
}

void xpath_processor::v_function_opposite() {
  expression_result er_value = xs_stack.er_pop();
  if (er_value.e_get_type() == e_double)
    xs_stack.v_push_double(-er_value.d_get_double());
  else
    xs_stack.v_push_int(i_wrap_sub(0, er_value.i_get_int()), "opposite");
}

void xpath_processor::v_function_union(node_set& ns_1, node_set& ns_2) {
  // The right operand's entries first, then the left operand's new ones.
  node_set ns_res(ns_2);
  for (unsigned i = 0; i < ns_1.u_get_nb_node_in_set(); ++i)
    ns_res.v_add_base_in_set(ns_1.XBp_get_base_in_set(i), ns_1.o_is_attrib(i));
  xs_stack.v_push_node_set(std::move(ns_res));
}

}  // namespace XPathEngine

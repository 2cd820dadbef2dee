#include "xpath_expression.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xpath_errors.h"

namespace XPathEngine {

// ---- number texts and conversions ----

void v_assign_int_to_string(std::string& S_res, int i_val) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%d", i_val);
  S_res = buffer;
}

void v_assign_double_to_string(std::string& S_res, double d_val) {
  int i_length = std::snprintf(nullptr, 0, "%f", d_val);
  if (i_length < 0) {
    S_res.clear();
    return;
  }
  std::string text(static_cast<size_t>(i_length) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%f", d_val);
  text.resize(static_cast<size_t>(i_length));
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  S_res = text;
}

int i_string_to_int(const char* text) {
  // The C library's atoi is strtol narrowed to int; the narrowing wraps instead of being
  // undefined.
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

int i_double_to_int(double d_val) {
  if (std::isnan(d_val) || !(d_val > -2147483649.0 && d_val < 2147483648.0)) return INT_MIN;
  return static_cast<int>(d_val);
}

// ---- expression_result ----

expression_result::expression_result(const expression_result& other) { *this = other; }

expression_result& expression_result::operator=(const expression_result& other) {
  if (this == &other) return *this;
  XNp_root = other.XNp_root;
  e_type = other.e_type;
  dop_order = other.dop_order;
  sp_order = other.sp_order;
  switch (e_type) {
    case e_bool: o_content = other.o_content; break;
    case e_string: S_content = other.S_content; break;
    case e_int: i_content = other.i_content; break;
    case e_double: d_content = other.d_content; break;
    case e_node_set: ns_set = other.ns_set; break;
    case e_invalid: break;
  }
  return *this;
}

expression_result::expression_result(expression_result&& other) noexcept {
  *this = std::move(other);
}

expression_result& expression_result::operator=(expression_result&& other) noexcept {
  if (this == &other) return *this;
  XNp_root = other.XNp_root;
  e_type = other.e_type;
  dop_order = other.dop_order;
  sp_order = std::move(other.sp_order);
  switch (e_type) {
    case e_bool: o_content = other.o_content; break;
    case e_string: S_content = std::move(other.S_content); break;
    case e_int: i_content = other.i_content; break;
    case e_double: d_content = other.d_content; break;
    case e_node_set: ns_set = std::move(other.ns_set); break;
    case e_invalid: break;
  }
  return *this;
}

void expression_result::v_set_bool(bool o_in) {
  e_type = e_bool;
  o_content = o_in;
}

void expression_result::v_set_int(int i_in) {
  e_type = e_int;
  i_content = i_in;
}

void expression_result::v_set_double(double d_in) {
  e_type = e_double;
  d_content = d_in;
}

void expression_result::v_set_string(const std::string& S_in) {
  e_type = e_string;
  S_content = S_in;
}

void expression_result::v_set_node_set(const node_set* nsp_in) {
  e_type = e_node_set;
  if (nsp_in)
    ns_set = *nsp_in;
  else
    ns_set = node_set();
}

void expression_result::v_set_node_set(node_set&& ns_in) {
  e_type = e_node_set;
  ns_set = std::move(ns_in);
}

std::string expression_result::S_get_string() {
  std::string S_res;
  switch (e_type) {
    case e_bool: S_res = o_content ? "true" : "false"; break;
    case e_string: S_res = S_content; break;
    case e_int: v_assign_int_to_string(S_res, i_content); break;
    case e_double: v_assign_double_to_string(S_res, d_content); break;
    case e_node_set:
      if (ns_set.u_get_nb_node_in_set()) {
        ns_set.v_document_sort(XNp_root, dop_order);
        S_res = ns_set.S_get_value(0);
      }
      break;
    case e_invalid: break;
  }
  return S_res;
}

int expression_result::i_get_int() {
  switch (e_type) {
    case e_bool: return o_content ? 1 : 0;
    case e_string: return i_string_to_int(S_content.c_str());
    case e_int: return i_content;
    case e_double: return i_double_to_int(d_content);
    case e_node_set: return i_string_to_int(S_get_string().c_str());
    case e_invalid: break;
  }
  return 0;
}

double expression_result::d_get_double() {
  switch (e_type) {
    case e_bool: return o_content ? 1.0 : 0.0;
    case e_string: return std::atof(S_content.c_str());
    case e_int: return i_content;
    case e_double: return d_content;
    case e_node_set: return std::atof(S_get_string().c_str());
    case e_invalid: break;
  }
  return 0.0;
}

bool expression_result::o_get_bool() const {
  switch (e_type) {
    case e_bool: return o_content;
    case e_string: return !S_content.empty();
    case e_int: return i_content != 0;
    case e_double: return d_content != 0.0 && !std::isnan(d_content);
    case e_node_set: return ns_set.u_get_nb_node_in_set() != 0;
    case e_invalid: break;
  }
  return false;
}

// ---- xpath_stack ----

expression_result& xpath_stack::er_push_new() {
  vec_entries.emplace_back(XNp_root);
  expression_result& er_res = vec_entries.back();
  er_res.v_set_order_ref(dop_order);
  return er_res;
}

void xpath_stack::v_push(const expression_result& er_res) { vec_entries.push_back(er_res); }

void xpath_stack::v_push(expression_result&& er_res) { vec_entries.push_back(std::move(er_res)); }

void xpath_stack::v_push_int(int i_elem, const char*) { er_push_new().v_set_int(i_elem); }

void xpath_stack::v_push_double(double d_elem) { er_push_new().v_set_double(d_elem); }

void xpath_stack::v_push_bool(bool o_elem) { er_push_new().v_set_bool(o_elem); }

void xpath_stack::v_push_string(const std::string& S_elem) { er_push_new().v_set_string(S_elem); }

void xpath_stack::v_push_node_set(const node_set* nsp_ptr) {
  er_push_new().v_set_node_set(nsp_ptr);
}

void xpath_stack::v_push_node_set(node_set&& ns_set) {
  er_push_new().v_set_node_set(std::move(ns_set));
}

expression_result* xpath_stack::erp_top() {
  if (vec_entries.empty()) throw execution_error(34);
  return &vec_entries.back();
}

expression_result* xpath_stack::erp_previous(unsigned u_nb) {
  assert(u_nb <= vec_entries.size());
  if (u_nb >= vec_entries.size()) throw execution_error(34);
  return &vec_entries[vec_entries.size() - 1 - u_nb];
}

void xpath_stack::v_pop_one() {
  if (vec_entries.empty()) throw execution_error(35);
  vec_entries.pop_back();
}

void xpath_stack::v_pop(unsigned u_nb) {
  for (unsigned i = 0; i < u_nb; ++i) v_pop_one();
}

int xpath_stack::i_top_int() { return erp_top()->i_get_int(); }

int xpath_stack::i_pop_int() {
  int i_res = erp_top()->i_get_int();
  v_pop_one();
  return i_res;
}

std::string xpath_stack::S_pop_string() {
  std::string S_res = erp_top()->S_get_string();
  v_pop_one();
  return S_res;
}

bool xpath_stack::o_pop_bool() {
  bool o_res = erp_top()->o_get_bool();
  v_pop_one();
  return o_res;
}

node_set xpath_stack::ns_pop_node_set() {
  expression_result* top = erp_top();
  node_set ns_res;
  if (top->e_get_type() == e_node_set) ns_res = std::move(*top->nsp_get_node_set());
  v_pop_one();
  return ns_res;
}

expression_result xpath_stack::er_pop() {
  expression_result er_res(std::move(*erp_top()));
  v_pop_one();
  return er_res;
}

}  // namespace XPathEngine

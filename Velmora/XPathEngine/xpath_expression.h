// Values of the XPath engine: expression results and the value stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "xpath_node_set.h"

namespace XPathEngine {

enum e_expression_type {
  e_bool = 0,
  e_string = 1,
  e_int = 2,
  e_double = 3,
  e_node_set = 4,
  e_invalid = 5
};

// "%d".
void v_assign_int_to_string(std::string& S_res, int i_val);
// "%f" without trailing zeros, and without the point when nothing follows it.
void v_assign_double_to_string(std::string& S_res, double d_val);
// The C library's atoi, without undefined behaviour on overflow.
int i_string_to_int(const char* text);
// A double truncated toward zero; NaN and values outside the 32-bit range give INT_MIN.
int i_double_to_int(double d_val);

class expression_result {
 public:
  expression_result() {}
  explicit expression_result(const TiXmlNode* root) : XNp_root(root) {}
  expression_result(const expression_result& other);
  expression_result& operator=(const expression_result& other);
  expression_result(expression_result&& other) noexcept;
  expression_result& operator=(expression_result&& other) noexcept;
  ~expression_result() {}

  void v_set_bool(bool o_in);
  void v_set_int(int i_in);
  void v_set_double(double d_in);
  void v_set_string(const std::string& S_in);
  void v_set_node_set(const node_set* nsp_in);
  void v_set_node_set(node_set&& ns_in);
  void v_set_root(const TiXmlNode* root) { XNp_root = root; }
  const TiXmlNode* XNp_get_root() const { return XNp_root; }
  // The document-order index the result sorts with (shared by one evaluation).
  void v_set_order(const std::shared_ptr<document_order>& order) {
    sp_order = order;
    dop_order = order.get();
  }
  // The same without taking a share: for values that live no longer than the index's owner.
  void v_set_order_ref(document_order* order) { dop_order = order; }

  e_expression_type e_get_type() const { return e_type; }
  int i_get_type() const { return static_cast<int>(e_type); }

  // Conversions. A node set is put into document order (in place) for its string, integer and
  // double forms; its first entry gives them.
  std::string S_get_string();
  int i_get_int();
  double d_get_double();
  bool o_get_bool() const;

  const node_set* nsp_get_node_set() const { return &ns_set; }
  node_set* nsp_get_node_set() { return &ns_set; }
  unsigned u_get_nb_node_in_set() const { return ns_set.u_get_nb_node_in_set(); }

 private:
  std::string S_content;
  bool o_content = false;
  int i_content = 0;
  double d_content = 0.0;
  node_set ns_set;
  const TiXmlNode* XNp_root = nullptr;
  e_expression_type e_type = e_invalid;
  // The index in use; sp_order holds a share of it when the result may outlive its owner.
  document_order* dop_order = nullptr;
  std::shared_ptr<document_order> sp_order;
};

class xpath_stack {
 public:
  xpath_stack() {}
  ~xpath_stack() {}
  xpath_stack(const xpath_stack&) = delete;
  xpath_stack& operator=(const xpath_stack&) = delete;

  // The root (and document-order index) every result made by the stack receives. The stack's
  // results refer to the index without sharing it: its owner keeps it while they live.
  void v_set_root(const TiXmlNode* root) { XNp_root = root; }
  void v_set_order(document_order* order) { dop_order = order; }

  void v_push(const expression_result& er_res);
  void v_push(expression_result&& er_res);
  void v_push_int(int i_elem, const char* label = nullptr);
  void v_push_double(double d_elem);
  void v_push_bool(bool o_elem);
  void v_push_string(const std::string& S_elem);
  void v_push_node_set(const node_set* nsp_ptr);
  void v_push_node_set(node_set&& ns_set);

  // The top result; execution_error 34 when the stack is empty.
  expression_result* erp_top();
  // The result n entries below the top (0 is the top).
  expression_result* erp_previous(unsigned u_nb);
  // Frees the top entry: execution_error 35 when the stack is empty.
  void v_pop_one();
  void v_pop(unsigned u_nb = 1);

  int i_top_int();
  int i_pop_int();
  std::string S_pop_string();
  bool o_pop_bool();
  // The top's node-set field (empty for another kind), then pops it.
  node_set ns_pop_node_set();
  // The top result moved out, then pops it.
  expression_result er_pop();

  unsigned u_get_size() const { return static_cast<unsigned>(vec_entries.size()); }

 private:
  // A new entry on top, empty, with the stack's root and index.
  expression_result& er_push_new();

  std::vector<expression_result> vec_entries;  // the top is the last entry
  const TiXmlNode* XNp_root = nullptr;
  document_order* dop_order = nullptr;
};

}  // namespace XPathEngine

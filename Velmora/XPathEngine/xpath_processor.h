// The XPath engine's entry point: evaluates one XPath 1.0 expression over a TinyXML tree by
// replaying the recogniser's action records from the last to the first on a value stack.
//
// The engine has its own rules, kept on purpose: an element's string value is its tag name,
// positions count among the element's siblings, and operands are evaluated right first, every
// one of them ("and" and "or" have no short-circuit: an operand after the deciding one that
// fails fails the expression). As in XPath 1.0, the operators of one level chain to the left
// ('1 - 2 - 3' is '(1 - 2) - 3', 'a and b and c' is '(a and b) and c'); "|" chains to the right.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "xpath_action.h"
#include "xpath_errors.h"
#include "xpath_expression.h"
#include "xpath_syntax.h"

namespace XPathEngine {

// Whether the shortcuts are taken: the evaluator answers predicates made only of attribute tests
// from the attributes directly (and CXpathUtils walks the tree for the plainest table queries).
// On by default; the results are the same either way, errors and the context element left
// behind included (off serves to compare).
void v_set_evaluation_shortcuts(bool o_on);
bool o_evaluation_shortcuts();

// Error status of the last evaluation.
enum e_error_status {
  e_no_error = 0,
  e_error_syntax = 1,
  e_error_overflow = 2,
  e_error_execution = 3,
  e_error_stack = 4
};

class xpath_processor : public xpath_stream {
 public:
  // The base node is where relative paths start; absolute paths start at its parent.
  xpath_processor(const TiXmlNode* XNp_source_tree, const char* cp_xpath_expr);
  ~xpath_processor() override;

  // Evaluates the expression and returns a copy of the result (invalid after an error).
  expression_result er_compute_xpath();
  // The number of nodes selected (0 when the result is not a node set).
  unsigned u_compute_xpath_node_set();
  // Entry i of the result: as a node (null for an attribute entry) or as an attribute (null
  // for a node entry); null when the result is not a node set or i is out of range.
  TiXmlNode* XNp_get_xpath_node(unsigned u_which);
  TiXmlAttribute* XAp_get_xpath_attribute(unsigned u_which);
  std::string S_compute_xpath();
  int i_compute_xpath();
  double d_compute_xpath();
  bool o_compute_xpath();

  void v_set_context(const TiXmlElement* XEp_context, bool o_by_name);
  void v_build_root();

  int i_get_error_status() const { return i_error_status; }
  // The records of the recogniser (filled by the first compute operation).
  const action_store& as_get_action_store() const { return as_action_store; }

  void v_action(xpath_construct construct, unsigned sub, unsigned counter,
                const char* text) override;
  int i_get_action_counter() override;

 protected:
  // A predicate made only of tests @name="literal" joined by "and" (in parentheses or not):
  // the (name, literal) pairs, tested on the element's attributes directly.
  struct attribute_test {
    bool o_valid = false;
    std::vector<std::pair<std::string, std::string>> vec_pairs;
  };

  void v_get_xpath_base(unsigned u_which, const TiXmlBase*& XBp_res, bool& o_attrib);

  // Replay.
  void v_execute_stack();
  void v_execute_one(xpath_construct xc_rule, bool o_skip);
  void v_execute_absolute_path(int i_start, int i_sub, bool o_skip);
  void v_execute_relative_walk(int i_outer, int& i_relative, bool o_skip);
  void v_execute_step(int& i_relative, bool o_skip);
  void v_execute_filter_predicate(bool o_skip);
  void v_execute_filter_path(bool o_double_slash, bool o_skip);
  void v_execute_chain(xpath_construct xc_level, xpath_construct xc_operand, int i_sub,
                       int i_code, bool o_skip);
  void v_execute_function_call(int i_nb_arg, bool o_skip);
  void v_expand_descendants();
  bool o_check_predicate(const TiXmlElement* XEp_elem, bool o_by_name);
  // Reads the records of the predicate starting at i_position; true, with the pairs filled,
  // when it is an attribute test as above that ends at i_end.
  bool o_read_attribute_test(int i_position, int i_end, attribute_test& test) const;
  bool o_read_attribute_conjunction(int& i_position, attribute_test& test, int i_depth) const;
  bool o_read_attribute_equality(int& i_position, attribute_test& test, int i_depth) const;
  bool o_read_record(int& i_position, xpath_construct construct, int sub) const;
  static bool o_attribute_test_holds(const TiXmlElement* XEp_elem, const attribute_test& test);
  // As o_check_predicate; a number is compared with i_position when it is above 0, otherwise
  // with the element's position among its siblings.
  bool o_predicate_holds(const TiXmlElement* XEp_elem, bool o_by_name, int i_position);
  // Reads the record at the read position and moves the position one record down.
  const action_item& ai_pop_one_action() {
    const int i_position = as_action_store.i_get_position();
    const action_item& item = ai_peek_action(i_position);
    as_action_store.v_set_position(i_position - 1);
    return item;
  }
  void v_pop_one_action(xpath_construct& construct, int& sub, int& counter, std::string& text);
  const action_item& ai_peek_action(int i_index) const {
    const action_item* item = as_action_store.aip_get(i_index);
    if (!item) throw execution_error(2);
    return *item;
  }
  void v_push_string(const std::string& S_in) { xs_stack.v_push_string(S_in); }

  // Functions and operators; each pushes one result or throws.
  void v_execute_function(const std::string& S_name, unsigned u_nb_arg,
                          expression_result** erpp_arg);
  void v_function_ceiling(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_concat(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_contains(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_count(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_false(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_floor(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_last(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_name(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_normalize_space(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_not(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_position(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_starts_with(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_string_length(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_substring(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_sum(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_text(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_translate(unsigned u_nb_arg, expression_result** erpp_arg);
  void v_function_true(unsigned u_nb_arg, expression_result** erpp_arg);

  void v_function_or(expression_result** erpp_arg);
  void v_function_and(expression_result** erpp_arg);
  void v_function_equal(expression_result** erpp_arg);
  void v_function_not_equal(expression_result** erpp_arg);
  void v_function_relational(expression_result** erpp_arg, int i_sub);
  void v_function_plus(expression_result** erpp_arg);
  void v_function_minus(expression_result** erpp_arg);
  void v_function_mult(expression_result** erpp_arg, int i_sub);
  void v_function_opposite();
  void v_function_union(node_set& ns_1, node_set& ns_2);

 private:
  // What running a full step's records gives, kept by the index of its step record: where its
  // predicates start, where the step ends, and (once run for a value) its axis and name test.
  struct step_layout {
    bool o_laid_out = false;
    bool o_decoded = false;
    std::vector<int> pred_position;
    std::vector<attribute_test> vec_attribute_test;  // one per predicate
    int i_step_end = 0;
    int i_axis = 0;
    std::string S_name;
    bool o_by_name = false;  // S_name is not "*"
  };

  // Where a chain of records that only pass on to one part ends, kept by the index of its
  // first record: the record reached and the construct expected there (i_position -1 while
  // unknown), for a chain entered expecting xc_entry.
  struct chain_end {
    int i_position = -1;
    xpath_construct xc_entry = xpath_null;
    xpath_construct xc_rule = xpath_null;
  };

  int i_error_status;
  xpath_stack xs_stack;
  action_store as_action_store;
  const TiXmlElement* XEp_context;
  expression_result er_result;
  bool o_is_context_by_name;
  const TiXmlNode* XNp_base;
  const TiXmlNode* XNp_base_parent;
  // Outcome of lexing and recognising, which runs once: 0 not yet, else the status it gave.
  int i_decode_state;
  std::shared_ptr<document_order> sp_order;
  std::vector<step_layout> vec_step_layout;  // one slot per record
  std::vector<chain_end> vec_chain_end;      // one slot per record
};

}  // namespace XPathEngine

// Node sets of the XPath engine: ordered lists of pointers into a TinyXML tree (elements, other
// nodes and attributes), each pointer held once, and the collecting operations of the axes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tinyxml.h>

namespace XPathEngine {

// The document-order position of every object below one root node: the node, then (for an
// element) its attributes in order, then its children's subtrees in order. Built on first use,
// once, and shared by the values of one evaluation.
class document_order {
 public:
  explicit document_order(const TiXmlNode* root) : XNp_root(root) {}
  const TiXmlNode* XNp_get_root() const { return XNp_root; }
  // Position of the object, or u_not_found when it is not below the root.
  size_t u_get_position(const TiXmlBase* base);

  static const size_t u_not_found = static_cast<size_t>(-1);

 private:
  void v_build();

  const TiXmlNode* XNp_root;
  bool o_built = false;
  std::unordered_map<const TiXmlBase*, size_t> map_position;
};

// Which of a and b comes first in document order below `node` (the node, then for an element its
// attributes, then its children's subtrees): 1 for a, 2 for b, 3 when they are the same object
// and found, 0 when neither is found or an argument is null.
int i_compare_node_in_tree(const TiXmlNode* node, const TiXmlBase* a, const TiXmlBase* b);

// Whether two texts are equal; the first bytes are compared before the rest.
inline bool o_same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

class node_set {
 public:
  node_set() {}
  node_set(const node_set& other);
  node_set& operator=(const node_set& other);
  node_set(node_set&& other) noexcept;
  node_set& operator=(node_set&& other) noexcept;
  ~node_set() {}

  unsigned u_get_nb_node_in_set() const { return u_nb_node; }

  // Appends the entry unless the same pointer is already in the set.
  void v_add_base_in_set(const TiXmlBase* base, bool o_attrib);
  void v_add_node_in_set(const TiXmlNode* node) { v_add_base_in_set(node, false); }
  void v_add_attrib_in_set(const TiXmlAttribute* attrib) { v_add_base_in_set(attrib, true); }
  // Appends entries the caller knows are not in the set yet (no membership test).
  void v_append_new_node(const TiXmlNode* node) { v_append_new(node, false); }
  void v_append_new_attrib(const TiXmlAttribute* attrib) { v_append_new(attrib, true); }
  // Appends the node's child elements that pass the name test (a null name, or "*", means any
  // name); the caller knows none of them is in the set yet.
  void v_append_new_children(const TiXmlNode* node, const std::string* name);
  // Adds the node when the name is "*" or equals the node's value.
  void v_add_node_in_set_if_name_or_star(const TiXmlNode* node, const std::string& name);
  // Adds the attribute when the name is "*" or equals the attribute's name.
  void v_add_attrib_in_set_if_name_or_star(const TiXmlAttribute* attrib, const std::string& name);
  bool o_exist_in_set(const TiXmlBase* base) const;

  bool o_is_attrib(unsigned u_which) const;
  const TiXmlBase* XBp_get_base_in_set(unsigned u_which) const;
  const TiXmlNode* XNp_get_node_in_set(unsigned u_which) const;
  const TiXmlAttribute* XAp_get_attribute_in_set(unsigned u_which) const;

  // The attribute's value or the node's value; its atoi and atof.
  const std::string& S_get_value(unsigned u_which) const;
  int i_get_value(unsigned u_which) const;
  double d_get_value(unsigned u_which) const;
  // The values of the set's text nodes, concatenated in set order.
  std::string S_get_string_value() const;

  // Puts the entries into document order below the root (entries not below it go last, in
  // their order). The index is built here when none is given for that root.
  void v_document_sort(const TiXmlNode* root, document_order* order = nullptr);

  // Collecting operations. A null name, or "*", means any name.
  void v_copy_node_children(const TiXmlNode* node, const char* name = nullptr);
  void v_copy_selected_node_recursive(const TiXmlNode* node, const char* name = nullptr);
  void v_copy_selected_node_recursive_no_attrib(const TiXmlNode* node, const char* name);
  void v_copy_selected_node_recursive_root_only(const TiXmlNode* root, const TiXmlNode* base);
  void v_add_all_prec_node(const TiXmlNode* node, const std::string& name);
  void v_add_all_foll_node(const TiXmlNode* node, const std::string& name);

  // Prints the set to standard output.
  void v_dump() const;

 private:
  struct entry {
    const TiXmlBase* base;
    bool o_attrib;
  };

  void v_append_new(const TiXmlBase* base, bool o_attrib);
  void v_release();
  // The membership index, brought up to date with the entries.
  std::unordered_set<const TiXmlBase*>& set_index() const;

  unsigned u_nb_node = 0;
  std::vector<entry> vec_entry;
  // Membership index, made once the set is large enough for a linear search to cost.
  mutable std::unique_ptr<std::unordered_set<const TiXmlBase*>> up_member;
};

}  // namespace XPathEngine

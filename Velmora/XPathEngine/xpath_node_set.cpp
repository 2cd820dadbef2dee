#include "xpath_node_set.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xpath_expression.h"
#include "xpath_xml_util.h"

namespace XPathEngine {

namespace {

// From this size on, membership is answered by the hash index instead of a linear search.
const unsigned u_index_threshold = 16;

// Whether a node value matches a name test; a null name or "*" matches everything.
bool o_name_matches(const char* name, const std::string& value) {
  if (!name) return true;
  if (name[0] == '*' && name[1] == 0) return true;
  return value == name;
}

}  // namespace

// ---- document_order ----

size_t document_order::u_get_position(const TiXmlBase* base) {
  if (!o_built) v_build();
  auto it = map_position.find(base);
  return it == map_position.end() ? u_not_found : it->second;
}

void document_order::v_build() {
  o_built = true;
  map_position.clear();
  size_t position = 0;
  for (const TiXmlNode* node = XNp_root; node; node = XNp_next_in_subtree(node, XNp_root)) {
    map_position.emplace(node, position++);
    if (o_is_element(node)) {
      for (const TiXmlAttribute* attrib = static_cast<const TiXmlElement*>(node)->FirstAttribute();
           attrib; attrib = attrib->Next())
        map_position.emplace(attrib, position++);
    }
  }
}

int i_compare_node_in_tree(const TiXmlNode* node, const TiXmlBase* a, const TiXmlBase* b) {
  if (!node || !a || !b) return 0;
  auto met = [&](const TiXmlBase* object) {
    if (object == a) return a == b ? 3 : 1;
    if (object == b) return 2;
    return 0;
  };
  for (const TiXmlNode* current = node; current; current = XNp_next_in_subtree(current, node)) {
    if (int i_res = met(current)) return i_res;
    if (o_is_element(current)) {
      for (const TiXmlAttribute* attrib =
               static_cast<const TiXmlElement*>(current)->FirstAttribute();
           attrib; attrib = attrib->Next())
        if (int i_res = met(attrib)) return i_res;
    }
  }
  return 0;
}

// ---- node_set ----

node_set::node_set(const node_set& other)
    : u_nb_node(other.u_nb_node), vec_entry(other.vec_entry) {}

node_set& node_set::operator=(const node_set& other) {
  if (this == &other) return *this;
  v_release();
  u_nb_node = other.u_nb_node;
  vec_entry = other.vec_entry;
  return *this;
}

node_set::node_set(node_set&& other) noexcept
    : u_nb_node(other.u_nb_node),
      vec_entry(std::move(other.vec_entry)),
      up_member(std::move(other.up_member)) {
  other.v_release();
}

node_set& node_set::operator=(node_set&& other) noexcept {
  if (this == &other) return *this;
  u_nb_node = other.u_nb_node;
  vec_entry = std::move(other.vec_entry);
  up_member = std::move(other.up_member);
  other.v_release();
  return *this;
}

void node_set::v_release() {
  u_nb_node = 0;
  vec_entry.clear();
  up_member.reset();
}

std::unordered_set<const TiXmlBase*>& node_set::set_index() const {
  // A copy does not carry the index: it is made again on first use.
  if (!up_member) up_member.reset(new std::unordered_set<const TiXmlBase*>());
  if (up_member->size() != u_nb_node) {
    up_member->clear();
    for (const entry& e : vec_entry) up_member->insert(e.base);
  }
  return *up_member;
}

bool node_set::o_exist_in_set(const TiXmlBase* base) const {
  if (u_nb_node < u_index_threshold) {
    for (const entry& e : vec_entry)
      if (e.base == base) return true;
    return false;
  }
  return set_index().count(base) != 0;
}

void node_set::v_add_base_in_set(const TiXmlBase* base, bool o_attrib) {
  if (o_exist_in_set(base)) return;
  v_append_new(base, o_attrib);
}

void node_set::v_append_new(const TiXmlBase* base, bool o_attrib) {
  vec_entry.push_back(entry{base, o_attrib});
  ++u_nb_node;
  if (up_member) up_member->insert(base);
}

void node_set::v_append_new_children(const TiXmlNode* node, const std::string* name) {
  if (name && *name == "*") name = nullptr;
  for (const TiXmlElement* child = node->FirstChildElement(); child;
       child = child->NextSiblingElement())
    if (!name || o_same_text(child->ValueStr(), *name)) v_append_new(child, false);
}

void node_set::v_add_node_in_set_if_name_or_star(const TiXmlNode* node, const std::string& name) {
  if (name == "*" || name == node->ValueStr()) v_add_base_in_set(node, false);
}

void node_set::v_add_attrib_in_set_if_name_or_star(const TiXmlAttribute* attrib,
                                                   const std::string& name) {
  if (name == "*" || name == attrib->NameTStr()) v_add_base_in_set(attrib, true);
}

bool node_set::o_is_attrib(unsigned u_which) const {
  assert(u_which < u_nb_node);
  return vec_entry[u_which].o_attrib;
}

const TiXmlBase* node_set::XBp_get_base_in_set(unsigned u_which) const {
  assert(u_which < u_nb_node);
  return vec_entry[u_which].base;
}

const TiXmlNode* node_set::XNp_get_node_in_set(unsigned u_which) const {
  assert(u_which < u_nb_node);
  assert(!o_is_attrib(u_which));
  return static_cast<const TiXmlNode*>(vec_entry[u_which].base);
}

const TiXmlAttribute* node_set::XAp_get_attribute_in_set(unsigned u_which) const {
  assert(u_which < u_nb_node);
  assert(o_is_attrib(u_which));
  return static_cast<const TiXmlAttribute*>(vec_entry[u_which].base);
}

const std::string& node_set::S_get_value(unsigned u_which) const {
  assert(u_which < u_nb_node);
  const entry& e = vec_entry[u_which];
  if (e.o_attrib) return static_cast<const TiXmlAttribute*>(e.base)->ValueStr();
  return static_cast<const TiXmlNode*>(e.base)->ValueStr();
}

int node_set::i_get_value(unsigned u_which) const {
  return i_string_to_int(S_get_value(u_which).c_str());
}

double node_set::d_get_value(unsigned u_which) const {
  return std::atof(S_get_value(u_which).c_str());
}

std::string node_set::S_get_string_value() const {
  std::string result;
  for (unsigned i = 0; i < u_nb_node; ++i) {
    if (vec_entry[i].o_attrib) continue;
    const TiXmlNode* node = static_cast<const TiXmlNode*>(vec_entry[i].base);
    if (node->Type() == TiXmlNode::TINYXML_TEXT) result += node->ValueStr();
  }
  return result;
}

void node_set::v_document_sort(const TiXmlNode* root, document_order* order) {
  if (u_nb_node < 2) return;
  document_order local(root);
  if (!order || order->XNp_get_root() != root) order = &local;
  std::vector<std::pair<size_t, unsigned>> keyed(u_nb_node);
  for (unsigned i = 0; i < u_nb_node; ++i)
    keyed[i] = {root ? order->u_get_position(vec_entry[i].base) : document_order::u_not_found, i};
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const std::pair<size_t, unsigned>& a, const std::pair<size_t, unsigned>& b) {
                     return a.first < b.first;
                   });
  std::vector<entry> sorted(u_nb_node);
  for (unsigned i = 0; i < u_nb_node; ++i) sorted[i] = vec_entry[keyed[i].second];
  vec_entry.swap(sorted);
}

void node_set::v_copy_node_children(const TiXmlNode* node, const char* name) {
  for (const TiXmlElement* child = node->FirstChildElement(); child;
       child = child->NextSiblingElement())
    if (o_name_matches(name, child->ValueStr())) v_add_base_in_set(child, false);
}

void node_set::v_copy_selected_node_recursive(const TiXmlNode* node, const char* name) {
  if (o_name_matches(name, node->ValueStr())) v_add_base_in_set(node, false);
  if (o_is_element(node)) {
    for (const TiXmlAttribute* attrib = static_cast<const TiXmlElement*>(node)->FirstAttribute();
         attrib; attrib = attrib->Next())
      v_add_base_in_set(attrib, true);
  }
  const TiXmlNode* first = node->FirstChild();
  if (!first) return;
  v_copy_selected_node_recursive(first, name);
  for (const TiXmlElement* sibling = first->NextSiblingElement(); sibling;
       sibling = sibling->NextSiblingElement())
    v_copy_selected_node_recursive(sibling, name);
}

void node_set::v_copy_selected_node_recursive_no_attrib(const TiXmlNode* node, const char* name) {
  for (const TiXmlElement* child = node->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (o_name_matches(name, child->ValueStr())) v_add_base_in_set(child, false);
    v_copy_selected_node_recursive_no_attrib(child, name);
  }
}

void node_set::v_copy_selected_node_recursive_root_only(const TiXmlNode* root,
                                                        const TiXmlNode* base) {
  v_add_base_in_set(root, false);
  v_copy_selected_node_recursive(base, nullptr);
}

void node_set::v_add_all_prec_node(const TiXmlNode* node, const std::string& name) {
  for (const TiXmlNode* sibling = node->PreviousSibling(); sibling;
       sibling = sibling->PreviousSibling()) {
    if (!o_is_element(sibling)) continue;
    v_add_node_in_set_if_name_or_star(sibling, name);
    v_copy_node_children(sibling, name.c_str());
  }
}

void node_set::v_add_all_foll_node(const TiXmlNode* node, const std::string& name) {
  const TiXmlNode* current = node;
  while (current) {
    for (const TiXmlElement* sibling = current->NextSiblingElement(); sibling;
         sibling = sibling->NextSiblingElement()) {
      v_add_node_in_set_if_name_or_star(sibling, name);
      v_copy_node_children(sibling, name.c_str());
    }
    const TiXmlNode* parent = current->Parent();
    if (!o_is_element(parent)) break;
    current = parent;
  }
}

void node_set::v_dump() const {
  std::printf("-- start node set (%d items) --\n", static_cast<int>(u_nb_node));
  for (unsigned i = 0; i < u_nb_node; ++i) {
    if (vec_entry[i].o_attrib) {
      const TiXmlAttribute* attrib = static_cast<const TiXmlAttribute*>(vec_entry[i].base);
      std::printf("   [%d] : Attribute : %s=%s\n", static_cast<int>(i), attrib->Name(),
                  attrib->Value());
    } else {
      std::printf("   [%d] : Node : %s\n", static_cast<int>(i),
                  static_cast<const TiXmlNode*>(vec_entry[i].base)->Value());
    }
  }
  std::printf("-- end node set --\n");
}

}  // namespace XPathEngine

#include "xpath_action.h"

#include <cassert>

namespace XPathEngine {

action_store::action_store() : i_size(0), i_position(-1), i_alloc(0), aipp_list(nullptr) {}

action_store::~action_store() {
  v_clear();
  delete[] aipp_list;
}

void action_store::v_clear() {
  for (int i = 0; i < i_size; ++i) {
    delete aipp_list[i];
    aipp_list[i] = nullptr;
  }
  i_size = 0;
  i_position = -1;
}

void action_store::v_add(xpath_construct construct, int sub, int counter, const char* text) {
  if (i_size == i_alloc) {
    action_item** grown = new action_item*[i_alloc + 100];
    for (int i = 0; i < i_alloc; ++i) grown[i] = aipp_list[i];
    for (int i = i_alloc; i < i_alloc + 100; ++i) grown[i] = nullptr;
    delete[] aipp_list;
    aipp_list = grown;
    i_alloc += 100;
  }
  aipp_list[i_size++] = new action_item(construct, sub, counter, text);
}

void action_store::v_get(int i_entry, xpath_construct& construct, int& sub, int& counter,
                         std::string& text) const {
  assert(i_entry >= 0 && i_entry < i_size);
  assert(aipp_list[i_entry]);
  const action_item* item = aipp_list[i_entry];
  construct = item->xc_construct;
  sub = item->i_sub;
  counter = item->i_counter;
  text = item->S_text;
}


}  // namespace XPathEngine

// The action records the recogniser writes and the evaluator replays from the last to the first.
#pragma once

#include <string>

#include "xpath_constructs.h"

namespace XPathEngine {

class action_item {
 public:
  action_item(xpath_construct construct, int sub, int counter, const char* text)
      : xc_construct(construct), i_sub(sub), i_counter(counter), S_text(text ? text : "") {}

  xpath_construct xc_construct;
  int i_sub;
  int i_counter;
  std::string S_text;
};

class action_store {
 public:
  action_store();
  ~action_store();
  action_store(const action_store&) = delete;
  action_store& operator=(const action_store&) = delete;

  // Appends a record; the array grows by 100 slots when it is full.
  void v_add(xpath_construct construct, int sub, int counter, const char* text);
  // Copies record i_entry out (0 <= i_entry < i_size).
  void v_get(int i_entry, xpath_construct& construct, int& sub, int& counter,
             std::string& text) const;
  // Record i_entry, or null outside 0 to i_size - 1.
  const action_item* aip_get(int i_entry) const {
    return i_entry >= 0 && i_entry < i_size ? aipp_list[i_entry] : nullptr;
  }
  // Frees every record.
  void v_clear();

  int i_get_size() const { return i_size; }
  int i_get_position() const { return i_position; }
  void v_set_position(int position) { i_position = position; }

 private:
  int i_size;
  int i_position;
  int i_alloc;
  action_item** aipp_list;
};

}  // namespace XPathEngine

#include "xpath_tokens.h"

#include <cstring>

namespace XPathEngine {

// ---- byte_stream ----

byte_stream::byte_stream(const char* expression) {
  if (!expression) expression = "";
  u_length = std::strlen(expression) + 1;
  cp_buffer = new char[u_length];
  std::memcpy(cp_buffer, expression, u_length);
  cp_cursor = cp_buffer;
  cp_end = cp_buffer + u_length - 1;
  o_in_range = cp_cursor != cp_end;
}

byte_stream::~byte_stream() { delete[] cp_buffer; }

void byte_stream::v_skip() {
  if (!o_in_range) return;
  ++cp_cursor;
  o_in_range = cp_cursor != cp_end;
}

// ---- lex_token ----

lex_token::lex_token(lexico lex, const char* text, unsigned length)
    : cp_text(new char[length + 1]), lex_class(lex), ltp_next(this), ltp_previous(this) {
  if (length) std::memcpy(cp_text, text, length);
  cp_text[length] = 0;
}

lex_token::~lex_token() { delete[] cp_text; }

void lex_token::v_set(lexico lex, const char* text) {
  size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  delete[] cp_text;
  cp_text = copy;
  lex_class = lex;
}

lex_token* lex_token::ltp_get_next(int n) {
  lex_token* token = this;
  for (int i = 0; i < n; ++i) {
    token = token->ltp_next;
    // The head of the list is the only token of class lex_null.
    if (!token || token->lex_class == lex_null) return nullptr;
  }
  return token;
}

// ---- token_list ----

token_list::token_list() : ltp_head(new lex_token(lex_null, "", 0)), ltp_current(nullptr) {
  ltp_last = ltp_head;
}

token_list::~token_list() {
  lex_token* token = ltp_head->ltp_next;
  while (token != ltp_head) {
    lex_token* next = token->ltp_next;
    delete token;
    token = next;
  }
  delete ltp_head;
}

void token_list::v_add_token(lexico lex, const char* bytes, unsigned length) {
  lex_token* token = new lex_token(lex, bytes, length);
  token->ltp_previous = ltp_head->ltp_previous;
  token->ltp_next = ltp_head;
  ltp_head->ltp_previous->ltp_next = token;
  ltp_head->ltp_previous = token;
  ltp_last = token;
}

void token_list::v_delete_current() {
  lex_token* token = ltp_current;
  if (!token || token == ltp_head) return;
  lex_token* next = token->ltp_next;
  token->ltp_previous->ltp_next = next;
  next->ltp_previous = token->ltp_previous;
  if (ltp_last == token) ltp_last = token->ltp_previous;
  delete token;
  ltp_current = next == ltp_head ? nullptr : next;
}

void token_list::v_delete_next() {
  if (!ltp_current) return;
  lex_token* token = ltp_current->ltp_next;
  if (token == ltp_head) return;
  ltp_current->ltp_next = token->ltp_next;
  token->ltp_next->ltp_previous = ltp_current;
  if (ltp_last == token) ltp_last = ltp_current;
  delete token;
}

lex_token* token_list::ltp_first() const {
  lex_token* first = ltp_head->ltp_next;
  return first == ltp_head ? nullptr : first;
}

void token_list::v_tokenize_expression() {
  ltp_current = ltp_first();
  while (ltp_current && ltp_current->ltp_next != ltp_head) {
    lexico lex = ltp_current->lex_get_value();
    lexico next = ltp_current->ltp_next->lex_get_value();
    if (lex == lex_space) {
      v_delete_current();
      continue;
    }
    const char* merged = nullptr;
    lexico merged_class = lex_null;
    if (lex == lex_slash && next == lex_slash) {
      merged = "//";
      merged_class = lex_2_slash;
    } else if (lex == lex_dot && next == lex_dot) {
      merged = "..";
      merged_class = lex_2_dot;
    } else if (lex == lex_colon && next == lex_colon) {
      merged = "::";
      merged_class = lex_2_colon;
    } else if (lex == lex_lt && next == lex_equal) {
      merged = "<=";
      merged_class = lex_lt_equal;
    } else if (lex == lex_gt && next == lex_equal) {
      merged = ">=";
      merged_class = lex_gt_equal;
    } else if (lex == lex_excl && next == lex_equal) {
      merged = "!=";
      merged_class = lex_not_equal;
    }
    if (merged) {
      ltp_current->v_set(merged_class, merged);
      v_delete_next();
      continue;  // the merged token is examined again
    }
    ltp_current = ltp_current->ltp_next;
  }
}

}  // namespace XPathEngine

// The expression bytes and the token list of the XPath lexer.
#pragma once

#include <cstdint>

#include "xpath_lex_util.h"

namespace XPathEngine {

// A private copy of the expression with a read cursor. Reading at the end reads the terminating
// NUL (class lex_null).
class byte_stream {
 public:
  explicit byte_stream(const char* expression);
  ~byte_stream();
  byte_stream(const byte_stream&) = delete;
  byte_stream& operator=(const byte_stream&) = delete;

  // The byte under the cursor, and its class.
  unsigned char b_top() const { return static_cast<unsigned char>(*cp_cursor); }
  lexico lex_top() const { return lex_get_class(b_top()); }
  // The byte after the cursor (the NUL at the end), and its class.
  unsigned char b_next() const { return o_in_range ? static_cast<unsigned char>(cp_cursor[1]) : 0; }
  lexico lex_next() const { return lex_get_class(b_next()); }
  // Moves the cursor one byte on while it is before the end.
  void v_skip();
  const char* cp_get_cursor() const { return cp_cursor; }
  bool o_is_in_range() const { return o_in_range; }

 private:
  uint64_t u_length;  // strlen + 1
  char* cp_buffer;
  char* cp_cursor;
  char* cp_end;  // the terminating NUL
  bool o_in_range;
};

// One token of a circular doubly linked list.
class lex_token {
 public:
  lex_token(lexico lex, const char* text, unsigned length);
  ~lex_token();
  lex_token(const lex_token&) = delete;
  lex_token& operator=(const lex_token&) = delete;

  // Replaces class and text.
  void v_set(lexico lex, const char* text);
  // The token n places on (n = 0 is this one); null when the walk reaches the list head.
  lex_token* ltp_get_next(int n);
  lex_token* ltp_get_previous() const { return ltp_previous; }
  lexico lex_get_value() const { return lex_class; }
  const char* cp_get_literal() const { return cp_text; }

 private:
  friend class token_list;
  char* cp_text;
  lexico lex_class;
  lex_token* ltp_next;
  lex_token* ltp_previous;
};

// The token list: a circular list around a head token (class lex_null, empty text), with the
// recogniser's current position (null when the input is exhausted).
class token_list {
 public:
  token_list();
  virtual ~token_list();
  token_list(const token_list&) = delete;
  token_list& operator=(const token_list&) = delete;

  // Appends a token (before the head).
  void v_add_token(lexico lex, const char* bytes, unsigned length);
  // Unlinks and frees the current token; its successor becomes current.
  void v_delete_current();
  // Unlinks and frees the token after the current one.
  void v_delete_next();
  // Drops blanks and merges "//", "..", "::", "<=", ">=" and "!=".
  void v_tokenize_expression();

  // The first token after the head, or null for an empty list.
  lex_token* ltp_first() const;

 protected:
  lex_token* ltp_head;
  lex_token* ltp_last;

 public:
  lex_token* ltp_current;
};

}  // namespace XPathEngine

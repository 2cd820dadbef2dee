// Lexical utilities of the XPath engine: the classes of single bytes and of tokens, their display
// texts, the keyword test and the blank normaliser.
#pragma once

#include <string>

namespace XPathEngine {

// Classes of single bytes (0 to 27) and kinds of tokens (28 to 57).
enum lexico {
  lex_null = 0,
  lex_none = 1,
  lex_space = 2,
  lex_digit = 3,
  lex_bchar = 4,
  lex_extend = 5,
  lex_slash = 6,
  lex_at = 7,
  lex_dot = 8,
  lex_minus = 9,
  lex_under = 10,
  lex_colon = 11,
  lex_scolon = 12,
  lex_dquote = 13,
  lex_squote = 14,
  lex_dollar = 15,
  lex_oparen = 16,
  lex_cparen = 17,
  lex_star = 18,
  lex_plus = 19,
  lex_comma = 20,
  lex_lt = 21,
  lex_gt = 22,
  lex_equal = 23,
  lex_obrack = 24,
  lex_cbrack = 25,
  lex_orchar = 26,
  lex_excl = 27,
  lex_ncname = 28,
  lex_number = 29,
  lex_literal = 30,
  lex_2_colon = 31,
  lex_2_slash = 32,
  lex_2_dot = 33,
  lex_not_equal = 34,
  lex_lt_equal = 35,
  lex_gt_equal = 36,
  lex_or = 37,
  lex_and = 38,
  lex_mod = 39,
  lex_div = 40,
  lex_ancestor = 41,
  lex_ancestor_or_self = 42,
  lex_attribute = 43,
  lex_child = 44,
  lex_descendant = 45,
  lex_descendant_or_self = 46,
  lex_following = 47,
  lex_following_sibling = 48,
  lex_namespace = 49,
  lex_parent = 50,
  lex_preceding = 51,
  lex_preceding_sibling = 52,
  lex_self = 53,
  lex_processing_instruction = 54,
  lex_comment = 55,
  lex_node = 56,
  lex_text = 57
};

// The class of every byte value.
extern const lexico lex_char_map[256];

// Display text of a class; "???" for a value above 57.
const char* cp_disp_class_lex(lexico lex);
// The class of one byte.
lexico lex_get_class(unsigned char c);
// Whether the class is one of the thirteen axis names.
bool o_is_axis_name(lexico lex);
// Classifies a name: one of the keywords 37 to 57 when it equals its display text byte for byte
// ("text" only when the byte after it is "("), otherwise an NCName.
lexico lex_test_id(const unsigned char* text, unsigned length, lexico next_class);
// The text without leading and trailing spaces and tabs, inner runs of them made one space.
std::string S_remove_lead_trail(const char* text);

}  // namespace XPathEngine

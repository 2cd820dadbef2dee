#include "xpath_lex_util.h"

#include <cstring>

namespace XPathEngine {

namespace {

// Display texts of the classes 0 to 57.
const char* const cp_lex_texts[] = {
    "null", "<small>none</small>", "space", "digit", "base char", "extender", "slash", "at", "dot",
    "minus", "under", "colon", "semi colon", "double quote", "simple quote", "dollar",
    "opening parenthesis", "closing parenthesis", "star", "plus", "comma", "less than",
    "greater than", "equal", "opening bracket", "closing bracket", "or character (|)",
    "exclamation (!)", "NCName", "Number", "literal", "::", "//", "..", "!=", "<=", ">=", "or",
    "and", "mod", "div", "ancestor", "ancestor-or-self", "attribute", "child", "descendant",
    "descendant-or-self", "following", "following-sibling", "namespace", "parent", "preceding",
    "preceding-sibling", "self", "processing-instruction", "comment", "node", "text"};

constexpr lexico class_of(unsigned c) {
  if (c == 0x00) return lex_null;
  if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20) return lex_space;
  if (c >= '0' && c <= '9') return lex_digit;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return lex_bchar;
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8) return lex_bchar;
  if (c == 0xB7) return lex_extend;
  switch (c) {
    case '/': return lex_slash;
    case '@': return lex_at;
    case '.': return lex_dot;
    case '-': return lex_minus;
    case '_': return lex_under;
    case ':': return lex_colon;
    case ';': return lex_scolon;
    case '"': return lex_dquote;
    case '\'': return lex_squote;
    case '$': return lex_dollar;
    case '(': return lex_oparen;
    case ')': return lex_cparen;
    case '*': return lex_star;
    case '+': return lex_plus;
    case ',': return lex_comma;
    case '<': return lex_lt;
    case '>': return lex_gt;
    case '=': return lex_equal;
    case '[': return lex_obrack;
    case ']': return lex_cbrack;
    case '|': return lex_orchar;
    case '!': return lex_excl;
    default: return lex_none;
  }
}

struct char_map {
  lexico table[256];
  constexpr char_map() : table() {
    for (unsigned c = 0; c < 256; ++c) table[c] = class_of(c);
  }
};

constexpr char_map char_map_value;

}  // namespace

const lexico lex_char_map[256] = {
#define XPATH_ROW(b)                                                                           \
  char_map_value.table[b + 0], char_map_value.table[b + 1], char_map_value.table[b + 2],       \
      char_map_value.table[b + 3], char_map_value.table[b + 4], char_map_value.table[b + 5],   \
      char_map_value.table[b + 6], char_map_value.table[b + 7], char_map_value.table[b + 8],   \
      char_map_value.table[b + 9], char_map_value.table[b + 10], char_map_value.table[b + 11], \
      char_map_value.table[b + 12], char_map_value.table[b + 13], char_map_value.table[b + 14], \
      char_map_value.table[b + 15]
    XPATH_ROW(0x00), XPATH_ROW(0x10), XPATH_ROW(0x20), XPATH_ROW(0x30),
    XPATH_ROW(0x40), XPATH_ROW(0x50), XPATH_ROW(0x60), XPATH_ROW(0x70),
    XPATH_ROW(0x80), XPATH_ROW(0x90), XPATH_ROW(0xA0), XPATH_ROW(0xB0),
    XPATH_ROW(0xC0), XPATH_ROW(0xD0), XPATH_ROW(0xE0), XPATH_ROW(0xF0)
#undef XPATH_ROW
};

const char* cp_disp_class_lex(lexico lex) {
  unsigned u = static_cast<unsigned>(lex);
  if (u > static_cast<unsigned>(lex_text)) return "???";
  return cp_lex_texts[u];
}

lexico lex_get_class(unsigned char c) { return lex_char_map[c]; }

bool o_is_axis_name(lexico lex) { return lex >= lex_ancestor && lex <= lex_self; }

lexico lex_test_id(const unsigned char* text, unsigned length, lexico next_class) {
  for (int i = lex_or; i <= lex_text; ++i) {
    const char* keyword = cp_lex_texts[i];
    if (std::strlen(keyword) == length && std::memcmp(keyword, text, length) == 0) {
      if (i == lex_text && next_class != lex_oparen) return lex_ncname;
      return static_cast<lexico>(i);
    }
  }
  return lex_ncname;
}

std::string S_remove_lead_trail(const char* text) {
  std::string result;
  if (!text) return result;
  const char* begin = text;
  while (*begin == ' ' || *begin == '\t') ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  bool in_blank = false;
  for (const char* p = begin; p < end; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!in_blank) result += ' ';
      in_blank = true;
    } else {
      result += *p;
      in_blank = false;
    }
  }
  return result;
}

}  // namespace XPathEngine

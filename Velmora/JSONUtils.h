// JSON reader and writer.
//
// The reader turns JSON text into a typeProperty tree whose leaves are all tagged texts:
//   object -> map, each key "\s" + the decoded member name
//   array  -> vector, elements in order
//   string -> "\s" + the decoded text
//   number -> "\d" + the number's characters exactly as written
//   true, false, null -> "\btrue", "\bfalse", "\bnull"
// It works on the whole text held as one wide string and a position that each reading
// operation starts at and leaves just after what it read. Whitespace is every character from
// U+0000 to U+0020; the end of the text matches nothing. Arrays and objects nest at most
// CJSONUtils::MaxNestingDepth levels deep.
//
// The writer appends such a tree to a wide string as indented JSON text.
//
// Every operation that returns a code returns 0 or -1 and hands failures to the error funnel.
// No state lasts between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class typeProperty;

namespace Pelux {

// Orders map keys by plain comparison of their character codes.
struct structKeySorter {
  bool operator()(const std::wstring& left, const std::wstring& right) const {
    return left < right;
  }
};

class CJSONUtils {
 public:
  // Deepest nesting of arrays and objects the reader accepts.
  static const int32_t MaxNestingDepth = 1000;

  // ---- reader ----

  // Reads the file (UTF-16 with a byte-order mark, else UTF-8), turns every line feed into a
  // blank and reads one value from its start into `out`; what follows that value is not read.
  // The file is read as CFileUtils::ReadFromTextFile does (a regular file, no link at its name),
  // within CFileUtils::kMaxJsonSize. The code of a failed read, or -1 for text that is not a
  // JSON value.
  static int32_t ConvertJSONFileToTypeProperty(const std::wstring& path, typeProperty& out);
  // One value of any kind. A single "(" right before the value is stepped over. On a failing
  // string, literal or number `out` is not changed; a failing array or object keeps what was
  // read before the error.
  static int32_t ConvertDataToTypeProperty(const std::wstring& text, size_t& pos,
                                           typeProperty& out);
  // The rest of an array, `pos` just after "[": `out` becomes a vector.
  static int32_t ConvertDataToVector(const std::wstring& text, size_t& pos, typeProperty& out);
  // The rest of an object, `pos` just after "{": `out` becomes a map.
  static int32_t ConvertDataToMap(const std::wstring& text, size_t& pos, typeProperty& out);
  // The rest of a string, `pos` just after the opening quotation mark: "\s" + decoded text.
  static int32_t ConvertDataToString(const std::wstring& text, size_t& pos, std::wstring& out);
  // A run of the characters 0-9 + - . e E: "\d" + the run.
  static int32_t ConvertDataToNumber(const std::wstring& text, size_t& pos, std::wstring& out);
  // The rest of true, false or null, `pos` just after the first letter: "\btrue", "\bfalse"
  // or "\bnull".
  static int32_t ConvertDataToSpecialCase(const std::wstring& text, size_t& pos,
                                          std::wstring& out);
  // Value of exactly four hexadecimal digits.
  static int32_t ConvertDataToHexQuad(const std::wstring& quad, wchar_t& out);
  // Moves `pos` over whitespace, stopping at the end of the text.
  static void IgnoreWhitespace(const std::wstring& text, size_t& pos);

  // ---- text operations ----

  // Replaces each backslash followed by "u" and four hexadecimal digits by that character (a
  // high and a low surrogate escape in a row by the one character they make); each escape is
  // decoded once. A lone surrogate, or a "\u" without four hexadecimal digits, gives -1 and
  // leaves the text as it was. A backslash followed by anything else stays.
  static int32_t UnescapeJSONString(std::wstring& text);
  // Replaces the text by its JSON-escaped form (quotation mark, backslash, \b \t \n \f \r,
  // "\u" + four lowercase hexadecimal digits for the rest outside U+0020 to U+007E, a pair of
  // them for a character above U+FFFF). Returns 0.
  static int32_t EscapeJSONString(std::wstring& text);
  // Appends a line feed and `count` tabs.
  static void ApplyIndentAmouont(std::wstring& text, int32_t count);

  // ---- writer ----
  // Each appends to `text`; on a failure what was appended so far stays.

  // Any value by its kind: text, vector, map, or an integer in decimal. An empty value, a time
  // or a byte stream gives -1.
  static int32_t ConvertJSONDataToString(const typeProperty& value, std::wstring& text,
                                         int32_t indent);
  // A tagged text: "\s" quoted and escaped, "\b" and "\d" with the tag dropped; any other
  // text gives -1 and appends nothing.
  static int32_t ConvertJSONStringToString(const typeProperty& value, std::wstring& text);
  // "[ " + the elements joined by "," + "]", all on one line.
  static int32_t ConvertJSONVectorToString(const typeProperty& value, std::wstring& text,
                                           int32_t indent);
  // "{", then per key in ascending order a line feed, indent + 1 tabs, key, ": ", value, with
  // ", " between entries; then a line feed, indent tabs and "}".
  static int32_t ConvertJSONMapToString(const typeProperty& value, std::wstring& text,
                                        int32_t indent);

 private:
  // The readers with the count of arrays and objects enclosing the position.
  static int32_t ReadValue(const std::wstring& text, size_t& pos, typeProperty& out,
                           int32_t depth);
  static int32_t ReadVector(const std::wstring& text, size_t& pos, typeProperty& out,
                            int32_t depth);
  static int32_t ReadMap(const std::wstring& text, size_t& pos, typeProperty& out,
                         int32_t depth);
};

}  // namespace Pelux

using Pelux::CJSONUtils;

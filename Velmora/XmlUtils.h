// Raw-text XML scanner: finds elements, attribute values and element text in XML held as a
// wide string by searching for markers, without building a document tree.
//
// Positions are character indexes; std::wstring::npos (all bits set) means "no position".
// A range is a from position (where searching starts) and a to position; its limit is the to
// position, or the last position of the text when the to position is not less than its length.
// An element's span runs from its "<" to the ">" of its end tag, or, for a self-closing element,
// to the position just after its "/>". A value's span is inclusive: an empty value has its end
// one less than its start.
//
// Every failure passes through the error funnel. Codes: 0 success, -6 no such element or
// attribute in the range, -3 malformed or unterminated markup, or no value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CXmlUtils {
 public:
  // Span of the first element `name` in the range: 0, -6 or -3.
  static int32_t GetElementPos(const std::wstring& text, const std::wstring& name, uint64_t from,
                               uint64_t to, uint64_t& start, uint64_t& end);
  // Spans of all elements `name` in the range, in order: 0 or -3.
  static int32_t GetElementsPos(const std::wstring& text, uint64_t from, uint64_t to,
                                const std::wstring& name,
                                std::vector<std::pair<uint32_t, uint32_t>>& spans);
  // Text of each element `name` (tags included), in order.
  static int32_t GetElements(const std::wstring& text, const std::wstring& name,
                             std::vector<std::wstring>& elements);
  // Span of the double-quoted value of attribute `name` in the range: 0, -6 or -3.
  static int32_t GetAttributePos(const std::wstring& text, const std::wstring& name,
                                 uint64_t from, uint64_t to, uint64_t& start, uint64_t& end);
  // Value of the first attribute `name` anywhere in the text.
  static int32_t GetAttribute(const std::wstring& text, const std::wstring& name,
                              std::wstring& value);
  // Span of the text between the first tag's ">" and the last "<" of the range: 0 or -3.
  static int32_t GetValuePos(const std::wstring& text, uint64_t from, uint64_t to,
                             uint64_t& start, uint64_t& end);
  // That text for the whole document.
  static int32_t GetValue(const std::wstring& text, std::wstring& value);
  // The attribute's value of the first element `element`, or its inner text when `attribute`
  // is empty: 0, -6 or -3.
  static int32_t GetFirstElementValue(const std::wstring& text, const std::wstring& element,
                                      const std::wstring& attribute, std::wstring& value);
  // The same for every element `element`, in order.
  static int32_t GetElementValue(const std::wstring& text, const std::wstring& element,
                                 const std::wstring& attribute,
                                 std::vector<std::wstring>& values);
};

// peluxdiagnose's mask: the answers of password prompts and the lines of password files.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

void MaskPromptAnswers(const std::wstring& text, Masked& masked) {
  static const wchar_t kPrompt[] = L"password for ";
  size_t colonFrom = npos;
  size_t colon = 0;
  size_t answered = 0;  // where the last answer masked ends
  size_t angle = npos;  // the last '<' before the colon found
  for (size_t at = 0; at + 13 <= text.size(); ++at) {
    if (at < answered || !MatchesAt(text, at, kPrompt) ||
        (at > 0 && IsWordCharacter(text[at - 1])))
      continue;
    const size_t from = at + 13;
    if (from < colonFrom || from > colon) {
      colonFrom = from;
      colon = from;
      angle = npos;
      while (colon < text.size() && !IsLineEnd(text[colon]) &&
             !(text[colon] == L':' && (colon + 1 >= text.size() || IsSpace(text[colon + 1])))) {
        if (text[colon] == L'<') angle = colon;
        ++colon;
      }
    }
    if (colon >= text.size() || text[colon] != L':') continue;
    // What a prompt asks for is a name, a user or an address; one holding an object's
    // description is a sentence ("No password for network <CWNetwork: 0x6000...>").
    if (angle != npos && angle >= from) continue;
    size_t start = colon + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    const size_t end = LineEnd(text, start);
    if (end > start) masked.Mask(start, end);
    answered = end;
  }
}

namespace {

// The end of a field of a password file's line from `at`: to its ':' (a '\' taking the
// character after it) or the line's end; npos when a blank stands in it first.
size_t FieldEnd(const std::wstring& text, size_t at) {
  for (; at < text.size() && text[at] != L':' && !IsLineEnd(text[at]); ++at) {
    if (IsBlank(text[at])) return npos;
    if (text[at] == L'\\' && at + 1 < text.size() && !IsLineEnd(text[at + 1])) ++at;
  }
  return std::min(at, text.size());
}

// Whether [start, end) is a number of one or two digits: an hour, a minute or a second.
bool IsTimePart(const std::wstring& text, size_t start, size_t end) {
  return end > start && end - start <= 2 && std::all_of(text.begin() + start, text.begin() + end, IsDigit);
}

}  // namespace

void MaskPasswordFileLines(const std::wstring& text, Masked& masked) {
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    size_t at = line;
    size_t field = 0;
    size_t starts[4];
    size_t ends[4];
    for (; field < 4; ++field) {
      const size_t end = FieldEnd(text, at);
      if (end == npos || end == at || end >= text.size() || text[end] != L':') break;
      if (field == 1 && !WordIs(text, at, end, L"*") &&
          !std::all_of(text.begin() + at, text.begin() + end, IsDigit))
        break;
      starts[field] = at;
      ends[field] = end;
      at = end + 1;
    }
    if (field < 4) continue;
    size_t hostDigits = ends[0];
    while (hostDigits > starts[0] && IsDigit(text[hostDigits - 1])) --hostDigits;
    const bool hostTime = IsTimePart(text, hostDigits, ends[0]) &&
                          (hostDigits == starts[0] || text[hostDigits - 1] == L'T');
    if (IsTimePart(text, starts[1], ends[1]) && (IsTimePart(text, starts[2], ends[2]) || hostTime))
      continue;
    size_t end = at;
    while (end < text.size() && !IsLineEnd(text[end]) && text[end] != L':') {
      if (text[end] == L'\\' && end + 1 < text.size() && !IsLineEnd(text[end + 1])) ++end;
      ++end;
    }
    end = std::min(end, text.size());
    if (end > at && (end >= text.size() || text[end] != L':')) masked.Mask(at, end);
  }
}

}  // namespace masking

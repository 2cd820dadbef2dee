// peluxdiagnose's mask: the passwords of calls, named values, secret blocks and user and password pairs.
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

namespace {

// The row of kCallRows the name ending at `end` (before its '(' or blank) is, or nullptr.
const CallRow* CallAt(const std::wstring& text, size_t end) {
  for (const CallRow& row : kCallRows) {
    const size_t length = std::wcslen(row.name);
    if (end < length || !MatchesAt(text, end - length, row.name)) continue;
    const size_t at = end - length;
    if (at == 0 || !IsWordCharacter(text[at - 1]) || BeginsWord(text, at)) return &row;
  }
  return nullptr;
}

}  // namespace

void MaskCallArguments(const std::wstring& text, Masked& masked) {
  struct Open {
    const CallRow* row;  // nullptr: a bracket of no call of the table
    size_t argument;     // the argument the walk is in
    bool alone;          // the argument has held nothing but blanks and one string so far
    size_t start = npos, end = 0;  // that string
  };
  std::vector<Open> open;
  const auto closeArgument = [&](Open& call) {
    if (call.row != nullptr && call.alone && call.start != npos &&
        call.argument == call.row->argument)
      masked.Mask(call.start, call.end);
    call.alone = true;
    call.start = npos;
  };
  for (size_t at = 0; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (IsLineEnd(c)) {
      open.clear();
      continue;
    }
    if (c == L'(' || c == L'[' || c == L'{') {
      const CallRow* row = nullptr;
      if (c == L'(') {
        size_t name = at;
        while (name > 0 && IsBlank(text[name - 1])) --name;
        row = CallAt(text, name);
      }
      if (!open.empty() && open.back().start == npos) open.back().alone = false;
      if (open.size() < 64) open.push_back(Open{row, 1, true});
      continue;
    }
    if (c == L')' || c == L']' || c == L'}') {
      if (!open.empty()) {
        closeArgument(open.back());
        open.pop_back();
      }
      continue;
    }
    if (c == L',' && !open.empty()) {
      closeArgument(open.back());
      ++open.back().argument;
      continue;
    }
    if (IsQuote(c)) {
      const size_t end = ClosingQuote(text, at + 1, c);
      if (!open.empty()) {
        Open& call = open.back();
        if (call.start == npos && call.alone) {
          call.start = at + 1;
          call.end = end;
        }
      } else if (at > 0 && IsBlank(text[at - 1])) {
        // A command's first argument after a blank.
        size_t name = at;
        while (name > 0 && IsBlank(text[name - 1])) --name;
        const CallRow* row = CallAt(text, name);
        if (row != nullptr && row->argument == 1 && end > at + 1) masked.Mask(at + 1, end);
      }
      if (end >= text.size() || IsLineEnd(text[end])) {
        at = end - 1;
        continue;
      }
      at = end;
      continue;
    }
    if (!open.empty() && !IsBlank(c) && open.back().start == npos) open.back().alone = false;
  }
}

void MaskNamedValues(const std::wstring& text, Masked& masked) {
  static const wchar_t kName[] = L"\"name\"";
  static const wchar_t kValue[] = L"\"value\"";
  const auto stringAfter = [&](size_t key, size_t length, size_t& start, size_t& end) {
    size_t at = key + length;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != L':') return false;
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != L'"') return false;
    start = at + 1;
    end = ClosingQuote(text, start, L'"');
    return true;
  };
  size_t at = 0;
  while ((at = text.find(kName, at)) != npos) {
    size_t start, end;
    if (!stringAfter(at, 6, start, end) || SecretWordIn(text, start, end) == npos) {
      at += 6;
      continue;
    }
    size_t depth = 0;
    for (at = end; at < text.size(); ++at) {
      const wchar_t c = text[at];
      if (c == L'{' || c == L'[') ++depth;
      if ((c == L'}' || c == L']') && depth-- == 0) break;
      if (c != L'"') continue;
      if (text.compare(at, 6, kName) == 0) break;
      size_t valueStart, valueEnd;
      if (depth == 0 && text.compare(at, 7, kValue) == 0 &&
          stringAfter(at, 7, valueStart, valueEnd)) {
        if (valueEnd > valueStart) masked.Mask(valueStart, valueEnd);
        at = valueEnd;
        break;
      }
    }
  }
}

void MaskSecretBlocks(const std::wstring& text, Masked& masked) {
  for (size_t at = text.find(L'{'); at != npos; at = text.find(L'{', at + 1)) {
    size_t label = at;
    while (label > 0 && IsBlank(text[label - 1])) --label;
    if (label == 0 || text[label - 1] != L'"') continue;
    const size_t labelEnd = label - 1;
    size_t labelStart = labelEnd;
    while (labelStart > 0 && IsKeyCharacter(text[labelStart - 1])) --labelStart;
    if (labelStart == 0 || text[labelStart - 1] != L'"' ||
        SecretWordIn(text, labelStart, labelEnd) == npos)
      continue;
    size_t depth = 0;
    size_t end = at;
    for (; end < text.size(); ++end) {
      if (text[end] == L'{') ++depth;
      if (text[end] == L'}' && --depth == 0) break;
      if (text[end] == L'"') {
        end = ClosingQuote(text, end + 1, L'"');
        if (end >= text.size()) break;
      }
      if (depth != 1 || !(MatchesAt(text, end, L"default") || MatchesAt(text, end, L"value")) ||
          IsKeyCharacter(text[end - 1]))
        continue;
      size_t value = end + (text[end] == L'd' ? 7 : 5);
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'=') continue;
      ++value;
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'"') continue;
      const size_t close = ClosingQuote(text, value + 1, L'"');
      if (close > value + 1) masked.Mask(value + 1, close);
      end = close;
    }
    at = std::max(at, std::min(end, text.size() - 1));
  }
}

void MaskUserPasswordPairs(const std::wstring& text, Masked& masked) {
  static const wchar_t kBundle[] = L"BUNDLE_";
  for (size_t at = text.find(kBundle); at != npos; at = text.find(kBundle, at + 1)) {
    if (at > 0 && IsKeyCharacter(text[at - 1])) continue;
    size_t end = at + 7;
    while (end < text.size() && IsKeyCharacter(text[end])) ++end;
    if (text.find(L"__", at + 7) >= end) continue;  // a host's dots are written "__"
    size_t value = end;
    while (value < text.size() && IsBlank(text[value])) ++value;
    if (value >= text.size() || !IsOneOf(text[value], L":=")) continue;
    ++value;
    while (value < text.size() && IsBlank(text[value])) ++value;
    const bool quoted = value < text.size() && IsQuote(text[value]);
    const size_t start = value + (quoted ? 1 : 0);
    size_t stop = start;
    while (stop < text.size() && !IsSpace(text[stop]) && !(quoted && text[stop] == text[value]))
      ++stop;
    const size_t colon = text.find(L':', start);
    if (colon < stop && colon + 1 < stop) masked.Mask(colon + 1, stop);
    at = std::max(at, stop == 0 ? 0 : stop - 1);
  }
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    size_t at = line;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != L'[') continue;
    const size_t host = at + 1;
    size_t close = host;
    while (close < text.size() && (IsKeyCharacter(text[close]))) ++close;
    if (close >= text.size() || text[close] != L']' ||
        std::find(text.begin() + host, text.begin() + close, L'.') == text.begin() + close)
      continue;
    at = close + 1;
    if (at < text.size() && text[at] == L':') {
      ++at;
      while (at < text.size() && IsDigit(text[at])) ++at;
    }
    if (at >= text.size() || !IsBlank(text[at])) continue;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t pair = at;
    while (at < text.size() && !IsSpace(text[at])) ++at;
    const size_t end = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size() && !IsLineEnd(text[at])) continue;
    const size_t colon = text.find(L':', pair);
    if (colon < end && colon > pair && colon + 1 < end) masked.Mask(colon + 1, end);
  }
}

}  // namespace masking

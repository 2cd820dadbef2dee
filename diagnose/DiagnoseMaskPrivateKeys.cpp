// peluxdiagnose's mask: the bodies of private keys' PEM blocks.
#include "DiagnoseMaskFind.h"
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

// What a line of a PEM block's body [start, end) holds: nothing, base64 (the key itself) or a
// header of the encrypted and SSH forms ("Proc-Type: 4,ENCRYPTED", "Comment: ..."); anything
// else is no line of a block.
enum class BlockLine { Empty, Base64, Header, Other };

BlockLine BlockLineKind(const std::wstring& text, size_t start, size_t end) {
  while (start < end && IsSpace(text[start])) ++start;
  while (end > start && IsSpace(text[end - 1])) --end;
  if (start == end) return BlockLine::Empty;
  size_t at = start;
  while (at < end && (IsAsciiAlphaNumeric(text[at]) || IsOneOf(text[at], L"+/="))) ++at;
  if (at == end) return BlockLine::Base64;
  for (const wchar_t* header : {L"Proc-Type:", L"DEK-Info:", L"Comment:", L"Subject:"}) {
    if (text.compare(start, std::wcslen(header), header) == 0) return BlockLine::Header;
  }
  return BlockLine::Other;
}

}  // namespace

void MaskPrivateKeys(const std::wstring& text, Masked& masked) {
  static const FixedText kBegin(L"-----BEGIN");
  static const FixedText kEnd(L"-----END");
  static const size_t kLongestLabel = 64;
  size_t endFrom = npos;  // the last look for an END line: from where, and what it found
  size_t endFound = 0;
  bool beginLooked = false;  // the last look for a BEGIN line after a block's body, and its find
  size_t nextBegin = npos;
  size_t at = 0;
  while ((at = kBegin.In(text, at)) != npos) {
    const size_t label = at + kBegin.size();
    at = label;
    size_t labelEnd = label;
    bool secret = false;
    while (labelEnd < text.size() && labelEnd - label < kLongestLabel &&
           !IsLineEnd(text[labelEnd]) && text[labelEnd] != L'\\' &&
           text.compare(labelEnd, 5, L"-----") != 0) {
      secret = secret || MatchesAt(text, labelEnd, L"private key");
      ++labelEnd;
    }
    if (!secret) continue;
    size_t body = labelEnd + (text.compare(labelEnd, 5, L"-----") == 0 ? 5 : 0);
    // Every block that begins before the END found last ends there too: a text of many BEGIN
    // lines is looked through once.
    if (body < endFrom || body > endFound) {
      endFrom = body;
      endFound = kEnd.In(text, body);
    }
    size_t end = endFound;
    // The END line of the BEGIN line's label closes the block whatever its body's lines hold,
    // when no other block begins before it. Otherwise the END line follows on the BEGIN line
    // itself, or after lines of the body only.
    const size_t labelLength = labelEnd - label;
    const size_t endLabel = end == npos ? npos : end + kEnd.size();
    const bool labelled = endLabel != npos && endLabel + labelLength + 5 <= text.size() &&
                          text.compare(endLabel, labelLength, text, label, labelLength) == 0 &&
                          text.compare(endLabel + labelLength, 5, L"-----") == 0;
    if (labelled && (!beginLooked || (nextBegin != npos && nextBegin < body))) {
      beginLooked = true;
      nextBegin = kBegin.In(text, body);
    }
    const bool closed = labelled && (nextBegin == npos || nextBegin > end);
    const size_t beginLineEnd = LineEnd(text, body);
    size_t line = beginLineEnd;
    if (!closed && (end == npos || end > beginLineEnd)) {
      while (line < text.size() && (end == npos || line < end)) {
        const size_t next = LineEnd(text, line + 1);
        if (BlockLineKind(text, line + 1, std::min(next, end)) == BlockLine::Other) break;
        line = next;
      }
      if (end == npos || line < end) {
        if (body < beginLineEnd) masked.Mask(body, beginLineEnd);
        for (size_t start = beginLineEnd; start < line;) {
          const size_t next = LineEnd(text, start + 1);
          if (BlockLineKind(text, start + 1, next) == BlockLine::Base64) {
            size_t first = start + 1;
            size_t last = next;
            while (IsSpace(text[first])) ++first;
            while (IsSpace(text[last - 1])) --last;
            masked.Mask(first, last);
          }
          start = next;
        }
        at = line;
        continue;
      }
    }
    at = end;
    // The block's own line ends stay, real or written as "\n".
    for (bool trimmed = true; trimmed && body < end;) {
      trimmed = IsSpace(text[body]) || text.compare(body, 2, L"\\n") == 0;
      if (trimmed) body += IsSpace(text[body]) ? 1 : 2;
    }
    for (bool trimmed = true; trimmed && end > body;) {
      trimmed = IsSpace(text[end - 1]) || (end - body >= 2 && text.compare(end - 2, 2, L"\\n") == 0);
      if (trimmed) end -= IsSpace(text[end - 1]) ? 1 : 2;
    }
    if (end > body) masked.Mask(body, end);
  }
}

}  // namespace masking

// ArchiveText: where an entry's text stops being UTF-8, in the words both the reader and the
// archive tool use.
#include "ArchiveText.h"

#include <cstdint>
#include <cstring>

#include <utf8.h>

namespace Pelux {

size_t archiveTextLength(const char* bytes, size_t length) {
  const void* nul = std::memchr(bytes, 0, length);
  return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - bytes);
}

std::string archiveTextFault(const char* text, size_t length) {
  // Plain ASCII is well-formed: skipped eight bytes at a time, as the tables are megabytes.
  size_t start = 0;
  while (length - start >= 8) {
    uint64_t word;
    std::memcpy(&word, text + start, 8);
    if (word & 0x8080808080808080ULL) break;
    start += 8;
  }
  const char* const end = text + length;
  const char* const bad = utf8::find_invalid(text + start, end);
  if (bad == end) return std::string();
  return archiveBadByteText(text, static_cast<size_t>(bad - text));
}

std::string archiveBadByteText(const char* text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line;
  return "byte " + std::to_string(offset) + " (line " + std::to_string(line) + ") is not UTF-8";
}

}  // namespace Pelux

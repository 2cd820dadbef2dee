// ArchiveText: where an entry's text stops being UTF-8, in the words both the reader and the
// archive tool use.
#include "ArchiveText.h"

#include <cstdint>
#include <cstring>

#include <utf8.h>

namespace Pelux {

namespace {

// The wide encoding the bytes are in, told by a byte-order mark or by where the NUL bytes stand
// among the first four (XML and scripts begin with ASCII, whose wide forms hold them), with
// the iconv source encoding that converts them. A mark of UTF-32LE begins like one of UTF-16LE
// and is looked for first.
struct WideEncoding {
  const char* name;
  const char* iconvName;
  bool marked;
};

bool wideEncoding(const unsigned char* b, size_t length, WideEncoding& found) {
  if (length >= 4 && b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF)
    found = {"UTF-32BE", "UTF-32", true};
  else if (length >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00)
    found = {"UTF-32LE", "UTF-32", true};
  else if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF)
    found = {"UTF-16BE", "UTF-16", true};
  else if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE)
    found = {"UTF-16LE", "UTF-16", true};
  else if (length < 4)
    return false;
  else if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] != 0)
    found = {"UTF-32BE", "UTF-32BE", false};
  else if (b[0] != 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
    found = {"UTF-32LE", "UTF-32LE", false};
  else if (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0)
    found = {"UTF-16BE", "UTF-16BE", false};
  else if (b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0)
    found = {"UTF-16LE", "UTF-16LE", false};
  else
    return false;
  return true;
}

}  // namespace

size_t archiveTextLength(const char* bytes, size_t length) {
  const void* nul = std::memchr(bytes, 0, length);
  return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - bytes);
}

std::string archiveTextFault(const char* bytes, size_t length) {
  WideEncoding wide;
  if (wideEncoding(reinterpret_cast<const unsigned char*>(bytes), length, wide))
    return std::string("the text is ") + wide.name +
           (wide.marked ? " (it begins with a byte-order mark)" : " (by the NUL bytes of its first characters)") +
           ", not UTF-8: convert it with iconv -f " + wide.iconvName + " -t UTF-8";
  length = archiveTextLength(bytes, length);
  // Plain ASCII is well-formed: skipped eight bytes at a time, as the tables are megabytes.
  size_t start = 0;
  while (length - start >= 8) {
    uint64_t word;
    std::memcpy(&word, bytes + start, 8);
    if (word & 0x8080808080808080ULL) break;
    start += 8;
  }
  const char* const end = bytes + length;
  const char* const bad = utf8::find_invalid(bytes + start, end);
  if (bad == end) return std::string();
  return archiveBadByteText(bytes, static_cast<size_t>(bad - bytes));
}

std::string archiveBadByteText(const char* text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line;
  return "byte " + std::to_string(offset) + " (line " + std::to_string(line) + ") is not UTF-8";
}

}  // namespace Pelux

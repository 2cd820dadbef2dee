// ArchiveText: the one rule for the text of an encrypted archive's entry, shared by the archive
// reader and the archive tool, so that the tool never writes an entry the reader then refuses.
#pragma once

#include <cstddef>
#include <string>

namespace Pelux {

// How many of the `length` decoded bytes at `bytes` are the entry's text: those before the
// first NUL byte (the decoder ends its output with one).
size_t archiveTextLength(const char* bytes, size_t length);

// Empty when the `length` bytes at `bytes` (a source file as read, or an entry as decoded) are
// a text the reader takes: UTF-8 throughout up to the first NUL byte, where the text ends.
// Otherwise why not. A text in UTF-16 or UTF-32, told by its byte-order mark or by the NUL
// bytes of its first characters, is named as such with the conversion that mends it ("the
// text is UTF-16LE (it begins with a byte-order mark), not UTF-8: convert it with iconv -f
// UTF-16 -t UTF-8"), since its first NUL byte would otherwise end it after a character or
// none. Any other text names the first byte that is not part of a well-formed sequence (a
// surrogate, a value past U+10FFFF, an overlong form and a sequence cut off by the end
// included) by its offset from the start, counted from 0, and its line: "byte 1234 (line 12)
// is not UTF-8". A Latin-1 "é", or a whole file in another encoding whatever its XML
// declaration says, is refused so: the text decides what the framework runs, and a conversion
// that guessed would read it otherwise.
std::string archiveTextFault(const char* bytes, size_t length);

// The same words for a bad byte found elsewhere (at `offset` of `text`).
std::string archiveBadByteText(const char* text, size_t offset);

}  // namespace Pelux

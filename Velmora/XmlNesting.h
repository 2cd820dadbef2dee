#pragma once

#include <cstddef>

namespace Pelux {

// How TinyXML is told to read a text: always as UTF-8, or as it finds out itself (byte by byte
// until a byte-order mark or the first declaration selects UTF-8).
enum class XmlTextEncoding { Utf8, Detect };

// True when TinyXML, reading `text` in `encoding`, nests elements at most `limit` deep. TinyXML
// parses, copies and frees a document by recursion, so a document nested deeper would run a
// thread out of stack. The text is walked the way TinyXML's parser reads it, without building
// anything and without recursion; where TinyXML would stop with an error the walk stops too,
// since nothing after that point is parsed. False as well when the text holds a UTF-8 lead byte
// whose following bytes run past its end (TinyXML would read beyond the text).
bool XmlNestingWithin(const char* text, size_t limit, XmlTextEncoding encoding);

}  // namespace Pelux

// XmlWellFormed: whether a UTF-8 text is a well-formed XML document, and where it first is not.
//
// TinyXML reads past much that XML forbids (a comment holding "--", text or a second element
// after the root, an undefined entity, a control character) and reads such a text as something
// its author did not write. A text that must mean what it says (the data tables) is checked
// here first, so that a fault is named where it is, with its line and column, instead of
// showing up later as a table missing.
#pragma once

#include <cstddef>
#include <string>

namespace Pelux {

// Where a text stops being well-formed XML: `what` says what is wrong there ("\"--\" inside a
// comment ..."), empty when nothing is. `line` counts from 1 (a line ends at LF, CR LF or CR);
// `column` counts the characters of that line before the place, from 1.
struct XmlFault {
  size_t line = 0;
  size_t column = 0;
  std::string what;
  explicit operator bool() const { return !what.empty(); }
};

// The first fault of the `length` bytes at `text` as an XML 1.0 document (UTF-8, an optional
// byte-order mark first): one root element, nothing but comments, processing instructions, a
// document type and white space around it; a declaration only at the very start, whose
// encoding is not UTF-16 or UTF-32; tags that nest and match; quoted attribute values without
// '<', each attribute once in its tag; "&" only in a reference; no "--" inside a comment and no
// "]]>" in text; only XML characters, in well-formed UTF-8; at most one ':' in an element's or
// attribute's name, as namespaces allow.
//
// Well-formed XML that TinyXML would read as something else is a fault as well, named as such:
// a reference to an entity other than the five predefined ones (TinyXML replaces no other), a
// document type with an internal subset or another ">" inside, and a processing instruction
// holding ">" (TinyXML ends either at its first ">"), a processing instruction whose target begins with "xml" (TinyXML
// reads it as a declaration), an element name beginning with ":" (TinyXML reads no element
// there), and elements nested more than `maxNesting` deep (TinyXML recurses once per level).
// The encoding a declaration names is not looked at beyond UTF-16 and UTF-32: the text is read
// as UTF-8.
XmlFault XmlWellFormedFault(const char* text, size_t length, size_t maxNesting);

// The line and column of the byte at `offset` of `text`, counted as XmlFault counts them.
void XmlPlace(const char* text, size_t offset, size_t& line, size_t& column);

// "line L, column C: <what>".
std::string XmlFaultText(const XmlFault& fault);

}  // namespace Pelux

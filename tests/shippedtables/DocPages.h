// Reading the pages of docs/ that tests hold to the library: a section, its tables and code
// blocks, and values written the way typeProperty::toString writes them.
#pragma once

#include <string>
#include <vector>

#include "Property.h"

namespace docpages {

// The lines of docs/<page> under the heading `heading` (a whole line such as "## Conventions"),
// up to the next heading of the same or a higher level. Fails the test when there is none.
std::vector<std::string> Section(const std::string& page, const std::string& heading);

// The rows of the table number `index` (from 0) in `lines`, header and separator left out, each
// its cells trimmed, backticks kept.
std::vector<std::vector<std::string>> TableRows(const std::vector<std::string>& lines,
                                                size_t index = 0);
// The first table's header cells.
std::vector<std::string> TableHeader(const std::vector<std::string>& lines);

// The lines of the fenced code block number `index` (from 0) of the language `language` ("sh",
// "cpp"); empty when there is none.
std::vector<std::string> CodeBlock(const std::vector<std::string>& lines,
                                   const std::string& language, size_t index = 0);

// Writes the lines to a script file and runs it with /bin/sh: its exit status, or -1.
int RunShellLines(const std::vector<std::string>& lines);

// A cell with its surrounding backticks taken off.
std::string Unquoted(const std::string& cell);

// The parts of `text` between the separators, in order (one empty part for an empty text).
std::vector<std::string> Split(const std::string& text, const std::string& separator);

// A value written as toString writes it ("<a,b>", "[key=value,...]", a plain text), in a form
// that compares equal however the map entries are ordered. A list whose last element is "..."
// stands for any list that begins with the elements before it, and "..." in place of any other
// value for any value: Matches takes care of that.
std::string Canonical(const std::string& written);
std::string Canonical(const typeProperty& value);
// Whether `actual` is what `written` says, "..." allowing more elements or any value.
bool Matches(const std::string& written, const typeProperty& actual);

}  // namespace docpages

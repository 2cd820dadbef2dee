// Reading the kernel's small text files (/sys, /proc) for the platform stand-ins.
#pragma once

#include <cstdint>
#include <string>

namespace velplatform {

// The content of the regular file at `path`, at most `limit` bytes of it. False when it cannot
// be opened or read, or is no regular file (a pipe or device would hang or never end).
bool ReadSystemFile(const std::string& path, std::string& text, size_t limit = 64 * 1024);

// `text` less its trailing blanks, tabs, carriage returns and line feeds.
std::string TrimTrailingSpace(const std::string& text);

// The unsigned decimal number that is all of `text` (one trailing line feed allowed). False for
// anything else, or a value beyond 64 bits.
bool ParseDecimal(const std::string& text, uint64_t& value);

// Where the kernel now finds the file open as `descriptor`: an absolute path of it, as the Mac's
// fcntl(F_GETPATH) gives one. False when the system gives none, or the file has no name left.
bool PathOfDescriptor(int descriptor, std::string& path);

}  // namespace velplatform

// Helpers shared by the platform stand-ins that keep their state in the user's domain
// (~/Library/...): the user's home folder and whole-file reads and writes of property lists.
#pragma once

#include <string>

#include "CoreFoundation.h"

namespace velplatform {

// The calling user's home folder: $HOME when it is an absolute path, otherwise the password
// database's entry of the real user id; empty when neither is known.
std::string UserHomeFolder();

// Reads and parses a property-list file (XML or binary); null when it is missing, holds more
// than CFileUtils::kMaxPropertyListSize bytes or is not a property list. The caller releases
// the list.
CFPropertyListRef ReadPropertyListFile(const std::string& path);
// Parses a property list (XML or binary) held in memory; null when it is not one. The caller
// releases the list.
CFPropertyListRef PropertyListFromBytes(const std::string& bytes);

// Writes the list as an XML property-list file, creating missing parent folders (mode 0755). The
// text goes to a temporary file beside the target which then replaces it, so a failed write
// leaves the old file whole; the new file keeps the old one's owner and mode (0644 for a new
// file). A link at the path is refused (ELOOP). 0, or an errno value.
int WritePropertyListFile(const std::string& path, CFPropertyListRef list);

}  // namespace velplatform

// A vendor method that reads a product's file, checked over what another user can put at that
// file's name: a link to a file only root may read (holding content the method would accept), a
// pipe with or without a writer, and /dev/zero. Each call runs in a child process bounded by a
// watchdog, so a reader that waits or never ends fails the test instead of holding it.
#pragma once

#include <functional>
#include <string>

#include "Property.h"

namespace testsupport {

// Writes a file of content a method accepts at `path`.
using FileWriter = std::function<void(const std::string& path)>;

FileWriter TextFile(const std::string& content);
// An XML property list around `rootXml`.
FileWriter PlistFile(const std::string& rootXml);

// Runs `call` on the content written at `file` (it must answer 0), then over each hostile entry
// at that name, the content being where only root may read it: each call must finish, fail and
// write no output. Runs inside a sandbox, as root; whatever else the method needs is laid out.
void CheckHostileProductFile(const std::string& file, const FileWriter& content,
                             const std::function<int(typeProperty& output)>& call);

}  // namespace testsupport

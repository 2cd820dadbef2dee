// Pieces of another vendor's product that the module tests lay out, and the readers of the
// values the implementation functions answer with: XML property lists, a running process
// under a product's name, and the text, integer and list outputs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Property.h"

namespace testsupport {

// An XML property list whose root element is `rootXml` (for instance "<dict>...</dict>").
void WritePlist(const std::string& path, const std::string& rootXml);

// A running process whose program is a copy of sleep at `programPath` (started by that path, so
// its command line begins with it). Killed and reaped when the object goes.
class FixtureProcess {
 public:
  explicit FixtureProcess(const std::string& programPath);
  ~FixtureProcess();
  FixtureProcess(const FixtureProcess&) = delete;
  FixtureProcess& operator=(const FixtureProcess&) = delete;
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

std::wstring Text(const typeProperty& value);  // the value's string ("" for another kind)
int Int(const typeProperty& value, int fallback = -999);
// The strings of a list value, in order.
std::vector<std::wstring> Texts(const typeProperty& list);

}  // namespace testsupport

// What the tests of the implementation modules share: a framework started in the sandbox on a
// module's test tables, the calls of its functions through the dispatcher and directly, the
// pieces of another vendor's product they lay out (XML property lists, a running process under
// a product's name), and the readers of the text, integer and list outputs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "Pelux.h"
#include "Property.h"

namespace testsupport {

// Inside the sandbox: /Applications made, the data-file folder set to `tablesFolder` (the
// folder of a module's test tables.dat), Pelux_Init and the module's `registration`. Fails the
// test (fatally) when start-up fails.
void StartFramework(const std::string& tablesFolder, int (*registration)());
// Runs `body` in the sandbox between StartFramework and Pelux_Deinit.
bool RunWithFramework(const std::string& tablesFolder, int (*registration)(),
                      const std::function<void()>& body);
// Pelux_InvokeMethod; `output` is replaced by the call's output.
int InvokeMethod(int productId, int interfaceId, int methodId, typeProperty& output,
                 typeProperty* input, const std::wstring& version);
// Calls an implementation function with these ids and version and a fresh output.
int CallWithIds(ImplementationFunction function, int productId, int interfaceId, int methodId,
                typeProperty& output, typeProperty* input, const std::wstring& version);
// Calls an implementation function with every id 0, no version and a fresh output.
int CallBare(ImplementationFunction function, typeProperty& output, typeProperty* input = nullptr);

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

// The framework as a product module's tests run it: started inside the sandbox on the module's
// own test tables with the module's functions registered, the calls through the dispatcher and
// directly, fake programs that record their argument vector, and the reader of browser lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ModuleRegistration.h"
#include "Pelux.h"
#include "Property.h"

namespace testsupport {

// Inside the sandbox: /Applications made, the data-file folder set to `tablesFolder` (where
// tables.dat lies), Pelux_Init and `registration`; then `body`, then Pelux_Deinit. Fails the test
// when start-up fails.
bool RunWithModuleFramework(const std::string& tablesFolder, int (*registration)(),
                            const std::function<void()>& body);
// The start-up alone, where the caller is already inside the sandbox (a program the test
// started there): the data-file folder, Pelux_Init and `registration`. False when it fails.
bool StartModuleFramework(const std::string& tablesFolder, int (*registration)());

// Pelux_InvokeMethod with version "0"; `output` is replaced by the call's output.
int InvokeMethod(int productId, int interfaceId, int methodId, typeProperty& output,
                 typeProperty* input = nullptr);
// Calls an implementation function directly with the ids of a product and method of the test
// tables (so that table parameters are found), version "0" and a fresh output.
int CallWithIds(ImplementationFunction function, int productId, int interfaceId, int methodId,
                typeProperty& output, typeProperty* input = nullptr);

// A fake program at `path` that writes each of its arguments on one line of `path`.argv and
// prints the content of `path`.reply (SetReply), which anyone may change.
void RecordingFake(const std::string& path);
// Sets what the fake prints and forgets its last run.
void SetReply(const std::string& path, const std::string& reply);
// The arguments of the fake's last run since SetReply; empty when it did not run.
std::vector<std::string> RecordedArgs(const std::string& path);

// Checks a module's registration table against `names` (the names in registration order, each
// byte-wise after the one before) and that two calls of `registration` leave every row in the
// module `module` of the static registry under its own name and address, and none of the
// exported helpers `unregistered`.
void ExpectRegistration(const wchar_t* module, const std::vector<const char*>& names,
                        const Pelux::tools::ImplementationRow* rows, size_t count, int (*registration)(),
                        const std::vector<const wchar_t*>& unregistered);

// The integers of a list value, in order.
std::vector<int> Ints(const typeProperty& list);

}  // namespace testsupport

// Shared pieces of the engine tests: native test implementations registered under the module
// "TestImpl", a record of their calls, and a framework started inside the sandbox on the test
// data tables (tables_mac.xml of this folder).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Pelux.h"

namespace enginetest {

// Names of the test implementations in the order they were called, and the input each call saw
// (copies), since the last ResetCalls.
std::vector<std::string> Calls();
std::vector<typeProperty> SeenInputs();
void ResetCalls();

// Test_Block waits until this is set (at most the hang limit).
extern std::atomic<bool> g_releaseBlocked;
// Set by Test_Sleep when it has slept.
extern std::atomic<bool> g_sleepFinished;

// Registers the test implementations in the runtime registry.
void RegisterTestImplementations();

// A settings map holding "Impl Base Folder".
typeProperty FolderSettings(const std::string& folder);

// Inside the sandbox: /Applications laid out, the data-file folder set to the test tables,
// Pelux_Init, the test implementations registered. Fails the test when start-up fails.
void StartFramework();

// Runs `body` in the sandbox between StartFramework and Pelux_Deinit.
bool RunWithFramework(const std::function<void()>& body);

// The string under `key` of a map value ("" when there is none).
std::wstring TextAt(const typeProperty& map, const std::wstring& key);

// Seconds since an arbitrary start, from the monotonic clock.
double Now();

}  // namespace enginetest

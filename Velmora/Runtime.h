// Runtime layer: path splitting and joining, the data-file folder, the static registry of
// native implementation functions (module name + function name -> address), the module-loading
// entry points (not supported on this platform) and the runtime's start and end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelux {

// ---- paths ----

// Splits `path` at its last "/" and its last ".". The drive is always empty. The extension runs
// from the last "." (included) to the end, wherever that "." stands: "/a.b/c" gives folder "/a.b",
// name "c" and extension ".b/c". Returns 0.
int32_t rtSplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder,
                    std::wstring& name, std::wstring& extension);

// Folder (given a trailing "/" when it is not empty and lacks one) + name + "." + extension.
// The drive is not used. Returns 0.
int32_t rtCombinePath(const std::wstring& drive, const std::wstring& folder,
                      const std::wstring& name, const std::wstring& extension,
                      std::wstring& path);

// The configured data-file folder ("Impl Base Folder" in the core property store).
// 0 when it is set, -1 (funnel) when it is empty.
int32_t rtGetDataFileDir(std::wstring& dir);

// The data file <name>.<extension> in "Impl Base Folder" up to its last "/" (the root folder
// when that is its first character). Pelux_Config stores the setting with a final "/" (added when
// missing): "/data" and "/data/" both give "/data/<name>.<extension>". 0; -1 (no funnel) when
// the setting is empty; -13 (no funnel) when it is not an absolute path. A data file is never
// taken from the current working folder, where a root tool started from another user's folder
// would find that user's file, and a relative folder would name another folder for the scripts,
// read at the first script call, than for the tables, read at start-up, once the host has
// changed its working folder in between.
int32_t rtGetDataFilePath(const std::wstring& name, const std::wstring& extension,
                          std::wstring& path);

// ---- static function registry ----

// Registers `address` under (module, function), replacing an earlier entry. Returns 0.
int32_t rtLdrItemAddressStaticAdd(const std::wstring& module, const std::wstring& function,
                                  void* address);

// Looks (module, function) up: 0 with the address, or -1 (funnel) with `address` untouched.
// Names are compared exactly.
int32_t rtLdrItemAddressStatic(const std::wstring& module, const std::wstring& function,
                               void*& address);

// The names registered under `module`, in ascending order (none when the module has no entry).
// Lets a check of the shipped data tables compare the registry with the rows that name it.
std::vector<std::wstring> rtLdrItemNamesStatic(const std::wstring& module);

// ---- module loading: not supported, each returns -30 (funnel) ----

int32_t rtLdrLoadModule(void*& handle, const std::wstring& path, int32_t flag);
int32_t rtLdrUnloadModule(void* handle);
int32_t rtLdrItemAddress(void* handle, const std::wstring& function, void*& address);
int32_t rtLdrGetModulePathFromName(const wchar_t* moduleName, std::wstring& path);

// ---- life cycle ----

int32_t rtInitRuntime();
int32_t rtDeInitRuntime();

}  // namespace Pelux

// Runtime layer: paths, data-file folder, static function registry, module loading entry points
// and the runtime's start and end.
#include "Runtime.h"

#include <algorithm>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ErrorInfo.h"
#include "LogUtils.h"
#include "Property.h"
#include "StringUtils.h"
#include "Sync.h"
#include "Synchronization.h"
#include "WhiteBoard.h"

namespace Pelux {

namespace {

// The runtime lock: 0 at load, 1 between rtInitRuntime and rtDeInitRuntime.
CriticalSection critSec;

// The registry: module name -> function name -> address. Filled by the registration calls and
// never emptied; made on first use and kept until the process ends, so that no destructor order
// at exit can take it away from a late lookup.
typedef std::unordered_map<std::wstring, std::unordered_map<std::wstring, void*>> AddressIndex;
AddressIndex& g_staticAddressIndex() {
  static AddressIndex* index = new AddressIndex();
  return *index;
}

// The registry as the failure log shows it: module -> function -> address as signed 64-bit
// decimal text. Made only when a look-up fails; registrations keep nothing but the index, since
// rewriting a map of maps on every registration made start-up quadratic in the functions.
std::wstring UsableModules(const AddressIndex& index) {
  typeProperty registry;
  for (const auto& module : index) {
    typeProperty functions;
    for (const auto& function : module.second)
      functions.addMapVal(function.first, CStringUtils::I64ToStr(static_cast<int64_t>(
                                              reinterpret_cast<intptr_t>(function.second))));
    registry.addMapVal(module.first, functions);
  }
  return registry.toPrettyString(0);
}

// Guards the registry: registrations write, look-ups read.
CReadWriteLock& g_staticRegistryLock() {
  static CReadWriteLock* lock = new CReadWriteLock();
  return *lock;
}

// Handles of dynamically loaded modules. Loading is not supported, so nothing fills it.
typeProperty& loaded_impl_refs() {
  static typeProperty* refs = new typeProperty();
  return *refs;
}

}  // namespace

// ---- paths ----

int32_t rtSplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder,
                    std::wstring& name, std::wstring& extension) {
  const std::wstring::size_type lastDot = path.rfind(L'.');
  const std::wstring::size_type lastSlash = path.rfind(L'/');

  // Worked out before any output is written: an output may be the input itself.
  std::wstring newExtension;
  if (lastDot != std::wstring::npos) newExtension = path.substr(lastDot);

  std::wstring newFolder;
  std::wstring newName;
  if (lastSlash != std::wstring::npos) {
    newFolder = path.substr(0, lastSlash);
    if (lastDot != std::wstring::npos && lastDot > lastSlash)
      newName = path.substr(lastSlash + 1, lastDot - lastSlash - 1);
    else
      newName = path.substr(lastSlash + 1);
  }

  drive.clear();
  folder = newFolder;
  name = newName;
  extension = newExtension;
  return PRC_OK;
}

int32_t rtCombinePath(const std::wstring& /*drive*/, const std::wstring& folder,
                      const std::wstring& name, const std::wstring& extension,
                      std::wstring& path) {
  std::wstring combined = folder;
  CStringUtils::EnsurePathFormat(combined);
  combined += name;
  combined += L'.';
  combined += extension;
  path = combined;
  return PRC_OK;
}

int32_t rtGetDataFileDir(std::wstring& dir) {
  const std::wstring folder =
      WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder");
  if (folder.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  dir = folder;
  return PRC_OK;
}

int32_t rtGetDataFilePath(const std::wstring& name, const std::wstring& extension,
                          std::wstring& path) {
  const std::wstring base =
      WhiteBoard::getCoreInstance()->getProperty(0, L"0", L"Impl Base Folder");
  if (base.empty() || base[0] != L'/') return base.empty() ? PRC_ERR_GENERAL : PRC_ERR_INVALIDPATH;
  std::wstring drive, folder, ignoredName, ignoredExtension;
  rtSplitPath(base, drive, folder, ignoredName, ignoredExtension);
  return rtCombinePath(drive, folder.empty() ? std::wstring(L"/") : folder, name, extension, path);
}

// ---- static function registry ----

int32_t rtLdrItemAddressStaticAdd(const std::wstring& module, const std::wstring& function,
                                  void* address) {
  CReadWriteLock& lock = g_staticRegistryLock();
  lock.LockWriter();
  g_staticAddressIndex()[module][function] = address;
  lock.UnlockWriter();
  return PRC_OK;
}

int32_t rtLdrItemAddressStatic(const std::wstring& module, const std::wstring& function,
                               void*& address) {
  CReadWriteLock& lock = g_staticRegistryLock();
  lock.LockReader();
  const AddressIndex& index = g_staticAddressIndex();
  const AddressIndex::const_iterator functions = index.find(module);
  if (functions == index.end()) {
    const std::wstring usable = UsableModules(index);
    lock.UnlockReader();
    CLogUtils* log = CLogUtils::getInstance();
    log->Log(L"Failed to get module name: %ls (wanted %ls)", 3, module.c_str(), function.c_str());
    log->Log(L"Usable modules: %ls", 3, usable.c_str());
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  const auto found = functions->second.find(function);
  if (found == functions->second.end()) {
    lock.UnlockReader();
    CLogUtils::getInstance()->Log(L"Failed to get %ls in %ls", 3, function.c_str(),
                                  module.c_str());
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  address = found->second;
  lock.UnlockReader();
  return PRC_OK;
}

std::vector<std::wstring> rtLdrItemNamesStatic(const std::wstring& module) {
  std::vector<std::wstring> names;
  CReadWriteLock& lock = g_staticRegistryLock();
  lock.LockReader();
  const AddressIndex& index = g_staticAddressIndex();
  const AddressIndex::const_iterator functions = index.find(module);
  if (functions != index.end())
    for (const auto& entry : functions->second) names.push_back(entry.first);
  lock.UnlockReader();
  std::sort(names.begin(), names.end());
  return names;
}

// ---- module loading: not supported on this platform ----

int32_t rtLdrLoadModule(void*& /*handle*/, const std::wstring& /*path*/, int32_t /*flag*/) {
  return PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED);
}

int32_t rtLdrUnloadModule(void* /*handle*/) { return PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED); }

int32_t rtLdrItemAddress(void* /*handle*/, const std::wstring& /*function*/,
                         void*& /*address*/) {
  return PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED);
}

int32_t rtLdrGetModulePathFromName(const wchar_t* /*moduleName*/, std::wstring& /*path*/) {
  return PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED);
}

// ---- life cycle ----

int32_t rtInitRuntime() {
  rtSynCreateCriticalSection(critSec);
  return PRC_OK;
}

int32_t rtDeInitRuntime() {
  const bool entered = rtSynEnterCriticalSection(critSec) == PRC_OK;

  typeProperty& refs = loaded_impl_refs();
  std::vector<std::wstring> keys;
  const int listed = refs.getMapKeys(keys);
  if (listed >= 0) {
    for (const std::wstring& key : keys) refs.delMapVal(key);
  }

  if (entered) rtSynLeaveCriticalSection(critSec);
  rtSynDestroyCriticalSection(critSec);
  if (listed < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

}  // namespace Pelux

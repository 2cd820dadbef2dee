// The script host: runs an implementation written as a Lua function. A module whose name begins
// with "$" names a script of the script archive scpt.dat (the module name without its "$");
// the implementation is the global function of that script named like the implementation.
//
// Every call gets a fresh script state with the standard libraries, the Pelux module and the XML
// functions; the host loads the script (and every script it asks for, once per call), converts
// the input into one script value, calls the function, converts its result back into the output
// and a result code, and throws the state away. Script texts are read from the archive once per
// process. All script calls of the process are serialised by the host's writer lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SoftwareVersion.h"
#include "Synchronization.h"

class CArchiveLib;
class typeProperty;

namespace LuaLayer {
class LuaObject;
class LuaStateOwner;
}  // namespace LuaLayer

namespace Pelux {

class CLuaInterface {
 public:
  // The host, made on first use; it reads "Impl Base Folder" then, once for the process.
  static CLuaInterface* GetInstance();
  // Deletes the host (no call may be running).
  static void DeleteInstances();
  // A fresh state as each script call gets it: the standard libraries, the SQLite binding, the
  // Pelux module and the XML functions.
  static std::unique_ptr<LuaLayer::LuaStateOwner> NewCallState();

  // Runs implName of the script moduleName (with its leading "$"). 0, or a negative result
  // code (the script's own included). The ids and the version are not given to the script; a
  // null input or output stands for an empty value.
  int Invoke(const std::wstring& moduleName, const std::wstring& implName, int productId,
             int securityInterfaceId, int methodId, const CSoftwareVersion* version,
             typeProperty* input, typeProperty* output);

  // Loads a script into the running call's state, once per call. 0, -1 (no archive, no such
  // entry), -40 (entry cannot be decrypted), -50 (the script fails to compile or run), -4 when
  // no script call is running on the calling thread.
  int _loadRequiredScript(const std::wstring& scriptName);
  // Runs a script text in the running call's state. 0 or -50 (message in the error trail).
  int load(const std::wstring& scriptText, const std::wstring& scriptName);
  // Calls the global function functionName with the converted input; the converted result goes
  // to output. The result code, or a negative code of the call.
  int callMethodWithCaching(const std::wstring& functionName, const typeProperty& input,
                            typeProperty& output);

  // The running call's error message after a failed load, else "".
  std::wstring getLastError();
  // 0 and the version of the script set (the archive's "VERSION" entry); -1 when it is empty.
  int getLuaScriptVersion(std::wstring& version);
  // The names of the running call's global variables.
  std::vector<std::wstring> GetGlobals();

  // Typed value -> script value, in the running call's state. 0 or the first failure's code
  // (-35 for a byte stream or a value nested too deeply).
  int convertTypePropertyToLuaObject(const typeProperty& value, LuaLayer::LuaObject& object);
  // Script value -> typed value. resultCode is given for the top-level result only (set to 0
  // first; a result table's rc field sets it). 0 or the first failure's code (-36 for a value
  // that cannot be given back, or for a result that expands into more than a million values or
  // 256 MiB of wide text, refused before anything is converted).
  int convertLuaObjectToTypeProperty(LuaLayer::LuaObject& object, typeProperty& value,
                                     int* resultCode);

 private:
  CLuaInterface();
  ~CLuaInterface();
  CLuaInterface(const CLuaInterface&) = delete;
  CLuaInterface& operator=(const CLuaInterface&) = delete;

  int invokeLocked(const std::wstring& moduleName, const std::wstring& implName,
                   typeProperty& input, typeProperty& output);
  int toScript(const typeProperty& value, LuaLayer::LuaObject& object, int depth);
  int fromScript(LuaLayer::LuaObject& object, typeProperty& value, int* resultCode, int depth);

  CReadWriteLock m_lock;
  std::unique_ptr<LuaLayer::LuaStateOwner> m_state;  // only while a call runs
  int m_lastLoadStatus = 0;
  std::unique_ptr<CArchiveLib> m_archive;  // null without an archive
  std::wstring m_archiveFault;               // why none was taken, when a person must mend it
  std::map<std::wstring, int> m_loadedScripts;
  std::map<std::wstring, std::wstring> m_scriptCache;
  std::wstring m_version;
};

}  // namespace Pelux

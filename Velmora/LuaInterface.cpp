#include "LuaInterface.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>

#include "ArchiveLib.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LuaBridge.h"
#include "LuaLayer.h"
#include "LuaPelux.h"
#include "LuaXML.h"
#include "Property.h"
#include "Runtime.h"
#include "ScriptSqlite.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

std::mutex g_instanceMutex;
CLuaInterface* g_instance = nullptr;

// Set on the thread whose Invoke holds the writer lock: only that thread's scripts may load
// further scripts into the running call's state.
thread_local bool t_runningScriptCall = false;

// The chunk name the engine gives a wide text run by DoWString, as it appears in messages.
const char kChunkPrefix[] = "[string \"buffer\"]";
const size_t kChunkNameOffset = 9;  // where "buffer" stands in the prefix
const size_t kChunkNameLength = 6;

// The error trail entry of a script message: the message in place of the source position.
int FunnelMessage(int code, const std::wstring& message) {
  return CErrorInfo::addIfError(code, message.c_str(), 0);
}

}  // namespace

// ---- life ----

CLuaInterface::CLuaInterface() {
  // Scripts come from the data-file folder only (never the current directory), the archive
  // found in any case of its name as the Mac's volumes find it; when several files name it,
  // none is taken and each script call says so.
  std::wstring path;
  std::string found, ambiguity;
  const bool inFolder = rtGetDataFilePath(L"scpt", L"dat", path) == PRC_OK;
  if (inFolder &&
      CFileUtils::FindNameAnyCase(CStringUtils::WStringToString(path), found, ambiguity) == EEXIST)
    m_archiveFault = L"scpt.dat is ambiguous: " + CStringUtils::StringToWString(ambiguity) +
                     L" each name it; keep one";
  if (inFolder) path = CStringUtils::StringToWString(found);
  if (inFolder && m_archiveFault.empty() && CFileUtils::IsFilePresent(path) == 0) {
    m_archive.reset(new CArchiveLib(path));
    std::wstring version;
    if (m_archive->ExtractTextCompressedAndEncrypted(L"VERSION", version, L"") == 0)
      m_version = version;
  }
}

CLuaInterface::~CLuaInterface() = default;

CLuaInterface* CLuaInterface::GetInstance() {
  std::lock_guard<std::mutex> hold(g_instanceMutex);
  if (g_instance == nullptr) {
    // Made on the way to a call's result: looking for the archive leaves errno as it was, so
    // the first call reports what every later one does.
    const int savedErrno = errno;
    g_instance = new CLuaInterface();
    errno = savedErrno;
  }
  return g_instance;
}

void CLuaInterface::DeleteInstances() {
  std::lock_guard<std::mutex> hold(g_instanceMutex);
  delete g_instance;
  g_instance = nullptr;
}

// ---- calls ----

// The string and globals table sizes a call's state is made with (see NewCallState).
const int kCallStateStrings = 512;
const int kCallStateGlobals = 64;

std::unique_ptr<LuaLayer::LuaStateOwner> CLuaInterface::NewCallState() {
  std::unique_ptr<LuaLayer::LuaStateOwner> owner(
      new LuaLayer::LuaStateOwner(LuaLayer::LuaState::CreateOnArena()));
  if (owner->Get() == nullptr) throw std::bad_alloc();
  lua_State* L = owner->Get()->GetCState();
  // Nothing made while the libraries register can be garbage yet: collecting in between would
  // only walk the new state again and again.
  lua_gc(L, LUA_GCSTOP, 0);
  // Room for what the libraries below register (about 380 names, 52 of them global).
  owner->Get()->ReserveRoom(kCallStateStrings, kCallStateGlobals);
  owner->Get()->OpenLibs();
  // The SQLite binding, unless the standard set already holds it.
  lua_getglobal(L, "sqlite3");
  const bool haveSqlite = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!haveSqlite) {
    lua_pushcfunction(L, luaopen_sqlite3);
    lua_pushstring(L, "sqlite3");
    lua_call(L, 1, 0);
  }
  luaopen_Pelux(L);
  RegisterLuaXML(L);
  lua_gc(L, LUA_GCRESTART, 0);
  return owner;
}

int CLuaInterface::Invoke(const std::wstring& moduleName, const std::wstring& implName,
                          int /*productId*/, int /*securityInterfaceId*/, int /*methodId*/,
                          const CSoftwareVersion* /*version*/, typeProperty* input,
                          typeProperty* output) {
  typeProperty emptyInput;
  typeProperty emptyOutput;
  m_lock.LockWriter();
  t_runningScriptCall = true;
  int result;
  try {
    result = invokeLocked(moduleName, implName, input != nullptr ? *input : emptyInput,
                          output != nullptr ? *output : emptyOutput);
  } catch (const LuaLayer::LuaException& e) {
    const char* text = e.GetMessage();
    result = FunnelMessage(PRC_ERR_SCRIPTING,
                           CStringUtils::StringToWString(text != nullptr ? text : ""));
  } catch (...) {
    result = PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }
  // Nothing of the call survives it, however it ended.
  m_state.reset();
  m_loadedScripts.clear();
  t_runningScriptCall = false;
  m_lock.UnlockWriter();
  return result;
}

int CLuaInterface::invokeLocked(const std::wstring& moduleName, const std::wstring& implName,
                                typeProperty& input, typeProperty& output) {
  m_state = NewCallState();

  const std::wstring scriptName = moduleName.empty() ? moduleName : moduleName.substr(1);
  m_loadedScripts.clear();
  int result;
  {
    LuaLayer::LuaAutoBlock block(m_state->Get());
    result = _loadRequiredScript(scriptName);
    if (result >= 0) result = PELUX_FUNNEL(callMethodWithCaching(implName, input, output));
  }
  m_state.reset();
  m_loadedScripts.clear();
  return result;
}

int CLuaInterface::_loadRequiredScript(const std::wstring& scriptName) {
  if (!t_runningScriptCall || !m_state) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (m_loadedScripts.count(scriptName) != 0) return PRC_OK;

  std::map<std::wstring, std::wstring>::const_iterator cached = m_scriptCache.find(scriptName);
  if (cached == m_scriptCache.end()) {
    if (!m_archive) {
      if (!m_archiveFault.empty())
        CErrorInfo::addIfError(PRC_ERR_GENERAL, m_archiveFault.c_str(), 0);
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    std::wstring text;
    const int extracted = m_archive->ExtractTextCompressedAndEncrypted(scriptName, text, L"");
    if (extracted < 0) return PELUX_FUNNEL(extracted);
    cached = m_scriptCache.emplace(scriptName, text).first;
  }

  m_loadedScripts[scriptName] = 1;
  const int loaded = load(cached->second, scriptName);
  if (loaded < 0) {
    m_loadedScripts.erase(scriptName);
    return PELUX_FUNNEL(loaded);
  }
  return PRC_OK;
}

int CLuaInterface::load(const std::wstring& scriptText, const std::wstring& scriptName) {
  if (!m_state) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  static_assert(sizeof(wchar_t) == sizeof(lua_WChar), "wide characters are 32-bit units");
  m_lastLoadStatus = m_state->Get()->DoWString(
      reinterpret_cast<const lua_WChar*>(scriptText.c_str()), "buffer");
  if (m_lastLoadStatus == 0) return PRC_OK;

  std::wstring message = getLastError();
  const std::wstring prefix = CStringUtils::StringToWString(kChunkPrefix);
  if (message.compare(0, prefix.size(), prefix) == 0)
    message.replace(kChunkNameOffset, kChunkNameLength, scriptName);
  return FunnelMessage(PRC_ERR_SCRIPTING, message);
}

int CLuaInterface::callMethodWithCaching(const std::wstring& functionName,
                                         const typeProperty& input, typeProperty& output) {
  if (!m_state) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  LuaLayer::LuaState* state = m_state->Get();
  LuaLayer::LuaAutoBlock block(state);
  try {
    LuaLayer::LuaObject function =
        state->GetGlobal(CStringUtils::WStringToString(functionName).c_str());
    if (!function.IsFunction()) return PELUX_FUNNEL(PRC_ERR_SCRIPTING);

    LuaLayer::LuaObject argument(state);
    const int converted = convertTypePropertyToLuaObject(input, argument);
    if (converted < 0) return converted;

    LuaLayer::LuaObject result = LuaLayer::LuaFunction<LuaLayer::LuaObject>(function)(argument);

    int resultCode = 0;
    const int back = convertLuaObjectToTypeProperty(result, output, &resultCode);
    if (back < 0) return back;
    return resultCode;
  } catch (const LuaLayer::LuaException& e) {
    const char* text = e.GetMessage();
    const std::wstring message =
        CStringUtils::StringToWString(text != nullptr ? text : "") + output.toPrettyString(0);
    return FunnelMessage(PRC_ERR_SCRIPTING, message);
  } catch (...) {
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }
}

// ---- questions ----

std::wstring CLuaInterface::getLastError() {
  if (!m_state || m_lastLoadStatus == 0) return std::wstring();
  lua_State* L = m_state->Get()->GetCState();
  if (lua_gettop(L) == 0 || !lua_isstring(L, -1)) return std::wstring();
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return CStringUtils::StringToWString(std::string(text, length));
}

int CLuaInterface::getLuaScriptVersion(std::wstring& version) {
  if (m_version.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  version = m_version;
  return PRC_OK;
}

std::vector<std::wstring> CLuaInterface::GetGlobals() {
  std::vector<std::wstring> names;
  if (!m_state) return names;
  LuaLayer::LuaObject globals = m_state->Get()->GetGlobals();
  for (LuaLayer::LuaTableIterator it(globals); it; it.Next()) {
    LuaLayer::LuaObject& key = it.GetKey();
    if (key.IsString()) {
      names.push_back(CStringUtils::StringToWString(std::string(key.GetString(), key.StrLen())));
    } else if (key.IsWString()) {
      names.emplace_back(reinterpret_cast<const wchar_t*>(key.GetWString()), key.StrLen());
    } else if (key.IsNumber()) {
      char text[64];
      std::snprintf(text, sizeof text, LUA_NUMBER_FMT, key.GetNumber());
      names.push_back(CStringUtils::StringToWString(text));
    }
  }
  return names;
}

// ---- scripts asking for scripts ----

int CLuaBridge::loadRequiredScript(const std::wstring& scriptName) {
  return CLuaInterface::GetInstance()->_loadRequiredScript(scriptName);
}

}  // namespace Pelux

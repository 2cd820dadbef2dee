// The error funnel and the per-thread error trails.

#include "ErrorInfo.h"

#include <cerrno>

#include "LogUtils.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

// Set while this thread runs the funnel. A failure reported from inside the funnel (its log
// line, its lock) would otherwise come back into it, and a failing log lock would recurse for
// ever; such inner failures are returned without being logged or recorded.
thread_local bool t_inFunnel = false;

class FunnelGuard {
 public:
  FunnelGuard() { t_inFunnel = true; }
  ~FunnelGuard() { t_inFunnel = false; }
};

struct CodeName {
  int code;
  const wchar_t* name;
};

const CodeName kCodeNames[] = {
    {PRC_OK, L"PRC_OK"},
    {PRC_ERR_GENERAL, L"PRC_ERR_GENERAL"},
    {PRC_ERR_NOTIMPLEMENTED, L"PRC_ERR_NOTIMPLEMENTED"},
    {PRC_ERR_INVALIDARGS, L"PRC_ERR_INVALIDARGS"},
    {PRC_ERR_INVALIDSTATE, L"PRC_ERR_INVALIDSTATE"},
    {PRC_ERR_ALREADYEXISTS, L"PRC_ERR_ALREADYEXISTS"},
    {PRC_ERR_NOT_FOUND, L"PRC_ERR_NOT_FOUND"},
    {PRC_ERR_NATIVEAPI, L"PRC_ERR_NATIVEAPI"},
    {PRC_ERR_NOMOREOBJECTS, L"PRC_ERR_NOMOREOBJECTS"},
    {PRC_ERR_ALREADYINITED, L"PRC_ERR_ALREADYINITED"},
    {PRC_ERR_INVALIDPATH, L"PRC_ERR_INVALIDPATH"},
    {PRC_ERR_DBINIT, L"PRC_ERR_DBINIT"},
    {PRC_ERR_CORENOINIT, L"PRC_ERR_CORENOINIT"},
    {PRC_ERR_DBACCESS, L"PRC_ERR_DBACCESS"},
    {PRC_ERR_NOTSUPPORTED, L"PRC_ERR_NOTSUPPORTED"},
    {PRC_ERR_DBINTEGRITY, L"PRC_ERR_DBINTEGRITY"},
    {PRC_ERR_ACCESSDENIED, L"PRC_ERR_ACCESSDENIED"},
    {PRC_ERR_ACCESSVIOLATION, L"PRC_ERR_ACCESSVIOLATION"},
    {PRC_ERR_IO_ERROR, L"PRC_ERR_IO_ERROR"},
    {PRC_ERR_BAD_INPUT_PARAMS, L"PRC_ERR_BAD_INPUT_PARAMS"},
    {PRC_ERR_BAD_OUTPUT_PARAMS, L"PRC_ERR_BAD_OUTPUT_PARAMS"},
    {PRC_ERR_CRITICAL, L"PRC_ERR_CRITICAL"},
    {PRC_ERR_NOROUTETOSERVER, L"PRC_ERR_NOROUTETOSERVER"},
    {PRC_ERR_REBOOTREQUIRED, L"PRC_ERR_REBOOTREQUIRED"},
    {PRC_ERR_SCRIPTING, L"PRC_ERR_SCRIPTING"},
    {PRC_ERR_LEGACYSERVER, L"PRC_ERR_LEGACYSERVER"},
    {PRC_ERR_LEGACYAGENT, L"PRC_ERR_LEGACYAGENT"},
};

std::atomic<uint64_t> g_nextThreadKey{1};

}  // namespace

// The calling thread's trail key, drawn on first use; when the thread ends, its trail goes too
// (a trail no thread can read again would only take memory).
struct ThreadTrailKey {
  uint64_t key = 0;
  ~ThreadTrailKey() {
    if (key == 0) return;
    if (CErrorInfoCollection* store = CErrorInfoCollection::sm_instance.load()) store->remove(key);
  }
};

namespace {

thread_local ThreadTrailKey t_trailKey;

uint64_t currentThreadId() { return CErrorInfoCollection::threadKey(); }

}  // namespace

// ---- CErrorInfo ----

CErrorInfo::CErrorInfo() : code(0), lastError(0) {}

int CErrorInfo::addIfError(int code, const wchar_t* file, int line) {
  if (code >= 0) return 0;
  const int savedErrno = errno;
  if (t_inFunnel) return code;
  FunnelGuard guard;

  const uint64_t id = currentThreadId();
  // A failure's text may name a path or quote a file another user wrote: the trail and the log
  // show it escaped, one entry to a line.
  const std::wstring fileName = CStringUtils::Escaped(std::wstring(file != nullptr ? file : L""));

  // The log line is written before the collection's lock is taken. The text goes in as an
  // argument, so a "%" in the file name is written as it stands.
  if (CLogUtils* log = CLogUtils::getInstance()) {
    std::wstring text = L"PELUX_ERR(" + errorToStr(code) + L") at file:[" + fileName +
                        L"] line:[" + std::to_wstring(static_cast<unsigned int>(line)) + L"]";
    log->Log(L"%ls", 1, text.c_str());
  }

  CErrorInfoCollection::getInstance()->record(
      id, code, savedErrno, createErrorPosDesc(fileName, static_cast<unsigned short>(line)));

  // Logging may have touched errno; the caller sees it as it was.
  errno = savedErrno;
  return code;
}

int CErrorInfo::luaAddIfError(int code, std::wstring file, int line) {
  return addIfError(code, file.c_str(), line);
}

int CErrorInfo::toString(int& code, std::wstring& text) {
  CErrorInfo info;
  if (!CErrorInfoCollection::getInstance()->lookup(currentThreadId(), info)) {
    code = 0;
    text.clear();
    return 0;
  }
  code = info.code;
  text = L"Korvane Error: " + std::to_wstring(info.code) + L" Last Error: " +
         std::to_wstring(info.lastError) + L"\n";
  for (const auto& position : info.positions) {
    text += position;
    text += L'\n';
  }
  return 0;
}

int CErrorInfo::clear() {
  CErrorInfoCollection::getInstance()->remove(currentThreadId());
  return 0;
}

bool CErrorInfo::current(CErrorInfo& info) {
  return CErrorInfoCollection::getInstance()->lookup(currentThreadId(), info);
}

void CErrorInfo::restore(const CErrorInfo& info) {
  CErrorInfoCollection::getInstance()->set(currentThreadId(), info);
}

std::wstring CErrorInfo::errorToStr(int code) {
  for (const auto& entry : kCodeNames)
    if (entry.code == code) return entry.name;
  return std::wstring();
}

std::wstring CErrorInfo::createErrorPosDesc(const std::wstring& file, unsigned short line) {
  return file + L" : " + std::to_wstring(line);
}

// ---- CErrorInfoCollection ----

std::atomic<CErrorInfoCollection*> CErrorInfoCollection::sm_instance{nullptr};

CErrorInfoCollection::CErrorInfoCollection() : lock() { rtSynCreateCriticalSection(lock); }

CErrorInfoCollection::~CErrorInfoCollection() { rtSynDestroyCriticalSection(lock); }

CErrorInfoCollection* CErrorInfoCollection::getInstance() {
  CErrorInfoCollection* current = sm_instance.load(std::memory_order_acquire);
  if (current != nullptr) return current;
  CErrorInfoCollection* created = new CErrorInfoCollection();
  if (sm_instance.compare_exchange_strong(current, created, std::memory_order_acq_rel))
    return created;
  delete created;  // another thread created it first
  return current;
}

void CErrorInfoCollection::destoryObject() { delete sm_instance.exchange(nullptr); }

uint64_t CErrorInfoCollection::threadKey() {
  if (t_trailKey.key == 0) t_trailKey.key = g_nextThreadKey.fetch_add(1);
  return t_trailKey.key;
}

int CErrorInfoCollection::set(uint64_t id, CErrorInfo info) {
  if (rtSynEnterCriticalSection(lock) != 0) return PRC_ERR_GENERAL;
  trails[id] = std::move(info);
  return rtSynLeaveCriticalSection(lock);
}

bool CErrorInfoCollection::remove(uint64_t id) {
  if (rtSynEnterCriticalSection(lock) != 0) return false;
  bool erased = trails.erase(id) != 0;
  rtSynLeaveCriticalSection(lock);
  return erased;
}

CErrorInfoCollection::Map::iterator CErrorInfoCollection::find(uint64_t id) { return trails.find(id); }

CErrorInfoCollection::Map::iterator CErrorInfoCollection::end() { return trails.end(); }

void CErrorInfoCollection::record(uint64_t id, int code, int lastError, const std::wstring& position) {
  if (rtSynEnterCriticalSection(lock) != 0) return;
  auto it = trails.find(id);
  if (it == trails.end()) {
    CErrorInfo info;
    info.code = code;
    info.lastError = lastError;
    it = trails.emplace(id, std::move(info)).first;
  }
  it->second.positions.push_back(position);
  rtSynLeaveCriticalSection(lock);
}

bool CErrorInfoCollection::lookup(uint64_t id, CErrorInfo& info) {
  if (rtSynEnterCriticalSection(lock) != 0) return false;
  auto it = trails.find(id);
  bool found = it != trails.end();
  if (found) info = it->second;
  rtSynLeaveCriticalSection(lock);
  return found;
}

// ---- error store life cycle ----

int elInit() {
  CErrorInfoCollection::getInstance();
  return 0;
}

int elDeInit() {
  CErrorInfoCollection::destoryObject();
  return 0;
}

}  // namespace Pelux

// The framework log.

#include "LogUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdarg>
#include <cwchar>
#include <vector>

#include "FileUtils.h"
#include "PeluxTypes.h"
#include "Pelux_Defs.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

// Tags are ten characters wide; levels without a tag get none.
const wchar_t* tagOf(int level) {
  switch (level) {
    case 1: return L"[ERROR]   ";
    case 2: return L"[INFO]    ";
    case 3: return L"[DEBUG]   ";
    case 4: return L"[PROFILE] ";
    default: return L"";
  }
}

// The pattern filled with the arguments, as vswprintf does it. A line that cannot be formatted
// at all (an argument the C locale cannot convert) is kept as the bare pattern so that the
// message is not lost.
std::wstring formatWide(const std::wstring& pattern, va_list args) {
  const size_t kLimit = size_t(1) << 22;
  for (size_t size = 512; size <= kLimit; size *= 2) {
    std::vector<wchar_t> buffer(size);
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    int written = vswprintf(buffer.data(), size, pattern.c_str(), copy);
    va_end(copy);
    if (written >= 0) return std::wstring(buffer.data(), static_cast<size_t>(written));
    if (errno == EILSEQ) break;
  }
  return pattern;
}

// Says on standard error that the log could not be written: a host must not take the log for
// the record of what happened.
void SayUnwritten(const std::string& path, unsigned long long written, int error) {
  const std::string said =
      CFileUtils::LogWriteFailure(path, written, error) + "; its later lines are not kept\n";
  fwrite(said.data(), 1, said.size(), stderr);
}

}  // namespace

std::atomic<CLogUtils*> CLogUtils::m_instance{nullptr};

CLogUtils::CLogUtils() : file(nullptr), level(-1), lock() { rtSynCreateCriticalSection(lock); }

CLogUtils::~CLogUtils() { DeInit(); }

CLogUtils* CLogUtils::getInstance() {
  CLogUtils* current = m_instance.load(std::memory_order_acquire);
  if (current != nullptr) return current;
  CLogUtils* created = new CLogUtils();
  if (m_instance.compare_exchange_strong(current, created, std::memory_order_acq_rel))
    return created;
  delete created;  // another thread created it first
  return current;
}

void CLogUtils::releaseInstance() {
  CLogUtils* instance = m_instance.exchange(nullptr);
  if (instance == nullptr) return;
  instance->DeInit();
  delete instance;
}

int CLogUtils::SetLogPath(const std::wstring& folder, const std::wstring& stem) {
  if (level == -1) return 0;

  typeTime now;
  now.getCurrentTime();
  wchar_t date[40];
  swprintf(date, sizeof date / sizeof date[0], L"_%04d-%02d-%02d.log", now.getYear(),
           now.getMonth(), now.getDay());
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'/') path += L'/';
  path += stem;
  path += date;
  const std::string narrowPath = CStringUtils::WStringToString(path);

  // A host may run the library as root and put the log where other users can plant names: it
  // is opened as the programs' own logs are, never through another user's link nor into
  // another user's file, and made owner-only (the lines name products and paths of the Mac).
  const CFileUtils::OwnerOnlyLogRules rules;  // no folder made; an existing log emptied
  if (rtSynEnterCriticalSection(lock) != 0) return PRC_ERR_GENERAL;
  if (file != nullptr) fclose(file);
  file = CFileUtils::OpenOwnerOnlyLog(narrowPath, rules).file;
  this->path = narrowPath;
  written = 0;
  const bool opened = file != nullptr;
  rtSynLeaveCriticalSection(lock);
  return opened ? PRC_OK : PRC_ERR_NATIVEAPI;
}

int CLogUtils::Log(const std::wstring& format, int msgLevel, ...) {
  if (level < msgLevel) return 0;

  // The line is put together before the lock is taken, so that nothing that might report a
  // failure (and so log again) runs while the lock is held.
  std::wstring lockText;
  rtSynCriticalSectionString(lock, lockText);
  const std::wstring pattern = L"(" + lockText + L") " + tagOf(msgLevel) + format + L"\n";
  va_list args;
  va_start(args, msgLevel);
  const std::wstring body = formatWide(pattern, args);
  va_end(args);

  typeTime now;
  now.getCurrentTime();
  wchar_t stamp[40];
  swprintf(stamp, sizeof stamp / sizeof stamp[0], L"%02d:%02d:%02d.%03d: ", now.getHours(),
           now.getMinutes(), now.getSeconds(), now.getMillis());
  const std::string line = CStringUtils::WStringToString(stamp + body);

  if (rtSynEnterCriticalSection(lock) != 0) return PRC_ERR_GENERAL;
  if (file == nullptr) {
    rtSynLeaveCriticalSection(lock);
    return PRC_ERR_GENERAL;
  }
  // Written past the stream's buffer: a failure is seen at the line that met it, and the count
  // of bytes written is the file's. The first failure closes the file, so it is said once.
  const int error = CFileUtils::WriteToLog(fileno(file), line.data(), line.size(), written);
  if (error != 0) {
    fclose(file);
    file = nullptr;
    SayUnwritten(path, written, error);
  }
  rtSynLeaveCriticalSection(lock);
  return error == 0 ? 0 : PRC_ERR_IO_ERROR;
}

int CLogUtils::DeInit() {
  if (file == nullptr) {
    rtSynDestroyCriticalSection(lock);
    return 0;
  }
  rtSynEnterCriticalSection(lock);
  const int closed = fclose(file);
  if (closed != 0) SayUnwritten(path, written, errno);
  // fclose releases the stream even when it reports a failure: forget it either way so that
  // it is never closed a second time.
  file = nullptr;
  CLogUtils* self = this;
  m_instance.compare_exchange_strong(self, nullptr);
  rtSynDestroyCriticalSection(lock);
  return closed == 0 ? PRC_OK : PRC_ERR_NATIVEAPI;
}

}  // namespace Pelux

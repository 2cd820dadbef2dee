// Spin-lock critical sections and the calling thread's identity.

#include "Sync.h"

#include <cstdint>
#include <cwchar>

#include "ErrorInfo.h"
#include "WhiteBoard.h"

namespace Pelux {

namespace {

const int32_t kDestroyed = 0;
const int32_t kFree = 1;
const int32_t kHeld = 2;

// The lock's state word: the first 32 bits of the mutex object.
int32_t* stateOf(CriticalSection& lock) { return reinterpret_cast<int32_t*>(&lock); }

int32_t loadState(CriticalSection& lock) { return __atomic_load_n(stateOf(lock), __ATOMIC_ACQUIRE); }

}  // namespace

int rtSynCreateCriticalSection(CriticalSection& lock) {
  __atomic_store_n(stateOf(lock), kFree, __ATOMIC_RELEASE);
  return 0;
}

int rtSynDestroyCriticalSection(CriticalSection& lock) {
  __atomic_store_n(stateOf(lock), kDestroyed, __ATOMIC_RELEASE);
  return 0;
}

int rtSynEnterCriticalSection(CriticalSection& lock) {
  for (;;) {
    int32_t state = loadState(lock);
    if (state == kFree) {
      int32_t expected = kFree;
      if (__atomic_compare_exchange_n(stateOf(lock), &expected, kHeld, false, __ATOMIC_ACQUIRE,
                                      __ATOMIC_RELAXED))
        return 0;
    } else if (state != kHeld) {
      // Never created, or destroyed while we waited: waiting longer could never succeed.
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    __builtin_ia32_pause();
  }
}

int rtSynLeaveCriticalSection(CriticalSection& lock) {
  int32_t expected = kHeld;
  if (__atomic_compare_exchange_n(stateOf(lock), &expected, kFree, false, __ATOMIC_RELEASE,
                                  __ATOMIC_RELAXED))
    return 0;
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

int rtSynCriticalSectionString(CriticalSection& lock, std::wstring& text) {
  wchar_t buffer[16];
  swprintf(buffer, sizeof buffer / sizeof buffer[0], L"0x%.8X",
           static_cast<unsigned int>(reinterpret_cast<uintptr_t>(&lock) & 0xFFFFFFFFu));
  text = buffer;
  return 0;
}

int rtProcGetCurrentThreadID(int& id) {
  // Until the host registers its function, each thread is told apart by its own identity, so
  // that threads never share one error trail.
  ThreadIdFunction function = WhiteBoard::getInstance()->getThreadIdFnc();
  const uint64_t self = static_cast<uint64_t>(function != nullptr ? function() : pthread_self());
  id = static_cast<int>(static_cast<uint32_t>(self & 0xFFFFFFFFu));
  return 0;
}

}  // namespace Pelux

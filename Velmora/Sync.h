// Locks and thread identity of the runtime layer.
//
// Every lock of the library is a CriticalSection: a three-state spin lock kept in the first
// 32-bit word of a pthread_mutex_t (0 destroyed or never created, 1 free, 2 held). No pthread
// mutex function is ever called on it. It is not re-entrant and has no owner check.
#pragma once

#include <pthread.h>

#include <string>

namespace Pelux {

typedef pthread_mutex_t CriticalSection;

// Marks the lock created and free (state 1). Returns 0.
int rtSynCreateCriticalSection(CriticalSection& lock);
// Marks the lock destroyed (state 0). Returns 0. Must not be called while the lock is held or
// waited for.
int rtSynDestroyCriticalSection(CriticalSection& lock);
// Spins until the lock changes from free to held; 0. A lock that is not created gives -1
// (recorded in the calling thread's error trail) and keeps its state.
int rtSynEnterCriticalSection(CriticalSection& lock);
// Held to free; 0. A lock that is not held gives -1 (recorded) and keeps its state.
int rtSynLeaveCriticalSection(CriticalSection& lock);
// The lock's identity text: "0x" and eight upper-case hexadecimal digits of the low 32 bits of
// the lock object's address. Returns 0.
int rtSynCriticalSectionString(CriticalSection& lock, std::wstring& text);

// The calling thread's identity: the low 32 bits of what the host's thread-identity function
// (kept by the general WhiteBoard) returns, or of the thread's own pthread_self() while the host
// registered none. Returns 0.
int rtProcGetCurrentThreadID(int& id);

}  // namespace Pelux

using Pelux::CriticalSection;
using Pelux::rtSynCreateCriticalSection;
using Pelux::rtSynDestroyCriticalSection;
using Pelux::rtSynEnterCriticalSection;
using Pelux::rtSynLeaveCriticalSection;
using Pelux::rtSynCriticalSectionString;
using Pelux::rtProcGetCurrentThreadID;

// A lock that admits any number of readers or one writer.
//
// Readers pass the writer mutex on their way in, so a reader waits while a writer holds the
// lock; readers never wait for each other. A writer takes the writer mutex first and then waits,
// polling once a second, for the readers inside to leave; the mutex stays held until
// UnlockWriter, so no reader can enter between the writer's check and its entry. A waiting
// writer therefore also holds back readers that arrive after it.
//
// The lock is not re-entrant: a thread holding it as writer must not ask for it again, as writer
// or as reader, before it has released it.
#pragma once

#include <pthread.h>

namespace Pelux {

class CReadWriteLock {
 public:
  CReadWriteLock();
  // A copy is a fresh, free lock with mutexes of its own.
  CReadWriteLock(const CReadWriteLock& other);
  // Assignment leaves the lock as it is.
  CReadWriteLock& operator=(const CReadWriteLock& other);
  virtual ~CReadWriteLock();

  void LockReader();
  void UnlockReader();
  void LockWriter();
  void UnlockWriter();

  // Add or subtract one reader under the count mutex.
  void IncrementReaderCount();
  void DecrementReaderCount();

 private:
  int ReaderCount();

  int m_readerCount;
  pthread_mutex_t m_writerMutex;
  pthread_mutex_t m_countMutex;
};

}  // namespace Pelux

using Pelux::CReadWriteLock;

// Reader-writer lock.
#include "Synchronization.h"

#include <unistd.h>

namespace Pelux {

CReadWriteLock::CReadWriteLock() : m_readerCount(0) {
  pthread_mutex_init(&m_writerMutex, nullptr);
  pthread_mutex_init(&m_countMutex, nullptr);
}

CReadWriteLock::CReadWriteLock(const CReadWriteLock& /*other*/) : m_readerCount(0) {
  pthread_mutex_init(&m_writerMutex, nullptr);
  pthread_mutex_init(&m_countMutex, nullptr);
}

CReadWriteLock& CReadWriteLock::operator=(const CReadWriteLock& /*other*/) { return *this; }

CReadWriteLock::~CReadWriteLock() {
  pthread_mutex_destroy(&m_writerMutex);
  pthread_mutex_destroy(&m_countMutex);
}

void CReadWriteLock::LockReader() {
  pthread_mutex_lock(&m_writerMutex);
  IncrementReaderCount();
  pthread_mutex_unlock(&m_writerMutex);
}

void CReadWriteLock::UnlockReader() { DecrementReaderCount(); }

void CReadWriteLock::IncrementReaderCount() {
  pthread_mutex_lock(&m_countMutex);
  ++m_readerCount;
  pthread_mutex_unlock(&m_countMutex);
}

void CReadWriteLock::DecrementReaderCount() {
  pthread_mutex_lock(&m_countMutex);
  --m_readerCount;
  pthread_mutex_unlock(&m_countMutex);
}

int CReadWriteLock::ReaderCount() {
  pthread_mutex_lock(&m_countMutex);
  const int count = m_readerCount;
  pthread_mutex_unlock(&m_countMutex);
  return count;
}

void CReadWriteLock::LockWriter() {
  // The writer mutex is taken before the readers are counted: from here on no reader can enter,
  // so once the count has fallen to zero it stays there until UnlockWriter.
  pthread_mutex_lock(&m_writerMutex);
  while (ReaderCount() >= 1) sleep(1);
}

void CReadWriteLock::UnlockWriter() { pthread_mutex_unlock(&m_writerMutex); }

}  // namespace Pelux

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Synchronization.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits up to `limit` for the flag; true when it was set.
bool WaitFor(const std::atomic<bool>& flag, milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!flag.load()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(ReadWriteLock, SecondWriterWaitsForUnlockWriter) {
  CReadWriteLock lock;
  lock.LockWriter();
  std::atomic<bool> entered(false);
  std::thread second([&] {
    lock.LockWriter();
    entered = true;
    lock.UnlockWriter();
  });
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(entered.load());
  lock.UnlockWriter();
  EXPECT_TRUE(WaitFor(entered, milliseconds(2000)));
  second.join();
}

TEST(ReadWriteLock, ReadersShareAndHoldOffAWriterUntilTheLastLeaves) {
  CReadWriteLock lock;
  // Readers do not wait for each other, on one thread or on two.
  lock.LockReader();
  std::thread([&] { lock.LockReader(); }).join();

  std::atomic<bool> writing(false);
  std::atomic<bool> readerLeft(false);
  std::atomic<bool> overlapped(false);
  std::thread writer([&] {
    lock.LockWriter();
    if (!readerLeft.load()) overlapped = true;
    writing = true;
    lock.UnlockWriter();
  });
  std::this_thread::sleep_for(milliseconds(300));
  lock.UnlockReader();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(writing.load());  // one reader is still inside

  const Clock::time_point lastLeft = Clock::now();
  readerLeft = true;
  lock.UnlockReader();
  ASSERT_TRUE(WaitFor(writing, milliseconds(3000)));
  // The writer polls once a second; the margin allows for a busy machine.
  EXPECT_LT(SecondsSince(lastLeft), 2.5);
  EXPECT_FALSE(overlapped.load());
  writer.join();
}

TEST(ReadWriteLock, ReaderWaitsForTheWriterAndEntersRightAfter) {
  CReadWriteLock lock;
  lock.LockWriter();
  std::atomic<bool> reading(false);
  std::thread reader([&] {
    lock.LockReader();
    reading = true;
    lock.UnlockReader();
  });
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(reading.load());
  const Clock::time_point released = Clock::now();
  lock.UnlockWriter();
  ASSERT_TRUE(WaitFor(reading, milliseconds(2000)));
  EXPECT_LT(SecondsSince(released), 0.9);  // woken by the unlock, not by a one-second poll
  reader.join();
}

TEST(ReadWriteLock, ReaderArrivingWhileAWriterWaitsCannotSlipIn) {
  CReadWriteLock lock;
  lock.LockReader();
  std::atomic<bool> writing(false);
  std::atomic<bool> lateReading(false);
  std::atomic<bool> sawReaderWhileWriting(false);
  std::thread writer([&] {
    lock.LockWriter();
    writing = true;
    std::this_thread::sleep_for(milliseconds(200));
    if (lateReading.load()) sawReaderWhileWriting = true;
    writing = false;
    lock.UnlockWriter();
  });
  std::this_thread::sleep_for(milliseconds(200));  // the writer is now waiting for the reader
  std::thread lateReader([&] {
    lock.LockReader();
    lateReading = true;
    lock.UnlockReader();
    lateReading = false;
  });
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(lateReading.load());
  lock.UnlockReader();
  writer.join();
  lateReader.join();
  EXPECT_FALSE(sawReaderWhileWriting.load());
}

TEST(ReadWriteLock, CopyIsAFreshLock) {
  CReadWriteLock held;
  held.LockWriter();
  CReadWriteLock copy(held);
  std::atomic<bool> entered(false);
  std::thread([&] {
    copy.LockWriter();
    entered = true;
    copy.UnlockWriter();
  }).join();
  EXPECT_TRUE(entered.load());
  held.UnlockWriter();
}

}  // namespace

// The reader-writer lock: readers share it, a writer has it alone, watched through what the
// kernel says each waiting thread is doing rather than through fixed sleeps.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Synchronization.h"
#include "Waiting.h"

namespace {

using testsupport::WaitUntil;

// ---- what a thread of this process is doing, as the kernel sees it ----

pid_t ThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The number of the system call the thread sleeps in; -1 while it runs or once it is gone.
long SystemCall(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  return std::strtol(first.c_str(), nullptr, 10);
}

// How often the thread has gone to sleep of its own accord.
long Sleeps(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  static const std::string kField = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, kField.size(), kField) == 0)
      return std::strtol(line.c_str() + kField.size(), nullptr, 10);
  return -1;
}

// Blocked on a lock: asleep until another thread lets it go, not for a time.
bool BlockedOnLock(pid_t tid) { return SystemCall(tid) == SYS_futex; }

// In the writer's poll for the readers to leave: asleep for a time.
bool InTimedSleep(pid_t tid) {
  const long call = SystemCall(tid);
  return call == SYS_clock_nanosleep || call == SYS_nanosleep;
}

// The id of a thread once it has noted it.
pid_t Await(const std::atomic<pid_t>& tid) {
  EXPECT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
  return tid.load();
}

bool Set(const std::atomic<bool>& flag) {
  return WaitUntil([&] { return flag.load(); });
}

TEST(ReadWriteLock, SecondWriterWaitsForUnlockWriter) {
  CReadWriteLock lock;
  lock.LockWriter();
  std::atomic<pid_t> tid(0);
  std::atomic<bool> entered(false);
  std::thread second([&] {
    tid = ThreadId();
    lock.LockWriter();
    entered = true;
    lock.UnlockWriter();
  });
  const pid_t waiting = Await(tid);
  EXPECT_TRUE(WaitUntil([&] { return BlockedOnLock(waiting); }));
  EXPECT_FALSE(entered.load());
  lock.UnlockWriter();
  EXPECT_TRUE(Set(entered));
  second.join();
}

TEST(ReadWriteLock, ReadersShareAndHoldOffAWriterUntilTheLastLeaves) {
  CReadWriteLock lock;
  // Readers do not wait for each other, on one thread or on two.
  lock.LockReader();
  std::thread([&] { lock.LockReader(); }).join();

  std::atomic<pid_t> tid(0);
  std::atomic<bool> writing(false);
  std::atomic<bool> readerLeft(false);
  std::atomic<bool> overlapped(false);
  std::thread writer([&] {
    tid = ThreadId();
    lock.LockWriter();
    if (!readerLeft.load()) overlapped = true;
    writing = true;
    lock.UnlockWriter();
  });
  const pid_t polling = Await(tid);
  EXPECT_TRUE(WaitUntil([&] { return InTimedSleep(polling); }));
  lock.UnlockReader();
  // Two more sleeps of the writer: it has woken and looked at least once after the first reader
  // left, and still waits, since one reader is still inside.
  const long before = Sleeps(polling);
  EXPECT_TRUE(WaitUntil([&] { return Sleeps(polling) >= before + 2 && InTimedSleep(polling); }));
  EXPECT_FALSE(writing.load());

  readerLeft = true;
  lock.UnlockReader();
  ASSERT_TRUE(Set(writing));
  EXPECT_FALSE(overlapped.load());
  writer.join();
}

TEST(ReadWriteLock, ReaderWaitsForTheWriterAndEntersRightAfter) {
  CReadWriteLock lock;
  lock.LockWriter();
  std::atomic<pid_t> tid(0);
  std::atomic<bool> reading(false);
  std::thread reader([&] {
    tid = ThreadId();
    lock.LockReader();
    reading = true;
    lock.UnlockReader();
  });
  // Woken by the unlock, not by a poll: it sleeps on the lock itself.
  const pid_t waiting = Await(tid);
  EXPECT_TRUE(WaitUntil([&] { return BlockedOnLock(waiting); }));
  EXPECT_FALSE(reading.load());
  lock.UnlockWriter();
  ASSERT_TRUE(Set(reading));
  reader.join();
}

TEST(ReadWriteLock, ReaderArrivingWhileAWriterWaitsCannotSlipIn) {
  CReadWriteLock lock;
  lock.LockReader();
  std::atomic<pid_t> writerTid(0), lateTid(0);
  std::atomic<bool> writing(false);
  std::atomic<bool> lateReading(false);
  std::atomic<bool> lateEntered(false);
  std::atomic<bool> sawReaderWhileWriting(false);
  std::thread writer([&] {
    writerTid = ThreadId();
    lock.LockWriter();
    writing = true;
    // Holding the lock, until the late reader has either got in or gone back to sleep on it.
    const pid_t late = Await(lateTid);
    EXPECT_TRUE(WaitUntil([&] { return lateEntered.load() || BlockedOnLock(late); }));
    if (lateEntered.load()) sawReaderWhileWriting = true;
    writing = false;
    lock.UnlockWriter();
  });
  // The writer polls for the reader to leave: it has the lock's writer side from here on.
  const pid_t polling = Await(writerTid);
  EXPECT_TRUE(WaitUntil([&] { return InTimedSleep(polling); }));
  std::thread lateReader([&] {
    lateTid = ThreadId();
    lock.LockReader();
    lateReading = true;
    lateEntered = true;
    lock.UnlockReader();
    lateReading = false;
  });
  const pid_t late = Await(lateTid);
  EXPECT_TRUE(WaitUntil([&] { return BlockedOnLock(late); }));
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

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <regex>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "Sync.h"
#include "Waiting.h"

namespace {

using namespace Pelux;

// The processor time the calling thread has used, in nanoseconds.
long long OwnProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000ll + now.tv_nsec;
}

// A thread that enters the critical section, first noting its processor time; the lock spins
// rather than sleeps, so the waiter shows it is in its loop by the work it does there: Spun holds
// once it has used 10 ms of processor time since, millions of looks at the lock, however long a
// loaded machine keeps it from running.
class Waiter {
 public:
  explicit Waiter(CriticalSection& lock) : thread_([this, &lock] {
    pthread_getcpuclockid(pthread_self(), &clock_);
    start_ = OwnProcessorTime();
    result_ = rtSynEnterCriticalSection(lock);
    if (result_ == 0) {
      entered_ = true;
      rtSynLeaveCriticalSection(lock);
    }
  }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  bool Spun() {
    return testsupport::WaitUntil([this] {
      if (start_.load() < 0) return false;
      timespec now{};
      if (clock_gettime(clock_, &now) != 0) return false;
      return now.tv_sec * 1000000000ll + now.tv_nsec - start_.load() >= 10000000ll;
    });
  }
  int Join() {
    thread_.join();
    return result_;
  }
  bool entered() const { return entered_; }

 private:
  clockid_t clock_ = CLOCK_THREAD_CPUTIME_ID;
  std::atomic<long long> start_{-1};
  std::atomic<bool> entered_{false};
  std::atomic<int> result_{1};
  std::thread thread_;
};

class Locks : public ::testing::Test {
 protected:
  void SetUp() override { coretest::ResetFoundation(); }
  void TearDown() override { coretest::ResetFoundation(); }
};

TEST_F(Locks, StatesAndWrongStateCalls) {
  CriticalSection lock = {};
  EXPECT_EQ(-1, rtSynEnterCriticalSection(lock));
  EXPECT_EQ(0, coretest::StateOf(lock));
  EXPECT_EQ(-1, rtSynLeaveCriticalSection(lock));
  EXPECT_EQ(0, coretest::StateOf(lock));

  EXPECT_EQ(0, rtSynCreateCriticalSection(lock));
  EXPECT_EQ(1, coretest::StateOf(lock));
  EXPECT_EQ(-1, rtSynLeaveCriticalSection(lock));
  EXPECT_EQ(1, coretest::StateOf(lock));
  EXPECT_EQ(0, rtSynEnterCriticalSection(lock));
  EXPECT_EQ(2, coretest::StateOf(lock));
  EXPECT_EQ(0, rtSynLeaveCriticalSection(lock));
  EXPECT_EQ(1, coretest::StateOf(lock));
  EXPECT_EQ(0, rtSynDestroyCriticalSection(lock));
  EXPECT_EQ(0, coretest::StateOf(lock));
}

TEST_F(Locks, WrongStateIsRecordedInTheTrail) {
  CriticalSection lock = {};
  EXPECT_EQ(-1, rtSynEnterCriticalSection(lock));
  int code = 0;
  std::wstring text;
  CErrorInfo::toString(code, text);
  EXPECT_EQ(-1, code);
  EXPECT_NE(std::wstring::npos, text.find(L"Sync.cpp : ")) << std::string(text.begin(), text.end());
}

TEST_F(Locks, IdentityTextIsStableHexOfTheAddress) {
  CriticalSection lock = {};
  std::wstring first, second;
  EXPECT_EQ(0, rtSynCriticalSectionString(lock, first));
  EXPECT_EQ(0, rtSynCriticalSectionString(lock, second));
  EXPECT_EQ(first, second);
  EXPECT_TRUE(std::regex_match(std::string(first.begin(), first.end()),
                               std::regex("0x[0-9A-F]{8}")));
  const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&lock));
  EXPECT_EQ(low, std::stoul(std::string(first.begin() + 2, first.end()), nullptr, 16));
}

TEST_F(Locks, SecondThreadWaitsUntilTheFirstLeaves) {
  CriticalSection lock = {};
  rtSynCreateCriticalSection(lock);
  ASSERT_EQ(0, rtSynEnterCriticalSection(lock));
  Waiter waiter(lock);
  EXPECT_TRUE(waiter.Spun());
  EXPECT_FALSE(waiter.entered());
  EXPECT_EQ(0, rtSynLeaveCriticalSection(lock));
  EXPECT_EQ(0, waiter.Join());
  EXPECT_TRUE(waiter.entered());
  EXPECT_EQ(1, coretest::StateOf(lock));
}

TEST_F(Locks, ExcludesConcurrentWriters) {
  CriticalSection lock = {};
  rtSynCreateCriticalSection(lock);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        rtSynEnterCriticalSection(lock);
        long seen = counter;
        counter = seen + 1;
        rtSynLeaveCriticalSection(lock);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(80000, counter);
}

// A waiter whose lock is destroyed under it gives up instead of spinning for ever.
TEST_F(Locks, WaiterReturnsWhenTheLockIsDestroyed) {
  CriticalSection lock = {};
  rtSynCreateCriticalSection(lock);
  ASSERT_EQ(0, rtSynEnterCriticalSection(lock));
  Waiter waiter(lock);
  EXPECT_TRUE(waiter.Spun());
  rtSynDestroyCriticalSection(lock);
  EXPECT_EQ(-1, waiter.Join());
}

pthread_t FixedIdentity() { return static_cast<pthread_t>(0x123456789ABCull); }
pthread_t AllBitsIdentity() { return static_cast<pthread_t>(0xFFFFFFFFull); }

int LowBitsOfSelf() {
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(pthread_self())));
}

TEST_F(Locks, ThreadIdentityComesFromTheRegisteredFunction) {
  // Before the host registers a function each thread has its own identity.
  int id = 99, other = 99, otherSelf = 98;
  EXPECT_EQ(0, rtProcGetCurrentThreadID(id));
  std::thread([&] {
    rtProcGetCurrentThreadID(other);
    otherSelf = LowBitsOfSelf();
  }).join();
  EXPECT_EQ(LowBitsOfSelf(), id);
  EXPECT_EQ(otherSelf, other);
  EXPECT_NE(id, other);

  WhiteBoard::getInstance()->setThreadIdFnc(&FixedIdentity);
  rtProcGetCurrentThreadID(id);
  EXPECT_EQ(0x56789ABC, id);
  WhiteBoard::getInstance()->setThreadIdFnc(&AllBitsIdentity);
  rtProcGetCurrentThreadID(id);
  EXPECT_EQ(-1, id);

  WhiteBoard::DeleteInstances();  // shut-down forgets the function
  rtProcGetCurrentThreadID(id);
  EXPECT_EQ(LowBitsOfSelf(), id);
}

// The host may register its function while other threads already ask for their identity
// (a data race here is what the thread sanitizer build reports).
TEST_F(Locks, IdentityFunctionMaySwitchWhileOtherThreadsReadIt) {
  WhiteBoard* board = WhiteBoard::getInstance();
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      const int own = LowBitsOfSelf();
      while (!stop.load()) {
        int id = 0;
        rtProcGetCurrentThreadID(id);
        if (id != own && id != 0x56789ABC) ++unexpected;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) board->setThreadIdFnc(i % 2 == 0 ? &FixedIdentity : nullptr);
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, unexpected.load());
  board->setThreadIdFnc(nullptr);
}

}  // namespace

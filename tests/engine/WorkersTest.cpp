// Time-limited and callback calls on worker threads made with the host's thread functions.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "Waiting.h"

using namespace enginetest;
using testsupport::kHangLimit;

namespace {

// A time limit (in seconds) that no call reaches: a call returns as soon as the caller sees its
// worker finished, and a caller that waited for the time rather than for the worker hangs.
const int kGenerousTimeout = testsupport::kUnreachedTimeout;

// ---- what the callbacks received ----

struct Delivery {
  int result;
  typeProperty* input;
  typeProperty* output;
  typeInvocationArgs* args;
};

std::mutex g_deliveryMutex;
std::condition_variable g_delivered;
std::vector<Delivery> g_deliveries;

void RecordDelivery(int result, typeProperty* input, typeProperty* output,
                    typeInvocationArgs* args) {
  std::lock_guard<std::mutex> hold(g_deliveryMutex);
  g_deliveries.push_back({result, input, output, args});
  g_delivered.notify_all();
}

// Waits until `count` callbacks arrived (at most the hang limit).
std::vector<Delivery> WaitForDeliveries(size_t count) {
  std::unique_lock<std::mutex> hold(g_deliveryMutex);
  g_delivered.wait_for(hold, kHangLimit, [count] { return g_deliveries.size() >= count; });
  return g_deliveries;
}

// ---- values that tell when they are deleted ----

std::atomic<int> g_deletedValues(0);

class TrackedProperty : public typeProperty {
 public:
  ~TrackedProperty() override { ++g_deletedValues; }
};

class TrackedArgs : public typeInvocationArgs {
 public:
  ~TrackedArgs() override { ++g_deletedValues; }
};

bool SetUpThreads() {
  return Pelux_InitCallbacks2(pthread_create, pthread_detach, pthread_join, pthread_self) == 0;
}

std::vector<int> ReportedIds(const typeProperty& report) {
  std::vector<int> ids;
  int size = 0;
  report.getVecSize(size);
  for (int i = 0; i < size; ++i) {
    typeProperty entry;
    int id = -1;
    report.getVecVal(i, entry);
    entry.getMapVal(std::wstring(L"ID"), id);
    ids.push_back(id);
  }
  return ids;
}

// Collects finished workers until `count` were reported (at most the hang limit).
std::vector<int> CleanUpUntil(size_t count) {
  std::vector<int> ids;
  testsupport::WaitUntil([&] {
    typeProperty report;
    EXPECT_EQ(0, Pelux_CleanupCallbacks(&report));
    for (int id : ReportedIds(report)) ids.push_back(id);
    return ids.size() >= count;
  });
  std::sort(ids.begin(), ids.end());  // workers may finish in any order
  return ids;
}

int FailingCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }
int CreateWithoutHandle(pthread_t* thread, const pthread_attr_t*, void* (*)(void*), void*) {
  *thread = 0;
  return 0;
}

TEST(Workers, NothingRunsBeforeTheThreadFunctionsAreSetUp) {
  RunWithFramework([] {
    // A generous timeout: a call that finishes returns as soon as the caller sees it, and the
    // caller's values on the stack never pass to a worker that ran out of time.
    typeInvocationArgs timed;
    timed.setTimeout(kGenerousTimeout);
    typeInvocationArgs withCallback;
    withCallback.setCallback(RecordDelivery);
    typeProperty report;
    EXPECT_EQ(-51, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &timed));
    EXPECT_EQ(-51, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &withCallback));
    EXPECT_EQ(-51, Pelux_CleanupCallbacks(&report));
    EXPECT_EQ(-51, Pelux_GetActiveCallbacks(&report));
    EXPECT_EQ(-3, Pelux_CleanupCallbacks(nullptr));
    EXPECT_EQ(-3, Pelux_GetActiveCallbacks(nullptr));
    EXPECT_EQ(-30, Pelux_InitCallbacks());
    EXPECT_EQ(-30, Pelux_TerminateActiveCallbacks());
    EXPECT_TRUE(Calls().empty());

    EXPECT_EQ(-1, Pelux_InitCallbacks2(nullptr, pthread_detach, pthread_join, pthread_self));
    EXPECT_EQ(-1, Pelux_InitCallbacks2(pthread_create, pthread_detach, nullptr, pthread_self));
    EXPECT_EQ(-1, Pelux_InitCallbacks2(pthread_create, pthread_detach, pthread_join, nullptr));
    EXPECT_EQ(0, Pelux_InitCallbacks2(pthread_create, nullptr, pthread_join, pthread_self));
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &timed));

    // A complete shut-down forgets the thread functions.
    Pelux_Deinit();
    StartFramework();
    EXPECT_EQ(-51, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &timed));
  });
}

TEST(Workers, TimeLimitedCallThatFinishesInTime) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    // Made on the heap: should the worker still run when the time is out (a hung call), the
    // values become the worker's and the test fails instead of crashing.
    typeProperty* output = new typeProperty();
    typeInvocationArgs* args = new typeInvocationArgs();
    args->setTimeout(kGenerousTimeout);
    ASSERT_EQ(0, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, output, args));
    EXPECT_EQ(L"table2", TextAt(*output, L"K2"));
    delete output;
    delete args;
    typeProperty report;
    EXPECT_EQ(0, Pelux_GetActiveCallbacks(&report));
    EXPECT_EQ(0, Pelux_CleanupCallbacks(&report));
    EXPECT_EQ(0, report.getType());  // no record remains

    // A failing call in time brings its result back.
    typeInvocationArgs generous;
    generous.setTimeout(kGenerousTimeout);
    EXPECT_EQ(-40, Pelux_InvokeMethod(3, 1, 4, L"1", nullptr, nullptr, &generous));
  });
}

TEST(Workers, TimeLimitedCallThatRunsOutOfTime) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    TrackedProperty* input = new TrackedProperty();
    TrackedProperty* output = new TrackedProperty();
    TrackedArgs* args = new TrackedArgs();
    args->setTimeout(2);
    const double start = Now();
    EXPECT_EQ(-38, Pelux_InvokeMethod(3, 1, 1, L"7.1", input, output, args));
    // The caller waited the whole limit by the monotonic clock, never a part of it. It gave up
    // while the worker still waits for the test (the values are not yet deleted below), so it
    // did not wait for the worker either.
    EXPECT_GE(Now() - start, 2.0);

    typeProperty active;
    EXPECT_EQ(0, Pelux_GetActiveCallbacks(&active));
    ASSERT_EQ(std::vector<int>{0}, ReportedIds(active));
    typeProperty entry;
    active.getVecVal(0, entry);
    int value = -1;
    EXPECT_EQ(0, entry.getMapVal(std::wstring(L"ProductID"), value));
    EXPECT_EQ(3, value);
    EXPECT_EQ(0, entry.getMapVal(std::wstring(L"InterfaceID"), value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, entry.getMapVal(std::wstring(L"MethodID"), value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(L"7.1", TextAt(entry, L"ProductVersion"));
    typeTime created;
    EXPECT_EQ(0, entry.getMapVal(std::wstring(L"CreationTime"), created));
    EXPECT_GE(created.getYear(), 2020);
    EXPECT_EQ(0, g_deletedValues.load());  // the worker still uses them

    // When the worker ends it deletes the caller's values; one clean-up reports it once.
    g_releaseBlocked = true;
    EXPECT_EQ(std::vector<int>{0}, CleanUpUntil(1));
    EXPECT_EQ(3, g_deletedValues.load());
    typeProperty again;
    EXPECT_EQ(0, Pelux_CleanupCallbacks(&again));
    EXPECT_EQ(0, again.getType());
  });
}

TEST(Workers, CallbackCalls) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    typeProperty input;
    typeInvocationArgs args;
    args.setCallback(RecordDelivery);
    // Returns at once with 0; the callback receives the caller's pointers, a null output
    // included, and the result.
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 2, L"", &input, nullptr, &args));
    std::vector<Delivery> got = WaitForDeliveries(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0, got[0].result);
    EXPECT_EQ(&input, got[0].input);
    EXPECT_EQ(nullptr, got[0].output);
    EXPECT_EQ(&args, got[0].args);
    EXPECT_EQ(L"table2", TextAt(input, L"K2"));

    // A failing call is reported through the callback only.
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 4, L"1", nullptr, nullptr, &args));
    got = WaitForDeliveries(2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(-40, got[1].result);
    EXPECT_EQ(nullptr, got[1].input);

    // A timeout takes precedence: the call returns the result and no callback comes. The call
    // has joined its worker, and no other worker runs that could still deliver one.
    typeInvocationArgs both;
    both.setCallback(RecordDelivery);
    both.setTimeout(kGenerousTimeout);
    typeProperty output;
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, &output, &both));
    EXPECT_EQ(L"table2", TextAt(output, L"K2"));
    typeProperty active;
    EXPECT_EQ(0, Pelux_GetActiveCallbacks(&active));
    EXPECT_EQ(0, active.getType());
    std::lock_guard<std::mutex> hold(g_deliveryMutex);
    EXPECT_EQ(2u, g_deliveries.size());
  });
}

TEST(Workers, WorkerIdsCountUpAcrossBothKinds) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    typeInvocationArgs callback;
    callback.setCallback(RecordDelivery);
    typeInvocationArgs timed;
    timed.setTimeout(kGenerousTimeout);  // returns as soon as its worker is seen finished
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 1, L"1", nullptr, nullptr, &callback));  // id 0
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &timed));     // id 1
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 1, L"1", nullptr, nullptr, &callback));  // id 2

    typeProperty active;
    EXPECT_EQ(0, Pelux_GetActiveCallbacks(&active));
    EXPECT_EQ((std::vector<int>{0, 2}), ReportedIds(active));
    g_releaseBlocked = true;
    WaitForDeliveries(2);
    EXPECT_EQ((std::vector<int>{0, 2}), CleanUpUntil(2));
  });
}

// The system call a thread of this process is in while it sleeps ("/proc/self/task/<tid>/
// syscall" begins with its number); -1 when it runs or cannot be read.
long SleepingIn(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  if (!(in >> number)) return -1;
  return number;
}

TEST(Workers, TimeLimitedCallerIsWokenByItsWorker) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    // The caller of a call still running sleeps until its worker ends, not until a timer comes
    // round: a quick call answers when it ends, not at the next whole second.
    std::atomic<pid_t> callerThread(0);
    std::atomic<int> result(1);
    std::thread caller([&] {
      callerThread = static_cast<pid_t>(::syscall(SYS_gettid));
      typeInvocationArgs timed;
      timed.setTimeout(kGenerousTimeout);
      typeProperty output;
      result = Pelux_InvokeMethod(3, 1, 1, L"1", nullptr, &output, &timed);  // blocks
    });
    long waitingIn = -1;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      if (callerThread.load() == 0 || Calls().empty()) return false;
      waitingIn = SleepingIn(callerThread.load());
      return waitingIn >= 0;
    }));
    g_releaseBlocked = true;
    caller.join();
    EXPECT_EQ(0, result.load());
    EXPECT_NE(SYS_nanosleep, waitingIn);
    EXPECT_NE(SYS_clock_nanosleep, waitingIn);
  });
}

TEST(Workers, WorkerEndingAtTheDeadlineIsFreedByExactlyOneSide) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    // The caller looks for the last time one second after the start; the implementation ends
    // just before, at or just after that moment. Whichever way the hand-over goes, the caller's
    // values are deleted exactly once, by the worker only after -38.
    for (int sleepMs : {900, 1000, 1100}) {
      SCOPED_TRACE(sleepMs);
      g_deletedValues = 0;
      TrackedProperty* input = new TrackedProperty();
      input->addMapVal(std::wstring(L"SleepMs"), std::to_wstring(sleepMs));
      TrackedProperty* output = new TrackedProperty();
      TrackedArgs* args = new TrackedArgs();
      args->setTimeout(1);
      const int result = Pelux_InvokeMethod(3, 1, 5, L"1", input, output, args);
      if (result == 0) {
        EXPECT_EQ(0, g_deletedValues.load());  // still the caller's
        delete input;
        delete output;
        delete args;
      } else {
        EXPECT_EQ(-38, result);
        EXPECT_EQ(1u, CleanUpUntil(1).size());
      }
      EXPECT_EQ(3, g_deletedValues.load());
      typeProperty report;
      EXPECT_EQ(0, Pelux_GetActiveCallbacks(&report));
      EXPECT_EQ(0, report.getType());  // no record remains either way
    }
  });
}

TEST(Workers, ShutDownWaitsForRunningWorkers) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    typeInvocationArgs callback;
    callback.setCallback(RecordDelivery);
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 3, L"1", nullptr, nullptr, &callback));  // sleeps 1 s
    EXPECT_EQ(0, Pelux_Deinit());
    EXPECT_TRUE(g_sleepFinished.load());
    std::lock_guard<std::mutex> hold(g_deliveryMutex);
    EXPECT_EQ(1u, g_deliveries.size());
  });
}

// ---- a callback that starts or stops the framework ----

std::atomic<int> g_initFromCallback(1);
std::atomic<int> g_deinitFromCallback(1);

void StartAndStopFramework(int result, typeProperty* input, typeProperty* output,
                           typeInvocationArgs* args) {
  g_initFromCallback = Pelux_Init();
  g_deinitFromCallback = Pelux_Deinit();
  RecordDelivery(result, input, output, args);
}

// Set while the test's own Pelux_Deinit runs: the join it makes then lets the blocked
// implementation go on, so its callback runs while the shut-down waits for that worker.
std::atomic<bool> g_shuttingDown(false);

int JoinDuringShutDown(pthread_t thread, void** value) {
  if (g_shuttingDown.load()) g_releaseBlocked = true;
  // A bounded wait: a worker stuck for good fails the test instead of hanging it.
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kHangLimit.count();
  const int joined = pthread_timedjoin_np(thread, value, &deadline);
  EXPECT_EQ(0, joined) << "a worker never ended";
  return joined;
}

TEST(Workers, CallbackMayNotStartOrStopTheFramework) {
  RunWithFramework([] {
    ASSERT_TRUE(SetUpThreads());
    typeInvocationArgs callback;
    callback.setCallback(StartAndStopFramework);
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &callback));
    ASSERT_EQ(1u, WaitForDeliveries(1).size());
    EXPECT_EQ(-4, g_initFromCallback.load());
    EXPECT_EQ(-4, g_deinitFromCallback.load());
    // The count is as the host left it: one shut-down ends the framework.
    EXPECT_EQ(0, Pelux_Deinit());
    EXPECT_EQ(-51, Pelux_InvokeMethod(3, 1, 2, L"1", nullptr, nullptr, &callback));
  });
}

TEST(Workers, CallbackDuringShutDownDoesNotDeadlock) {
  RunWithFramework([] {
    ASSERT_EQ(0, Pelux_InitCallbacks2(pthread_create, pthread_detach, JoinDuringShutDown,
                                      pthread_self));
    typeInvocationArgs callback;
    callback.setCallback(StartAndStopFramework);
    EXPECT_EQ(0, Pelux_InvokeMethod(3, 1, 1, L"1", nullptr, nullptr, &callback));  // blocks
    g_shuttingDown = true;
    EXPECT_EQ(0, Pelux_Deinit());
    std::lock_guard<std::mutex> hold(g_deliveryMutex);
    ASSERT_EQ(1u, g_deliveries.size());
    EXPECT_EQ(-4, g_initFromCallback.load());
    EXPECT_EQ(-4, g_deinitFromCallback.load());
  });
}

TEST(Workers, WorkerThatDoesNotStart) {
  RunWithFramework([] {
    typeInvocationArgs timed;
    timed.setTimeout(1);
    typeInvocationArgs callback;
    callback.setCallback(RecordDelivery);
    typeProperty input;
    typeProperty output;
    for (PeluxThreadCreateFunction create : {FailingCreate, CreateWithoutHandle}) {
      ASSERT_EQ(0, Pelux_InitCallbacks2(create, nullptr, pthread_join, pthread_self));
      EXPECT_EQ(-52, Pelux_InvokeMethod(3, 1, 2, L"1", &input, &output, &timed));
      EXPECT_EQ(-52, Pelux_InvokeMethod(3, 1, 2, L"1", &input, &output, &callback));
    }
    EXPECT_TRUE(Calls().empty());
    typeProperty report;
    EXPECT_EQ(0, Pelux_GetActiveCallbacks(&report));
    EXPECT_EQ(0, report.getType());
  });
}

}  // namespace

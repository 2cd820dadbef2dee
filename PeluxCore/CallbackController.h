// Worker threads of time-limited and callback calls.
//
// The framework makes no threads of its own: the host hands in its thread functions through
// Pelux_InitCallbacks2. The controller records every worker until it has been joined. A worker
// of a callback call runs the dispatcher and then calls the host's callback; a worker of a
// time-limited call runs the dispatcher while its caller waits on the worker's end (woken by it)
// until the worker finished or the timeout passed by the monotonic clock. A caller that gives up returns -38 and leaves the work
// item, and with it the caller's input, output and options, to the worker, which deletes them
// when it finishes. Who frees the work item is decided under the controller lock, so exactly one
// side does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "Pelux.h"
#include "Sync.h"

namespace Pelux {

// The finished flag shared by a worker's record and its work item; freed with the record.
class CThreadControl {
 public:
  CThreadControl();
  // Sets the flag and wakes the caller that waits for it.
  void finish();
  // Waits until the flag is set or `seconds` have passed; whether it is set.
  bool waitFor(int seconds);

  std::atomic<bool> finished;

 private:
  std::mutex m_mutex;
  std::condition_variable m_finished;
};

// The controller's record of one worker thread.
struct _callback_thread {
  _callback_thread();
  ~_callback_thread();  // frees the finished flag

  int productId;
  int securityInterfaceId;
  int methodId;
  std::wstring productVersion;  // as the caller gave it
  int id;
  pthread_t thread;
  typeTime creationTime;
  CThreadControl* control;  // owned
  // True while the caller of a time-limited call still waits for this worker: only that caller
  // joins and frees such a record.
  bool awaited;

 private:
  _callback_thread(const _callback_thread&) = delete;
  _callback_thread& operator=(const _callback_thread&) = delete;
};

// What a worker runs: one dispatch of a caller's call, with the caller's pointers. Made only as
// one of the two work items below, which decide who frees those pointers.
class CWorkItem {
 public:
  int productId;
  int securityInterfaceId;
  int methodId;
  std::wstring productVersion;
  typeProperty* input;
  typeProperty* output;
  typeInvocationArgs* args;
  int result;
  CThreadControl* control;  // not owned

 protected:
  CWorkItem(int productId, int securityInterfaceId, int methodId,
            const std::wstring& productVersion, typeProperty* input, typeProperty* output,
            typeInvocationArgs* args, CThreadControl* control, int result);
  ~CWorkItem();

  // Runs the dispatcher (with temporaries for a null input or output) and keeps the result.
  void dispatch();

 private:
  CWorkItem(const CWorkItem&) = delete;
  CWorkItem& operator=(const CWorkItem&) = delete;
};

// Work item of a callback call (result -1 until set). The caller's pointers are never deleted
// here: the callback owns them once it is called.
class CCallbackThreadObject : public CWorkItem {
 public:
  CCallbackThreadObject(int productId, int securityInterfaceId, int methodId,
                        const std::wstring& productVersion, typeProperty* input,
                        typeProperty* output, typeInvocationArgs* args, CThreadControl* control);
  ~CCallbackThreadObject();

  // Runs the dispatcher, then calls the callback with the result and the caller's pointers.
  void invoke();
};

// Work item of a time-limited call (result -38 until set). Once the caller gave up (timedOut),
// the item owns the caller's input, output and options and its destructor deletes them.
class CTimeoutThreadObject : public CWorkItem {
 public:
  CTimeoutThreadObject(int productId, int securityInterfaceId, int methodId,
                       const std::wstring& productVersion, typeProperty* input,
                       typeProperty* output, typeInvocationArgs* args, CThreadControl* control);
  ~CTimeoutThreadObject();

  // Runs the dispatcher and keeps the result.
  void invoke();

  bool timedOut;
};

// Thread functions handed to the host's create function; the argument is the work item.
void* Pelux_Callback_Threader(void* item);
void* Pelux_Timeout_Threader(void* item);

class CCallbackController {
 public:
  // The controller, made on first use; destroyInstance deletes it (from Pelux_Deinit).
  static CCallbackController* getInstance();
  static void destroyInstance();

  // Stores the host's thread functions and marks the controller set up. Returns 0.
  int initController(PeluxThreadCreateFunction create, PeluxThreadDetachFunction detach,
                     PeluxThreadJoinFunction join, PeluxThreadSelfFunction self);
  // id = the next worker id (ids count up from 0 and are never reused). Returns 0.
  int getNextThreadID(int& id);
  // Records a started worker (the controller owns the record). Returns 0.
  int addCallbackThread(_callback_thread* record);
  // 0 or 1 is stored; any other value -3 (funnel), the option unchanged.
  int setTearDownOption(const int& option);
  int getTearDownOption();

  // Starts a callback call on a worker: 3 once started (0 through the funnel), -51 not set up,
  // -52 the worker did not start.
  int createCallbackInvoke(int productId, int securityInterfaceId, int methodId,
                           const std::wstring& productVersion, typeProperty* input,
                           typeProperty* output, typeInvocationArgs* args);
  // Runs a time-limited call on a worker and waits for it: the call's result, -38 when it ran
  // out of time, -51 not set up, -52 the worker did not start.
  int createTimeoutInvoke(int productId, int securityInterfaceId, int methodId,
                          const std::wstring& productVersion, typeProperty* input,
                          typeProperty* output, typeInvocationArgs* args);

  // Joins and forgets the finished workers and appends a report map for each. 0, -51.
  int cleanCallbackThreads(typeProperty& report);
  // Joins and forgets the finished workers and appends a report map for each running one.
  // 0, -51.
  int getActiveCallbackThreads(typeProperty& report);
  // Joins every worker, waiting for running ones, and forgets them. 0, -51.
  int tearDownCallbackThreads();
  // Not supported: -30.
  int terminateCallbackThreads();

  // True on a worker thread (while it runs the call and its callback).
  static bool onWorkerThread();

  // The controller lock, for the worker's hand-over at its end.
  int lock();
  int unlock();

 private:
  CCallbackController();
  ~CCallbackController();
  CCallbackController(const CCallbackController&) = delete;
  CCallbackController& operator=(const CCallbackController&) = delete;

  // Steps shared by both call kinds: the set-up check, the clean-up of finished workers, the
  // work item (a new Item with a new finished flag) and the start of its worker running
  // `threadFunction`. 0 with the item and the record (not yet added); -51 or -52 with neither
  // (the item freed, the caller's values untouched).
  template <class Item>
  int launch(int productId, int securityInterfaceId, int methodId,
             const std::wstring& productVersion, typeProperty* input, typeProperty* output,
             typeInvocationArgs* args, void* (*threadFunction)(void*), Item*& item,
             _callback_thread*& record);
  // Makes the record of the item's call and starts the worker with `argument` (the item).
  // 0, or -52 with no record (the finished flag freed).
  int startWorker(const CWorkItem& call, void* (*threadFunction)(void*), void* argument,
                  _callback_thread*& record);
  // Under the lock: joins and frees the finished records that no caller awaits; reports them
  // when `reportFinished`, otherwise reports the unfinished ones.
  int collect(typeProperty& report, bool reportFinished);
  // Joins the record's thread and frees the record.
  void release(_callback_thread* record);
  static void appendReport(typeProperty& report, const _callback_thread& record);

  PeluxThreadCreateFunction m_create;
  PeluxThreadDetachFunction m_detach;
  PeluxThreadJoinFunction m_join;
  PeluxThreadSelfFunction m_self;
  int m_state;  // 0 not set up, 2 set up
  CriticalSection m_lock;
  int m_tearDownOption;
  int m_nextId;
  std::map<int, _callback_thread*> m_threads;

  static std::atomic<CCallbackController*> sm_instance;
};

}  // namespace Pelux

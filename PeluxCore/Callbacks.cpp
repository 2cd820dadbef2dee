// Worker threads of time-limited and callback calls, and their part of the C interface.
#include "CallbackController.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "Dispatcher.h"
#include "ErrorInfo.h"
#include "WhiteBoard.h"

namespace Pelux {

namespace {

// Result of a time-limited call that ran out of time, of an asynchronous call before the
// thread functions were set up, and of a worker that could not be started.
const int kTimedOut = -38;
const int kNotSetUp = -51;
const int kNotStarted = -52;

// Controller states.
const int kStateNotSetUp = 0;
const int kStateSetUp = 2;

// Result of createCallbackInvoke once the worker runs; any non-negative code reads as success.
const int kCallbackStarted = 3;

// Set on a worker thread for as long as it runs a call (a host may run the thread functions on
// threads of a pool of its own).
thread_local bool t_onWorker = false;

class WorkerScope {
 public:
  WorkerScope() { t_onWorker = true; }
  ~WorkerScope() { t_onWorker = false; }
  WorkerScope(const WorkerScope&) = delete;
  WorkerScope& operator=(const WorkerScope&) = delete;
};

// Holds the controller lock for one scope.
class ControllerLock {
 public:
  explicit ControllerLock(CCallbackController* controller) : m_controller(controller) {
    m_controller->lock();
  }
  ~ControllerLock() { m_controller->unlock(); }

 private:
  CCallbackController* m_controller;
  ControllerLock(const ControllerLock&) = delete;
  ControllerLock& operator=(const ControllerLock&) = delete;
};

}  // namespace

// ---- records and work items ----

CThreadControl::CThreadControl() : finished(false) {}

void CThreadControl::finish() {
  std::lock_guard<std::mutex> hold(m_mutex);
  finished.store(true);
  m_finished.notify_all();
}

bool CThreadControl::waitFor(int seconds) {
  std::unique_lock<std::mutex> hold(m_mutex);
  // The monotonic clock: a change of the wall clock neither cuts the wait short nor stretches it.
  // A limit past what the clock can hold waits for the worker alone.
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::seconds limit(seconds > 0 ? seconds : 0);
  if (limit >= std::chrono::steady_clock::time_point::max() - now) {
    m_finished.wait(hold, [this] { return finished.load(); });
    return true;
  }
  return m_finished.wait_until(hold, now + limit, [this] { return finished.load(); });
}

_callback_thread::_callback_thread()
    : productId(0),
      securityInterfaceId(0),
      methodId(0),
      id(0),
      thread(0),
      control(nullptr),
      awaited(false) {}

_callback_thread::~_callback_thread() { delete control; }

CWorkItem::CWorkItem(int productId_, int securityInterfaceId_, int methodId_,
                     const std::wstring& productVersion_, typeProperty* input_,
                     typeProperty* output_, typeInvocationArgs* args_, CThreadControl* control_,
                     int result_)
    : productId(productId_),
      securityInterfaceId(securityInterfaceId_),
      methodId(methodId_),
      productVersion(productVersion_),
      input(input_),
      output(output_),
      args(args_),
      result(result_),
      control(control_) {}

CWorkItem::~CWorkItem() {}

void CWorkItem::dispatch() {
  result = PELUX_FUNNEL(dispatchWithDefaults(productId, securityInterfaceId, methodId,
                                             productVersion, input, output, args));
}

CCallbackThreadObject::CCallbackThreadObject(int productId_, int securityInterfaceId_,
                                             int methodId_, const std::wstring& productVersion_,
                                             typeProperty* input_, typeProperty* output_,
                                             typeInvocationArgs* args_, CThreadControl* control_)
    : CWorkItem(productId_, securityInterfaceId_, methodId_, productVersion_, input_, output_,
                args_, control_, -1) {}

CCallbackThreadObject::~CCallbackThreadObject() {}

void CCallbackThreadObject::invoke() {
  dispatch();
  if (args != nullptr) {
    InvocationCallback callback = args->getCallback();
    if (callback != nullptr) callback(result, input, output, args);
  }
}

CTimeoutThreadObject::CTimeoutThreadObject(int productId_, int securityInterfaceId_,
                                           int methodId_, const std::wstring& productVersion_,
                                           typeProperty* input_, typeProperty* output_,
                                           typeInvocationArgs* args_, CThreadControl* control_)
    : CWorkItem(productId_, securityInterfaceId_, methodId_, productVersion_, input_, output_,
                args_, control_, kTimedOut),
      timedOut(false) {}

CTimeoutThreadObject::~CTimeoutThreadObject() {
  if (!timedOut) return;
  delete input;
  delete output;
  delete args;
}

void CTimeoutThreadObject::invoke() { dispatch(); }

void* Pelux_Callback_Threader(void* argument) {
  WorkerScope worker;
  CCallbackThreadObject* item = static_cast<CCallbackThreadObject*>(argument);
  item->invoke();
  item->control->finished.store(true);
  delete item;
  return nullptr;
}

void* Pelux_Timeout_Threader(void* argument) {
  WorkerScope worker;
  CTimeoutThreadObject* item = static_cast<CTimeoutThreadObject*>(argument);
  item->invoke();
  bool timedOut;
  {
    // The caller decides under the same lock whether it gave up, so exactly one side frees
    // the item.
    ControllerLock hold(CCallbackController::getInstance());
    item->control->finish();
    timedOut = item->timedOut;
  }
  if (timedOut) delete item;
  return nullptr;
}

// ---- the controller ----

std::atomic<CCallbackController*> CCallbackController::sm_instance(nullptr);

CCallbackController* CCallbackController::getInstance() {
  CCallbackController* instance = sm_instance.load();
  if (instance != nullptr) return instance;
  CCallbackController* made = new CCallbackController();
  if (sm_instance.compare_exchange_strong(instance, made)) return made;
  delete made;
  return instance;
}

void CCallbackController::destroyInstance() { delete sm_instance.exchange(nullptr); }

CCallbackController::CCallbackController()
    : m_create(nullptr),
      m_detach(nullptr),
      m_join(nullptr),
      m_self(nullptr),
      m_state(kStateNotSetUp),
      m_tearDownOption(0),
      m_nextId(0) {
  rtSynCreateCriticalSection(m_lock);
}

CCallbackController::~CCallbackController() {
  // The teardown leaves no records; any left here are freed without joining their threads.
  for (auto& entry : m_threads) delete entry.second;
  rtSynDestroyCriticalSection(m_lock);
}

bool CCallbackController::onWorkerThread() { return t_onWorker; }

int CCallbackController::lock() { return rtSynEnterCriticalSection(m_lock); }

int CCallbackController::unlock() { return rtSynLeaveCriticalSection(m_lock); }

int CCallbackController::initController(PeluxThreadCreateFunction create,
                                        PeluxThreadDetachFunction detach,
                                        PeluxThreadJoinFunction join,
                                        PeluxThreadSelfFunction self) {
  ControllerLock hold(this);
  m_state = kStateNotSetUp;
  m_create = create;
  m_detach = detach;
  m_join = join;
  m_self = self;
  m_state = kStateSetUp;
  return PRC_OK;
}

int CCallbackController::getNextThreadID(int& id) {
  ControllerLock hold(this);
  id = m_nextId++;
  return PRC_OK;
}

int CCallbackController::addCallbackThread(_callback_thread* record) {
  ControllerLock hold(this);
  m_threads[record->id] = record;
  return PRC_OK;
}

int CCallbackController::setTearDownOption(const int& option) {
  if (option != 0 && option != 1) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  ControllerLock hold(this);
  m_tearDownOption = option;
  return PRC_OK;
}

int CCallbackController::getTearDownOption() {
  ControllerLock hold(this);
  return m_tearDownOption;
}

int CCallbackController::startWorker(const CWorkItem& call, void* (*threadFunction)(void*),
                                     void* argument, _callback_thread*& record) {
  record = new _callback_thread();
  record->productId = call.productId;
  record->securityInterfaceId = call.securityInterfaceId;
  record->methodId = call.methodId;
  record->productVersion = call.productVersion;
  record->control = call.control;
  record->creationTime.getCurrentTime();
  getNextThreadID(record->id);

  PeluxThreadCreateFunction create;
  {
    ControllerLock hold(this);
    create = m_create;
  }
  if (create(&record->thread, nullptr, threadFunction, argument) != 0 || record->thread == 0) {
    delete record;  // frees the flag as well
    record = nullptr;
    return PELUX_FUNNEL(kNotStarted);
  }
  return PRC_OK;
}

template <class Item>
int CCallbackController::launch(int productId, int securityInterfaceId, int methodId,
                                const std::wstring& productVersion, typeProperty* input,
                                typeProperty* output, typeInvocationArgs* args,
                                void* (*threadFunction)(void*), Item*& item,
                                _callback_thread*& record) {
  {
    ControllerLock hold(this);
    if (m_state == kStateNotSetUp || m_create == nullptr) return PELUX_FUNNEL(kNotSetUp);
  }
  typeProperty finishedReport;
  cleanCallbackThreads(finishedReport);

  item = new Item(productId, securityInterfaceId, methodId, productVersion, input, output, args,
                  new CThreadControl());
  const int started = startWorker(*item, threadFunction, item, record);
  if (started < 0) {
    delete item;  // not timed out: the caller's values stay the caller's
    item = nullptr;
  }
  return started;
}

int CCallbackController::createCallbackInvoke(int productId, int securityInterfaceId,
                                              int methodId, const std::wstring& productVersion,
                                              typeProperty* input, typeProperty* output,
                                              typeInvocationArgs* args) {
  CCallbackThreadObject* item = nullptr;
  _callback_thread* record = nullptr;
  const int started = launch(productId, securityInterfaceId, methodId, productVersion, input,
                             output, args, Pelux_Callback_Threader, item, record);
  if (started < 0) return started;
  addCallbackThread(record);
  return kCallbackStarted;
}

int CCallbackController::createTimeoutInvoke(int productId, int securityInterfaceId,
                                             int methodId, const std::wstring& productVersion,
                                             typeProperty* input, typeProperty* output,
                                             typeInvocationArgs* args) {
  CTimeoutThreadObject* item = nullptr;
  _callback_thread* record = nullptr;
  const int started = launch(productId, securityInterfaceId, methodId, productVersion, input,
                             output, args, Pelux_Timeout_Threader, item, record);
  if (started < 0) return started;
  CThreadControl* control = item->control;
  // While the caller waits, only the caller may join and free this record.
  record->awaited = true;
  addCallbackThread(record);

  // Woken by the worker's end, so that a quick call answers at once. The worker sets the flag
  // under the controller lock, which this caller takes only after the wait: the flag and its
  // record are freed below only once the worker is done with them.
  control->waitFor(args != nullptr ? args->getTimeout() : 0);

  lock();
  if (!control->finished.load()) {
    item->timedOut = true;
    record->awaited = false;
    unlock();
    return PELUX_FUNNEL(kTimedOut);
  }
  m_threads.erase(record->id);
  m_join(record->thread, nullptr);
  delete record;
  unlock();

  const int result = item->result;
  delete item;
  return PELUX_FUNNEL(result);
}

void CCallbackController::appendReport(typeProperty& report, const _callback_thread& record) {
  typeProperty entry;
  entry.addMapVal(L"ID", record.id);
  entry.addMapVal(L"ProductID", record.productId);
  entry.addMapVal(L"ProductVersion", record.productVersion);
  entry.addMapVal(L"InterfaceID", record.securityInterfaceId);
  entry.addMapVal(L"MethodID", record.methodId);
  entry.addMapVal(L"CreationTime", record.creationTime);
  report.addVecVal(entry);
}

void CCallbackController::release(_callback_thread* record) {
  if (m_join != nullptr) m_join(record->thread, nullptr);
  delete record;
}

int CCallbackController::collect(typeProperty& report, bool reportFinished) {
  ControllerLock hold(this);
  if (m_state == kStateNotSetUp) return PELUX_FUNNEL(kNotSetUp);
  for (auto it = m_threads.begin(); it != m_threads.end();) {
    _callback_thread* record = it->second;
    const bool finished = record->control == nullptr || record->control->finished.load();
    if (!finished) {
      if (!reportFinished) appendReport(report, *record);
      ++it;
      continue;
    }
    if (record->awaited) {  // its waiting caller collects it
      ++it;
      continue;
    }
    if (reportFinished) appendReport(report, *record);
    // A finished worker no longer needs the lock, so joining here cannot wait for it.
    release(record);
    it = m_threads.erase(it);
  }
  return PRC_OK;
}

int CCallbackController::cleanCallbackThreads(typeProperty& report) {
  return collect(report, true);
}

int CCallbackController::getActiveCallbackThreads(typeProperty& report) {
  return collect(report, false);
}

int CCallbackController::tearDownCallbackThreads() {
  {
    ControllerLock hold(this);
    if (m_state == kStateNotSetUp) return PELUX_FUNNEL(kNotSetUp);
  }
  for (;;) {
    std::vector<_callback_thread*> records;
    lock();
    bool awaited = false;
    for (const auto& entry : m_threads) awaited = awaited || entry.second->awaited;
    if (!awaited) {
      for (const auto& entry : m_threads) records.push_back(entry.second);
      m_threads.clear();
    }
    unlock();
    if (awaited) {
      // A caller still waits for its time-limited call; it leaves within its timeout.
      usleep(10000);
      continue;
    }
    if (records.empty()) break;
    // Joined outside the lock: a running worker takes the lock when it ends, and a callback
    // may start further calls.
    for (_callback_thread* record : records) release(record);
  }
  return PRC_OK;
}

int CCallbackController::terminateCallbackThreads() {
  return PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED);
}

}  // namespace Pelux

using Pelux::CCallbackController;

extern "C" {

int Pelux_InitCallbacks2(PeluxThreadCreateFunction create, PeluxThreadDetachFunction detach,
                         PeluxThreadJoinFunction join, PeluxThreadSelfFunction self) {
  if (create == nullptr || join == nullptr || self == nullptr)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  WhiteBoard::getInstance()->setThreadIdFnc(self);
  return PELUX_FUNNEL(CCallbackController::getInstance()->initController(create, detach, join,
                                                                          self));
}

int Pelux_InitCallbacks() { return PELUX_FUNNEL(PRC_ERR_NOTSUPPORTED); }

int Pelux_CleanupCallbacks(typeProperty* report) {
  if (report == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return PELUX_FUNNEL(CCallbackController::getInstance()->cleanCallbackThreads(*report));
}

int Pelux_GetActiveCallbacks(typeProperty* report) {
  if (report == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return PELUX_FUNNEL(CCallbackController::getInstance()->getActiveCallbackThreads(*report));
}

int Pelux_TerminateActiveCallbacks() {
  return PELUX_FUNNEL(CCallbackController::getInstance()->terminateCallbackThreads());
}

}  // extern "C"

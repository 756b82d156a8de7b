#include "foundation/Qorvthread.h"

#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvtimeout.h"

#include <chrono>
#include <deque>
#include <system_error>

namespace {

std::atomic<bool> g_MainThreadRecorded{false};
std::thread::id g_MainThreadId;
std::atomic<int32_t> g_NextThreadNumber{1};

CQorvIntLock& LiveThreadCount() {
  static CQorvIntLock count;
  return count;
}

// The system threads that library threads run on. A body goes to a parked worker when one is
// free, else to a new one; a worker parks again afterwards, up to kParkedWorkers of them. A new
// system thread per piece of work would make and free its stack and its allocator caches every
// time, and spread what the work leaves alive over the allocator's arenas.
class CWorkerPool {
 public:
  static constexpr size_t kParkedWorkers = 4;

  // Never destroyed: parked workers wait on it until the process ends.
  static CWorkerPool& Instance() {
    static CWorkerPool& pool = *new CWorkerPool;
    return pool;
  }

  // False, nothing run, when no worker is parked and no system thread can be made.
  bool Run(std::function<void()> body) {
    {
      const std::lock_guard guard(m_Lock);
      if (m_Parked > m_Handed.size()) {
        m_Handed.push_back(std::move(body));
        m_Wake.notify_one();
        return true;
      }
    }
    try {
      std::thread([this, body = std::move(body)]() mutable { Work(std::move(body)); }).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

 private:
  void Work(std::function<void()> body) {
    for (;;) {
      body();
      body = nullptr;  // what the body holds goes before the worker parks
      std::unique_lock guard(m_Lock);
      if (m_Parked >= kParkedWorkers) return;
      ++m_Parked;
      m_Wake.wait(guard, [this] { return !m_Handed.empty(); });
      --m_Parked;
      body = std::move(m_Handed.front());
      m_Handed.pop_front();
    }
  }

  std::mutex m_Lock;
  std::condition_variable m_Wake;
  // Every handed body has a parked worker on its way to it: m_Parked > m_Handed.size() before
  // one is added.
  size_t m_Parked = 0;                         // guarded by m_Lock
  std::deque<std::function<void()>> m_Handed;  // guarded by m_Lock
};

}  // namespace

void RecordMainThread() {
  // The id is a plain variable, so it is written before the atomic flag is set; readers test the
  // flag first.
  g_MainThreadId = std::this_thread::get_id();
  g_MainThreadRecorded = true;
}

bool IsMainThreadRecorded() {
  return g_MainThreadRecorded;
}

int32_t GetCurrentThreadId() {
  if (!g_MainThreadRecorded) return -1;
  // Drawn at a thread's first call after recording and kept for its lifetime; calls that return -1
  // use up no number.
  thread_local const int32_t number = g_NextThreadNumber++;
  return number;
}

bool IsMainThread() {
  return g_MainThreadRecorded && std::this_thread::get_id() == g_MainThreadId;
}

int32_t GetLibraryThreadCount() {
  return LiveThreadCount().Get();
}

void WaitForLibraryThreads() {
  while (LiveThreadCount().Get() > 0) {
    QorvMainLoop().ProcessEvents(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int PumpMessages() {
  return QorvMainLoop().Run();
}

bool PostQuitToMainThread() {
  if (!g_MainThreadRecorded) return false;
  QorvMainLoop().Quit();
  return true;
}

void ProcessMouseMessages(unsigned milliseconds, int maximumCount) {
  const CQorvTimeout timeout(true);
  int count = 0;
  do {
    QorvMainLoop().ProcessEvents(10);
    // A maximum of zero or less leaves only the time limit; 3 returns after the third round.
    if (maximumCount > 0 && ++count >= maximumCount) return;
  } while (!timeout.IsElapsed(milliseconds));
}

CQorvThread::CQorvThread(bool freeOnTerminate) : m_FreeOnTerminate(freeOnTerminate) {
  LiveThreadCount().Increment();
}

CQorvThread::~CQorvThread() {
  // A thread that frees itself is past its last use of this object here.
  if (!m_FreeOnTerminate) WaitFor();
  LiveThreadCount().Decrement();
}

bool CQorvThread::Start() {
  if (m_Started.exchange(true)) return false;
  // Nothing of this object is touched once the body is handed over: a thread that frees itself
  // may be gone before the call returns.
  if (CWorkerPool::Instance().Run([this] { Run(); })) return true;
  m_Started = false;
  return false;
}

void CQorvThread::Run() {
  Execute();
  const bool freeOnTerminate = m_FreeOnTerminate;
  {
    std::lock_guard lock(m_FinishMutex);
    m_Finished = true;
    // Under the lock: a waiter may free this object as soon as it sees the flag.
    m_FinishSignal.notify_all();
  }
  if (freeOnTerminate) delete this;
}

void CQorvThread::WaitFor() {
  if (!m_Started) return;
  std::unique_lock lock(m_FinishMutex);
  m_FinishSignal.wait(lock, [this] { return m_Finished.load(); });
}

CQorvThreadWithCancel::CQorvThreadWithCancel(bool freeOnTerminate) : CQorvThread(freeOnTerminate) {}

CQorvThreadWithCancel::~CQorvThreadWithCancel() {
  // Inside a destructor this call reaches this class's own version, not an override. A thread that
  // frees itself arrives here already finished, so the loop ends at once.
  CancelAndWait();
}

void CQorvThreadWithCancel::CancelAndWait() {
  m_Cancel.Set(1);
  const bool onMainThread = IsMainThread();
  while (IsStarted() && !IsFinished()) {
    // A thread that had not started yet clears the flag when it does: ask again.
    m_Cancel.Set(1);
    if (onMainThread)
      QorvMainLoop().ProcessEvents(10);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

namespace {

class CDetachedThread final : public CQorvThread {
 public:
  explicit CDetachedThread(std::function<void()> work)
      : CQorvThread(true), m_Work(std::move(work)) {}

 protected:
  // An exception that leaves the work would end the process, so the work must catch its own.
  void Execute() override { m_Work(); }

 private:
  std::function<void()> m_Work;
};

}  // namespace

bool QorvRunDetached(const std::string& name, std::function<void()> work) {
  auto* thread = new CDetachedThread(std::move(work));  // frees itself
  // Named before Start, because afterwards the thread may already have deleted the object.
  thread->SetName(name);
  if (thread->Start()) return true;
  delete thread;
  return false;
}

/*
 * Runs library threads and keeps a process-wide count of their objects, which the shut-down wait
 * polls. Start launches Run, which calls Execute, marks the thread finished, wakes the waiters
 * and, if so configured, deletes the object. The cancellable kind adds a flag that Execute has to
 * poll, and detached work is wrapped in a thread that frees itself.
 */
#include "foundation/Qorvthread.h"

#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvtimeout.h"

#include <chrono>

namespace {

std::atomic<bool> g_MainThreadRecorded{false};
std::thread::id g_MainThreadId;
std::atomic<int32_t> g_NextThreadNumber{1};

CQorvIntLock& LiveThreadCount() {
  static CQorvIntLock count;
  return count;
}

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
  LiveThreadCount().Decrement();
  if (m_Thread.joinable()) {
    // A thread cannot join itself, so one that frees itself detaches. Any other caller joins,
    // which keeps the members alive until Run has returned.
    if (m_Thread.get_id() == std::this_thread::get_id())
      m_Thread.detach();
    else
      m_Thread.join();
  }
}

bool CQorvThread::Start() {
  if (m_Started.exchange(true)) return false;
  // Held until m_Thread is assigned: a thread that frees itself must not end before that.
  const std::lock_guard starting(m_StartMutex);
  try {
    m_Thread = std::thread(&CQorvThread::Run, this);
    return true;
  } catch (const std::system_error&) {
    // Cleared so that a later Start can try again and WaitFor does not wait for a thread that
    // never ran.
    m_Started = false;
    return false;
  }
}

void CQorvThread::Run() {
  { const std::lock_guard started(m_StartMutex); }
  Execute();
  {
    // Set under the mutex so that WaitFor cannot test the flag, miss the signal and then sleep for
    // good.
    std::lock_guard lock(m_FinishMutex);
    m_Finished = true;
  }
  m_FinishSignal.notify_all();
  if (m_FreeOnTerminate) delete this;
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

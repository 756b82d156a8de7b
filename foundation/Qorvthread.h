#pragma once

#include "foundation/Qorvlock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Records the calling thread as the main thread (QorvLibraryStartup calls it once).
void RecordMainThread();
bool IsMainThreadRecorded();
// A small per-process number for the calling thread, or -1 before the main thread is recorded.
int32_t GetCurrentThreadId();
bool IsMainThread();

// The number of live CQorvThread objects.
int32_t GetLibraryThreadCount();
// While library threads are alive: process the main loop's pending events and sleep 10 ms.
void WaitForLibraryThreads();
// Runs the main loop until PostQuitToMainThread; returns 0.
int PumpMessages();
bool PostQuitToMainThread();
// Lets pending events catch up for `milliseconds` (at least one round).
void ProcessMouseMessages(unsigned milliseconds, int maximumCount);

// A thread whose live instances are counted from construction to destruction, so shut-down
// can wait for them. Start runs Execute on a system thread of the library's own, parked between
// uses, so that successive threads reuse the same few system threads. A thread that frees itself
// on termination deletes itself on its own thread after Execute; it must be created with new.
// Destroying a started thread that does not free itself waits for Execute to return. A derived
// class whose Execute reads its own members stops the thread in its own destructor
// (CancelAndWait), because the base destructor runs after those members are gone.
class CQorvThread {
 public:
  explicit CQorvThread(bool freeOnTerminate = false);
  virtual ~CQorvThread();
  CQorvThread(const CQorvThread&) = delete;
  CQorvThread& operator=(const CQorvThread&) = delete;

  // False when the thread was already started or cannot be created.
  bool Start();
  bool IsStarted() const { return m_Started; }
  bool IsFinished() const { return m_Finished; }
  // Blocks until Execute has returned (immediately when never started).
  void WaitFor();
  void SetName(const std::string& name) { m_Name = name; }
  const std::string& GetName() const { return m_Name; }

 protected:
  virtual void Execute() = 0;

 private:
  void Run();

  std::string m_Name;
  const bool m_FreeOnTerminate;
  std::atomic<bool> m_Started{false};
  std::atomic<bool> m_Finished{false};
  std::mutex m_FinishMutex;
  std::condition_variable m_FinishSignal;
};

// A thread that can be asked to stop. Execute clears the flag when it starts and tests
// IsCancelled in its loop.
class CQorvThreadWithCancel : public CQorvThread {
 public:
  explicit CQorvThreadWithCancel(bool freeOnTerminate = false);
  ~CQorvThreadWithCancel() override;

  bool IsCancelled() { return m_Cancel.Get() != 0; }
  // Sets the cancel flag and waits for the thread to end. On the main thread the event loop
  // keeps turning while it waits. Never call it from the thread itself.
  virtual void CancelAndWait();

 protected:
  CQorvIntLock m_Cancel;
};

// Runs `work` once on a counted library thread that frees itself afterwards; false, nothing run,
// when no thread can be made.
bool QorvRunDetached(const std::string& name, std::function<void()> work);

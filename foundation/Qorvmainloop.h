#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

// The main thread's event loop as the library sees it. The running program installs the Qt
// implementation (ui/); headless programs and tests use the built-in CQorvEventLoop.
class IQorvMainLoop {
 public:
  virtual ~IQorvMainLoop() = default;
  // Queues a call to run on the main thread after the current event. Any thread may post.
  virtual void Post(std::function<void()> call) = 0;
  // Runs `call` once on the main thread after `delayMs`; the id cancels it.
  virtual uint64_t StartTimer(unsigned delayMs, std::function<void()> call) = 0;
  virtual void CancelTimer(uint64_t id) = 0;
  // Handles what is pending, waiting up to `maxWaitMs` for something when nothing is. Main
  // thread only.
  virtual void ProcessEvents(unsigned maxWaitMs) = 0;
  // Handles events until Quit; returns 0.
  virtual int Run() = 0;
  virtual void Quit() = 0;
};

// The loop calls are posted to; null restores the built-in loop.
void QorvSetMainLoop(IQorvMainLoop* loop);
IQorvMainLoop& QorvMainLoop();

// A small event loop: posted calls and one-shot timers, run on the thread that processes.
class CQorvEventLoop final : public IQorvMainLoop {
 public:
  void Post(std::function<void()> call) override;
  uint64_t StartTimer(unsigned delayMs, std::function<void()> call) override;
  void CancelTimer(uint64_t id) override;
  void ProcessEvents(unsigned maxWaitMs) override;
  int Run() override;
  void Quit() override;

 private:
  struct Timer {
    uint64_t due;
    std::function<void()> call;
  };
  // Takes one due call under the lock; empty when none is due.
  std::function<void()> TakeDueCall(uint64_t now);

  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::deque<std::function<void()>> m_Posted;
  std::map<uint64_t, Timer> m_Timers;
  uint64_t m_NextTimerId = 1;
  bool m_QuitRequested = false;
};

// A call that runs once, later, on the main thread, outside the event that asked for it.
// A second Start before the first fired replaces it; destruction drops a pending call.
class CQorvProcessEvent {
 public:
  CQorvProcessEvent() = default;
  ~CQorvProcessEvent();
  CQorvProcessEvent(const CQorvProcessEvent&) = delete;
  CQorvProcessEvent& operator=(const CQorvProcessEvent&) = delete;

  bool Start(unsigned delayMs, std::function<void()> handler);

 private:
  void Cancel();

  uint64_t m_TimerId = 0;
};

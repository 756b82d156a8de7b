#pragma once

#include "foundation/Qorvmainloop.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

// The main loop of the running program: Qt's event loop.
class CQorvQtMainLoop final : public IQorvMainLoop {
 public:
  CQorvQtMainLoop();
  ~CQorvQtMainLoop() override;

  void Post(std::function<void()> call) override;
  uint64_t StartTimer(unsigned delayMs, std::function<void()> call) override;
  void CancelTimer(uint64_t id) override;
  void ProcessEvents(unsigned maxWaitMs) override;
  int Run() override;
  void Quit() override;

 private:
  friend class CQorvPostedCalls;
  void RunPosted();

  // Parent of the timers; lives on the main thread.
  std::unique_ptr<QObject> m_Context;
  // Posted calls wait here, handed over under a lock of ours: Qt's own queue carries only a
  // wake-up, so the hand-over is one a thread checker can see.
  std::unique_ptr<QObject> m_Receiver;
  std::mutex m_PostedLock;
  std::deque<std::function<void()>> m_Posted;
  std::map<uint64_t, QPointer<QTimer>> m_Timers;
  uint64_t m_NextTimerId = 1;
};

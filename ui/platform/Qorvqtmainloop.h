#pragma once

#include "foundation/Qorvmainloop.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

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
  // Parent of the timers; lives on the main thread.
  std::unique_ptr<QObject> m_Context;
  std::map<uint64_t, QPointer<QTimer>> m_Timers;
  uint64_t m_NextTimerId = 1;
};

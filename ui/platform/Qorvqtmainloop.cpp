#include "ui/platform/Qorvqtmainloop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

CQorvQtMainLoop::CQorvQtMainLoop() : m_Context(std::make_unique<QObject>()) {}

CQorvQtMainLoop::~CQorvQtMainLoop() = default;

void CQorvQtMainLoop::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(m_Context.get(), std::move(call), Qt::QueuedConnection);
}

uint64_t CQorvQtMainLoop::StartTimer(unsigned delayMs, std::function<void()> call) {
  const uint64_t id = m_NextTimerId++;
  auto* timer = new QTimer(m_Context.get());  // owned by the context
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, m_Context.get(), [this, id, timer, call] {
    m_Timers.erase(id);
    timer->deleteLater();
    call();
  });
  m_Timers.emplace(id, timer);
  timer->start(static_cast<int>(delayMs));
  return id;
}

void CQorvQtMainLoop::CancelTimer(uint64_t id) {
  const auto found = m_Timers.find(id);
  if (found == m_Timers.end()) return;
  if (found->second) {
    found->second->stop();
    found->second->deleteLater();
  }
  m_Timers.erase(found);
}

void CQorvQtMainLoop::ProcessEvents(unsigned maxWaitMs) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(maxWaitMs));
  // processEvents returns at once when nothing is pending; don't spin.
  if (maxWaitMs > 0) QThread::msleep(std::min(maxWaitMs, 5u));
}

int CQorvQtMainLoop::Run() {
  return QCoreApplication::exec();
}

void CQorvQtMainLoop::Quit() {
  QCoreApplication::quit();
}

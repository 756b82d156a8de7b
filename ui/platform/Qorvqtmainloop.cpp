#include "ui/platform/Qorvqtmainloop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

// Runs the loop's posted calls on the main thread when Qt delivers a wake-up.
class CQorvPostedCalls final : public QObject {
  Q_OBJECT

 public:
  explicit CQorvPostedCalls(CQorvQtMainLoop& loop) : m_Loop(loop) {}

 public slots:
  void Run() { m_Loop.RunPosted(); }

 private:
  CQorvQtMainLoop& m_Loop;
};

CQorvQtMainLoop::CQorvQtMainLoop()
    : m_Context(std::make_unique<QObject>()),
      m_Receiver(std::make_unique<CQorvPostedCalls>(*this)) {}

CQorvQtMainLoop::~CQorvQtMainLoop() = default;

void CQorvQtMainLoop::Post(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(m_PostedLock);
    m_Posted.push_back(std::move(call));
  }
  // Named, so that Qt makes and frees the wake-up itself.
  QMetaObject::invokeMethod(m_Receiver.get(), "Run", Qt::QueuedConnection);
}

void CQorvQtMainLoop::RunPosted() {
  // One at a time: a call that runs a nested event loop lets the next ones run there, in order.
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard<std::mutex> lock(m_PostedLock);
      if (m_Posted.empty()) return;
      call = std::move(m_Posted.front());
      m_Posted.pop_front();
    }
    call();
  }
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

#include "Qorvqtmainloop.moc"

#include "foundation/Qorvmainloop.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<IQorvMainLoop*> g_InstalledLoop{nullptr};

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void QorvSetMainLoop(IQorvMainLoop* loop) {
  g_InstalledLoop = loop;
}

IQorvMainLoop& QorvMainLoop() {
  static CQorvEventLoop builtIn;
  IQorvMainLoop* loop = g_InstalledLoop;
  return loop ? *loop : builtIn;
}

void CQorvEventLoop::Post(std::function<void()> call) {
  {
    std::lock_guard lock(m_Mutex);
    m_Posted.push_back(std::move(call));
  }
  m_Wake.notify_all();
}

uint64_t CQorvEventLoop::StartTimer(unsigned delayMs, std::function<void()> call) {
  uint64_t id;
  {
    std::lock_guard lock(m_Mutex);
    id = m_NextTimerId++;
    m_Timers.emplace(id, Timer{SteadyMs() + delayMs, std::move(call)});
  }
  m_Wake.notify_all();
  return id;
}

void CQorvEventLoop::CancelTimer(uint64_t id) {
  std::lock_guard lock(m_Mutex);
  m_Timers.erase(id);
}

std::function<void()> CQorvEventLoop::TakeDueCall(uint64_t now) {
  if (!m_Posted.empty()) {
    auto call = std::move(m_Posted.front());
    m_Posted.pop_front();
    return call;
  }
  auto due = m_Timers.end();
  for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it)
    if (it->second.due <= now && (due == m_Timers.end() || it->second.due < due->second.due))
      due = it;
  if (due == m_Timers.end()) return {};
  auto call = std::move(due->second.call);
  m_Timers.erase(due);
  return call;
}

void CQorvEventLoop::ProcessEvents(unsigned maxWaitMs) {
  const uint64_t deadline = SteadyMs() + maxWaitMs;
  bool handled = false;
  for (;;) {
    std::function<void()> call;
    {
      std::unique_lock lock(m_Mutex);
      call = TakeDueCall(SteadyMs());
      if (!call) {
        const uint64_t now = SteadyMs();
        if (handled || m_QuitRequested || now >= deadline) return;
        uint64_t wakeAt = deadline;
        for (const auto& [id, timer] : m_Timers) wakeAt = std::min(wakeAt, timer.due);
        m_Wake.wait_for(lock, std::chrono::milliseconds(wakeAt > now ? wakeAt - now : 0));
        continue;
      }
    }
    call();
    handled = true;
  }
}

int CQorvEventLoop::Run() {
  for (;;) {
    {
      std::lock_guard lock(m_Mutex);
      if (m_QuitRequested) {
        m_QuitRequested = false;
        return 0;
      }
    }
    ProcessEvents(100);
  }
}

void CQorvEventLoop::Quit() {
  {
    std::lock_guard lock(m_Mutex);
    m_QuitRequested = true;
  }
  m_Wake.notify_all();
}

CQorvProcessEvent::~CQorvProcessEvent() {
  Cancel();
}

void CQorvProcessEvent::Cancel() {
  if (m_TimerId != 0) QorvMainLoop().CancelTimer(m_TimerId);
  m_TimerId = 0;
}

bool CQorvProcessEvent::Start(unsigned delayMs, std::function<void()> handler) {
  Cancel();
  uint64_t* const pendingId = &m_TimerId;
  m_TimerId = QorvMainLoop().StartTimer(delayMs, [pendingId, handler = std::move(handler)] {
    *pendingId = 0;  // fired: nothing left to cancel
    if (handler) handler();
  });
  return m_TimerId != 0;
}

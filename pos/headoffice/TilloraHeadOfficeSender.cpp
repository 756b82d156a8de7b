#include "pos/headoffice/TilloraHeadOfficeSender.h"

#include "foundation/Qorvlog.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// The status's count of waiting bills is read again at most this often while catching up.
constexpr double kCountEverySeconds = 1.0;

}  // namespace

CTilloraHeadOfficeSender::CTilloraHeadOfficeSender(CQorvTSql& local,
                                                   std::unique_ptr<CQorvTSqlPostgres> remote,
                                                   CTilloraTillIdentity identity,
                                                   CTilloraHeadOfficeStatus& status,
                                                   const IQorvClock& clock,
                                                   CTilloraHeadOfficeSenderSettings settings)
    : m_Local(local),
      m_Remote(std::move(remote)),
      m_Identity(std::move(identity)),
      m_Status(status),
      m_Clock(clock),
      m_Settings(settings) {}

CTilloraHeadOfficeSender::~CTilloraHeadOfficeSender() {
  m_Stopping = true;
  Wake();
  if (m_Thread.joinable()) m_Thread.join();
  m_Remote->ClosePool();
}

void CTilloraHeadOfficeSender::Start() {
  if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
}

void CTilloraHeadOfficeSender::Wake() {
  {
    const std::lock_guard<std::mutex> lock(m_WakeLock);
    m_Wake = true;
  }
  m_Woken.notify_all();
}

bool CTilloraHeadOfficeSender::Pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(m_WakeLock);
  m_Woken.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [this] { return m_Wake || m_Stopping; });
  m_Wake = false;
  return !m_Stopping;
}

void CTilloraHeadOfficeSender::Run() {
  int pause = 0;
  do {
    bool refused = false;
    std::string error;
    if (Pass(refused, error)) {
      pause = 0;
      m_LastLogged.clear();
      continue;
    }
    if (m_Stopping) break;
    Log(error);
    ReportWaiting(error,
                  refused ? ETilloraHeadOfficeState::Refused : ETilloraHeadOfficeState::Waiting);
    // A connection in an unknown state is not used again.
    m_Remote->ReleaseConnection();
    pause = refused
                ? m_Settings.MaxPauseMs
                : std::min(m_Settings.MaxPauseMs, pause == 0 ? m_Settings.FirstPauseMs : pause * 2);
  } while (Pause(pause == 0 ? m_Settings.IdlePollMs : pause));
  m_Remote->ReleaseConnection();
  m_Local.ReleaseConnection();
}

bool CTilloraHeadOfficeSender::SendAll(std::string& error) {
  bool refused = false;
  const bool sent = Pass(refused, error);
  if (!sent)
    ReportWaiting(error,
                  refused ? ETilloraHeadOfficeState::Refused : ETilloraHeadOfficeState::Waiting);
  m_Remote->ReleaseConnection();
  return sent;
}

bool CTilloraHeadOfficeSender::Pass(bool& refused, std::string& error) {
  refused = false;
  if (m_Identity.TillKey.empty() && !CTilloraOutbox(&m_Local).TillKey(m_Identity.TillKey, error))
    return false;
  if (!m_Registered) {
    if (!CTilloraHeadOfficeSchema::CheckVersion(*m_Remote, refused, error)) return false;
    if (!CTilloraHeadOfficeLink(*m_Remote, m_Identity).Register(refused, error)) return false;
    m_Registered = true;
    QorvLog().Write("Head office: store " + m_Identity.StoreId + " terminal " +
                    m_Identity.TerminalId + " registered");
  }
  return SendBatches(error);
}

bool CTilloraHeadOfficeSender::SendBatches(std::string& error) {
  CTilloraOutbox outbox(&m_Local);
  CTilloraHeadOfficeLink link(*m_Remote, m_Identity);
  std::vector<CTilloraQueuedBill> batch;
  double counted = 0;
  int size = m_Settings.BatchSize;
  while (!m_Stopping) {
    const double now = m_Clock.Now();
    if (now - counted >= kCountEverySeconds / 86400) {
      counted = now;
      ReportWaiting("", ETilloraHeadOfficeState::Waiting);
    }
    if (!outbox.Read(size, batch, error)) return false;
    if (batch.empty()) break;
    if (!link.Send(batch, error) || !outbox.Remove(batch, error)) return false;
    m_LastSent = m_Clock.Now();
    // A full batch means a backlog: fewer, larger transactions empty it sooner.
    size = static_cast<int>(batch.size()) >= size
               ? std::max(m_Settings.BatchSize, m_Settings.CatchUpBatchSize)
               : m_Settings.BatchSize;
  }
  CTilloraHeadOfficeReport report;
  report.LastSent = m_LastSent;
  report.State = ETilloraHeadOfficeState::Sent;
  if (m_Stopping) return true;
  m_Status.Set(report);
  return true;
}

void CTilloraHeadOfficeSender::ReportWaiting(const std::string& reason,
                                             ETilloraHeadOfficeState state) {
  CTilloraHeadOfficeReport report;
  report.State = state;
  report.Reason = reason;
  report.LastSent = m_LastSent;
  std::string ignored;
  CTilloraOutbox(&m_Local).Waiting(report.Waiting, report.WaitingSince, ignored);
  if (state == ETilloraHeadOfficeState::Waiting && report.Waiting == 0 && reason.empty()) return;
  m_Status.Set(std::move(report));
}

// Each new failure is written once, not at every try.
void CTilloraHeadOfficeSender::Log(const std::string& error) {
  if (error == m_LastLogged) return;
  m_LastLogged = error;
  QorvLog().Write("Head office: " + error);
}

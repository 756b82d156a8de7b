#include "pos/headoffice/TilloraHeadOfficeSender.h"

#include "foundation/Qorvlog.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"

#include <algorithm>
#include <chrono>
#include <iterator>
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

// One batch at most is on its way: while the head office writes it, the rows of the batch
// before leave the outbox and the next batch is read and made. A sweep reads up the ids; rows
// queued behind it are read by the next sweep, and a sweep that finds nothing ends the pass.
bool CTilloraHeadOfficeSender::SendBatches(std::string& error) {
  CTilloraOutbox outbox(&m_Local);
  CTilloraHeadOfficeLink link(*m_Remote, m_Identity);
  std::vector<CTilloraQueuedBill> sending, sent, next;
  int64_t after = 0;
  double counted = 0;
  int size = m_Settings.BatchSize;
  bool ok = true;
  for (;;) {
    const double now = m_Clock.Now();
    if (now - counted >= kCountEverySeconds / 86400) {
      counted = now;
      ReportWaiting("", ETilloraHeadOfficeState::Waiting);
    }
    ok = RemoveSent(outbox, sent, error) && (m_Stopping || outbox.Read(size, after, next, error));
    const std::string rows = ok ? CTilloraHeadOfficeLink::Rows(next) : std::string();
    if (!sending.empty()) {
      // Its answer is read whatever failed meanwhile: a confirmed commit lets its rows go.
      std::string failure;
      if (link.FinishSend(failure)) {
        sent.insert(sent.end(), std::make_move_iterator(sending.begin()),
                    std::make_move_iterator(sending.end()));
      } else if (ok) {
        ok = false;
        error = failure;
      }
      sending.clear();
    }
    if (!ok || m_Stopping) break;
    if (next.empty()) {
      if (!sent.empty()) continue;
      if (after == 0) break;
      after = 0;
      continue;
    }
    if (!link.StartSend(rows, error)) {
      ok = false;
      break;
    }
    after = next.back().Bill.Id;
    // A full batch means a backlog: fewer, larger transactions empty it sooner.
    size = static_cast<int>(next.size()) >= size
               ? std::max(m_Settings.BatchSize, m_Settings.CatchUpBatchSize)
               : m_Settings.BatchSize;
    sending = std::move(next);
    next.clear();
  }
  std::string failure;
  if (!RemoveSent(outbox, sent, failure) && ok) {
    ok = false;
    error = failure;
  }
  if (!ok) return false;
  if (m_Stopping) return true;
  CTilloraHeadOfficeReport report;
  report.LastSent = m_LastSent;
  report.State = ETilloraHeadOfficeState::Sent;
  m_Status.Set(report);
  return true;
}

bool CTilloraHeadOfficeSender::RemoveSent(CTilloraOutbox& outbox,
                                          std::vector<CTilloraQueuedBill>& sent,
                                          std::string& error) {
  if (sent.empty()) return true;
  if (!outbox.Remove(sent, error)) return false;
  sent.clear();
  m_LastSent = m_Clock.Now();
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

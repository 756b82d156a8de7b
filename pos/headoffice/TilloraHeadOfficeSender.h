#pragma once

#include "data/Qorvtsql.h"
#include "data/Qorvtsqlpostgres.h"
#include "foundation/Qorvsystem.h"
#include "pos/headoffice/TilloraHeadOfficeLink.h"
#include "pos/headoffice/TilloraHeadOfficeStatus.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CTilloraHeadOfficeSenderSettings {
  // Bills per batch: one statement and one transaction at the head office.
  int BatchSize = 500;
  // Bills per batch after a full one, while a backlog is caught up.
  int CatchUpBatchSize = 5000;
  // The pause after the first failure, doubled after each further one up to MaxPauseMs.
  int FirstPauseMs = 1000;
  int MaxPauseMs = 60000;
  // How often an idle sender looks for new rows.
  int IdlePollMs = 1000;
};

// Forwards the outbox of the till's database to the head office on a thread of its own, so
// that no payment waits for the network: it registers the till once per start, then sends
// batches (read, upsert, commit at the head office, then remove the rows sent) until the outbox
// is empty, reading the next batch while the head office writes one, and looks again after a
// pause. A failure leaves the rows queued and is tried again after a pause that grows; a
// refusal (the pair taken or unknown) stops sending until the next start. Rows removed only
// after the head office committed, and upserts that ignore an older or equal change number,
// make a batch sent twice (after a crash between the two) harmless.
//
// The till owns it; Start and the destructor (which stops and joins the thread) on the owner's
// thread, Wake and the status from any thread.
class CTilloraHeadOfficeSender {
 public:
  CTilloraHeadOfficeSender(CQorvTSql& local, std::unique_ptr<CQorvTSqlPostgres> remote,
                           CTilloraTillIdentity identity, CTilloraHeadOfficeStatus& status,
                           const IQorvClock& clock = QorvSystemClock(),
                           CTilloraHeadOfficeSenderSettings settings = {});
  ~CTilloraHeadOfficeSender();
  CTilloraHeadOfficeSender(const CTilloraHeadOfficeSender&) = delete;
  CTilloraHeadOfficeSender& operator=(const CTilloraHeadOfficeSender&) = delete;

  void Start();
  // Looks at the outbox now instead of after the pause.
  void Wake();
  // One pass on the calling thread, for a caller without the thread: true when the outbox was
  // emptied; false with the reason otherwise. Not while the thread runs.
  bool SendAll(std::string& error);

 private:
  void Run();
  // Registers when not yet done; `refused` when the head office refuses the till.
  bool Pass(bool& refused, std::string& error);
  bool SendBatches(std::string& error);
  // Removes the rows of the bills the head office committed; empties `sent` when done.
  bool RemoveSent(CTilloraOutbox& outbox, std::vector<CTilloraQueuedBill>& sent,
                  std::string& error);
  void ReportWaiting(const std::string& reason, ETilloraHeadOfficeState state);
  void Log(const std::string& error);
  // Waits `milliseconds` or until woken or stopped; false when stopped.
  bool Pause(int milliseconds);

  CQorvTSql& m_Local;
  const std::unique_ptr<CQorvTSqlPostgres> m_Remote;
  CTilloraTillIdentity m_Identity;
  CTilloraHeadOfficeStatus& m_Status;
  const IQorvClock& m_Clock;
  const CTilloraHeadOfficeSenderSettings m_Settings;
  bool m_Registered = false;
  double m_LastSent = 0;
  std::string m_LastLogged;

  std::mutex m_WakeLock;
  std::condition_variable m_Woken;
  bool m_Wake = false;  // guarded by m_WakeLock
  std::atomic<bool> m_Stopping{false};
  std::thread m_Thread;
};

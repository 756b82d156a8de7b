#pragma once

#include "data/Qorvconnectionuse.h"
#include "data/Qorvtsql.h"
#include "gateways/PayBillItem.h"

#include <cstdint>
#include <string>
#include <vector>

// The head office's outbox in the till's database file: one row of tbl_head_office_outbox per
// change of a bill that the head office has not yet committed, naming the bill and the change
// number the change gave it. The bill store writes the row in the transaction of the change,
// so a bill written is a bill queued, and a failed write queues nothing. The sender reads
// bills whose rows wait, sends each in the state it has then (that change or a later one) and
// removes the rows up to the change number it sent, only after the head office committed.
// A stateless handle over a session like CTilloraDatabase; any thread.
//
// Every operation that can fail returns false with the session's message.

// The till's key in tbl_user_config: made once with the outbox, it tells this machine from
// another that claims the same store and terminal.
inline constexpr const char* kTilloraTillKeyName = "HeadOffice$TillKey";

// A bill as the head office gets it.
struct CTilloraQueuedBill {
  CPayBillItem Bill;
  int64_t ChangeNo = 0;
};

class CTilloraOutbox {
 public:
  explicit CTilloraOutbox(CQorvTSql* session);

  // The upgrade step's part: the outbox, every bill already recorded queued at change number
  // 1 (the bill table has its change number column by then), and the till key.
  static bool CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error);
  // Queues a change of the bill `billId`, or of the bills of `sheetNo` at their current change
  // number, inside the transaction the calling thread's connection holds.
  static bool QueueIn(CQorvTSql& session, int64_t billId, int64_t changeNo, double now,
                      std::string& error);
  static bool QueueSheetIn(CQorvTSql& session, const std::string& sheetNo, double now,
                           std::string& error);

  // Up to `limit` bills with waiting rows and ids above `after`, in id order, as they are now.
  bool Read(int limit, int64_t after, std::vector<CTilloraQueuedBill>& bills, std::string& error);
  // Removes, in one transaction, the rows of each bill up to the change number it was sent
  // at; later changes stay queued.
  bool Remove(const std::vector<CTilloraQueuedBill>& sent, std::string& error);
  // The number of bills waiting and the time the oldest row was queued (0 when none).
  bool Waiting(int64_t& bills, double& oldest, std::string& error);
  bool TillKey(std::string& key, std::string& error);

 private:
  const CQorvConnectionUse m_Connection;
  CQorvTSql* const m_Session;
};

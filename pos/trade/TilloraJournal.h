#pragma once

#include "data/Qorvconnectionuse.h"
#include "data/Qorvtsql.h"
#include "foundation/Qorvsystem.h"

#include <string>
#include <vector>

// The payment journal: one row of tbl_payment_journal per request that moves money (a payment,
// a cancel, a refund), committed before the request leaves and settled when its outcome is
// known, so that a till that dies in between finds the request again at its next start
// (docs/payment-journal.md). Ids come from the session's named counter "tbl_payment_journal".
// A stateless handle over a session like CTilloraDatabase: make one on the calling thread for
// a piece of work; it gives back a connection the thread did not hold before.
//
// Every operation that can fail returns false with the session's message.

enum class ETilloraJournalKind { Pay, Cancel, Refund };

// What a bill write settles in the same transaction: the journal rows of a trade (its payment
// and cancels, by sheet number) or of a refund (by refund sheet number).
enum class ETilloraSettles { Nothing, Trade, Refund };

// One request as the journal keeps it.
struct CTilloraJournalEntry {
  int64_t Id = 0;
  ETilloraJournalKind Kind = ETilloraJournalKind::Pay;
  std::string GatewayName;
  std::string SheetNo;
  // A refund's own number, sent again unchanged; empty for payments and cancels.
  std::string RefundSheetNo;
  // The gateway's number of the refunded trade.
  std::string OnlineTradeNo;
  // The trade's subject, or the refund's reason.
  std::string Subject;
  // The money the request moves, and the trade's total.
  double Amount = 0;
  double Total = 0;
  // The time the payment request carries; gateways find orders by it.
  double RequestTime = 0;
};

class CTilloraJournal {
 public:
  CTilloraJournal(CQorvTSql* session, const IQorvClock& clock);
  ~CTilloraJournal();
  CTilloraJournal(const CTilloraJournal&) = delete;
  CTilloraJournal& operator=(const CTilloraJournal&) = delete;

  // The upgrade step to version 4: the table and its indexes, on the session's connection.
  static bool CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error);
  // Settles the open rows `what` names under `sheetNo` with `outcome`, inside the transaction
  // the calling thread's connection holds.
  static bool SettleIn(CQorvTSql& session, ETilloraSettles what, const std::string& sheetNo,
                       const std::string& outcome, double now, std::string& error);

  // Commits a new open row for the entry and sets its Id.
  bool Write(CTilloraJournalEntry& entry, std::string& error);
  // Settles one open row on its own, for outcomes that write no bill.
  bool Settle(const CTilloraJournalEntry& entry, const std::string& outcome, std::string& error);
  // SettleIn as a transaction of its own, for outcomes that write no bill.
  bool Settle(ETilloraSettles what, const std::string& sheetNo, const std::string& outcome,
              std::string& error);
  bool IsOpen(int64_t id, bool& open, std::string& error);
  // The open rows, oldest first; `entries` is emptied first.
  bool GetOpen(std::vector<CTilloraJournalEntry>& entries, std::string& error);

 private:
  bool HasSession(std::string& error) const;

  const CQorvConnectionUse m_Connection;
  CQorvTSql* const m_Session;
  const IQorvClock& m_Clock;
};

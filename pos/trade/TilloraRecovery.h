#pragma once

#include "gateways/OnlinePay.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/TilloraJournal.h"

#include <string>
#include <vector>

// Settles the payment journal's open rows with their gateways: the requests of a till that
// ended before their outcome was recorded (docs/payment-journal.md). A payment is queried (paid:
// recorded with its paid bit; waiting: left open for the window to poll again; closed or unknown at
// the gateway: settled, a recorded bill marked cancelled), a cancel is sent again, a refund is sent
// again under its own refund sheet number. A row whose gateway cannot be heard stays open for the
// next run. Rows are settled in the transaction that records their outcome, so nothing is
// settled twice. Qt-free.
class CTilloraRecovery {
 public:
  explicit CTilloraRecovery(CTilloraTill& till) : m_Till(till) {}

  // Any thread. True when a journal row is open (a read of the local file only).
  bool IsNeeded();
  // Worker thread, while the window holds the user's input back: it uses the gateways. Settles
  // every open row it can, oldest first; `notices` gets what the cashier must read.
  void Run(std::vector<std::string>& notices);
  // The sheet numbers of the payments the runs found paid and recorded, to be offered for
  // printing: the cashier never saw their result.
  const std::vector<std::string>& RecoveredPaid() const { return m_RecoveredPaid; }
  // The payments the runs found still waiting for the payer, whose result the window shows
  // again to go on polling.
  const std::vector<CTilloraJournalEntry>& StillWaiting() const { return m_StillWaiting; }

 private:
  // Each false with the message of a row left open.
  bool SettlePayment(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                     std::vector<std::string>& notices, std::string& error);
  bool SettleCancel(COnlinePay& gateway, const CTilloraJournalEntry& entry, std::string& error);
  bool SettleRefund(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                    std::vector<std::string>& notices, std::string& error);
  // A trade the payer has not paid: its recorded bill marked cancelled, else its rows settled.
  bool SettleUnpaid(const std::string& sheetNo, const std::string& outcome, std::string& error);
  // A paid order found by the query: the recorded bill marked paid, else a paid bill recorded.
  bool RecordPaid(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                  const CQorvKeyValueContainer& response, std::string& error);

  CTilloraTill& m_Till;
  std::vector<std::string> m_RecoveredPaid;
  std::vector<CTilloraJournalEntry> m_StillWaiting;
};

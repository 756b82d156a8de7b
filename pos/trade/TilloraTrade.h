#pragma once

#include "foundation/Qorvkeyvalue.h"
#include "gateways/OnlinePay.h"
#include "gateways/PayBillItem.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/ThreadCheckOrderStatus.h"
#include "pos/trade/TilloraJournal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One trade from the payment request to the close of its result: the payment (with one order
// query when its outcome is unclear), the bill recorded once, polling while the payer confirms,
// the paid actions (bill marked paid, receipt printed, each once), and the cancel at the gateway
// when the cashier gives up. The payment and each cancel are written to the payment journal
// before they leave; recording the paid or cancelled bill settles them. Qt-free.
//
// Threads: Pay, RunPaidActions and Close block on the network, the printer or the polling
// thread and run on a worker thread while the window holds the user's input back; everything
// else runs on the user-interface thread. The polling thread uses the gateway alone: Close waits
// for it before it cancels.
class CTilloraTrade {
 public:
  // Statuses of the result: the gateway's state codes.
  static constexpr int32_t kFailed = kPayTradeFailed;
  static constexpr int32_t kPaid = kPayTradePaid;
  static constexpr int32_t kWaiting = kPayTradeWaiting;

  // `sleep` waits between polling steps; tests pass one that moves their clock.
  CTilloraTrade(CTilloraTill& till, COnlinePay& gateway,
                CThreadCheckOrderStatus::CSleep sleep = RealSleep);
  ~CTilloraTrade();
  CTilloraTrade(const CTilloraTrade&) = delete;
  CTilloraTrade& operator=(const CTilloraTrade&) = delete;

  // Worker thread. Sends the payment of the trade in hand with the payment code. When the
  // gateway refuses or cannot be heard, asks it about the order once: paid or waiting go on in
  // that state; only an answer that the order does not exist, was closed or failed ends here,
  // false with the payment's message. Without any answer the payer may have paid: the trade goes
  // on unknown (status 0), to be polled or cancelled. False with the database's message, nothing
  // sent, when the journal cannot be written.
  bool Pay(const std::string& authCode, std::string& error);

  // User-interface thread. Takes up the payment of an open journal row that the gateway still
  // holds waiting for the payer, as the trade in hand: its result is shown and polled again
  // (Record, StartPolling), and closing it cancels or settles it as any trade.
  void Resume(const CTilloraJournalEntry& entry);

  // User-interface thread. Fills the bill from the reply and records it unless its sheet number
  // is recorded already; false with the message to show when it could not be recorded (the
  // paid actions record it later).
  bool Record(std::string& error);
  int32_t GetStatus() const { return m_Status; }
  bool IsOutcomeUnknown() const { return m_Unknown; }
  const CPayBillItem& GetBill() const { return m_Bill; }
  const std::string& GetSheetNo() const { return m_SheetNo; }
  const std::string& GetOpenId() const { return m_OpenId; }
  // "yyyy-mm-dd hh:nn:ss" of the recorded trade, paid or failed; empty while the payer has yet
  // to confirm.
  std::string GetPaymentDateText() const;
  COnlinePay& GetGateway() const { return m_Gateway; }

  // Starts polling unless a thread polls already; the result arrives on the main loop, where
  // the status and bill are taken over before `delivered` runs. Nothing arrives once closing
  // has begun.
  void StartPolling(std::function<void()> delivered);
  // Makes ready to poll afresh: the old thread goes, the status becomes waiting.
  void Retry();
  // A thread polls: it exists, has not delivered and was not asked to stop.
  bool IsPolling() const;
  CTilloraPollProgress& GetProgress() { return m_Progress; }

  // Worker thread. Marks the bill paid (recording it with its paid bit when its row is
  // missing) and prints the receipt, each once however often this runs; a failure is retried
  // next time. Messages for the cashier are appended. Nothing happens unless paid.
  void RunPaidActions(std::vector<std::string>& messages);
  // Worker thread. Stops polling and waits for the thread; then, when the order is not paid and
  // cancel-on-close is set, cancels it at the gateway and marks the bill cancelled; otherwise
  // runs the paid actions. False with the gateway's message when the cancel failed.
  bool Close(std::vector<std::string>& messages, std::string& cancelError);

  bool CancelOnClose = true;

  static void RealSleep(unsigned milliseconds);

 private:
  void TakePollResult(int32_t state, const CPayBillItem& bill);
  void StopPolling();
  bool InsertPaid(std::string& error);
  bool Cancel(std::string& cancelError);
  CTilloraJournalEntry JournalEntry(ETilloraJournalKind kind) const;

  CTilloraTill& m_Till;
  COnlinePay& m_Gateway;
  const CThreadCheckOrderStatus::CSleep m_Sleep;
  CQorvKeyValueContainer m_Response;
  int32_t m_Status = kFailed;
  bool m_Unknown = false;
  CPayBillItem m_Bill;
  std::string m_SheetNo;
  std::string m_OpenId;
  bool m_Recorded = false;
  bool m_MarkedPaid = false;
  bool m_Printed = false;
  std::atomic<bool> m_Closing{false};
  CTilloraPollProgress m_Progress;
  std::unique_ptr<CThreadCheckOrderStatus> m_Poll;
  // Polling results hold a weak reference: they are dropped once the trade is gone.
  std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};

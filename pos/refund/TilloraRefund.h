#pragma once

#include "gateways/OnlinePay.h"
#include "gateways/PayBillItem.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/TilloraJournal.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// How a refund request ended.
enum class ETilloraRefundResult {
  Refunded,
  // A check refused it (an information for the cashier); nothing was sent.
  Refused,
  // The gateway refused or could not be heard (an error for the cashier).
  Failed,
};

// One refund of a paid trade, without its window: the order as the gateway knows it, the
// checks, the refund request (written to the payment journal before it leaves), the refund row
// recorded (settling the journal row) and its receipt printed. Qt-free.
// Open and Refund block on the network and the printer: they run on a worker thread while the
// window holds the user's input back; the rest runs on the user-interface thread.
class CTilloraRefund {
 public:
  CTilloraRefund(CTilloraTill& till, COnlinePay& gateway) : m_Till(till), m_Gateway(gateway) {}

  // Worker. Asks the gateway for the trade of `sheetNo`; false with the gateway's message.
  bool Open(const std::string& sheetNo, std::string& error);
  // The trade as the gateway answered.
  const CPayBillItem& GetTradeBill() const { return m_Trade; }
  COnlinePay& GetGateway() const { return m_Gateway; }
  std::string NewRefundSheetNo() const { return m_Gateway.NewSheetNo(); }

  // Worker. Asks for the order again; refuses a closed or unpaid order and an amount that is
  // not above zero or too large for the gateways; sends the refund under `refundSheetNo` (a
  // number to send again after a failure: a repeated number cannot refund twice); records the
  // refund row and prints its receipt. A number whose request failed keeps its amount: the
  // gateway may have made that refund and would answer a changed amount with it, so another
  // amount is refused until a new number is taken. `message` gets what the cashier must read;
  // messages of a recording or printing failure after a refund go to `notes`.
  ETilloraRefundResult Refund(const std::string& reason, const std::string& refundSheetNo,
                              const std::string& amountText, std::string& message,
                              std::vector<std::string>& notes);
  // Worker. Sends the refund a journal row holds, as it is, records the refund row (made from
  // `trade`, the refunded trade's bill) settling the journal row, and prints its receipt;
  // Failed with the gateway's message leaves the journal row open. Refund uses it, and so does
  // the recovery of a refund whose till ended before its outcome was recorded.
  ETilloraRefundResult Send(const CTilloraJournalEntry& entry, const CPayBillItem& trade,
                            std::string& message, std::vector<std::string>& notes);
  // Worker. Records the refund row of a refund the gateway made already (`response`, its answer
  // to a query of the refund sheet number), settling the journal row; prints its receipt.
  void RecordMade(const CTilloraJournalEntry& entry, const CPayBillItem& trade,
                  const CQorvKeyValueContainer& response, std::vector<std::string>& notes);
  // The refund row after a refund.
  const CPayBillItem& GetRefundBill() const { return m_Refund; }
  double GetRefundedAmount() const { return m_Amount; }

 private:
  std::string OnlineTradeNo(const CQorvKeyValueContainer& response) const;
  // Records `refund`, the gateway's refund row, settling the journal row; prints its receipt.
  void Record(const CTilloraJournalEntry& entry, CPayBillItem refund,
              std::vector<std::string>& notes);
  CTilloraJournalEntry JournalEntry(const std::string& reason, const std::string& refundSheetNo,
                                    const std::string& onlineTradeNo, double amount) const;

  CTilloraTill& m_Till;
  COnlinePay& m_Gateway;
  CPayBillItem m_Trade;
  CPayBillItem m_Refund;
  double m_Amount = 0;
  // The amount in fen of each refund number whose request failed.
  std::map<std::string, int64_t> m_FailedAmounts;
};

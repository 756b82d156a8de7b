/*
 * Refunds the trade that Open loaded into m_Trade, so Open has to succeed before Refund is called.
 * Refund checks the order and the amount, writes a journal entry, and passes it to Send, which
 * asks the gateway and on success lets Record store the bill and print the receipt. RecordMade
 * joins at that last step, for a refund whose answer is already at hand. Refused means a check
 * stopped it before the journal was touched; Failed means the journal write or the gateway request
 * did not succeed.
 */
#include "pos/refund/TilloraRefund.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/bills/TilloraReceipts.h"
#include "pos/trade/TilloraAmount.h"

bool CTilloraRefund::Open(const std::string& sheetNo, std::string& error) {
  // Cleared first so that a failed query does not leave the previously opened trade in place to be
  // refunded.
  m_Trade = CPayBillItem();
  return m_Gateway.QueryOrderToBill(sheetNo, m_Trade, error);
}

ETilloraRefundResult CTilloraRefund::Refund(const std::string& reason,
                                            const std::string& refundSheetNo,
                                            const std::string& amountText, std::string& message,
                                            std::vector<std::string>& notes) {
  const std::string& sheetNo = m_Trade.SheetNo;
  CTilloraDatabase bills = m_Till.Bills();
  CQorvKeyValueContainer response;
  int32_t state = kPayTradeFailed;
  // The order is queried again because its state may have changed since Open; the answer may also
  // supply the trade number used below.
  if (!m_Gateway.QueryOrder(sheetNo, response, message, state, bills.GetTradeTime(sheetNo)))
    return ETilloraRefundResult::Refused;
  if (state == kPayTradeClosed) {
    message = TranslateFormat("Tillora->The order %s is closed,can not refund for it.", sheetNo);
    return ETilloraRefundResult::Refused;
  }
  if (state != kPayTradePaid) {
    message = TranslateFormat(
        "Tillora->The order %s is not payment successful,can not refund for it.", sheetNo);
    return ETilloraRefundResult::Refused;
  }
  const double amount = CTilloraAmount::Of(amountText);
  if (amount <= 0) {
    message = Translate("Tillora->Refund value must large than zero.");
    return ETilloraRefundResult::Refused;
  }
  // The size is checked before MoneyToFen turns the amount into an integer.
  if (!CTilloraAmount::FitsInCents(amount)) {
    message = Translate("Tillora->Refund value is too large.");
    return ETilloraRefundResult::Refused;
  }
  const auto failed = m_FailedAmounts.find(refundSheetNo);
  // A refund number stays tied to the amount it failed with. If it was sent for 5.00, 500 is
  // remembered: 5.00 may be sent again, while 6.00 is refused.
  if (failed != m_FailedAmounts.end() && failed->second != MoneyToFen(amount)) {
    message = TranslateFormat(
        "Tillora->Refund %s was sent for %s and failed,send it again for that amount or take a "
        "new refund sheet No.",
        refundSheetNo, CQorvMath::FormatMoney(static_cast<double>(failed->second) / 100));
    return ETilloraRefundResult::Refused;
  }
  CTilloraJournalEntry entry = JournalEntry(reason, refundSheetNo, OnlineTradeNo(response), amount);
  CTilloraJournal journal = m_Till.Journal();
  // The entry must be on record before any money can move. If it cannot be written nothing is
  // sent, and the number is not tied to this amount.
  if (!journal.Write(entry, message)) {
    QorvLog().Write(message);
    return ETilloraRefundResult::Failed;
  }
  const ETilloraRefundResult result = Send(entry, m_Trade, message, notes);
  // The cashier reads the failure and may send the number again; only a refund cut off by the
  // till's end is sent again by itself.
  std::string error;
  if (result == ETilloraRefundResult::Failed) {
    // emplace leaves an existing entry alone, which is right because the check above lets only the
    // same amount through again.
    m_FailedAmounts.emplace(refundSheetNo, MoneyToFen(amount));
    if (!journal.Settle(entry, "failed", error)) QorvLog().Write(error);
  }
  return result;
}

ETilloraRefundResult CTilloraRefund::Send(const CTilloraJournalEntry& entry,
                                          const CPayBillItem& trade, std::string& message,
                                          std::vector<std::string>& notes) {
  CPayBillItem refund = trade;
  // The request carries the time stored in the entry rather than the current time, so sending one
  // entry twice repeats the same request.
  m_Gateway.PresetRequestTime(entry.RequestTime);
  const bool refunded =
      m_Gateway.RefundOrder(entry.SheetNo, entry.OnlineTradeNo, message, refund, entry.Subject,
                            entry.Amount, entry.Total, entry.RefundSheetNo);
  // Gateways whose refund carries no time of its own leave the preset for the next request.
  m_Gateway.PresetRequestTime(0);
  if (!refunded) {
    QorvLog().Write(message);
    return ETilloraRefundResult::Failed;
  }
  Record(entry, refund, notes);
  return ETilloraRefundResult::Refunded;
}

void CTilloraRefund::RecordMade(const CTilloraJournalEntry& entry, const CPayBillItem& trade,
                                const CQorvKeyValueContainer& response,
                                std::vector<std::string>& notes) {
  CPayBillItem refund = trade;
  m_Gateway.FillBillFromRefund(response, refund);
  // The bill began as a copy of the paid trade, so its number and payment are replaced; otherwise
  // the refund would be recorded under the original sheet number.
  refund.SheetNo = entry.RefundSheetNo;
  refund.Payment = entry.Amount;
  Record(entry, refund, notes);
}

void CTilloraRefund::Record(const CTilloraJournalEntry& entry, CPayBillItem refund,
                            std::vector<std::string>& notes) {
  m_Gateway.FillBillIdentity(refund);
  refund.Subject = entry.Subject;
  // The copied trade still carries its payment marks, which are wiped before the refund mark is
  // set.
  refund.Attributes = 0;
  refund.SetAttribute(kTradeStateRefund, true);
  refund.SetAttribute(kTradeStateBalance, m_Gateway.HasTradeBalance());
  // Reconciliation reads a refund's money from Outgo, so this must be the refunded amount.
  refund.Outgo = entry.Amount;
  CTilloraDatabase bills = m_Till.Bills();
  std::string error;
  // The money went back: a failure now is told, and the refund still counts.
  if (!bills.InsertBill(refund, error, ETilloraSettles::Refund, "refunded")) {
    QorvLog().Write(error);
    notes.push_back(error);
  }
  // Set even when the bill could not be stored, since the gateway has already refunded; storing
  // and printing failures reach the caller only through `notes`.
  m_Refund = refund;
  m_Amount = entry.Amount;
  if (!PrintBillReceipt(m_Till.Gateways(), refund, error, m_Till.Clock())) {
    QorvLog().Write(error);
    notes.push_back(error);
  }
}

std::string CTilloraRefund::OnlineTradeNo(const CQorvKeyValueContainer& response) const {
  // Only Alipay's reply has the number under this name.
  const std::string answered = response.GetString("trade_no");
  // Without a number in the reply, the one Open read for the trade is used.
  return answered.empty() ? m_Trade.OnlineTradeNo : answered;
}

CTilloraJournalEntry CTilloraRefund::JournalEntry(const std::string& reason,
                                                  const std::string& refundSheetNo,
                                                  const std::string& onlineTradeNo,
                                                  double amount) const {
  CTilloraJournalEntry entry;
  entry.Kind = ETilloraJournalKind::Refund;
  entry.GatewayName = m_Gateway.Name;
  entry.SheetNo = m_Trade.SheetNo;
  entry.RefundSheetNo = refundSheetNo;
  entry.OnlineTradeNo = onlineTradeNo;
  entry.Subject = reason;
  entry.Amount = amount;
  // The total is the original trade's, not the refund's: giving back 5.00 of a 20.00 order has
  // Amount 5 and Total 20.
  entry.Total = m_Trade.Total;
  // Fixed once here, and Send later presets this same time on the gateway.
  entry.RequestTime = m_Till.Clock().Now();
  return entry;
}

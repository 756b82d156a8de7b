/*
 * Gives money back for a paid trade in two calls: Open loads the trade from the gateway and Refund
 * works on that loaded copy, so Open must have succeeded first. Refund asks for the order's state
 * again, checks the amount, sends the refund, and then records it and prints its receipt. A stop
 * before the sending ends in Refused and a failed sending in Failed; once the money has gone back,
 * a failure only adds a note.
 */
#include "pos/TilloraRefund.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/BillPrinting.h"
#include "pos/TilloraDatabase.h"
#include "pos/TilloraPaymentPage.h"

bool CTilloraRefund::Open(const std::string& sheetNo, std::string& error) {
  // A reused object starts from an empty trade, so no field of the previous order mixes into this
  // one.
  m_Trade = CPayBillItem();
  return m_Gateway.QueryOrderToBill(sheetNo, m_Trade, error);
}

ETilloraRefundResult CTilloraRefund::Refund(const std::string& reason,
                                            const std::string& refundSheetNo,
                                            const std::string& amountText, std::string& message,
                                            std::vector<std::string>& notes) {
  const std::string& sheetNo = m_Trade.SheetNo;
  CTilloraDatabase bills(m_Till.Store().GetSession(), m_Till.Clock());
  CQorvKeyValueContainer response;
  int32_t state = kPayTradeFailed;
  // The state may have changed since Open. A sheet the till has not recorded is asked for with the
  // current time, GetTradeTime's fallback.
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
  const double amount = CTilloraPaymentPage::AmountOf(amountText);
  if (amount <= 0) {
    message = Translate("Tillora->Refund value must large than zero.");
    return ETilloraRefundResult::Refused;
  }
  if (!CTilloraPaymentPage::FitsInCents(amount)) {
    message = Translate("Tillora->Refund value is too large.");
    return ETilloraRefundResult::Refused;
  }
  CPayBillItem refund = m_Trade;
  if (!m_Gateway.RefundOrder(sheetNo, OnlineTradeNo(response), message, refund, reason, amount,
                             m_Trade.Total, refundSheetNo)) {
    QorvLog().Write(message);
    return ETilloraRefundResult::Failed;
  }
  m_Gateway.FillBillIdentity(refund);
  refund.Subject = reason;
  // The copied bits describe the payment; without the reset the refund could still count as paid.
  refund.Attributes = 0;
  refund.SetAttribute(kTradeStateRefund, true);
  refund.SetAttribute(kTradeStateBalance, m_Gateway.HasTradeBalance());
  refund.Outgo = amount;
  std::string error;
  // The money went back: a failure now is told, and the refund still counts.
  if (!bills.InsertBill(refund, error)) {
    QorvLog().Write(error);
    notes.push_back(error);
  }
  // Taken after InsertBill, so it carries the id and creation time of a recorded row.
  m_Refund = refund;
  m_Amount = amount;
  if (!PrintBillReceipt(m_Till.Gateways(), refund, error, m_Till.Clock())) {
    QorvLog().Write(error);
    notes.push_back(error);
  }
  return ETilloraRefundResult::Refunded;
}

std::string CTilloraRefund::OnlineTradeNo(const CQorvKeyValueContainer& response) const {
  // Only Alipay's reply has the number under this name.
  const std::string answered = response.GetString("trade_no");
  return answered.empty() ? m_Trade.OnlineTradeNo : answered;
}

/*
 * Works through the journal rows left open and brings the journal and the bills into line with the
 * gateway. Run takes the rows oldest first and hands each to the method for its kind: a payment is
 * queried, a cancel is sent again, a refund is queried and, unless found made, sent again. A row
 * that cannot be settled stays open for a later run and is reported in the notices. Recovered
 * sheet numbers and waiting payments are also collected in members.
 */
#include "pos/trade/TilloraRecovery.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/refund/TilloraRefund.h"

bool CTilloraRecovery::IsNeeded() {
  CTilloraJournal journal = m_Till.Journal();
  std::vector<CTilloraJournalEntry> entries;
  std::string error;
  if (journal.GetOpen(entries, error)) return !entries.empty();
  // An unreadable journal is logged and counts as nothing to do, so false does not prove that no
  // row is open.
  QorvLog().Write(error);
  return false;
}

void CTilloraRecovery::Run(std::vector<std::string>& notices) {
  CTilloraJournal journal = m_Till.Journal();
  std::vector<CTilloraJournalEntry> entries;
  std::string error;
  if (!journal.GetOpen(entries, error)) {
    notices.push_back(error);
    return;
  }
  for (const CTilloraJournalEntry& entry : entries) {
    // Take payment row 5 and cancel row 6 of one sheet with no bill: if the payment proves closed,
    // both are settled under the sheet number and no cancel is sent for row 6.
    bool open = false;
    // Settling one row can settle a later one of the same trade.
    if (!journal.IsOpen(entry.Id, open, error) || !open) continue;
    COnlinePay* gateway = m_Till.Gateways().FindGateway(entry.GatewayName);
    bool settled = false;
    if (!gateway) {
      error = TranslateFormat("Tillora->Payment gateway %s is not available.", entry.GatewayName);
    } else if (entry.Kind == ETilloraJournalKind::Pay) {
      settled = SettlePayment(*gateway, entry, notices, error);
    } else if (entry.Kind == ETilloraJournalKind::Cancel) {
      settled = SettleCancel(*gateway, entry, error);
    } else {
      settled = SettleRefund(*gateway, entry, notices, error);
    }
    if (settled) continue;
    const std::string& sheetNo =
        entry.Kind == ETilloraJournalKind::Refund ? entry.RefundSheetNo : entry.SheetNo;
    const std::string notice = TranslateFormat(
        "Tillora->The unfinished request of sheet %s is not settled yet, it is tried again "
        "later: %s",
        sheetNo, error);
    QorvLog().Write(notice);
    notices.push_back(notice);
  }
}

bool CTilloraRecovery::SettlePayment(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                                     std::vector<std::string>& notices, std::string& error) {
  CQorvKeyValueContainer response;
  int32_t state = kPayTradeFailed;
  // The return value is not used: state and response decide. A failed state alone does not prove
  // the payment unpaid; unless the gateway reads the response as unpaid, the row stays open.
  gateway.QueryOrder(entry.SheetNo, response, error, state, entry.RequestTime);
  if (state == kPayTradePaid) {
    if (!RecordPaid(gateway, entry, response, error)) return false;
    m_RecoveredPaid.push_back(entry.SheetNo);
    notices.push_back(TranslateFormat(
        "Tillora->Payment %s was found paid at the gateway and is recorded now.", entry.SheetNo));
    return true;
  }
  if (state == kPayTradeWaiting) {
    m_StillWaiting.push_back(entry);
    error = TranslateFormat("Tillora->Payment %s still waits for the payer.", entry.SheetNo);
    return false;
  }
  if (state != kPayTradeClosed && !gateway.IsUnpaidAnswer(response)) return false;
  // The payer has not paid and cannot any more.
  return SettleUnpaid(entry.SheetNo, "unpaid", error);
}

// Without a bill only the journal is settled, with `outcome`; with one, the bill is marked
// cancelled. A failed lookup returns early, since taking it for no bill would leave a recorded
// bill unmarked.
bool CTilloraRecovery::SettleUnpaid(const std::string& sheetNo, const std::string& outcome,
                                    std::string& error) {
  CTilloraDatabase bills = m_Till.Bills();
  bool recorded = false;
  if (!bills.SheetNoExists(sheetNo, recorded, error)) return false;
  if (!recorded) {
    CTilloraJournal journal = m_Till.Journal();
    return journal.Settle(ETilloraSettles::Trade, sheetNo, outcome, error);
  }
  // Marking writes the gateway's details of the bill it is given: give it the recorded ones.
  CPayBillItem bill;
  return bills.GetBillBySheetNo(sheetNo, bill, error) && bills.MarkCancelled(sheetNo, bill, error);
}

bool CTilloraRecovery::RecordPaid(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                                  const CQorvKeyValueContainer& response, std::string& error) {
  CPayBillItem bill;
  gateway.FillBillIdentity(bill);
  bill.Subject = entry.Subject;
  gateway.FillBillFromQuery(response, bill);
  CTilloraDatabase bills = m_Till.Bills();
  bool recorded = false;
  if (!bills.SheetNoExists(entry.SheetNo, recorded, error)) return false;
  if (recorded) return bills.MarkPaid(entry.SheetNo, bill, error);
  bill.SheetNo = entry.SheetNo;
  // Gaps in the reply are filled from the journal before the discount is taken: with no amounts in
  // the reply, Total 100 and Amount 90 give Payment 90, Discount 10 and Income 90.
  if (bill.Total == 0) bill.Total = entry.Total;
  if (bill.Payment == 0) bill.Payment = entry.Amount;
  bill.Discount = bill.Total - bill.Payment;
  bill.Income = bill.Payment;
  if (bill.TradeTime == 0) bill.TradeTime = entry.RequestTime;
  // Clears whatever flags the filling set, so that just the ones below remain.
  bill.Attributes = 0;
  bill.SetAttribute(kTradeStatePending, true);
  bill.SetAttribute(kTradeStatePaid, true);
  bill.SetAttribute(kTradeStateBalance, gateway.HasTradeBalance());
  // Passing Trade and "paid" lets the bill write settle the journal rows in its own transaction,
  // so neither is stored without the other.
  return bills.InsertBill(bill, error, ETilloraSettles::Trade, "paid");
}

bool CTilloraRecovery::SettleCancel(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                                    std::string& error) {
  if (!gateway.CancelOrder(entry.SheetNo, error)) return false;
  return SettleUnpaid(entry.SheetNo, "cancelled", error);
}

bool CTilloraRecovery::SettleRefund(COnlinePay& gateway, const CTilloraJournalEntry& entry,
                                    std::vector<std::string>& notices, std::string& error) {
  CTilloraDatabase bills = m_Till.Bills();
  // The refunded trade's own row is the refund row's base; a trade not recorded here still
  // gets its refund recorded.
  CPayBillItem trade;
  // A missing trade is no failure here, so its message is kept out of `error`.
  std::string ignored;
  if (!bills.GetBillBySheetNo(entry.SheetNo, trade, ignored)) trade.SheetNo = entry.SheetNo;
  CTilloraRefund refund(m_Till, gateway);
  std::vector<std::string> notes;
  // A gateway that keys refunds on their number and time (UnionPay) refuses the number again as
  // a repeat: it answers a query of the refund instead. The others know no such order.
  CQorvKeyValueContainer response;
  int32_t state = kPayTradeFailed;
  // Kept apart from `error`, because a failed query only leads on to Send, which reports the
  // failure that counts.
  std::string queryError;
  gateway.QueryOrder(entry.RefundSheetNo, response, queryError, state, entry.RequestTime);
  // Paid here means the refund exists at the gateway, so it is recorded without sending. Otherwise
  // the same entry goes out under its unchanged number.
  if (state == kPayTradePaid)
    refund.RecordMade(entry, trade, response, notes);
  else if (refund.Send(entry, trade, error, notes) != ETilloraRefundResult::Refunded)
    return false;
  notices.push_back(TranslateFormat("Tillora->Refund %s was sent again and is recorded now.",
                                    entry.RefundSheetNo));
  notices.insert(notices.end(), notes.begin(), notes.end());
  return true;
}

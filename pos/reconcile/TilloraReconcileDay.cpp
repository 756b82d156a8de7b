/*
 * Gathers one gateway day's statement, the next day's where possible and the till's bills, and
 * hands them to ReconcileDay. The rows of the result point into the members Run fills, so rows
 * kept from an earlier Run must not be used after a new one. RecordFromStatement and SettleByQuery
 * each take such a row, check that its category fits and write to the bill store. Neither changes
 * m_Result, so their effect shows only after another Run.
 */
#include "pos/reconcile/TilloraReconcileDay.h"

#include "data/Qorvpager.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/reconcile/TilloraBookingWindow.h"

namespace {

// The message is taken by value, so callers can pass `error` itself just to have it logged.
bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  QorvLog().Write(error);
  return false;
}

std::string DayText(double day) {
  return CQorvAppUtil::FormatDateTime("yyyy-mm-dd", day);
}

bool IsWaiting(const CPayBillItem& bill) {
  return !bill.HasAttribute(kTradeStatePaid) && !bill.HasAttribute(kTradeStateCancelled) &&
         !bill.HasAttribute(kTradeStateRefund);
}

}  // namespace

bool CTilloraReconcileDay::Run(double day, std::string& error) {
  // The old rows point into containers that are refilled below, so they go first; a Run that fails
  // leaves an empty result.
  m_Result = {};
  m_Day = day;
  const double now = m_Till.Clock().Now();
  // Days are whole numbers here, so day 45000 can be reconciled once the clock reads 45001.0.
  if (day + 1 > now)
    return Fail(
        error, TranslateFormat("Tillora->The statement of %s is not available yet.", DayText(day)));
  if (!m_Gateway.GetStatement(day, m_Statement, error)) return false;
  // A trade pending at the day's end is settled by the next day's statement, once there is one.
  std::string nextError;
  // Failing to get the next statement does not fail the Run: it is logged, NextDay stays null and
  // late bills are reported as pending.
  const bool hasNextDay = day + 2 <= now && m_Gateway.GetStatement(day + 1, m_NextDay, nextError);
  if (!nextError.empty()) QorvLog().Write(nextError);
  const double window = BookingWindowOf(m_Gateway.Name);
  CQorvPager allRows;
  CTilloraDatabase bills = m_Till.Bills();
  // The range starts before midnight to catch trades booked a day late; a window of 32 minutes
  // reads bills from 23:28 of the previous day.
  if (!bills.GetBills(m_Gateway.Name, m_Gateway.MerchantStringId, m_Local, allRows, day - window,
                      day + 1, error)) {
    // Without bills there is no result, so Statement() must not go on offering the rows just
    // downloaded.
    m_Statement.Clear();
    return Fail(error, error);
  }
  STilloraReconcileInput input;
  input.Day = day;
  input.BookingWindow = window;
  input.Local = &m_Local;
  input.Statement = &m_Statement;
  input.NextDay = hasNextDay ? &m_NextDay : nullptr;
  m_Result = ReconcileDay(input);
  return true;
}

bool CTilloraReconcileDay::RecordFromStatement(const STilloraReconcileRow& row,
                                               std::string& error) {
  if (row.Category != ETilloraReconcileCategory::MissingLocally || row.Statement == nullptr ||
      row.Statement->SheetNo.empty())
    return Fail(error, Translate("Tillora->Only a trade paid at the gateway that the till lacks "
                                 "can be recorded from the statement."));
  const CPayBillItem& stated = *row.Statement;
  CTilloraDatabase bills = m_Till.Bills();
  bool exists = false;
  // The bill store is asked rather than m_Local, which dates from the last Run, so recording the
  // same row twice is refused the second time.
  if (!bills.SheetNoExists(stated.SheetNo, exists, error)) return Fail(error, error);
  if (exists)
    return Fail(error,
                TranslateFormat("Tillora->The sheet %s is recorded already.", stated.SheetNo));
  CPayBillItem bill;
  m_Gateway.FillBillIdentity(bill);
  bill.Subject = stated.Subject;
  bill.CustomerName = stated.CustomerName;
  bill.SheetNo = stated.SheetNo;
  bill.OnlineTradeNo = stated.OnlineTradeNo;
  bill.TradeTime = stated.TradeTime;
  // A statement row that gives no order total has 0 here, and the income takes its place: Total 0
  // with Income 9.50 is stored as 9.50.
  bill.Total = stated.Total != 0 ? stated.Total : stated.Income;
  bill.Payment = bill.Income = stated.Income;
  bill.Attributes = 0;
  bill.SetAttribute(kTradeStatePending, true);
  // The paid mark is what makes the next Run count this bill as a payment, whatever the pending
  // mark says.
  bill.SetAttribute(kTradeStatePaid, true);
  bill.SetAttribute(kTradeStateFromStatement, true);
  if (!bills.InsertBill(bill, error)) return Fail(error, error);
  QorvLog().Write(TranslateFormat("Tillora->Recorded the trade %s of %s from the statement of %s.",
                                  bill.SheetNo, m_Gateway.Name, DayText(m_Day)));
  return true;
}

bool CTilloraReconcileDay::SettleByQuery(const STilloraReconcileRow& row, std::string& error) {
  if (row.Category != ETilloraReconcileCategory::StateDiffers || row.Local == nullptr ||
      !IsWaiting(*row.Local))
    return Fail(error, Translate("Tillora->Only a waiting trade can be settled by a query."));
  // The answer is filled into a copy, so the row's own bill keeps its old state and its sheet
  // number still names the record to update.
  CPayBillItem bill = *row.Local;
  CQorvKeyValueContainer response;
  // Starting as failed means a query that sets no state is taken neither for paid nor for closed.
  int32_t state = kPayTradeFailed;
  CTilloraDatabase bills = m_Till.Bills();
  // A refusal that says the order was never paid closes it as surely as a closed answer.
  const bool answered = m_Gateway.QueryOrder(bill.SheetNo, response, error, state, bill.TradeTime);
  const bool unpaid = state == kPayTradeClosed || m_Gateway.IsUnpaidAnswer(response);
  // A query that failed without such a refusal proves nothing about the payment, so the bill is
  // left waiting.
  if (!answered && !unpaid) return Fail(error, error);
  bool settled = false;
  if (state == kPayTradePaid) {
    m_Gateway.FillBillFromQuery(response, bill);
    settled = bills.MarkPaid(row.Local->SheetNo, bill, error);
  } else if (unpaid) {
    settled = bills.MarkCancelled(row.Local->SheetNo, bill, error);
  } else {
    return Fail(error, TranslateFormat("Tillora->The order %s is still waiting for the payer.",
                                       bill.SheetNo));
  }
  if (!settled) return Fail(error, error);
  QorvLog().Write(TranslateFormat("Tillora->Settled the trade %s of %s by a query: %s.",
                                  row.Local->SheetNo, m_Gateway.Name, GetTradeStateText(bill)));
  return true;
}

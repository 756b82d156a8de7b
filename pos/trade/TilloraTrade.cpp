/*
 * Carries one payment from the gateway request to a stored bill. Pay or Resume leaves a status,
 * Record turns the reply into m_Bill, a polling result may replace both, and RunPaidActions or
 * Close writes the end state to the database. Pay and Cancel write a journal row before they call
 * the gateway, so a request cut off midway leaves a trace. Worker and user-interface steps share
 * m_Status and m_Bill without a lock, so they must not overlap.
 */
#include "pos/trade/TilloraTrade.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/bills/TilloraReceipts.h"

#include <chrono>
#include <thread>

CTilloraTrade::CTilloraTrade(CTilloraTill& till, COnlinePay& gateway,
                             CThreadCheckOrderStatus::CSleep sleep)
    : m_Till(till), m_Gateway(gateway), m_Sleep(std::move(sleep)) {}

CTilloraTrade::~CTilloraTrade() {
  StopPolling();
}

void CTilloraTrade::RealSleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CTilloraTrade::Pay(const std::string& authCode, std::string& error) {
  m_Gateway.AuthCode = authCode;
  // The journal keeps the time the request carries: gateways find orders by it.
  m_Gateway.RequestTime = m_Till.Clock().Now();
  CTilloraJournal journal = m_Till.Journal();
  CTilloraJournalEntry entry = JournalEntry(ETilloraJournalKind::Pay);
  if (!journal.Write(entry, error)) {
    QorvLog().Write(error);
    return false;
  }
  m_Gateway.PresetRequestTime(entry.RequestTime);
  if (m_Gateway.Pay(m_Response, error)) {
    m_Status = m_Gateway.GetPayTradeState(m_Response);
    return true;
  }
  // A refusal or silence can hide a trade the payer has paid: ask about the order once.
  const std::string& sheetNo = m_Gateway.CQorvBaseSheetNoItem::SheetNo;
  const double orderTime = m_Gateway.RequestTime > 0 ? m_Gateway.RequestTime : m_Till.Clock().Now();
  std::string queryError;
  // The query's return value is ignored because the state alone decides. Starting from failed
  // sends a query that leaves it untouched on to the checks below.
  int32_t state = kFailed;
  m_Gateway.QueryOrder(sheetNo, m_Response, queryError, state, orderTime);
  if (state == kPaid || state == kWaiting) {
    m_Status = state;
    return true;
  }
  if (m_Gateway.IsUnpaidAnswer(m_Response)) {
    std::string journalError;
    if (!journal.Settle(entry, "unpaid", journalError)) QorvLog().Write(journalError);
    return false;
  }
  QorvLog().Write(
      TranslateFormat("Tillora->The outcome of payment %s is unknown,it is recorded as pending: %s",
                      sheetNo, error));
  // Record must not read bill fields from an inconclusive reply; with the status not paid it takes
  // sheet number and amounts from the request.
  m_Response.Clear();
  m_Status = kFailed;
  m_Unknown = true;
  return true;
}

void CTilloraTrade::Resume(const CTilloraJournalEntry& entry) {
  m_Gateway.CQorvBaseSheetNoItem::SheetNo = entry.SheetNo;
  m_Gateway.CQorvBaseSubjectItem::Subject = entry.Subject;
  // The journal keeps the totals, not the goods: one line of the whole amount stands for them.
  CQorvOwningArray<PayProductItem> goods;
  auto line = std::make_unique<PayProductItem>();
  line->GoodsName = entry.Subject;
  line->Price = entry.Total;
  line->Quantity = 1;
  // Ownership passes only when Add succeeds; a refused line is still freed by the unique_ptr.
  if (goods.Add(line.get())) line.release();
  m_Gateway.CopyProducts(goods);
  // Reverses JournalEntry: a total of 100 and an amount of 80 give 20 here, from which Record
  // works out a payment of 100 - 20 = 80 again.
  m_Gateway.UndiscountAble = entry.Total - entry.Amount;
  m_Gateway.RequestTime = entry.RequestTime;
  m_Gateway.PresetRequestTime(entry.RequestTime);
  m_Response.Clear();
  m_Status = kWaiting;
  m_Unknown = false;
}

bool CTilloraTrade::Record(std::string& error) {
  CPayBillItem bill;
  m_Gateway.FillBillIdentity(bill);
  m_Gateway.FillBillFromPay(m_Response, bill);
  // Starts from zero so that no bit left by the fill calls survives. Even a paid trade is first
  // stored as pending; RunPaidActions marks it paid afterwards.
  bill.Attributes = 0;
  bill.SetAttribute(kTradeStatePending, true);
  bill.SetAttribute(kTradeStateBalance, m_Gateway.HasTradeBalance());
  bill.Income = bill.Payment;
  const std::string& requested = m_Gateway.CQorvBaseSheetNoItem::SheetNo;
  if (m_Status != kPaid) {
    bill.SheetNo = requested;
    bill.Total = m_Gateway.GetProductsTotal();
    bill.Discount = m_Gateway.UndiscountAble;
    bill.Payment = bill.Income = bill.Total - m_Gateway.UndiscountAble;
  } else if (bill.SheetNo.empty()) {
    bill.SheetNo = requested;
  }
  // Keep the time the gateway echoed, else the one the request carried: some gateways find
  // orders by it.
  if (bill.TradeTime == 0)
    bill.TradeTime = m_Gateway.RequestTime > 0 ? m_Gateway.RequestTime : m_Till.Clock().Now();
  m_SheetNo = bill.SheetNo;
  m_OpenId = bill.OpenStringId;
  m_Bill = bill;
  CTilloraDatabase bills = m_Till.Bills();
  // A sheet number already stored counts as recorded, so a repeated call adds no second row.
  // m_Bill is filled before this point, so that InsertPaid can still store the trade after a
  // failure here.
  bool exists = false;
  if (bills.SheetNoExists(m_SheetNo, exists, error) &&
      (exists || bills.InsertBill(m_Bill, error))) {
    m_Recorded = true;
    return true;
  }
  QorvLog().Write(error);
  return false;
}

std::string CTilloraTrade::GetPaymentDateText() const {
  if (m_Status == kWaiting || m_Bill.TradeTime == 0) return {};
  return CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", m_Bill.TradeTime);
}

void CTilloraTrade::StartPolling(std::function<void()> delivered) {
  if (m_Poll || m_Closing) return;
  m_Poll = std::make_unique<CThreadCheckOrderStatus>(
      m_Gateway, m_Bill, m_Till.Clock(), m_Progress, m_Sleep,
      [this, delivered = std::move(delivered)](int32_t state, const CPayBillItem& bill) {
        // A result may arrive after closing has begun; it is dropped, as Close is by then using
        // the status and bill on another thread.
        if (m_Closing) return;
        TakePollResult(state, bill);
        if (delivered) delivered();
      },
      m_Alive);
  // A poll that did not start is dropped, else the check at the top would block the next attempt.
  if (!m_Poll->Start()) m_Poll.reset();
}

void CTilloraTrade::Retry() {
  // A poll that has delivered still sits in m_Poll and makes StartPolling return at once; removing
  // it lets a new one start.
  StopPolling();
  m_Status = kWaiting;
}

bool CTilloraTrade::IsPolling() const {
  return m_Poll && !m_Poll->IsDone() && !m_Poll->IsCancelled();
}

void CTilloraTrade::RunPaidActions(std::vector<std::string>& messages) {
  if (m_Status != kPaid) return;
  std::string error;
  // Marking comes before printing: if it fails, no receipt goes out and the next run tries the
  // marking again. Once it succeeds, a later run goes straight to the printing.
  if (!m_MarkedPaid) {
    CTilloraDatabase bills = m_Till.Bills();
    // A trade whose first recording failed is recorded now, paid: it must not be lost.
    const bool marked = m_Recorded ? bills.MarkPaid(m_SheetNo, m_Bill, error) : InsertPaid(error);
    if (!marked) {
      QorvLog().Write(error);
      return;
    }
    m_MarkedPaid = true;
  }
  if (m_Printed) return;
  if (PrintBillReceipt(m_Till.Gateways(), m_Bill, error, m_Till.Clock())) {
    m_Printed = true;
    return;
  }
  QorvLog().Write(error);
  messages.push_back(error);
}

bool CTilloraTrade::Close(std::vector<std::string>& messages, std::string& cancelError) {
  // Set before the wait so that no new poll starts meanwhile. The status is read only after the
  // thread has ended.
  m_Closing = true;
  StopPolling();
  // With CancelOnClose off, an unpaid trade also comes here; RunPaidActions then does nothing and
  // the bill stays as recorded.
  if (!CancelOnClose || m_Status == kPaid) {
    RunPaidActions(messages);
    return true;
  }
  if (!Cancel(cancelError)) {
    QorvLog().Write(cancelError);
    // The window stays open: polling may start again.
    m_Closing = false;
    return false;
  }
  CTilloraDatabase bills = m_Till.Bills();
  std::string error;
  // The gateway has already cancelled the order, so a database failure is only logged and the
  // trade still closes.
  if (!bills.MarkCancelled(m_SheetNo, m_Bill, error)) QorvLog().Write(error);
  return true;
}

void CTilloraTrade::TakePollResult(int32_t state, const CPayBillItem& bill) {
  // Any state but paid becomes failed, waiting included. The attributes are carried over so that
  // the pending and balance bits set by Record survive the new bill.
  m_Status = state == kPaid ? kPaid : kFailed;
  const uint64_t attributes = m_Bill.Attributes;
  m_Bill = bill;
  m_Bill.Attributes = attributes;
}

void CTilloraTrade::StopPolling() {
  if (m_Poll) m_Poll->CancelAndWait();
  m_Poll.reset();
}

bool CTilloraTrade::InsertPaid(std::string& error) {
  CTilloraDatabase bills = m_Till.Bills();
  // Works on a copy: if the insert fails, m_Bill does not keep a paid bit that the database lacks.
  CPayBillItem bill = m_Bill;
  bill.SetAttribute(kTradeStatePaid, true);
  if (!bills.InsertBill(bill, error, ETilloraSettles::Trade, "paid")) return false;
  m_Bill = bill;
  m_Recorded = true;
  return true;
}

bool CTilloraTrade::Cancel(std::string& cancelError) {
  CTilloraJournal journal = m_Till.Journal();
  CTilloraJournalEntry entry = JournalEntry(ETilloraJournalKind::Cancel);
  // The row must name the order that is cancelled below. After a success it stays open until Close
  // marks the bill cancelled.
  entry.SheetNo = m_SheetNo;
  if (!journal.Write(entry, cancelError)) return false;
  if (m_Gateway.CancelOrder(m_SheetNo, cancelError)) return true;
  // The cashier was told and decides; only a cancel cut off by the till's end is sent again.
  std::string journalError;
  if (!journal.Settle(entry, "failed", journalError)) QorvLog().Write(journalError);
  return false;
}

// Reads the trade in hand from the gateway, so Pay sets RequestTime before calling this.
CTilloraJournalEntry CTilloraTrade::JournalEntry(ETilloraJournalKind kind) const {
  CTilloraJournalEntry entry;
  entry.Kind = kind;
  entry.GatewayName = m_Gateway.Name;
  entry.SheetNo = m_Gateway.CQorvBaseSheetNoItem::SheetNo;
  entry.Subject = m_Gateway.CQorvBaseSubjectItem::Subject;
  entry.Total = m_Gateway.GetProductsTotal();
  entry.Amount = entry.Total - m_Gateway.UndiscountAble;
  entry.RequestTime = m_Gateway.RequestTime;
  return entry;
}

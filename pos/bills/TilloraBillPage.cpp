/*
 * Works out what a bill page shows for one day of one gateway, from paging to printing, without
 * drawing it. Page moves BillDate, ShownDay turns it into the day, and Fetch fills a list for that
 * day from the gateway's statement or the till's database, as Kind says. Rows, Sum and
 * PrintSummary then read that list, so Kind must not change between the fetch and them: the two
 * sources are judged differently for balance and payment.
 */
#include "pos/bills/TilloraBillPage.h"

#include "data/Qorvpager.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/bills/TilloraReceipts.h"

#include <memory>

// Stands in the order of ETilloraBillColumn and of the cells Rows pushes; a change to one needs
// the other two. An enum value added without an entry here would leave a null header.
const CTilloraBillColumn kTilloraBillColumns[kBillColumnCount] = {
    {"Tillora.Bill.Column->Name", 180},
    {"Tillora.Bill.Column->Payment Status", 100},
    {"Tillora.Bill.Column->Total", 60},
    {"Tillora.Bill.Column->Income", 60},
    {"Tillora.Bill.Column->Outgo", 60},
    {"Tillora.Bill.Column->Remain", 80},
    {"Tillora.Bill.Column->Customer Name", 250},
    {"Tillora.Bill.Column->Trade Time", 150},
    {"Tillora.Bill.Column->Merchant Order No.", 120},
    {"Tillora.Bill.Column->Trade No.", 200},
    {"Tillora.Bill.Column->Remark", 200},
};

namespace {

// Dates are counted in days, so a second is one part in 86400.
constexpr double kOneSecond = 1.0 / 86400;

std::string MoneyOrEmpty(double value) {
  return value == 0 ? std::string() : CQorvMath::FormatMoney(value);
}

// The step forward by a month: 15 January plus 31 days is 15 February.
int DaysInMonthOf(double day) {
  const CQorvAppUtil::DateTimeParts parts = CQorvAppUtil::DecodeDateTime(day);
  return CQorvMath::DaysInMonth(parts.year, parts.month);
}

// The step back by a month: in a common year 15 March less 28 days is 15 February. January takes
// the length of December of the year before.
int DaysInPreviousMonthOf(double day) {
  const CQorvAppUtil::DateTimeParts parts = CQorvAppUtil::DecodeDateTime(day);
  return parts.month == 1 ? CQorvMath::DaysInMonth(parts.year - 1, 12)
                          : CQorvMath::DaysInMonth(parts.year, parts.month - 1);
}

// Refunds and paid trades count as money moved; the rest of the local record was not paid.
bool MovedMoney(const CPayBillItem& bill) {
  return bill.HasAttribute(kTradeStatePaid) || bill.HasAttribute(kTradeStateRefund);
}

}  // namespace

double CTilloraBillPage::Today() const {
  return CQorvAppUtil::DateOf(m_Till.Clock().Now());
}

double CTilloraBillPage::ShownDay() const {
  return BillDate == 0 ? Today() : BillDate;
}

bool CTilloraBillPage::Page(const std::string& command) {
  const double today = Today();
  const double day = ShownDay();
  double next = 0;
  if (command == "BillToday") {
    next = 0;
  } else if (command == "BillYesterday") {
    next = today - 1;
  } else if (command == "BillPriorDayPage") {
    next = day - 1;
  } else if (command == "BillNextDayPage") {
    next = day + 1;
  } else if (command == "BillRefresh") {
    next = BillDate;
  } else if (command == "BillPriorMonthPage") {
    next = day - DaysInPreviousMonthOf(day);
  } else if (command == "BillNextMonthPage") {
    next = day + DaysInMonthOf(day);
  } else {
    return false;
  }
  // A later day falls back to 0, which follows the clock past midnight. Today reached by paging on
  // from yesterday is kept as a date, since next then equals today and is not greater.
  BillDate = next > today ? 0 : next;
  return true;
}

std::string CTilloraBillPage::Title(const COnlinePay& gateway) const {
  return TranslateFormat(Kind == ETilloraBillKind::Online ? "Tillora->Online bill of %s >>>"
                                                          : "Tillora->Offline bill of %s >>>",
                         gateway.Caption);
}

std::string CTilloraBillPage::DateLine() const {
  return TranslateFormat("Tillora->Bill date:%s",
                         CQorvAppUtil::FormatDateTime("yyyy-mm-dd", ShownDay()));
}

bool CTilloraBillPage::Fetch(COnlinePay& gateway, CQorvOwningArray<CPayBillItem>& bills,
                             std::string& error) const {
  bills.FreeAll();
  const double start = ShownDay();
  CQorvPager all;
  // The gateway's range ends within the day, at 23:59:59.
  if (Kind == ETilloraBillKind::Online)
    return gateway.GetBill(all, bills, error, start, start + 1 - kOneSecond);
  // Times carry milliseconds: the day is everything before the next one begins.
  return m_Till.Bills().GetBills(gateway.CQorvBaseNameItem::Name, gateway.MerchantStringId, bills,
                                 all, start, start + 1, error);
}

std::vector<std::vector<std::string>> CTilloraBillPage::Rows(const CQorvArray<CPayBillItem>& bills,
                                                             bool hasBalance) const {
  std::vector<std::vector<std::string>> rows;
  // The last bill goes on top: with 3 bills, row 0 is bill 2. A caller going from a row back to
  // its bill has to reverse the index the same way.
  for (int32_t i = bills.GetCount() - 1; i >= 0; --i) {
    const CPayBillItem& bill = *bills.Get(i);
    // A statement is judged as a whole by its gateway, a recorded bill by its own bit. A balance
    // of 0 is still printed, unlike the other money cells.
    const bool remain =
        Kind == ETilloraBillKind::Online ? hasBalance : bill.HasAttribute(kTradeStateBalance);
    rows.push_back({
        bill.Subject,
        GetTradeStateText(bill),
        MoneyOrEmpty(bill.Total),
        MoneyOrEmpty(bill.Income),
        MoneyOrEmpty(bill.Outgo),
        remain ? CQorvMath::FormatMoney(bill.Remain) : std::string(),
        bill.CustomerName,
        CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", bill.TradeTime),
        bill.SheetNo,
        bill.OnlineTradeNo,
        bill.Remark,
    });
  }
  return rows;
}

CTilloraBillTotals CTilloraBillPage::Sum(const CQorvArray<CPayBillItem>& bills) const {
  CTilloraBillTotals totals;
  totals.Count = bills.GetCount();
  for (const CPayBillItem* bill : bills) {
    // In a local list with a paid bill of 100, a refund of 30 and an unpaid bill of 20, Income is
    // 100, Outgo 30 and Cancelled 20, while Count is 3. In a statement the 20 would count as
    // income.
    if (Kind == ETilloraBillKind::Online || MovedMoney(*bill)) {
      totals.Income += bill->Income;
      totals.Outgo += bill->Outgo;
    } else {
      totals.Cancelled += bill->Income + bill->Outgo;
    }
  }
  return totals;
}

std::string CTilloraBillPage::SummaryLine(const CTilloraBillTotals& totals) {
  // The placeholders are filled in this order; the last is income less outgo and leaves out the
  // cancelled sum.
  return TranslateFormat(
      "Tillora->Total %s items,total income is %s,total outgo is %s,total cancelled is %s,income "
      "and outgo add up is %s.",
      std::to_string(totals.Count), CQorvMath::FormatMoney(totals.Income),
      CQorvMath::FormatMoney(totals.Outgo), CQorvMath::FormatMoney(totals.Cancelled),
      CQorvMath::FormatMoney(totals.Income - totals.Outgo));
}

std::string CTilloraBillPage::RefundReason(const std::string& name) {
  return name.empty() ? Translate("Tillora->Normal refund")
                      : TranslateFormat("Tillora->%s refund", name);
}

int32_t CTilloraBillPage::PrintCopies() const {
  return TilloraPrintCopiesCount(m_Till.Options().PrintCopies);
}

bool CTilloraBillPage::PrintSheet(const std::string& sheetNo, std::string& error) const {
  return PrintSheetReceipt(m_Till, sheetNo, error);
}

bool CTilloraBillPage::PrintSummary(const COnlinePay& gateway, bool byPayment,
                                    const CQorvArray<CPayBillItem>& bills,
                                    std::string& error) const {
  if (Kind == ETilloraBillKind::Local)
    return PrintBillSummary(m_Till.Gateways(), gateway, byPayment, bills, error, ShownDay(),
                            m_Till.Clock());
  // Every row of a statement is money that moved, but statements carry no paid or refund bits:
  // without them each line would print as not paid and the sums as 0.
  CQorvOwningArray<CPayBillItem> moved;
  for (const CPayBillItem* bill : bills) {
    auto row = std::make_unique<CPayBillItem>(*bill);
    if (!MovedMoney(*row))
      row->SetAttribute(row->Outgo > 0 ? kTradeStateRefund : kTradeStatePaid, true);
    // The array owns the row only once Add succeeds; until the release below, the unique pointer
    // frees it.
    if (!moved.Add(row.get())) {
      error = Translate("Memory not enough.");
      return false;
    }
    row.release();
  }
  return PrintBillSummary(m_Till.Gateways(), gateway, byPayment, moved, error, ShownDay(),
                          m_Till.Clock());
}

std::string CTilloraBillPage::ExportName(const COnlinePay& gateway) const {
  return gateway.Caption + " " + CQorvAppUtil::FormatDateTime("yyyy-mm-dd", ShownDay());
}

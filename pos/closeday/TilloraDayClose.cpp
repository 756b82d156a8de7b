/*
 * Builds the report that closes a business day and turns a finished report into table cells or
 * JSON. Close writes the header, a section for each configured gateway and the trades that came
 * late for the last closed day, and stores the report as its final step, so a failure on the way
 * leaves nothing stored. Bills or journal entries that cannot be read stop the close, while a
 * gateway statement that cannot be read becomes a line in the report. Text goes into `Lines` and
 * mismatches into `Rows`, whose cells keep the order of ECell through to the exports.
 */
#include "pos/closeday/TilloraDayClose.h"

#include "data/Qorvpager.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstrings.h"
#include "gateways/PayStatement.h"
#include "pos/reconcile/TilloraReconcileDay.h"
#include "secnet/Qorvjson.h"

#include <cmath>
#include <map>

namespace {

constexpr const char* kDateFormat = "yyyy-mm-dd";
// Minutes are "nn" here, because "mm" is the month.
constexpr const char* kTimeFormat = "yyyy-mm-dd hh:nn:ss";
constexpr const char* kIndent = "  ";

// The cells of a reconciliation row: gateway, category name, category text, sheet number,
// gateway trade number, local money, statement money.
enum ECell {
  // The row built in AddReconciliation and the headings in DayReportCells must keep this order.
  // kStatedCell has to stay last, since DayReportJson uses it as the highest index a row must
  // have.
  kGatewayCell,
  kCategoryCell,
  kTextCell,
  kSheetCell,
  kTradeCell,
  kLocalCell,
  kStatedCell
};

// Bill fields may come from a caller program or a statement: control bytes would be printer
// commands.
template <typename... Args>
void Add(STilloraDayReport& report, const char* key, const Args&... args) {
  // Cleaned after formatting, so the inserted values are covered too. Code that pushes to `Lines`
  // without Add has to clean bill texts itself.
  report.Lines.push_back(CQorvStrings::RemoveControlChars(TranslateFormat(key, args...)));
}

// A side without an amount gives empty text, which stays distinct from an amount of zero;
// DayReportJson later turns the empty text into null.
std::string Money(const std::optional<int64_t>& fen) {
  return fen ? FenToYuanText(*fen) : std::string();
}

// A bill with none of the three final states: its outcome is still open, so it is listed as
// unresolved.
bool IsWaiting(const CPayBillItem& bill) {
  return !bill.HasAttribute(kTradeStatePaid) && !bill.HasAttribute(kTradeStateCancelled) &&
         !bill.HasAttribute(kTradeStateRefund);
}

// Amounts are whole fen, a hundredth of a yuan, so adding many bills brings no rounding error.
// Refunds are summed as positive numbers and subtracted only for the net line.
struct STotals {
  int64_t Payments = 0, PaymentsFen = 0, Refunds = 0, RefundsFen = 0, Cancelled = 0;
};

STotals TotalsOf(const CQorvArray<CPayBillItem>& bills) {
  STotals totals;
  for (const CPayBillItem* bill : bills) {
    // The refund state is tested first, so a bill that carries both refund and paid counts once,
    // as a refund. A waiting bill adds to none of the totals.
    if (bill->HasAttribute(kTradeStateRefund)) {
      ++totals.Refunds;
      totals.RefundsFen += MoneyToFen(bill->Outgo);
    } else if (bill->HasAttribute(kTradeStatePaid)) {
      ++totals.Payments;
      totals.PaymentsFen += MoneyToFen(bill->Income);
    } else if (bill->HasAttribute(kTradeStateCancelled)) {
      ++totals.Cancelled;
    }
  }
  return totals;
}

std::string BillMoney(const CPayBillItem& bill) {
  // A refund is shown negative from its Outgo, so an Outgo of 12.50 becomes -1250 fen; any other
  // bill shows its Total, whether it was paid or not.
  return FenToYuanText(bill.HasAttribute(kTradeStateRefund) ? -MoneyToFen(bill.Outgo)
                                                            : MoneyToFen(bill.Total));
}

std::string OperatorOf(const COptionsContainer& options) {
  const COperatorItem* const item = options.FindOperator(options.Username);
  // Falls back to the login name when the operator is unknown or has no id of its own, so the line
  // names someone whenever a user name is set.
  return item && !item->OperatorStringId.empty() ? item->OperatorStringId : options.Username;
}

}  // namespace

bool CTilloraDayClose::Close(double day, STilloraDayReport& report, std::string& error) {
  report = {};
  // Cuts off the time of day: 45000.75 becomes 45000, and the day's bills are then asked for from
  // 45000 to 45001.
  report.Day = std::floor(day);
  // Taken before any bill is read. The next close hands this time to GetLateBills, and a later
  // moment could leave out bills recorded while this close was running.
  report.Closed = m_Till.Clock().Now();
  STilloraDayReport last;
  bool found = false;
  // Having no earlier report is not an error: the call succeeds and `found` stays false, as on the
  // very first close.
  if (!CTilloraDayReports(m_Till.IniDb().GetSession()).Last(last, found, error)) return false;
  // Checked again when the report is stored; here it spares the statements' downloads.
  if (found && last.Day >= report.Day) {
    // Days close in rising order. With 45000 as the last closed day, 45000 and anything earlier
    // are refused, while 45003 is accepted even though days between were not closed.
    error = TranslateFormat("Tillora.DayReport->The day %s is closed already (report %s).",
                            CQorvAppUtil::FormatDateTime(kDateFormat, last.Day),
                            std::to_string(last.Number));
    return false;
  }
  AddHeader(report);
  for (COnlinePay* gateway : m_Till.Gateways().Gateways)
    if (gateway->IsConfigured() && !AddGateway(*gateway, report, error)) return false;
  if (!AddLateTrades(found ? &last : nullptr, report, error)) return false;
  // Has to come before the log line: nothing above sets `report.Number`, which the log and the
  // title show.
  if (!CTilloraDayReports(m_Till.IniDb().GetSession()).Add(report, error)) return false;
  QorvLog().Write(TranslateFormat("Tillora.DayReport->Closed the day %s: report %s.",
                                  CQorvAppUtil::FormatDateTime(kDateFormat, report.Day),
                                  std::to_string(report.Number)));
  return true;
}

void CTilloraDayClose::AddHeader(STilloraDayReport& report) {
  const COptionsContainer& options = m_Till.Options();
  Add(report, "Tillora->Store: %s", options.StoreStringId);
  Add(report, "Tillora->Terminal: %s", options.TerminalStringId);
  Add(report, "Tillora->Operator: %s", OperatorOf(options));
  Add(report, "Tillora.DayReport->Day: %s", CQorvAppUtil::FormatDateTime(kDateFormat, report.Day));
  Add(report, "Tillora.DayReport->Closed: %s",
      CQorvAppUtil::FormatDateTime(kTimeFormat, report.Closed));
}

bool CTilloraDayClose::AddGateway(COnlinePay& gateway, STilloraDayReport& report,
                                  std::string& error) {
  CQorvOwningArray<CPayBillItem> bills;
  CQorvPager allRows;
  std::vector<CTilloraJournalEntry> open;
  // Both reads are done before the first line of this section is added. The journal is read
  // without a gateway or a day, so its entries are filtered by gateway name further down.
  if (!m_Till.Bills().GetBills(gateway.Name, gateway.MerchantStringId, bills, allRows, report.Day,
                               report.Day + 1, error) ||
      !m_Till.Journal().GetOpen(open, error))
    return false;
  const STotals totals = TotalsOf(bills);
  report.Lines.emplace_back();
  Add(report, "Tillora->Payment gateway: %s", gateway.Caption);
  Add(report, "Tillora.DayReport->Payments: %s, %s", std::to_string(totals.Payments),
      FenToYuanText(totals.PaymentsFen));
  Add(report, "Tillora.DayReport->Refunds: %s, %s", std::to_string(totals.Refunds),
      FenToYuanText(totals.RefundsFen));
  Add(report, "Tillora.DayReport->Cancelled: %s", std::to_string(totals.Cancelled));
  // Payments of 30000 fen and refunds of 5000 fen give a net of 25000 fen. It can be negative on a
  // day with more refunds than payments.
  Add(report, "Tillora.DayReport->Net: %s", FenToYuanText(totals.PaymentsFen - totals.RefundsFen));
  AddReconciliation(gateway, report);
  // Collected first because the line with their number stands above them in the report.
  std::vector<std::string> unresolved;
  for (const CPayBillItem* bill : bills)
    if (IsWaiting(*bill))
      unresolved.push_back(
          TranslateFormat("Tillora.DayReport->Waiting %s %s", bill->SheetNo, BillMoney(*bill)));
  for (const CTilloraJournalEntry& entry : open)
    if (entry.GatewayName == gateway.Name)
      unresolved.push_back(
          TranslateFormat("Tillora.DayReport->Open request %s %s",
                          entry.RefundSheetNo.empty() ? entry.SheetNo : entry.RefundSheetNo,
                          FenToYuanText(MoneyToFen(entry.Amount))));
  Add(report, "Tillora.DayReport->Unresolved trades: %s", std::to_string(unresolved.size()));
  for (const std::string& line : unresolved)
    report.Lines.push_back(kIndent + CQorvStrings::RemoveControlChars(line));
  return true;
}

// A day's statement exists only once the day is over; before that, and when it cannot be read,
// the report says so and closes the day all the same.
void CTilloraDayClose::AddReconciliation(COnlinePay& gateway, STilloraDayReport& report) {
  // For day 45000 the statement counts as available from 45001 on; at 45000.9 the day is still
  // running and nothing is downloaded.
  if (report.Day + 1 > m_Till.Clock().Now()) {
    Add(report, "Tillora.DayReport->Fees: not yet known");
    Add(report, "Tillora.DayReport->Reconciliation: statement not yet available");
    return;
  }
  CTilloraReconcileDay reconcile(m_Till, gateway);
  // A local error text on purpose: a statement that fails ends up in the report's line and does
  // not reach the error of Close.
  std::string error;
  if (!reconcile.Run(report.Day, error)) {
    Add(report, "Tillora.DayReport->Fees: not yet known");
    Add(report, "Tillora.DayReport->Reconciliation: statement not read (%s)", error);
    return;
  }
  const STilloraReconcileResult& result = reconcile.Result();
  Add(report, "Tillora.DayReport->Fees: %s", FenToYuanText(result.FeesFen));
  // A map keeps its keys sorted, so the categories are listed in the order of the enum, whatever
  // the order of the rows.
  std::map<ETilloraReconcileCategory, size_t> counts;
  for (const STilloraReconcileRow& row : result.Mismatches) {
    report.Rows.push_back({gateway.Name, ReconcileCategoryName(row.Category),
                           Translate(ReconcileCategoryTextKey(row.Category)), row.SheetNo,
                           row.OnlineTradeNo, Money(row.LocalFen), Money(row.StatementFen)});
    // Pending rows are kept in `Rows` for the exports but are no mismatches. Two rows of one
    // category, one of another and three pending give "3 mismatches" and six rows.
    if (row.Category != ETilloraReconcileCategory::Pending) ++counts[row.Category];
  }
  if (result.Reconciled()) {
    Add(report, "Tillora.DayReport->Reconciliation: reconciled, %s pending",
        std::to_string(result.Count(ETilloraReconcileCategory::Pending)));
    return;
  }
  size_t mismatches = 0;
  for (const auto& [category, count] : counts) mismatches += count;
  Add(report, "Tillora.DayReport->Reconciliation: %s mismatches", std::to_string(mismatches));
  for (const auto& [category, count] : counts)
    report.Lines.push_back(kIndent + Translate(ReconcileCategoryTextKey(category)) + ": " +
                           std::to_string(count));
}

bool CTilloraDayClose::AddLateTrades(const STilloraDayReport* last, STilloraDayReport& report,
                                     std::string& error) {
  CQorvOwningArray<CPayBillItem> late;
  // Without an earlier report there is nothing a trade could be late for, so the query is skipped
  // and the section shows 0.
  if (last && !CTilloraDayReports(m_Till.IniDb().GetSession())
                   .GetLateBills(last->Closed, last->Day + 1, late, error))
    return false;
  report.Lines.emplace_back();
  Add(report, "Tillora.DayReport->Late trades: %s", std::to_string(late.GetCount()));
  for (const CPayBillItem* bill : late)
    report.Lines.push_back(kIndent +
                           CQorvStrings::RemoveControlChars(
                               CQorvAppUtil::FormatDateTime(kDateFormat, bill->TradeTime) + " " +
                               bill->GatewayName + " " + bill->SheetNo + " " +
                               GetTradeStateText(*bill) + " " + BillMoney(*bill)));
  return true;
}

std::string DayReportTitle(const STilloraDayReport& report) {
  return TranslateFormat("Tillora.DayReport->Day report No. %s", std::to_string(report.Number));
}

// The rows differ in length: the title and each report line take one cell, then come an empty row,
// the seven headings and the mismatch rows. A reader must not expect a fixed number of columns.
std::vector<std::vector<std::string>> DayReportCells(const STilloraDayReport& report) {
  std::vector<std::vector<std::string>> cells = {{DayReportTitle(report)}};
  for (const std::string& line : report.Lines) cells.push_back({line});
  cells.emplace_back();
  cells.push_back(
      {Translate("Tillora.DayReport->Gateway"), Translate("Tillora.DayReport->Category"),
       Translate("Tillora.DayReport->Category text"),
       Translate("Tillora.Bill.Column->Merchant Order No."),
       Translate("Tillora.Bill.Column->Trade No."), Translate("Tillora.DayReport->Local"),
       Translate("Tillora.DayReport->Statement")});
  for (const auto& row : report.Rows) cells.push_back(row);
  return cells;
}

std::string DayReportJson(const STilloraDayReport& report) {
  CQorvJsonValue mismatches = CQorvJsonValue::array();
  const auto moneyOf = [](const std::string& text) {
    return text.empty() ? CQorvJsonValue(nullptr) : CQorvJsonValue(text);
  };
  for (const auto& row : report.Rows) {
    // kStatedCell is 6, so a row needs at least seven cells; a shorter one is left out, as the
    // indexing below would read past its end.
    if (row.size() <= kStatedCell) continue;
    mismatches.push_back({{"gateway", row[kGatewayCell]},
                          {"category", row[kCategoryCell]},
                          {"sheet_no", row[kSheetCell]},
                          {"online_trade_no", row[kTradeCell]},
                          {"local", moneyOf(row[kLocalCell])},
                          {"statement", moneyOf(row[kStatedCell])}});
  }
  const CQorvJsonValue json = {{"number", report.Number},
                               {"day", CQorvAppUtil::FormatDateTime(kDateFormat, report.Day)},
                               {"closed", CQorvAppUtil::FormatDateTime(kTimeFormat, report.Closed)},
                               {"lines", report.Lines},
                               {"mismatches", mismatches}};
  // Printed on one line, with a line end added. Bytes that are not valid UTF-8 are replaced; with
  // the default handler a single bad sheet number would make dump throw and lose the whole export.
  return json.dump(-1, ' ', false, CQorvJsonValue::error_handler_t::replace) + "\n";
}

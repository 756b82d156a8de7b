/*
 * Checks closing a till's business day, from trades to the numbered report that is stored,
 * exported and printed. The fixture moves a simulated clock, and its helpers either pay through
 * the Alipay simulator or write bills straight into the store; a test then closes a day and
 * compares the report's text lines. Order matters throughout: the clock is set before trades and
 * closes, and a day's trades exist before its close unless they are meant to be late. The later
 * tests feed the report to the spreadsheet cells, the JSON, the printer and the receipt preview.
 */
#include "pos/closeday/TilloraDayClose.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "pos/bills/TilloraReceipts.h"
#include "tests/pos/TradeFlowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Date-times here are doubles counted in days, so an hour is 1/24 and m_Day + 9 * kHour is 09:00.
constexpr double kHour = 1.0 / 24;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A till with the simulator's three merchants and a pseudo-terminal printer, on 5 March 2024.
class CDayCloseTest : public CTradeFlowTest {
 protected:
  // Sets the date, the clock and the three option values that the header lines of a report repeat.
  void SetUp() override {
    CTradeFlowTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves only that function, so without this check the
    // code below could use a till that was never built.
    if (HasFatalFailure()) return;
    CQorvAppUtil::EncodeDate(2024, 3, 5, m_Day);
    m_Clock.SetNow(m_Day + 9 * kHour);
    COptionsContainer& options = m_Till->Options();
    options.StoreStringId = "门店一";
    options.TerminalStringId = "T-01";
    options.Username = "anna";
    std::string error;
    ASSERT_TRUE(options.Save(error)) << error;
  }

  // A trade of `amount` paid at the Alipay simulator; recorded paid when asked. Its sheet
  // number.
  std::string Paid(const std::string& amount, bool record) {
    // One second is 1/86400 of a day; stepping the clock gives successive trades different times.
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    m_Till->Gateways().CurrentGatewayName = "Alipay";
    CTilloraPaymentPage page(*m_Till);
    page.ResetGoods();
    page.AmountChanged(amount);
    const std::string sheetNo = page.NewSheetNo();
    EXPECT_TRUE(page.PrepareGateway("Coffee", sheetNo));
    CTilloraTrade trade(*m_Till, *m_Till->Gateways().CurrentGateway(), m_Sleep);
    std::string error;
    std::vector<std::string> messages;
    EXPECT_TRUE(trade.Pay(PaymentCode(0), error)) << error;
    // Skipping this leaves the trade paid at the simulator without a paid bill in the till, the
    // mismatch that the reconciliation test needs.
    if (record) {
      EXPECT_TRUE(trade.Record(error)) << error;
      EXPECT_TRUE(trade.Close(messages, error)) << error;
    }
    // Takes any receipt out of the printer's output, so that a later Printed() returns only what
    // came after it.
    Printed();
    return sheetNo;
  }

  // A bill of the Alipay merchant written straight into the bill store with `bits`.
  std::string Record(const std::string& sheetNo, double tradeTime, double amount, uint64_t bits) {
    CPayBillItem bill;
    m_Till->Gateways().FindGateway("Alipay")->FillBillIdentity(bill);
    bill.SheetNo = sheetNo;
    bill.TradeTime = tradeTime;
    // The refund bit decides the money column: with it the amount goes to Outgo, otherwise to
    // Income, even for waiting or cancelled bills.
    bill.Total = bill.Payment = amount;
    (bits & Bit(kTradeStateRefund) ? bill.Outgo : bill.Income) = amount;
    bill.Attributes = bits;
    std::string error;
    EXPECT_TRUE(m_Till->Bills().InsertBill(bill, error)) << error;
    return sheetNo;
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
  // the test goes on with whatever the report holds.
  STilloraDayReport Close(double day) {
    STilloraDayReport report;
    std::string error;
    EXPECT_TRUE(CTilloraDayClose(*m_Till).Close(day, report, error)) << error;
    return report;
  }

  // Reads the report back through the database session, so tests can compare what was stored with
  // what Close returned.
  STilloraDayReport Stored(int64_t number) {
    STilloraDayReport report;
    std::string error;
    EXPECT_TRUE(CTilloraDayReports(m_Till->IniDb().GetSession()).Get(number, report, error))
        << error;
    return report;
  }

  // Midnight of the test day, set in SetUp; the tests add hours or whole days to it.
  double m_Day = 0;
};

}  // namespace

// The report of an open day: totals per gateway, unresolved trades, and no statement yet.
TEST_F(CDayCloseTest, TheReportOfTheDayCountsEachGatewaysTrades) {
  // Payments are 12.50 + 7.00 = 19.50 and the net is 19.50 - 2.25 = 17.25. The cancelled 3.00 is
  // only counted, the waiting 4.00 is listed as unresolved, and yesterday's 99.00 shows up neither
  // in the totals nor as a late trade.
  Record("S-PAID-1", m_Day + 10 * kHour, 12.5, Bit(kTradeStatePending) | Bit(kTradeStatePaid));
  Record("S-PAID-2", m_Day + 11 * kHour, 7, Bit(kTradeStatePending) | Bit(kTradeStatePaid));
  Record("S-REFUND", m_Day + 12 * kHour, 2.25, Bit(kTradeStateRefund));
  Record("S-CANCEL", m_Day + 13 * kHour, 3, Bit(kTradeStatePending) | Bit(kTradeStateCancelled));
  Record("S-WAIT", m_Day + 14 * kHour, 4, Bit(kTradeStatePending));
  Record("S-YESTERDAY", m_Day - kHour, 99, Bit(kTradeStatePending) | Bit(kTradeStatePaid));
  // A journal entry without a bill must also count as unresolved, which makes two together with
  // S-WAIT.
  CTilloraJournalEntry open;
  open.GatewayName = "Alipay";
  open.SheetNo = "S-OPEN";
  open.Amount = 5;
  std::string error;
  ASSERT_TRUE(m_Till->Journal().Write(open, error)) << error;
  m_Clock.SetNow(m_Day + 22 * kHour);

  // The time of day in the argument is dropped: closing with 15:00 gives a report whose Day is
  // midnight. The "Closed" line takes its 22:00 from the clock instead.
  const STilloraDayReport report = Close(m_Day + 15 * kHour);
  EXPECT_EQ(report.Number, 1);
  EXPECT_EQ(report.Day, m_Day);
  const std::vector<std::string> expected = {
      "Store: 门店一",
      "Terminal: T-01",
      "Operator: anna",
      "Day: 2024-03-05",
      "Closed: 2024-03-05 22:00:00",
      "",
      "Payment gateway: " + m_Till->Gateways().FindGateway("Alipay")->Caption,
      "Payments: 2, 19.50",
      "Refunds: 1, 2.25",
      "Cancelled: 1",
      "Net: 17.25",
      "Fees: not yet known",
      "Reconciliation: statement not yet available",
      "Unresolved trades: 2",
      "  Waiting S-WAIT 4.00",
      "  Open request S-OPEN 5.00",
  };
  // Guards the iterator range below, which would run past the end of a shorter report.
  ASSERT_GE(report.Lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(report.Lines.begin(), report.Lines.begin() + expected.size()),
            expected);
  EXPECT_TRUE(Has(report.Lines, "Payments: 0, 0.00"));  // the other gateways
  EXPECT_EQ(report.Lines.back(), "Late trades: 0");
  EXPECT_TRUE(report.Rows.empty());
}

// Numbers follow the till's own counter; a day closes once, and never before a closed one.
TEST_F(CDayCloseTest, ReportsAreNumberedAndADayClosesOnce) {
  EXPECT_EQ(Close(m_Day).Number, 1);
  STilloraDayReport again;
  std::string error;
  // Both the same day and the one before are refused, and the message names the last closed day,
  // not the one asked for.
  for (const double day : {m_Day, m_Day - 1}) {
    EXPECT_FALSE(CTilloraDayClose(*m_Till).Close(day, again, error));
    EXPECT_EQ(error, "The day 2024-03-05 is closed already (report 1).");
  }
  m_Clock.SetNow(m_Day + 1 + 9 * kHour);
  EXPECT_EQ(Close(m_Day + 1).Number, 2);
  // Day m_Day + 2 is skipped on purpose: gaps between closed days are allowed and do not use up a
  // number.
  m_Clock.SetNow(m_Day + 3 + 9 * kHour);
  EXPECT_EQ(Close(m_Day + 3).Number, 3);
  std::vector<STilloraDayReport> reports;
  ASSERT_TRUE(CTilloraDayReports(m_Till->IniDb().GetSession()).List(reports, error)) << error;
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].Day, m_Day + 3);
  EXPECT_FALSE(CTilloraDayReports(m_Till->IniDb().GetSession()).Get(4, again, error));
  EXPECT_EQ(error, "Report 4 does not exist.");
}

// A trade of a closed day recorded after its report leaves that report as it was and shows in
// the next one as a late trade.
TEST_F(CDayCloseTest, TradesRecordedAfterTheCloseAreLateTradesOfTheNextReport) {
  Record("S-ON-TIME", m_Day + 10 * kHour, 12.5, Bit(kTradeStatePending) | Bit(kTradeStatePaid));
  m_Clock.SetNow(m_Day + 22 * kHour);
  const STilloraDayReport first = Close(m_Day);

  m_Clock.SetNow(m_Day + 23 * kHour);
  // The trade time, 21:00, lies before the close at 22:00, but the bill enters the store after it.
  // That makes the trade late, though its own time falls inside the closed day.
  Record("S-LATE", m_Day + 21 * kHour, 8, Bit(kTradeStatePending) | Bit(kTradeStatePaid));
  EXPECT_EQ(Stored(first.Number).Lines, first.Lines);
  EXPECT_TRUE(Has(first.Lines, "Payments: 1, 12.50"));

  m_Clock.SetNow(m_Day + 1 + 22 * kHour);
  const STilloraDayReport second = Close(m_Day + 1);
  EXPECT_EQ(Stored(first.Number).Lines, first.Lines);
  EXPECT_EQ(Stored(second.Number).Lines, second.Lines);
  EXPECT_TRUE(Has(second.Lines, "Payments: 0, 0.00"));
  // Late trades end the report: the count, then one line for each trade with its own date.
  const std::vector<std::string> tail(second.Lines.end() - 2, second.Lines.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"Late trades: 1", "  2024-03-05 Alipay S-LATE Payed 8.00"}));
}

// Once the day is over its statement is read: fees, the mismatches by category, and the rows
// in the spreadsheet and the JSON.
TEST_F(CDayCloseTest, AClosedPastDayCarriesItsReconciliation) {
  // The first trade is paid on both sides and matches; the second is missing here, so exactly one
  // mismatch is expected.
  Paid("12.50", true);
  const std::string lacking = Paid("7.00", false);
  // 02:00 on the next day, when the statement for m_Day can be read; a close on the evening of the
  // day itself reports it as not yet available.
  m_Clock.SetNow(m_Day + 1 + 2 * kHour);

  const STilloraDayReport report = Close(m_Day);
  EXPECT_TRUE(Has(report.Lines, "Reconciliation: 1 mismatches")) << report.Lines.size();
  EXPECT_TRUE(Has(report.Lines, "  Paid at the gateway, no paid bill here: 1"));
  ASSERT_EQ(report.Rows.size(), 1u);
  // The simulator chooses the online trade number, so the expected row borrows it from the report,
  // and a separate check makes sure it isn't empty. The local amount is empty because no paid bill
  // exists.
  const std::vector<std::string> row = {
      "Alipay", "missing_locally", "Paid at the gateway, no paid bill here",
      lacking,  report.Rows[0][4], "",
      "7.00"};
  EXPECT_EQ(report.Rows[0], row);
  EXPECT_FALSE(report.Rows[0][4].empty());
  EXPECT_EQ(Stored(report.Number).Rows, report.Rows);

  const auto cells = DayReportCells(report);
  EXPECT_EQ(cells.front(), std::vector<std::string>{"Day report No. 1"});
  EXPECT_EQ(cells.back(), row);
  // With a single mismatch, the column headings are the row just before the last.
  EXPECT_EQ(cells[cells.size() - 2][1], "Category");
  const std::string json = DayReportJson(report);
  // The empty local amount becomes null in the JSON, while the statement amount stays a string.
  EXPECT_NE(json.find("{\"gateway\":\"Alipay\",\"category\":\"missing_locally\",\"sheet_no\":\"" +
                      lacking + "\",\"online_trade_no\":\"" + row[4] +
                      "\",\"local\":null,\"statement\":\"7.00\"}"),
            std::string::npos)
      << json;
}

// The report at the receipt printer in its code page, and a reprint of the same lines marked
// as one.
TEST_F(CDayCloseTest, PrintedAndReprintedAtTheReceiptPrinter) {
  Record("S-PAID-1", m_Day + 10 * kHour, 12.5, Bit(kTradeStatePending) | Bit(kTradeStatePaid));
  const STilloraDayReport report = Close(m_Day);
  std::string error;
  ASSERT_TRUE(PrintDayReport(m_Till->Gateways(), report, false, error, m_Clock)) << error;
  const std::string printed = Printed();
  ASSERT_TRUE(PrintDayReport(m_Till->Gateways(), Stored(report.Number), true, error, m_Clock))
      << error;
  const std::string reprinted = Printed();

  // The store's name in GBK, as port printers get it.
  EXPECT_NE(printed.find("Store: \xc3\xc5\xb5\xea\xd2\xbb\r\n"), std::string::npos);
  EXPECT_EQ(printed.find("\xe9\x97\xa8"), std::string::npos);  // no UTF-8
  // 936 is the Windows code page for GBK; decoding with it turns the printed bytes back into text
  // that can be compared with the report's lines.
  const std::vector<std::string> lines = RenderReceiptLines(printed, 936);
  // The paper is 32 characters wide: the 16 characters of the title get 8 spaces on each side.
  std::vector<std::string> expected = {" ", " ", "        Day report No. 1        ",
                                       std::string(32, '=')};
  // An empty report line is printed as a dashed rule across the full width.
  for (const std::string& line : report.Lines)
    expected.push_back(line.empty() ? std::string(32, '-') : line);
  expected.push_back(std::string(32, '='));
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

  // 11 stars, 9 characters of text and 12 stars fill the 32 columns; the odd star goes to the
  // right.
  const std::string mark = std::string(11, '*') + " REPRINT " + std::string(12, '*');
  std::vector<std::string> again = expected;
  // Index 3 is after the two blank lines and the title, just before the first double rule; the
  // second mark follows the closing one.
  again.insert(again.begin() + 3, mark);
  again.push_back(mark);
  const std::vector<std::string> reprintLines = RenderReceiptLines(reprinted, 936);
  ASSERT_GE(reprintLines.size(), again.size());
  EXPECT_EQ(std::vector<std::string>(reprintLines.begin(), reprintLines.begin() + again.size()),
            again);
}

// A till without a receipt printer shows the report in its receipt preview.
TEST_F(CDayCloseTest, WithoutAPrinterTheReportGoesToTheReceiptPreview) {
  const STilloraDayReport report = Close(m_Day);
  COptionsContainer& options = m_Till->Options();
  options.PrinterPortIndex = -1;
  options.PrinterTitle.clear();
  std::string job;
  m_Till->ReceiptPreview().SetOnJob([&job](const std::string& bytes) { job += bytes; });
  std::string error;
  EXPECT_TRUE(PrintDayReport(m_Till->Gateways(), report, false, error, m_Clock)) << error;
  // The callback holds a reference to the local job, and the till outlives this test body, so it
  // is removed before job goes away.
  m_Till->ReceiptPreview().SetOnJob({});
  const std::vector<std::string> lines =
      RenderReceiptLines(job, CQorvLocale::GetLanguageCodePage());
  EXPECT_TRUE(Has(lines, "        Day report No. 1        "));
  EXPECT_TRUE(Has(lines, "Terminal: T-01"));
  // Nothing may reach the pseudo-terminal as well.
  EXPECT_EQ(Printed(), "");
}

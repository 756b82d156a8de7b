/*
 * Drives the till's bill page: paging its date, listing a day's bills, summing them and printing
 * them. The first fixture writes bills straight into the database of a test till, so the local
 * list can be checked without asking a gateway; the second takes a payment through the shared
 * trade fixture and reads it back from each gateway's own statement. The page takes today from the
 * manual clock, so a test sets the clock before it pages or fetches. A bill date of 0 means today
 * throughout.
 */
#include "pos/bills/TilloraBillPage.h"

#include "foundation/Qorvdatetime.h"
#include "tests/pos/TradeFlowFixture.h"
#include "tests/support/TestTill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

double Day(int year, int month, int day) {
  double value = 0;
  EXPECT_TRUE(CQorvAppUtil::EncodeDate(year, month, day, value));
  return value;
}

// Keeps 0 apart from today's written date, so a page that holds 2024-03-05 does not pass for one
// that was set back to 0.
std::string Text(double day) {
  return day == 0 ? "today" : CQorvAppUtil::FormatDateTime("yyyy-mm-dd", day);
}

// The bill page over a till on a temporary database.
class CBillPageTest : public ::testing::Test {
 protected:
  // At least one of income and outgo is 0 in the calls below, so their sum serves as the total. A
  // failed ASSERT ends only this helper, not the test that called it.
  void Record(const char* sheetNo, double tradeTime, uint64_t attributes, double income,
              double outgo) {
    CPayBillItem bill;
    bill.GatewayName = "Alipay";
    bill.MerchantStringId = m_Till->Gateways().FindGateway("Alipay")->MerchantStringId;
    bill.Subject = std::string("Goods ") + sheetNo;
    bill.SheetNo = sheetNo;
    bill.TradeTime = tradeTime;
    bill.Attributes = attributes;
    bill.Total = income + outgo;
    bill.Income = income;
    bill.Outgo = outgo;
    std::string error;
    ASSERT_TRUE(CTilloraDatabase(m_Till->IniDb().GetSession(), m_Clock).InsertBill(bill, error))
        << error;
  }

  CQorvManualClock m_Clock;
  CTestTill m_Till{m_Clock};
};

}  // namespace

TEST_F(CBillPageTest, DaysAndMonthsArePagedAndNeverPastToday) {
  const double today = Day(2024, 3, 5);
  // Noon, so the clock carries a fraction of a day while the expected dates are whole days.
  m_Clock.SetNow(today + 0.5);
  const struct {
    double from;  // the bill date before the command
    const char* command;
    double to;
  } cases[] = {
      {0, "BillToday", 0},
      {Day(2024, 1, 2), "BillToday", 0},
      {0, "BillYesterday", Day(2024, 3, 4)},
      {0, "BillPriorDayPage", Day(2024, 3, 4)},
      {Day(2024, 3, 4), "BillNextDayPage", today},
      {0, "BillNextDayPage", 0},
      {Day(2024, 2, 1), "BillRefresh", Day(2024, 2, 1)},
      // February of a leap year has 29 days.
      {Day(2024, 3, 15), "BillPriorMonthPage", Day(2024, 2, 15)},
      {Day(2023, 3, 15), "BillPriorMonthPage", Day(2023, 2, 15)},
      {Day(2024, 1, 31), "BillPriorMonthPage", Day(2023, 12, 31)},
      {Day(2024, 1, 10), "BillNextMonthPage", Day(2024, 2, 10)},
      // From the 20th of last month a month on lies after today: back to today.
      {Day(2024, 2, 20), "BillNextMonthPage", 0},
  };
  CTilloraBillPage page(*m_Till);
  for (const auto& c : cases) {
    page.BillDate = c.from;
    EXPECT_TRUE(page.Page(c.command));
    EXPECT_EQ(Text(page.BillDate), Text(c.to)) << Text(c.from) << " " << c.command;
  }
  // Page answers false to a command that does not page.
  EXPECT_FALSE(page.Page("Print"));

  page.BillDate = 0;
  EXPECT_FALSE(page.CanPageLater());
  page.Page("BillPriorDayPage");
  EXPECT_TRUE(page.CanPageLater());
  EXPECT_EQ(page.DateLine(), "Bill date:2024-03-04");
}

TEST_F(CBillPageTest, TheLocalDayListsNewestFirstWithItsSums) {
  const double day = Day(2024, 3, 5);
  // At 18:00 the day is not over, yet the trade below at 23:59:59.5 is listed: the day ends at
  // midnight, not at the clock's time.
  m_Clock.SetNow(day + 0.75);
  const uint64_t pending = Bit(kTradeStatePending);
  Record("paid", day + 0.25, pending | Bit(kTradeStatePaid), 10, 0);
  Record("refund", day + 0.5, Bit(kTradeStateRefund), 0, 3);
  // Counted apart from the income: the sums below are 10.00 in, 3.00 out and 7.00 together, with
  // these 5.00 only under cancelled.
  Record("cancelled", day + 0.6, pending | Bit(kTradeStateCancelled), 5, 0);
  Record("yesterday", day - 0.1, pending | Bit(kTradeStatePaid), 100, 0);
  // Half a second before midnight still belongs to the day.
  Record("late", day + 1 - 0.5 / 86400, pending, 0, 0);

  CTilloraBillPage page(*m_Till);
  page.Kind = ETilloraBillKind::Local;
  COnlinePay& alipay = *m_Till->Gateways().FindGateway("Alipay");
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  ASSERT_TRUE(page.Fetch(alipay, bills, error)) << error;
  const auto rows = page.Rows(bills, alipay.HasBillBalance());
  std::vector<std::string> sheets;
  for (const auto& row : rows) sheets.push_back(row[kBillColumnSheetNo]);
  EXPECT_EQ(sheets, (std::vector<std::string>{"late", "cancelled", "refund", "paid"}));
  // A quarter of a day after midnight is 06:00:00. Amounts of 0 are left blank instead of being
  // shown as 0.00.
  EXPECT_EQ(rows[3], (std::vector<std::string>{"Goods paid", "Payed", "10.00", "10.00", "", "", "",
                                               "2024-03-05 06:00:00", "paid", "", ""}));
  EXPECT_EQ(rows[2][kBillColumnOutgo], "3.00");
  EXPECT_EQ(rows[2][kBillColumnIncome], "");
  EXPECT_EQ(CTilloraBillPage::SummaryLine(page.Sum(bills)),
            "Total 4 items,total income is 10.00,total outgo is 3.00,total cancelled is "
            "5.00,income and outgo add up is 7.00.");
  EXPECT_EQ(page.Title(alipay), "Offline bill of Alipay Pay >>>");
  EXPECT_EQ(page.ExportName(alipay), "Alipay Pay 2024-03-05");

  // The day before holds only yesterday's trade.
  page.Page("BillPriorDayPage");
  // Fetch replaces what the array held, so the count is 1 and not 5.
  ASSERT_TRUE(page.Fetch(alipay, bills, error)) << error;
  ASSERT_EQ(bills.GetCount(), 1);
  EXPECT_EQ(bills.Get(0)->SheetNo, "yesterday");
}

TEST_F(CBillPageTest, RowsPrintAgainOnlyWithCopiesAndWhenRecorded) {
  CTilloraBillPage page(*m_Till);
  for (const auto& [copies, count] : std::vector<std::pair<std::string, int>>{
           {"", 0}, {"OneCopy", 1}, {"TwoCopies", 2}, {"ThreeCopies", 3}, {"twocopies", 0}}) {
    // Changed under a page that already exists, so the option has to be read at each call. Names
    // match by exact case: twocopies counts as 0.
    m_Till->Options().PrintCopies = copies;
    EXPECT_EQ(page.PrintCopies(), count) << copies;
  }
  std::string error;
  // The last option tried leaves the copies at 0, and a sheet that is not recorded is still
  // reported as an error.
  EXPECT_FALSE(page.PrintSheet("S-404", error));
  EXPECT_EQ(error, "Query order failed,order \"S-404\" not exist.");
  EXPECT_EQ(CTilloraBillPage::RefundReason("Tea"), "Tea refund");
  EXPECT_EQ(CTilloraBillPage::RefundReason(""), "Normal refund");
}

namespace {

// A suite name of its own, so the gateway list at the end applies to these tests alone.
class CBillPageFlowTest : public CTradeFlowTest {};

}  // namespace

TEST_P(CBillPageFlowTest, TheGatewaysStatementOfTheDayShowsThePaidTradeAndPrintsItsSummary) {
  const auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(0), error)) << error;
  ASSERT_TRUE(trade->Record(error)) << error;
  Printed();

  // Alipay's statement file of a day is made once the day is over, as every gateway's can be.
  m_Clock.SetNow(m_Clock.Now() + 1);
  CTilloraBillPage page(*m_Till);
  // The clock has moved on by one whole day, so yesterday is the day the trade was paid on.
  ASSERT_TRUE(page.Page("BillYesterday"));
  COnlinePay& gateway = *m_Till->Gateways().FindGateway(GetParam());
  CQorvOwningArray<CPayBillItem> bills;
  ASSERT_TRUE(page.Fetch(gateway, bills, error)) << error;
  const auto rows = page.Rows(bills, gateway.HasBillBalance());
  // Found by sheet number, as its place in the statement is not part of the test.
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& cells) {
    return cells[kBillColumnSheetNo] == m_SheetNo;
  });
  ASSERT_NE(row, rows.end()) << bills.GetCount() << " rows";
  EXPECT_EQ((*row)[kBillColumnIncome], "12.50");
  EXPECT_EQ((*row)[kBillColumnTradeNo], trade->GetBill().OnlineTradeNo);
  // The balance column is filled exactly when the gateway says its statement has balances.
  EXPECT_EQ((*row)[kBillColumnRemain].empty(), !gateway.HasBillBalance());
  // The sum equals this one trade, so no other income was counted for that day.
  EXPECT_EQ(page.Sum(bills).Income, 12.5);

  ASSERT_TRUE(page.PrintSummary(gateway, true, bills, error)) << error;
  const std::string printed = Printed();
  EXPECT_EQ(Count(printed, "Online Payment Summary"), 1u);
  EXPECT_EQ(Count(printed, "Sum Income: 12.50"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Gateways, CBillPageFlowTest,
                         ::testing::Values("Alipay", "Weixin", "Unionpay"));

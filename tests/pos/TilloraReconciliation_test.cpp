/*
 * Reconciles bills and statement rows built in memory, without a gateway or a database. Bill and
 * Row make the two sides, SDay owns them and passes them to ReconcileDay, and Categories reduces
 * the result to names that can be compared. The tests cover matching by sheet, trade and refund
 * number, trades near midnight, the totals line of a statement, and amounts counted in fen or
 * thousandths of a fen. Result rows point into the bills and statements of SDay, so it must
 * outlive the result.
 */
#include "pos/reconcile/TilloraReconciliation.h"

#include "foundation/Qorvdatetime.h"
#include "pos/reconcile/TilloraBookingWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ECategory = ETilloraReconcileCategory;

// Times are fractions of a day, and a day has 1440 minutes.
constexpr double kMinute = 1.0 / 1440;

double Day() {
  double day = 0;
  CQorvAppUtil::EncodeDate(2024, 3, 5, day);
  return day;
}

// A time of the reconciled day.
double At(int hour, int minute) {
  // Hours may run past the day: At(24, 5) is five minutes into the next one.
  return Day() + hour / 24.0 + minute * kMinute;
}

enum class EKind { Paid, Waiting, Cancelled, Refund };

std::unique_ptr<CPayBillItem> Bill(EKind kind, const std::string& sheetNo, double amount,
                                   double time = At(12, 0), const std::string& tradeNo = "",
                                   const std::string& refunded = "") {
  auto bill = std::make_unique<CPayBillItem>();
  bill->SheetNo = sheetNo;
  bill->OnlineTradeNo = tradeNo;
  bill->Remark = refunded;
  bill->TradeTime = time;
  // Paid and cancelled bills keep this mark beside their own; a refund clears it below. A waiting
  // bill has this mark alone.
  bill->SetAttribute(kTradeStatePending, true);
  if (kind == EKind::Refund) {
    bill->Attributes = 0;
    bill->SetAttribute(kTradeStateRefund, true);
    bill->Outgo = amount;
  } else {
    bill->Income = amount;
  }
  if (kind == EKind::Paid) bill->SetAttribute(kTradeStatePaid, true);
  if (kind == EKind::Cancelled) bill->SetAttribute(kTradeStateCancelled, true);
  return bill;
}

// A statement row: a payment of `amount`, or a refund of -`amount`.
std::unique_ptr<CPayBillItem> Row(const std::string& sheetNo, double amount,
                                  const std::string& tradeNo = "", double time = At(12, 0)) {
  // The sign picks the field and the stored amount is positive: -3 becomes Outgo 3, and 12.5
  // becomes Income 12.5.
  auto row = std::make_unique<CPayBillItem>();
  row->SheetNo = sheetNo;
  row->OnlineTradeNo = tradeNo;
  row->TradeTime = time;
  (amount < 0 ? row->Outgo : row->Income) = amount < 0 ? -amount : amount;
  return row;
}

// The bills and the statement of one reconciliation, kept alive with its result.
struct SDay {
  CQorvOwningArray<CPayBillItem> Local;
  CPayStatement Statement;
  CPayStatement NextDay;
  bool HasNextDay = false;

  SDay& Add(std::unique_ptr<CPayBillItem> bill) {
    // The array takes over ownership, so the pointer is released to avoid a second delete.
    Local.Add(bill.release());
    return *this;
  }
  SDay& Stated(std::unique_ptr<CPayBillItem> row) {
    Statement.Rows.Add(row.release());
    return *this;
  }
  STilloraReconcileResult Run() const {
    STilloraReconcileInput input;
    input.Day = Day();
    input.BookingWindow = BookingWindowOf("Weixin");
    input.Local = &Local;
    input.Statement = &Statement;
    // A null next day means that its statement isn't there yet, which differs from a statement
    // without rows: it decides between pending and missing_in_statement for late trades.
    input.NextDay = HasNextDay ? &NextDay : nullptr;
    return ReconcileDay(input);
  }
};

// Keeps the order of the mismatches, so the expected lists depend on that order too.
std::vector<std::string> Categories(const STilloraReconcileResult& result) {
  std::vector<std::string> names;
  for (const auto& row : result.Mismatches) names.push_back(ReconcileCategoryName(row.Category));
  return names;
}

}  // namespace

TEST(ReconciliationTest, EachCategoryFromOneBillOrRow) {
  struct SCase {
    const char* what;
    std::vector<std::unique_ptr<CPayBillItem>> local;
    std::vector<std::unique_ptr<CPayBillItem>> stated;
    bool refundsNamed;
    std::vector<std::string> categories;
  };
  std::vector<SCase> cases;
  // The cases hold unique pointers and can't be copied, which rules out filling the vector from an
  // initializer list; they are moved in one at a time.
  const auto add = [&cases](const char* what, std::unique_ptr<CPayBillItem> bill,
                            std::unique_ptr<CPayBillItem> row, std::vector<std::string> expected,
                            bool refundsNamed = true) {
    SCase item{what, {}, {}, refundsNamed, std::move(expected)};
    if (bill) item.local.push_back(std::move(bill));
    if (row) item.stated.push_back(std::move(row));
    cases.push_back(std::move(item));
  };
  add("by sheet number", Bill(EKind::Paid, "S1", 12.5), Row("S1", 12.5), {});
  add("by trade number where the row has no sheet number",
      Bill(EKind::Paid, "S1", 12.5, At(9, 0), "T1"), Row("", 12.5, "T1"), {});
  add("a fen apart", Bill(EKind::Paid, "S1", 12.5), Row("S1", 12.49), {"amount_differs"});
  add("paid there only", nullptr, Row("S1", 12.5), {"missing_locally"});
  add("paid here only", Bill(EKind::Paid, "S1", 12.5), nullptr, {"missing_in_statement"});
  // With 23:29 below, this pins the start of the booking window between 23:27 and 23:29. An
  // unmatched bill from before it is missing; one from inside it may still be booked the next day.
  add("paid here before the window", Bill(EKind::Paid, "S1", 12.5, At(23, 27)), nullptr,
      {"missing_in_statement"});
  add("paid here within the window", Bill(EKind::Paid, "S1", 12.5, At(23, 29)), nullptr,
      {"pending"});
  add("waiting here, paid there", Bill(EKind::Waiting, "S1", 12.5), Row("S1", 12.5),
      {"state_differs"});
  add("cancelled here, paid there", Bill(EKind::Cancelled, "S1", 12.5), Row("S1", 12.5),
      {"state_differs"});
  // A cancelled bill without a row is agreement, and it counts as one match.
  add("cancelled on both sides", Bill(EKind::Cancelled, "S1", 12.5), nullptr, {});
  // The refund number is enough for a match, though the row's trade number, RT1, isn't on the
  // bill.
  add("a refund by its number", Bill(EKind::Refund, "R1", 3), Row("R1", -3, "RT1"), {});
  add("a refund there only", nullptr, Row("R1", -3), {"refund_missing_locally"});
  add("a refund here only", Bill(EKind::Refund, "R1", 3), nullptr, {"refund_missing_in_statement"});
  add("refunds of other amounts", Bill(EKind::Refund, "R1", 3), Row("R1", -2),
      {"refund_amount_differs"});
  // With refundsNamed false the row carries the numbers of the refunded trade, so it is found
  // through the bill's Remark, T1, and not through R1.
  add("a refund row naming its trade", Bill(EKind::Refund, "R1", 3, At(12, 0), "", "T1"),
      Row("S1", -3, "T1"), {}, false);
  // The amounts are equal but T2 isn't T1, so the two stay apart and give two mismatches.
  add("a refund of another trade", Bill(EKind::Refund, "R1", 3, At(12, 0), "", "T2"),
      Row("S1", -3, "T1"), {"refund_missing_in_statement", "refund_missing_locally"}, false);
  for (auto& item : cases) {
    SDay day;
    for (auto& bill : item.local) day.Add(std::move(bill));
    for (auto& row : item.stated) day.Stated(std::move(row));
    day.Statement.RefundsNamed = item.refundsNamed;
    const STilloraReconcileResult result = day.Run();
    EXPECT_EQ(Categories(result), item.categories) << item.what;
    EXPECT_EQ(result.Matched, item.categories.empty() ? 1u : 0u) << item.what;
  }
}

TEST(ReconciliationTest, AMismatchNamesBothSidesInFen) {
  SDay day;
  day.Add(Bill(EKind::Paid, "S1", 12.5, At(8, 0), "T1")).Stated(Row("S1", 12.05, "T1"));
  // The double sum is slightly above 0.3, so comparing needs whole fen: it must come out as 30.
  day.Stated(Row("S2", 0.1 + 0.2, "T2"));
  const STilloraReconcileResult result = day.Run();
  ASSERT_EQ(result.Mismatches.size(), 2u);
  const STilloraReconcileRow& differs = result.Mismatches[0];
  EXPECT_EQ(differs.Category, ECategory::AmountDiffers);
  EXPECT_EQ(differs.SheetNo, "S1");
  EXPECT_EQ(differs.OnlineTradeNo, "T1");
  EXPECT_EQ(differs.LocalFen, 1250);
  EXPECT_EQ(differs.StatementFen, 1205);
  const STilloraReconcileRow& missing = result.Mismatches[1];
  EXPECT_EQ(missing.Category, ECategory::MissingLocally);
  // The absent side is empty rather than 0, so it can't be mistaken for an amount of zero.
  EXPECT_EQ(missing.LocalFen, std::nullopt);
  EXPECT_EQ(missing.StatementFen, 30);
  EXPECT_EQ(missing.Local, nullptr);
  EXPECT_EQ(missing.Statement, day.Statement.Rows.Get(1));
  EXPECT_FALSE(result.Reconciled());
}

// A trade refunded twice in part, where the statement names only the trade: each refund finds
// the row of its own amount, whatever their order.
TEST(ReconciliationTest, PartialRefundsOfOneTradeMatchByAmount) {
  SDay day;
  day.Statement.RefundsNamed = false;
  day.Add(Bill(EKind::Paid, "S1", 10, At(9, 0), "T1"));
  day.Add(Bill(EKind::Refund, "R1", 3, At(10, 0), "", "T1"));
  day.Add(Bill(EKind::Refund, "R2", 2, At(11, 0), "", "T1"));
  // The rows are in the opposite order to the bills, 2 before 3, so pairing by position would
  // report two wrong amounts. The payment is the third match.
  day.Stated(Row("S1", 10, "T1")).Stated(Row("S1", -2, "T1")).Stated(Row("S1", -3, "T1"));
  STilloraReconcileResult result = day.Run();
  EXPECT_EQ(result.Matched, 3u);
  EXPECT_TRUE(result.Mismatches.empty());

  day.Add(Bill(EKind::Refund, "R3", 1, At(12, 0), "", "T1"));
  // Once the equal amounts are paired, 1 and 1.5 are left for the same trade. They become one
  // difference in amount, not two missing refunds.
  day.Stated(Row("S1", -1.5, "T1"));
  result = day.Run();
  EXPECT_EQ(Categories(result), std::vector<std::string>{"refund_amount_differs"});
}

// A trade asked for just before midnight and paid after it: pending until the next day's
// statement, which books it, and the next day's reconciliation matches it as a late trade.
TEST(ReconciliationTest, TheBookingWindowAcrossMidnight) {
  SDay day;
  day.Add(Bill(EKind::Paid, "S1", 12.5, At(23, 50), "T1"));
  day.Add(Bill(EKind::Paid, "S2", 1, At(23, 55), "T2"));
  STilloraReconcileResult result = day.Run();
  EXPECT_EQ(Categories(result), (std::vector<std::string>{"pending", "pending"}));
  // Pending trades don't keep a day from being reconciled, as the next statement can still settle
  // them.
  EXPECT_TRUE(result.Reconciled());

  day.HasNextDay = true;
  day.NextDay.Rows.Add(Row("S1", 12.5, "T1", At(24, 5)).release());
  result = day.Run();
  EXPECT_EQ(result.Matched, 1u);
  // S2 isn't in the next day's statement either, so waiting longer can't help and it turns from
  // pending to missing.
  EXPECT_EQ(Categories(result), std::vector<std::string>{"missing_in_statement"});
  EXPECT_EQ(result.Mismatches[0].SheetNo, "S2");

  // The next day: the late trade matches its row and is not one of that day's bills; the
  // previous day's trade its statement lacks is that day's to report.
  SDay next;
  // Subtracting 1 moves the time to the evening before, inside that day's booking window.
  next.Add(Bill(EKind::Paid, "S0", 5, At(23, 40) - 1, "T0"));
  next.Add(Bill(EKind::Paid, "S1", 12.5, At(23, 50) - 1, "T1"));
  next.Stated(Row("S1", 12.5, "T1", At(0, 5)));
  result = next.Run();
  EXPECT_EQ(result.Matched, 1u);
  EXPECT_EQ(result.LocalRows, 0u);
  EXPECT_TRUE(result.Mismatches.empty());
}

TEST(ReconciliationTest, TheStatementsTotalsLineMustAgreeWithItsRows) {
  // The rows net 12.50 - 2.50 = 10.00, so the agreeing line is 2 rows, 1000 fen and 75000
  // millifen. Each failing case changes one thing: the row count, the net amount, the fees, or
  // whether the expected line is there.
  const auto statement = [](bool hasTotals, int64_t rows, int64_t netFen, int64_t fees) {
    auto day = std::make_unique<SDay>();
    day->Add(Bill(EKind::Paid, "S1", 12.5)).Add(Bill(EKind::Refund, "R1", 2.5));
    day->Stated(Row("S1", 12.5)).Stated(Row("R1", -2.5));
    day->Statement.FeesMillifen = 75000;
    day->Statement.TotalsExpected = true;
    day->Statement.HasTotals = hasTotals;
    day->Statement.Totals = {rows, netFen, fees};
    return day;
  };
  EXPECT_TRUE(statement(true, 2, 1000, 75000)->Run().Mismatches.empty());
  for (const auto& day : {statement(true, 3, 1000, 75000), statement(true, 2, 2250, 75000),
                          statement(true, 2, 1000, 0), statement(false, 0, 0, 0)}) {
    const STilloraReconcileResult result = day->Run();
    ASSERT_EQ(Categories(result), std::vector<std::string>{"statement_totals_differ"});
    EXPECT_EQ(result.Mismatches[0].LocalFen, 1000);
    // Without a totals line there is no statement amount to show, while the sum of the rows, 1000,
    // is still given.
    EXPECT_EQ(result.Mismatches[0].StatementFen.has_value(), day->Statement.HasTotals);
    // Wrong totals are reported beside the rows and don't undo their matches.
    EXPECT_EQ(result.Matched, 2u);
  }
}

TEST(ReconciliationTest, FeesAreSummedBeforeTheyAreRounded) {
  SDay day;
  int64_t fee = 0;
  ASSERT_TRUE(ParseMillifen("0.00075", fee));
  EXPECT_EQ(fee, 75);
  // Rounding seven fees of 0.075 fen one by one would give 0; their sum rounds to 1, and the
  // negative sum to -1.
  day.Statement.FeesMillifen = 7 * fee;  // 0.525 fen
  EXPECT_EQ(day.Run().FeesFen, 1);
  day.Statement.FeesMillifen = -7 * fee;
  EXPECT_EQ(day.Run().FeesFen, -1);
}

// One unit is 100000 millifen, so five decimals fit and the sixth in "1.000001" is refused. Outer
// spaces are accepted; exponents, a bare sign, a trailing point and values too large for 64 bits
// are not.
TEST(ReconciliationTest, MillifenTexts) {
  const struct {
    const char* text;
    bool valid;
    int64_t millifen;
  } cases[] = {{"12.5", true, 1250000},
               {"-0.00036", true, -36},
               {"0", true, 0},
               {" 3.10 ", true, 310000},
               {"1.000001", false, 0},
               {"", false, 0},
               {"1.", false, 0},
               {"abc", false, 0},
               {"1e5", false, 0},
               {"-", false, 0},
               {"99999999999999999999", false, 0}};
  for (const auto& item : cases) {
    // Starts at -1 so that "0" passes just when the parser really writes 0.
    int64_t millifen = -1;
    EXPECT_EQ(ParseMillifen(item.text, millifen), item.valid) << item.text;
    if (item.valid) {
      EXPECT_EQ(millifen, item.millifen) << item.text;
    }
  }
}

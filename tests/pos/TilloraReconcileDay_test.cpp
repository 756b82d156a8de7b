#include "pos/reconcile/TilloraReconcileDay.h"

#include "foundation/Qorvdatetime.h"
#include "tests/pos/TradeFlowFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ECategory = ETilloraReconcileCategory;

constexpr double kMinute = 1.0 / 1440;

// Each gateway of the till against the simulator: "Alipay" on the open platform's statement
// file, "Alipay.AccountLog" on the account log.
class CReconcileDayTest : public CTradeFlowTest {
 protected:
  void SetUp() override {
    CTradeFlowTest::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam() == "Alipay.AccountLog") {
      COptionsContainer& options = m_Till->Gateways().Options;
      options.FindPayGateway("Alipay")->StatementPath = kPayStatementAccountLog;
      std::string error;
      ASSERT_TRUE(options.Save(error)) << error;
      m_Till->Gateways().LoadGateways();
    }
    CQorvAppUtil::EncodeDate(2024, 3, 5, m_Day);
  }

  std::string GatewayName() const { return GetParam().substr(0, GetParam().find('.')); }
  COnlinePay& Gateway() { return *m_Till->Gateways().FindGateway(GatewayName()); }
  CTilloraDatabase Bills() { return CTilloraDatabase(m_Till->IniDb().GetSession(), m_Clock); }

  // A trade of `amount` paid with the payment code ending in `outcome`; recorded, and closed
  // (marked paid), as asked. Its sheet number.
  std::string Trade(const std::string& amount, int outcome, bool record, bool close) {
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    m_Till->Gateways().CurrentGatewayName = GatewayName();
    CTilloraPaymentPage page(*m_Till);
    page.ResetGoods();
    page.AmountChanged(amount);
    const std::string sheetNo = page.NewSheetNo();
    EXPECT_TRUE(page.PrepareGateway("Coffee", sheetNo));
    CTilloraTrade trade(*m_Till, *m_Till->Gateways().CurrentGateway(), m_Sleep);
    std::string error;
    EXPECT_TRUE(trade.Pay(PaymentCode(outcome), error)) << error;
    if (record) {
      EXPECT_TRUE(trade.Record(error)) << error;
    }
    std::vector<std::string> messages;
    if (close) {
      EXPECT_TRUE(trade.Close(messages, error)) << error;
    }
    Printed();
    return sheetNo;
  }

  // Queries the order until a waiting payment has moved on at the gateway.
  void Query(const std::string& sheetNo) {
    for (int query = 0; query < 3; ++query) {
      CQorvKeyValueContainer response;
      int32_t state = 0;
      std::string error;
      Gateway().QueryOrder(sheetNo, response, error, state, Bills().GetTradeTime(sheetNo));
    }
  }

  // The order as the gateway answers it.
  CPayBillItem Order(const std::string& sheetNo) {
    CPayBillItem bill;
    std::string error;
    EXPECT_TRUE(Gateway().QueryOrderToBill(sheetNo, bill, error)) << error;
    return bill;
  }

  // Refunds at the gateway only; the refund number.
  std::string RefundAtGateway(const std::string& sheetNo, double amount) {
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    CPayBillItem bill = Order(sheetNo);
    const std::string refundNo = Gateway().NewSheetNo();
    std::string error;
    EXPECT_TRUE(Gateway().RefundOrder(sheetNo, bill.OnlineTradeNo, error, bill, "r", amount,
                                      bill.Total, refundNo))
        << error;
    return refundNo;
  }

  // A bill the till records without the gateway: paid, or a refund of `refunded`'s trade.
  void Record(const std::string& sheetNo, double amount, const std::string& refunded = "") {
    CPayBillItem bill;
    Gateway().FillBillIdentity(bill);
    bill.SheetNo = sheetNo;
    bill.TradeTime = m_Clock.Now();
    bill.Payment = amount;
    bill.SetAttribute(refunded.empty() ? kTradeStatePaid : kTradeStateRefund, true);
    (refunded.empty() ? bill.Income : bill.Outgo) = amount;
    bill.Remark = refunded;
    std::string error;
    EXPECT_TRUE(Bills().InsertBill(bill, error)) << error;
  }

  // The one row of `category`; fails the test when there is not exactly one.
  const STilloraReconcileRow* Only(const CTilloraReconcileDay& day, ECategory category) {
    const STilloraReconcileRow* found = nullptr;
    for (const auto& row : day.Result().Mismatches) {
      if (row.Category != category) continue;
      EXPECT_EQ(found, nullptr) << "two rows " << ReconcileCategoryName(category);
      found = &row;
    }
    EXPECT_NE(found, nullptr) << "no row " << ReconcileCategoryName(category);
    return found;
  }

  double m_Day = 0;
};

std::map<std::string, size_t> Counts(const STilloraReconcileResult& result) {
  std::map<std::string, size_t> counts;
  for (const auto& row : result.Mismatches) ++counts[ReconcileCategoryName(row.Category)];
  return counts;
}

}  // namespace

// Every category the two sides can disagree in, made at the simulator on one day; then the
// actions, and the next day's statement settling the trade that was pending at midnight.
TEST_P(CReconcileDayTest, EachCategoryOfADayAndTheActionsThatMendThem) {
  Trade("12.50", 0, true, true);
  const std::string lacking = Trade("7.00", 0, false, false);
  Record("20240305990000001", 5);
  const std::string waiting = Trade("3.00", 1, true, false);
  Query(waiting);
  const std::string differs = Trade("4.00", 0, false, false);
  Record(differs, 4.01);
  const std::string refunded = Trade("10.00", 0, true, true);
  RefundAtGateway(refunded, 2);
  Record("20240305990000002", 1, "NO-SUCH-TRADE");
  const std::string partly = Trade("10.00", 0, true, true);
  Record(RefundAtGateway(partly, 2), 2.5, Order(partly).OnlineTradeNo);
  // Asked for at 23:50, paid by the payer after midnight: booked on the next day.
  m_Clock.SetNow(m_Day + 23.0 / 24 + 50 * kMinute);
  const std::string late = Trade("6.00", 1, true, false);
  m_Clock.SetNow(m_Day + 1 + 5 * kMinute);
  Query(late);
  CPayBillItem paid = Order(late);
  std::string error;
  ASSERT_TRUE(Bills().MarkPaid(late, paid, error)) << error;

  m_Clock.SetNow(m_Day + 1 + 10 * kMinute);
  CTilloraReconcileDay day(*m_Till, Gateway());
  ASSERT_TRUE(day.Run(m_Day, error)) << error;
  const std::map<std::string, size_t> expected = {{"missing_locally", 1},
                                                  {"missing_in_statement", 1},
                                                  {"pending", 1},
                                                  {"state_differs", 1},
                                                  {"amount_differs", 1},
                                                  {"refund_missing_locally", 1},
                                                  {"refund_missing_in_statement", 1},
                                                  {"refund_amount_differs", 1}};
  EXPECT_EQ(Counts(day.Result()), expected);
  EXPECT_EQ(day.Result().Matched, 3u);
  EXPECT_EQ(day.Result().StatementRows, 8u);
  EXPECT_EQ(day.Result().LocalRows, 9u);
  EXPECT_EQ(Only(day, ECategory::MissingLocally)->SheetNo, lacking);
  EXPECT_EQ(Only(day, ECategory::MissingInStatement)->SheetNo, "20240305990000001");
  EXPECT_EQ(Only(day, ECategory::Pending)->SheetNo, late);
  EXPECT_EQ(Only(day, ECategory::StateDiffers)->SheetNo, waiting);
  const STilloraReconcileRow* amounts = Only(day, ECategory::AmountDiffers);
  EXPECT_EQ(amounts->LocalFen, 401);
  EXPECT_EQ(amounts->StatementFen, 400);
  const STilloraReconcileRow* refundAmounts = Only(day, ECategory::RefundAmountDiffers);
  EXPECT_EQ(refundAmounts->LocalFen, 250);
  EXPECT_EQ(refundAmounts->StatementFen, 200);
  EXPECT_FALSE(day.Result().Reconciled());

  // The two actions, each only for its own kind of row.
  EXPECT_FALSE(day.RecordFromStatement(*Only(day, ECategory::StateDiffers), error));
  EXPECT_FALSE(day.SettleByQuery(*Only(day, ECategory::MissingLocally), error));
  ASSERT_TRUE(day.RecordFromStatement(*Only(day, ECategory::MissingLocally), error)) << error;
  ASSERT_TRUE(day.SettleByQuery(*Only(day, ECategory::StateDiffers), error)) << error;
  CPayBillItem recorded;
  ASSERT_TRUE(Bills().GetBillBySheetNo(lacking, recorded, error)) << error;
  EXPECT_TRUE(recorded.HasAttribute(kTradeStateFromStatement));
  EXPECT_TRUE(recorded.HasAttribute(kTradeStatePaid));
  EXPECT_EQ(recorded.Income, 7);
  ASSERT_TRUE(Bills().GetBillBySheetNo(waiting, recorded, error)) << error;
  EXPECT_TRUE(recorded.HasAttribute(kTradeStatePaid));
  EXPECT_FALSE(recorded.HasAttribute(kTradeStateFromStatement));
  ASSERT_TRUE(day.Run(m_Day, error)) << error;
  EXPECT_EQ(Counts(day.Result()).count("missing_locally"), 0u);
  EXPECT_EQ(Counts(day.Result()).count("state_differs"), 0u);
  EXPECT_EQ(day.Result().Matched, 5u);

  // Once the next day is over, its statement books the late trade.
  m_Clock.SetNow(m_Day + 2 + 10 * kMinute);
  ASSERT_TRUE(day.Run(m_Day, error)) << error;
  EXPECT_EQ(Counts(day.Result()).count("pending"), 0u);
  EXPECT_EQ(Counts(day.Result()).at("missing_in_statement"), 1u);
  EXPECT_EQ(day.Result().Matched, 6u);
  // And the next day matches it as the previous day's late trade, not one of its own bills.
  ASSERT_TRUE(day.Run(m_Day + 1, error)) << error;
  EXPECT_TRUE(day.Result().Mismatches.empty());
  EXPECT_EQ(day.Result().Matched, 1u);
  EXPECT_EQ(day.Result().LocalRows, 0u);
  EXPECT_TRUE(day.Result().Reconciled());
}

// Each gateway's own answer for a day without trades is a statement of no rows; a download that
// fails, or a day not over yet, reconciles nothing.
TEST_P(CReconcileDayTest, NoBillIsNoRowsAndAFailedDownloadIsAnError) {
  Trade("12.50", 0, true, true);
  CTilloraReconcileDay day(*m_Till, Gateway());
  std::string error;
  ASSERT_TRUE(day.Run(m_Day - 1, error)) << error;
  EXPECT_EQ(day.Result().StatementRows, 0u);
  EXPECT_EQ(day.Result().LocalRows, 0u);
  EXPECT_TRUE(day.Result().Mismatches.empty());

  EXPECT_FALSE(day.Run(m_Day, error));
  EXPECT_EQ(error, "The statement of 2024-03-05 is not available yet.");
  m_Clock.SetNow(m_Day + 1.5);
  SetFaults({0, 1, 0});  // every connection dropped
  error.clear();
  EXPECT_FALSE(day.Run(m_Day, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(day.Result().StatementRows, 0u);
  EXPECT_EQ(day.Result().LocalRows, 0u);
  EXPECT_TRUE(day.Result().Mismatches.empty());
  SetFaults({});
  ASSERT_TRUE(day.Run(m_Day, error)) << error;
  EXPECT_EQ(day.Result().Matched, 1u);
  EXPECT_TRUE(day.Result().Mismatches.empty());
}

INSTANTIATE_TEST_SUITE_P(Gateways, CReconcileDayTest,
                         ::testing::Values("Alipay", "Alipay.AccountLog", "Weixin", "Unionpay"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                           return name;
                         });

namespace {

// The gateways whose statements close with a totals line.
class CReconcileTotalsTest : public CReconcileDayTest {};

}  // namespace

// A statement that lost a row its totals line still counts: the row's trade is missing from the
// statement, and the statement itself is reported.
TEST_P(CReconcileTotalsTest, ACutStatementsTotalsDifferFromItsRows) {
  Trade("12.50", 0, true, true);
  const std::string last = Trade("3.00", 0, true, true);
  m_Clock.SetNow(m_Day + 1.5);
  SGatewaysimFaults faults;
  faults.CutStatements = true;
  SetFaults(faults);
  CTilloraReconcileDay day(*m_Till, Gateway());
  std::string error;
  ASSERT_TRUE(day.Run(m_Day, error)) << error;
  EXPECT_EQ(Counts(day.Result()), (std::map<std::string, size_t>{{"missing_in_statement", 1},
                                                                 {"statement_totals_differ", 1}}));
  EXPECT_EQ(Only(day, ECategory::MissingInStatement)->SheetNo, last);
  const STilloraReconcileRow* totals = Only(day, ECategory::StatementTotalsDiffer);
  EXPECT_EQ(totals->LocalFen, 1250);
  EXPECT_EQ(totals->StatementFen, 1550);
  EXPECT_GT(day.Result().FeesFen, 0);
  SetFaults({});
  ASSERT_TRUE(day.Run(m_Day, error)) << error;
  EXPECT_TRUE(day.Result().Mismatches.empty());
}

INSTANTIATE_TEST_SUITE_P(Gateways, CReconcileTotalsTest, ::testing::Values("Alipay", "Weixin"));

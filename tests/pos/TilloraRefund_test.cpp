#include "pos/refund/TilloraRefund.h"

#include "tests/pos/TradeFlowFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Refunds of trades taken at the gateway under test.
class CRefundFlowTest : public CTradeFlowTest {
 protected:
  // A paid trade of `amount`, recorded and printed; its sheet number.
  std::string PaidTrade(const std::string& amount, int outcome = 0) {
    m_Clock.Advance(1);
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    m_Till->Gateways().CurrentGatewayName = GetParam();
    CTilloraPaymentPage page(*m_Till);
    page.ResetGoods();
    page.AmountChanged(amount);
    m_SheetNo = page.NewSheetNo();
    EXPECT_TRUE(page.PrepareGateway("Coffee", m_SheetNo));
    CTilloraTrade trade(*m_Till, *m_Till->Gateways().CurrentGateway(), m_Sleep);
    std::string error;
    EXPECT_TRUE(trade.Pay(PaymentCode(outcome), error)) << error;
    EXPECT_TRUE(trade.Record(error)) << error;
    std::vector<std::string> messages;
    EXPECT_TRUE(trade.Close(messages, error)) << error;
    Printed();
    return m_SheetNo;
  }

  std::unique_ptr<CTilloraRefund> OpenRefund(const std::string& sheetNo) {
    auto refund =
        std::make_unique<CTilloraRefund>(*m_Till, *m_Till->Gateways().FindGateway(GetParam()));
    std::string error;
    EXPECT_TRUE(refund->Open(sheetNo, error)) << error;
    return refund;
  }

  // A new refund number, as the dialog's "Random sheet No." makes.
  std::string RefundNo() {
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    return m_Till->Gateways().FindGateway(GetParam())->NewSheetNo();
  }
};

}  // namespace

TEST_P(CRefundFlowTest, APartOfAPaymentIsRefundedRecordedAndPrinted) {
  const auto refund = OpenRefund(PaidTrade("10"));
  EXPECT_EQ(refund->GetTradeBill().Payment, 10);
  const std::string number = RefundNo();
  std::string message;
  std::vector<std::string> notes;
  ASSERT_EQ(refund->Refund("Wrong size", number, "3", message, notes),
            ETilloraRefundResult::Refunded)
      << message;
  EXPECT_TRUE(notes.empty()) << notes.front();
  CPayBillItem row;
  std::string error;
  ASSERT_TRUE(
      CTilloraDatabase(m_Till->IniDb().GetSession(), m_Clock).GetBillBySheetNo(number, row, error))
      << error;
  EXPECT_EQ(row.Attributes, Bit(kTradeStateRefund));
  EXPECT_EQ(row.Outgo, 3);
  EXPECT_EQ(row.Subject, "Wrong size");
  EXPECT_EQ(row.GatewayName, GetParam());
  const std::string printed = Printed();
  EXPECT_EQ(Count(printed, "Refund Recipet"), 1u);
  EXPECT_EQ(Count(printed, "Sheet No.: " + number), 1u);
}

TEST_P(CRefundFlowTest, BadAmountsAndTooMuchAreRefusedAndACorrectedRetryGoesThrough) {
  const auto refund = OpenRefund(PaidTrade("10"));
  const std::string number = RefundNo();
  std::vector<std::string> notes;
  for (const char* amount : {"0", "abc", "-2", ""}) {
    std::string message;
    EXPECT_EQ(refund->Refund("r", number, amount, message, notes), ETilloraRefundResult::Refused);
    EXPECT_EQ(message, "Refund value must large than zero.") << amount;
  }
  std::string message;
  EXPECT_EQ(refund->Refund("r", number, "1e300", message, notes), ETilloraRefundResult::Refused);
  EXPECT_EQ(message, "Refund value is too large.");
  EXPECT_EQ(refund->Refund("r", number, "12", message, notes), ETilloraRefundResult::Failed);
  EXPECT_FALSE(message.empty());
  // The number that failed keeps its amount; the corrected amount goes under a new one.
  EXPECT_EQ(refund->Refund("r", number, "4", message, notes), ETilloraRefundResult::Refused);
  EXPECT_EQ(refund->Refund("r", RefundNo(), "4", message, notes), ETilloraRefundResult::Refunded)
      << message;
}

TEST_P(CRefundFlowTest, AnUnknownOrderOrOneNotPaidIsRefused) {
  CTilloraRefund refund(*m_Till, *m_Till->Gateways().FindGateway(GetParam()));
  std::string error;
  EXPECT_FALSE(refund.Open("20240305999999999", error));
  EXPECT_FALSE(error.empty());

  // A waiting order that the payer never confirmed ends closed.
  m_Till->Gateways().CurrentGatewayName = GetParam();
  CTilloraPaymentPage page(*m_Till);
  page.ResetGoods();
  page.AmountChanged("10");
  m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
  m_SheetNo = page.NewSheetNo();
  ASSERT_TRUE(page.PrepareGateway("Coffee", m_SheetNo));
  CTilloraTrade trade(*m_Till, *m_Till->Gateways().CurrentGateway(), m_Sleep);
  ASSERT_TRUE(trade.Pay(PaymentCode(2), error)) << error;
  ASSERT_TRUE(trade.Record(error)) << error;
  for (int query = 0; query < 3; ++query) {
    CQorvKeyValueContainer response;
    int32_t state = 0;
    m_Till->Gateways().CurrentGateway()->QueryOrder(m_SheetNo, response, error, state,
                                                    trade.GetBill().TradeTime);
  }
  // A gateway that answers a query for an unpaid order with a refusal stops the refund at once.
  CTilloraRefund closed(*m_Till, *m_Till->Gateways().CurrentGateway());
  if (!closed.Open(m_SheetNo, error)) {
    EXPECT_FALSE(error.empty());
    return;
  }
  std::string message;
  std::vector<std::string> notes;
  EXPECT_EQ(closed.Refund("r", RefundNo(), "1", message, notes), ETilloraRefundResult::Refused);
  EXPECT_TRUE(message == "The order " + m_SheetNo + " is closed,can not refund for it." ||
              message ==
                  "The order " + m_SheetNo + " is not payment successful,can not refund for it.")
      << message;
}

TEST_P(CRefundFlowTest, ARefundWhoseReplyIsLostAndSentAgainRefundsOnce) {
  const auto refund = OpenRefund(PaidTrade("10"));
  const std::string number = RefundNo();
  std::string message;
  std::vector<std::string> notes;
  SetFaults({0, 0, 2});  // the order's query comes back, the refund's reply is garbage
  EXPECT_EQ(refund->Refund("r", number, "3", message, notes), ETilloraRefundResult::Failed)
      << message;
  SetFaults({});
  // The gateway may have made it: another amount under that number is refused, and nothing is
  // sent.
  EXPECT_EQ(refund->Refund("r", number, "4", message, notes), ETilloraRefundResult::Refused);
  EXPECT_EQ(message, "Refund " + number +
                         " was sent for 3.00 and failed,send it again for that amount or take a "
                         "new refund sheet No.");
  // The cashier sends it again under the same number: the gateway knows it.
  refund->Refund("r", number, "3", message, notes);
  // Only one refund of 3 was made: the remaining 7 can still go back.
  EXPECT_EQ(refund->Refund("r", RefundNo(), "7", message, notes), ETilloraRefundResult::Refunded)
      << message;
}

INSTANTIATE_TEST_SUITE_P(Gateways, CRefundFlowTest,
                         ::testing::Values("Alipay", "Weixin", "Unionpay"),
                         [](const auto& info) { return info.param; });

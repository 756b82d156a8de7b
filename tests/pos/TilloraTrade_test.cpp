#include "pos/trade/TilloraTrade.h"

#include "foundation/Qorvdatetime.h"
#include "tests/pos/TradeFlowFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST_P(CTradeFlowTest, APaymentPaidAtOnceIsRecordedMarkedAndPrintedOnce) {
  const auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(0), error)) << error;
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kPaid);
  ASSERT_TRUE(trade->Record(error)) << error;
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending)));
  EXPECT_EQ(trade->GetBill().Payment, 12.5);
  EXPECT_FALSE(trade->GetBill().OnlineTradeNo.empty());
  std::vector<std::string> messages;
  trade->RunPaidActions(messages);
  trade->RunPaidActions(messages);
  EXPECT_TRUE(trade->Close(messages, error));
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
  const std::string printed = Printed();
  EXPECT_EQ(Count(printed, "Payment Recipet"), 1u);
  EXPECT_EQ(Count(printed, "Sheet No.: " + m_SheetNo), 1u);
  EXPECT_EQ(Count(printed, kCut), 1u);
}

TEST_P(CTradeFlowTest, AWaitingPaymentIsPolledUntilPaid) {
  const auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(1), error)) << error;
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kWaiting);
  ASSERT_TRUE(trade->Record(error)) << error;
  EXPECT_EQ(trade->GetPaymentDateText(), "");
  ASSERT_TRUE(Poll(*trade));
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kPaid);
  EXPECT_FALSE(trade->IsPolling());
  EXPECT_FALSE(trade->GetBill().OnlineTradeNo.empty());
  std::vector<std::string> messages;
  trade->RunPaidActions(messages);
  EXPECT_TRUE(trade->Close(messages, error));
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
  EXPECT_EQ(Count(Printed(), "Payment Recipet"), 1u);
}

TEST_P(CTradeFlowTest, AnOrderNeverPaidTimesOutAndIsCancelledOnClose) {
  const auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(2), error)) << error;
  ASSERT_TRUE(trade->Record(error)) << error;
  const uint64_t start = m_Clock.Milliseconds();
  ASSERT_TRUE(Poll(*trade));
  EXPECT_GT(m_Clock.Milliseconds() - start, uint64_t(CThreadCheckOrderStatus::kTimeoutMs));
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kFailed);
  EXPECT_EQ(trade->GetProgress().Elapsed.Get(), CThreadCheckOrderStatus::kTimeoutMs);
  std::vector<std::string> messages;
  ASSERT_TRUE(trade->Close(messages, error)) << error;
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStateCancelled)));
  EXPECT_EQ(Printed(), "");
}

TEST_P(CTradeFlowTest, AFailedCancelCanBeGivenUpLeavingTheBillAsRecorded) {
  const auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(1), error)) << error;
  ASSERT_TRUE(trade->Record(error)) << error;
  SetFaults({0, 1, 0});  // every connection dropped
  std::vector<std::string> messages;
  std::string cancelError;
  EXPECT_FALSE(trade->Close(messages, cancelError));
  EXPECT_FALSE(cancelError.empty());
  trade->CancelOnClose = false;
  EXPECT_TRUE(trade->Close(messages, cancelError));
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending)));
}

TEST_P(CTradeFlowTest, PaymentsWhoseReplyIsLostEndAsPaidTrades) {
  // 5 an unknown result, 6 a slow reply, 7 a dropped connection, 8 a broken signature: each
  // of them paid at the gateway.
  for (const int code : {5, 6, 7, 8}) {
    const auto trade = NewTrade(GetParam());
    std::string error;
    ASSERT_TRUE(trade->Pay(PaymentCode(code), error)) << code << ": " << error;
    ASSERT_TRUE(trade->Record(error)) << error;
    // A gateway may call the unknown result "in process": then polling finds it paid.
    if (trade->GetStatus() == CTilloraTrade::kWaiting) {
      ASSERT_TRUE(Poll(*trade)) << code;
    }
    EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kPaid) << code;
    std::vector<std::string> messages;
    EXPECT_TRUE(trade->Close(messages, error));
    EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid))) << code;
    EXPECT_EQ(Count(Printed(), "Sheet No.: " + m_SheetNo), 1u) << code;
  }
}

TEST_P(CTradeFlowTest, WithoutAnyAnswerTheTradeIsRecordedPendingAndPolledLater) {
  const auto trade = NewTrade(GetParam());
  SetFaults({0, 0, 1});  // every reply garbage
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(0), error)) << error;
  EXPECT_TRUE(trade->IsOutcomeUnknown());
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kFailed);
  EXPECT_EQ(trade->GetPaymentDateText(), "");
  ASSERT_TRUE(trade->Record(error)) << error;
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending)));
  // The result shows when the failed payment was made.
  EXPECT_EQ(trade->GetPaymentDateText(),
            CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", trade->GetBill().TradeTime));
  EXPECT_NE(trade->GetBill().TradeTime, 0);
  EXPECT_EQ(trade->GetBill().Payment, 12.5);
  SetFaults({});
  trade->Retry();
  ASSERT_TRUE(Poll(*trade));
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kPaid);
  std::vector<std::string> messages;
  EXPECT_TRUE(trade->Close(messages, error));
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
}

TEST_P(CTradeFlowTest, ARefusedPaymentRecordsNothing) {
  // 3 an expired code, 4 a balance too low, 9 refused by the bank.
  for (const int code : {3, 4, 9}) {
    const auto trade = NewTrade(GetParam());
    std::string error;
    EXPECT_FALSE(trade->Pay(PaymentCode(code), error)) << code;
    EXPECT_FALSE(error.empty()) << code;
    EXPECT_EQ(StoredBits(), -1) << code;
  }
}

TEST_P(CTradeFlowTest, APaidTradeWhoseRecordingFailedIsRecordedByThePaidActions) {
  const auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(0), error)) << error;
  // Recording fails while the table is away.
  CQorvTSql* session = m_Till->IniDb().GetSession();
  auto query = session->CreateQuery(error);
  ASSERT_TRUE(query->ExecDirect("ALTER TABLE tbl_trade_bills RENAME TO held", error)) << error;
  EXPECT_FALSE(trade->Record(error));
  ASSERT_TRUE(query->ExecDirect("ALTER TABLE held RENAME TO tbl_trade_bills", error)) << error;
  query.reset();
  std::vector<std::string> messages;
  EXPECT_TRUE(trade->Close(messages, error));
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
  EXPECT_EQ(Count(Printed(), "Payment Recipet"), 1u);
}

namespace {

using CSlowGatewayTest = CTradeFlowTest;

}  // namespace

// UnionPay finds an order by the time its request carried; a slow reply must not change it.
TEST_F(CSlowGatewayTest, ASlowUnionpayTradeIsFoundByTheTimeItWasSentWith) {
  m_Server->Stop();
  m_Server = std::make_unique<CGatewaysimServer>();
  SGatewaysimOptions options = SimulatorTestOptions(m_StateDir, QorvSystemClock());
  options.Faults.LatencyMs = 1200;
  std::string error;
  ASSERT_TRUE(m_Server->Start(options, error)) << error;
  OpenTill(QorvSystemClock());
  m_Sleep = [](unsigned) { CTilloraTrade::RealSleep(1); };
  const auto trade = NewTrade("Unionpay");
  ASSERT_TRUE(trade->Pay(PaymentCode(1), error)) << error;
  ASSERT_EQ(trade->GetStatus(), CTilloraTrade::kWaiting);
  ASSERT_TRUE(trade->Record(error)) << error;
  ASSERT_TRUE(Poll(*trade));
  EXPECT_EQ(trade->GetStatus(), CTilloraTrade::kPaid);
}

INSTANTIATE_TEST_SUITE_P(Gateways, CTradeFlowTest,
                         ::testing::Values("Alipay", "Weixin", "Unionpay"),
                         [](const auto& info) { return info.param; });

#include "pos/TilloraTrade.h"

#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvregistry.h"
#include "pos/TilloraDatabase.h"
#include "pos/TilloraPaymentPage.h"
#include "pos/TilloraSimulatorMerchants.h"
#include "tests/gateways/GatewaySimFixture.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/printing/ReceiptFixture.h"
#include "tools/gatewaysim/GatewaysimMaterial.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCom3Index = 4;  // LPT1, LPT2, COM1, COM2, COM3

uint64_t Bit(int bit) {
  return uint64_t{1} << bit;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A till on a temporary database whose three gateways are the simulator's test merchants and
// whose receipt printer is a pseudo-terminal on COM3; each test runs for every gateway.
class CTradeFlowTest : public CGatewaySimTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    CGatewaySimTest::SetUp();
    ASSERT_TRUE(m_Pty.IsOpen());
    SetMachineStorePath(m_Dir.File("machine.store"));
    OpenTill(m_Clock);
  }

  void TearDown() override {
    m_Till.reset();
    SetMachineStorePath("");
    CGatewaySimTest::TearDown();
  }

  void OpenTill(const IQorvClock& clock) {
    m_Till.reset();
    CTilloraTillSettings settings;
    settings.DatabaseFile = m_Dir.File("till.inidb");
    settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
    settings.Http = HttpSettings();
    m_Till = std::make_unique<CTilloraTill>(settings, clock, m_Probe);
    std::string error;
    ASSERT_TRUE(m_Till->Open(error)) << error;
    COnlinePayItemsContainer& gateways = m_Till->Gateways();
    gateways.LoadGateways();
    ASSERT_TRUE(UseSimulatorMerchants(
        gateways.Options, m_StateDir + "/" + CGatewaySimMaterial::kDescriptionFile, error))
        << error;
    gateways.Options.PrinterPortIndex = kCom3Index;
    gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", m_Pty.SlavePath());
    gateways.Options.PrinterSettings = ReceiptModel();
    gateways.Options.PrintCopies = "OneCopy";
    ASSERT_TRUE(gateways.Options.Save(error)) << error;
    gateways.LoadGateways();
  }

  // A trade of 12.50 at the gateway, prepared as the payment page prepares it, with a sheet
  // number of its own.
  std::unique_ptr<CTilloraTrade> NewTrade(const std::string& gateway) {
    m_Clock.Advance(1);
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    m_Till->Gateways().CurrentGatewayName = gateway;
    CTilloraPaymentPage page(*m_Till);
    page.ResetGoods();
    page.AmountChanged("12.50");
    m_SheetNo = page.NewSheetNo();
    EXPECT_TRUE(page.PrepareGateway("Coffee", m_SheetNo));
    return std::make_unique<CTilloraTrade>(*m_Till, *page.CurrentGateway(), m_Sleep);
  }

  // The recorded state bits of the trade; -1 when it is not recorded.
  int64_t StoredBits() {
    CTilloraDatabase bills(m_Till->Store().GetSession(), m_Clock);
    CPayBillItem bill;
    std::string error;
    if (!bills.GetBillBySheetNo(m_SheetNo, bill, error)) return -1;
    return static_cast<int64_t>(bill.Attributes);
  }

  // Polls until the thread's result has been taken over.
  bool Poll(CTilloraTrade& trade) {
    bool delivered = false;
    trade.StartPolling([&delivered] { delivered = true; });
    for (int i = 0; i < 2000 && !delivered; ++i) QorvMainLoop().ProcessEvents(10);
    return delivered;
  }

  std::string Printed() { return m_Pty.Read(1 << 16, 300); }

  CPtyPair m_Pty;
  // Polling waits on the tests' clock.
  CThreadCheckOrderStatus::CSleep m_Sleep = [this](unsigned ms) { m_Clock.Advance(ms); };
  CQorvVclDelegate m_Probe;
  std::unique_ptr<CTilloraTill> m_Till;
  std::string m_SheetNo;
};

}  // namespace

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
  ASSERT_TRUE(trade->Record(error)) << error;
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending)));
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
  CQorvTSql* session = m_Till->Store().GetSession();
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
  m_Server = std::make_unique<CGatewaySimServer>();
  SGatewaySimOptions options = SimulatorTestOptions(m_StateDir, QorvSystemClock());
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

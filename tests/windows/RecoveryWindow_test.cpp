// The main window settles what a till that died left open: at its first show and when the
// payment page comes back from a bill page.
#include "pos/bills/TilloraDatabase.h"
#include "pos/trade/TilloraJournal.h"
#include "pos/trade/TilloraPaymentPage.h"
#include "pos/trade/TilloraTrade.h"
#include "tests/windows/PaymentPageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A payment the gateway took while the till ended before recording it, of the payment code's
// `outcome` (0 paid, 1 waiting for the payer): the journal's row stays open. The sheet number,
// or empty on failure.
std::string CutOffPayment(CTilloraTill& till, CQorvManualClock& clock, int outcome) {
  clock.SetNow(clock.Now() + 1.0 / 86400);
  // The gateways as the window loads them, with the simulator's merchants.
  till.Gateways().LoadGateways();
  till.Gateways().CurrentGatewayName = "Alipay";
  CTilloraPaymentPage page(till);
  page.ResetGoods();
  page.AmountChanged("12.50");
  const std::string sheetNo = page.NewSheetNo();
  CTilloraTrade trade(till, *till.Gateways().CurrentGateway());
  std::string error;
  if (!page.PrepareGateway("Coffee", sheetNo) || !trade.Pay(PaymentCode(outcome), error)) {
    ADD_FAILURE() << error;
    return "";
  }
  return sheetNo;
}

// Made before the window's fixture, so that what its hook stores stays.
struct CCutOffHolder {
  explicit CCutOffHolder(int outcome) : m_Outcome(outcome) {}
  const int m_Outcome;
  std::string m_CutOff;
};

class CRecoveryWindowTest : protected CCutOffHolder, public CPaymentPageTest {
 protected:
  explicit CRecoveryWindowTest(int outcome = 0)
      : CCutOffHolder(outcome), CPaymentPageTest({}, [](CPaymentPageTest& test) {
          auto& self = static_cast<CRecoveryWindowTest&>(test);
          self.m_CutOff = CutOffPayment(self.m_Simulated->Till(), self.m_Clock, self.m_Outcome);
        }) {}

  // Waits until the window asked something containing `part`.
  bool Asked(const std::string& part) const {
    return WaitUntil(
        [&] {
          for (const auto& question : m_Dialogs.Asked)
            if (question.Text.find(part) != std::string::npos) return true;
          return false;
        },
        10000);
  }

  uint64_t StoredBits(const std::string& sheetNo) {
    CTilloraDatabase bills(m_Simulated->Till().IniDb().GetSession(), m_Clock);
    CPayBillItem bill;
    std::string error;
    EXPECT_TRUE(bills.GetBillBySheetNo(sheetNo, bill, error)) << error;
    return bill.Attributes;
  }
};

class CRecoveredWaitingTest : public CRecoveryWindowTest {
 protected:
  CRecoveredWaitingTest() : CRecoveryWindowTest(1) {}
};

constexpr uint64_t kPaidBits =
    (uint64_t{1} << kTradeStatePending) | (uint64_t{1} << kTradeStatePaid);

}  // namespace

TEST_F(CRecoveryWindowTest, APaymentFoundPaidAtTheFirstShowIsRecordedAndItsReceiptPrinted) {
  ASSERT_FALSE(m_CutOff.empty());
  // The question's default is to print.
  ASSERT_TRUE(Asked("Print their receipts?"));
  EXPECT_NE(m_Dialogs.Asked.back().Text.find(m_CutOff), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
  const std::string printed = m_Simulated->Printed();
  EXPECT_NE(printed.find("Payment Recipet"), std::string::npos);
  EXPECT_NE(printed.find(m_CutOff), std::string::npos);
  EXPECT_EQ(StoredBits(m_CutOff), kPaidBits);
}

TEST_F(CRecoveryWindowTest, ThePaymentPageShownAgainRecoversAndPrintsOnlyWhenAsked) {
  ASSERT_TRUE(Asked("Print their receipts?"));
  ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
  m_Simulated->Printed();
  const std::string sheetNo = CutOffPayment(m_Simulated->Till(), m_Clock, 0);
  ASSERT_FALSE(sheetNo.empty());
  m_Dialogs.Asked.clear();
  m_Dialogs.Answers = {kQorvMrOk, kQorvMrNo};  // the notice, then the question

  const QList<CQorvImageEx*> pages =
      Find<QWidget>(m_Window, "LayoutButtons")
          ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
  Tap(pages.at(2));
  ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }, 10000));
  EXPECT_TRUE(m_Dialogs.Asked.empty()) << "recovery runs only when the payment page comes back";
  Tap(pages.at(0));
  ASSERT_TRUE(Asked("Print their receipts?"));
  EXPECT_NE(m_Dialogs.Asked.back().Text.find(sheetNo), std::string::npos);
  EXPECT_EQ(m_Dialogs.Asked.back().Text.find(m_CutOff), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
  EXPECT_EQ(m_Simulated->Printed(), "");
  EXPECT_EQ(StoredBits(sheetNo), kPaidBits);
}

TEST_F(CRecoveredWaitingTest, APaymentStillWaitingIsShownAgainAndPolledUntilPaid) {
  ASSERT_FALSE(m_CutOff.empty());
  TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetTrade().GetSheetNo(), m_CutOff);
  // The simulator answers "waiting" twice (the recovery's query and the first poll), then paid.
  ASSERT_TRUE(
      WaitUntil([&] { return result->GetTrade().GetStatus() == CTilloraTrade::kPaid; }, 20000));
  ASSERT_TRUE(WaitUntil([&] { return !result->IsRunningInBackground(); }));
  const QPointer<TFormPayFinishPrompt> watched(result);
  Press(result, Qt::Key_Escape);
  ASSERT_TRUE(WaitFreed(watched));

  EXPECT_NE(m_Simulated->Printed().find(m_CutOff), std::string::npos);
  EXPECT_EQ(StoredBits(m_CutOff), kPaidBits);
  CTilloraJournal journal(m_Simulated->Till().IniDb().GetSession(), m_Clock);
  std::vector<CTilloraJournalEntry> open;
  std::string error;
  ASSERT_TRUE(journal.GetOpen(open, error)) << error;
  EXPECT_TRUE(open.empty());
}

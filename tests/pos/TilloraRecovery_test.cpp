#include "pos/trade/TilloraRecovery.h"

#include "pos/refund/TilloraRefund.h"
#include "pos/trade/TilloraJournal.h"
#include "tests/pos/TradeFlowFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Trades cut off at a moment of their flow, as a till that ended there leaves them, and the
// recovery of the next start.
class CRecoveryTest : public CTradeFlowTest {
 protected:
  std::vector<std::string> Recover() {
    CTilloraRecovery recovery(*m_Till);
    std::vector<std::string> notices;
    recovery.Run(notices);
    return notices;
  }

  // Recovers until no journal row is open; the number of runs it took, 0 when it never got
  // there.
  int RecoverUntilSettled() {
    for (int run = 1; run <= 6; ++run) {
      Recover();
      if (OpenRows() == 0) return run;
    }
    return 0;
  }

  size_t OpenRows() {
    CTilloraJournal journal(m_Till->IniDb().GetSession(), m_Clock);
    std::vector<CTilloraJournalEntry> entries;
    std::string error;
    EXPECT_TRUE(journal.GetOpen(entries, error)) << error;
    return entries.size();
  }

  // How many bills the sheet number has.
  int64_t Bills(const std::string& sheetNo) {
    std::string error;
    const auto query = m_Till->IniDb().GetSession()->CreateQuery(error);
    query->AddSql("SELECT count(*) FROM tbl_trade_bills WHERE sheet_no=:sheet_no");
    EXPECT_TRUE(query->SetParamText("sheet_no", sheetNo, error) && query->Open(error)) << error;
    return query->GetInt64At(0);
  }

  CTilloraJournalEntry Entry(ETilloraJournalKind kind) const {
    CTilloraJournalEntry entry;
    entry.Kind = kind;
    entry.GatewayName = GetParam();
    entry.SheetNo = m_SheetNo;
    entry.Subject = "Coffee";
    entry.Amount = entry.Total = 12.5;
    entry.RequestTime = m_Clock.Now();
    return entry;
  }

  void Write(CTilloraJournalEntry& entry) {
    CTilloraJournal journal(m_Till->IniDb().GetSession(), m_Clock);
    std::string error;
    ASSERT_TRUE(journal.Write(entry, error)) << error;
  }

  // A trade of the payment code's `outcome` taken as the windows take it, to its close.
  void FinishedTrade(int outcome) {
    const auto trade = NewTrade(GetParam());
    std::string error;
    if (!trade->Pay(PaymentCode(outcome), error)) return;
    ASSERT_TRUE(trade->Record(error)) << error;
    if (trade->GetStatus() != CTilloraTrade::kPaid) {
      ASSERT_TRUE(Poll(*trade));
    }
    std::vector<std::string> messages;
    ASSERT_TRUE(trade->Close(messages, error)) << error;
    Printed();
  }

  // Refunds `amount` of the trade in hand through the refund flow.
  ETilloraRefundResult RefundFlow(const std::string& amount, const std::string& refundNo) {
    CTilloraRefund refund(*m_Till, *m_Till->Gateways().FindGateway(GetParam()));
    std::string message;
    std::vector<std::string> notes;
    EXPECT_TRUE(refund.Open(m_SheetNo, message)) << message;
    return refund.Refund("Wrong size", refundNo, amount, message, notes);
  }

  std::string RefundNo() {
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    return m_Till->Gateways().FindGateway(GetParam())->NewSheetNo();
  }
};

bool Mentions(const std::vector<std::string>& notices, const std::string& part) {
  for (const std::string& notice : notices)
    if (notice.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_P(CRecoveryTest, APaymentFoundPaidIsRecordedPaidOnce) {
  // Cut off before the bill was recorded, and after it was recorded but not marked paid.
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded);
    auto trade = NewTrade(GetParam());
    std::string error;
    ASSERT_TRUE(trade->Pay(PaymentCode(0), error)) << error;
    if (recorded) {
      ASSERT_TRUE(trade->Record(error)) << error;
    }
    trade.reset();
    ASSERT_EQ(OpenRows(), 1u);

    EXPECT_TRUE(Mentions(Recover(), "found paid")) << m_SheetNo;
    EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
    EXPECT_EQ(OpenRows(), 0u);
    CPayBillItem bill;
    CTilloraDatabase bills(m_Till->IniDb().GetSession(), m_Clock);
    ASSERT_TRUE(bills.GetBillBySheetNo(m_SheetNo, bill, error)) << error;
    EXPECT_EQ(bill.Payment, 12.5);
    EXPECT_EQ(bill.GatewayName, GetParam());
    EXPECT_FALSE(bill.OnlineTradeNo.empty());
    EXPECT_TRUE(Recover().empty());
    EXPECT_EQ(Bills(m_SheetNo), 1);
  }
}

TEST_P(CRecoveryTest, AWaitingPaymentIsLeftOpenAndSettledByALaterRun) {
  auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(1), error)) << error;
  ASSERT_TRUE(trade->Record(error)) << error;
  trade.reset();
  // The simulator answers "waiting" to two queries.
  EXPECT_TRUE(Mentions(Recover(), "still waits"));
  EXPECT_EQ(OpenRows(), 1u);
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending)));
  EXPECT_EQ(RecoverUntilSettled(), 2);
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
  EXPECT_EQ(Bills(m_SheetNo), 1);
}

TEST_P(CRecoveryTest, AnOrderClosedOrUnknownAtTheGatewayIsSettledUnpaid) {
  // Closed while the payer did not confirm: the recorded bill is marked cancelled.
  auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(2), error)) << error;
  ASSERT_TRUE(trade->Record(error)) << error;
  trade.reset();
  EXPECT_GT(RecoverUntilSettled(), 1);
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStateCancelled)));

  // The request never left: no order, no bill.
  trade = NewTrade(GetParam());
  CTilloraJournalEntry entry = Entry(ETilloraJournalKind::Pay);
  Write(entry);
  EXPECT_TRUE(Recover().empty());
  EXPECT_EQ(OpenRows(), 0u);
  EXPECT_EQ(Bills(m_SheetNo), 0);
}

TEST_P(CRecoveryTest, ACancelCutOffIsSentAgain) {
  auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(1), error)) << error;
  ASSERT_TRUE(trade->Record(error)) << error;
  trade.reset();
  CTilloraJournalEntry cancel = Entry(ETilloraJournalKind::Cancel);
  Write(cancel);
  Recover();
  EXPECT_EQ(OpenRows(), 0u);
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStateCancelled)));
  // The order stays closed: the payer can no longer pay it.
  CQorvKeyValueContainer response;
  int32_t state = kPayTradeFailed;
  m_Till->Gateways()
      .FindGateway(GetParam())
      ->QueryOrder(m_SheetNo, response, error, state, cancel.RequestTime);
  EXPECT_NE(state, kPayTradePaid);
  EXPECT_NE(state, kPayTradeWaiting);
}

TEST_P(CRecoveryTest, ARefundCutOffIsSentAgainUnderItsNumberAndRecordedOnce) {
  // Cut off before the refund request left, and after the gateway refunded.
  for (const bool sent : {false, true}) {
    SCOPED_TRACE(sent);
    FinishedTrade(0);
    CTilloraRefund opened(*m_Till, *m_Till->Gateways().FindGateway(GetParam()));
    std::string error;
    ASSERT_TRUE(opened.Open(m_SheetNo, error)) << error;
    CTilloraJournalEntry entry = Entry(ETilloraJournalKind::Refund);
    entry.RefundSheetNo = RefundNo();
    entry.OnlineTradeNo = opened.GetTradeBill().OnlineTradeNo;
    entry.Subject = "Wrong size";
    entry.Amount = 3;
    entry.RequestTime = m_Clock.Now();
    Write(entry);
    if (sent) {
      CPayBillItem refund = opened.GetTradeBill();
      // As the refund flow sends it.
      m_Till->Gateways().FindGateway(GetParam())->PresetRequestTime(entry.RequestTime);
      ASSERT_TRUE(m_Till->Gateways()
                      .FindGateway(GetParam())
                      ->RefundOrder(m_SheetNo, entry.OnlineTradeNo, error, refund, entry.Subject,
                                    entry.Amount, entry.Total, entry.RefundSheetNo))
          << error;
    }

    const std::vector<std::string> notices = Recover();
    EXPECT_TRUE(Mentions(notices, "sent again")) << ::testing::PrintToString(notices);
    EXPECT_EQ(OpenRows(), 0u);
    EXPECT_EQ(Bills(entry.RefundSheetNo), 1);
    EXPECT_TRUE(Recover().empty());
    EXPECT_EQ(Bills(entry.RefundSheetNo), 1);
    // The gateway counted 3.00 once: the other 9.50 can still go back.
    EXPECT_EQ(RefundFlow("9.50", RefundNo()), ETilloraRefundResult::Refunded);
  }
}

TEST_P(CRecoveryTest, AQueryThatFailsLeavesTheRowWithANoticeUntilItSucceeds) {
  auto trade = NewTrade(GetParam());
  std::string error;
  ASSERT_TRUE(trade->Pay(PaymentCode(0), error)) << error;
  trade.reset();
  SetFaults({0, 1, 0});  // every connection dropped
  EXPECT_TRUE(Mentions(Recover(), m_SheetNo));
  EXPECT_EQ(OpenRows(), 1u);
  EXPECT_EQ(Bills(m_SheetNo), 0);
  SetFaults({});
  EXPECT_TRUE(Mentions(Recover(), "found paid"));
  EXPECT_EQ(OpenRows(), 0u);
  EXPECT_EQ(StoredBits(), int64_t(Bit(kTradeStatePending) | Bit(kTradeStatePaid)));
}

TEST_P(CRecoveryTest, FinishedTradesAndRefundsLeaveNoRowOpen) {
  // Paid after confirming, never paid and cancelled on close, refused, paid at once.
  for (const int outcome : {1, 2, 9, 0}) {
    SCOPED_TRACE(outcome);
    FinishedTrade(outcome);
    EXPECT_EQ(OpenRows(), 0u);
  }
  EXPECT_EQ(RefundFlow("1", RefundNo()), ETilloraRefundResult::Refunded);
  // A refund the gateway refuses is told to the cashier, who may send it again.
  EXPECT_EQ(RefundFlow("99", RefundNo()), ETilloraRefundResult::Failed);
  EXPECT_EQ(OpenRows(), 0u);
  Printed();
}

INSTANTIATE_TEST_SUITE_P(Gateways, CRecoveryTest, ::testing::Values("Alipay", "Weixin", "Unionpay"),
                         [](const auto& info) { return info.param; });

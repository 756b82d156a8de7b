/*
 * Pays 10.00 on the payment page, refunds 3.00 of it from the sheet number field, and checks the
 * message, the receipt and the recorded bill. The payment's result dialog must be gone before the
 * refund starts, and an unknown sheet number is tried first to show that no refund window opens
 * for it.
 */
#include "pos/windows/refund/FormRefund.h"

#include "pos/bills/TilloraDatabase.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvlabeledtext.h"

TEST_F(CPaymentPageTest, ARefundFromTheSheetNumberIsSentRecordedAndReported) {
  // Read before paying, because the page takes a new number after each trade.
  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  TypeOnKeypad("10");
  TFormPayFinishPrompt* result = GatherAndPay(0);
  ASSERT_NE(result, nullptr);
  const QPointer<TFormPayFinishPrompt> watched(result);
  Press(result, Qt::Key_Escape);
  ASSERT_TRUE(WaitFreed(watched));

  // A sheet the gateway does not know is refused before any dialog.
  Edit("EditSheetNo")->SetValue("19990101000000000");
  Tap(Edit("EditSheetNo")->GetSelectButton());
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 1; }));
  EXPECT_EQ(m_Dialogs.Asked[0].Style, kQorvMbError | kQorvMbOk);
  EXPECT_EQ(m_Window->findChild<TFormRefund*>(), nullptr);

  Edit("EditSheetNo")->SetValue(sheetNo);
  Tap(Edit("EditSheetNo")->GetSelectButton());
  TFormRefund* refund = OpenDialog<TFormRefund>();
  ASSERT_NE(refund, nullptr);
  EXPECT_EQ(Find<CQorvLabeledText>(refund, "TextSheetNo")->GetValue(), sheetNo);
  auto* amount = Find<CQorvLabeledEditWithClearAndButton>(refund, "EditRefundAmount");
  EXPECT_EQ(amount->GetValue(), "10.00");
  amount->SetValue("3");
  const std::string refundNo =
      Find<CQorvLabeledEditWithClearAndButton>(refund, "EditRefundSheetNo")->GetValue();
  const QPointer<TFormRefund> refundWatched(refund);
  Press(refund, Qt::Key_Return);
  // A hidden window counts as closed even if it is not yet deleted; the null test must come first.
  ASSERT_TRUE(WaitUntil([&] { return refundWatched.isNull() || !refundWatched->isVisible(); }));
  ASSERT_EQ(m_Dialogs.Asked.size(), 2u);
  EXPECT_EQ(m_Dialogs.Asked[1].Text, "Refund successful,the refund total is 3.00.");
  EXPECT_NE(m_Simulated->Printed().find("Refund Recipet"), std::string::npos);
  // The page is ready for the next trade.
  EXPECT_NE(Edit("EditSheetNo")->GetValue(), sheetNo);

  CPayBillItem row;
  std::string error;
  ASSERT_TRUE(CTilloraDatabase(m_Simulated->Till().IniDb().GetSession(), m_Clock)
                  .GetBillBySheetNo(refundNo, row, error))
      << error;
  // Attributes holds one bit per state, and the refund's row has this bit alone.
  EXPECT_EQ(row.Attributes, uint64_t{1} << kTradeStateRefund);
  EXPECT_EQ(row.Outgo, 3);
}

#include "pos/windows/trade/FormPayFinishPrompt.h"

#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvlabeledtext.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> ButtonTexts(const TFormPayFinishPrompt& result) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < result.GetButtons().GetCount(); ++i)
    texts.push_back(result.GetButtons().Get(i)->GetText());
  return texts;
}

const std::vector<std::string> kTimedOut = {"Wait payment again ... (Enter)",
                                            "Cancel the order (Esc)"};

}  // namespace

// A payer who never confirms: the minute runs out on the till's clock.
TEST_F(CPaymentPageTest, ATimedOutPaymentOffersAnotherMinuteOrTheCancelAndAFailedCancelAsks) {
  TypeOnKeypad("12.5");
  QPointer<TFormPayFinishPrompt> result = GatherAndPay(2);  // waiting, then closed
  ASSERT_TRUE(result);
  m_Clock.Advance(61000);
  const auto timedOut = [&] {
    return ButtonTexts(*result) == kTimedOut &&
           Find<CQorvLabeledText>(result, "TextOrderStatus")->GetValue() ==
               "Check order timeout,please retry or cancel order.";
  };
  ASSERT_TRUE(WaitUntil(timedOut, 15000));

  // Enter waits another minute, which runs out too.
  const auto* progress = Find<QWidget>(result, "ProgressWaitting");
  Press(result, Qt::Key_Return);
  EXPECT_EQ(Find<CQorvLabeledText>(result, "TextOrderStatus")->GetValue(),
            "Waiting for customer payment,please wait...");
  EXPECT_TRUE(progress->isVisible());
  QTest::qWait(300);
  EXPECT_TRUE(progress->isVisible());
  m_Clock.Advance(61000);
  ASSERT_TRUE(WaitUntil([&] { return !progress->isVisible(); }, 15000));
  ASSERT_TRUE(WaitUntil(timedOut));

  // A cancel the gateway never answers asks whether to give it up; No keeps the dialog.
  m_Simulated->Server().SetFaults({0, 1, 0});
  m_Dialogs.Answers = {kQorvMrCancel};
  Press(result, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !m_Dialogs.Asked.empty(); }, 15000));
  EXPECT_NE(m_Dialogs.Asked.back().Text.find("Cancel the order failed"), std::string::npos)
      << m_Dialogs.Asked.back().Text;
  QTest::qWait(100);
  EXPECT_TRUE(result && result->isVisible());
  EXPECT_EQ(ButtonTexts(*result), kTimedOut);

  // Once the gateway answers again, Esc cancels and the dialog goes.
  m_Simulated->Server().SetFaults({});
  Press(result, Qt::Key_Escape);
  EXPECT_TRUE(WaitFreed(result));
}

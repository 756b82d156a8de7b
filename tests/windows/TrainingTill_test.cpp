#include "foundation/Qorvregistry.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/till/TilloraTill.h"
#include "pos/windows/bills/BillPageView.h"
#include "pos/windows/bills/FormReceiptPreview.h"
#include "pos/windows/main/FormTilloraMain.h"
#include "pos/windows/refund/FormRefund.h"
#include "pos/windows/trade/FormPayConfirm.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvimagebutton.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledlists.h"

#include <QGuiApplication>
#include <QPushButton>

#include <filesystem>

namespace {

// The main window of a training till as the program starts it, on the system clock, with its
// files in a temporary folder (the simulator's keys copied from the test cache).
class CTrainingTillTest : public CWindowTest {
 protected:
  CTrainingTillTest() {
    SetMachineStorePath(m_Dir.File("machine.store"));
    std::filesystem::copy(CachedGatewaysimMaterial(UI_TEST_CACHE_DIR), m_Dir.File("training"),
                          std::filesystem::copy_options::recursive);
    CTilloraTillSettings settings;
    settings.DatabaseFile = m_Dir.File("till.inidb");
    settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
    settings.Training = true;
    settings.TrainingStateDir = m_Dir.File("training");
    m_Till = std::make_unique<CTilloraTill>(settings);
    std::string error;
    EXPECT_TRUE(m_Till->Open(error)) << error;
    m_Window = new TFormTilloraMain_Single_Instance(m_Context, *m_Till);
    m_Context.MainWindow = m_Window;
    ShowActive(m_Window);
  }
  ~CTrainingTillTest() override {
    if (m_Window) {
      // A window that still works in the background holds its close back.
      WaitUntil([&] { return !m_Window->IsRunningInBackground(); }, 10000);
      m_Window->CloseConfirmed = true;
      m_Window->close();
      WaitFreed(m_Window);
    }
    delete m_Window.data();  // before the till it shows
    m_Till.reset();
    SetMachineStorePath("");
  }

  template <class T>
  T* OpenDialog() const {
    T* dialog = nullptr;
    WaitUntil(
        [&] {
          dialog = m_Window->findChild<T*>();
          return dialog && dialog->isVisible();
        },
        30000);
    return dialog;
  }
  CQorvLabeledEditWithClearAndButton* Edit(const char* name) const {
    return Find<CQorvLabeledEditWithClearAndButton>(m_Window, name);
  }
  // The amount on the keypad, Enter, the payment code, Enter; the result dialog once it no
  // longer talks to the gateway.
  TFormPayFinishPrompt* Pay(const char* amount, char lastDigit) {
    for (const char key : std::string(amount))
      for (QPushButton* button :
           Find<QWidget>(m_Window, "LayoutKeyboard")->findChildren<QPushButton*>())
        if (button->text() == QString(QChar(key)) && button->isVisible()) Tap(button);
    Press(m_Window, Qt::Key_Return);
    TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
    if (!confirm) return nullptr;
    QTest::keyClicks(confirm->GetCodeEdit().GetEdit(),
                     QString("13456789012345678") + QChar(lastDigit));
    Press(confirm, Qt::Key_Return);
    TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
    if (result) WaitUntil([&] { return !result->IsRunningInBackground(); }, 60000);
    return result;
  }
  void Dismiss(TFormPayFinishPrompt* result) {
    const QPointer<TFormPayFinishPrompt> watched(result);
    Press(result, Qt::Key_Escape);
    ASSERT_TRUE(WaitFreed(watched));
  }
  // The receipts previewed since the last call; the preview is closed.
  std::string TakePreview() {
    TFormReceiptPreview* preview = OpenDialog<TFormReceiptPreview>();
    if (!preview) return {};
    const std::string text = preview->GetText();
    const QPointer<TFormReceiptPreview> watched(preview);
    preview->close();
    WaitFreed(watched);
    return text;
  }
  CPayBillItem Bill(const std::string& sheetNo) {
    CPayBillItem bill;
    std::string error;
    EXPECT_TRUE(CTilloraDatabase(m_Till->IniDb().GetSession(), QorvSystemClock())
                    .GetBillBySheetNo(sheetNo, bill, error))
        << error;
    return bill;
  }

  std::unique_ptr<CTilloraTill> m_Till;
  QPointer<TFormTilloraMain_Single_Instance> m_Window;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

TEST_F(CTrainingTillTest, APaymentIsRecordedInTheTrainingFileAndItsReceiptPreviewedAsTraining) {
  EXPECT_NE(m_Window->windowTitle().toStdString().find("TRAINING"), std::string::npos);
  // The desktop adds the display name only to titles that differ from it.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), m_Window->windowTitle());
  auto* banner = Find<QPushButton>(m_Window, "ButtonTraining");
  EXPECT_TRUE(banner->isVisible());

  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  TFormPayFinishPrompt* result = Pay("12", '0');
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetTrade().GetStatus(), CTilloraTrade::kPaid);
  const std::string receipt = TakePreview();
  Dismiss(result);
  EXPECT_EQ(Count(receipt, "TRAINING - NOT A PAYMENT"), 2u) << receipt;
  EXPECT_LT(receipt.find("TRAINING - NOT A PAYMENT"), receipt.find("Payment Recipet"));
  EXPECT_NE(receipt.find("Total: 12.00"), std::string::npos) << receipt;

  EXPECT_TRUE(Bill(sheetNo).HasAttribute(kTradeStatePaid));
  EXPECT_EQ(m_Till->Settings().DatabaseFile, m_Dir.File("till_training.inidb"));
  EXPECT_FALSE(std::filesystem::exists(m_Dir.File("till.inidb")));

  Tap(banner);
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_NE(m_Dialogs.Asked[0].Text.find("0: paid at once"), std::string::npos);
  EXPECT_NE(m_Dialogs.Asked[0].Text.find("9: the bank refuses the payment"), std::string::npos);
}

TEST_F(CTrainingTillTest, AWaitingPaymentIsPaidAndRefundedFromTheBillPage) {
  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  TFormPayFinishPrompt* result = Pay("30", '1');
  ASSERT_NE(result, nullptr);
  // The payer confirms after two queries, five seconds apart.
  ASSERT_TRUE(
      WaitUntil([&] { return result->GetTrade().GetStatus() == CTilloraTrade::kPaid; }, 30000));
  TakePreview();
  Dismiss(result);

  const QList<CQorvImageEx*> pages =
      Find<QWidget>(m_Window, "LayoutButtons")
          ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
  Tap(pages.at(2));  // the till's own record
  auto* view = Find<CTilloraBillPageView>(m_Window, "LayoutBillMain");
  ASSERT_TRUE(WaitUntil([&] { return view->Grid().GetGrid()->RowCount() == 1; }, 10000));
  view->Grid().GetGrid()->SelectRow(0);
  ASSERT_TRUE(TapCommand(view->Grid().GetNavigator(), "Refund"));
  TFormRefund* refund = OpenDialog<TFormRefund>();
  ASSERT_NE(refund, nullptr);
  const std::string refundNo =
      Find<CQorvLabeledEditWithClearAndButton>(refund, "EditRefundSheetNo")->GetValue();
  Press(refund, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 1; }, 30000));
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Refund successful,the refund total is 30.00.");
  EXPECT_NE(TakePreview().find("Refund Recipet"), std::string::npos);

  EXPECT_TRUE(Bill(sheetNo).HasAttribute(kTradeStatePaid));
  const CPayBillItem refunded = Bill(refundNo);
  EXPECT_TRUE(refunded.HasAttribute(kTradeStateRefund));
  EXPECT_EQ(refunded.Outgo, 30);
}

#pragma once

#include "pos/windows/about/FormTilloraAbout.h"
#include "pos/windows/bills/BillPageView.h"
#include "pos/windows/bills/FormReceiptPreview.h"
#include "pos/windows/options/FormTilloraOptions.h"
#include "pos/windows/reconcile/FormReconcile.h"
#include "pos/windows/refund/FormRefund.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/forms/Qorvmsgbox.h"
#include "ui/forms/Qorvselectlanguage.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// Takes the till through its windows as a cashier would, handing each to a check: the payment
// page, the code and result dialogs of a paid trade, both bill pages and the about window.
class CWindowWalkTest : public CPaymentPageTest {
 protected:
  using CCheck = std::function<void(QWidget& window, const char* what)>;

  void WalkTheWindows(const CCheck& check) {
    QTest::qWait(20);
    check(*m_Window, "payment page");
    TypeOnKeypad("25");
    Tap(Edit("EditAmount")->GetSelectButton());
    TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
    ASSERT_NE(confirm, nullptr);
    check(*confirm, "code dialog");
    QTest::keyClicks(confirm->GetCodeEdit().GetEdit(), QString::fromStdString(PaymentCode(0)));
    m_Clock.SetNow(m_Clock.Now() + 2.0 / 86400);
    Press(confirm, Qt::Key_Return);
    TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !result->IsRunningInBackground(); }));
    check(*result, "result dialog");
    const QPointer<TFormPayFinishPrompt> watched(result);
    Press(result, Qt::Key_Escape);
    ASSERT_TRUE(WaitFreed(watched));
    ShowPage(1);
    check(*m_Window, "online bill page");
    ShowPage(2);
    check(*m_Window, "local bill page");
    ShowPage(6);
    TFormTilloraAbout* about = OpenDialog<TFormTilloraAbout>();
    ASSERT_NE(about, nullptr);
    check(*about, "about window");
    about->close();
  }

  // The dialogs the walk above leaves out: the refund dialog of a paid trade, the receipt
  // preview, the reconcile window, every page of the options, a message box, the selection and
  // the language dialog.
  void WalkTheDialogs(const CCheck& check) {
    ShowPage(0);
    const std::string sheetNo = Edit("EditSheetNo")->GetValue();
    TypeOnKeypad("10");
    CloseWithEscape(GatherAndPay(0));
    Edit("EditSheetNo")->SetValue(sheetNo);
    Tap(Edit("EditSheetNo")->GetSelectButton());
    CheckAndClose<TFormRefund>(check, "refund dialog");
    ShowReceiptPreview(m_Context, m_Window, "Coffee 10.00\r\n");
    CheckAndClose<TFormReceiptPreview>(check, "receipt preview");
    ShowPage(1);
    TapCommand(Find<CTilloraBillPageView>(m_Window, "LayoutBillMain")->Grid().GetNavigator(),
               "Reconcile");
    CheckAndClose<TFormReconcile>(check, "reconcile window");
    ShowPage(3);
    TFormTilloraOptions* options = Opened<TFormTilloraOptions>();
    ASSERT_NE(options, nullptr);
    for (int node = 0; node < options->Tree().Count(); ++node) {
      options->Tree().SelectIndex(node);
      QTest::qWait(20);
      check(*options, ("options page " + options->Tree().TreeItem(node)->GetText()).c_str());
    }
    CloseWithEscape(options);
    CQorvSelectionContainer ports;
    for (const char* port : {"COM1", "COM2", "LPT1"}) ports.Add(port, port);
    ShowDialog(new TQorvFormMsgBox(m_Context, m_Window, "Print the day's summary?",
                                   kQorvMbYesNoCancel | kQorvMbConfirmation, kQorvMrYes, {}));
    CheckAndClose<TQorvFormMsgBox>(check, "message box");
    ShowDialog(new TQorvFormSelection(m_Context, m_Window, "", "", ports, "COM2", {}));
    CheckAndClose<TQorvFormSelection>(check, "selection dialog");
    ShowDialog(
        new TQorvFormSelectLanguage(m_Context, m_Window, StageDir() + "/lang", m_Dir.Path(), {}));
    CheckAndClose<TQorvFormSelectLanguage>(check, "language dialog");
  }

  // The dialog of type T once it shows and its background work is done.
  template <class T>
  T* Opened() {
    T* dialog = OpenDialog<T>();
    if (dialog) WaitUntil([&] { return !dialog->IsRunningInBackground(); }, 10000);
    QTest::qWait(20);
    return dialog;
  }
  template <class T>
  void CheckAndClose(const CCheck& check, const char* what) {
    T* dialog = Opened<T>();
    ASSERT_NE(dialog, nullptr) << what;
    check(*dialog, what);
    CloseWithEscape(dialog);
  }
  void CloseWithEscape(TQorvFormBase* dialog) {
    ASSERT_NE(dialog, nullptr);
    const QPointer<TQorvFormBase> watched(dialog);
    Press(dialog, Qt::Key_Escape);
    ASSERT_TRUE(WaitFreed(watched));
  }
  static void ShowDialog(TQorvFormBase* dialog) {
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
  }

  // Taps the page button at `index` of the page bar and waits for the page.
  void ShowPage(int index) {
    const QList<QWidget*> pages =
        Find<QWidget>(m_Window, "LayoutButtons")
            ->findChildren<QWidget*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    ASSERT_GT(pages.size(), index);
    Tap(pages[index]);
    ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
    QTest::qWait(20);
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

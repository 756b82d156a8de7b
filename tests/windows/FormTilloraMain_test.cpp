/*
 * Drives the till's main window with taps, keys and messages, then checks what the cashier sees,
 * what was asked and what was stored. Some tests build their own till, so they can stage a failed
 * open or show two windows in turn over one till; the others start on a payment page over
 * simulated gateways. Results that arrive through the event loop are awaited, and windows that
 * delete themselves are watched through QPointer. Questions are recorded in m_Dialogs.Asked and
 * answered from m_Dialogs.Answers. A window shows its till, so it must be gone before that till
 * is.
 */
#include "pos/windows/main/FormTilloraMain.h"

#include "pos/bills/TilloraDatabase.h"
#include "pos/windows/about/FormTilloraAbout.h"
#include "pos/windows/trade/FormPayConfirm.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/windows/PaymentPageFixture.h"
#include "tests/windows/SimulatedTill.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledtext.h"
#include "ui/controls/Qorvlistboxex.h"
#include "ui/controls/Qorvlistboxwithpopupmenu.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvregistry.h"
#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvimagebutton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <filesystem>

namespace {

// Gives a test the parts of a till but not the till itself, so that each test chooses how it is
// opened. The till is a local of the test body and dies before the clock and probe kept here.
class CMainWindowTest : public CWindowTest {
 protected:
  // The machine store path is set for the whole process, so the destructor replaces it; otherwise
  // later tests would still point into this test's directory.
  CMainWindowTest() { SetMachineStorePath(m_Dir.File("machine.store")); }
  ~CMainWindowTest() override { SetMachineStorePath(""); }

  // Returned by value, so a test can spoil one field, such as the database or the probe library,
  // and leave the rest working.
  CTilloraTillSettings Settings() const {
    CTilloraTillSettings settings;
    settings.DatabaseFile = m_Dir.File("till.inidb");
    settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
    return settings;
  }

  // The bar of a layout of the window: its buttons are the layout's picture buttons.
  static std::vector<CQorvImageEx*> PictureButtons(const QWidget* window, const char* layout) {
    // The buttons share one object name, so they are told apart by their place among the layout's
    // direct children. Tests index that order: on the page bar 0 is the payment page, 2 the bills,
    // 6 About and 7 Exit.
    const QList<CQorvImageEx*> buttons =
        Find<QWidget>(window, layout)
            ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    return {buttons.begin(), buttons.end()};
  }

  // The main window over `till`, its context's main window, not yet shown.
  QPointer<TFormTilloraMain_Single_Instance> MakeWindow(CTilloraTill& till) {
    // The window has no parent to delete it. It either closes and frees itself, which turns the
    // QPointer null, or the test must delete it.
    QPointer<TFormTilloraMain_Single_Instance> window =
        new TFormTilloraMain_Single_Instance(m_Context, till);
    m_Context.MainWindow = window;
    return window;
  }

  CQorvVclDelegate m_Probe;
  // Time stands still until a test moves it. Values are days, so 1.0 / 86400 is one second.
  CQorvManualClock m_Clock;
};

}  // namespace

TEST_F(CMainWindowTest, TheWindowShowsTheTillsGatewaysAndPages) {
  CTilloraTill till(Settings(), m_Clock, m_Probe);
  std::string error;
  ASSERT_TRUE(till.Open(error)) << error;
  m_Clock.SetNow(45356.5);  // 2024-03-05 12:00:00
  QPointer<TFormTilloraMain_Single_Instance> window =
      new TFormTilloraMain_Single_Instance(m_Context, till);
  m_Context.MainWindow = window;
  window->show();
  EXPECT_EQ(window->size(), QSize(780, 563));
  EXPECT_EQ(window->windowTitle(), "Tillora");
  EXPECT_EQ(Find<QLabel>(window, "LabelDateTime")->text(), "2024-03-05 12:00:00");

  const std::vector<CQorvImageEx*> pages = PictureButtons(window, "LayoutButtons");
  ASSERT_EQ(pages.size(), 8u);
  EXPECT_EQ(pages[0]->GetCaption(), "Payment Page");
  EXPECT_EQ(pages[7]->GetCaption(), "Exit");
  const std::vector<CQorvImageEx*> gateways = PictureButtons(window, "LayoutPayButtons");
  ASSERT_EQ(gateways.size(), 3u);
  EXPECT_EQ(gateways[1]->GetCaption(), "Weixin Wallet");
  EXPECT_EQ(till.Gateways().CurrentGatewayName, "Alipay");

  // Tapping the third picture button must change the till's own current gateway, not just the look
  // of the bar.
  Tap(gateways[2]);
  EXPECT_EQ(till.Gateways().CurrentGatewayName, "Unionpay");
  Tap(pages[2]);
  EXPECT_FALSE(Find<QWidget>(window, "LayoutPayMain")->isVisible());
  EXPECT_TRUE(Find<QWidget>(window, "LayoutBillMain")->isVisible());

  m_Clock.SetNow(45356.5 + 1.0 / 86400);
  // Moving the clock does not repaint the label by itself; the window has to read the clock again,
  // so the new second is awaited.
  EXPECT_TRUE(WaitUntil(
      [&] { return Find<QLabel>(window, "LabelDateTime")->text() == "2024-03-05 12:00:01"; }));

  // About opens the about window over the till; closing it returns to the till unchanged.
  Tap(pages[6]);
  QPointer<TFormTilloraAbout> about;
  // The about window is looked up anew on each try because it may not exist yet straight after the
  // tap. The QPointer keeps the last find for the checks below.
  ASSERT_TRUE(WaitUntil([&] {
    about = window->findChild<TFormTilloraAbout*>();
    return about && about->isVisible();
  }));
  EXPECT_EQ(about->GetList().Item(1)->GetText(), "Version: " + AppIdentity().Version.Get());
  about->close();
  EXPECT_TRUE(WaitFreed(about));
  EXPECT_TRUE(window->isVisible());

  // Exit asks with the application's title; Cancel keeps the till open.
  m_Dialogs.Answers = {kQorvMrCancel, kQorvMrOk};
  // The first tap takes the Cancel answer and the second, further down, takes OK.
  Tap(pages[7]);
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Are you sure exit Tillora?");
  // Lets pending events run, so that a window wrongly closing after Cancel would be gone before
  // the check.
  QTest::qWait(20);
  EXPECT_TRUE(window && window->isVisible());
  Tap(pages[7]);
  EXPECT_TRUE(WaitFreed(window));
  // Two taps gave two questions: the confirmed exit did not ask again while the window closed.
  EXPECT_EQ(m_Dialogs.Asked.size(), 2u);
}

TEST_F(CMainWindowTest, ActivationShowsThePaymentPageAndTheWindowOpensWhereItWasClosed) {
  CTilloraTill till(Settings(), m_Clock, m_Probe);
  std::string error;
  ASSERT_TRUE(till.Open(error)) << error;
  QPointer<TFormTilloraMain_Single_Instance> window = MakeWindow(till);
  window->show();
  Tap(PictureButtons(window, "LayoutButtons")[2]);
  // Background work from the first show has to end before the message is sent, so that the page
  // change checked below comes from the message alone.
  ASSERT_TRUE(WaitUntil([&] { return !window->IsRunningInBackground(); }));
  EXPECT_FALSE(Find<QWidget>(window, "LayoutPayMain")->isVisible());
  EXPECT_EQ(window->HandleMessage(WindowCommandMessage("activate_app")), 0);
  EXPECT_TRUE(Find<QWidget>(window, "LayoutPayMain")->isVisible());

  // The place is moved to a value no default is likely to match, then looked for in a second
  // window over the same till.
  window->move(12, 25);
  m_Dialogs.Answers = {kQorvMrOk};
  window->close();
  ASSERT_TRUE(WaitFreed(window));
  QPointer<TFormTilloraMain_Single_Instance> again = MakeWindow(till);
  again->show();
  EXPECT_EQ(again->pos(), QPoint(12, 25));
  delete again.data();  // before the till it shows
}

// On a counter's screen the window takes the whole screen without a frame, its layout in the
// middle, and does not keep a place of its own.
TEST_F(CMainWindowTest, AFilledWindowTakesTheScreenWithItsLayoutInTheMiddle) {
  CTilloraTill till(Settings(), m_Clock, m_Probe);
  std::string error;
  ASSERT_TRUE(till.Open(error)) << error;
  QPointer<TFormTilloraMain_Single_Instance> window = MakeWindow(till);
  window->FillScreen();
  window->show();
  const QRect screen = window->screen()->geometry();
  // The window system may apply the size some time after show, so the geometry checks below wait
  // for it.
  ASSERT_TRUE(WaitUntil([&] { return window->size() == screen.size(); }));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  const QRect layout = Find<QWidget>(window, "LayoutBg")->geometry();
  EXPECT_EQ(layout.size(), TFormTilloraMain_Single_Instance::kDesignSize);
  EXPECT_EQ(layout.center(), window->rect().center());
  EXPECT_EQ(Find<QWidget>(window, "ImageBg")->geometry(), window->rect());
  EXPECT_FALSE(window->SavePosition);
  delete window.data();  // before the till it shows
}

// The window finishes a till's open; a till whose open failed, there or before, shows why and the
// window closes.
TEST_F(CMainWindowTest, TheWindowFinishesTheTillsOpenOrShowsWhyItFailedAndCloses) {
  // One case per way an open can end: it works, the database fails before there is a window, or
  // the probe fails while the window is being built.
  struct CCase {
    const char* name;
    bool badDatabase;
    bool badProbe;
  };
  const CCase cases[] = {{"none", false, false}, {"database", true, false}, {"probe", false, true}};
  for (const CCase& failing : cases) {
    CTempDir dir;
    CTilloraTillSettings settings = Settings();
    settings.DatabaseFile = dir.File("till.inidb");
    // A directory standing where the database file should be makes the open fail.
    if (failing.badDatabase) std::filesystem::create_directories(settings.DatabaseFile);
    // The case's directory is new and empty, so there is no library at this path to load.
    if (failing.badProbe) settings.ProbeLibraryFile = dir.File("libquillet.so");
    CTilloraTill till(settings, m_Clock, m_Probe);
    std::string error;
    // The probe is loaded only once the window is built.
    const bool begun = failing.badDatabase ? till.Open(error) : till.BeginOpen(error);
    ASSERT_EQ(begun, !failing.badDatabase) << failing.name << ": " << error;
    EXPECT_FALSE(till.IsOpen()) << failing.name;
    // The recorder is shared by all cases, and the counts below are per case.
    m_Dialogs.Asked.clear();
    QPointer<TFormTilloraMain_Single_Instance> window =
        new TFormTilloraMain_Single_Instance(m_Context, till);
    std::string kept;
    const bool opens = !failing.badDatabase && !failing.badProbe;
    // The window's constructor has already finished the open. Asking again must return the same
    // outcome and, on failure, the same message, which is then compared with the one shown.
    EXPECT_EQ(till.FinishOpen(kept), opens) << failing.name;
    EXPECT_EQ(till.IsOpen(), opens) << failing.name;
    if (opens) {
      EXPECT_TRUE(m_Dialogs.Asked.empty());
      delete window.data();  // before the till it shows
      continue;
    }
    // The message is already there before show, so it came from the constructor; that is also why
    // it has no owner window.
    ASSERT_EQ(m_Dialogs.Asked.size(), 1u) << failing.name;
    EXPECT_EQ(m_Dialogs.Asked[0].Text, kept) << failing.name;
    if (failing.badProbe) {
      EXPECT_EQ(kept, "Load file \"" + settings.ProbeLibraryFile + "\" failed.");
    }
    EXPECT_EQ(m_Dialogs.Asked[0].Style, kQorvMbError | kQorvMbOk) << failing.name;
    EXPECT_EQ(m_Dialogs.Asked[0].Owner, nullptr) << failing.name;
    // A window over a failed till is still shown once, then closes and frees itself through the
    // event loop.
    window->show();
    EXPECT_TRUE(WaitFreed(window)) << failing.name;
    // No exit question on the way out.
    EXPECT_EQ(m_Dialogs.Asked.size(), 1u) << failing.name;
  }
}

TEST_F(CPaymentPageTest, TheAmountTypedOnTheKeypadIsTheSingleProductsPrice) {
  EXPECT_EQ(Edit("EditAmount")->GetEdit()->text(), "");
  EXPECT_FALSE(Find<QLabel>(m_Window, "LabelTotal")->isVisible());
  TypeOnKeypad("12.5");
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "12.5");
  EXPECT_EQ(Label("LabelPay"), "12.50");
  EXPECT_EQ(AmountColor(), QColor(Qt::black));
  CQorvListBoxEx* goods = Find<CQorvListBoxEx>(m_Window, "ListBoxValue");
  ASSERT_EQ(goods->Count(), 1);
  EXPECT_EQ(goods->ItemEx(0)->GetDetail(), "Amount:1  Price:12.50");

  // The key presses add to the 12.5 already there, giving 12.5.3, which is not an amount: the text
  // turns red and gathering is refused.
  TypeOnKeypad(".3");
  EXPECT_EQ(AmountColor(), QColor(Qt::red));
  Tap(Edit("EditAmount")->GetSelectButton());
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Payment value must large than zero.");

  // Red does not always block. 12.345 has a decimal too many, yet Enter opens the code dialog with
  // the amount rounded to 12.35, and the question count stays at the one refusal from before.
  Edit("EditAmount")->SetValue("12.345");
  EXPECT_EQ(AmountColor(), QColor(Qt::red));
  Press(m_Window, Qt::Key_Return);
  EXPECT_EQ(m_Dialogs.Asked.size(), 1u);
  TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(Find<QLabel>(confirm, "LabelPayment")->text(), "12.35");
}

TEST_F(CPaymentPageTest, ARecordedSheetNumberIsRefusedByItsMessage) {
  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  ASSERT_EQ(sheetNo.size(), 17u);
  CPayBillItem bill;
  bill.SheetNo = sheetNo;
  // The bill is written through the till's own database session, so the page's check for a used
  // number finds it.
  CTilloraDatabase bills(m_Simulated->Till().IniDb().GetSession(), m_Clock);
  std::string error;
  ASSERT_TRUE(bills.InsertBill(bill, error)) << error;
  TypeOnKeypad("5");
  Tap(Edit("EditAmount")->GetSelectButton());
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text,
            "Order number \"" + sheetNo + "\" already exist,please change to another.");
  EXPECT_EQ(m_Window->findChild<TFormPayConfirm*>(), nullptr);

  // Changing just the last character keeps the number at its 17 characters while making it a new
  // one.
  Edit("EditSheetNo")->SetValue(sheetNo.substr(0, 16) + "9");
  Tap(Edit("EditAmount")->GetSelectButton());
  EXPECT_NE(OpenDialog<TFormPayConfirm>(), nullptr);
}

TEST_F(CPaymentPageTest, UpAndDownInTheAmountStepThroughTheGateways) {
  QPushButton* gather = Edit("EditAmount")->GetSelectButton();
  EXPECT_EQ(gather->text(), "Alipay Pay Scan");
  Edit("EditAmount")->GetEdit()->setFocus();
  QTest::keyClick(Edit("EditAmount")->GetEdit(), Qt::Key_Down);
  EXPECT_EQ(m_Simulated->Till().Gateways().CurrentGatewayName, "Weixin");
  EXPECT_EQ(gather->text(), "Weixin Wallet Scan");
  // Up twice from Weixin goes to Alipay and then wraps round to Unionpay, the last of the three.
  QTest::keyClick(Edit("EditAmount")->GetEdit(), Qt::Key_Up);
  QTest::keyClick(Edit("EditAmount")->GetEdit(), Qt::Key_Up);
  EXPECT_EQ(m_Simulated->Till().Gateways().CurrentGatewayName, "Unionpay");
  EXPECT_EQ(gather->text(), "Unionpay Wallet Scan");
}

TEST_F(CPaymentPageTest, APaidTradeIsPrintedAndResetsThePage) {
  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  Find<CQorvLabeledEdit>(m_Window, "EditSubject")->SetValue("Two coffees");
  TypeOnKeypad("25");
  Tap(Edit("EditAmount")->GetSelectButton());
  TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
  ASSERT_NE(confirm, nullptr);
  Press(confirm, Qt::Key_Return);
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Barcode can not be empty.");
  // The code's last digit picks the simulator's outcome; 0 means paid.
  QTest::keyClicks(confirm->GetCodeEdit().GetEdit(), QString::fromStdString(PaymentCode(0)));
  m_Clock.SetNow(m_Clock.Now() + 2.0 / 86400);
  Press(confirm, Qt::Key_Return);

  TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetTrade().GetStatus(), CTilloraTrade::kPaid);
  EXPECT_EQ(Find<CQorvLabeledText>(result, "TextSheetNo")->GetValue(), sheetNo);
  EXPECT_EQ(Find<CQorvLabeledText>(result, "TextPaymentTotal")->GetValue(), "25.00");
  // Closing waits until the dialog's background work is done.
  ASSERT_TRUE(WaitUntil([&] { return !result->IsRunningInBackground(); }));
  EXPECT_EQ(result->GetButtons().GetCount(), 1u);
  // The dialog frees itself on Escape, so the raw pointer must not be used after that; the
  // QPointer shows when it is gone.
  const QPointer<TFormPayFinishPrompt> watched(result);
  Press(result, Qt::Key_Escape);
  ASSERT_TRUE(WaitFreed(watched));

  EXPECT_EQ(m_Simulated->Printed().find("Payment Recipet") != std::string::npos, true);
  const std::string newSheetNo = Edit("EditSheetNo")->GetValue();
  EXPECT_EQ(newSheetNo.size(), 17u);
  EXPECT_NE(newSheetNo, sheetNo);
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "");
  EXPECT_EQ(Find<CQorvLabeledEdit>(m_Window, "EditSubject")->GetValue(),
            "Tillora Barcode Scan Payment");
  CPayBillItem bill;
  std::string error;
  CTilloraDatabase bills(m_Simulated->Till().IniDb().GetSession(), m_Clock);
  ASSERT_TRUE(bills.GetBillBySheetNo(sheetNo, bill, error)) << error;
  // Attributes holds one bit per state reached. A paid bill keeps its pending bit, so both are
  // expected and no others.
  EXPECT_EQ(bill.Attributes,
            (uint64_t{1} << kTradeStatePending) | (uint64_t{1} << kTradeStatePaid));
  EXPECT_EQ(bill.Subject, "Two coffees");
}

// The code dialog takes a scanner's code with each ending it may be set to, once: the LF of
// CR LF must not press Enter again, in the dialog or in the window under it.
TEST_F(CPaymentPageTest, TheCodeDialogTakesEveryScannerEndingOnce) {
  const std::vector<std::vector<Qt::Key>> endings = {
      {Qt::Key_Return}, {Qt::Key_Return, Qt::Key_Enter}, {Qt::Key_Tab}};
  // With a valid amount on the page, an Enter that slips through to the window would open another
  // code dialog, which the checks at the end of the loop would find.
  TypeOnKeypad("3");
  for (size_t i = 0; i < endings.size(); ++i) {
    std::vector<std::string> confirmed;
    // The dialog is opened directly with a callback that just collects codes, so no payment is
    // made and a double confirmation shows as two entries.
    ShowPayConfirm(
        m_Window->Context(), m_Window, *m_Simulated->Till().Gateways().CurrentGateway(), "Scan",
        [&](const std::string& code) { confirmed.push_back(code); }, "", "Code");
    TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
    ASSERT_NE(confirm, nullptr) << i;
    const QPointer<TFormPayConfirm> watched(confirm);
    QLineEdit* code = confirm->GetCodeEdit().GetEdit();
    code->setFocus();
    for (const char key : PaymentCode(0)) QTest::keyClick(code, key);
    // The dialog may close on the first key; the rest go where the focus goes then.
    QTest::keyClick(code, endings[i][0]);
    for (size_t k = 1; k < endings[i].size(); ++k) {
      // The short wait runs the event loop between keys as a real scanner's pace would, so the
      // dialog can close and the focus move before the next key.
      QTest::qWait(4);
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused && focused->isVisible() ? focused : m_Window.data(), endings[i][k]);
    }
    ASSERT_TRUE(WaitFreed(watched)) << i;
    // Leaves time for a late second Enter to take effect before the checks.
    QTest::qWait(100);
    EXPECT_EQ(confirmed, std::vector<std::string>{PaymentCode(0)}) << i;
    EXPECT_EQ(m_Window->findChild<TFormPayConfirm*>(), nullptr) << i;
    EXPECT_TRUE(m_Dialogs.Asked.empty()) << i;
  }
}

namespace {

// Every reply of the simulator comes 1.5 s late.
class CSlowPaymentTest : public CPaymentPageTest {
 protected:
  CSlowPaymentTest() : CPaymentPageTest({1500, 0, 0}) {}
};

}  // namespace

TEST_F(CSlowPaymentTest, ClosingWhileAQueryIsUnderWayWaitsForItAndCancels) {
  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  TypeOnKeypad("8");
  Tap(Edit("EditAmount")->GetSelectButton());
  TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
  ASSERT_NE(confirm, nullptr);
  // Outcome 1 leaves the payment waiting for the payer, so the result dialog keeps querying.
  QTest::keyClicks(confirm->GetCodeEdit().GetEdit(), QString::fromStdString(PaymentCode(1)));
  Press(confirm, Qt::Key_Return);
  TFormPayFinishPrompt* result = nullptr;
  ASSERT_TRUE(
      WaitUntil([&] { return (result = m_Window->findChild<TFormPayFinishPrompt*>()); }, 10000));
  EXPECT_TRUE(result->GetTrade().IsPolling());
  const QPointer<TFormPayFinishPrompt> watched(result);
  Press(result, Qt::Key_Escape);
  // The dialog may go only after the query under way and the cancel have both been answered, each
  // 1.5 s late, hence the long wait.
  ASSERT_TRUE(WaitUntil([&] { return watched.isNull(); }, 15000) || WaitFreed(watched));
  CPayBillItem bill;
  std::string error;
  CTilloraDatabase bills(m_Simulated->Till().IniDb().GetSession(), m_Clock);
  ASSERT_TRUE(bills.GetBillBySheetNo(sheetNo, bill, error)) << error;
  EXPECT_TRUE(bill.Attributes & (uint64_t{1} << kTradeStateCancelled));
}

// A scanner types like a keyboard, a key every few milliseconds, and ends as it is set up to.
TEST_F(CPaymentPageTest, APaymentCodeScannedIntoTheAmountIsNoAmount) {
  const std::vector<std::vector<Qt::Key>> endings = {
      {Qt::Key_Return}, {Qt::Key_Return, Qt::Key_Enter}, {Qt::Key_Tab}};
  QLineEdit* amount = Edit("EditAmount")->GetEdit();
  for (const std::vector<Qt::Key>& ending : endings) {
    amount->setFocus();
    Edit("EditAmount")->SetValue("");
    for (const char key : std::string("12.5")) {
      // Typing and scanning differ here by pace on the till's clock: 250 ms between the cashier's
      // keys against 4 ms between the scanner's.
      m_Clock.Advance(250);
      QTest::keyClick(amount, key);
    }
    // Questions add up over the endings, so each round checks for exactly one more, even when the
    // ending is two keys.
    const size_t asked = m_Dialogs.Asked.size();
    m_Clock.Advance(300);
    for (const char key : PaymentCode(0)) {
      m_Clock.Advance(4);
      QTest::keyClick(amount, key);
    }
    for (const Qt::Key key : ending) {
      m_Clock.Advance(4);
      QTest::keyClick(amount, key);
    }
    // The scanned digits are taken out again and the amount typed before them stays.
    EXPECT_EQ(Edit("EditAmount")->GetValue(), "12.5") << ending.size();
    ASSERT_EQ(m_Dialogs.Asked.size(), asked + 1) << ending.size();
    EXPECT_EQ(m_Dialogs.Asked.back().Text,
              "That was a payment code: type the amount first, then scan the code.");
    QTest::qWait(20);
    EXPECT_EQ(m_Window->findChild<TFormPayConfirm*>(), nullptr);
  }
  // Typed by the cashier, Enter gathers the amount.
  m_Clock.Advance(500);
  // After a pause of 500 ms this Enter no longer belongs to the scan, so it opens the code dialog.
  QTest::keyClick(amount, Qt::Key_Return);
  EXPECT_NE(OpenDialog<TFormPayConfirm>(), nullptr);
}

TEST_F(CPaymentPageTest, TheStatusStripShowsTheHeadOfficesStateWhenTheTillSendsToOne) {
  QLabel* headOffice = Find<QLabel>(m_Window, "LabelHeadOffice");
  // Gives the strip more than a second to show a state it should not have.
  QTest::qWait(1100);
  EXPECT_FALSE(headOffice->isVisible());
  // A head office the till cannot name itself to refuses it at once.
  CTilloraTill& till = m_Simulated->Till();
  till.Options().StoreStringId = "";
  till.Options().HeadOffice.Host = "127.0.0.1";
  till.Options().HeadOffice.Database = "chain";
  std::string error;
  ASSERT_TRUE(till.Options().Save(error)) << error;
  EXPECT_FALSE(till.StartHeadOffice(error));
  const std::string refused = till.HeadOfficeStatus().Text();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(refused.rfind("Head office refused: ", 0), 0u) << refused;
  // The test does not tell the window about the refusal; the strip has to pick up the till's state
  // on its own.
  ASSERT_TRUE(WaitUntil([&] { return headOffice->isVisible(); }));
  EXPECT_EQ(headOffice->text().toStdString(), refused);
}

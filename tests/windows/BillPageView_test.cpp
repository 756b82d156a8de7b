/*
 * Checks the bill pages against one trade of 25 that the fixture really pays on the payment page.
 * Tests open a page by its button, press commands in the navigator or the popup menu, and read the
 * grid, the status text, the questions asked and the printer. Lists and print jobs run in the
 * background, so a test waits for the window to be idle before it reads a result. The days shown
 * follow the test clock, which the tests move forward.
 */
#include "pos/windows/bills/BillPageView.h"

#include "foundation/Qorvdatetime.h"
#include "pos/windows/refund/FormRefund.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvimagebutton.h"
#include "ui/controls/Qorvlabeledlists.h"

namespace {

// The bill pages of the main window over the simulated till, after one paid trade of 25.
class CBillPageViewTest : public CPaymentPageTest {
 protected:
  CBillPageViewTest() {
    // Read before paying, while the edit holds the number of the trade about to be made. The tests
    // look for the trade by it.
    m_PaidSheetNo = Edit("EditSheetNo")->GetValue();
    TypeOnKeypad("25");
    TFormPayFinishPrompt* result = GatherAndPay(0);
    EXPECT_NE(result, nullptr);
    if (!result) return;
    // The guarded pointer tells when the dialog is really freed. The raw pointer must not be used
    // after the key press.
    const QPointer<TFormPayFinishPrompt> watched(result);
    Press(result, Qt::Key_Escape);
    EXPECT_TRUE(WaitFreed(watched));
    // Takes the trade's own receipt off the printer, so that a later read returns only what the
    // test printed.
    m_Simulated->Printed();
  }

  CTilloraBillPageView* View() const {
    return Find<CTilloraBillPageView>(m_Window, "LayoutBillMain");
  }
  CQorvGridWithPopupMenu& Grid() const { return *View()->Grid().GetGrid(); }
  // Opens a bill page by its page button and waits for its list.
  void OpenPage(int pageButton) {
    // Only direct children count, so an index means a place in the bar itself: 1 is the online
    // bill page and 2 the local one.
    const QList<CQorvImageEx*> pages =
        Find<QWidget>(m_Window, "LayoutButtons")
            ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    Tap(pages.at(pageButton));
    WaitIdle();
  }
  void WaitIdle() const {
    EXPECT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }, 10000));
  }
  bool Enabled(const char* command) const {
    return View()->Grid().GetNavigator().FindByCommand(command)->GetControl()->isEnabled();
  }
  void Navigate(const char* command) {
    ASSERT_TRUE(TapCommand(View()->Grid().GetNavigator(), command));
    WaitIdle();
  }
  std::vector<bool> MenuEnabled() {
    // The entries are read while the menu is up, and it is hidden again so that it is not in the
    // way of the next tap.
    Grid().GetMenu().Popup();
    std::vector<bool> enabled;
    CQorvPopupMenuListBox& list = Grid().GetMenu().GetList();
    for (int i = 0; i < list.Count(); ++i)
      enabled.push_back(list.MenuItem(i)->flags() & Qt::ItemIsEnabled);
    Grid().GetMenu().Hide();
    return enabled;
  }

  std::string m_PaidSheetNo;
};

}  // namespace

TEST_F(CBillPageViewTest, TheLocalPageListsTheDayAndPagesThroughDays) {
  OpenPage(2);
  EXPECT_TRUE(View()->isVisible());
  EXPECT_EQ(View()->Grid().GetCaptionLabel()->text(), "Offline bill of Alipay Pay >>>");
  ASSERT_EQ(Grid().RowCount(), 1);
  EXPECT_EQ(Grid().GetValue(kBillColumnSheetNo, 0).AsString(), m_PaidSheetNo);
  EXPECT_EQ(Grid().GetValue(kBillColumnIncome, 0).AsString(), "25.00");
  EXPECT_EQ(View()->Grid().GetStatusLabel()->text().toStdString(),
            "Total 1 items,total income is 25.00,total outgo is 0.00,total cancelled is "
            "0.00,income and outgo add up is 25.00.");

  // Today: nothing later to page to; no row chosen: nothing to refund or print.
  EXPECT_FALSE(Enabled("BillNextDayPage"));
  EXPECT_FALSE(Enabled("BillNextMonthPage"));
  EXPECT_FALSE(Enabled("Refund"));
  EXPECT_FALSE(Enabled("Print"));
  // The first two entries are off while no row is chosen. The last one is on here because the list
  // has a row, and goes off on the empty day below.
  EXPECT_EQ(MenuEnabled(), (std::vector<bool>{false, false, true, true, true}));
  Grid().SelectRow(0);
  EXPECT_TRUE(Enabled("Refund"));
  EXPECT_TRUE(Enabled("Print"));
  EXPECT_EQ(View()->SelectedSheetNo(), m_PaidSheetNo);
  // The refund of the row proposes its name as the reason.
  Navigate("Refund");
  TFormRefund* refund = OpenDialog<TFormRefund>();
  ASSERT_NE(refund, nullptr);
  EXPECT_EQ(Find<CQorvLabeledEdit>(refund, "EditReason")->GetValue(),
            "Tillora Barcode Scan Payment refund");
  const QPointer<TFormRefund> watched(refund);
  Press(refund, Qt::Key_Escape);
  ASSERT_TRUE(WaitFreed(watched));

  Navigate("BillPriorDayPage");
  // The only trade is today's, so the day before is empty. Paging forward again must bring the row
  // back and stop at today.
  EXPECT_EQ(Grid().RowCount(), 0);
  EXPECT_TRUE(Enabled("BillNextDayPage"));
  EXPECT_EQ(MenuEnabled(), (std::vector<bool>{false, false, true, true, false}));
  Navigate("BillNextDayPage");
  EXPECT_EQ(Grid().RowCount(), 1);
  EXPECT_FALSE(Enabled("BillNextDayPage"));
}

TEST_F(CBillPageViewTest, ATillLeftRunningAcrossMidnightStartsTheNewDay) {
  OpenPage(2);
  ASSERT_EQ(Grid().RowCount(), 1);
  // Dates count in days, so adding 1 gives the next midnight and 1.0 / 86400 is one second. The
  // clock is set to 00:00:01 of the new day below.
  const double today = CQorvAppUtil::DateOf(m_Clock.Now());
  const auto dayText = [](double day, const char* format) {
    return CQorvAppUtil::FormatDateTime(format, day);
  };
  const auto sheetNo = [&] { return Edit("EditSheetNo")->GetValue(); };
  // A sheet number made by the till starts with its day in eight digits, which is how the change
  // of day is seen later.
  ASSERT_EQ(sheetNo().substr(0, 8), dayText(today, "yyyymmdd"));

  // The clock strip notices midnight within its second: the page shown moves to the new day.
  m_Clock.SetNow(today + 1 + 1.0 / 86400);
  ASSERT_TRUE(WaitUntil([&] {
    return View()->Grid().GetSecondTitle()->text().toStdString() ==
           "Bill date:" + dayText(today + 1, "yyyy-mm-dd");
  }));
  WaitIdle();
  EXPECT_EQ(Grid().RowCount(), 0);
  EXPECT_FALSE(Enabled("BillNextDayPage"));
  Navigate("BillPriorDayPage");
  // The trade has not moved with the clock: it is found one page back, on the day it was paid.
  EXPECT_EQ(Grid().RowCount(), 1);
  // The payment page's sheet number is one of the new day.
  EXPECT_EQ(sheetNo().substr(0, 8), dayText(today + 1, "yyyymmdd"));

  // A sheet number the cashier typed stays over the next midnight.
  Edit("EditSheetNo")->SetValue("OWN-SHEET-7");
  m_Clock.SetNow(today + 2 + 1.0 / 86400);
  // The sheet number is expected to stay as it is, so it cannot show that midnight was handled.
  // The date label can, and the check comes after it.
  ASSERT_TRUE(WaitUntil([&] {
    return Find<QLabel>(m_Window, "LabelDateTime")->text().toStdString().substr(0, 10) ==
           dayText(today + 2, "yyyy-mm-dd");
  }));
  EXPECT_EQ(sheetNo(), "OWN-SHEET-7");
}

TEST_F(CBillPageViewTest, RowsAndSummariesPrintAfterTheirQuestion) {
  // The gateway's statement of the day, made once the day is over.
  m_Clock.SetNow(m_Clock.Now() + 1);
  OpenPage(1);
  EXPECT_EQ(View()->Grid().GetCaptionLabel()->text(), "Online bill of Alipay Pay >>>");
  // The clock went forward by a whole day, so the day the trade was paid is now yesterday.
  Navigate("BillYesterday");
  ASSERT_GE(Grid().RowCount(), 1);
  Grid().SelectRow(0);

  // Without receipt copies nothing is asked.
  m_Simulated->Till().Options().PrintCopies = "";
  Navigate("Print");
  // The list of questions is never cleared in this test, so the counts 1, 2 and 3 also prove that
  // no step asked an extra one.
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Please set print copies in options.");

  m_Simulated->Till().Options().PrintCopies = "OneCopy";
  // One queued answer serves one question. With an empty queue the box would get its default
  // result instead.
  m_Dialogs.Answers = {kQorvMrOk};
  Navigate("Print");
  ASSERT_EQ(m_Dialogs.Asked.size(), 2u);
  EXPECT_EQ(m_Dialogs.Asked[1].Text,
            "Are you sure print the sheet which sheet no is \"" + m_PaidSheetNo + "\"?");
  WaitIdle();
  EXPECT_NE(m_Simulated->Printed().find("Payment Recipet"), std::string::npos);

  m_Dialogs.Answers = {kQorvMrOk};
  View()->AskPrintSummary(true);
  WaitIdle();
  ASSERT_EQ(m_Dialogs.Asked.size(), 3u);
  EXPECT_EQ(m_Dialogs.Asked[2].Text, "Are you sure print the online summary?");
  // Reading empties what has arrived so far, so both texts are looked up in one saved copy.
  const std::string printed = m_Simulated->Printed();
  EXPECT_NE(printed.find("Online Payment Summary"), std::string::npos);
  EXPECT_NE(printed.find("Sum Income: 25.00"), std::string::npos);

  // The export proposes the gateway and the day in the documents folder.
  Grid().GetMenu().Popup();
  CQorvPopupMenuListBox& list = Grid().GetMenu().GetList();
  // The click below goes by position, so this makes sure that the fifth entry is the export.
  ASSERT_EQ(list.MenuItem(4)->GetText(), "Export to Excel");
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualItemRect(list.Item(4)).center());
  ASSERT_TRUE(WaitUntil([&] { return !m_Dialogs.FileDialogs.empty(); }));
  // The day is cut from the sheet number: one that starts with 20240305 gives a proposal ending in
  // "/Alipay Pay 2024-03-05".
  EXPECT_TRUE(m_Dialogs.FileDialogs[0].ends_with("/Alipay Pay " + m_PaidSheetNo.substr(0, 4) + "-" +
                                                 m_PaidSheetNo.substr(4, 2) + "-" +
                                                 m_PaidSheetNo.substr(6, 2)))
      << m_Dialogs.FileDialogs[0];
}

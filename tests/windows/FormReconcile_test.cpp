/*
 * Works the bill pages and the reconcile window by simulated clicks and keys over a till with a
 * simulated gateway. The fixture leaves one trade both sides know, one only the gateway knows and
 * one only the till knows, so there is a mismatch in each direction. One test reconciles that day
 * from the next, records the trade the till lacks, then exports and prints; the other closes the
 * same day and checks its report. Work runs in the background, so the helpers wait for an idle
 * window before results are read.
 */
#include "pos/windows/reconcile/FormReconcile.h"

#include "pos/closeday/TilloraDayReports.h"
#include "pos/trade/TilloraPaymentPage.h"
#include "pos/trade/TilloraTrade.h"
#include "pos/windows/bills/BillPageView.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvimagebutton.h"
#include "ui/controls/Qorvlabeledlists.h"

#include <algorithm>

namespace {

// The bill pages over the simulated till after one trade of 25 paid through the window, one the
// gateway took that the till lacks, and a bill the gateway never saw.
class CReconcileWindowTest : public CPaymentPageTest {
 protected:
  // ASSERT cannot be used in a constructor, so a missing result dialog is reported by EXPECT and a
  // return; the other two bills are then not made and m_Lacking stays empty.
  CReconcileWindowTest() {
    TypeOnKeypad("25");
    TFormPayFinishPrompt* result = GatherAndPay(0);
    EXPECT_NE(result, nullptr);
    if (!result) return;
    const QPointer<TFormPayFinishPrompt> watched(result);
    Press(result, Qt::Key_Escape);
    EXPECT_TRUE(WaitFreed(watched));
    m_Lacking = PayAtGatewayOnly();
    RecordUnknown();
    // Reads off what the set-up printed, so that the tests look at their own printing.
    m_Simulated->Printed();
  }

  CTilloraTill& Till() { return m_Simulated->Till(); }

  // Pays 7.00 by driving the page model and the trade directly, without the payment window.
  // Returns the sheet number, under which the till has no paid bill.
  std::string PayAtGatewayOnly() {
    // Clock values count days, so 1.0 / 86400 is one second.
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    CTilloraPaymentPage page(Till());
    page.ResetGoods();
    page.AmountChanged("7.00");
    const std::string sheetNo = page.NewSheetNo();
    EXPECT_TRUE(page.PrepareGateway("Tea", sheetNo));
    // The trade's waits move the manual clock instead of taking real time.
    CThreadCheckOrderStatus::CSleep sleep = [this](unsigned ms) { m_Clock.Advance(ms); };
    CTilloraTrade trade(Till(), *Till().Gateways().CurrentGateway(), sleep);
    std::string error;
    EXPECT_TRUE(trade.Pay(PaymentCode(0), error)) << error;
    return sheetNo;
  }

  // Writes a paid bill of 5.00 straight into the till's bills and sends nothing to the gateway.
  // The current gateway's identity and the present time put it in the same statement day as the
  // other trades.
  void RecordUnknown() {
    CPayBillItem bill;
    Till().Gateways().CurrentGateway()->FillBillIdentity(bill);
    bill.SheetNo = "20990101000000001";
    bill.TradeTime = m_Clock.Now();
    bill.Total = bill.Payment = bill.Income = 5;
    bill.SetAttribute(kTradeStatePaid, true);
    std::string error;
    EXPECT_TRUE(Till().Bills().InsertBill(bill, error)) << error;
  }

  CTilloraBillPageView* View() const {
    return Find<CTilloraBillPageView>(m_Window, "LayoutBillMain");
  }
  void OpenPage(int pageButton) {
    // Only direct children count, so a picture button nested deeper cannot shift the page indexes.
    const QList<CQorvImageEx*> pages =
        Find<QWidget>(m_Window, "LayoutButtons")
            ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    Tap(pages.at(pageButton));
    WaitIdle(*m_Window);
  }
  static void WaitIdle(const TQorvFormBase& window) {
    EXPECT_TRUE(WaitUntil([&] { return !window.IsRunningInBackground(); }, 10000));
  }
  // False when the command could not be tapped. The wait before returning lets the caller read the
  // page's new content at once.
  bool Navigate(const char* command) {
    const bool tapped = TapCommand(View()->Grid().GetNavigator(), command);
    WaitIdle(*m_Window);
    return tapped;
  }
  // Taps the grid menu's item `index`; the items' enabled states before.
  static std::vector<bool> Menu(CQorvGridWithPopupMenu& grid, int index = -1) {
    grid.GetMenu().Popup();
    CQorvPopupMenuListBox& list = grid.GetMenu().GetList();
    std::vector<bool> enabled;
    for (int i = 0; i < list.Count(); ++i)
      enabled.push_back(list.MenuItem(i)->flags() & Qt::ItemIsEnabled);
    // Without an index the menu is only read and must be hidden again. With one, the click merely
    // queues the item, so callers wait for its effect.
    if (index < 0)
      grid.GetMenu().Hide();
    else
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                        list.visualItemRect(list.Item(index)).center());
    return enabled;
  }
  // Gives -1 when no row has the sheet number; callers check for that before using the row.
  static int RowOf(const CQorvGrid& grid, const std::string& sheetNo) {
    for (int row = 0; row < grid.RowCount(); ++row)
      if (grid.GetValue(TFormReconcile::kColumnSheetNo, row).AsString() == sheetNo) return row;
    return -1;
  }

  std::string m_Lacking;
};

}  // namespace

TEST_F(CReconcileWindowTest, TheDaysMismatchesWithTheirActionsExportAndPrint) {
  // One whole day on, the fixture's trades are yesterday's, which is the day chosen below.
  m_Clock.SetNow(m_Clock.Now() + 1);
  OpenPage(1);
  ASSERT_TRUE(Navigate("BillYesterday"));
  ASSERT_TRUE(Navigate("Reconcile"));
  TFormReconcile* window = OpenDialog<TFormReconcile>();
  ASSERT_NE(window, nullptr);
  WaitIdle(*window);
  CQorvGridWithPopupMenu& grid = window->Grid();
  // The trade of 25 agrees on both sides and gets no row, which leaves the 7.00 and the 5.00.
  ASSERT_EQ(grid.RowCount(), 2);
  const int lacking = RowOf(grid, m_Lacking);
  const int unknown = RowOf(grid, "20990101000000001");
  ASSERT_GE(lacking, 0);
  ASSERT_GE(unknown, 0);
  EXPECT_EQ(grid.GetValue(TFormReconcile::kColumnCategory, lacking).AsString(),
            "Paid at the gateway, no paid bill here");
  EXPECT_EQ(grid.GetValue(TFormReconcile::kColumnLocal, lacking).AsString(), "");
  EXPECT_EQ(grid.GetValue(TFormReconcile::kColumnStatement, lacking).AsString(), "7.00");
  EXPECT_EQ(grid.GetValue(TFormReconcile::kColumnCategory, unknown).AsString(),
            "Paid here, unknown to the gateway");
  EXPECT_EQ(grid.GetValue(TFormReconcile::kColumnLocal, unknown).AsString(), "5.00");
  // Money one side lacks shows red.
  EXPECT_EQ(grid.GetModel().RowColour(lacking), QColor(0xf6, 0xc9, 0xc9));
  // The colour must also reach the view through the model's background role, not only through
  // RowColour.
  const QModelIndex cell = grid.GetModel().index(unknown, 1);
  EXPECT_EQ(grid.GetModel().data(cell, Qt::BackgroundRole).value<QColor>(),
            QColor(0xf6, 0xc9, 0xc9));

  // Only the row the gateway took offers to be recorded, and only after its question.
  grid.SelectRow(unknown);
  // Item 0 records the trade, item 2 exports and item 3 prints; the last two do not depend on the
  // selected row.
  EXPECT_EQ(Menu(grid), (std::vector<bool>{false, false, true, true}));
  grid.SelectRow(lacking);
  m_Dialogs.Answers = {kQorvMrCancel};
  EXPECT_EQ(Menu(grid, 0), (std::vector<bool>{true, false, true, true}));
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 1; }));
  EXPECT_EQ(m_Dialogs.Asked[0].Text,
            "Record the trade " + m_Lacking + " from the statement as paid?");
  WaitIdle(*window);
  // Cancel leaves the mismatch in place.
  EXPECT_EQ(grid.RowCount(), 2);
  m_Dialogs.Answers = {kQorvMrOk};
  Menu(grid, 0);
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 2; }));
  // Once recorded, the trade matches the statement and its row goes. The list is refilled in the
  // background, so both the idle state and the new count are waited for.
  ASSERT_TRUE(
      WaitUntil([&] { return !window->IsRunningInBackground() && grid.RowCount() == 1; }, 10000));
  CPayBillItem recorded;
  std::string error;
  ASSERT_TRUE(Till().Bills().GetBillBySheetNo(m_Lacking, recorded, error)) << error;
  EXPECT_TRUE(recorded.HasAttribute(kTradeStateFromStatement));

  // The export proposes the gateway and the day; the print lists the rows.
  Menu(grid, 2);
  ASSERT_TRUE(WaitUntil([&] { return !m_Dialogs.FileDialogs.empty(); }));
  EXPECT_TRUE(m_Dialogs.FileDialogs[0].ends_with(" Reconciliation")) << m_Dialogs.FileDialogs[0];
  Menu(grid, 3);
  std::string printed;
  // The menu runs its item once the loop turns; the printer gets the job after that.
  WaitUntil(
      [&] {
        printed += m_Simulated->Printed();
        // True once two lines end in "=". With none, both searches give npos, and with one, both
        // give the same position, so the wait goes on; output is added up because it can arrive in
        // pieces.
        return printed.find("=\r\n") != printed.rfind("=\r\n");
      },
      10000);
  WaitIdle(*window);
  EXPECT_NE(printed.find("Reconciliation"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Paid here, unknown to the gateway\r\n20990101000000001\r\nHere 5.00, "
                         "at the gateway -"),
            std::string::npos)
      << printed;
  const QPointer<TFormReconcile> watched(window);
  Press(window, Qt::Key_Escape);
  EXPECT_TRUE(WaitFreed(watched));
}

TEST_F(CReconcileWindowTest, TheLocalPageClosesTheDayPrintsAndExportsItsReport) {
  OpenPage(1);
  // Closing the day is offered on page 2 only, while page 1 has the reconciliation.
  EXPECT_EQ(View()->Grid().GetNavigator().FindByCommand("CloseDay"), nullptr);
  EXPECT_NE(View()->Grid().GetNavigator().FindByCommand("Reconcile"), nullptr);
  OpenPage(2);
  CTempDir folder;
  m_Dialogs.Files = {folder.File("day")};
  // Answers are used in order: close the day, export the report, and decline the third question.
  m_Dialogs.Answers = {kQorvMrOk, kQorvMrOk, kQorvMrCancel};
  ASSERT_TRUE(Navigate("CloseDay"));
  EXPECT_TRUE(m_Dialogs.Asked.at(0).Text.starts_with("Close the day ")) << m_Dialogs.Asked[0].Text;
  const std::string printed = m_Simulated->Printed();
  EXPECT_NE(printed.find("Day report No. 1"), std::string::npos) << printed;
  // 25.00 and 5.00 make the 30.00; the 7.00 is not among the till's bills and so is not counted.
  EXPECT_NE(printed.find("Payments: 2, 30.00"), std::string::npos) << printed;
  std::vector<STilloraDayReport> reports;
  std::string error;
  ASSERT_TRUE(CTilloraDayReports(Till().IniDb().GetSession()).List(reports, error)) << error;
  EXPECT_EQ(reports.size(), 1u);

  // The report as a workbook, the reconciliation's rows under its lines.
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 3; }, 10000));
  EXPECT_EQ(m_Dialogs.Asked[1].Text, "The day is closed: report 1. Export it to a spreadsheet?");
  std::string strings;
  // A workbook is a zip archive that keeps its cell texts in this entry. The chosen name "day" had
  // no extension, so .xlsx was added on saving.
  ASSERT_TRUE(ZipEntry(ReadFileBytes(folder.File("day.xlsx")), "xl/sharedStrings.xml", strings));
  for (const char* text : {"Day report No. 1", "Payments: 2, 30.00", "Category"})
    EXPECT_NE(strings.find(text), std::string::npos) << text;
}

#include "ui/controls/Qorvgridwithpopupmenu.h"

#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QHeaderView>

namespace {

QString Cell(const CQorvGrid& grid, int gridColumn, int row) {
  return grid.model()->index(row, gridColumn).data().toString();
}

}  // namespace

TEST_F(CWindowTest, RowNumbersComeFirstWhileColumnIndexesCountDataColumns) {
  CQorvGrid grid;
  grid.AddColumn("Name", 180);
  grid.AddColumn("Total", 60);
  grid.SetRowCount(3);
  grid.SetValue(0, 0, "Coffee");
  grid.SetValue(1, 2, "12.50");
  grid.ShowRowNumbers(true);
  grid.show();

  ASSERT_EQ(grid.model()->columnCount(), 3);
  EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "No.");
  EXPECT_EQ(grid.columnWidth(0), 40);
  EXPECT_EQ(grid.columnWidth(1), 180);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(grid, 0, row), QString::number(row + 1));
  EXPECT_EQ(grid.Column(0)->Header, "Name");
  EXPECT_EQ(Cell(grid, 1, 0), "Coffee");
  EXPECT_EQ(Cell(grid, 2, 2), "12.50");
  EXPECT_EQ(grid.ColumnCount(), 2);
  EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 25);

  grid.ShowRowNumbers(false);
  EXPECT_EQ(Cell(grid, 0, 0), "Coffee");
  grid.ClearColumns(true);
  EXPECT_EQ(grid.model()->columnCount(), 0);
}

TEST_F(CWindowTest, AValueBeyondTheStoredRowsGrowsItsColumn) {
  CQorvGrid grid;
  CQorvGridColumnData* column = grid.AddColumn("Name", 100);
  grid.SetRowCount(3);
  EXPECT_TRUE(grid.SetValue(0, 10, "late"));
  EXPECT_EQ(column->Values.size(), 11u);
  for (int row = 3; row < 10; ++row) EXPECT_EQ(grid.GetValue(0, row).AsString(), "") << row;
  EXPECT_EQ(grid.GetValue(0, 10).AsString(), "late");
  EXPECT_EQ(grid.GetValue(0, 11).AsString(), "");
  EXPECT_EQ(grid.GetValue(5, 0).AsString(), "");
  EXPECT_FALSE(grid.SetValue(1, 0, "no column"));
  EXPECT_EQ(grid.RowCount(), 3);
}

TEST_F(CWindowTest, TheSelectColumnTogglesTheRowItIsClickedIn) {
  CQorvGrid grid;
  grid.AddColumn("Name", 100);
  grid.SetRowCount(2);
  grid.ShowRowNumbers(true);
  grid.ShowSelectColumn(true);
  grid.resize(300, 200);
  grid.show();
  std::vector<std::pair<int, int>> clicks;
  grid.OnClick = [&clicks](int column, int row) { clicks.emplace_back(column, row); };
  const QRect cell = grid.visualRect(grid.model()->index(1, 1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(grid.IsRowSelected(1));
  EXPECT_FALSE(grid.IsRowSelected(0));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_FALSE(grid.IsRowSelected(1));
  // The select column lies before the data columns.
  EXPECT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], std::make_pair(-1, 1));
}

TEST_F(CWindowTest, ARightClickSelectsTheRowBeforeThePopupOpens) {
  QWidget window;
  auto* grid = new CQorvGridWithPopupMenu(&window);
  grid->AddColumn("Sheet", 150);
  grid->SetRowCount(4);
  for (int row = 0; row < 4; ++row) grid->SetValue(0, row, std::to_string(row));
  grid->setGeometry(0, 0, 300, 200);
  int selectedWhenOpened = -2;
  grid->GetMenu().SetOnPopup([&] { selectedWhenOpened = grid->SelectedRow(); });
  std::vector<std::string> chosen;
  grid->AddMenuItem("Refund", [&chosen] { chosen.push_back("Refund"); });
  grid->GetMenu().AddSeparator();
  grid->AddMenuItem("Print", [&chosen] { chosen.push_back("Print"); });
  window.show();

  const QRect row2 = grid->visualRect(grid->model()->index(2, 0));
  QTest::mousePress(grid->viewport(), Qt::RightButton, {}, row2.center());
  QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, row2.center());
  EXPECT_EQ(selectedWhenOpened, 2);
  ASSERT_TRUE(grid->GetMenu().IsVisible());
  EXPECT_EQ(grid->GetMenu().Placement, 5);
  EXPECT_EQ(grid->GetMenu().Point, grid->viewport()->mapToGlobal(row2.center()));

  CQorvPopupMenuListBox& list = grid->GetMenu().GetList();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.visualItemRect(list.Item(1)).height(), 5);
  EXPECT_EQ(list.visualItemRect(list.Item(0)).height(), 40);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualItemRect(list.Item(1)).center());
  EXPECT_TRUE(grid->GetMenu().IsVisible());
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualItemRect(list.Item(2)).center());
  EXPECT_FALSE(grid->GetMenu().IsVisible());
  // The handler runs after the click has finished.
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(WaitUntil([&chosen] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"Print"});
}

// The menu without a pointer: the menu key (or Shift+F10) opens it under the selected row with
// the keys' focus, the arrows move over its items, Enter chooses one, Esc closes it, and the grid
// keeps the window's focus.
TEST_F(CWindowTest, TheMenuKeyOpensTheMenuWhoseItemsTheKeysChoose) {
  QWidget window;
  auto* grid = new CQorvGridWithPopupMenu(&window);
  grid->AddColumn("Sheet", 150);
  grid->SetRowCount(4);
  grid->setGeometry(0, 0, 300, 200);
  std::vector<std::string> chosen;
  grid->AddMenuItem("Refund", [&chosen] { chosen.push_back("Refund"); });
  grid->GetMenu().AddSeparator();
  grid->AddMenuItem("Print", [&chosen] { chosen.push_back("Print"); });
  ShowActive(&window);
  grid->setFocus();
  grid->SelectRow(1);

  QTest::keyClick(grid, Qt::Key_Menu);
  ASSERT_TRUE(grid->GetMenu().IsVisible());
  const QRect row1 = grid->visualRect(grid->model()->index(1, 0));
  EXPECT_EQ(grid->GetMenu().Point, grid->viewport()->mapToGlobal(row1.bottomLeft()));
  CQorvPopupMenuListBox& list = grid->GetMenu().GetList();
  EXPECT_TRUE(QTest::qWaitFor([&list] { return QApplication::focusWidget() == &list; }));
  // Down past the separator to the last item.
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_FALSE(grid->GetMenu().IsVisible());
  EXPECT_TRUE(WaitUntil([&chosen] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"Print"});

  QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(grid->GetMenu().IsVisible());
  QTest::keyClick(&list, Qt::Key_Escape);
  EXPECT_FALSE(grid->GetMenu().IsVisible());
  // The window gets its focus back with its turn: the grid.
  EXPECT_EQ(window.focusWidget(), grid);
  EXPECT_EQ(chosen.size(), 1u);
}

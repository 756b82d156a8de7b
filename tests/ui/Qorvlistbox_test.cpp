/*
 * Checks the list box by keyboard and item geometry, and the popup menu that shows its items in
 * such a list. Hidden items stay in the list and keep their index, but the selection steps over
 * them. A menu's size depends on the items present once its OnPopup handler has run, and
 * QorvPopupPosition turns a size and a placement number into a screen position.
 */
#include "ui/controls/Qorvlistboxex.h"
#include "ui/controls/Qorvpopupmenu.h"

#include "tests/support/WindowTest.h"

#include <QCheckBox>
#include <QLabel>

namespace {

void Fill(CQorvListBox& list, int count) {
  for (int i = 0; i < count; ++i) list.AddItem("Item " + std::to_string(i));
}

}  // namespace

TEST_F(CWindowTest, KeysMoveToTheNearestVisibleItemAndPageByAFifth) {
  CQorvListBox list;
  // A fifth of the list is 2, whether the two hidden items count or not, so PageDown goes from 0
  // to 2. Down then skips 3 and lands on 4.
  Fill(list, 12);
  list.Item(3)->setHidden(true);
  list.Item(11)->setHidden(true);
  list.show();
  list.SelectIndex(0);
  const struct {
    Qt::Key key;
    int expected;
  } steps[] = {
      {Qt::Key_PageDown, 2}, {Qt::Key_Down, 4},                         // 3 is hidden
      {Qt::Key_Up, 2},       {Qt::Key_PageDown, 4}, {Qt::Key_End, 10},  // 11 is hidden
      {Qt::Key_Right, 10},   {Qt::Key_Home, 0},     {Qt::Key_Left, 0}, {Qt::Key_PageUp, 0},
  };
  for (const auto& step : steps) {
    QTest::keyClick(&list, step.key);
    EXPECT_EQ(list.SelectedIndex(), step.expected) << step.key;
  }

  CQorvListBox small;
  Fill(small, 3);
  small.SelectIndex(0);
  // A fifth of 3 items is 0 in whole numbers, yet the key still moves by one.
  QTest::keyClick(&small, Qt::Key_PageDown);
  EXPECT_EQ(small.SelectedIndex(), 1);
}

TEST_F(CWindowTest, ItemsAreFortyHighOrFiftyWithTheirDetail) {
  CQorvListBoxEx list;
  list.resize(300, 300);
  CQorvListBoxItemEx* item = static_cast<CQorvListBoxItemEx*>(list.AddItem("Online Consume"));
  item->SetDetail("Amount:1  Price:12.5000");
  item->SetNumber("1");
  list.show();
  EXPECT_EQ(list.visualItemRect(item).height(), 40);
  EXPECT_FALSE(Find<QLabel>(item->GetCells(), "LabelDetail")->isVisible());
  list.SetItemStyle(true, true);
  EXPECT_EQ(list.visualItemRect(item).height(), 50);
  EXPECT_TRUE(Find<QLabel>(item->GetCells(), "LabelDetail")->isVisible());
  EXPECT_EQ(item->GetText(), "Online Consume");
  EXPECT_EQ(item->GetDetail(), "Amount:1  Price:12.5000");
  EXPECT_FALSE(Find<QCheckBox>(item->GetCells(), "CheckItem")->isVisible());
  list.ShowCheckboxes(true);
  EXPECT_TRUE(Find<QCheckBox>(item->GetCells(), "CheckItem")->isVisible());
}

TEST(PopupPositionTest, EachPlacementHasItsPlace) {
  // The far edges give 800 - 200 = 600 and 600 - 87 = 513. QRect's centre rounds down to 399,299,
  // so centring gives 399 - 100 = 299 and 299 - 43 = 256. Placement -1 is centred on the owner, as
  // 6 is.
  const QRect screen(0, 0, 800, 600);
  const QRect owner(100, 100, 400, 300);
  const QSize size(200, 87);
  const struct {
    int placement;
    QPoint expected;
  } cases[] = {
      {0, {0, 0}},     {1, {600, 0}}, {2, {0, 513}},   {3, {600, 513}},
      {4, {299, 256}}, {5, {33, 44}}, {6, {199, 206}}, {-1, {199, 206}},
  };
  for (const auto& test : cases)
    EXPECT_EQ(QorvPopupPosition(test.placement, {33, 44}, size, screen, owner), test.expected)
        << test.placement;
}

TEST_F(CWindowTest, APopupMenuIsSizedToItsItemsEachTimeItOpens) {
  QWidget owner;
  owner.show();
  CQorvPopupMenu menu(&owner);
  menu.AddItem("Print Online Summary / Payment Money", {});
  menu.AddSeparator();
  menu.AddItem("Refund", {});
  int opened = 0;
  // Adds the item just at the second opening, so the first size is a baseline. The 40 more
  // afterwards show that the handler runs before the menu is measured.
  menu.SetOnPopup([&] {
    ++opened;
    if (opened == 2) menu.AddItem("Print", {});
  });
  menu.Popup();
  const QSize first = menu.GetWindow().size();
  EXPECT_EQ(first.height(), 40 + 5 + 40 + 2);
  EXPECT_GE(first.width(),
            menu.GetList().fontMetrics().horizontalAdvance("Print Online Summary / Payment Money"));
  menu.Hide();
  menu.Popup();
  EXPECT_EQ(menu.GetWindow().height(), first.height() + 40);
  EXPECT_EQ(opened, 2);
}

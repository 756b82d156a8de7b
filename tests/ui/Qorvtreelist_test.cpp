/*
 * Builds one small tree for each test, changes it by calls, keys or the mouse, and compares the
 * texts of the rows still shown. That single string covers order, nesting and visibility at once.
 * Rows under a closed parent stay in the list and are left out because they are hidden. The steps
 * of a test build on each other, since the open and closed nodes carry over from one step to the
 * next.
 */
#include "ui/controls/Qorvtreelist.h"

#include "tests/support/WindowTest.h"

#include <QLabel>

namespace {

// root
//   a
//     a1
//     a2
//   b
//     b1
class CTreeListTest : public CWindowTest {
 protected:
  CTreeListTest() {
    m_Root = m_Tree.AddRoot("root");
    m_A = m_Tree.AddChild(m_Root, "a");
    m_B = m_Tree.AddChild(m_Root, "b");
    m_Tree.AddChild(m_B, "b1");
    // Added late: it still goes under its parent, before b.
    m_Tree.AddChild(m_A, "a1");
    m_Tree.AddChild(m_A, "a2");
    // Captions, row heights and click points are measured on real geometry, so the tree needs a
    // size and must be shown.
    m_Tree.resize(300, 400);
    m_Tree.show();
  }

  std::string Shown() const {
    std::string shown;
    for (int index = 0; index < m_Tree.Count(); ++index) {
      if (m_Tree.TreeItem(index)->isHidden()) continue;
      if (!shown.empty()) shown += " ";
      shown += m_Tree.TreeItem(index)->GetText();
    }
    return shown;
  }

  CQorvTreeList m_Tree;
  CQorvTreeListItem* m_Root;
  CQorvTreeListItem* m_A;
  CQorvTreeListItem* m_B;
};

}  // namespace

TEST_F(CTreeListTest, ChildrenStandUnderTheirParentIndentedByDepthAndParentsOpen) {
  EXPECT_EQ(Shown(), "root a a1 a2 b b1");
  EXPECT_TRUE(m_Root->Expanded && m_A->Expanded && m_B->Expanded);
  const auto captionLeft = [this](int index) {
    const QLabel* caption =
        m_Tree.itemWidget(m_Tree.TreeItem(index))->findChild<QLabel*>("LabelCaption");
    // Each row has a widget of its own, so left edges compare only after mapping to the shared
    // viewport.
    return caption->mapTo(m_Tree.viewport(), QPoint(0, 0)).x();
  };
  EXPECT_EQ(captionLeft(1) - captionLeft(0), CQorvTreeList::kIndentStep);  // a under root
  EXPECT_EQ(captionLeft(2) - captionLeft(1), CQorvTreeList::kIndentStep);  // a1 under a
  EXPECT_EQ(m_Tree.visualItemRect(m_A).height(), CQorvTreeListItem::kNominalHeight);
}

TEST_F(CTreeListTest, CollapsingHidesEveryDescendantAndExpandingShowsWhatWasOpen) {
  m_Tree.Collapse(m_A);
  EXPECT_EQ(Shown(), "root a b b1");
  m_Tree.Collapse(m_Root);
  EXPECT_EQ(Shown(), "root");
  EXPECT_EQ(m_Tree.visualItemRect(m_B).height(), 0);
  EXPECT_FALSE(m_B->flags() & Qt::ItemIsSelectable);
  // a stays collapsed inside its parent; b stays open.
  m_Tree.Expand(m_Root);
  EXPECT_EQ(Shown(), "root a b b1");
  m_Tree.Expand(m_A);
  EXPECT_EQ(Shown(), "root a a1 a2 b b1");
}

TEST_F(CTreeListTest, KeysAndDoubleClicksToggleNodesAndLeavesAskForChildren) {
  std::vector<std::string> asked;
  m_Tree.OnLoadChildren = [&](CQorvTreeListItem& item) {
    // The new child's text shows who asked: loading b1 adds b1x.
    asked.push_back(item.GetText());
    m_Tree.AddChild(&item, item.GetText() + "x");
  };
  m_Tree.SelectItem(m_A);
  QTest::keyClick(&m_Tree, Qt::Key_Return);
  EXPECT_EQ(Shown(), "root a b b1");
  QTest::keyClick(&m_Tree, Qt::Key_Right);
  EXPECT_EQ(Shown(), "root a a1 a2 b b1");
  QTest::keyClick(&m_Tree, Qt::Key_Left);
  EXPECT_EQ(Shown(), "root a b b1");

  // A leaf loads its children when it is opened, unless the tree says it cannot.
  m_Tree.SelectIndex(m_Tree.row(m_B) + 1);  // b1
  // The filter refuses just b1, so Return on that leaf must not reach OnLoadChildren.
  m_Tree.CanLoadChildren = [](CQorvTreeListItem& item) { return item.GetText() != "b1"; };
  QTest::keyClick(&m_Tree, Qt::Key_Return);
  EXPECT_TRUE(asked.empty());
  m_Tree.CanLoadChildren = nullptr;
  QTest::keyClick(&m_Tree, Qt::Key_Right);
  EXPECT_EQ(asked, std::vector<std::string>{"b1"});
  EXPECT_EQ(Shown(), "root a b b1 b1x");

  DoubleTap(m_Tree.viewport(), m_Tree.visualItemRect(m_B).center());
  ASSERT_TRUE(WaitUntil([&] { return !m_B->Expanded; }));
  // b1x goes too, although b1 itself was not closed: one closed ancestor is enough to hide a row.
  EXPECT_EQ(Shown(), "root a b");
  Tap(m_Tree.itemWidget(m_B)->findChild<QWidget*>("ImageNode"));
  EXPECT_EQ(Shown(), "root a b b1 b1x");

  m_Tree.ClearChildren(m_B);
  EXPECT_EQ(Shown(), "root a b");
  EXPECT_FALSE(m_B->HasChildren);
}

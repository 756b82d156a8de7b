#include "tests/windows/WindowWalkFixture.h"
#include "ui/controls/Qorvurllinklabel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

bool IsButton(const QWidget& widget) {
  return qobject_cast<const QAbstractButton*>(&widget) || widget.objectName() == "QorvImageButton";
}

// Whatever a cashier works with: buttons, picture buttons, links, edits, lists and grids.
bool IsCommand(const QWidget& widget) {
  const auto* memo = qobject_cast<const QPlainTextEdit*>(&widget);
  return IsButton(widget) || qobject_cast<const CQorvUrlLinkLabel*>(&widget) ||
         qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
         (qobject_cast<const QAbstractItemView*>(&widget) &&
          !qobject_cast<const QHeaderView*>(&widget)) ||
         (memo && !memo->isReadOnly());
}

std::string Describe(const QWidget& widget) {
  QString name = widget.accessibleName();
  if (name.isEmpty()) name = widget.objectName();
  if (widget.parentWidget()) name += " in " + widget.parentWidget()->objectName();
  return widget.metaObject()->className() + std::string(" \"") + name.toStdString() + "\"";
}

// The commands shown in `window` that a screen reader could not name.
std::vector<std::string> UnnamedCommands(const QWidget& window) {
  std::vector<std::string> unnamed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || !IsCommand(*widget)) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
      unnamed.push_back(Describe(*widget));
  }
  return unnamed;
}

// 9 mm on a 15-inch 4:3 screen of 1024 x 768 pixels, 0.2977 mm a pixel, at scale 1.
constexpr int kSmallestTouchTarget = 31;

// The commands shown in `window` too small for a finger.
std::vector<std::string> SmallTargets(const QWidget& window) {
  std::vector<std::string> small;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || !IsButton(*widget)) continue;
    if (widget->width() < kSmallestTouchTarget || widget->height() < kSmallestTouchTarget)
      small.push_back(Describe(*widget) + ": " + std::to_string(widget->width()) + " x " +
                      std::to_string(widget->height()));
  }
  return small;
}

// What pressing Tab visits in `window` from the control with the focus: every stop once, and
// whether the last Tab came back to the first.
struct STabWalk {
  std::vector<QWidget*> Stops;
  bool Round = false;
};

STabWalk WalkTabs(QWidget& window) {
  STabWalk walk;
  // Without a focus the window takes the key and starts at its first stop.
  if (!window.focusWidget()) QTest::keyClick(&window, Qt::Key_Tab);
  QWidget* first = window.focusWidget();
  if (!first) return walk;
  walk.Stops.push_back(first);
  for (qsizetype step = window.findChildren<QWidget*>().size(); step > 0; --step) {
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QWidget* now = window.focusWidget();
    walk.Round = now == first;
    if (!now || std::find(walk.Stops.begin(), walk.Stops.end(), now) != walk.Stops.end()) break;
    walk.Stops.push_back(now);
  }
  return walk;
}

// The scroll boxes that hold `widget`, outermost first.
std::vector<const QScrollArea*> ScrollBoxesAround(const QWidget& widget, const QWidget& window) {
  std::vector<const QScrollArea*> boxes;
  for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget())
    if (const auto* box = qobject_cast<const QScrollArea*>(up)) boxes.insert(boxes.begin(), box);
  return boxes;
}

// Where `widget` stands as read beside `other`: within a scroll box they share, in the box's
// contents, however far it is scrolled; in a box `other` is not in, where the box stands.
QRect ReadingPlace(const QWidget& widget, const QWidget& other, const QWidget& window) {
  const std::vector<const QScrollArea*> mine = ScrollBoxesAround(widget, window);
  const std::vector<const QScrollArea*> theirs = ScrollBoxesAround(other, window);
  size_t shared = 0;
  while (shared < mine.size() && shared < theirs.size() && mine[shared] == theirs[shared]) ++shared;
  const QWidget* frame = shared > 0 ? mine[shared - 1]->widget() : &window;
  const QWidget* shown = shared < mine.size() ? mine[shared] : &widget;
  return QRect(shown->mapTo(frame, QPoint()), shown->size());
}

// True when `after` is read after `before`: on a later line, or further right on the same one.
bool ReadsAfter(const QWidget& before, const QWidget& after, const QWidget& window) {
  const QRect from = ReadingPlace(before, after, window);
  const QRect to = ReadingPlace(after, before, window);
  const bool nextLine = to.top() > from.bottom();
  const bool sameLine = to.top() <= from.bottom() && to.bottom() >= from.top();
  return nextLine || (sameLine && to.left() > from.right());
}

// The steps of the round that go back up or to the left. Once round, Tab goes back to the top
// once: more than one such step is a stop out of reading order.
std::vector<std::string> StepsBack(const std::vector<QWidget*>& stops, const QWidget& window) {
  std::vector<std::string> back;
  for (size_t i = 0; i < stops.size(); ++i) {
    const QWidget& from = *stops[i];
    const QWidget& to = *stops[(i + 1) % stops.size()];
    if (!ReadsAfter(from, to, window)) back.push_back(Describe(from) + " -> " + Describe(to));
  }
  return back.size() > 1 ? back : std::vector<std::string>{};
}

// The commands shown and enabled in `window` that Tab never reached.
std::vector<std::string> Unreached(const QWidget& window, const std::vector<QWidget*>& stops) {
  std::vector<std::string> unreached;
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (widget->isVisibleTo(&window) && widget->isEnabled() && IsCommand(*widget) &&
        std::find(stops.begin(), stops.end(), widget) == stops.end())
      unreached.push_back(Describe(*widget));
  return unreached;
}

// Where the focus is when a window or page opens: the control a scanner types into, the amount to
// be refunded, the grid of a bill page, else a dialog's first button or its list.
const std::map<std::string, const char*> kFirstFocus = {
    {"payment page", "EditAmount"},       {"code dialog", "EditCode"},
    {"online bill page", "GridBills"},    {"local bill page", "GridBills"},
    {"result dialog", "LayoutButtons"},   {"refund dialog", "EditRefundAmount"},
    {"about window", "LayoutButtons"},    {"message box", "LayoutButtons"},
    {"selection dialog", "ListBoxItems"}, {"language dialog", "ListBoxItems"},
    {"receipt preview", "LayoutButtons"}, {"reconcile window", "LayoutButtons"},
};

class CAccessibilityTest : public CWindowWalkTest {
 protected:
  static void CheckTabs(QWidget& window, const char* what);
};

void CAccessibilityTest::CheckTabs(QWidget& window, const char* what) {
  if (const auto rule = kFirstFocus.find(what); rule != kFirstFocus.end()) {
    const QWidget* expected = window.findChild<QWidget*>(rule->second);
    ASSERT_NE(expected, nullptr) << what;
    ASSERT_NE(window.focusWidget(), nullptr) << what;
    EXPECT_TRUE(expected == window.focusWidget() || expected->isAncestorOf(window.focusWidget()))
        << what << ": the focus is on " << Describe(*window.focusWidget());
  }
  const STabWalk walk = WalkTabs(window);
  ASSERT_FALSE(walk.Stops.empty()) << what << ": nothing has the focus";
  EXPECT_TRUE(walk.Round) << what << ": Tab does not come back to " << Describe(*walk.Stops[0]);
  const std::vector<std::string> unreached = Unreached(window, walk.Stops);
  EXPECT_TRUE(unreached.empty()) << what << ", not reached with Tab:\n" << Joined(unreached);
  const std::vector<std::string> back = StepsBack(walk.Stops, window);
  EXPECT_TRUE(back.empty()) << what << ", Tab out of reading order:\n" << Joined(back);
}

}  // namespace

// A screen reader names every command of every window, and a finger can hit every button of the
// windows a trade goes through.
TEST_F(CAccessibilityTest, EveryCommandHasANameAndRoomForAFinger) {
  WalkTheWindows([](QWidget& window, const char* what) {
    const std::vector<std::string> unnamed = UnnamedCommands(window);
    EXPECT_TRUE(unnamed.empty()) << what << ":\n" << Joined(unnamed);
    const std::vector<std::string> small = SmallTargets(window);
    EXPECT_TRUE(small.empty()) << what << ":\n" << Joined(small);
  });
  WalkTheDialogs([](QWidget& window, const char* what) {
    const std::vector<std::string> unnamed = UnnamedCommands(window);
    EXPECT_TRUE(unnamed.empty()) << what << ":\n" << Joined(unnamed);
  });
}

// From the control a window opens with, Tab reaches every command of the window in reading
// order and comes back round.
TEST_F(CAccessibilityTest, TabReachesEveryCommandOfEveryWindowInReadingOrder) {
  WalkTheWindows(CheckTabs);
  WalkTheDialogs(CheckTabs);
}

// Space runs the picture button Tab went to, as a tap does.
TEST_F(CAccessibilityTest, SpaceRunsThePictureButtonWithTheFocus) {
  for (int step = 0; step < 100 && m_Window->focusWidget()->accessibleName() != "About"; ++step)
    QTest::keyClick(m_Window->focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(m_Window->focusWidget()->accessibleName(), "About");
  QTest::keyClick(m_Window->focusWidget(), Qt::Key_Space);
  TFormTilloraAbout* window = OpenDialog<TFormTilloraAbout>();
  ASSERT_NE(window, nullptr);
  window->close();
}

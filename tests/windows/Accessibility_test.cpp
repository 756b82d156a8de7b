#include "tests/windows/WindowWalkFixture.h"
#include "ui/controls/Qorvimage.h"

#include <QAbstractButton>
#include <QAccessible>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool IsCommand(const QWidget& widget) {
  return qobject_cast<const QAbstractButton*>(&widget) || widget.objectName() == "QorvImageButton";
}

// The commands shown in `window` that a screen reader could not name.
std::vector<std::string> UnnamedCommands(const QWidget& window) {
  std::vector<std::string> unnamed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || !IsCommand(*widget)) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
      unnamed.push_back(widget->metaObject()->className() + std::string(" ") +
                        widget->objectName().toStdString() + " in " +
                        widget->parentWidget()->objectName().toStdString());
  }
  return unnamed;
}

// 9 mm on a 15-inch 4:3 screen of 1024 x 768 pixels, 0.2977 mm a pixel, at scale 1.
constexpr int kSmallestTouchTarget = 31;

// The commands shown in `window` too small for a finger.
std::vector<std::string> SmallTargets(const QWidget& window) {
  std::vector<std::string> small;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || !IsCommand(*widget)) continue;
    if (widget->width() < kSmallestTouchTarget || widget->height() < kSmallestTouchTarget)
      small.push_back(widget->metaObject()->className() + std::string(" \"") +
                      widget->accessibleName().toStdString() + "\" in " +
                      widget->parentWidget()->objectName().toStdString() + ": " +
                      std::to_string(widget->width()) + " x " + std::to_string(widget->height()));
  }
  return small;
}

std::string Describe(const QWidget& widget) {
  const QString name =
      widget.accessibleName().isEmpty() ? widget.objectName() : widget.accessibleName();
  return widget.metaObject()->className() + std::string(" \"") + name.toStdString() + "\"";
}

// The widgets Tab visits in `window`, once round from the first.
std::vector<QWidget*> TabChain(QWidget& window) {
  std::vector<QWidget*> chain;
  for (QWidget* next = window.nextInFocusChain(); next != &window;
       next = next->nextInFocusChain()) {
    if (next->isVisibleTo(&window) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
      chain.push_back(next);
  }
  return chain;
}

// Places in the chain where Tab goes back up the window, or left within a line.
std::vector<std::string> OutOfReadingOrder(QWidget& window, const std::vector<QWidget*>& chain) {
  std::vector<std::string> jumps;
  for (size_t i = 1; i < chain.size(); ++i) {
    const QRect before(chain[i - 1]->mapTo(&window, QPoint()), chain[i - 1]->size());
    const QRect after(chain[i]->mapTo(&window, QPoint()), chain[i]->size());
    const bool nextLine = after.top() >= before.bottom();
    const bool sameLine = after.top() < before.bottom() && after.bottom() > before.top();
    if (!nextLine && !(sameLine && after.left() >= before.right()))
      jumps.push_back(Describe(*chain[i - 1]) + " -> " + Describe(*chain[i]));
  }
  return jumps;
}

class CAccessibilityTest : public CWindowWalkTest {};

}  // namespace

// A screen reader names every command, and a finger can hit it.
TEST_F(CAccessibilityTest, EveryCommandHasANameAndRoomForAFinger) {
  WalkTheWindows([](QWidget& window, const char* what) {
    const std::vector<std::string> unnamed = UnnamedCommands(window);
    EXPECT_TRUE(unnamed.empty()) << what << ":\n" << Joined(unnamed);
    const std::vector<std::string> small = SmallTargets(window);
    EXPECT_TRUE(small.empty()) << what << ":\n" << Joined(small);
  });
}

// Every command of the main window is reached with Tab, in reading order, and Space or Enter
// runs it.
TEST_F(CAccessibilityTest, TabReachesEveryCommandInReadingOrder) {
  const std::vector<QWidget*> chain = TabChain(*m_Window);
  EXPECT_TRUE(OutOfReadingOrder(*m_Window, chain).empty())
      << Joined(OutOfReadingOrder(*m_Window, chain));
  for (const char* bar : {"LayoutButtons", "LayoutPayButtons"}) {
    for (QWidget* command :
         Find<QWidget>(m_Window, bar)->findChildren<QWidget*>("QorvImageButton")) {
      if (!command->isVisibleTo(m_Window)) continue;
      EXPECT_NE(std::find(chain.begin(), chain.end(), command), chain.end()) << Describe(*command);
    }
  }
  QWidget* about = nullptr;
  for (QWidget* command : chain)
    if (command->accessibleName() == "About") about = command;
  ASSERT_NE(about, nullptr);
  about->setFocus();
  QTest::keyClick(about, Qt::Key_Space);
  TFormTilloraAbout* window = OpenDialog<TFormTilloraAbout>();
  ASSERT_NE(window, nullptr);
  window->close();
}

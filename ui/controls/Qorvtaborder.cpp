#include "ui/controls/Qorvtaborder.h"

#include <QWidget>

#include <algorithm>

namespace {

bool IsTabStop(const QWidget& widget) {
  return widget.focusPolicy() & Qt::TabFocus;
}

bool Contains(const std::vector<QWidget*>& stops, const QWidget* widget) {
  return std::find(stops.begin(), stops.end(), widget) != stops.end();
}

// The stop outside `block` that comes last before the block's first stop; null when the block's
// first stop is the window's first.
QWidget* StopBefore(QWidget& window, const std::vector<QWidget*>& block) {
  QWidget* before = nullptr;
  for (QWidget* next = window.nextInFocusChain(); next != &window;
       next = next->nextInFocusChain()) {
    if (Contains(block, next)) break;
    if (IsTabStop(*next)) before = next;
  }
  return before;
}

// Puts `stop` right after `previous`, or first in the window's chain when there is none. Qt
// reads its chain as a ring and moves no stop that already follows the one before it there, so
// the first place is taken after the window itself, which takes no focus otherwise.
void PlaceAfter(QWidget* previous, QWidget& stop) {
  if (previous) return QWidget::setTabOrder(previous, &stop);
  QWidget* window = stop.window();
  const Qt::FocusPolicy policy = window->focusPolicy();
  window->setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(window, &stop);
  window->setFocusPolicy(policy);
}

}  // namespace

std::vector<QWidget*> QorvTabStops(const QWidget& part) {
  std::vector<QWidget*> stops;
  QWidget* window = part.window();
  for (QWidget* next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain())
    if (IsTabStop(*next) && (next == &part || part.isAncestorOf(next))) stops.push_back(next);
  return stops;
}

void QorvOrderTabs(const std::vector<QWidget*>& parts) {
  std::vector<QWidget*> block;
  for (const QWidget* part : parts) {
    if (!part) continue;
    const std::vector<QWidget*> stops = QorvTabStops(*part);
    block.insert(block.end(), stops.begin(), stops.end());
  }
  if (block.empty()) return;
  // Qt appends new widgets at the end of the chain: a block that ran on from the end round to the
  // start would be split by the next one, so the block stays in one piece of the chain.
  QWidget* previous = StopBefore(*block.front()->window(), block);
  for (QWidget* stop : block) {
    PlaceAfter(previous, *stop);
    previous = stop;
  }
}

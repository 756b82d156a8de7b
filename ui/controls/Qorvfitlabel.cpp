#include "ui/controls/Qorvfitlabel.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kSmallestPixels = 9;

}  // namespace

void CQorvFitLabel::paintEvent(QPaintEvent* event) {
  const QRect room = contentsRect();
  const int needed = fontMetrics().horizontalAdvance(text());
  if (needed <= room.width() || room.width() <= 0 || textFormat() == Qt::RichText)
    return QLabel::paintEvent(event);
  QFont smaller = font();
  const int pixels = smaller.pixelSize() > 0 ? smaller.pixelSize() : QFontInfo(smaller).pixelSize();
  smaller.setPixelSize(std::max(kSmallestPixels, pixels * room.width() / needed));
  QPainter painter(this);
  painter.setFont(smaller);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(room, static_cast<int>(alignment()), text());
}

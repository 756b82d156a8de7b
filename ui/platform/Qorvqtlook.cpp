#include "ui/platform/Qorvqtlook.h"

#include "ui/platform/Qorvlookstyle.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QWidget>

namespace {

// The style keeps a picture of each control it draws, keyed by the control's palette, and
// controls get palettes of their own: each dialog a till opens adds pictures that no later
// dialog uses. Qt keeps the key of every picture it drops, even through a clear of the cache, so
// any room for pictures grew the till all day; the style draws its controls each time instead.
constexpr int kPictureCacheKb = 0;

// Points per device-independent pixel.
constexpr double kPointsPerPixel = 72.0 / 96.0;

using QorvLookColour::kAccent;
using QorvLookColour::kCanvas;
using QorvLookColour::kInk;
using QorvLookColour::kSurface;

constexpr qreal kFocusWidth = 2;
constexpr qreal kFocusRadius = 6;

}  // namespace

void QorvApplyLook() {
  QFont font("Noto Sans CJK SC");
  QorvSetFontSize(font, 14);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  // Before the palette: a new style gives the roles the palette leaves unset its own colours.
  QApplication::setStyle(new CQorvLookStyle);

  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kCanvas));
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kInk));
  palette.setColor(QPalette::Base, QColor::fromRgba(kSurface));
  palette.setColor(QPalette::Text, QColor::fromRgba(kInk));
  palette.setColor(QPalette::ButtonText, QColor::fromRgba(kInk));
  palette.setColor(QPalette::Highlight, QColor::fromRgba(kAccent));
  QApplication::setPalette(palette);
  QPixmapCache::setCacheLimit(kPictureCacheKb);
}

void QorvSetFontSize(QFont& font, double size) {
  font.setPointSizeF(size * kPointsPerPixel);
}

void QorvSetFontSize(QWidget& widget, double size) {
  QFont font = widget.font();
  QorvSetFontSize(font, size);
  widget.setFont(font);
}

double QorvFontSize(const QFont& font) {
  return font.pointSizeF() / kPointsPerPixel;
}

void QorvDrawFocusRing(QPainter& painter, const QRect& area) {
  painter.save();
  painter.setClipping(false);
  painter.setOpacity(1);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(kAccent), kFocusWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), kFocusRadius, kFocusRadius);
  painter.restore();
}

#include "ui/platform/Qorvqtlook.h"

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

// The palette the skins are drawn with.
constexpr QRgb kInk = 0xFF1F2937;
constexpr QRgb kCanvas = 0xFFF4F6FA;
constexpr QRgb kSurface = 0xFFFFFFFF;
constexpr QRgb kAccent = 0xFF2563EB;

constexpr qreal kFocusWidth = 2;
constexpr qreal kFocusRadius = 6;

constexpr const char* kStyleSheet = R"(
QPushButton#QorvCornerButton {
  background: #FFFFFF; color: #1F2937; border: 1px solid #CBD2DC; border-radius: 8px;
  font-size: 17px; padding: 2px 8px;
}
QPushButton#QorvCornerButton:hover { border-color: #2563EB; }
QPushButton#QorvCornerButton:pressed { background: #DBEAFE; }
QPushButton#QorvCornerButton:focus { border: 2px solid #2563EB; }
QPushButton#QorvCornerButton:disabled { color: #9CA3AF; background: #F3F4F6; }
QLineEdit {
  background: #FFFFFF; border: 1px solid #CBD2DC; border-radius: 6px; padding: 0 6px;
  selection-background-color: #2563EB;
}
QLineEdit:focus { border: 2px solid #2563EB; }
QLineEdit:read-only { background: #F3F4F6; }
QListWidget, QTableView {
  background: #FFFFFF; border: 1px solid #CBD2DC; border-radius: 6px;
  selection-background-color: #DBEAFE; selection-color: #1F2937;
}
QListWidget::item { padding: 0 6px; }
QHeaderView::section {
  background: #EEF2F7; color: #1F2937; border: none; border-right: 1px solid #D9DEE7;
  border-bottom: 1px solid #CBD2DC; padding: 0 4px;
}
QFrame#QorvPopupMenu { background: #FFFFFF; border: 1px solid #CBD2DC; }
QFrame#QorvPopupMenu QListWidget { border: none; border-radius: 0; }
QPlainTextEdit#MemoMsg { background: transparent; border: none; font-size: 17px; }
)";

}  // namespace

void QorvApplyLook() {
  QFont font("Noto Sans CJK SC");
  QorvSetFontSize(font, 14);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);

  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kCanvas));
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kInk));
  palette.setColor(QPalette::Base, QColor::fromRgba(kSurface));
  palette.setColor(QPalette::Text, QColor::fromRgba(kInk));
  palette.setColor(QPalette::ButtonText, QColor::fromRgba(kInk));
  palette.setColor(QPalette::Highlight, QColor::fromRgba(kAccent));
  QApplication::setPalette(palette);
  qApp->setStyleSheet(kStyleSheet);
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

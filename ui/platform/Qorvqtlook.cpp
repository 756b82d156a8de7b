#include "ui/platform/Qorvqtlook.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace {

// The palette the skins are drawn with.
constexpr QRgb kInk = 0xFF1F2937;
constexpr QRgb kCanvas = 0xFFF4F6FA;
constexpr QRgb kSurface = 0xFFFFFFFF;
constexpr QRgb kAccent = 0xFF2563EB;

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
QPlainTextEdit#MemoMsg { background: transparent; border: none; font-size: 17px; }
)";

}  // namespace

void QorvApplyLook() {
  QFont font("Noto Sans CJK SC");
  font.setPixelSize(14);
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
}

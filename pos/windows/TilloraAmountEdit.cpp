/*
 * Sets only the text colour in a copy of the edit's palette, opaque black when valid, else red.
 */
#include "pos/windows/TilloraAmountEdit.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>

void ShowAmountValidity(QLineEdit& edit, bool valid) {
  constexpr QRgb kValidAmount = 0xFF000000;
  constexpr QRgb kInvalidAmount = 0xFFFF0000;
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Text, QColor::fromRgba(valid ? kValidAmount : kInvalidAmount));
  edit.setPalette(palette);
}

#include "ui/controls/Qorvurllinklabel.h"

#include "foundation/Qorvapputil.h"

#include <QMouseEvent>

CQorvUrlLinkLabel::CQorvUrlLinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF0000FF));
  setPalette(palette);
}

void CQorvUrlLinkLabel::SetText(const std::string& text) {
  setText(QString::fromStdString(text));
  adjustSize();
}

void CQorvUrlLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetUnderline(true);
}

void CQorvUrlLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetUnderline(false);
}

void CQorvUrlLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !isEnabled() ||
      !rect().contains(event->position().toPoint()))
    return;
  if (OnClick) OnClick();
  if (!Url.empty()) CQorvAppUtil::OpenDocument(Url);
}

void CQorvUrlLinkLabel::SetUnderline(bool underline) {
  QFont font = this->font();
  font.setUnderline(underline);
  setFont(font);
}

#include "ui/controls/Qorvurllinklabel.h"

#include "foundation/Qorvapputil.h"
#include "ui/platform/Qorvqtlook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr QRgb kLinkColour = 0xFF0000FF;

}  // namespace

CQorvUrlLinkLabel::CQorvUrlLinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab; a click does not take the focus from the edit being typed in.
  setFocusPolicy(Qt::TabFocus);
  // A label that takes the focus draws its text as a document, in the Text colour.
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kLinkColour));
  palette.setColor(QPalette::Text, QColor::fromRgba(kLinkColour));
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
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Follow();
}

void CQorvUrlLinkLabel::keyPressEvent(QKeyEvent* event) {
  const bool follow = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                      event->key() == Qt::Key_Enter;
  if (!follow || event->isAutoRepeat()) return QLabel::keyPressEvent(event);
  event->accept();
  Follow();
}

void CQorvUrlLinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QorvDrawFocusRing(painter, rect());
}

void CQorvUrlLinkLabel::SetUnderline(bool underline) {
  QFont font = this->font();
  font.setUnderline(underline);
  setFont(font);
}

void CQorvUrlLinkLabel::Follow() {
  if (!isEnabled()) return;
  if (OnClick) OnClick();
  if (!Url.empty()) CQorvAppUtil::OpenDocument(Url);
}

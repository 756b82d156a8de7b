#include "ui/controls/Qorvbutton.h"

#include "ui/platform/Qorvlookstyle.h"
#include "ui/platform/Qorvqtlook.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

constexpr double kKeyTextSize = 17;

}  // namespace

CQorvButtonBase::CQorvButtonBase(QWidget* control) : m_Control(control) {}

CQorvButtonBase::~CQorvButtonBase() {
  if (!m_Control) return;
  // A bar is often cleared from the click of one of its own buttons: the control must outlive
  // the signal it is sending. Only the button's own connections go: whoever watches the
  // control's destroyed signal, as a style sheet does, still hears of its end.
  QObject::disconnect(m_Control, nullptr, m_Control, nullptr);
  m_Control->hide();
  m_Control->deleteLater();
}

void CQorvButtonBase::PerformClick() {
  if (m_Control && m_Control->isEnabled()) NotifyClick();
}

void CQorvPushButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base turns the second press into a press and a click of its own.
  QPushButton::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void CQorvPushButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  FitCaption();
}

void CQorvPushButton::FitCaption() {
  constexpr int kSmallest = 11;
  if (m_FittedPixels > 0) {
    // Measure with the key's own size again.
    QorvSetNarrowKey(*this, false);
    setFont(m_KeyFont);
    m_FittedPixels = 0;
  }
  const int needed = fontMetrics().horizontalAdvance(text());
  const int room = CaptionRoom();
  if (needed <= room || needed == 0 || room <= 0) return;
  m_KeyFont = font();
  const int pixels =
      m_KeyFont.pixelSize() > 0 ? m_KeyFont.pixelSize() : QFontInfo(m_KeyFont).pixelSize();
  // Narrow side padding first, then a smaller size; widths do not shrink in proportion to the
  // size, so step down until the caption fits.
  QorvSetNarrowKey(*this, true);
  m_FittedPixels = pixels;
  int fitted = std::clamp(pixels * CaptionRoom() / needed, kSmallest, pixels);
  for (;; --fitted) {
    m_FittedPixels = fitted;
    QFont smaller = m_KeyFont;
    smaller.setPixelSize(fitted);
    setFont(smaller);
    if (fitted <= kSmallest || fontMetrics().horizontalAdvance(text()) <= CaptionRoom()) return;
  }
}

int CQorvPushButton::CaptionRoom() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
}

CQorvCornerButton::CQorvCornerButton(QWidget* parent, bool focusable)
    : CQorvButtonBase(new CQorvPushButton(parent)) {
  CQorvPushButton* button = GetPushButton();
  button->setObjectName(kQorvKeyName);
  QorvSetFontSize(*button, kKeyTextSize);
  // A key is reached with Tab like any command, but a tap leaves the focus in the edit it types
  // into. Enter presses a key that has the focus; on a dialog's own buttons it is the dialog's.
  button->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::TabFocus);
  button->setAutoDefault(!focusable);
  button->hide();
  QObject::connect(button, &QPushButton::clicked, button, [this] { NotifyClick(); });
  QObject::connect(button, &CQorvPushButton::DoubleClicked, button, [this] { NotifyPress(); });
}

std::string CQorvCornerButton::GetText() const {
  const CQorvPushButton* button = GetPushButton();
  return button ? button->text().toStdString() : std::string();
}

void CQorvCornerButton::SetText(const std::string& text) {
  if (CQorvPushButton* button = GetPushButton()) button->setText(QString::fromStdString(text));
}

CQorvPushButton* CQorvCornerButton::GetPushButton() const {
  return static_cast<CQorvPushButton*>(GetControl());
}

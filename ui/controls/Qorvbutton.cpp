#include "ui/controls/Qorvbutton.h"

#include <QMouseEvent>

CQorvButtonBase::CQorvButtonBase(QWidget* control) : m_Control(control) {}

CQorvButtonBase::~CQorvButtonBase() {
  if (!m_Control) return;
  // A bar is often cleared from the click of one of its own buttons: the control must outlive
  // the signal it is sending.
  m_Control->disconnect();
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

CQorvCornerButton::CQorvCornerButton(QWidget* parent, bool focusable)
    : CQorvButtonBase(new CQorvPushButton(parent)) {
  CQorvPushButton* button = GetPushButton();
  button->setObjectName("QorvCornerButton");
  button->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
  button->setAutoDefault(false);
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

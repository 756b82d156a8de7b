#include "ui/forms/Qorvinputhold.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

CQorvInputHold::CQorvInputHold(QWidget& window) : m_Window(&window) {
  QCoreApplication::instance()->installEventFilter(this);
}

CQorvInputHold::~CQorvInputHold() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool CQorvInputHold::eventFilter(QObject* watched, QEvent* event) {
  if (!m_Window || !IsUserInput(event->type()) || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<QWidget*>(watched);
  return widget == m_Window || m_Window->isAncestorOf(widget);
}

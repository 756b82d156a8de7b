#include "ui/controls/Qorvlistboxwithpopupmenu.h"

#include <QMouseEvent>

CQorvListBoxWithPopupMenu::CQorvListBoxWithPopupMenu(QWidget* parent)
    : CQorvListBoxEx(parent), m_Menu(this) {
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void CQorvListBoxWithPopupMenu::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CQorvListBoxEx::mousePressEvent(event);
  m_Menu.Hide();
  event->accept();
}

void CQorvListBoxWithPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CQorvListBoxEx::mouseReleaseEvent(event);
  if (QListWidgetItem* under = itemAt(event->position().toPoint()))
    SelectItem(static_cast<CQorvListBoxItem*>(under));
  m_Menu.Placement = 5;
  m_Menu.Point = event->globalPosition().toPoint();
  m_Menu.Popup();
  event->accept();
}

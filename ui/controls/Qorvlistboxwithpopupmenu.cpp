#include "ui/controls/Qorvlistboxwithpopupmenu.h"

#include <QKeyEvent>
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

void CQorvListBoxWithPopupMenu::keyPressEvent(QKeyEvent* event) {
  if (!QorvIsMenuKey(*event)) return CQorvListBoxEx::keyPressEvent(event);
  const CQorvListBoxItem* selected = SelectedItem();
  const QPoint at = selected ? visualItemRect(selected).bottomLeft() : QPoint();
  m_Menu.PopupAt(viewport()->mapToGlobal(at));
  event->accept();
}

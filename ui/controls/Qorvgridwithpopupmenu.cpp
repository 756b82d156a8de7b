#include "ui/controls/Qorvgridwithpopupmenu.h"

#include <QKeyEvent>
#include <QMouseEvent>

CQorvGridWithPopupMenu::CQorvGridWithPopupMenu(QWidget* parent) : CQorvGrid(parent), m_Menu(this) {
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void CQorvGridWithPopupMenu::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CQorvGrid::mousePressEvent(event);
  m_Menu.Hide();
  event->accept();
}

void CQorvGridWithPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CQorvGrid::mouseReleaseEvent(event);
  const QModelIndex under = indexAt(event->position().toPoint());
  if (under.isValid()) SelectRow(under.row());
  m_Menu.Placement = 5;
  m_Menu.Point = event->globalPosition().toPoint();
  m_Menu.Popup();
  event->accept();
}

void CQorvGridWithPopupMenu::keyPressEvent(QKeyEvent* event) {
  if (!QorvIsMenuKey(*event)) return CQorvGrid::keyPressEvent(event);
  const int row = SelectedRow();
  const QPoint at = row < 0 ? QPoint() : visualRect(model()->index(row, 0)).bottomLeft();
  m_Menu.PopupAt(viewport()->mapToGlobal(at));
  event->accept();
}

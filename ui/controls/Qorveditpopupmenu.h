#pragma once

#include "ui/controls/Qorvpopupmenu.h"

#include <QPointer>

class QWidget;

// Marks an edit whose text stands for a stored secret: like a password, it never offers Cut or
// Copy.
void QorvMarkSecret(QWidget& edit);
bool QorvIsSecret(const QWidget& edit);

// The Cut, Copy, Paste, Delete, Clear and Select All menu a window shows over its edit lines
// and multi-line texts. The items are enabled for the edit in hand each time it opens.
class CQorvEditPopupMenu : public CQorvPopupMenu {
  Q_OBJECT

 public:
  explicit CQorvEditPopupMenu(QWidget* owner);

  // The edit line or multi-line text that `widget` is or belongs to; null for other widgets.
  static QWidget* EditOf(QWidget* widget);
  // Opens the menu for `edit` at the screen point.
  void PopupFor(QWidget& edit, const QPoint& at);
  // The items take the language now chosen when the menu next opens.
  void Relocalize() { Clear(); }

 private:
  void Build();
  void EnableItems();
  void Act(int command);

  QPointer<QWidget> m_Edit;
};

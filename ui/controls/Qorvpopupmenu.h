#pragma once

#include "ui/controls/Qorvlistboxex.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <string>

class QFrame;
class QKeyEvent;

// A line of a popup menu: a command, or a separator that cannot be chosen.
class CQorvPopupMenuItem : public CQorvListBoxItemEx {
 public:
  using CQorvListBoxItemEx::CQorvListBoxItemEx;

  void Restyle() override;
  void SetSeparator(bool separator);
  bool IsSeparator() const { return m_Separator; }

  std::function<void()> Handler;

 private:
  bool m_Separator = false;
};

// The list inside a popup menu: one selection, following the pointer.
class CQorvPopupMenuListBox : public CQorvListBoxEx {
  Q_OBJECT

 public:
  explicit CQorvPopupMenuListBox(QWidget* parent = nullptr);

  CQorvPopupMenuItem* MenuItem(int index) const {
    return static_cast<CQorvPopupMenuItem*>(Item(index));
  }

 protected:
  CQorvListBoxItem* NewItem() override;
};

// Where a popup of `size` goes for a placement (see CQorvPopupMenu), in screen coordinates.
QPoint QorvPopupPosition(int placement, const QPoint& point, const QSize& size, const QRect& screen,
                         const QRect& ownerWindow);

// The keys that open a control's menu without a pointer: the menu key, and Shift+F10.
bool QorvIsMenuKey(const QKeyEvent& event);

// A popup window with a list of commands, sized to its items. Placements: 0 to 3 the screen's
// top left, top right, bottom left and bottom right corners, 4 the screen's centre, 5 the
// point (screen coordinates), any other value the centre of the owner's window. Choosing an
// item (a click, or Enter or Space on the item the arrows went to) hides the menu, then runs the
// item's handler once the click has finished; Esc hides it.
class CQorvPopupMenu : public QObject {
  Q_OBJECT

 public:
  explicit CQorvPopupMenu(QWidget* owner);
  ~CQorvPopupMenu() override;

  CQorvPopupMenuItem* AddItem(const std::string& text, std::function<void()> handler);
  CQorvPopupMenuItem* AddSeparator();
  void Clear();
  void Popup();
  void PopupAtCursor();
  // Opens at the screen point.
  void PopupAt(const QPoint& point);
  void Hide();
  bool IsVisible() const;
  // Runs each time the menu opens, before it is sized.
  void SetOnPopup(std::function<void()> handler) { m_OnPopup = std::move(handler); }

  CQorvPopupMenuListBox& GetList() const { return *m_List; }
  QWidget& GetWindow() const;

  int Placement = 4;
  QPoint Point;

 private:
  void Choose(CQorvListBoxItem& item);
  bool Key(const QKeyEvent& event);

  QPointer<QWidget> m_Owner;
  // A window of its own, deleted with the menu unless something deleted it first.
  QPointer<QFrame> m_Window;
  CQorvPopupMenuListBox* m_List;  // a child of the window
  std::function<void()> m_OnPopup;
};

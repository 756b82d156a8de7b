#pragma once

#include "ui/controls/Qorvlistboxex.h"
#include "ui/controls/Qorvpopupmenu.h"

#include <functional>
#include <string>

// A list with a popup menu: pressing the right button hides an open menu; releasing it selects
// the line under the pointer and opens the menu there. The menu key opens it under the selected
// line (at the top without one).
class CQorvListBoxWithPopupMenu : public CQorvListBoxEx {
  Q_OBJECT

 public:
  explicit CQorvListBoxWithPopupMenu(QWidget* parent = nullptr);

  CQorvPopupMenuItem* AddMenuItem(const std::string& text, std::function<void()> handler) {
    return m_Menu.AddItem(text, std::move(handler));
  }
  CQorvPopupMenu& GetMenu() { return m_Menu; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CQorvPopupMenu m_Menu;
};

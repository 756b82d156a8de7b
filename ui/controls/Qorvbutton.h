#pragma once

#include "foundation/Qorvvariant.h"

#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

// A button of a button bar: a toolkit control plus what the bar needs to place it and to know
// what it does. The button owns its control: destroying the button hides the control and
// deletes it later, unless Qt deleted it with its parent first. User-interface thread only.
class CQorvButtonBase {
 public:
  using CHandler = std::function<void()>;

  virtual ~CQorvButtonBase();
  CQorvButtonBase(const CQorvButtonBase&) = delete;
  CQorvButtonBase& operator=(const CQorvButtonBase&) = delete;

  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Calls the click handler when the control is enabled.
  virtual void PerformClick();
  virtual void SetOnClick(CHandler handler) { m_OnClick = std::move(handler); }
  // The control's second press: the double click of a mouse, a double tap.
  virtual void SetOnPress(CHandler handler) { m_OnPress = std::move(handler); }
  // Shows the look that the button's state asks for.
  virtual void Refresh() {}

  // Null when the control could not be made or Qt deleted it.
  QWidget* GetControl() const { return m_Control; }

  int Index = -1;
  int Left = 0;
  int Top = 0;
  int Width = 16;
  int Height = 16;
  // What the button stands for, e.g. the gateway of a gateway button.
  CQorvVariant UserData;
  // What the button does; matched exactly.
  std::string CommandName;
  // A picture button shows its selected picture while this is set.
  bool Selected = false;

 protected:
  explicit CQorvButtonBase(QWidget* control);

  // The handler may destroy this button (a bar refilled from its own click): it runs from a copy.
  void NotifyClick() const {
    if (const CHandler handler = m_OnClick) handler();
  }
  void NotifyPress() const {
    if (const CHandler handler = m_OnPress) handler();
  }

 private:
  QPointer<QWidget> m_Control;
  CHandler m_OnClick;
  CHandler m_OnPress;
};

// The push button behind text buttons: it reports its double click as well, and writes a
// caption too long for it smaller rather than cutting it off.
class CQorvPushButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitCaption();
  // The width the style leaves the caption.
  int CaptionRoom() const;

  int m_FittedPixels = 0;
  // The key's own font while its caption is written smaller.
  QFont m_KeyFont;
};

// A text button with rounded corners, hidden until its bar places it. Dialog buttons take the
// focus; keypad keys take it only from Tab, so tapping them leaves the focus in the edit.
class CQorvCornerButton : public CQorvButtonBase {
 public:
  CQorvCornerButton(QWidget* parent, bool focusable);

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  CQorvPushButton* GetPushButton() const;
};

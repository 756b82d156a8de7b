#pragma once

#include "foundation/Qorvsystem.h"
#include "foundation/Qorvvariant.h"
#include "ui/controls/Qorvbutton.h"
#include "ui/controls/Qorvbuttonslayout.h"
#include "ui/controls/Qorvimagebutton.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;

// Notification kinds of a button bar's handler.
enum EQorvButtonNotification : int {
  kQorvButtonClick = 0,
  kQorvButtonPress = 1,
};

// A bar of buttons over one parent widget: it owns its buttons, lays them out in a grid, a row
// or a column (QorvArrangeButtons) again whenever the parent is resized, pages them, and turns
// key buttons into text typed into the key target. Clicks of other buttons go to the handler.
// User-interface thread only.
class CQorvButtons : public QObject {
  Q_OBJECT

 public:
  using CClickHandler = std::function<void(CQorvButtonBase& button, int kind)>;

  CQorvButtons(QWidget* parent, CClickHandler handler, const IQorvClock& clock = QorvSystemClock());
  ~CQorvButtons() override;

  // Disposes every button and its control.
  void Clear();
  // Takes the button, parents its control to the bar's parent and connects its notifications.
  // False, the button not taken, when it has no control.
  bool Add(std::unique_ptr<CQorvButtonBase> button);
  // Null when the button could not be added.
  CQorvImageButton* AddPictureButton(const std::string& pictureFile);
  CQorvCornerButton* AddCornerButton(const std::string& caption, const std::string& command,
                                     bool focusable);
  void Arrange();

  CQorvButtonBase* FindByCommand(std::string_view command) const;
  // The first button whose user data has the same text.
  CQorvButtonBase* FindByData(const CQorvVariant& data) const;
  bool ClickByCommand(std::string_view command);
  // A button the bar has not placed yet gets the focus once it is placed.
  bool FocusButton(CQorvButtonBase* button);
  // Moves the key target from the button whose control it is to the previous (from the first:
  // the last) or next (from the last: the first) button, and clicks that one.
  bool SelectPrevious();
  bool SelectNext();
  void SetAllSelected(bool value, bool refresh);
  // Mode 1 clicks the button; mode 0 clears every mark, marks this one and refreshes them all.
  void MarkButton(CQorvButtonBase& button, int markMode);

  // Key builders: keys that a tap does not give the focus. False when a key cannot be added.
  bool AddCharKeys(std::string_view characters);
  bool AddBackspaceKey();
  bool AddClearKey();
  // "0" to "9" and a "00" key.
  bool AddDigitKeys();
  bool AddDigitPad();
  bool AddAmountPad(bool withClear);

  size_t GetCount() const { return m_Buttons.size(); }
  CQorvButtonBase* Get(size_t index) const { return m_Buttons.at(index).get(); }
  int GetPageCount() const { return m_PageCount; }
  int GetCurrentPage() const { return m_CurrentPage; }

  // Used when UseParentSize is off.
  QRect Area;
  bool UseParentSize = true;
  int Margin = 5;
  int Spacing = 3;
  int Mode = 0;  // EQorvButtonsMode flags
  int Rows = 1;
  int Columns = 1;
  // The edit that key buttons type into; none: the focused widget.
  QPointer<QWidget> KeyTarget;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Notify(CQorvButtonBase& button, int kind);
  bool RunKeyCommand(const CQorvButtonBase& button);
  bool PassTypingOn(const QKeyEvent& event);
  bool RunPageCommand(std::string_view command);
  bool AddKey(const std::string& caption, const std::string& command);
  int IndexOfKeyTarget() const;
  bool SelectAt(int index);

  QPointer<QWidget> m_Parent;
  QPointer<QWidget> m_PendingFocus;
  CClickHandler m_Handler;
  const IQorvClock& m_Clock;
  std::vector<std::unique_ptr<CQorvButtonBase>> m_Buttons;
  int m_PageCount = 1;
  int m_CurrentPage = 0;
};

#pragma once

#include "ui/forms/Qorvdialogs.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <string>

class QPlainTextEdit;

// A message box: the text in a read-only memo, the kind in the status strip, the application's
// title as caption, and the buttons of the style's first button set (tested in the order
// Yes/No/Cancel, OK/Cancel, Retry/Ignore, Yes/No, OK, Cancel). Its result starts as OK, else No,
// else Ignore, else Cancel, which is what closing it by Esc or the close box reports; a button
// sets it to the button's own. The callback hears the result once, when the box closes.
class TQorvFormMsgBox : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  TQorvFormMsgBox(CQorvFormContext& context, QWidget* owner, const std::string& text, int style,
                  int defaultResult, CQorvMsgBoxCallback callback);

  int GetResult() const { return m_Result; }

  bool CreateButtons() override;
  bool ButtonClicked(CQorvButtonBase& button, int kind) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddResultButton(CQorvCornerButton* button, int result);

  const int m_Style;
  const int m_DefaultResult;
  int m_Result;
  CQorvMsgBoxCallback m_Callback;
  QPlainTextEdit* m_MemoMsg;
};

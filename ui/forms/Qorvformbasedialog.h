#pragma once

#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvformbase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQorvImage;
class QLabel;

// Dialog results passed to the result callback.
enum EQorvDialogResult : int {
  kQorvDialogAccept = 3,
  kQorvDialogCancel = 7,
  kQorvDialogClose = 8,
};

// The base of every dialog: a status strip at the top, a client area that derived dialogs fill,
// and a strip of command buttons at the bottom (OK, Cancel, Close, Yes, No, Retry, Ignore). The
// result callback hears the outcome before the dialog closes and may keep it open. Esc cancels;
// Enter, when EnterAccepts is set, presses OK, or Retry of two buttons, or the only Close.
class TQorvFormBaseDialog : public TQorvFormBase {
  Q_OBJECT

 public:
  // Sets `allowClose` to false to keep the dialog open.
  using CResultCallback =
      std::function<void(TQorvFormBaseDialog& sender, int result, bool& allowClose)>;

  TQorvFormBaseDialog(CQorvFormContext& context, const QString& designedName,
                      QWidget* parent = nullptr);
  ~TQorvFormBaseDialog() override;

  virtual bool CanAccept() { return true; }
  virtual void Retry() {}
  virtual bool ValidateInput() { return true; }
  virtual bool CanCancel() { return true; }
  // Runs the command of a dialog button; false for a command it does not know.
  virtual bool ButtonClicked(CQorvButtonBase& button, int kind);
  // Refills the button strip on every show: OK with the focus, then Cancel when wanted.
  virtual bool CreateButtons();
  virtual bool HasCancelButton() { return true; }

  // Each adds its button to the strip; null when that fails.
  CQorvCornerButton* AddOkButton();
  CQorvCornerButton* AddCancelButton();
  CQorvCornerButton* AddCloseButton();
  CQorvCornerButton* AddYesButton();
  CQorvCornerButton* AddNoButton();
  CQorvCornerButton* AddRetryButton();
  CQorvCornerButton* AddIgnoreButton();

  void Accept();
  void Cancel();
  void CloseDialog();
  void SetStatusText(const std::string& text);
  void SetCaption(const std::string& text);

  // Derived dialogs lay their controls out in it.
  QWidget* GetClient() const { return m_LayoutClient; }
  CQorvButtons& GetButtons() const { return *m_Buttons; }

  bool ShowStatus = true;
  bool EnterAccepts = false;
  CResultCallback OnResult;

 protected:
  bool HandleKeyDown(QKeyEvent& event) override;
  // Tab goes through the client's stops part by part, then the buttons; for a dialog that makes
  // controls after its buttons were made.
  void OrderTabs(const std::vector<QWidget*>& clientParts);
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;

 private:
  CQorvCornerButton* AddDialogButton(const char* captionKey, const char* command);
  // Tells the callback and closes unless it objects.
  void Finish(int result);

  QWidget* m_LayoutMain;
  QWidget* m_LayoutStatus;
  CQorvImage* m_ImageStatusBg;
  QLabel* m_LabelStatus;
  QWidget* m_LayoutStatusMainSpace;
  QWidget* m_LayoutClient;
  QWidget* m_LayoutButtons;
  std::unique_ptr<CQorvButtons> m_Buttons;
};

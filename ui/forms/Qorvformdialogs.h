#pragma once

#include "ui/forms/Qorvdialogs.h"
#include "ui/forms/Qorvformcontext.h"

class QFileDialog;

// The program's door for questions: real message boxes, selection and file dialogs. A dialog with
// an owner, or shown while the main window exists, is application-modal and returns at once; the
// callback answers later. Before there is a main window (a failure at start), a message box runs
// a message loop of its own and returns once it is answered.
class CQorvFormDialogs final : public IQorvDialogs {
 public:
  explicit CQorvFormDialogs(CQorvFormContext& context) : m_Context(context) {}

  void ShowMsgBox(QWidget* owner, const std::string& text, int style, CQorvMsgBoxCallback callback,
                  int defaultResult) override;
  void ShowSelection(QWidget* owner, const std::string& caption, const std::string& prompt,
                     const CQorvSelectionContainer& items, const std::string& selectedText,
                     CQorvSelectionCallback callback) override;
  // The language folder of the install root; the configuration folder is the data folder.
  void ShowSelectLanguage(QWidget* owner, CQorvLanguageCallback callback) override;
  void ShowSaveFile(QWidget* owner, const std::string& title, const std::string& filter,
                    const std::string& defaultExtension, const std::string& initialPath,
                    CQorvFileCallback callback) override;
  void ShowOpenFile(QWidget* owner, const std::string& title, const std::string& filter,
                    const std::string& initialPath, CQorvFileCallback callback) override;

 private:
  // An application-modal file dialog over the owner's window that hands a chosen file to
  // `callback` and frees itself when it closes.
  QFileDialog* NewFileDialog(QWidget* owner, const std::string& title, const std::string& filter,
                             const std::string& initialPath, CQorvFileCallback callback);

  CQorvFormContext& m_Context;
};

// A filter of description and pattern pairs ("Text(*.txt)|*.txt|All|*") as the file dialog
// takes it ("Text(*.txt);;All (*)").
std::string QorvFileDialogFilter(const std::string& filter);

#include "ui/forms/Qorvformdialogs.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvstrings.h"
#include "ui/forms/Qorvmsgbox.h"
#include "ui/forms/Qorvselection.h"
#include "ui/forms/Qorvselectlanguage.h"

#include <QEventLoop>
#include <QFileDialog>

#include <vector>

void CQorvFormDialogs::ShowMsgBox(QWidget* owner, const std::string& text, int style,
                                  CQorvMsgBoxCallback callback, int defaultResult) {
  QWidget* window = owner ? owner->window() : m_Context.MainWindow.data();
  auto* box = new TQorvFormMsgBox(m_Context, window, text, style, defaultResult,
                                  std::move(callback));  // frees itself when closed
  if (window) {
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return;
  }
  QEventLoop loop;
  QObject::connect(box, &TQorvFormBase::Closed, &loop, &QEventLoop::quit);
  QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
  box->show();
  loop.exec(QEventLoop::DialogExec);
}

void CQorvFormDialogs::ShowSelection(QWidget* owner, const std::string& caption,
                                     const std::string& prompt,
                                     const CQorvSelectionContainer& items,
                                     const std::string& selectedText,
                                     CQorvSelectionCallback callback) {
  QWidget* window = owner ? owner->window() : m_Context.MainWindow.data();
  auto* dialog = new TQorvFormSelection(m_Context, window, caption, prompt, items, selectedText,
                                        std::move(callback));  // frees itself when closed
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
}

void CQorvFormDialogs::ShowSelectLanguage(QWidget* owner, CQorvLanguageCallback callback) {
  QWidget* window = owner ? owner->window() : m_Context.MainWindow.data();
  auto* dialog = new TQorvFormSelectLanguage(m_Context, window, GetAppRootDir("lang", false),
                                             GetAppDataDir(), std::move(callback));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
}

void CQorvFormDialogs::ShowSaveFile(QWidget* owner, const std::string& title,
                                    const std::string& filter, const std::string& defaultExtension,
                                    const std::string& initialPath, CQorvFileCallback callback) {
  QFileDialog* dialog = NewFileDialog(owner, title, filter, initialPath, std::move(callback));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setDefaultSuffix(QString::fromStdString(defaultExtension).remove(0, 1));
  dialog->show();
}

void CQorvFormDialogs::ShowOpenFile(QWidget* owner, const std::string& title,
                                    const std::string& filter, const std::string& initialPath,
                                    CQorvFileCallback callback) {
  QFileDialog* dialog = NewFileDialog(owner, title, filter, initialPath, std::move(callback));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->show();
}

QFileDialog* CQorvFormDialogs::NewFileDialog(QWidget* owner, const std::string& title,
                                             const std::string& filter,
                                             const std::string& initialPath,
                                             CQorvFileCallback callback) {
  QWidget* window = owner ? owner->window() : m_Context.MainWindow.data();
  auto* dialog =
      new QFileDialog(window, QString::fromStdString(title), QString::fromStdString(initialPath),
                      QString::fromStdString(QorvFileDialogFilter(filter)));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [callback = std::move(callback)](const QString& file) {
                     if (callback) callback(file.toStdString());
                   });
  dialog->setWindowModality(Qt::ApplicationModal);
  return dialog;
}

std::string QorvFileDialogFilter(const std::string& filter) {
  std::vector<std::string> parts;
  CQorvStrings::SplitText(filter, "|", parts);
  std::string result;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string& description = parts[i];
    std::string patterns = CQorvStrings::ReplaceAll(true, parts[i + 1], ";", " ");
    if (!result.empty()) result += ";;";
    result += description.find('(') != std::string::npos ? description
                                                         : description + " (" + patterns + ")";
  }
  return result;
}

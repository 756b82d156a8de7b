#include "ui/forms/Qorvformdialogs.h"

#include "foundation/Qorvapp.h"
#include "ui/forms/Qorvmsgbox.h"
#include "ui/forms/Qorvselection.h"
#include "ui/forms/Qorvselectlanguage.h"

#include <QEventLoop>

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

#include "ui/forms/Qorvformdialogs.h"

#include "ui/forms/Qorvmsgbox.h"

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

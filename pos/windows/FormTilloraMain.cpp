#include "pos/windows/FormTilloraMain.h"

#include "foundation/Qorvapputil.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/TilloraCallerMessage.h"

#include <QShowEvent>

TFormTilloraMain_Single_Instance::TFormTilloraMain_Single_Instance() {
  setObjectName("FormTilloraMain");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(Translate("Tillora")));
  resize(1024, 700);
}

TFormTilloraMain_Single_Instance::~TFormTilloraMain_Single_Instance() {
  m_Channel.Stop();
}

void TFormTilloraMain_Single_Instance::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_Channel.GetPath().empty()) return;
  std::string error;
  if (!m_Channel.Listen(
          kTilloraWindowClass, [this](const std::string& text) { return HandleMessage(text); },
          error))
    QorvLog().Write(TranslateFormat("Tillora->Local message channel failed: %s", error));
}

int32_t TFormTilloraMain_Single_Instance::HandleMessage(const std::string& text) {
  std::string command, error;
  if (text.empty() || !ReadMessageCommand(text, command, error)) {
    QorvLog().Write(TranslateFormat("Tillora->Invalid message received: %s",
                                    text.empty() ? Translate("Null pointer assigned.") : error));
    return 0;
  }
  QorvLog().Write(TranslateFormat("Tillora->Window command received: %s",
                                  command.empty() ? std::string("call") : command));
  if (command == "activate_app") {
    CQorvAppUtil::ActivateMainWindow();
  } else if (command == "shutdown_app") {
    close();
  } else {
    m_PendingRequests.push_back(text);
    CQorvAppUtil::ActivateMainWindow();
  }
  return 0;
}

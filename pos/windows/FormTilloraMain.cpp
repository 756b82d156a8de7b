/*
 * Starts the till in two steps. The constructor opens the database and loads the print library; a
 * failure is kept until the first showEvent, which shows it and closes the window. Otherwise that
 * event loads the gateways and then opens the local channel, whose messages go to HandleMessage.
 */
#include "pos/windows/FormTilloraMain.h"

#include "foundation/Qorvapputil.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/TilloraCallerMessage.h"
#include "pos/TilloraGateways.h"
#include "printing/Qorvvcl.h"

#include <QMessageBox>
#include <QShowEvent>

TFormTilloraMain_Single_Instance::TFormTilloraMain_Single_Instance()
    : m_Gateways(TilloraGatewayFactory(m_TradeTimes)) {
  setObjectName("FormTilloraMain");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(Translate("Tillora")));
  resize(1024, 700);
  m_Gateways.ShowError = [this](const std::string& message) { ShowErrorBox(message); };
  std::string error;
  // The library is loaded only once the database is open, so the error kept is that of the first
  // step that failed.
  if (OpenTilloraDatabase(error) && QorvVclDelegate().Load(GetQuilletLibraryPath(), error)) return;
  // Shown, and the window closed, once the event loop runs.
  m_StartFailed = true;
  m_StartError = error;
  QorvLog().Write(error);
}

TFormTilloraMain_Single_Instance::~TFormTilloraMain_Single_Instance() {
  // The listener's callback captures this window, so it is stopped before the members go.
  m_Channel.Stop();
}

void TFormTilloraMain_Single_Instance::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event each time the window is shown again; the gateways and channel are set up
  // once.
  if (m_Shown) return;
  m_Shown = true;
  if (m_StartFailed) {
    ShowErrorBox(m_StartError);
    close();
    return;
  }
  m_Gateways.LoadGateways();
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
    // Any other command, an empty one included, is taken as a caller's request and kept as its
    // full text.
    m_PendingRequests.push_back(text);
    CQorvAppUtil::ActivateMainWindow();
  }
  return 0;
}

void TFormTilloraMain_Single_Instance::ShowErrorBox(const std::string& message) {
  QMessageBox::critical(this, windowTitle(), QString::fromStdString(message));
}

#include "ui/platform/Qorvqtplatform.h"

#include "foundation/Qorvlocale.h"
#include "ui/platform/Qorvqtlook.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

CQorvQtAppPlatform::CQorvQtAppPlatform() {
  m_FormContext.Dialogs = &m_Dialogs;
}

CQorvQtAppPlatform::~CQorvQtAppPlatform() {
  Finalize();
}

void CQorvQtAppPlatform::Initialize(int& argc, char** argv) {
  m_Argc = argc;
  m_Application = std::make_unique<QApplication>(m_Argc, argv);
  // Number texts go to gateways, files and receipts: keep "." whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  m_MainLoop = std::make_unique<CQorvQtMainLoop>();
  QorvSetMainLoop(m_MainLoop.get());
  QorvApplyLook();
}

void CQorvQtAppPlatform::SetTitle(const std::string& title) {
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
}

std::string CQorvQtAppPlatform::GetTitle() const {
  return QGuiApplication::applicationDisplayName().toStdString();
}

int CQorvQtAppPlatform::CreateMainWindowAndRun(const std::function<QWidget*()>& create) {
  m_MainWindow = create();
  if (!m_MainWindow) return 0;
  m_FormContext.MainWindow = m_MainWindow;
  m_MainWindow->show();
  return QApplication::exec();
}

void CQorvQtAppPlatform::DestroyMainWindow() {
  delete m_MainWindow.data();
}

bool CQorvQtAppPlatform::ActivateMainWindow() {
  if (!m_MainWindow || !m_MainWindow->isVisible()) return false;
  if (m_MainWindow->isMinimized()) m_MainWindow->showNormal();
  m_MainWindow->raise();
  m_MainWindow->activateWindow();
  return true;
}

void CQorvQtAppPlatform::ShowException(const std::string& message) {
  if (!m_Application) return;
  // The program is ending: the box waits for its answer in a loop of its own.
  m_FormContext.MainWindow = nullptr;
  m_Dialogs.ShowMainErrorBox(message);
}

bool CQorvQtAppPlatform::SetClipboardText(const std::string& text, std::string& error) {
  QClipboard* clipboard = m_Application ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard) {
    error = Translate("CQorvAppUtil->The OS not support clipboard operation.");
    return false;
  }
  clipboard->setText(QString::fromStdString(text));
  return true;
}

bool CQorvQtAppPlatform::IsLeftShiftDown() const {
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void CQorvQtAppPlatform::Finalize() {
  if (!m_Application) return;
  QorvSetMainLoop(nullptr);
  m_MainLoop.reset();
  m_Application.reset();
}

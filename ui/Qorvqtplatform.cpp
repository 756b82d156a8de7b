#include "ui/Qorvqtplatform.h"

#include "foundation/Qorvlocale.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

CQorvQtAppPlatform::CQorvQtAppPlatform() = default;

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
  QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(),
                        QString::fromStdString(message));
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

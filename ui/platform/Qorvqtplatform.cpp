#include "ui/platform/Qorvqtplatform.h"

#include "foundation/Qorvlocale.h"
#include "ui/platform/Qorvqtlook.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

CQorvQtAppPlatform::CQorvQtAppPlatform() {
  m_FormContext.Dialogs = &m_Dialogs;
}

CQorvQtAppPlatform::~CQorvQtAppPlatform() {
  Finalize();
}

namespace {

// Scale factors closer than this draw the same pixels.
constexpr double kSameScale = 0.005;

// Qt ends the process when it cannot reach a display; these tell it where one is.
bool HasDisplaySetting() {
  // One variable that is set and not empty is enough; an empty one counts as unset.
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

void CQorvQtAppPlatform::Initialize(int& argc, char** argv) {
  m_Argc = argc;
  m_Argv = argv;
  // Number texts go to gateways, files and receipts: keep "." whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
}

bool CQorvQtAppPlatform::StartGui() {
  if (m_Application) return true;
  if (!HasDisplaySetting()) return false;
  // Fontconfig reads its configuration and the cache of every installed font, most of the filling,
  // and needs no application object: it starts at once, Qt's part once the application exists.
  // Without a thread to spare the fonts are read when first drawn.
  try {
    m_FontWarmup = std::thread([this] {
      FcInit();
      m_ApplicationMade.acquire();
      QFontDatabase::families();
    });
  } catch (const std::system_error&) {
  }
  m_Application = std::make_unique<QApplication>(m_Argc, m_Argv);
  std::setlocale(LC_NUMERIC, "C");
  m_MainLoop = std::make_unique<CQorvQtMainLoop>();
  QorvSetMainLoop(m_MainLoop.get());
  QorvApplyLook();
  if (m_FontWarmup.joinable()) m_ApplicationMade.release();
  if (!m_Title.empty()) SetTitle(m_Title);
  return true;
}

void CQorvQtAppPlatform::EndFontWarmup() {
  if (m_FontWarmup.joinable()) m_FontWarmup.join();
}

bool CQorvQtAppPlatform::StartGuiFilling(const QSize& design) {
  if (!StartGui()) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || design.isEmpty()) return true;
  const double ratio = screen->devicePixelRatio();
  const QSizeF pixels = QSizeF(screen->geometry().size()) * ratio;
  const double fill = std::min(pixels.width() / design.width(), pixels.height() / design.height());
  bool set = false;
  const double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&set);
  const double base = set && current > 0 ? current : 1.0;
  const double wanted = base * fill / ratio;
  if (std::abs(wanted - base) < kSameScale) return true;
  // Qt reads its scale factor only when the application object is made.
  EndFontWarmup();
  QorvSetMainLoop(nullptr);
  m_MainLoop.reset();
  m_Application.reset();
  qputenv("QT_SCALE_FACTOR", QByteArray::number(wanted, 'f', 4));
  return StartGui();
}

void CQorvQtAppPlatform::SetTitle(const std::string& title) {
  m_Title = title;
  if (m_Application) QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
}

std::string CQorvQtAppPlatform::GetTitle() const {
  return m_Title;
}

int CQorvQtAppPlatform::CreateMainWindowAndRun(const std::function<QWidget*()>& create) {
  if (!StartGui()) return 1;
  m_MainWindow = create();
  if (!m_MainWindow) return 0;
  m_FormContext.MainWindow = m_MainWindow;
  m_MainWindow->show();
  return QApplication::exec();
}

void CQorvQtAppPlatform::DestroyMainWindow() {
  // The QPointer clears itself when the window dies, so a second call deletes null, which does
  // nothing.
  delete m_MainWindow.data();
}

bool CQorvQtAppPlatform::ActivateMainWindow() {
  // Qt still counts a minimized window as visible, so only a missing or hidden one fails here.
  if (!m_MainWindow || !m_MainWindow->isVisible()) return false;
  if (m_MainWindow->isMinimized()) m_MainWindow->showNormal();
  m_MainWindow->raise();
  m_MainWindow->activateWindow();
  return true;
}

void CQorvQtAppPlatform::ShowException(const std::string& message) {
  if (!StartGui()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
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
  return m_Application && QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void CQorvQtAppPlatform::Finalize() {
  if (!m_Application) return;
  EndFontWarmup();
  QorvSetMainLoop(nullptr);
  m_MainLoop.reset();
  m_Application.reset();
}

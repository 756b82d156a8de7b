// Soak benchmark, run by hand: the till program itself (CTilloraApp with --training, offscreen,
// in a private set of folders) takes N payments typed as a cashier types them (the amount,
// Enter, a payment code, Enter, Enter on the receipt preview, Enter on the result), and every
// 100 payments prints the process's resident memory (all of it, and the part no file backs),
// the heap that malloc has handed out, open files and threads, with the objects under the main
// window and the top-level windows alive. Resident memory that grows while the heap does not
// is the allocator's, not the till's. The driver acts from the till's own event loop, one step
// per timer tick, so that closed windows are freed as in the program.
//
//   build/ci/stage/bin/linux64/soak_bench [payments] [report every]
#include "bench/BenchSupport.h"
#include "pos/windows/TilloraApp.h"
#include "pos/windows/bills/FormReceiptPreview.h"
#include "pos/windows/main/FormTilloraMain.h"
#include "pos/windows/trade/FormPayConfirm.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/forms/Qorvmsgbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kTickMs = 2;
constexpr auto kStepGiveUp = std::chrono::seconds(60);
constexpr auto kCashierReaction = std::chrono::milliseconds(150);
// Paid at once at the simulator: its last digit is 0.
constexpr const char* kPaymentCode = "134567890123456780";

struct SSoakSettings {
  int Payments = 1000;
  int Every = 100;
};

SSoakSettings g_Settings;
int g_ExitCode = 0;

struct SProcessFigures {
  long ResidentKb = 0;
  long AnonymousKb = 0;  // the resident part that no file backs: heaps and stacks
  long Threads = 0;
  long OpenFiles = 0;
  size_t HeapInUse = 0;  // what malloc has handed out and not had back
};

SProcessFigures ReadFigures() {
  SProcessFigures figures;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) figures.ResidentKb = std::atol(line.c_str() + 6);
    if (line.rfind("RssAnon:", 0) == 0) figures.AnonymousKb = std::atol(line.c_str() + 8);
    if (line.rfind("Threads:", 0) == 0) figures.Threads = std::atol(line.c_str() + 8);
  }
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       it != std::filesystem::directory_iterator(); it.increment(error))
    ++figures.OpenFiles;
  const struct mallinfo2 heap = mallinfo2();
  figures.HeapInUse = heap.uordblks + heap.hblkhd;
  return figures;
}

// Drives the main window through one payment after another, a step per tick, answering the
// dialog in front as a cashier does.
class CSoakDriver : public QObject {
 public:
  explicit CSoakDriver(QObject* parent) : QObject(parent) {
    connect(&m_Tick, &QTimer::timeout, this, [this] { Step(); });
    m_Tick.start(kTickMs);
  }

 private:
  enum class EStage { Amount, Code, Preview, Result, Done };

  void Step() {
    if (!m_Window && !FindWindow()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (std::chrono::steady_clock::now() - m_StageStart > kStepGiveUp)
      return Fail("step " + std::to_string(static_cast<int>(m_Stage)) + " timed out under " +
                  (modal ? modal->metaObject()->className() : "no dialog"));
    if (auto* box = qobject_cast<TQorvFormMsgBox*>(modal))
      return Fail("a message box says: " +
                  box->findChild<QPlainTextEdit*>()->toPlainText().toStdString());
    switch (m_Stage) {
      case EStage::Amount:
        return TypeAmount(modal);
      case EStage::Code:
        if (auto* confirm = qobject_cast<TFormPayConfirm*>(modal)) TypeCode(*confirm);
        return;
      case EStage::Preview:
        // A cashier sees the preview before pressing Enter; the till drops an Enter that comes
        // within a scanner's key gap of the code's, as the LF of CR LF.
        if (std::chrono::steady_clock::now() - m_StageStart < kCashierReaction) return;
        if (auto* preview = qobject_cast<TFormReceiptPreview*>(modal)) {
          PressEnter(preview);
          Next(EStage::Result);
        }
        return;
      case EStage::Result:
        if (auto* result = qobject_cast<TFormPayFinishPrompt*>(modal)) CloseResult(*result);
        return;
      case EStage::Done:
        return;
    }
  }

  bool FindWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* main = qobject_cast<TFormTilloraMain_Single_Instance*>(window))
        if (main->isVisible()) m_Window = main;
    if (!m_Window) return false;
    m_Window->activateWindow();
    m_Started = std::chrono::steady_clock::now();
    Report();
    return true;
  }

  void TypeAmount(QWidget* modal) {
    if (modal || m_Window->IsRunningInBackground()) return;
    QLineEdit* edit =
        m_Window->findChild<CQorvLabeledEditWithClearAndButton*>("EditAmount")->GetEdit();
    if (m_Window->focusWidget() != edit) return;
    // The window comes back to the front as the dialogs over it close.
    if (!m_Window->isActiveWindow()) m_Window->activateWindow();
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Return);
    Next(EStage::Code);
  }

  void TypeCode(TFormPayConfirm& confirm) {
    QLineEdit* edit = confirm.GetCodeEdit().GetEdit();
    if (confirm.focusWidget() != edit) return;
    QTest::keyClicks(edit, kPaymentCode);
    QTest::keyClick(edit, Qt::Key_Return);
    Next(EStage::Preview);
  }

  void CloseResult(TFormPayFinishPrompt& result) {
    if (result.IsRunningInBackground()) return;
    if (result.GetTrade().GetStatus() != CTilloraTrade::kPaid)
      return Fail("a payment was not paid");
    PressEnter(&result);
    if (++m_Paid % g_Settings.Every == 0) Report();
    Next(m_Paid < g_Settings.Payments ? EStage::Amount : EStage::Done);
    if (m_Paid >= g_Settings.Payments) Finish();
  }

  static void PressEnter(QWidget* window) {
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused ? focused : window, Qt::Key_Return);
  }

  void Next(EStage stage) {
    m_Stage = stage;
    m_StageStart = std::chrono::steady_clock::now();
  }

  void Report() const {
    const SProcessFigures figures = ReadFigures();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Started).count();
    std::printf("%8d %7.1f %7.1f %7.1f %6ld %7ld %8lld %7lld %9.1f\n", m_Paid,
                figures.ResidentKb / 1024.0, figures.AnonymousKb / 1024.0,
                static_cast<double>(figures.HeapInUse) / (1024.0 * 1024.0), figures.OpenFiles,
                figures.Threads, static_cast<long long>(m_Window->findChildren<QObject*>().size()),
                static_cast<long long>(QApplication::topLevelWidgets().size()), seconds);
    std::fflush(stdout);
  }

  void Fail(const std::string& why) {
    std::fprintf(stderr, "soak: stopped after %d payments: %s\n", m_Paid, why.c_str());
    g_ExitCode = 1;
    Finish();
  }

  void Finish() {
    m_Tick.stop();
    m_Stage = EStage::Done;
    if (!m_Window) return QCoreApplication::exit(1);
    m_Window->CloseConfirmed = true;
    m_Window->CloseDeferred();
  }

  QTimer m_Tick;
  QPointer<TFormTilloraMain_Single_Instance> m_Window;
  EStage m_Stage = EStage::Amount;
  int m_Paid = 0;
  std::chrono::steady_clock::time_point m_Started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point m_StageStart = std::chrono::steady_clock::now();
};

// Runs as the application object is made, so the driver lives on the program's event loop.
void StartDriver() {
  new CSoakDriver(QCoreApplication::instance());  // a child of the application
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_Settings.Payments = std::atoi(argv[1]);
  if (argc > 2) g_Settings.Every = std::atoi(argv[2]);
  if (g_Settings.Payments <= 0 || g_Settings.Every <= 0) {
    std::fprintf(stderr, "usage: soak_bench [payments] [report every]\n");
    return 2;
  }
  const CTillBenchEnvironment environment;
  std::printf("%8s %7s %7s %7s %6s %7s %8s %7s %9s\n", "payments", "rss_mb", "anon_mb", "heap_mb",
              "files", "threads", "objects", "windows", "seconds");
  qAddPreRoutine(StartDriver);
  static CTilloraApp app;
  char training[] = "--training";
  char* arguments[] = {argv[0], training, nullptr};
  const int result = app.Execute(2, arguments);
  return result != 0 ? result : g_ExitCode;
}

#pragma once

#include "foundation/Qorvapp.h"
#include "ui/forms/Qorvformcontext.h"
#include "ui/forms/Qorvformdialogs.h"
#include "ui/platform/Qorvqtmainloop.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

class QApplication;
class QSize;

// The application platform over Qt Widgets. It also keeps what the windows share: the form
// context with its message boxes. Qt starts only when something is to be shown, so that a start
// that only talks to another instance needs no display.
class CQorvQtAppPlatform final : public IQorvAppPlatform {
 public:
  CQorvQtAppPlatform();
  ~CQorvQtAppPlatform() override;

  void Initialize(int& argc, char** argv) override;
  void SetTitle(const std::string& title) override;
  std::string GetTitle() const override;
  void DestroyMainWindow() override;
  bool ActivateMainWindow() override;
  void ShowException(const std::string& message) override;
  bool SetClipboardText(const std::string& text, std::string& error) override;
  bool IsLeftShiftDown() const override;
  void Finalize() override;

  // Starts Qt (application object, main loop, look) on the first call; false when no display
  // is set up for it.
  bool StartGui();
  // Starts Qt again, if need be, with the scale factor that makes `design` (pixels at scale 1)
  // as large as fits on the primary screen; fractional factors too. Call before any window.
  bool StartGuiFilling(const QSize& design);
  // Creates the main window, shows it and runs the event loop until it closes.
  int CreateMainWindowAndRun(const std::function<QWidget*()>& create);
  QWidget* GetMainWindow() const { return m_MainWindow; }
  CQorvFormContext& FormContext() { return m_FormContext; }
  IQorvDialogs& Dialogs() { return m_Dialogs; }

 private:
  // Waits for the font database's filling, which needs the application object.
  void EndFontWarmup();

  int m_Argc = 0;
  char** m_Argv = nullptr;
  std::string m_Title;
  std::unique_ptr<QApplication> m_Application;
  std::unique_ptr<CQorvQtMainLoop> m_MainLoop;
  // Fills Qt's font database while the program opens its data: the first window's first text
  // would otherwise wait for it (several milliseconds). Ended before the application object.
  // The font database's functions may be called from any thread.
  std::thread m_FontWarmup;
  std::binary_semaphore m_ApplicationMade{0};
  QPointer<QWidget> m_MainWindow;
  CQorvFormContext m_FormContext;
  CQorvFormDialogs m_Dialogs{m_FormContext};
};

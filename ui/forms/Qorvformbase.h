#pragma once

#include "foundation/Qorvmainloop.h"
#include "ui/forms/Qorvdialogs.h"
#include "ui/forms/Qorvformcontext.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

class CQorvEditPopupMenu;
class CQorvImageEx;
class CQorvInputHold;

// The base of every window: a top-level widget that names itself uniquely, closes itself
// through a deferred call (safe from its own event handlers), may ask before it closes, keeps its
// position and size in the state store, shows a "processing" overlay, runs long calls off the
// user-interface thread, hands its keys to HandleKeyDown and shows its own edit menu. Closing
// always frees the window, so windows are made with new and watched through QPointer.
// User-interface thread only.
// What background work that can fail hands back: false with the message to show.
struct CQorvWorkResult {
  bool Ok = false;
  std::string Error;
};

class TQorvFormBase : public QWidget {
  Q_OBJECT

 public:
  // The object name becomes `designedName` + "_" + a process-wide counter.
  TQorvFormBase(CQorvFormContext& context, const QString& designedName, QWidget* parent = nullptr);
  ~TQorvFormBase() override;

  virtual std::string GetClosePrompt() const;
  // Names the stored position and size; empty: the object name.
  virtual std::string GetStorageKey() const { return {}; }
  // Lays the window's controls out; runs on showing and on every resize after the first show.
  virtual void ArrangeControls();
  virtual void BeforeShow() {}
  // True when the key was handled.
  virtual bool HandleKeyDown(QKeyEvent& event);
  // Shows the window modally and returns its modal result once it has closed. The window is
  // freed afterwards.
  virtual int ShowModal();

  void CloseDeferred();
  // Shows the overlay with `text`, or with the translated default when it is empty; a second
  // call only changes the text.
  void ShowProcessing(const std::string& text);
  void HideProcessing();
  bool IsMainForm() const;
  void MinimizeDeferred();

  // Runs `work` on a counted library thread while the overlay shows `text`; the window keeps
  // painting, its user input and close requests are held back. Then `done` runs on the
  // user-interface thread, unless the window is gone by then. False, nothing run, while an
  // earlier call is running.
  bool RunInBackground(const std::string& text, std::function<void()> work,
                       std::function<void()> done);
  // The same for work with a result, which `done` is handed.
  template <class Work, class Done>
  requires(!std::is_void_v<std::invoke_result_t<Work&>>) bool RunInBackground(
      const std::string& text, Work work, Done done) {
    auto result = std::make_shared<std::invoke_result_t<Work&>>();
    return RunInBackground(
        text, [result, work = std::move(work)]() mutable { *result = work(); },
        [result, done = std::move(done)]() mutable { done(std::move(*result)); });
  }
  bool IsRunningInBackground() const { return m_InputHold != nullptr; }

  // The Cut, Copy, Paste menu of the window's edits, opened by a right click on one.
  CQorvEditPopupMenu& EditPopupMenu();

  int GetModalResult() const { return m_ModalResult; }
  void SetModalResult(int result) { m_ModalResult = result; }
  CQorvFormContext& Context() const { return m_Context; }
  IQorvDialogs& Dialogs() const { return *m_Context.Dialogs; }

  bool SavePosition = false;
  bool SaveSize = false;
  bool ConfirmClose = false;
  bool CloseConfirmed = false;
  bool CloseOnShow = false;

 signals:
  // The window accepted its close; it is freed next.
  void Closed();

 protected:
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // True once the window was placed on its first show.
  bool IsCreated() const { return m_Created; }

 private:
  std::string StorageKey() const;
  void RestorePlacement();
  void StorePlacement();
  void EndBackground();
  void CentreOverlay();

  CQorvFormContext& m_Context;
  QTimer m_CloseTimer;
  CQorvProcessEvent m_MinimizeEvent;
  CQorvImageEx* m_Processing = nullptr;  // a child, made on first use
  bool m_WaitCursor = false;
  bool m_Created = false;
  bool m_AskingClose = false;
  int m_ModalResult = 0;
  std::unique_ptr<CQorvInputHold> m_InputHold;
  std::unique_ptr<CQorvEditPopupMenu> m_EditMenu;
  // Results of background work hold a weak reference: they are dropped once the window is gone.
  std::shared_ptr<int> m_Liveness = std::make_shared<int>(0);
};

#pragma once

#include "foundation/Qorvsystem.h"
#include "ui/forms/Qorvformcontext.h"
#include "ui/forms/Qorvformdialogs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class CTilloraBillPageView;
class CTilloraTill;
class TFormTilloraMain_Single_Instance;

// The time the pictures show, so that they change only when a window does: 14 December 2026,
// 9:30, on a machine up for 3 days, 4 hours and 5 minutes; moved by whole days where a picture
// needs another day.
class CScreenshotClock final : public IQorvClock {
 public:
  CScreenshotClock();
  uint32_t Tick() const override { return 0; }
  uint64_t Milliseconds() const override { return 0; }
  uint64_t BootMilliseconds() const override;
  double Now() const override { return m_Now; }
  void MoveDays(int days) { m_Now += days; }

 private:
  double m_Now = 0;
};

// One language's pictures of the windows: a till on a database of its own in `workDir`, the
// windows shown offscreen at a fixed time, each saved as `<name><suffix>.png` in `outputDir`.
class CScreenshotSession {
 public:
  CScreenshotSession(std::string workDir, std::string outputDir, std::string suffix);

  // False with a message when a window could not be made or saved.
  bool Run(bool withDialogs, std::string& error);

  // Only the main window, filling the screen when Fill is set.
  bool MainOnly = false;
  bool Fill = false;

 private:
  // The till's main window, shown, with an amount typed.
  QPointer<TFormTilloraMain_Single_Instance> ShowMainWindow(CTilloraTill& till);
  bool Save(QWidget& widget, const char* name, std::string& error) const;
  // Saves the dialog the door opened over `owner`, then closes it and lets it go, so that the
  // next dialog is the only one.
  bool SaveDialog(QWidget& owner, const char* name, std::string& error);
  // Takes a payment of the amount on the page and saves the barcode and result dialogs.
  bool SavePayment(QWidget& window, std::string& error);
  // Opens the refund of the paid trade and saves the dialog with an amount typed.
  bool SaveRefund(QWidget& window, std::string& error);
  // Both bill pages of the payment's day, the online one from the next morning when the
  // gateway's statement of the day exists, and its reconciliation; then the payment page again.
  bool SaveBillPages(QWidget& window, CTilloraTill& till, std::string& error);
  // The reconcile window of the page's day over `window`.
  bool SaveReconcile(QWidget& window, CTilloraBillPageView& view, std::string& error);
  // The options window on a node of each kind.
  bool SaveOptions(QWidget& window, std::string& error);
  bool SaveAbout(QWidget& window, std::string& error);
  // The live update window while it waits for a server that never answers.
  bool SaveLiveUpdate(QWidget& window, std::string& error);
  // A training till after a payment, and its receipt preview.
  bool SaveTraining(std::string& error);
  // A caller program's sale on the payment page.
  bool SaveCallerMode(TFormTilloraMain_Single_Instance& window, std::string& error);
  // Turns the loop until a window of type T shows over `owner`; null after about ten seconds.
  template <class T>
  static T* WaitForWindow(QWidget& owner);

  const std::string m_WorkDir;
  const std::string m_OutputDir;
  const std::string m_Suffix;
  CQorvFormContext m_Context;
  CQorvFormDialogs m_Dialogs{m_Context};
  std::string m_PaidSheetNo;
  CScreenshotClock* m_Clock = nullptr;
};

#pragma once

#include "foundation/Qorvsystem.h"
#include "ui/forms/Qorvformcontext.h"
#include "ui/forms/Qorvformdialogs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class CTilloraTill;
class TFormTilloraMain_Single_Instance;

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
  // Both bill pages of the day, then the payment page again.
  bool SaveBillPages(QWidget& window, std::string& error);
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
};

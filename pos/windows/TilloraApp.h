#pragma once

#include "foundation/Qorvapp.h"
#include "pos/till/TilloraTill.h"
#include "ui/platform/Qorvqtplatform.h"

#include <memory>

// The program's identity strings (company, product, web site, version, rights, platforms).
void SetTilloraIdentity();

// The till's application object: a single instance per executable file. A second start
// brings the running window to the front (and forwards a "/call" request); "/SHUTDOWN" closes
// the running window. Neither needs a display: Qt starts only for a first instance or a box. The
// till lives from the start of the run until the main window is gone.
class CTilloraApp final : public CQorvApp {
 public:
  CTilloraApp();

 protected:
  int OnRun() override;
  bool OnBeforeRun() override;
  void OnAfterRun() override;
  void OnOtherInstanceRunning() override;

 private:
  // A message box, or the error stream when there is no display.
  void ShowError(const std::string& text);
  // Shows the error and ends the process with exit code 1.
  void Fail(const std::string& text);

  CQorvQtAppPlatform m_QtPlatform;
  std::unique_ptr<CTilloraTill> m_Till;
};

#pragma once

#include "ui/forms/Qorvdialogs.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <string>

class CQorvIniDb;
class TQorvFormBase;

// What every window of the process shares: the door for questions, where window positions are
// kept, the main window, and the pictures of the base windows. The application makes one and
// hands it to every window it creates; it outlives them all. User-interface thread only.
struct CQorvFormContext {
  // Never null while windows live.
  IQorvDialogs* Dialogs = nullptr;
  // Saved positions and sizes; none: windows open where they are designed to.
  CQorvIniDb* StateStore = nullptr;
  // None until the application's main window exists.
  QPointer<QWidget> MainWindow;
  // The picture of the processing overlay, drawn unscaled at this size.
  std::string WaitPicture;
  QSize WaitSize{200, 120};
  // The dialogs' status strip.
  std::string StatusBackground;
  QColor StatusTextColor = QColor::fromRgba(0xFFFFFFFF);
  // The window shown by ShowModal now.
  QPointer<TQorvFormBase> ModalForm;
};

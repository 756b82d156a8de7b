#pragma once

#include "ui/forms/Qorvformabout.h"

// The program's about window: the library's about form, taller.
class TFormTilloraAbout : public TQorvFormAbout {
  Q_OBJECT

 public:
  TFormTilloraAbout(CQorvFormContext& context, QWidget* owner,
                    const IQorvClock& clock = QorvSystemClock());
};

// Opens the about window modally over `owner`; it frees itself when closed.
TFormTilloraAbout* ShowAbout(CQorvFormContext& context, QWidget* owner,
                             const IQorvClock& clock = QorvSystemClock());

#pragma once

#include "data/Qorvselection.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/forms/Qorvdialogs.h"

#include <string>

// A labelled edit whose select button offers its items in the selection dialog, the current
// text selected; the chosen item's text becomes the value. Without items it says so instead.
class CQorvLabeledEditWithSelection : public CQorvLabeledEditWithClearAndButton {
  Q_OBJECT

 public:
  CQorvLabeledEditWithSelection(QWidget* parent, IQorvDialogs& dialogs);

  CQorvSelectionContainer Items;
  // Empty: the dialog's own texts.
  std::string DialogCaption;
  std::string DialogPrompt;

 private:
  void Select();

  IQorvDialogs& m_Dialogs;
};

#include "ui/controls/Qorvlabeledselection.h"

#include "foundation/Qorvlocale.h"

#include <QPointer>

CQorvLabeledEditWithSelection::CQorvLabeledEditWithSelection(QWidget* parent, IQorvDialogs& dialogs)
    : CQorvLabeledEditWithClearAndButton(parent, true, true), m_Dialogs(dialogs) {
  OnSelect = [this] { Select(); };
}

void CQorvLabeledEditWithSelection::Select() {
  if (Items.GetCount() == 0) {
    m_Dialogs.ShowInfoBox(this, Translate("CQorvBaseControls->No item(s) for selection."));
    return;
  }
  const QPointer<CQorvLabeledEditWithSelection> self(this);
  m_Dialogs.ShowSelection(this, DialogCaption, DialogPrompt, Items, GetValue(),
                          [self](int kind, const std::string& text) {
                            if (self) self->SelectionResult(kind, text);
                          });
}

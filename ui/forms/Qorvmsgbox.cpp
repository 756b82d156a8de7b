#include "ui/forms/Qorvmsgbox.h"

#include "foundation/Qorvlocale.h"
#include "ui/platform/Qorvlookstyle.h"
#include "ui/platform/Qorvqtlook.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

constexpr double kMessageTextSize = 17;

int StartResult(int style) {
  if (style & kQorvMbOk) return kQorvMrOk;
  if (style & kQorvMbYesNo) return kQorvMrNo;
  if (style & kQorvMbRetryIgnore) return kQorvMrIgnore;
  return kQorvMrCancel;
}

struct CResultButton {
  CQorvCornerButton* (TQorvFormBaseDialog::*add)();
  int result;
};

struct CButtonSet {
  int style;
  std::vector<CResultButton> buttons;
};

// In the order the sets are tested.
const std::vector<CButtonSet>& ButtonSets() {
  using Dialog = TQorvFormBaseDialog;
  static const std::vector<CButtonSet> sets = {
      {kQorvMbYesNoCancel,
       {{&Dialog::AddYesButton, kQorvMrYes},
        {&Dialog::AddNoButton, kQorvMrNo},
        {&Dialog::AddCancelButton, kQorvMrCancel}}},
      {kQorvMbOkCancel,
       {{&Dialog::AddOkButton, kQorvMrOk}, {&Dialog::AddCancelButton, kQorvMrCancel}}},
      {kQorvMbRetryIgnore,
       {{&Dialog::AddRetryButton, kQorvMrRetry}, {&Dialog::AddIgnoreButton, kQorvMrIgnore}}},
      {kQorvMbYesNo, {{&Dialog::AddYesButton, kQorvMrYes}, {&Dialog::AddNoButton, kQorvMrNo}}},
      {kQorvMbOk, {{&Dialog::AddOkButton, kQorvMrOk}}},
      {kQorvMbCancel, {{&Dialog::AddCancelButton, kQorvMrCancel}}},
  };
  return sets;
}

std::string KindText(int style) {
  if (style & kQorvMbWarning) return Translate("CQorvMsgBox->Warning:");
  if (style & kQorvMbError) return Translate("CQorvMsgBox->Error:");
  if (style & kQorvMbConfirmation) return Translate("CQorvMsgBox->Confirmation:");
  return Translate("CQorvMsgBox->Information:");
}

}  // namespace

TQorvFormMsgBox::TQorvFormMsgBox(CQorvFormContext& context, QWidget* owner, const std::string& text,
                                 int style, int defaultResult, CQorvMsgBoxCallback callback)
    : TQorvFormBaseDialog(context, "QorvFormMsgBox", owner),
      m_Style(style),
      m_DefaultResult(defaultResult),
      m_Result(StartResult(style)),
      m_Callback(std::move(callback)),
      m_MemoMsg(new QPlainTextEdit(GetClient())) {
  EnterAccepts = true;
  setWindowTitle(QGuiApplication::applicationDisplayName());
  SetStatusText(KindText(style));
  m_MemoMsg->setObjectName(kQorvMemoName);
  QorvSetFontSize(*m_MemoMsg, kMessageTextSize);
  m_MemoMsg->setReadOnly(true);
  m_MemoMsg->setFocusPolicy(Qt::NoFocus);
  m_MemoMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_MemoMsg->setPlainText(QString::fromStdString(text));
  auto* client = new QVBoxLayout(GetClient());
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(m_MemoMsg);
}

bool TQorvFormMsgBox::CreateButtons() {
  CQorvButtons& buttons = GetButtons();
  buttons.Clear();
  for (const CButtonSet& set : ButtonSets()) {
    if (!(m_Style & set.style)) continue;
    for (const CResultButton& button : set.buttons)
      AddResultButton((this->*button.add)(), button.result);
    break;
  }
  if (buttons.GetCount() == 1) buttons.FocusButton(buttons.Get(0));
  return true;
}

bool TQorvFormMsgBox::ButtonClicked(CQorvButtonBase& button, int kind) {
  if (kind != kQorvButtonClick) return false;
  m_Result = button.UserData.AsInt();
  Accept();
  return true;
}

void TQorvFormMsgBox::closeEvent(QCloseEvent* event) {
  TQorvFormBaseDialog::closeEvent(event);
  if (!event->isAccepted()) return;
  hide();
  // Once only: a box that is closed again while going away has answered already.
  if (CQorvMsgBoxCallback callback = std::exchange(m_Callback, {})) callback(m_Result);
}

void TQorvFormMsgBox::AddResultButton(CQorvCornerButton* button, int result) {
  if (!button) return;
  button->UserData = std::to_string(result);
  if (result == m_DefaultResult) GetButtons().FocusButton(button);
}

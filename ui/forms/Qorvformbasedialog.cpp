#include "ui/forms/Qorvformbasedialog.h"

#include "foundation/Qorvlocale.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/controls/Qorvtaborder.h"
#include "ui/platform/Qorvqtlook.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr const char* kOk = "CmdQorvBaseDialogOK";
constexpr const char* kCancel = "CmdQorvBaseDialogCancel";
constexpr const char* kClose = "CmdQorvBaseDialogClose";
constexpr const char* kRetry = "CmdQorvBaseDialogRetry";

}  // namespace

TQorvFormBaseDialog::TQorvFormBaseDialog(CQorvFormContext& context, const QString& designedName,
                                         QWidget* parent)
    : TQorvFormBase(context, designedName, parent),
      m_LayoutMain(QorvNewLayout("LayoutMain", this)),
      m_LayoutStatus(QorvNewLayout("LayoutStatus", m_LayoutMain)),
      m_ImageStatusBg(new CQorvImage(m_LayoutStatus)),
      m_LabelStatus(new QLabel(m_LayoutStatus)),
      m_LayoutStatusMainSpace(QorvNewLayout("LayoutStatusMainSpace", m_LayoutMain)),
      m_LayoutClient(QorvNewLayout("LayoutClient", m_LayoutMain)),
      m_LayoutButtons(QorvNewLayout("LayoutButtons", m_LayoutMain)),
      m_Buttons(std::make_unique<CQorvButtons>(
          m_LayoutButtons,
          [this](CQorvButtonBase& button, int kind) { ButtonClicked(button, kind); })) {
  setWindowFlag(Qt::Dialog);
  resize(618, 351);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_LayoutMain);
  auto* main = new QVBoxLayout(m_LayoutMain);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(m_LayoutStatus);
  main->addWidget(m_LayoutStatusMainSpace);
  main->addWidget(m_LayoutClient, 1);
  main->addWidget(m_LayoutButtons);
  m_LayoutStatus->setFixedHeight(40);
  m_LayoutStatusMainSpace->setFixedHeight(7);
  m_LayoutButtons->setFixedHeight(50);
  m_LayoutClient->setContentsMargins(5, 0, 5, 0);

  m_ImageStatusBg->setObjectName("ImageStatusBg");
  m_ImageStatusBg->SetPlacement(CQorvImage::EPlacement::Stretch);
  m_ImageStatusBg->LoadPicture(context.StatusBackground);
  m_LabelStatus->setObjectName("LabelStatus");
  QorvSetFontSize(*m_LabelStatus, 15);
  m_LabelStatus->setWordWrap(false);
  m_LabelStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_LabelStatus->setContentsMargins(8, 0, 0, 0);
  QPalette palette = m_LabelStatus->palette();
  palette.setColor(QPalette::WindowText, context.StatusTextColor);
  m_LabelStatus->setPalette(palette);
  auto* status = new QGridLayout(m_LayoutStatus);
  status->setContentsMargins(0, 0, 0, 0);
  status->addWidget(m_ImageStatusBg, 0, 0);
  status->addWidget(m_LabelStatus, 0, 0);
  m_LabelStatus->raise();

  m_Buttons->Mode = kQorvButtonsOneRow;
  m_Buttons->Margin = 5;
  m_Buttons->Spacing = 5;
}

TQorvFormBaseDialog::~TQorvFormBaseDialog() = default;

bool TQorvFormBaseDialog::ButtonClicked(CQorvButtonBase& button, int kind) {
  if (kind != kQorvButtonClick) return false;
  const std::string& command = button.CommandName;
  if (command == kOk) {
    Accept();
  } else if (command == kRetry) {
    Retry();
  } else if (command == kCancel) {
    Cancel();
  } else if (command == kClose) {
    CloseDialog();
  } else {
    return false;
  }
  return true;
}

bool TQorvFormBaseDialog::CreateButtons() {
  m_Buttons->Clear();
  CQorvCornerButton* ok = AddOkButton();
  if (!ok) return false;
  m_Buttons->FocusButton(ok);
  return !HasCancelButton() || AddCancelButton();
}

CQorvCornerButton* TQorvFormBaseDialog::AddOkButton() {
  return AddDialogButton("CQorvBaseDialogForm->&OK", kOk);
}

CQorvCornerButton* TQorvFormBaseDialog::AddCancelButton() {
  return AddDialogButton("CQorvBaseDialogForm->&Cancel", kCancel);
}

CQorvCornerButton* TQorvFormBaseDialog::AddCloseButton() {
  return AddDialogButton("CQorvBaseDialogForm->&Close", kClose);
}

CQorvCornerButton* TQorvFormBaseDialog::AddYesButton() {
  return AddDialogButton("CQorvBaseDialogForm->&Yes", "CmdQorvBaseDialogYes");
}

CQorvCornerButton* TQorvFormBaseDialog::AddNoButton() {
  return AddDialogButton("CQorvBaseDialogForm->&No", "CmdQorvBaseDialogNo");
}

CQorvCornerButton* TQorvFormBaseDialog::AddRetryButton() {
  return AddDialogButton("CQorvBaseDialogForm->&Retry", kRetry);
}

CQorvCornerButton* TQorvFormBaseDialog::AddIgnoreButton() {
  return AddDialogButton("CQorvBaseDialogForm->&Ignore", "CmdQorvBaseDialogIgnore");
}

void TQorvFormBaseDialog::Accept() {
  if (CanAccept() && ValidateInput()) Finish(kQorvDialogAccept);
}

void TQorvFormBaseDialog::Cancel() {
  if (CanCancel()) Finish(kQorvDialogCancel);
}

void TQorvFormBaseDialog::CloseDialog() {
  if (CanAccept() && ValidateInput()) Finish(kQorvDialogClose);
}

void TQorvFormBaseDialog::SetStatusText(const std::string& text) {
  m_LabelStatus->setText(QString::fromStdString(text));
}

void TQorvFormBaseDialog::SetCaption(const std::string& text) {
  setWindowTitle(QString::fromStdString(text));
}

bool TQorvFormBaseDialog::HandleKeyDown(QKeyEvent& event) {
  if (event.key() == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || !EnterAccepts)
    return false;
  CQorvButtonBase* button = m_Buttons->FindByCommand(kOk);
  if (!button && m_Buttons->GetCount() == 2) button = m_Buttons->FindByCommand(kRetry);
  if (!button && m_Buttons->GetCount() == 1) button = m_Buttons->FindByCommand(kClose);
  if (button) ButtonClicked(*button, kQorvButtonClick);
  return true;
}

void TQorvFormBaseDialog::OrderTabs(const std::vector<QWidget*>& clientParts) {
  std::vector<QWidget*> parts = clientParts;
  parts.push_back(m_LayoutButtons);
  QorvOrderTabs(parts);
}

void TQorvFormBaseDialog::setVisible(bool visible) {
  if (visible && !IsCreated()) {
    m_LayoutStatus->setVisible(ShowStatus);
    m_LayoutStatusMainSpace->setVisible(ShowStatus);
  }
  TQorvFormBase::setVisible(visible);
  if (visible) setFixedSize(size());
}

void TQorvFormBaseDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    CreateButtons();
    m_Buttons->Arrange();
  }
  TQorvFormBase::showEvent(event);
}

CQorvCornerButton* TQorvFormBaseDialog::AddDialogButton(const char* captionKey,
                                                        const char* command) {
  return m_Buttons->AddCornerButton(Translate(captionKey), command, true);
}

void TQorvFormBaseDialog::Finish(int result) {
  bool allowClose = true;
  SetModalResult(result);
  if (OnResult) OnResult(*this, result, allowClose);
  if (allowClose) CloseDeferred();
}

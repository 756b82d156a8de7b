/*
 * Asks the gateway for a paid trade, then lets the cashier refund all or part of it. ShowRefund
 * opens a shared CTilloraRefund on a worker and creates the dialog only when that succeeds, so the
 * form can read the trade bill from its constructor on. Pressing OK enters ValidateInput, which
 * hands the typed values to a second worker and keeps the dialog open. Finished takes the outcome
 * back on the form: a refusal or failure leaves it ready for another try, and a success reports to
 * the caller, sets m_Done and accepts the dialog.
 */
#include "pos/windows/refund/FormRefund.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "pos/trade/TilloraAmount.h"
#include "pos/windows/TilloraAmountEdit.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledtext.h"
#include "ui/controls/Qorvlayout.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Holds the three info texts of a column without margins or spacing: 3 x kInfoTextHeight (48) =
// 144. A fourth text needs a larger value.
constexpr int kBaseHeight = 144;
// Three edits of kEditHeight stacked without gaps: 3 x 80 = 240.
constexpr int kInputHeight = 240;
constexpr int kIconWidth = 145;
// The gateway's picture with its caption below; it has no height of its own.
constexpr int kLogoHeight = 80;
constexpr int kInfoBWidth = 198;
constexpr int kInfoTextHeight = 48;
constexpr int kEditHeight = 80;

// What a refund request found, handed from the worker to the window.
struct CRefundOutcome {
  // Starts as Failed, so an outcome nobody filled in is not taken for a refund that went through.
  ETilloraRefundResult Result = ETilloraRefundResult::Failed;
  std::string Message;
  std::vector<std::string> Notes;
};

// Stacks one captioned text per pair of object name and caption key. The object name is the only
// handle kept on the widget: ShowTrade finds it again by that name to set its value.
void AddTexts(QWidget* area,
              const std::initializer_list<std::pair<const char*, const char*>>& texts) {
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(0);
  for (const auto& [name, caption] : texts) {
    auto* text = new CQorvLabeledText(area);
    text->setObjectName(name);
    text->SetCaption(Translate(caption));
    text->SetMargin(0);
    text->SetSpacing(0);
    text->setFixedHeight(kInfoTextHeight);
    layout->addWidget(text);
  }
  layout->addStretch(1);
}

}  // namespace

// The three edits are created without a parent and belong to the form's widget tree only once
// MakeLayout has run. The refund must already be open, since its trade bill is shown here.
TFormRefund::TFormRefund(CQorvFormContext& context, QWidget* owner,
                         std::shared_ptr<CTilloraRefund> refund, const std::string& reason,
                         CRefunded refunded)
    : TQorvFormBaseDialog(context, "FormRefund", owner),
      m_Refund(std::move(refund)),
      m_Refunded(std::move(refunded)),
      m_Reason(new CQorvLabeledEdit),
      m_RefundSheetNo(new CQorvLabeledEditWithClearAndButton(nullptr, true, true, 150)),
      m_Amount(new CQorvLabeledEditWithClearAndButton(nullptr, true, true, 150)),
      m_LayoutKeyboard(nullptr) {
  EnterAccepts = true;
  resize(662, 620);
  SetCaption(Translate("Tillora->Refund"));
  SetStatusText(Translate("Tillora->Refund for previous payment sheet:"));
  // Comes before the keypad and ShowTrade: it creates m_LayoutKeyboard, which the keypad is built
  // on, and the named texts that ShowTrade fills.
  MakeLayout();
  m_Keypad = std::make_unique<CQorvButtons>(m_LayoutKeyboard, CQorvButtons::CClickHandler());
  m_Keypad->Mode = kQorvButtonsGrid;
  m_Keypad->Rows = 2;
  m_Keypad->Columns = 7;
  m_Keypad->Margin = 3;
  m_Keypad->AddAmountPad(false);
  m_Keypad->KeyTarget = m_Amount->GetEdit();
  m_Reason->SetValue(reason);
  // The number is drawn once here and afterwards only by the button beside the field. Pressing OK
  // again after a failure therefore sends the same number, not a new one.
  m_RefundSheetNo->SetValue(m_Refund->NewRefundSheetNo());
  ShowTrade();
}

TFormRefund::~TFormRefund() = default;

// Answers false on the press that starts the refund, because the result is not known yet. Only
// after Finished has set m_Done does it answer true and let the dialog close.
bool TFormRefund::ValidateInput() {
  if (m_Done) return true;
  // The field texts are copied here because widgets may be read only on the user-interface thread.
  // The worker gets its own reference to the refund, so the object lives until the call ends even
  // if the dialog is gone.
  const std::shared_ptr<CTilloraRefund> refund = m_Refund;
  const std::string reason = m_Reason->GetValue();
  const std::string sheetNo = m_RefundSheetNo->GetValue();
  const std::string amount = m_Amount->GetValue();
  RunInBackground(
      "",
      [refund, reason, sheetNo, amount] {
        CRefundOutcome outcome;
        outcome.Result = refund->Refund(reason, sheetNo, amount, outcome.Message, outcome.Notes);
        return outcome;
      },
      [this](const CRefundOutcome& outcome) {
        Finished(outcome.Result, outcome.Message, outcome.Notes);
      });
  // The dialog closes once the refund went through.
  return false;
}

bool TFormRefund::CreateButtons() {
  if (!TQorvFormBaseDialog::CreateButtons()) return false;
  // The base class has to create the buttons first; this only renames its OK button.
  GetButtons()
      .FindByCommand("CmdQorvBaseDialogOK")
      ->SetText(Translate("Tillora->Start Refund (Enter)"));
  return true;
}

void TFormRefund::BeforeShow() {
  TQorvFormBaseDialog::BeforeShow();
  m_Amount->GetEdit()->setFocus();
  // The field already holds the whole payment. With it selected, typing 5 leaves 5 instead of
  // adding a digit to the total.
  m_Amount->GetEdit()->selectAll();
}

void TFormRefund::MakeLayout() {
  QWidget* base = QorvNewLayout("LayoutBase", GetClient());
  base->setFixedHeight(kBaseHeight);
  QWidget* icon = QorvNewLayout("LayoutIcon", base);
  icon->setFixedWidth(kIconWidth);
  auto* logo = new CQorvImageEx(icon);
  logo->setObjectName("ImageLogo");
  logo->SetPlacement(CQorvImage::EPlacement::Center);
  logo->setFixedHeight(kLogoHeight);
  logo->LoadPicture(m_Refund->GetGateway().IconFile);
  logo->SetCaption(QString::fromStdString(m_Refund->GetGateway().Caption));
  auto* iconLayout = new QVBoxLayout(icon);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  iconLayout->addWidget(logo);
  iconLayout->addStretch(1);
  QWidget* infoA = QorvNewLayout("LayoutInfoA", base);
  AddTexts(infoA, {{"TextSheetNo", "Tillora->Sheet No.:"},
                   {"TextOnlineTradeNo", "Tillora->Online Trade No.:"},
                   {"TextCustomerName", "Tillora->Customer Name:"}});
  QWidget* infoB = QorvNewLayout("LayoutInfoB", base);
  infoB->setFixedWidth(kInfoBWidth);
  AddTexts(infoB, {{"TextStoreId", "Tillora->Store Id:"},
                   {"TextTerminalId", "Tillora->Terminal Id:"},
                   {"TextOperatorId", "Tillora->Operator Id:"}});
  auto* baseLayout = new QHBoxLayout(base);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  baseLayout->addWidget(icon);
  baseLayout->addWidget(infoA, 1);
  baseLayout->addWidget(infoB);

  QWidget* input = QorvNewLayout("LayoutInput", GetClient());
  input->setFixedHeight(kInputHeight);
  auto* inputLayout = new QVBoxLayout(input);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  inputLayout->setSpacing(0);
  // Listed from top to bottom as they appear. The loop gives each edit its parent, which from then
  // on owns it.
  const struct {
    CQorvLabeledEdit* edit;
    const char* name;
    const char* caption;
  } edits[] = {
      {m_Reason, "EditReason", "Tillora->Please input refund reason:"},
      {m_RefundSheetNo, "EditRefundSheetNo", "Tillora->Please input refund sheet No.:"},
      {m_Amount, "EditRefundAmount", "Tillora->Please input refund total:"},
  };
  for (const auto& edit : edits) {
    edit.edit->setParent(input);
    edit.edit->setObjectName(edit.name);
    edit.edit->SetCaption(Translate(edit.caption));
    edit.edit->setFixedHeight(kEditHeight);
    inputLayout->addWidget(edit.edit);
  }
  m_RefundSheetNo->GetSelectButton()->setText(
      QString::fromStdString(Translate("Tillora->Random sheet No.")));
  m_RefundSheetNo->OnSelect = [this] { m_RefundSheetNo->SetValue(m_Refund->NewRefundSheetNo()); };
  m_Amount->GetSelectButton()->setText(QString::fromStdString(Translate("Tillora->Origin total")));
  // Puts the trade's whole payment back after a partial amount was typed.
  m_Amount->OnSelect = [this] {
    m_Amount->SetValue(CQorvMath::FormatMoney(m_Refund->GetTradeBill().Payment));
  };
  // Connected before ShowTrade sets the amount, so the prefilled total goes through the same check
  // as typed text.
  connect(m_Amount->GetEdit(), &QLineEdit::textChanged, this, [this] { AmountChanged(); });

  m_LayoutKeyboard = QorvNewLayout("LayoutKeyboard", GetClient());
  auto* client = new QVBoxLayout(GetClient());
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);
  client->addWidget(base);
  client->addWidget(input);
  // The keypad takes whatever height remains below the two fixed areas, 144 + 240 = 384.
  client->addWidget(m_LayoutKeyboard, 1);
}

// Sheet, trade number and customer come from the trade bill, while store, terminal and operator
// come from the gateway's settings. Each name must match one given to AddTexts in MakeLayout,
// because the lookup result is used directly.
void TFormRefund::ShowTrade() {
  const CPayBillItem& trade = m_Refund->GetTradeBill();
  const COnlinePay& gateway = m_Refund->GetGateway();
  const auto set = [this](const char* name, const std::string& value) {
    findChild<CQorvLabeledText*>(name)->SetValue(value);
  };
  set("TextSheetNo", trade.SheetNo);
  set("TextOnlineTradeNo", trade.OnlineTradeNo);
  set("TextCustomerName", trade.CustomerName);
  set("TextStoreId", gateway.StoreStringId);
  set("TextTerminalId", gateway.TerminalStringId);
  set("TextOperatorId", gateway.OperatorStringId);
  m_Amount->SetValue(CQorvMath::FormatMoney(trade.Payment));
}

// Only changes how the field looks. ValidateInput does not consult this mark and passes the text
// on as typed.
void TFormRefund::AmountChanged() {
  ShowAmountValidity(*m_Amount->GetEdit(), CTilloraAmount::IsText(m_Amount->GetValue()));
}

// Refused is shown as information and Failed as an error. Both return with m_Done still false, so
// the cashier can correct the input and press OK again.
void TFormRefund::Finished(ETilloraRefundResult result, const std::string& message,
                           const std::vector<std::string>& notes) {
  if (result == ETilloraRefundResult::Refused) {
    Dialogs().ShowInfoBox(this, message);
    return;
  }
  if (result == ETilloraRefundResult::Failed) {
    Dialogs().ShowErrorBox(this, message);
    return;
  }
  // The dialog goes: its notes are shown over its owner.
  for (const std::string& note : notes) Dialogs().ShowErrorBox(parentWidget(), note);
  // The caller receives the amount the refund object recorded, not the text in the field. It is
  // told before Accept(), while the form and its edits still exist.
  if (m_Refunded) m_Refunded(m_RefundSheetNo->GetValue(), m_Refund->GetRefundedAmount());
  // Must be set before Accept(): with it ValidateInput answers true at once instead of sending
  // another refund.
  m_Done = true;
  Accept();
}

void ShowRefund(TQorvFormBase& owner, CTilloraTill& till, COnlinePay& gateway,
                const std::string& sheetNo, TFormRefund::CRefunded refunded,
                const std::string& reason) {
  auto refund = std::make_shared<CTilloraRefund>(till, gateway);
  // The owner may be closed while the gateway is being asked. The pointer then turns null and the
  // result is dropped without a dialog.
  const QPointer<TQorvFormBase> window(&owner);
  owner.RunInBackground(
      "",
      [refund, sheetNo] {
        CQorvWorkResult opened;
        opened.Ok = refund->Open(sheetNo, opened.Error);
        return opened;
      },
      [window, refund, reason, refunded = std::move(refunded)](const CQorvWorkResult& opened) {
        if (!window) return;
        if (!opened.Ok) {
          window->Dialogs().ShowErrorBox(window, opened.Error);
          return;
        }
        // The refund opened by the worker passes to the dialog, which shares it from here on. The
        // callback is copied, since the captures of this lambda are const. show() returns at once,
        // so the outcome reaches the caller only through `refunded`.
        auto* dialog = new TFormRefund(window->Context(), window, refund, reason, refunded);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
      });
}

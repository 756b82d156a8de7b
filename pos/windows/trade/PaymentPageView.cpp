#include "pos/windows/trade/PaymentPageView.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"
#include "pos/trade/TilloraTrade.h"
#include "pos/windows/TilloraAmountEdit.h"
#include "pos/windows/refund/FormRefund.h"
#include "pos/windows/trade/FormPayConfirm.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/controls/Qorvtaborder.h"
#include "ui/forms/Qorvformbase.h"
#include "ui/platform/Qorvqtlook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kListWidth = 280;
constexpr int kInputWidth = 500;
constexpr int kPaymentHeight = 42;
constexpr int kEditHeight = 80;
constexpr int kRefundButtonWidth = 90;
constexpr int kGatherButtonWidth = 170;

void SetText(QWidget* root, const char* name, const std::string& text) {
  root->findChild<QLabel*>(name)->setText(QString::fromStdString(text));
}

}  // namespace

CTilloraPaymentPageView::CTilloraPaymentPageView(CTilloraTill& till, TQorvFormBase& owner,
                                                 const std::string& skinsDir, QWidget* parent)
    : QWidget(parent),
      m_Till(till),
      m_Owner(owner),
      m_Model(till),
      m_SkinsDir(skinsDir),
      m_Goods(new CQorvLabeledListBox),
      m_Subject(new CQorvLabeledEdit),
      m_SheetNo(new CQorvLabeledEditWithClearAndButton(nullptr, true, true, kRefundButtonWidth)),
      m_Amount(new CQorvLabeledEditWithClearAndButton(nullptr, true, true, kGatherButtonWidth)),
      m_LayoutKeyboard(nullptr) {
  setObjectName("LayoutPayMain");
  MakeControls();
  m_Keypad =
      std::make_unique<CQorvButtons>(m_LayoutKeyboard, [this](CQorvButtonBase& button, int kind) {
        if (kind == kQorvButtonClick && OnCommand) OnCommand(button);
      });
  m_Keypad->Mode = kQorvButtonsGrid;
  m_Keypad->Rows = 2;
  m_Keypad->Columns = 7;
  m_Keypad->Margin = 3;
  m_Keypad->KeyTarget = m_Amount->GetEdit();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == m_Subject->GetEdit() || now == m_SheetNo->GetEdit() || now == m_Amount->GetEdit())
      m_Keypad->KeyTarget = now;
  });
  connect(m_Amount->GetEdit(), &QLineEdit::textChanged, this, [this] { AmountChanged(); });
  m_Amount->GetEdit()->installEventFilter(this);
  m_Amount->OnSelect = [this] { StartGathering(); };
  m_SheetNo->OnSelect = [this] { StartRefund(); };
}

CTilloraPaymentPageView::~CTilloraPaymentPageView() {
  // The application outlives the page, and deleting the page's controls moves the focus: its
  // focus changes must not reach a page half destroyed.
  disconnect(qApp, nullptr, this, nullptr);
}

void CTilloraPaymentPageView::Localize() {
  m_Goods->SetCaption(Translate("Tillora->Goods list:"));
  m_Subject->SetCaption(Translate("Tillora->Please input subject:"));
  m_SheetNo->SetCaption(Translate("Tillora->Please input sheet no:"));
  m_Amount->SetCaption(Translate("Tillora->Please input pay total:"));
  m_SheetNo->GetSelectButton()->setText(QString::fromStdString(Translate("Tillora->Refund")));
  SetText(this, "LabelTotalTitle", Translate("Tillora->Total:"));
  SetText(this, "LabelDiscountTitle", Translate("Tillora->Discount:"));
  SetText(this, "LabelPayTitle", Translate("Tillora->Payment:"));
  MakeKeypad();
  RefreshGoods(true);
}

void CTilloraPaymentPageView::SetNormalMode() {
  m_Model.NormalMode = true;
  FocusAmount();
}

void CTilloraPaymentPageView::Reset() {
  if (!m_Model.NormalMode) return;
  m_Model.ResetGoods();
  RefreshGoods(true);
  m_Subject->SetValue(m_Model.DefaultSubject());
  m_Amount->SetValue("");
  RenewSheetNo();
  UpdateTotalsVisibility();
}

void CTilloraPaymentPageView::RenewSheetNo() {
  m_MadeSheetNo = m_Model.NewSheetNo();
  m_SheetNo->SetValue(m_MadeSheetNo);
}

void CTilloraPaymentPageView::NewDay() {
  if (m_Model.NormalMode && GetSheetNo() == m_MadeSheetNo) RenewSheetNo();
}

void CTilloraPaymentPageView::ShowGoods() {
  RefreshGoods(true);
}

void CTilloraPaymentPageView::ShowCallerRequest(const std::string& subject,
                                                const std::string& sheetNo) {
  RefreshGoods(true);
  m_Subject->SetValue(subject);
  m_SheetNo->SetValue(sheetNo);
  UpdateTotalsVisibility();
}

void CTilloraPaymentPageView::ShowRequestError(const std::string& message) {
  m_Amount->SetValue(message);
}

void CTilloraPaymentPageView::ShowGateway(const COnlinePay* gateway) {
  const std::string caption = gateway ? TranslateFormat("Tillora->%s Scan", gateway->Caption)
                                      : Translate("Tillora->Start Gathering");
  m_Amount->GetSelectButton()->setText(QString::fromStdString(caption));
}

void CTilloraPaymentPageView::FocusAmount() {
  m_Amount->GetEdit()->setFocus();
  m_Amount->GetEdit()->selectAll();
}

void CTilloraPaymentPageView::PutCaretAtAmountEnd() {
  m_Amount->GetEdit()->end(false);
}

std::string CTilloraPaymentPageView::GetSubject() const {
  return m_Subject->GetValue();
}

std::string CTilloraPaymentPageView::GetSheetNo() const {
  return m_SheetNo->GetValue();
}

std::string CTilloraPaymentPageView::GetAmountText() const {
  return m_Amount->GetValue();
}

bool CTilloraPaymentPageView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_Amount->GetEdit() || event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const uint64_t ms = m_Till.Clock().Milliseconds();
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      m_Scan.Reset();
      if (OnStepGateway) OnStepGateway(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      return EndingKey(key->key() == Qt::Key_Tab, ms);
    default:
      if (key->text().size() == 1)
        m_Scan.Typed(key->text().at(0).toLatin1(), GetAmountText(), ms);
      else
        m_Scan.Reset();
      return false;
  }
}

bool CTilloraPaymentPageView::EndingKey(bool tab, uint64_t ms) {
  switch (m_Scan.End(ms)) {
    case CTilloraScanDetector::EEnd::Code:
      // Scanned before the amount was typed: the code is no amount.
      m_Amount->SetValue(m_Scan.TextBefore());
      m_Owner.Dialogs().ShowInfoBox(
          &m_Owner,
          Translate(
              "Tillora->That was a payment code: type the amount first, then scan the code."));
      return true;
    case CTilloraScanDetector::EEnd::Trailing:
      return true;
    case CTilloraScanDetector::EEnd::None:
      break;
  }
  if (tab) return false;
  StartGathering();
  return true;
}

void CTilloraPaymentPageView::MakeControls() {
  QWidget* list = QorvNewLayout("LayoutList", this);
  list->setFixedWidth(kListWidth);
  m_Goods->setParent(list);
  m_Goods->setObjectName("ListGoods");
  m_Goods->GetList()->SetItemStyle(true, true);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(m_Goods);

  QWidget* input = QorvNewLayout("LayoutInput", this);
  input->setFixedWidth(kInputWidth);
  m_LayoutKeyboard = QorvNewLayout("LayoutKeyboard", input);
  auto* inputLayout = new QVBoxLayout(input);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  inputLayout->setSpacing(0);
  const struct {
    QWidget* edit;
    const char* name;
  } edits[] = {{m_Subject, "EditSubject"}, {m_SheetNo, "EditSheetNo"}, {m_Amount, "EditAmount"}};
  for (const auto& edit : edits) {
    edit.edit->setParent(input);
    edit.edit->setObjectName(edit.name);
    edit.edit->setFixedHeight(kEditHeight);
    inputLayout->addWidget(edit.edit);
  }
  inputLayout->addWidget(m_LayoutKeyboard, 1);

  QWidget* payment = QorvNewLayout("LayoutPayment", this);
  payment->setFixedHeight(kPaymentHeight);
  auto* totals = new QHBoxLayout(payment);
  totals->setContentsMargins(10, 0, 10, 0);
  totals->addStretch(1);
  totals->addWidget(QorvNewLabel("LabelTotalTitle", payment, 16));
  totals->addWidget(QorvNewLabel("LabelTotal", payment, 20));
  totals->addSpacing(16);
  totals->addWidget(QorvNewLabel("LabelDiscountTitle", payment, 16));
  totals->addWidget(QorvNewLabel("LabelDiscount", payment, 20));
  totals->addSpacing(16);
  totals->addWidget(QorvNewLabel("LabelPayTitle", payment, 16));
  totals->addWidget(QorvNewLabel("LabelPay", payment, 30));

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(list);
  row->addWidget(input);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addLayout(row, 1);
  page->addWidget(payment);
}

void CTilloraPaymentPageView::MakeKeypad() {
  m_Keypad->Clear();
  if (CQorvImageButton* discard = m_Keypad->AddPictureButton(m_SkinsDir + "discard_payment.png")) {
    discard->SetText(Translate("Tillora->Discard"));
    discard->CommandName = "DiscardPayment";
  }
  m_Keypad->AddCornerButton("00", "virtual_string_keys", false);
  m_Keypad->AddCharKeys("0123456789.");
  m_Keypad->AddBackspaceKey();
  m_Keypad->Arrange();
  // The keys are made again in each language, after the edits above them.
  QorvOrderTabs({m_Goods, m_Subject, m_SheetNo, m_Amount, m_LayoutKeyboard});
}

void CTilloraPaymentPageView::RefreshGoods(bool setAmount) {
  double sum = 0;
  const std::vector<CTilloraGoodsLine> lines = m_Model.GoodsLines(sum);
  CQorvListBoxEx* list = m_Goods->GetList();
  list->Clear();
  for (const CTilloraGoodsLine& line : lines)
    static_cast<CQorvListBoxItemEx*>(list->AddItem(line.Text))->SetDetail(line.Detail);
  if (setAmount) m_Amount->SetValue(CQorvMath::FormatMoney(sum));
  SetText(this, "LabelTotal", CQorvMath::FormatMoney(sum));
  SetText(this, "LabelDiscount", CQorvMath::FormatMoney(0));
}

void CTilloraPaymentPageView::AmountChanged() {
  const std::string text = GetAmountText();
  SetText(this, "LabelPay", CQorvMath::FormatMoney(CQorvStrings::TextToFloat(text, 0)));
  const bool valid = m_Model.AmountChanged(text);
  ShowAmountValidity(*m_Amount->GetEdit(), valid);
  if (m_Model.Goods.GetCount() == 1) RefreshGoods(false);
}

void CTilloraPaymentPageView::UpdateTotalsVisibility() {
  for (const char* name : {"LabelTotalTitle", "LabelTotal", "LabelDiscountTitle", "LabelDiscount"})
    findChild<QLabel*>(name)->setVisible(!m_Model.NormalMode);
}

void CTilloraPaymentPageView::TakeCallerRequest(const CTilloraCallerRequest& request) {
  if (!m_Model.TakeCallerRequest(request)) {
    ShowGoods();
    ShowRequestError(Translate("Memory not enough."));
    return;
  }
  ShowCallerRequest(request.subject, request.sheetNo);
  if (OnBringToFront) OnBringToFront();
  FocusAmount();
  if (m_Model.SelectCallerGateway() && OnCallerGateway) OnCallerGateway();
  PutCaretAtAmountEnd();
  QorvLog().Write(TranslateFormat("Tillora->Payment request of caller %s, sheet No. %s, total %s.",
                                  std::to_string(request.callerHandle), request.sheetNo,
                                  GetAmountText()));
}

void CTilloraPaymentPageView::StartGathering() {
  const std::string sheetNo = GetSheetNo();
  const std::string subject = GetSubject();
  std::string message;
  switch (m_Model.CheckStart(sheetNo, GetAmountText(), subject, message)) {
    case ETilloraCheck::Error:
      m_Owner.Dialogs().ShowErrorBox(&m_Owner, message);
      return;
    case ETilloraCheck::Information:
      m_Owner.Dialogs().ShowInfoBox(&m_Owner, message);
      return;
    case ETilloraCheck::Ok:
      break;
  }
  if (!m_Model.PrepareGateway(subject, sheetNo)) return;
  m_TradeCaller = m_Model.NormalMode ? CTilloraCaller() : m_Model.Caller;
  ShowPayConfirm(
      m_Owner.Context(), &m_Owner, *m_Till.Gateways().CurrentGateway(),
      Translate("Tillora->Please input or scan payment barcode"),
      [this](const std::string& code) { Pay(code); }, "",
      Translate("Tillora->Please input or scan customer payment barcode:"));
}

void CTilloraPaymentPageView::Pay(const std::string& code) {
  COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (!gateway) {
    m_Owner.Dialogs().ShowErrorBox(
        &m_Owner,
        Translate("Tillora->No payment interface selected,please select payment gateway first."));
    return;
  }
  auto trade = std::make_shared<CTilloraTrade>(m_Till, *gateway);
  struct CPaid {
    bool Paid = false;
    std::string Error;
  };
  const QPointer<CTilloraPaymentPageView> self(this);
  m_Owner.RunInBackground(
      "",
      [trade, code] {
        CPaid paid;
        paid.Paid = trade->Pay(code, paid.Error);
        return paid;
      },
      [self, trade](const CPaid& paid) {
        if (!self) return;
        if (!paid.Paid) {
          self->m_Owner.Dialogs().ShowErrorBox(&self->m_Owner, paid.Error);
          return;
        }
        ShowPayResult(self->m_Owner.Context(), &self->m_Owner, trade,
                      [self, trade](const std::string& openId, int) {
                        if (self) self->PaymentClosed(*trade, openId);
                      });
      });
}

void CTilloraPaymentPageView::PaymentClosed(const CTilloraTrade& trade, const std::string& openId) {
  const CTilloraCaller caller = m_TradeCaller;
  m_TradeCaller = CTilloraCaller();
  if (caller.Handle != 0) {
    const QPointer<TQorvFormBase> owner(&m_Owner);
    SendToCaller(caller.Handle,
                 BuildResultMessage(m_Model.PaidResult(caller, trade.GetGateway(), openId)),
                 [owner](const std::string& message) {
                   if (owner) owner->Dialogs().ShowErrorBox(owner, message);
                 });
  }
  SetNormalMode();
  ResetForNextTrade();
  if (caller.Handle != 0 && OnCallerServed) OnCallerServed();
}

void CTilloraPaymentPageView::Discard() {
  m_Model.NormalMode = true;
  ResetForNextTrade();
}

void CTilloraPaymentPageView::ResetForNextTrade() {
  Reset();
  FocusAmount();
}

void CTilloraPaymentPageView::StartRefund() {
  const std::string sheetNo = GetSheetNo();
  if (sheetNo.empty()) {
    m_Owner.Dialogs().ShowErrorBox(&m_Owner,
                                   Translate("Tillora->Merchant Order No. can't be empty."));
    return;
  }
  COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (!gateway) return;
  ShowRefund(
      m_Owner, m_Till, *gateway, sheetNo,
      [this](const std::string& refundSheetNo, double amount) {
        if (OnRefunded) OnRefunded(refundSheetNo, amount);
      },
      Translate("Tillora->Normal refund"));
}

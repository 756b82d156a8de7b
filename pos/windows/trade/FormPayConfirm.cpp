/*
 * Shows the amount about to be charged and passes a payment code to the caller's callback. The
 * code may be preset, scanned or typed on the keypad, and all of these end up in the one edit
 * m_Code. Enter is taken in HandleKeyDown and Tab in the event filter on that edit; ValidateInput
 * then decides whether the code may go on. ShowPayConfirm sets captions and the preset code after
 * construction and returns without waiting, so the callback is the only way the caller learns the
 * code.
 */
#include "pos/windows/trade/FormPayConfirm.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/platform/Qorvqtlook.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPayInfoHeight = 104;
constexpr int kInputHeight = 96;
constexpr int kLogoWidth = 145;
// A scanner sends the LF of CR LF a few milliseconds after the CR.
constexpr int kTrailingKeyMs = 60;

// Qt reports the main key as Key_Return and the one on the numeric pad as Key_Enter; both count.
bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Eats the LF of a scanner's CR LF, wherever the focus went when the CR closed the dialog: it
// would press Enter in the next window.
class CTrailingEnterEater : public QObject {
 public:
  // Its parent is the application, not the dialog, so it survives the dialog's closing. A filter
  // on qApp sees key presses before the widget they are meant for, whichever window has the focus.
  // The timer bounds its life: an Enter pressed after 60 ms goes through as usual.
  CTrailingEnterEater() : QObject(qApp) {
    qApp->installEventFilter(this);
    QTimer::singleShot(kTrailingKeyMs, this, [this] { deleteLater(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !IsEnter(*static_cast<QKeyEvent*>(event)))
      return false;
    // Stops filtering right away, since deleteLater() acts only when control is back in the event
    // loop. An Enter arriving in between must not be eaten too.
    qApp->removeEventFilter(this);
    deleteLater();
    return true;
  }
};

// Puts a title into `column` and its value into the next one, so pairs at columns 0 and 2 fill 0-1
// and 2-3. `title` and `value` are the names ShowTrade looks the labels up by, not texts to
// display.
void AddPair(QGridLayout& grid, int row, int column, const char* title, const char* value,
             double valueSize, QWidget* parent) {
  grid.addWidget(QorvNewLabel(title, parent, 14), row, column, Qt::AlignRight | Qt::AlignVCenter);
  grid.addWidget(QorvNewLabel(value, parent, valueSize), row, column + 1,
                 Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

TFormPayConfirm::TFormPayConfirm(CQorvFormContext& context, QWidget* owner,
                                 const COnlinePay& gateway, CConfirm confirm)
    : TQorvFormBaseDialog(context, "FormPayConfirm", owner),
      m_Confirm(std::move(confirm)),
      m_Logo(new CQorvImageEx),
      m_Code(new CQorvLabeledEditWithClearAndButton(nullptr, false, true)),
      m_LayoutKeyboard(QorvNewLayout("LayoutKeyboard", GetClient())) {
  EnterAccepts = true;
  resize(618, 470);
  QWidget* info = QorvNewLayout("LayoutPayInfo", GetClient());
  info->setFixedHeight(kPayInfoHeight);
  QWidget* logo = QorvNewLayout("LayoutLogo", info);
  logo->setFixedWidth(kLogoWidth);
  m_Logo->setParent(logo);
  m_Logo->setObjectName("ImageLogo");
  m_Logo->SetPlacement(CQorvImage::EPlacement::Center);
  auto* logoLayout = new QVBoxLayout(logo);
  logoLayout->setContentsMargins(0, 0, 0, 0);
  logoLayout->addWidget(m_Logo);
  auto* pairs = new QGridLayout;
  AddPair(*pairs, 0, 0, "LabelMerchantIdTitle", "LabelMerchantId", 18, info);
  AddPair(*pairs, 0, 2, "LabelSubjectTitle", "LabelSubject", 14, info);
  AddPair(*pairs, 1, 0, "LabelSheetNoTitle", "LabelSheetNo", 14, info);
  AddPair(*pairs, 1, 2, "LabelPaymentTitle", "LabelPayment", 36, info);
  auto* infoLayout = new QHBoxLayout(info);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->addWidget(logo);
  infoLayout->addLayout(pairs, 1);

  QWidget* input = QorvNewLayout("LayoutInput", GetClient());
  input->setFixedHeight(kInputHeight);
  m_Code->setParent(input);
  m_Code->setObjectName("EditCode");
  auto* inputLayout = new QVBoxLayout(input);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  inputLayout->addWidget(m_Code);

  auto* client = new QVBoxLayout(GetClient());
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);
  client->addWidget(info);
  client->addWidget(input);
  client->addWidget(m_LayoutKeyboard, 1);

  m_Keypad = std::make_unique<CQorvButtons>(m_LayoutKeyboard, CQorvButtons::CClickHandler());
  m_Keypad->Mode = kQorvButtonsGrid;
  m_Keypad->Rows = 2;
  m_Keypad->Columns = 6;
  m_Keypad->AddDigitPad();
  m_Keypad->KeyTarget = m_Code->GetEdit();
  // Tab has to be caught at the edit itself: Qt turns it into a focus change before an ordinary
  // key handler would see it.
  m_Code->GetEdit()->installEventFilter(this);
  // Last, because it looks up the labels made above.
  ShowTrade(gateway);
}

TFormPayConfirm::~TFormPayConfirm() = default;

// An empty code leaves the dialog open and the callback uncalled. Otherwise the callback runs
// exactly once for this acceptance and true lets the dialog close.
bool TFormPayConfirm::ValidateInput() {
  const std::string code = m_Code->GetValue();
  if (code.empty()) {
    Dialogs().ShowMainInfoBox(Translate("Tillora->Barcode can not be empty."));
    return false;
  }
  // The confirmation runs while the dialog is still open.
  if (m_Confirm) m_Confirm(code);
  return true;
}

bool TFormPayConfirm::CreateButtons() {
  if (!TQorvFormBaseDialog::CreateButtons()) return false;
  CQorvButtonBase* ok = GetButtons().FindByCommand("CmdQorvBaseDialogOK");
  ok->SetText(Translate("Tillora->Start Gathering (Enter)"));
  return true;
}

bool TFormPayConfirm::HandleKeyDown(QKeyEvent& event) {
  // Read before the base class handles the key, since that may accept the dialog. For a scan of
  // 1234, CR, LF the field holds 1234 when CR arrives, so this is true and the LF gets eaten. With
  // an empty field Enter only brings up the message and no eater is installed. An Enter pressed by
  // hand counts as a scan too, which costs nothing but a second Enter within 60 ms.
  const bool scanned = IsEnter(event) && !m_Code->GetValue().empty();
  if (!TQorvFormBaseDialog::HandleKeyDown(event)) return false;
  if (scanned) new CTrailingEnterEater;  // frees itself
  return true;
}

// Scanners set to end with Tab end the code as Enter does.
bool TFormPayConfirm::eventFilter(QObject* watched, QEvent* event) {
  // Tab in an empty field falls through to the base class and moves the focus as usual.
  if (watched == m_Code->GetEdit() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab && !m_Code->GetValue().empty()) {
    Accept();
    // Reports the key as handled, so the same Tab does not move the focus as well.
    return true;
  }
  return TQorvFormBaseDialog::eventFilter(watched, event);
}

void TFormPayConfirm::BeforeShow() {
  TQorvFormBaseDialog::BeforeShow();
  // A scanner types like a keyboard, so the code field needs the focus before the first scan.
  m_Code->GetEdit()->setFocus();
}

void TFormPayConfirm::ArrangeControls() {
  TQorvFormBaseDialog::ArrangeControls();
  // After the base class, so the keypad is arranged to the area as the base left it.
  m_Keypad->Arrange();
}

// Fills the labels by name, so the names must match those given to AddPair. Subject and SheetNo
// are qualified to pick the member of that particular base class of the gateway. The amount shown
// is the products' total less UndiscountAble: 100.00 with 10.00 set aside shows 90.00.
void TFormPayConfirm::ShowTrade(const COnlinePay& gateway) {
  m_Logo->LoadPicture(gateway.IconFile);
  m_Logo->SetCaption(QString::fromStdString(gateway.Caption));
  const auto set = [this](const char* name, const std::string& text) {
    findChild<QLabel*>(name)->setText(QString::fromStdString(text));
  };
  set("LabelMerchantIdTitle", Translate("Tillora->Merchant Id:"));
  set("LabelSubjectTitle", Translate("Tillora->Payment Subject:"));
  set("LabelSheetNoTitle", Translate("Tillora->Sheet No.:"));
  set("LabelPaymentTitle", Translate("Tillora->Payment Total:"));
  set("LabelMerchantId", gateway.MerchantStringId);
  set("LabelSubject", gateway.CQorvBaseSubjectItem::Subject);
  set("LabelSheetNo", gateway.CQorvBaseSheetNoItem::SheetNo);
  set("LabelPayment", CQorvMath::FormatMoney(gateway.GetProductsTotal() - gateway.UndiscountAble));
}

void ShowPayConfirm(CQorvFormContext& context, QWidget* owner, const COnlinePay& gateway,
                    const std::string& caption, TFormPayConfirm::CConfirm confirm,
                    const std::string& initialCode, const std::string& editLabel) {
  auto* dialog = new TFormPayConfirm(context, owner, gateway, std::move(confirm));  // frees itself
  dialog->SetCaption(caption);
  dialog->SetStatusText(caption);
  dialog->GetCodeEdit().SetCaption(editLabel);
  dialog->GetCodeEdit().SetValue(initialCode);
  // Selects the preset code so that the next scan replaces it: with 111 preset, scanning 222 gives
  // 222 and not 111222.
  dialog->GetCodeEdit().GetEdit()->selectAll();
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
}

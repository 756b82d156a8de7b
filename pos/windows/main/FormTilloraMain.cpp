#include "pos/windows/main/FormTilloraMain.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "liveupdate/Qorvformliveupdate.h"
#include "pos/till/TilloraGateways.h"
#include "pos/windows/about/FormTilloraAbout.h"
#include "pos/windows/bills/BillPageView.h"
#include "pos/windows/bills/FormReceiptPreview.h"
#include "pos/windows/main/PageButtons.h"
#include "pos/windows/main/StatusStripView.h"
#include "pos/windows/options/FormTilloraOptions.h"
#include "pos/windows/trade/PaymentPageView.h"
#include "pos/windows/trade/PaymentRecovery.h"
#include "ui/controls/Qorveditpopupmenu.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/controls/Qorvtaborder.h"

#include <QApplication>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Bars of picture buttons with captions need the room of their strip.
constexpr int kPictureBarMargin = 2;

}  // namespace

TFormTilloraMain_Single_Instance::TFormTilloraMain_Single_Instance(CQorvFormContext& context,
                                                                   CTilloraTill& till)
    : TQorvFormBase(context, "FormTilloraMain"),
      m_Till(till),
      m_SkinsDir(GetAppRootDir("skins", true)),
      m_ImageBg(QorvNewBackground("ImageBg", this, m_SkinsDir + "bg.png")),
      m_LayoutBg(QorvNewLayout("LayoutBg", this)),
      m_LayoutButtons(QorvNewLayout("LayoutButtons", m_LayoutBg)),
      m_LayoutPayButtons(QorvNewLayout("LayoutPayButtons", m_LayoutBg)),
      m_ImagePaysBg(
          QorvNewBackground("ImagePaysBg", m_LayoutPayButtons, m_SkinsDir + "pays_bg.png")),
      m_PayPage(new CTilloraPaymentPageView(till, *this, m_SkinsDir, m_LayoutBg)),
      m_Status(new CTilloraStatusStripView(till, m_LayoutBg)) {
  MakeControls();
  ConfirmClose = true;
  SavePosition = true;
  context.StatusBackground = m_SkinsDir + "dialog_status_bg.png";
  context.WaitPicture = m_SkinsDir + "wait_cursor.png";
  context.WaitSize = QSize(200, 120);
  ShowTitle();
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  m_Till.ReceiptPreview().SetOnJob([self](const std::string& bytes) {
    QorvMainLoop().Post([self, bytes] {
      if (self) ShowReceiptPreview(self->Context(), self, bytes);
    });
  });
  // A till begun opening is finished once its window is built, which the printer probe's mapping
  // does not hold up.
  std::string error;
  if (m_Till.FinishOpen(error)) return;
  Dialogs().ShowMainErrorBox(error);
  ConfirmClose = false;
  CloseOnShow = true;
}

TFormTilloraMain_Single_Instance::~TFormTilloraMain_Single_Instance() {
  m_Channel.Stop();
  // The caller comes to the front when the till closes.
  const int64_t caller = m_PayPage->Model().Caller.Handle;
  if (caller != 0) SendToCaller(caller, WindowCommandMessage("activate_app"), nullptr);
  // The till outlives the window.
  m_Till.ReceiptPreview().SetOnJob(nullptr);
}

int32_t TFormTilloraMain_Single_Instance::HandleMessage(const std::string& text) {
  if (m_Requests.Arrive(text).Is("activate_app")) {
    // The payment page comes with it, unless a dialog or payment holds the page shown.
    if (!IsBusy()) ShowPage("PaymentPage", false);
    BringToFront();
    return 0;
  }
  HandleRequests();
  return 0;
}

void TFormTilloraMain_Single_Instance::ProcessCommandLine() {
  if (GetParam(1) != "/call") return;
  std::string request, error;
  if (!NormalizeRequest(GetParam(2), request, error)) {
    Dialogs().ShowErrorBox(this, error);
    return;
  }
  m_Requests.Keep(request);
  HandleRequests();
}

bool TFormTilloraMain_Single_Instance::IsBusy() const {
  return IsRunningInBackground() || QApplication::activeModalWidget();
}

void TFormTilloraMain_Single_Instance::HandleRequests() {
  if (IsBusy()) {
    if (m_Requests.ShutdownRequested()) CloseDialogForShutdown();
    m_RequestTimer.start();
    return;
  }
  m_RequestTimer.stop();
  m_Requests.Drain([this] { return IsBusy(); },
                   [this](const CTilloraQueuedRequest& request) { HandleRequest(request); });
  if (!m_Requests.Empty()) m_RequestTimer.start();
}

void TFormTilloraMain_Single_Instance::CloseDialogForShutdown() {
  // Only the window's own dialogs, once each: a question they ask on closing is the cashier's.
  auto* dialog = qobject_cast<TQorvFormBase*>(QApplication::activeModalWidget());
  if (!dialog || dialog->parentWidget() != this || dialog == m_ClosedForShutdown) return;
  m_ClosedForShutdown = dialog;
  dialog->close();
}

void TFormTilloraMain_Single_Instance::HandleRequest(const CTilloraQueuedRequest& request) {
  if (request.Read == ETilloraRequestRead::NotXml) {
    m_PayPage->ShowRequestError(request.Error);
    return;
  }
  ShowPage("PaymentPage", false);
  if (request.Read == ETilloraRequestRead::Refused) {
    m_PayPage->ShowRequestError(request.Error);
  } else if (request.Is("activate_app")) {
    BringToFront();
  } else if (request.Is("shutdown_app")) {
    m_Requests.Clear();
    m_RequestTimer.stop();
    CloseConfirmed = true;
    close();
  } else {
    m_PayPage->TakeCallerRequest(request.Request);
  }
}

void TFormTilloraMain_Single_Instance::SelectCurrentGatewayButton() {
  if (CQorvButtonBase* button =
          m_PayButtons->FindByData(CQorvVariant(m_Till.Gateways().CurrentGatewayName)))
    SelectGateway(*button);
}

void TFormTilloraMain_Single_Instance::BringToFront() {
  CQorvAppUtil::ActivateMainWindow();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TFormTilloraMain_Single_Instance::ArrangeControls() {
  TQorvFormBase::ArrangeControls();
  m_ImageBg->setGeometry(rect());
  m_ImagePaysBg->setGeometry(m_LayoutPayButtons->rect());
  m_Status->Arrange();
}

void TFormTilloraMain_Single_Instance::showEvent(QShowEvent* event) {
  TQorvFormBase::showEvent(event);
  if (event->spontaneous() || CloseOnShow || m_Shown) return;
  m_Shown = true;
  FirstShow();
}

void TFormTilloraMain_Single_Instance::MakeControls() {
  ReadPicturesAhead();
  setFixedSize(kDesignSize);
  m_ImageBg->lower();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_LayoutBg);
  auto* pages = new QVBoxLayout(m_LayoutBg);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  pages->addWidget(m_LayoutButtons);
  pages->addWidget(m_LayoutPayButtons);
  pages->addWidget(m_PayPage, 1);
  pages->addWidget(m_Status);
  m_LayoutButtons->setFixedHeight(60);
  m_LayoutPayButtons->setFixedHeight(60);

  const auto handler = [this](CQorvButtonBase& button, int kind) { ButtonClicked(button, kind); };
  m_PageButtons = std::make_unique<CQorvButtons>(m_LayoutButtons, handler, m_Till.Clock());
  m_PayButtons = std::make_unique<CQorvButtons>(m_LayoutPayButtons, handler, m_Till.Clock());
  for (CQorvButtons* bar : {m_PageButtons.get(), m_PayButtons.get()}) {
    bar->Mode = kQorvButtonsOneRow;
    bar->Margin = kPictureBarMargin;
  }
  m_RequestTimer.setInterval(100);
  connect(&m_RequestTimer, &QTimer::timeout, this, [this] { HandleRequests(); });
  ConnectViews();
}

void TFormTilloraMain_Single_Instance::ReadPicturesAhead() {
  // The bars and the keypad are filled when the window is first shown.
  std::vector<std::string> pictures = PageButtonPictures(m_SkinsDir);
  for (const CTilloraGatewayKind& gateway : kTilloraGateways) {
    pictures.push_back(m_SkinsDir + gateway.IconFile);
    pictures.push_back(m_SkinsDir + gateway.ActiveIconFile);
  }
  pictures.push_back(m_SkinsDir + "discard_payment.png");
  QorvReadPicturesAhead(*this, pictures);
}

void TFormTilloraMain_Single_Instance::FillScreen() {
  SavePosition = false;
  m_LayoutBg->setFixedSize(kDesignSize);
  layout()->setAlignment(m_LayoutBg, Qt::AlignCenter);
  setMinimumSize(kDesignSize);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowState(windowState() | Qt::WindowFullScreen);
}

void TFormTilloraMain_Single_Instance::ConnectViews() {
  m_PayPage->OnStepGateway = [this](int step) { StepGateway(step); };
  m_PayPage->OnCommand = [this](CQorvButtonBase& button) {
    ButtonClicked(button, kQorvButtonClick);
  };
  m_PayPage->OnBringToFront = [this] { BringToFront(); };
  m_PayPage->OnCallerGateway = [this] { SelectCurrentGatewayButton(); };
  m_PayPage->OnCallerServed = [this] { MinimizeDeferred(); };
  m_PayPage->OnRefunded = [this](const std::string& refundSheetNo, double amount) {
    Refunded(refundSheetNo, amount);
  };
  m_Status->OnOpenLiveUpdate = [this] { OpenLiveUpdate(); };
  m_Status->OnTrainingHelp = [this] { Dialogs().ShowInfoBox(this, TilloraTrainingCodeTable()); };
  m_Status->OnNewDay = [this] {
    m_PayPage->NewDay();
    if (m_BillView) m_BillView->NewDay();
  };
}

void TFormTilloraMain_Single_Instance::FillGatewayButtons(int markMode) {
  m_PayButtons->Clear();
  CQorvButtonBase* selected = nullptr;
  for (const COnlinePayButtonItem& item : m_Till.Gateways().GetGatewayButtons()) {
    CQorvImageButton* button = m_PayButtons->AddPictureButton(item.IconFile);
    if (!button) continue;
    button->SelectedPicture = item.ActiveIconFile;
    button->SetText(item.Caption);
    button->CommandName = item.CommandName;
    button->UserData = item.Tag;
    if (item.Selected) selected = button;
  }
  m_PayButtons->Arrange();
  if (selected) m_PayButtons->MarkButton(*selected, markMode);
  OrderTabs();
}

void TFormTilloraMain_Single_Instance::OrderTabs() {
  // Tab follows the window as it reads: the page bar, the gateway bar, then the page shown. The
  // bars are filled after the pages are made, so Qt's order of creation puts them last.
  QorvOrderTabs({m_LayoutButtons, m_LayoutPayButtons, m_PayPage, m_BillView, m_Status});
}

void TFormTilloraMain_Single_Instance::ButtonClicked(CQorvButtonBase& button, int kind) {
  if (kind != kQorvButtonClick) return;
  const std::string& command = button.CommandName;
  if (command == "Exit") {
    close();
  } else if (command == "SelectPay") {
    SelectGateway(button);
  } else if (command == "PaymentPage") {
    const bool again = m_BillPage;
    ShowPage("PaymentPage", false);
    if (again) Recover();
  } else if (command == "DiscardPayment") {
    m_PayPage->Discard();
  } else if (command == "OnlineBillPage" || command == "LocalBillPage") {
    ShowPage(command.c_str(), true);
    BillView().Open(command == "OnlineBillPage" ? ETilloraBillKind::Online
                                                : ETilloraBillKind::Local);
  } else if (command == "PrintOnlineSummary" || command == "PrintOfflineSummary") {
    BillView().AskPrintSummary(command == "PrintOnlineSummary");
  } else if (command == "Languages") {
    ChooseLanguage();
  } else if (command == "LiveUpdate") {
    OpenLiveUpdate();
  } else if (command == "About") {
    ShowAbout(Context(), this, m_Till.Clock());
  } else if (command == "Settings") {
    const QPointer<TFormTilloraMain_Single_Instance> self(this);
    ShowOptions(*this, m_Till, [self] {
      if (self) self->GatewaysChanged(self->m_Till.Gateways().CurrentGatewayName);
    });
  }
}

void TFormTilloraMain_Single_Instance::SelectGateway(CQorvButtonBase& button) {
  m_Till.Gateways().CurrentGatewayName = button.UserData.AsString();
  m_PayButtons->MarkButton(button, 0);
  m_PayPage->ShowGateway(m_Till.Gateways().CurrentGateway());
  if (m_BillView) m_BillView->GatewayChanged();
}

void TFormTilloraMain_Single_Instance::StepGateway(int step) {
  CQorvButtonBase* current =
      m_PayButtons->FindByData(CQorvVariant(m_Till.Gateways().CurrentGatewayName));
  if (!current) return;
  m_PayButtons->KeyTarget = current->GetControl();
  if (step < 0)
    m_PayButtons->SelectPrevious();
  else
    m_PayButtons->SelectNext();
}

void TFormTilloraMain_Single_Instance::Refunded(const std::string& refundSheetNo, double amount) {
  const std::string money = CQorvMath::FormatMoney(amount);
  QorvLog().Write(TranslateFormat(
      "Tillora->Refund successful,refund total is %s,the sheet NO. is %s.", money, refundSheetNo));
  Dialogs().ShowInfoBox(
      this, TranslateFormat("Tillora->Refund successful,the refund total is %s.", money));
  m_PayPage->RenewSheetNo();
  if (m_BillView) m_BillView->ShowToday();
}

void TFormTilloraMain_Single_Instance::ShowPage(const char* command, bool billPage) {
  // The page shown takes the focus the other page had: Qt would hand it to the next control down
  // the window, a link that Enter, from the keyboard or a scanner, would follow.
  const QWidget* hidden = m_BillPage ? static_cast<QWidget*>(m_BillView) : m_PayPage;
  const bool takeFocus = billPage != m_BillPage && hidden->isAncestorOf(focusWidget());
  m_BillPage = billPage;
  if (billPage) BillView();
  m_PayPage->setVisible(!billPage);
  if (m_BillView) m_BillView->setVisible(billPage);
  if (takeFocus && billPage) m_BillView->Grid().GetGrid()->setFocus();
  if (takeFocus && !billPage) m_PayPage->FocusAmount();
  if (CQorvButtonBase* button = m_PageButtons->FindByCommand(command))
    m_PageButtons->MarkButton(*button, 0);
}

CTilloraBillPageView& TFormTilloraMain_Single_Instance::BillView() {
  if (m_BillView) return *m_BillView;
  m_BillView = new CTilloraBillPageView(m_Till, *this, m_SkinsDir, m_LayoutBg);
  m_BillView->hide();
  auto* pages = static_cast<QVBoxLayout*>(m_LayoutBg->layout());
  pages->insertWidget(pages->indexOf(m_PayPage) + 1, m_BillView, 1);
  m_BillView->OnRefunded = [this](const std::string& refundSheetNo, double amount) {
    Refunded(refundSheetNo, amount);
  };
  m_BillView->Localize();
  OrderTabs();
  return *m_BillView;
}

void TFormTilloraMain_Single_Instance::FirstShow() {
  std::string error;
  if (!m_Channel.Listen(
          kTilloraWindowClass, [this](const std::string& text) { return HandleMessage(text); },
          error))
    QorvLog().Write(TranslateFormat("Tillora->Local message channel failed: %s", error));
  m_Status->Start();
  ShowPage("PaymentPage", false);
  m_PayPage->SetNormalMode();
  FillPageButtons(*m_PageButtons, m_SkinsDir);
  ShowPage("PaymentPage", false);
  m_PayPage->Localize();
  ShowTitle();
  LoadGateways();
  m_PayPage->Reset();
  FillGatewayButtons(1);
  m_PayPage->ShowGateway(m_Till.Gateways().CurrentGateway());
  m_PayPage->FocusAmount();
  m_PayPage->PutCaretAtAmountEnd();
  ArrangeControls();
  Recover();
  m_Status->StartLiveUpdateMonitor();
  ProcessCommandLine();
}

void TFormTilloraMain_Single_Instance::OpenLiveUpdate() {
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  ShowLiveUpdate(Context(), this, m_Status->LiveUpdateSettings(), false, [self] {
    // The setup replaces the program: the till ends without asking.
    if (!self) return;
    self->ConfirmClose = false;
    self->CloseDeferred();
  });
}

void TFormTilloraMain_Single_Instance::Recover() {
  if (!IsBusy()) RecoverPayments(*this, m_Till);
}

void TFormTilloraMain_Single_Instance::LoadGateways() {
  const std::string errors = m_Till.Gateways().LoadGateways();
  if (!errors.empty()) Dialogs().ShowErrorBox(this, errors);
}

void TFormTilloraMain_Single_Instance::ChooseLanguage() {
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  const std::string before = CQorvLocale::GetLanguage();
  Dialogs().ShowSelectLanguage(this, [self, before](const std::string& language) {
    if (!self || language == before) return;
    self->m_RelocalizeEvent.Start(50, [self] {
      if (self) self->Relocalize();
    });
  });
}

void TFormTilloraMain_Single_Instance::Relocalize() {
  ShowTitle();
  FillPageButtons(*m_PageButtons, m_SkinsDir);
  if (CQorvButtonBase* page = m_PageButtons->FindByCommand(PageCommand()))
    m_PageButtons->MarkButton(*page, 0);
  const std::string current = m_Till.Gateways().CurrentGatewayName;
  LoadGateways();
  m_PayPage->Localize();
  if (m_BillView) m_BillView->Localize();
  EditPopupMenu().Relocalize();
  GatewaysChanged(current);
  ArrangeControls();
}

void TFormTilloraMain_Single_Instance::GatewaysChanged(const std::string& current) {
  if (m_Till.Gateways().FindGateway(current)) m_Till.Gateways().CurrentGatewayName = current;
  FillGatewayButtons(0);
  m_PayPage->ShowGateway(m_Till.Gateways().CurrentGateway());
  if (m_BillView) m_BillView->GatewayChanged();
}

const char* TFormTilloraMain_Single_Instance::PageCommand() const {
  if (!m_BillPage) return "PaymentPage";
  return m_BillView->Model().Kind == ETilloraBillKind::Online ? "OnlineBillPage" : "LocalBillPage";
}

void TFormTilloraMain_Single_Instance::ShowTitle() {
  const std::string title = Translate("Tillora");
  const QString windowTitle =
      QString::fromStdString(title + (m_Till.IsTraining() ? " - TRAINING" : ""));
  // The desktop appends the display name to a title that differs from it: the main window's
  // title says "Tillora" once, and every dialog's says the till trains.
  QGuiApplication::setApplicationDisplayName(windowTitle);
  setWindowTitle(windowTitle);
  m_Status->Localize(title + " " + AppIdentity().Version.Get());
}

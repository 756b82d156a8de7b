#include "pos/windows/main/FormTilloraMain.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "gateways/PayEndpoints.h"
#include "liveupdate/Qorvformliveupdate.h"
#include "pos/BillPrinting.h"
#include "pos/TilloraCallerMessage.h"
#include "pos/TilloraDatabase.h"
#include "pos/TilloraRecovery.h"
#include "pos/TilloraTrade.h"
#include "pos/TilloraTraining.h"
#include "pos/windows/about/FormTilloraAbout.h"
#include "pos/windows/main/FormReceiptPreview.h"
#include "pos/windows/options/FormTilloraOptions.h"
#include "pos/windows/pay/FormPayConfirm.h"
#include "pos/windows/pay/FormPayFinishPrompt.h"
#include "pos/windows/refund/FormRefund.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/controls/Qorvurllinklabel.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr const char* kTrainingBannerStyle =
    "QPushButton { background-color: #e65100; color: white; font-weight: bold; border: none; "
    "padding: 0 10px; }";

struct CPageButton {
  const char* picture;
  const char* activePicture;  // empty: none
  const char* caption;
  const char* command;
};

constexpr CPageButton kPageButtons[] = {
    {"pay.png", "pay_active.png", "Tillora->Payment Page", "PaymentPage"},
    {"online_bill.png", "online_bill_active.png", "Tillora->Online Bill", "OnlineBillPage"},
    {"local_bill.png", "local_bill_active.png", "Tillora->Local Bill", "LocalBillPage"},
    {"settings.png", "", "Tillora->Options", "Settings"},
    {"languages.png", "", "Tillora->Languages", "Languages"},
    {"liveupdate.png", "", "Tillora->Live Update", "LiveUpdate"},
    {"about.png", "", "Tillora->About", "About"},
    {"exit.png", "", "Tillora->Exit", "Exit"},
};

// Bars of picture buttons with captions need the room of their strip.
constexpr int kPictureBarMargin = 2;
// The maker's server offers each build for the platform it runs on.
constexpr const char* kTilloraProductId = "Tillora_Linux64";
constexpr int64_t kLiveUpdateIntervalSeconds = 172800;

CQorvImage* MakeBackground(const char* name, QWidget* parent, const std::string& picture) {
  auto* image = new CQorvImage(parent);
  image->setObjectName(name);
  image->SetPlacement(CQorvImage::EPlacement::Stretch);
  image->LoadPicture(picture);
  return image;
}

QLabel* MakeLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(false);
  return label;
}

}  // namespace

TFormTilloraMain_Single_Instance::TFormTilloraMain_Single_Instance(CQorvFormContext& context,
                                                                   CTilloraTill& till)
    : TQorvFormBase(context, "FormTilloraMain"),
      m_Till(till),
      m_SkinsDir(GetAppRootDir("skins", true)),
      m_ImageBg(MakeBackground("ImageBg", this, m_SkinsDir + "bg.png")),
      m_LayoutBg(QorvNewLayout("LayoutBg", this)),
      m_LayoutButtons(QorvNewLayout("LayoutButtons", m_LayoutBg)),
      m_LayoutPayButtons(QorvNewLayout("LayoutPayButtons", m_LayoutBg)),
      m_ImagePaysBg(MakeBackground("ImagePaysBg", m_LayoutPayButtons, m_SkinsDir + "pays_bg.png")),
      m_PayPage(new CTilloraPaymentPageView(till, m_SkinsDir, m_LayoutBg)),
      m_BillView(new CTilloraBillPageView(till, *this, m_SkinsDir, m_LayoutBg)),
      m_LayoutStatus(QorvNewLayout("LayoutStatus", m_LayoutBg)),
      m_LabelAppName(MakeLabel("LabelAppName", m_LayoutStatus)),
      m_LabelDateTime(MakeLabel("LabelDateTime", m_LayoutStatus)),
      m_LiveUpdateLink(new CQorvUrlLinkLabel(m_LayoutStatus)),
      m_WebSiteLink(new CQorvUrlLinkLabel(m_LayoutStatus)),
      m_TrainingBanner(new QPushButton(m_LayoutStatus)) {
  MakeControls();
  ConfirmClose = true;
  context.StatusBackground = m_SkinsDir + "dialog_status_bg.png";
  context.WaitPicture = m_SkinsDir + "wait_cursor.png";
  context.WaitSize = QSize(200, 120);
  ShowTitle();
  m_Till.Gateways().ShowError = [this](const std::string& message) {
    Dialogs().ShowErrorBox(this, message);
  };
  m_Till.Gateways().FillButtonBar = [this](const std::vector<COnlinePayButtonItem>& items,
                                           int markMode) { FillGatewayButtons(items, markMode); };
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  m_Till.ReceiptPreview().SetOnJob([self](const std::string& bytes) {
    QorvMainLoop().Post([self, bytes] {
      if (self) ShowReceiptPreview(self->Context(), self, bytes);
    });
  });
  if (m_Till.IsOpen()) return;
  Dialogs().ShowMainErrorBox(m_Till.GetOpenError());
  ConfirmClose = false;
  CloseOnShow = true;
}

TFormTilloraMain_Single_Instance::~TFormTilloraMain_Single_Instance() {
  m_Channel.Stop();
  // The caller comes to the front when the till closes.
  const int64_t caller = m_PayPage->Model().Caller.Handle;
  if (caller != 0) SendToCaller(caller, WindowCommandMessage("activate_app"), nullptr);
  // The till outlives the window.
  m_Till.Gateways().ShowError = nullptr;
  m_Till.Gateways().FillButtonBar = nullptr;
  m_Till.ReceiptPreview().SetOnJob(nullptr);
}

int32_t TFormTilloraMain_Single_Instance::HandleMessage(const std::string& text) {
  CTilloraCallerRequest request;
  std::string error;
  if (text.empty() || ReadCallerRequest(text, request, error) != ETilloraRequestRead::Read) {
    QorvLog().Write(TranslateFormat("Tillora->Invalid message received: %s",
                                    text.empty() ? Translate("Null pointer assigned.") : error));
  } else {
    QorvLog().Write(TranslateFormat("Tillora->Window command received: %s",
                                    request.IsPayment() ? std::string("call") : request.command));
  }
  if (request.command == "activate_app") {
    BringToFront();
    return 0;
  }
  if (request.command == "shutdown_app") m_ShutdownRequested = true;
  m_PendingRequests.push_back(text);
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
  m_PendingRequests.push_back(request);
  HandleRequests();
}

bool TFormTilloraMain_Single_Instance::IsBusy() const {
  return IsRunningInBackground() || QApplication::activeModalWidget();
}

void TFormTilloraMain_Single_Instance::HandleRequests() {
  if (IsBusy()) {
    if (m_ShutdownRequested) CloseDialogForShutdown();
    m_RequestTimer.start();
    return;
  }
  m_RequestTimer.stop();
  while (!m_PendingRequests.empty() && !IsBusy()) {
    const std::string text = std::move(m_PendingRequests.front());
    m_PendingRequests.pop_front();
    HandleRequest(text);
  }
  if (!m_PendingRequests.empty()) m_RequestTimer.start();
}

void TFormTilloraMain_Single_Instance::CloseDialogForShutdown() {
  // Only the window's own dialogs, once each: a question they ask on closing is the cashier's.
  auto* dialog = qobject_cast<TQorvFormBase*>(QApplication::activeModalWidget());
  if (!dialog || dialog->parentWidget() != this || dialog == m_ClosedForShutdown) return;
  m_ClosedForShutdown = dialog;
  dialog->close();
}

void TFormTilloraMain_Single_Instance::HandleRequest(const std::string& text) {
  if (text.empty()) {
    m_PayPage->ShowRequestError(Translate("Null pointer assigned."));
    return;
  }
  CTilloraCallerRequest request;
  std::string error;
  const ETilloraRequestRead read = ReadCallerRequest(text, request, error);
  if (read == ETilloraRequestRead::NotXml) {
    m_PayPage->ShowRequestError(error);
    return;
  }
  ShowPage("PaymentPage", false);
  if (read == ETilloraRequestRead::Refused) {
    m_PayPage->ShowRequestError(error);
  } else if (request.command == "activate_app") {
    BringToFront();
  } else if (request.command == "shutdown_app") {
    m_PendingRequests.clear();
    m_RequestTimer.stop();
    CloseConfirmed = true;
    close();
  } else {
    TakeCallerRequest(request);
  }
}

void TFormTilloraMain_Single_Instance::TakeCallerRequest(const CTilloraCallerRequest& request) {
  CTilloraPaymentPage& page = m_PayPage->Model();
  if (!page.TakeCallerRequest(request)) {
    m_PayPage->ShowGoods();
    m_PayPage->ShowRequestError(Translate("Memory not enough."));
    return;
  }
  m_PayPage->ShowCallerRequest(request.subject, request.sheetNo);
  BringToFront();
  m_PayPage->FocusAmount();
  if (page.SelectCallerGateway()) SelectCurrentGatewayButton();
  m_PayPage->PutCaretAtAmountEnd();
  QorvLog().Write(TranslateFormat("Tillora->Payment request of caller %s, sheet No. %s, total %s.",
                                  std::to_string(request.callerHandle), request.sheetNo,
                                  m_PayPage->GetAmountText()));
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

void TFormTilloraMain_Single_Instance::SendResult(int64_t handle, const std::string& text) {
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  SendToCaller(handle, text, [self](const std::string& message) {
    if (self) self->Dialogs().ShowErrorBox(self, message);
  });
}

void TFormTilloraMain_Single_Instance::ArrangeControls() {
  TQorvFormBase::ArrangeControls();
  m_ImageBg->setGeometry(rect());
  m_ImagePaysBg->setGeometry(m_LayoutPayButtons->rect());
  m_LabelAppName->adjustSize();
  m_LabelDateTime->adjustSize();
  const int middle = m_LayoutStatus->height() / 2;
  m_LabelAppName->move(10, middle - m_LabelAppName->height() / 2);
  m_LabelDateTime->move(m_LabelAppName->geometry().right() + 10,
                        middle - m_LabelDateTime->height() / 2);
  m_LiveUpdateLink->adjustSize();
  m_LiveUpdateLink->move(m_LabelDateTime->geometry().right() + 10,
                         middle - m_LiveUpdateLink->height() / 2);
  m_WebSiteLink->adjustSize();
  m_WebSiteLink->move(m_LayoutStatus->width() - 10 - m_WebSiteLink->width(),
                      middle - m_WebSiteLink->height() / 2);
  // A training till shows its banner where the web site's link is.
  m_TrainingBanner->adjustSize();
  m_TrainingBanner->setGeometry(m_LayoutStatus->width() - m_TrainingBanner->width(), 0,
                                m_TrainingBanner->width(), m_LayoutStatus->height());
}

void TFormTilloraMain_Single_Instance::showEvent(QShowEvent* event) {
  TQorvFormBase::showEvent(event);
  if (event->spontaneous() || CloseOnShow || m_Shown) return;
  m_Shown = true;
  FirstShow();
}

void TFormTilloraMain_Single_Instance::MakeControls() {
  setFixedSize(780, 563);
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
  pages->addWidget(m_BillView, 1);
  pages->addWidget(m_LayoutStatus);
  m_LayoutButtons->setFixedHeight(60);
  m_LayoutPayButtons->setFixedHeight(60);
  m_LayoutStatus->setFixedHeight(26);
  m_BillView->hide();

  const auto handler = [this](CQorvButtonBase& button, int kind) { ButtonClicked(button, kind); };
  m_PageButtons = std::make_unique<CQorvButtons>(m_LayoutButtons, handler, m_Till.Clock());
  m_PayButtons = std::make_unique<CQorvButtons>(m_LayoutPayButtons, handler, m_Till.Clock());
  for (CQorvButtons* bar : {m_PageButtons.get(), m_PayButtons.get()}) {
    bar->Mode = kQorvButtonsOneRow;
    bar->Margin = kPictureBarMargin;
  }
  m_TimerRefreshTime.setInterval(1000);
  connect(&m_TimerRefreshTime, &QTimer::timeout, this, [this] { ShowTime(); });
  m_RequestTimer.setInterval(100);
  connect(&m_RequestTimer, &QTimer::timeout, this, [this] { HandleRequests(); });

  m_PayPage->OnStartGathering = [this] { StartGathering(); };
  m_PayPage->OnStepGateway = [this](int step) { StepGateway(step); };
  m_PayPage->OnRefund = [this] { StartRefund(); };
  m_BillView->OnRefunded = [this](const std::string& refundSheetNo, double amount) {
    Refunded(refundSheetNo, amount);
  };
  m_PayPage->OnCommand = [this](CQorvButtonBase& button) {
    ButtonClicked(button, kQorvButtonClick);
  };
  m_LiveUpdateLink->setObjectName("LinkLiveUpdate");
  m_LiveUpdateLink->setEnabled(false);
  m_LiveUpdateLink->OnClick = [this] { OpenLiveUpdate(); };
  m_TrainingBanner->setObjectName("ButtonTraining");
  m_TrainingBanner->setFlat(true);
  m_TrainingBanner->setCursor(Qt::PointingHandCursor);
  m_TrainingBanner->setStyleSheet(kTrainingBannerStyle);
  m_TrainingBanner->setVisible(m_Till.IsTraining());
  m_WebSiteLink->setVisible(!m_Till.IsTraining());
  connect(m_TrainingBanner, &QPushButton::clicked, this,
          [this] { Dialogs().ShowInfoBox(this, TilloraTrainingCodeTable()); });
  m_WebSiteLink->setObjectName("LinkWebSite");
  m_WebSiteLink->Url = AppIdentity().WebSite.Get();
  m_WebSiteLink->SetText(m_WebSiteLink->Url);
}

void TFormTilloraMain_Single_Instance::MakePageButtons() {
  m_PageButtons->Clear();
  for (const CPageButton& page : kPageButtons) {
    CQorvImageButton* button = m_PageButtons->AddPictureButton(m_SkinsDir + page.picture);
    if (!button) continue;
    if (*page.activePicture) button->SelectedPicture = m_SkinsDir + page.activePicture;
    button->SetText(Translate(page.caption));
    button->CommandName = page.command;
  }
  m_PageButtons->Arrange();
}

void TFormTilloraMain_Single_Instance::FillGatewayButtons(
    const std::vector<COnlinePayButtonItem>& items, int markMode) {
  m_PayButtons->Clear();
  CQorvButtonBase* selected = nullptr;
  for (const COnlinePayButtonItem& item : items) {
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
    m_PayPage->Model().NormalMode = true;
    ResetPaymentPage();
  } else if (command == "OnlineBillPage" || command == "LocalBillPage") {
    ShowPage(command.c_str(), true);
    m_BillView->Open(command == "OnlineBillPage" ? ETilloraBillKind::Online
                                                 : ETilloraBillKind::Local);
  } else if (command == "PrintOnlineSummary" || command == "PrintOfflineSummary") {
    m_BillView->AskPrintSummary(command == "PrintOnlineSummary");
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
  m_PayPage->ShowGateway(m_PayPage->Model().CurrentGateway());
  m_BillView->GatewayChanged();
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

void TFormTilloraMain_Single_Instance::StartGathering() {
  const std::string sheetNo = m_PayPage->GetSheetNo();
  const std::string subject = m_PayPage->GetSubject();
  std::string message;
  switch (m_PayPage->Model().CheckStart(sheetNo, m_PayPage->GetAmountText(), subject, message)) {
    case ETilloraCheck::Error:
      Dialogs().ShowErrorBox(this, message);
      return;
    case ETilloraCheck::Information:
      Dialogs().ShowInfoBox(this, message);
      return;
    case ETilloraCheck::Ok:
      break;
  }
  if (!m_PayPage->Model().PrepareGateway(subject, sheetNo)) return;
  m_TradeCaller = m_PayPage->Model().NormalMode ? CTilloraCaller() : m_PayPage->Model().Caller;
  ShowPayConfirm(
      Context(), this, *m_PayPage->Model().CurrentGateway(),
      Translate("Tillora->Please input or scan payment barcode"),
      [this](const std::string& code) { Pay(code); }, "",
      Translate("Tillora->Please input or scan customer payment barcode:"));
}

void TFormTilloraMain_Single_Instance::Pay(const std::string& code) {
  COnlinePay* gateway = m_PayPage->Model().CurrentGateway();
  if (!gateway) {
    Dialogs().ShowErrorBox(
        this,
        Translate("Tillora->No payment interface selected,please select payment gateway first."));
    return;
  }
  auto trade = std::make_shared<CTilloraTrade>(m_Till, *gateway);
  auto error = std::make_shared<std::string>();
  auto paid = std::make_shared<bool>(false);
  RunInBackground(
      "", [trade, code, error, paid] { *paid = trade->Pay(code, *error); },
      [this, trade, error, paid] {
        if (!*paid) {
          Dialogs().ShowErrorBox(this, *error);
          return;
        }
        ShowPayResult(Context(), this, trade, [this, trade](const std::string& openId, int) {
          PaymentClosed(*trade, openId);
        });
      });
}

void TFormTilloraMain_Single_Instance::PaymentClosed(const CTilloraTrade& trade,
                                                     const std::string& openId) {
  const bool forCaller = m_TradeCaller.Handle != 0;
  if (forCaller)
    SendResult(m_TradeCaller.Handle, BuildResultMessage(m_PayPage->Model().PaidResult(
                                         m_TradeCaller, trade.GetGateway(), openId)));
  m_TradeCaller = CTilloraCaller();
  m_PayPage->SetNormalMode();
  ResetPaymentPage();
  if (forCaller) MinimizeDeferred();
}

void TFormTilloraMain_Single_Instance::StartRefund() {
  const std::string sheetNo = m_PayPage->GetSheetNo();
  if (sheetNo.empty()) {
    Dialogs().ShowErrorBox(this, Translate("Tillora->Merchant Order No. can't be empty."));
    return;
  }
  COnlinePay* gateway = m_PayPage->Model().CurrentGateway();
  if (!gateway) return;
  ShowRefund(
      *this, m_Till, *gateway, sheetNo,
      [this](const std::string& refundSheetNo, double amount) { Refunded(refundSheetNo, amount); },
      Translate("Tillora->Normal refund"));
}

void TFormTilloraMain_Single_Instance::Refunded(const std::string& refundSheetNo, double amount) {
  const std::string money = CQorvMath::FormatMoney(amount);
  QorvLog().Write(TranslateFormat(
      "Tillora->Refund successful,refund total is %s,the sheet NO. is %s.", money, refundSheetNo));
  Dialogs().ShowInfoBox(
      this, TranslateFormat("Tillora->Refund successful,the refund total is %s.", money));
  m_PayPage->RenewSheetNo();
  m_BillView->ShowToday();
}

void TFormTilloraMain_Single_Instance::ResetPaymentPage() {
  m_PayPage->Reset();
  m_PayPage->FocusAmount();
}

void TFormTilloraMain_Single_Instance::ShowPage(const char* command, bool billPage) {
  m_BillPage = billPage;
  m_PayPage->setVisible(!billPage);
  m_BillView->setVisible(billPage);
  if (CQorvButtonBase* button = m_PageButtons->FindByCommand(command))
    m_PageButtons->MarkButton(*button, 0);
}

void TFormTilloraMain_Single_Instance::ShowTime() {
  m_LabelDateTime->setText(QString::fromStdString(
      CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", m_Till.Clock().Now())));
  m_LabelDateTime->adjustSize();
}

void TFormTilloraMain_Single_Instance::FirstShow() {
  std::string error;
  if (!m_Channel.Listen(
          kTilloraWindowClass, [this](const std::string& text) { return HandleMessage(text); },
          error))
    QorvLog().Write(TranslateFormat("Tillora->Local message channel failed: %s", error));
  ShowTime();
  m_TimerRefreshTime.start();
  ShowPage("PaymentPage", false);
  m_PayPage->SetNormalMode();
  MakePageButtons();
  ShowPage("PaymentPage", false);
  m_PayPage->Localize();
  m_BillView->Localize();
  LocalizeStatus();
  m_Till.Gateways().LoadGateways();
  m_PayPage->Reset();
  m_Till.Gateways().FillGatewayButtons(1);
  m_PayPage->ShowGateway(m_PayPage->Model().CurrentGateway());
  m_PayPage->FocusAmount();
  m_PayPage->PutCaretAtAmountEnd();
  ArrangeControls();
  Recover();
  StartLiveUpdateMonitor();
  ProcessCommandLine();
}

CQorvLiveUpdateSettings TFormTilloraMain_Single_Instance::LiveUpdateSettings() const {
  CQorvLiveUpdateSettings settings;
  settings.ManifestUrl = GetEndpointUrl("LiveUpdateManifestUrl");
  settings.AppId = kTilloraProductId;
  settings.Version = AppIdentity().Version.Get();
  settings.Http = m_Till.Settings().Http;
  return settings;
}

void TFormTilloraMain_Single_Instance::StartLiveUpdateMonitor() {
  if (!m_Till.Settings().CheckForUpdates || m_Till.IsTraining()) return;
  m_LiveUpdateMonitor = std::make_unique<CQorvLiveUpdateMonitor>(m_Till.Store(), m_Till.Clock());
  m_LiveUpdateMonitor->StartMonitor(
      kLiveUpdateIntervalSeconds, LiveUpdateSettings(), [this](const CQorvLiveUpdateNews& news) {
        if (!news.Success) return;
        m_LiveUpdateLink->setEnabled(true);
        m_LiveUpdateLink->SetText(m_LiveUpdateMonitor->GetUpgradePrompt());
        ArrangeControls();
      });
}

void TFormTilloraMain_Single_Instance::OpenLiveUpdate() {
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  ShowLiveUpdate(Context(), this, LiveUpdateSettings(), false, [self] {
    // The setup replaces the program: the till ends without asking.
    if (!self) return;
    self->ConfirmClose = false;
    self->CloseDeferred();
  });
}

void TFormTilloraMain_Single_Instance::Recover() {
  auto recovery = std::make_shared<CTilloraRecovery>(m_Till);
  if (IsBusy() || !recovery->IsNeeded()) return;
  auto notices = std::make_shared<std::vector<std::string>>();
  RunInBackground(
      "", [recovery, notices] { recovery->Run(*notices); },
      [this, recovery, notices] {
        for (const std::string& notice : *notices) Dialogs().ShowInfoBox(this, notice);
        if (!recovery->StillWaiting().empty()) ResumeWaiting(recovery->StillWaiting().front());
        if (!recovery->RecoveredPaid().empty()) OfferReceipts(recovery->RecoveredPaid());
      });
}

void TFormTilloraMain_Single_Instance::ResumeWaiting(const CTilloraJournalEntry& entry) {
  COnlinePay* gateway = m_Till.Gateways().FindGateway(entry.GatewayName);
  // One result at a time: another waiting payment is taken up by a later run.
  if (!gateway || findChild<TFormPayFinishPrompt*>()) return;
  auto trade = std::make_shared<CTilloraTrade>(m_Till, *gateway);
  trade->Resume(entry);
  ShowPayResult(Context(), this, trade, {});
}

void TFormTilloraMain_Single_Instance::OfferReceipts(const std::vector<std::string>& sheetNos) {
  std::string list;
  for (const std::string& sheetNo : sheetNos) list += (list.empty() ? "" : ", ") + sheetNo;
  const QPointer<TFormTilloraMain_Single_Instance> self(this);
  Dialogs().ShowMsgBox(
      this,
      TranslateFormat(
          "Tillora->These payments were found paid and recorded: %s. Print their receipts?", list),
      kQorvMbConfirmation | kQorvMbYesNo,
      [self, sheetNos](int answer) {
        if (self && answer == kQorvMrYes) self->PrintReceipts(sheetNos);
      },
      kQorvMrYes);
}

void TFormTilloraMain_Single_Instance::PrintReceipts(const std::vector<std::string>& sheetNos) {
  auto errors = std::make_shared<std::vector<std::string>>();
  RunInBackground(
      "",
      [this, sheetNos, errors] {
        CTilloraDatabase bills(m_Till.Store().GetSession(), m_Till.Clock());
        for (const std::string& sheetNo : sheetNos) {
          CPayBillItem bill;
          std::string error;
          if (!bills.GetBillBySheetNo(sheetNo, bill, error) ||
              !PrintBillReceipt(m_Till.Gateways(), bill, error, m_Till.Clock()))
            errors->push_back(error);
        }
      },
      [this, errors] {
        for (const std::string& error : *errors) {
          QorvLog().Write(error);
          Dialogs().ShowErrorBox(this, error);
        }
      });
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
  MakePageButtons();
  if (CQorvButtonBase* page = m_PageButtons->FindByCommand(PageCommand()))
    m_PageButtons->MarkButton(*page, 0);
  const std::string current = m_Till.Gateways().CurrentGatewayName;
  m_Till.Gateways().LoadGateways();
  m_PayPage->Localize();
  m_BillView->Localize();
  GatewaysChanged(current);
  LocalizeStatus();
  ArrangeControls();
}

void TFormTilloraMain_Single_Instance::LocalizeStatus() {
  const std::string prompt =
      m_LiveUpdateMonitor ? m_LiveUpdateMonitor->GetUpgradePrompt() : std::string();
  m_LiveUpdateLink->SetText(prompt.empty() ? Translate("CQorvLiveUpdate->Live Update") : prompt);
  RefreshLiveUpdateTexts();
  m_TrainingBanner->setText(
      QString::fromStdString(Translate("Tillora.Training->TRAINING: no money moves (help)")));
}

void TFormTilloraMain_Single_Instance::GatewaysChanged(const std::string& current) {
  if (m_Till.Gateways().FindGateway(current)) m_Till.Gateways().CurrentGatewayName = current;
  m_Till.Gateways().FillGatewayButtons(0);
  m_PayPage->ShowGateway(m_PayPage->Model().CurrentGateway());
  m_BillView->GatewayChanged();
}

const char* TFormTilloraMain_Single_Instance::PageCommand() const {
  if (!m_BillPage) return "PaymentPage";
  return m_BillView->Model().Kind == ETilloraBillKind::Online ? "OnlineBillPage" : "LocalBillPage";
}

void TFormTilloraMain_Single_Instance::ShowTitle() {
  const std::string title = Translate("Tillora");
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
  setWindowTitle(QString::fromStdString(title + (m_Till.IsTraining() ? " - TRAINING" : "")));
  m_LabelAppName->setText(QString::fromStdString(title + " " + AppIdentity().Version.Get()));
}

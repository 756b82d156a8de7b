/*
 * Shows how a trade stands, waits for the customer's payment and settles the trade when the window
 * closes. ShowStatus drives the form: it sets picture and text, starts polling while waiting, and
 * starts the follow-up actions once paid; the end of polling leads back into it with the trade's
 * new status. Closing takes two passes: the first is held back while a worker closes the trade,
 * and the second goes through after m_Finished is set. Workers, polling and form share one
 * CTilloraTrade, which holds the status and the bill.
 */
#include "pos/windows/trade/FormPayFinishPrompt.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlabeledtext.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/platform/Qorvqtlook.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kLogoWidth = 145;
constexpr int kStatusPictureSize = 49;
constexpr int kTextHeight = 66;
constexpr double kTotalTextSize = 32;

// What the close of a trade found, handed from the worker to the window.
struct CCloseResult {
  // While this is false, CancelError goes into the question to the cashier and Messages are not
  // shown; when true it is the other way round.
  bool Closed = false;
  std::string CancelError;
  std::vector<std::string> Messages;
};

// The object name is what Text() finds the widget by later, so it has to be unique within the
// form.
CQorvLabeledText* NewText(const char* name, const std::string& captionKey, int height,
                          QWidget* parent) {
  auto* text = new CQorvLabeledText(parent);
  text->setObjectName(name);
  text->SetCaption(Translate(captionKey));
  text->setFixedHeight(height);
  return text;
}

}  // namespace

TFormPayFinishPrompt::TFormPayFinishPrompt(CQorvFormContext& context, QWidget* owner,
                                           std::shared_ptr<CTilloraTrade> trade,
                                           CPaidClose onPaidClose)
    : TQorvFormBaseDialog(context, "FormPayFinishPrompt", owner),
      m_Trade(std::move(trade)),
      m_OnPaidClose(std::move(onPaidClose)),
      m_SkinsDir(GetAppRootDir("skins", true)) {
  EnterAccepts = true;
  resize(750, 460);
  SetCaption(Translate("Tillora->Payment Result"));
  SetStatusText(Translate("Tillora->Payment status:"));
  // Creates the named texts, so it must run before ShowBill fills them.
  MakeLayout();
  ShowBill();
  // Set up here but started only by ShowStatus, when it enters the waiting state. Every 1000 ms
  // the bar is redrawn from the trade's own progress figures, for example 15 of 60; nothing pushes
  // them to the form.
  m_RefreshTimer.setInterval(1000);
  connect(&m_RefreshTimer, &QTimer::timeout, this, [this] {
    auto* progress = findChild<CQorvLabeledProgressBar*>("ProgressWaitting");
    progress->SetMaximum(m_Trade->GetProgress().Timeout.Get());
    progress->SetPosition(m_Trade->GetProgress().Elapsed.Get());
  });
}

TFormPayFinishPrompt::~TFormPayFinishPrompt() = default;

// Replaces the base class's buttons by a set that depends on the trade. Paid leaves one button to
// close, a running poll leaves one to cancel, and an unpaid trade without polling offers retry and
// cancel. It can run repeatedly, as it clears the old set first.
bool TFormPayFinishPrompt::CreateButtons() {
  CQorvButtons& buttons = GetButtons();
  buttons.Clear();
  const bool paid = m_Trade->GetStatus() == CTilloraTrade::kPaid;
  // Waiting has ended without a payment. The text set below replaces the one ShowStatus wrote,
  // because the buttons are rebuilt after it.
  if (!paid && !m_Trade->IsPolling()) {
    AddRetryButton()->SetText(Translate("Tillora->Wait payment again ... (Enter)"));
    AddCloseButton()->SetText(Translate("Tillora->Cancel the order (Esc)"));
    Text("TextOrderStatus")
        ->SetValue(Translate("Tillora->Check order timeout,please retry or cancel order."));
  } else {
    AddCloseButton()->SetText(
        Translate(paid ? "Tillora->Payment successful,close the window (Return/Esc)"
                       : "Tillora->Cancel the order (Esc)"));
  }
  // The first button gets the focus: retry when it is offered, otherwise the close button.
  buttons.FocusButton(buttons.Get(0));
  buttons.Arrange();
  return true;
}

// The trade's own Retry() comes first, then ShowStatus enters the waiting state, which empties the
// bar and starts a new round of polling.
void TFormPayFinishPrompt::Retry() {
  m_Trade->Retry();
  ShowStatus(CTilloraTrade::kWaiting);
}

// Any status other than paid or waiting keeps the initial picture and text, those of a failed
// check.
void TFormPayFinishPrompt::ShowStatus(int32_t status) {
  auto* progress = findChild<CQorvLabeledProgressBar*>("ProgressWaitting");
  const char* picture = "pay_stoped.png";
  std::string text = Translate("Tillora->Check customer payment failed.");
  if (status == CTilloraTrade::kPaid) {
    picture = "pay_success.png";
    text = Translate("Tillora->Customer payment success.");
  } else if (status == CTilloraTrade::kWaiting) {
    picture = "pay_pending.png";
    text = Translate("Tillora->Waiting for customer payment,please wait...");
  }
  Text("TextOrderStatus")->SetValue(text);
  // The names are joined without a separator, so m_SkinsDir has to end with one.
  m_StatusPicture->LoadPicture(m_SkinsDir + picture);
  progress->setVisible(status == CTilloraTrade::kWaiting);
  if (status == CTilloraTrade::kWaiting) {
    // After a retry the bar would otherwise show the last round's position until the first tick, a
    // second later.
    progress->SetPosition(0);
    m_RefreshTimer.start();
    // Polling can end after the window is gone; the callback then finds a null pointer and does
    // nothing.
    const QPointer<TFormPayFinishPrompt> self(this);
    // When polling ends, the bill is shown again first, then the status is read from the trade and
    // run through this method once more. A paid trade thus stops the timer and starts the paid
    // actions by the same path as one that was paid from the start.
    m_Trade->StartPolling([self] {
      if (!self) return;
      self->ShowBill();
      self->ShowStatus(self->m_Trade->GetStatus());
    });
  } else {
    m_RefreshTimer.stop();
  }
  // Comes after StartPolling, because CreateButtons looks at IsPolling(): asked earlier, a waiting
  // trade would be offered the retry button.
  m_ButtonRefresh.Start(50, [this] { CreateButtons(); });
  // Each entry with kPaid starts the actions, so a new caller must not pass kPaid just to redraw
  // the form.
  if (status == CTilloraTrade::kPaid) RunPaidActions();
}

// Until m_Finished is set, a close request only starts the closing of the trade and the window
// stays. StartClosing calls close() again once that is done, and that second event passes.
// Closed() runs only if the base class accepted it, so the caller is not told of a close that did
// not happen.
void TFormPayFinishPrompt::closeEvent(QCloseEvent* event) {
  if (!m_Finished) {
    event->ignore();
    StartClosing();
    return;
  }
  TQorvFormBaseDialog::closeEvent(event);
  if (event->isAccepted()) Closed();
}

void TFormPayFinishPrompt::MakeLayout() {
  QWidget* logo = QorvNewLayout("LayoutLogo", GetClient());
  logo->setFixedWidth(kLogoWidth);
  m_Logo = new CQorvImageEx(logo);
  m_Logo->setObjectName("ImageLogo");
  m_Logo->SetPlacement(CQorvImage::EPlacement::Center);
  m_Logo->setFixedHeight(80);
  m_Logo->LoadPicture(m_Trade->GetGateway().IconFile);
  m_Logo->SetCaption(QString::fromStdString(m_Trade->GetGateway().Caption));
  m_StatusPicture = new CQorvImage(logo);
  m_StatusPicture->setObjectName("ImageStatus");
  m_StatusPicture->setFixedSize(kStatusPictureSize, kStatusPictureSize);
  auto* logoLayout = new QVBoxLayout(logo);
  logoLayout->setContentsMargins(0, 0, 5, 5);
  logoLayout->addWidget(m_Logo);
  logoLayout->addStretch(1);
  logoLayout->addWidget(m_StatusPicture, 0, Qt::AlignRight);

  QWidget* detail = QorvNewLayout("LayoutDetail", GetClient());
  QWidget* content = QorvNewLayout("LayoutContent", detail);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(NewText("TextSheetNo", "Tillora->Sheet No.:", kTextHeight, content), 0, 0);
  grid->addWidget(NewText("TextOnlineTradeNo", "Tillora->Online Trade No.:", kTextHeight, content),
                  0, 1);
  grid->addWidget(NewText("TextCustomerName", "Tillora->Customer Name:", kTextHeight, content), 1,
                  0);
  grid->addWidget(NewText("TextPaymentDate", "Tillora->Payment Date:", kTextHeight, content), 1, 1);
  // The total spans both columns of the third row at double height, 2 x 66 = 132, to hold its
  // larger font.
  CQorvLabeledText* total =
      NewText("TextPaymentTotal", "Tillora->Payment Total:", 2 * kTextHeight, content);
  QorvSetFontSize(*total->GetText(), kTotalTextSize);
  grid->addWidget(total, 2, 0, 1, 2);

  QWidget* waiting = QorvNewLayout("LayoutWaittingProgress", detail);
  auto* progress = new CQorvLabeledProgressBar(waiting);
  // The timer handler and ShowStatus look the bar up by exactly this spelling.
  progress->setObjectName("ProgressWaitting");
  progress->SetCaption(Translate("Tillora->Waitting payment progress:"));
  progress->setFixedHeight(kTextHeight);
  progress->GetBar()->setTextVisible(false);
  auto* waitingLayout = new QVBoxLayout(waiting);
  waitingLayout->setContentsMargins(0, 0, 0, 0);
  waitingLayout->addWidget(progress);

  QWidget* status = QorvNewLayout("LayoutOrderStatus", detail);
  auto* statusLayout = new QVBoxLayout(status);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  statusLayout->addWidget(
      NewText("TextOrderStatus", "Tillora->Order status:", kTextHeight, status));

  auto* detailLayout = new QVBoxLayout(detail);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  detailLayout->setSpacing(0);
  detailLayout->addWidget(content);
  // Takes the spare height, which keeps progress and status at the bottom.
  detailLayout->addStretch(1);
  detailLayout->addWidget(waiting);
  detailLayout->addWidget(status);

  auto* client = new QHBoxLayout(GetClient());
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(logo);
  client->addWidget(detail, 1);
}

// Called on construction and again after polling, so the fields show what the trade holds by then.
void TFormPayFinishPrompt::ShowBill() {
  const CPayBillItem& bill = m_Trade->GetBill();
  Text("TextSheetNo")->SetValue(bill.SheetNo);
  Text("TextOnlineTradeNo")->SetValue(bill.OnlineTradeNo);
  Text("TextCustomerName")->SetValue(bill.CustomerName);
  Text("TextPaymentDate")->SetValue(m_Trade->GetPaymentDateText());
  Text("TextPaymentTotal")->SetValue(CQorvMath::FormatMoney(bill.Payment));
}

void TFormPayFinishPrompt::RunPaidActions() {
  // The worker holds its own reference, so the trade outlives the form if need be.
  const std::shared_ptr<CTilloraTrade> trade = m_Trade;
  RunInBackground(
      "",
      [trade] {
        std::vector<std::string> messages;
        trade->RunPaidActions(messages);
        return messages;
      },
      [this](const std::vector<std::string>& messages) { ShowMessages(messages); });
}

void TFormPayFinishPrompt::StartClosing() {
  // One job at a time: a close requested while the paid actions or an earlier closing still run is
  // dropped, and the cashier has to ask again.
  if (IsRunningInBackground()) return;
  m_RefreshTimer.stop();
  const std::shared_ptr<CTilloraTrade> trade = m_Trade;
  RunInBackground(
      "",
      [trade] {
        CCloseResult result;
        result.Closed = trade->Close(result.Messages, result.CancelError);
        return result;
      },
      [this](const CCloseResult& result) {
        if (result.Closed) {
          // The dialog goes: its messages are shown over its owner.
          for (const std::string& message : result.Messages)
            Dialogs().ShowErrorBox(parentWidget(), message);
          // Must be set before close(), or closeEvent would hold the window back and start closing
          // the trade anew.
          m_Finished = true;
          close();
          return;
        }
        // The order is still open, so the buttons are chosen again from the trade's present state.
        m_ButtonRefresh.Start(50, [this] { CreateButtons(); });
        const QPointer<TFormPayFinishPrompt> self(this);
        Dialogs().ShowMsgBox(
            this,
            TranslateFormat(
                "Tillora->Cancel the order failed,the error message is:\r\n\r\n%s\r\n\r\n"
                "Are you sure discard cancel order and close the window?",
                result.CancelError),
            kQorvMbOkCancel,
            [self](int answer) {
              // Any answer but OK leaves the window open with the order as it is. The pointer is
              // null if the form went away while the question stood.
              if (!self || answer != kQorvMrOk) return;
              // Tells the trade not to cancel the order on the next round; left set, that round
              // would attempt the failed cancel again.
              self->m_Trade->CancelOnClose = false;
              self->StartClosing();
            },
            kQorvMrOk);
      });
}

// The caller hears only of paid trades; a cancelled or abandoned one closes without a call.
void TFormPayFinishPrompt::Closed() {
  if (m_Trade->GetStatus() == CTilloraTrade::kPaid && m_OnPaidClose)
    m_OnPaidClose(m_Trade->GetOpenId(), kQorvDialogClose);
}

// These boxes stand over the form itself, which stays open after the paid actions.
void TFormPayFinishPrompt::ShowMessages(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) Dialogs().ShowErrorBox(this, message);
}

CQorvLabeledText* TFormPayFinishPrompt::Text(const char* name) const {
  return findChild<CQorvLabeledText*>(name);
}

void ShowPayResult(CQorvFormContext& context, QWidget* owner, std::shared_ptr<CTilloraTrade> trade,
                   TFormPayFinishPrompt::CPaidClose onPaidClose) {
  std::string error;
  // Recorded before the dialog exists and so before polling or paid actions can start. A failure
  // does not stop the flow: the payment is still followed, and the error is shown last, over the
  // open dialog.
  const bool recorded = trade->Record(error);
  auto* dialog = new TFormPayFinishPrompt(context, owner, trade, std::move(onPaidClose));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  // Starts the form's work. A waiting trade begins polling here, and one already paid goes
  // straight to its paid actions.
  dialog->ShowStatus(trade->GetStatus());
  if (!recorded) context.Dialogs->ShowErrorBox(dialog, error);
}

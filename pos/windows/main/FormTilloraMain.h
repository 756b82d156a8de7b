#pragma once

#include "liveupdate/Qorvliveupdatemonitor.h"

#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/TilloraJournal.h"
#include "pos/TilloraTill.h"
#include "pos/windows/main/BillPageView.h"
#include "pos/windows/main/PaymentPageView.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvformbase.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CQorvImage;
class CTilloraTrade;
class CQorvUrlLinkLabel;
class QLabel;
class QPushButton;

// The till's main window: the page buttons, the gateway bar, the payment page (where a trade
// starts: checks, barcode dialog, payment off the user-interface thread, result dialog) and
// the bill pages, and the status strip with the clock and links. It is handed the till; when
// the till could not open, it shows why and closes as soon as it is shown, which ends the
// program. It answers the window commands of other instances and keeps caller requests for the
// payment page.
class TFormTilloraMain_Single_Instance : public TQorvFormBase {
  Q_OBJECT

 public:
  TFormTilloraMain_Single_Instance(CQorvFormContext& context, CTilloraTill& till);
  ~TFormTilloraMain_Single_Instance() override;

  // Takes one message of the local channel and answers 0 at once. "activate_app" is done now;
  // anything else waits until no dialog or payment is under way, so that the trade in hand
  // keeps its caller. "shutdown_app" first asks the open dialog to close as the cashier would.
  int32_t HandleMessage(const std::string& text);
  // The request of a start with "/call" and the request text.
  void ProcessCommandLine();

 protected:
  void ArrangeControls() override;
  void showEvent(QShowEvent* event) override;

 private:
  void MakeControls();
  void MakePageButtons();
  void FillGatewayButtons(const std::vector<COnlinePayButtonItem>& items, int markMode);
  void ButtonClicked(CQorvButtonBase& button, int kind);
  void SelectGateway(CQorvButtonBase& button);
  void StepGateway(int step);
  void StartGathering();
  // The barcode dialog's confirmation: the payment request, then its result.
  void Pay(const std::string& code);
  void PaymentClosed(const CTilloraTrade& trade, const std::string& openId);
  bool IsBusy() const;
  void HandleRequests();
  void HandleRequest(const std::string& text);
  void TakeCallerRequest(const CTilloraCallerRequest& request);
  void CloseDialogForShutdown();
  void SelectCurrentGatewayButton();
  void BringToFront();
  void SendResult(int64_t handle, const std::string& text);
  void StartRefund();
  void Refunded(const std::string& refundSheetNo, double amount);
  void ResetPaymentPage();
  void ShowPage(const char* command, bool billPage);
  // The page button of the page shown.
  const char* PageCommand() const;
  void ShowTime();
  void FirstShow();
  // Settles the payment journal's open rows in the background, when there are any.
  void Recover();
  // Shows the result of a payment recovery found still waiting for the payer, polling again.
  void ResumeWaiting(const CTilloraJournalEntry& entry);
  // Asks whether to print the receipts of the payments recovery recorded paid, and prints them.
  void OfferReceipts(const std::vector<std::string>& sheetNos);
  void PrintReceipts(const std::vector<std::string>& sheetNos);
  void ChooseLanguage();
  // Gives the window's texts, gateways and bars the language now chosen.
  void Relocalize();
  // The status bar's texts in the current language.
  void LocalizeStatus();
  // Shows the gateways after they were rebuilt or given new options, `current` staying the
  // current one when it still exists.
  void GatewaysChanged(const std::string& current);
  void ShowTitle();
  // What the live update of this program checks and downloads.
  CQorvLiveUpdateSettings LiveUpdateSettings() const;
  void StartLiveUpdateMonitor();
  void OpenLiveUpdate();

  CTilloraTill& m_Till;
  const std::string m_SkinsDir;
  CQorvImage* m_ImageBg;
  QWidget* m_LayoutBg;
  QWidget* m_LayoutButtons;
  QWidget* m_LayoutPayButtons;
  CQorvImage* m_ImagePaysBg;
  CTilloraPaymentPageView* m_PayPage;
  CTilloraBillPageView* m_BillView;
  QWidget* m_LayoutStatus;
  QLabel* m_LabelAppName;
  QLabel* m_LabelDateTime;
  CQorvUrlLinkLabel* m_LiveUpdateLink;
  std::unique_ptr<CQorvLiveUpdateMonitor> m_LiveUpdateMonitor;
  CQorvUrlLinkLabel* m_WebSiteLink;
  // Shown on a training till; opens the help on payment codes.
  QPushButton* m_TrainingBanner;
  QTimer m_TimerRefreshTime;
  std::unique_ptr<CQorvButtons> m_PageButtons;
  std::unique_ptr<CQorvButtons> m_PayButtons;
  bool m_BillPage = false;
  CQorvProcessEvent m_RelocalizeEvent;
  bool m_Shown = false;
  QorvPlatform::CQorvChannelListener m_Channel;
  std::deque<std::string> m_PendingRequests;
  QTimer m_RequestTimer;
  bool m_ShutdownRequested = false;
  QPointer<QWidget> m_ClosedForShutdown;
  // The caller of the trade under way, fixed when gathering starts.
  CTilloraCaller m_TradeCaller;
};
